// A slider driving a flow of the population example, through the real start-up: when the stock
// the flow fills becomes arrayed, the flow becomes arrayed with it and the slider lets it go,
// also while a deletion is being undone (which keeps only the dependents' equations as they were).
#include "tests/story/play/play_session.h"

#include "diagram/containers/flow_binding.h"
#include "interface/devices/common/device_records.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"

namespace {

class Arrayed_Flow_Slider : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>(model_sset_list((**current_simulation_model()).model));
        region = new_sset();
        unprotect_sset(region);
        set_sset_name(region, new_text_handle("region"));
        insert_sset_label(region, 0, new_text_handle("north"));
        insert_sset_label(region, 1, new_text_handle("south"));
        append_sset(sets, region);
    }
    void TearDown() override
    {
        set_deletion_undo_active(false);
        Play_Session::TearDown();
    }
    // The stock made arrayed over the region, and the flows at its ends bound to it again.
    void array_population()
    {
        const SInt16 population = entity_named("Population");
        Subscript_List list = new_subscript_list(current_parts().model, 1);
        ASSERT_TRUE(append_subscript_dimension(list, region));
        (**entity_at(population)).array_kind = kArrayedEntity;
        (**entity_at(population)).array_info = new_array_info(list);
        ASSERT_TRUE(build_array_elements(population, list, false));
        rebind_entity_flows(make_ref(current_simulation_model(), population));
    }

    void slider_lets_go(bool undoing)
    {
        const SInt16 births = entity_named("births");
        const SInt16 slider = svc_new_diagram_object('J', Point{300, 300}, kNoIndex, false);
        ASSERT_GE(slider, 0);
        ASSERT_TRUE(bind_device(slider, births));
        ASSERT_NE(bound_variable(*device_record(slider)).container, nullptr);
        set_deletion_undo_active(undoing);
        array_population();
        set_deletion_undo_active(false);
        ASSERT_TRUE(is_arrayed_entity(births));
        EXPECT_EQ(bound_variable(*device_record(slider)).container, nullptr) << "the slider drives nothing";
        EXPECT_EQ((**entity_at(births)).device_ref.index, kNoIndex) << "the flow names no controller";
    }

    Sset_Handle region = nullptr;
};

TEST_F(Arrayed_Flow_Slider, TheSliderLetsGoOfAFlowThatBecomesArrayed) { slider_lets_go(false); }

TEST_F(Arrayed_Flow_Slider, TheSliderLetsGoAlsoWhileADeletionIsUndone) { slider_lets_go(true); }

} // namespace
