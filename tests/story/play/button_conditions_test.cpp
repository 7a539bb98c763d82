// Conditional buttons across runs on the population example through the real start-up: a
// condition that re-arms every run is cleared when a run starts and set when it stops with its
// comparison holding; one that does not re-arm stays satisfied; a deleted variable never
// satisfies; a button that is gone leaves the Act's list.
#include "tests/story/play/play_session.h"

#include "diagram/objects/object_table.h"
#include "engine/run/run_control.h"
#include "engine/kernel/step.h"
#include "interface/buttons/button_actions.h"
#include "shell/program/event_loop.h"
#include "store/containers/list.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

namespace {

class Button_Conditions : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
    }
    // A listed button whose condition compares two variables.
    SInt16 conditional_button(SInt16 a, SInt16 b, UInt8 comparison, UInt8 rearm)
    {
        const SInt16 o = create_diagram_entity('N', Point{SInt16(500 + 40 * buttons++), 900}, kNoIndex, false);
        Button_Type *button = reinterpret_cast<Button_Type *>(*object_record(o)->kind_record);
        Handle h = NewHandleClear(Size(sizeof(Condition)));
        Condition *c = reinterpret_cast<Condition *>(*h);
        c->left = make_ref(current_simulation_model(), a);
        c->right = make_ref(current_simulation_model(), b);
        c->bytes_16[kConditionComparison] = comparison;
        c->bytes_16[kConditionRearm] = rearm;
        button->condition = h;
        const Model_Index ref = make_ref(current_drawing_model(), o);
        LIST *list = (*reinterpret_cast<Act_Handle>(current_parts().act))->draw_indexes;
        list_insert(&ref, list_end(list), list);
        return o;
    }
    UInt8 satisfied(SInt16 o)
    {
        Button_Type *button = reinterpret_cast<Button_Type *>(*object_record(o)->kind_record);
        return reinterpret_cast<Condition *>(*button->condition)->bytes_16[kConditionSatisfied];
    }
    void run()
    {
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
    int buttons = 0;
};

TEST_F(Button_Conditions, ConditionsAreReArmedAtRunStartAndTestedAtRunStop)
{
    const SInt16 population = entity_named("Population"), rate = entity_named("birth_rate");
    const SInt16 every = conditional_button(population, rate, 1, 2);  // Population > birth_rate
    const SInt16 once = conditional_button(population, rate, 1, 0);
    const SInt16 never = conditional_button(population, rate, 2, 2);  // Population < birth_rate
    run();
    EXPECT_EQ(satisfied(every), 1);
    EXPECT_EQ(satisfied(once), 1);
    EXPECT_EQ(satisfied(never), 0);

    story_services().reset_button_conditions(2);
    EXPECT_EQ(satisfied(every), 0) << "re-armed for every run";
    EXPECT_EQ(satisfied(once), 1) << "stays satisfied";

    // A button that is gone leaves the list when it is deleted, so that a button made later in
    // its slot is not taken for it.
    LIST *list = (*reinterpret_cast<Act_Handle>(current_parts().act))->draw_indexes;
    const SInt32 before = list_count(list);
    svc_delete_diagram_object(never);
    EXPECT_EQ(list_count(list), before - 1);
    const SInt16 next = create_diagram_entity('N', Point{700, 900}, kNoIndex, false);
    EXPECT_EQ(list_count(list), before - 1);
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        Model_Index ref;
        list_get(&ref, p, list);
        EXPECT_FALSE(ref.container == current_drawing_model() && ref.index == next);
    }
    story_services().reset_button_conditions(2);
    EXPECT_EQ(list_count(list), before - 1);
}

} // namespace
