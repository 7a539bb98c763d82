// The tools of a Scene or Panel window in front come from the shell's tool rule of its view kind,
// with the program started as main starts it: the rule clears (neither shows nor offers) the
// tools its view has no use for and marks the ones it shows, and in a locked Scene only the
// pointer stays.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/tools.h"
#include "shell/program/event_loop.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/drawing_model.h"

#include <vector>

namespace {

class View_Tools : public Play_Session {
protected:
    WindowPtr front_view(SInt16 window_kind)
    {
        WindowPtr w = view_window(window_kind, window_kind == kSceneWindowKind ? 0 : 1, scene_of(act(0)));
        if (w) {
            show_and_select_window(w);
            run_loop_until_idle();
        }
        return w;
    }
};

bool offered(SInt16 tool) { return (tool_state(tool) & 0x1) != 0; }
bool shown(SInt16 tool) { return (tool_state(tool) & 0x2) != 0; }

TEST_F(View_Tools, TheViewKindsRuleDecidesWhatTheStripShowsAndOffers)
{
    start_program();
    struct Case {
        SInt16 window_kind;
        std::vector<SInt16> offered_and_shown; // available, with their buttons shown
        std::vector<SInt16> cleared;           // neither shown nor available
        const char *what;
    };
    const Case cases[] = {
        {kSceneWindowKind, {kToolText, kToolButtonObject, 28, kToolPointer, kToolDelete},
         {kToolGraphPad, kToolTablePad, kToolStock, kToolConverter}, "a Scene has no pad or model tools"},
        {kPanelWindowKind, {12, kToolText, 16, kToolButtonObject, 20, kToolGraphPad, kToolTablePad, 29, kToolPointer},
         {kToolStock, kToolSector, kToolProcessFrame}, "a Panel has the devices and the pads"},
    };
    for (const Case &c : cases) {
        WindowPtr w = front_view(c.window_kind);
        ASSERT_NE(w, nullptr) << c.what;
        update_tool_availability(w, true);
        for (SInt16 t : c.offered_and_shown) {
            EXPECT_TRUE(offered(t)) << c.what << ": tool " << t;
            EXPECT_TRUE(shown(t)) << c.what << ": tool " << t;
        }
        for (SInt16 t : c.cleared) {
            EXPECT_FALSE(offered(t)) << c.what << ": tool " << t;
            EXPECT_FALSE(shown(t)) << c.what << ": tool " << t;
        }
    }
}

TEST_F(View_Tools, ALockedSceneOffersOnlyThePointer)
{
    start_program();
    WindowPtr w = front_view(kSceneWindowKind);
    ASSERT_NE(w, nullptr);
    set_drawing_flag_4(scene_of(act(0)), true, 0);
    update_tool_availability(w, true);
    for (SInt16 t = 0; t < kToolCount; ++t)
        EXPECT_EQ(offered(t), t == kToolPointer) << "tool " << t;
    EXPECT_TRUE(shown(kToolText)) << "the Scene's own tools still show";
    EXPECT_FALSE(shown(kToolGraphPad));
}

} // namespace
