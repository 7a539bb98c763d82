// The event loop driven through the test driver after the program's own start-up: the ring of
// events put back, a running model stepping once per null event with clicks in between, the
// command keys (arrows, repeats, Quit while a name is edited), the other ways to quit and the
// simulated drag.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/model/services.h"
#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <chrono>
#include <csignal>

namespace {

UInt8 key_of(char ch)
{
    UInt8 code = 0;
    bool shift = false;
    key_code_for_char(UInt8(ch), &code, &shift);
    return code;
}

// Each test runs twice: over the recorder, and over the program's own start-up (the diagram and
// the dialogs started as main starts them), where the tests that read the recorder's notes stop.
class Event_Loop : public Shell_Session, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        if (real_program()) {
            hooks.reset();
            start_diagram();
            start_dialogs();
        }
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        settle();
    }
    void TearDown() override
    {
        if (real_program())
            stop_diagram();
        Shell_Session::TearDown();
    }
    bool real_program() const { return GetParam(); }
    // Lets the updates and activations that start-up left be handled.
    void settle()
    {
        EventRecord e;
        for (int i = 0; i < 20 && EventAvail(everyEvent, &e); ++i)
            event_loop_pass();
    }
    // A window of a drawing kind in front.
    WindowPtr drawing_window()
    {
        Rect bounds{60, 40, 400, 600};
        const unsigned char title[] = "\x05Model";
        WindowPtr w = NewWindow(nullptr, &bounds, title, true, documentProc, in_front_of_all(), true, 0);
        SetWindowKind(w, 11);
        SelectWindow(w);
        settle();
        return w;
    }
};

TEST_P(Event_Loop, TheRingTakes29EventsAndRefusesThe30th)
{
    for (int i = 0; i < kRingSlots - 1; ++i) {
        current_event().message = UInt32(i);
        ASSERT_TRUE(repost_event()) << "event " << i + 1;
    }
    EXPECT_FALSE(repost_event()) << "the 30th is lost";
    EXPECT_EQ(ring_count(), kRingSlots - 1);
    EventRecord e;
    ASSERT_TRUE(take_ring_event(&e));
    EXPECT_EQ(UInt32(e.message), 0u) << "oldest first";
    EXPECT_TRUE(repost_event()) << "a slot is free again";
}

TEST_P(Event_Loop, TheStoppedLoopDispatchesThePutBackEventsFirst)
{
    current_event() = EventRecord{};
    current_event().what = keyDown;
    current_event().message = UInt32((key_of('q') << 8) | 'q');
    current_event().modifiers = cmdKey;
    ASSERT_TRUE(repost_event());
    event_loop_pass();
    EXPECT_TRUE(quit_flag()) << "the Ctrl+Q put back was dispatched";
    EXPECT_EQ(ring_count(), 0);
}

TEST_P(Event_Loop, ARunningModelStepsOncePerNullEventAndClicksGetInBetween)
{
    if (real_program())
        GTEST_SKIP() << "reads the recorder's notes";
    // A click that comes while a step's graphs are drawn.
    static int g_clicks_to_post = 0;
    pad_services().prepare_graphs_for_run = [](SInt16) { return true; };
    pad_services().update_graphs_for_step = [] {
        if (g_clicks_to_post > 0) {
            --g_clicks_to_post;
            post_click(Point{400, 700});
        }
    };
    std::vector<SInt32> steps_at_click;
    hooks->on_call = [&](const std::string &name) {
        if (name == "button_press_pending")
            steps_at_click.push_back(run_state().step_count);
    };
    run_control().pacing_off = true;
    run_model();
    ASSERT_EQ(run_state().state, kRunRunning);
    settle();
    const SInt32 start = run_state().step_count;
    for (int pass = 1; pass <= 5; ++pass) {
        event_loop_pass();
        EXPECT_EQ(run_state().step_count, start + pass) << "pass " << pass;
    }
    g_clicks_to_post = 1;
    for (int guard = 0; guard < 5 && run_state().step_count < start + 7; ++guard)
        event_loop_pass();
    ASSERT_EQ(steps_at_click.size(), 1u);
    EXPECT_EQ(steps_at_click[0], start + 6) << "the click was taken between steps 6 and 7";
    stop_run_command();
}

