// A value display in the real window, through the program's whole start-up on the population
// example: set to show its value while stopped, it still shows it after Restore > Value Displays,
// and a run step repaints its value field in the field's own face colour, not in whatever colour
// was current.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/value_display.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "diagram/drawing/diagram_frame.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/buttons/interface_support.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/interface/interface_records.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/testing/test_driver.h"

namespace {

class Value_Display_Window : public Play_Session {
protected:
    WindowPtr open_population()
    {
        start_example("population.qrm");
        run_loop_until_idle();
        return document_window(book(), 2);
    }
    Point button_centre(WindowPtr window, SInt16 tool)
    {
        const Rect r = tool_button(tool).rect;
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // Makes a display with its tool below the diagram and binds it to the first stock, shown
    // while stopped; answers the display.
    SInt16 make_bound_display(WindowPtr window)
    {
        post_click(button_centre(window, 24));
        run_loop_until_idle();
        post_click(window_point(window, Point{300, 300}));
        run_loop_until_idle();
        enter_drawing_window(window);
        SInt16 display = -1, stock = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            if (object_kind(i) == 'R')
                display = i;
            if (object_kind(i) == 's' && stock < 0)
                stock = i;
        }
        if (display >= 0 && stock >= 0) {
            Slider_Type *r = value_display_record(display);
            r->variable = Model_Index{current_simulation_model(), entity_index_of_object(stock)};
            r->value_42 = 1;
        }
        leave_drawing_window();
        post_click(button_centre(window, kToolPointer));
        post_click(window_point(window, Point{200, 420})); // empty space: nothing stays selected
        run_loop_until_idle();
        SetPort(window);
        InvalRect(&window->portRect);
        run_loop_until_idle();
        return display;
    }
    // The value field less its bevel, global.
    Rect field_of(WindowPtr window, SInt16 display)
    {
        enter_drawing_window(window);
        Rect r = value_display_value_rect(display);
        leave_drawing_window();
        InsetRect(&r, 4, 4);
        const Point tl = window_point(window, Point{r.top, r.left});
        const Point br = window_point(window, Point{r.bottom, r.right});
        return Rect{tl.v, tl.h, br.v, br.h};
    }
};

TEST_F(Value_Display_Window, ShownWhileStoppedStillShowsItsValueAfterRestore)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    const SInt16 display = make_bound_display(window);
    ASSERT_GE(display, 0);
    const Rect field = field_of(window, display);
    const int before = dark_pixels(field);
    ASSERT_GT(before, 0) << "the stopped display shows its value";

    post_menu_choice(kRestoreMenu, kRestoreValueDisplays);
    run_loop_until_idle();
    ASSERT_TRUE(pref_flag_7(current_parts().play)) << "the restore went through";
    EXPECT_GT(dark_pixels(field), 0) << "the restored value is shown";
}

TEST_F(Value_Display_Window, RunStepsPaintTheFieldInItsFaceColour)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    const SInt16 display = make_bound_display(window);
    ASSERT_GE(display, 0);
    const Rect field = field_of(window, display);
    enter_drawing_window(window);
    Bevel_Colours b{};
    bevel_colours(&b, window, UInt32(object_record(display)->colour_index));
    RGBColor kept{}, face{};
    SetPort(window);
    GetForeColor(&kept);
    PmForeColor(SInt16(b.pale));
    GetForeColor(&face);
    RGBForeColor(&kept);
    leave_drawing_window();
    const UInt32 expected = rgb_to_pixel(face);

    post_menu_choice(kRunMenu, kRunItem);
    for (int turn = 0; turn < 8; ++turn) { // the devices are refreshed a few ticks apart
        advance_ticks(10);
        run_loop_until_idle(5);
    }
    ASSERT_EQ(run_state().state, kRunRunning);
    ASSERT_GT(run_state().step_count, 2);
    EXPECT_EQ(frame_pixel(SInt16(field.left + 1), SInt16(field.top + 1)), expected)
        << "the field's corner shows the face colour after the steps";
    EXPECT_GT(dark_pixels(field), 0) << "and the value on it";
}

} // namespace
