// The Restore menu follows what can be restored, picture and movie frames are made and drawn.
#include "tests/interface/buttons/button_session.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/selection.h"
#include "engine/kernel/step.h"
#include "interface/buttons/interface_support.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "toolbox/menus/menus.h"

#include <string>

namespace {

class Interface_Support : public Button_Session {
protected:
    void TearDown() override
    {
        run_state().state = kRunStopped;
        device_hooks().can_restore = nullptr;
        Button_Session::TearDown();
    }
    // The enabled items of the Restore menu, as their numbers.
    static std::string enabled_items()
    {
        std::string out;
        MenuHandle m = loaded_menu(kRestoreMenu);
        for (SInt16 item = 1; item <= 10; ++item)
            if (m && item_enabled(m, item))
                out += (out.empty() ? "" : " ") + std::to_string(item);
        return out;
    }
};

TEST_F(Interface_Support, TheRestoreMenuEnablesExactlyTheKindsThatChanged)
{
    MenuHandle m = loaded_menu(kRestoreMenu);
    ASSERT_NE(m, nullptr);
    (*m)->enableFlags = 1; // the menu, no item
    device_hooks().can_restore = [](SInt16 item) { return item == kRestoreKnobs || item == kRestoreSliders; };
    adjust_restore_menu();
    // Values and graphs follow their own tests: the document's value displays are linked.
    const std::string changed = has_linked_value_displays() ? "1 5 6 7" : "1 5 7";
    EXPECT_EQ(enabled_items(), changed) << "a slider and a knob changed, nothing else";

    device_hooks().can_restore = [](SInt16) { return true; };
    run_state().state = kRunRunning;
    adjust_restore_menu();
    EXPECT_EQ(enabled_items(), changed) << "nothing changes while the model runs";
    run_state().state = kRunPaused;
    adjust_restore_menu();
    EXPECT_EQ(enabled_items(), "1 5 7 8 9 10") << "paused: graphical inputs, values and graphs wait";
}

TEST_F(Interface_Support, AMovieFrameClickedNearTheLeftEdgeIsPlacedAtFifteen)
{
    EventRecord event{};
    event.what = mouseDown;
    ASSERT_TRUE(create_movie_frame_at_click(28, model_to_window_point(Point{300, 3}), &event, true));
    SInt16 frame = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'M')
            frame = i;
    ASSERT_GE(frame, 0);
    EXPECT_EQ(object_location(frame).h, 15);
    EXPECT_TRUE(object_selected(frame));
    inval_diagram_window();
    leave_drawing_window();
    entered = false;
    run_loop_until_idle(); // drawn through the program's own drawing of frames
    enter_drawing_window(window);
    entered = true;
}

} // namespace