TEST_P(Event_Loop, CommandArrowsSwitchLayersOnlyUnderTheDocumentLock)
{
    if (real_program())
        GTEST_SKIP() << "reads the recorder's notes";
    drawing_window();
    struct Case {
        UInt8 key;
        bool locked;
        std::vector<SInt16> positions;
    };
    const Case cases[] = {
        {kLeftArrowKeyCode, false, {}},
        {kRightArrowKeyCode, false, {}},
        {kLeftArrowKeyCode, true, {3}},
        {kRightArrowKeyCode, true, {1}},
        {kDownArrowKeyCode, true, {2}},
    };
    for (const Case &c : cases) {
        hooks->layer_positions.clear();
        hooks->lock_forbids = c.locked;
        post_key_code(c.key, cmdKey);
        run_loop_until_idle(20);
        EXPECT_EQ(hooks->layer_positions, c.positions) << "key " << int(c.key) << (c.locked ? " locked" : " unlocked");
    }
}

TEST_P(Event_Loop, AnAutoRepeatedCommandKeyDoesNothing)
{
    Raw_Input repeat;
    repeat.kind = Input_Kind::key_down;
    repeat.key_code = key_of('q');
    repeat.char_code = 'q';
    repeat.modifiers = cmdKey;
    repeat.repeat = true;
    post_raw_input(repeat);
    run_loop_until_idle(20);
    EXPECT_FALSE(quit_flag());
    post_key('q', cmdKey);
    run_loop_until_idle(20);
    EXPECT_TRUE(quit_flag());
}

TEST_P(Event_Loop, QuitWhileANameIsEditedCommitsTheNameFirst)
{
    if (real_program())
        GTEST_SKIP() << "reads the recorder's notes";
    hooks->name_editing = true;
    post_key('q', cmdKey);
    run_loop_until_idle(20);
    EXPECT_EQ(hooks->count("commit_name_edit"), 1u);
    EXPECT_FALSE(hooks->quit_at_commit) << "the name was committed before the quit";
    EXPECT_TRUE(quit_flag());
}

TEST_P(Event_Loop, TheFrameClosingAndSigtermTakeTheQuitPath)
{
    post_close_request();
    run_loop_until_idle(5);
    EXPECT_TRUE(quit_flag());
    set_quit_flag(false);
    std::raise(SIGTERM);
    run_loop_until_idle(5);
    EXPECT_TRUE(quit_flag());
}

TEST_P(Event_Loop, ASimulatedDragShowsThreePositionsThenReleases)
{
    begin_simulated_drag(true, Point{100, 200}, simulated_drag_step);
    Point where;
    std::vector<std::pair<bool, Point>> seen;
    for (int i = 0; i < 3; ++i) {
        bool down = still_down_or_simulated();
        mouse_or_simulated(&where);
        seen.emplace_back(down, where);
    }
    end_simulated_drag();
    // One model unit at 100 %: one pixel.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_EQ(seen[0].second.v, 101);
    EXPECT_EQ(seen[0].second.h, 201);
    EXPECT_TRUE(seen[1].first);
    EXPECT_EQ(seen[1].second.v, 100);
    EXPECT_EQ(seen[1].second.h, 200);
    EXPECT_FALSE(seen[2].first) << "the third look releases the button";
}

INSTANTIATE_TEST_SUITE_P(Start, Event_Loop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "RealProgram" : "Recorder"; });

} // namespace

// Idle with the document open and nothing running, the loop waits in the back end until
// something is due: in half a second it passes a few times, not thousands.
TEST_P(Event_Loop, IdleWithADocumentOpenTheLoopWaitsForTheNextEvent)
{
    drawing_window();
    ASSERT_TRUE(drawing_window_active());
    set_headless_waiting(true);
    int passes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until && passes < 10000) {
        event_loop_pass();
        ++passes;
    }
    set_headless_waiting(false);
    EXPECT_LT(passes, 50) << "the loop spun instead of waiting";
}
