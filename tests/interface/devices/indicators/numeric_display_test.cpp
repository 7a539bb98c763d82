// The numeric display dialog on the population example, through the test driver: a value display
// bound to a variable with its options, Cancel leaving it as it was, OK with nothing bound locking
// it, and the units choice that sets the precision.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/value_display.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "dialogs/kit/define_lists.h"
#include "interface/devices/indicators/numeric_display_dialog.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

namespace {

class Numeric_Display : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        // The click chain is built again from empty: each start-up links onto the chain it finds.
        reset_editing_seams();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        birth_rate = entity_named("birth_rate");
        ASSERT_GE(birth_rate, 0);
        enter_drawing_window(window);
        display = svc_new_diagram_object('R', Point{420, 80}, kNoIndex, false);
        ASSERT_GE(display, 0);
    }
    void TearDown() override
    {
        leave_drawing_window();
        Play_Session::TearDown();
    }
    // The next dialog selects the variable's row and binds it.
    void script_bind(SInt16 entity)
    {
        script_dialog_check([entity](DialogPtr) {
            Define_Lists *lists = open_define_lists_pair();
            ASSERT_NE(lists, nullptr);
            const SInt16 row = list_row_of(lists->allow, entity);
            ASSERT_GE(row, 0);
            select_list_row(lists->allow, row, true);
        });
        script_dialog_click(5);
    }
    Slider_Type record() { return value_display_settings(display); }

    WindowPtr window = nullptr;
    SInt16 birth_rate = -1, display = -1;
};

TEST_F(Numeric_Display, BindingAVariableWithItsOptions)
{
    set_object_lock(display, false);
    script_bind(birth_rate);
    bool grey = false;
    const SInt16 e = birth_rate;
    script_dialog_check([&grey, e](DialogPtr) { grey = !define_row_choosable(e); });
    script_dialog_click(19); // keep the value shown
    script_dialog_click(14); // may be changed
    script_dialog_click(20); // framed with the name: off
    script_dialog_click(1);
    const SInt16 keep_before = record().value_42;
    EXPECT_TRUE(numeric_display_dialog(display));
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(grey) << "the bound variable's row cannot be chosen again";
    const Slider_Type r = record();
    EXPECT_EQ(r.variable.index, birth_rate);
    EXPECT_EQ(r.variable.container, current_simulation_model());
    EXPECT_EQ(r.value_42, keep_before == 1 ? 0 : 1) << "item 19 toggled";
    EXPECT_FALSE(object_is_locked(display));
    EXPECT_NE(object_record(display)->face, 0) << "the value alone";
}

TEST_F(Numeric_Display, CancelLeavesTheDisplayAsItWas)
{
    const Slider_Type before = record();
    const SInt16 face = object_record(display)->face;
    script_bind(birth_rate);
    script_dialog_click(19);
    script_dialog_click(2);
    // A double click on the display opens its dialog.
    const Rect box = value_display_rect(display);
    const Point at{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
    leave_drawing_window();
    advance_ticks(120);
    post_double_click(window_point(window, at));
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(dialog_script_left(), 0u) << "the dialog came up and was cancelled";
    const Slider_Type after = record();
    EXPECT_EQ(after.variable.container, before.variable.container);
    EXPECT_EQ(after.value_42, before.value_42);
    EXPECT_EQ(object_record(display)->face, face);
}

TEST_F(Numeric_Display, OkWithNothingBoundLocksTheDisplay)
{
    set_object_lock(display, true);
    script_dialog_click(1);
    EXPECT_TRUE(numeric_display_dialog(display));
    EXPECT_TRUE(object_is_locked(display));
    const Draw_Specs *specs = current_draw_specs();
    ASSERT_NE(specs, nullptr);
    EXPECT_EQ(object_record(display)->face, specs->value_display_defaults[1]) << "the drawing's default style";
}

TEST_F(Numeric_Display, CurrencyUnitsSetThePrecisionToTwoDecimals)
{
    struct Case {
        SInt16 units, precision, after;
    };
    const Case cases[] = {{3, 1, 3}, {3, 4, 3}, {1, 4, 4}, {2, 1, 1}, {4, 2, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(precision_after_units(c.units, c.precision), c.after) << c.units << " " << c.precision;
}

} // namespace
