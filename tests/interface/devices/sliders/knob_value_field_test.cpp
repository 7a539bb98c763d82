// A knob placed with the knob tool on the population example, bound to lifetime and given 60 by
// typing into its value field and Return: at the default size the field shows the number with the
// decimals that fit (60.0), not a number cut short.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/sliders/device_faces.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

namespace {

constexpr SInt16 kKnobTool = 12;

class Knob_Value_Field : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
    }
    void TearDown() override
    {
        make_tool_current(kToolPointer);
        Play_Session::TearDown();
    }
    Rect global(Rect r) const
    {
        const Point a = window_point(window, Point{r.top, r.left});
        const Point b = window_point(window, Point{r.bottom, r.right});
        return Rect{a.v, a.h, b.v, b.h};
    }

    WindowPtr window = nullptr;
};

TEST_F(Knob_Value_Field, TheFieldShowsTheTypedValueWithTheDecimalsThatFit)
{
    make_tool_current(kKnobTool);
    post_click_in(window, Point{500, 640});
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    SInt16 knob = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == '@')
            knob = i;
    ASSERT_GE(knob, 0) << "the knob tool placed a knob";
    ASSERT_TRUE(bind_device(knob, entity_named("lifetime")));
    min_value(*device_record(knob)) = 0; // the range a settings dialog would give it
    max_value(*device_record(knob)) = 100;
    deselect_all();
    const Rect field = global(value_text_rect(knob));
    leave_drawing_window();

    post_click(Point{SInt16((field.top + field.bottom) / 2), SInt16((field.left + field.right) / 2)});
    run_loop_until_idle();
    post_typed_text("60");
    post_key(kReturnCharCode);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(device_value(*device_record(knob)), 60.0);
    const Rect frame = global(device_frame(knob));
    leave_drawing_window();
    expect_area_image(frame, "knob_value_60");
}

} // namespace
