// A trace button as its reader meets it, in the running program on the population example: the
// button lies in the process layer, where buttons that trace live, and its press shows the trace
// in the model layer; a key reveals the next neighbour and the layer switch leaves the trace.
#include "tests/interface/buttons/button_session.h"

#include "store/model/model.h"
#include "store/model/services.h"
#include "story/stories/story_drawing.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"

namespace {

class Trace_Button : public Button_Session {
protected:
    void TearDown() override
    {
        if (Model_Handle m = current_parts().model)
            story_restore_drawing(model_layer_drawing(m));
        Button_Session::TearDown();
    }
    static SInt16 model_object(const char *name)
    {
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    static bool shown(SInt16 object)
    {
        return shown_by_container(model_layer_drawing(current_parts().model), object);
    }
    static bool menu_active(SInt16 id)
    {
        MenuHandle menu = GetMenuHandle(id);
        return menu && ((*menu)->enableFlags & 1);
    }
};

TEST_F(Trace_Button, ATraceButtonOfTheProcessLayerShowsItsTraceInTheModelLayer)
{
    const SInt16 births = model_object("births"), population = model_object("Population");
    const SInt16 birth_rate = model_object("birth_rate");
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    const SInt16 b = add_button(300, 300);
    Handle refs = NewHandle(Size(sizeof(Model_Index)));
    ASSERT_NE(refs, nullptr);
    *reinterpret_cast<Model_Index *>(*refs) = make_ref(current_simulation_model(), entity_named("births"));
    button(b).value_0 = kActTrace;
    button(b).references = refs;
    button(b).reference_count = 1;

    press(b);
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    EXPECT_EQ(svc_view_mode(), 0) << "the trace is shown where it is told";
    EXPECT_EQ(drawing_window_model(window), layer);
    EXPECT_TRUE(drawing_hidden(layer));
    EXPECT_TRUE(shown(births));
    EXPECT_FALSE(shown(population));
    EXPECT_FALSE(menu_active(403)) << "the editing menus wait while the trace is on";

    // A key reveals a hidden neighbour of the flow: its rate or its stock.
    through_loop([] { post_key(' '); });
    EXPECT_TRUE(shown(population) || shown(birth_rate));

    switch_layer(0);
    EXPECT_EQ(svc_view_mode(), 1);
    EXPECT_FALSE(drawing_hidden(layer)) << "leaving the model layer ends the trace";
    EXPECT_TRUE(menu_active(403));
}

} // namespace
