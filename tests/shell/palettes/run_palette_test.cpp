// The run-control palette of the running program, with the real diagram: its buttons run, pause,
// resume and stop the model of population.qrm, a press let go outside a button does nothing, the
// time box's popup reaches the run settings only while stopped, and the buttons dim by the run
// state (images of the palette stopped, running and paused), and it opens where it hides the
// least of the diagram.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/tool_tips.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/documents/batch_run.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

struct Stock_Value {
    std::string name;
    double value;
};

std::vector<Stock_Value> stock_values()
{
    std::vector<Stock_Value> out;
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        if (e && std::string("sqlz").find(char((*e)->kind)) != std::string::npos && (*e)->array_kind != kArrayElement)
            out.push_back({(*e)->name ? std::string(reinterpret_cast<const char *>(*(*e)->name)) : "", (*e)->value});
    }
    return out;
}

class Run_Palette : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        reset_tool_tips(); // windows an earlier session left are gone
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_tips();
        Shell_Session::TearDown();
    }
    WindowPtr open_population()
    {
        if (!start_with({copy_example("population.qrm")}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    static Point item_point(SInt16 item)
    {
        const Rect r = control_palette_item_rect(item);
        return window_point(control_palette_window(), Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    static void click_item(SInt16 item)
    {
        post_click(item_point(item));
        for (int pass = 0; pass < 5; ++pass)
            event_loop_pass();
    }
    // Steps the run on: a tick at a time, each pass a step when its interval has passed.
    static void step_on(int passes)
    {
        for (int pass = 0; pass < passes && run_state().state == kRunRunning; ++pass) {
            advance_ticks(1);
            event_loop_pass();
        }
    }
    static void expect_buttons(UInt8 run, UInt8 pause, UInt8 stop, const char *when)
    {
        EXPECT_EQ(palette_button_state(kPaletteRunItem), run) << "Run " << when;
        EXPECT_EQ(palette_button_state(kPalettePauseItem), pause) << "Pause " << when;
        EXPECT_EQ(palette_button_state(kPaletteStopItem), stop) << "Stop " << when;
    }
};

TEST_F(Run_Palette, RunPauseAndResumeEndWithTheValuesOfTheHeadlessRun)
{
    ASSERT_NE(open_population(), nullptr);
    WindowPtr palette = control_palette_window();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(window_peek(palette)->visible) << "shown with the document window";
    run_loop_until_idle();
    expect_buttons(0, 1, 1, "stopped");
    expect_window_image(palette, "run_palette_stopped");

    click_item(kPaletteRunItem);
    ASSERT_EQ(run_state().state, kRunRunning);
    step_on(20);
    ASSERT_EQ(run_state().state, kRunRunning);
    const SInt32 steps = run_state().step_count;
    EXPECT_GT(steps, 0);
    event_loop_pass();
    expect_buttons(1, 0, 0, "running");
    expect_window_image(palette, "run_palette_running");

    click_item(kPalettePauseItem);
    EXPECT_EQ(run_state().state, kRunPaused);
    run_loop_until_idle();
    expect_buttons(0, 1, 0, "paused");
    expect_window_image(palette, "run_palette_paused");
    const SInt32 paused_at = run_state().step_count;
    advance_ticks(100);
    run_loop_until_idle();
    EXPECT_EQ(run_state().step_count, paused_at) << "no step while paused";

    click_item(kPaletteRunItem);
    EXPECT_EQ(run_state().state, kRunRunning) << "Run resumes";
    step_on(100000);
    EXPECT_EQ(run_state().state, kRunStopped) << "the run ends at its stop time";
    run_loop_until_idle();
    expect_buttons(0, 1, 1, "after the run");
    const std::vector<Stock_Value> got = stock_values();
    ASSERT_FALSE(got.empty());

    shut_down();
    Batch_Report headless;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &headless)) << headless.error;
    ASSERT_EQ(headless.stocks.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(headless.stocks[i].name, got[i].name);
        EXPECT_DOUBLE_EQ(headless.stocks[i].value, got[i].value) << got[i].name;
    }
}

TEST_F(Run_Palette, APressLetGoOutsideRunStartsNothing)
{
    ASSERT_NE(open_population(), nullptr);
    const Point on_run = item_point(kPaletteRunItem);
    const Rect r = control_palette_item_rect(kPaletteRunItem);
    const Point outside{on_run.v, SInt16(on_run.h + (r.right - r.left))};
    post_mouse_down(on_run);
    post_mouse_move(outside);
    post_mouse_up(outside);
    run_loop_until_idle();
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(run_state().step_count, 0);
}

TEST_F(Run_Palette, TheTimeBoxOpensTheRunSettingsOnlyWhileStopped)
{
    ASSERT_NE(open_population(), nullptr);
    // While the model runs the box takes no click.
    click_item(kPaletteRunItem);
    ASSERT_EQ(run_state().state, kRunRunning);
    click_item(kPaletteTimeItem);
    EXPECT_EQ(hooks->count("time_specs_dialog"), 0u);
    stop_run_command();
    run_loop_until_idle();
    ASSERT_EQ(run_state().state, kRunStopped);

    // Stopped: the popup opens at the box's top-left; item 3 is the time specifications. The
    // palette stands where the popup has room below it.
    set_palette_position(control_palette_window(), Point{300, 100});
    run_loop_until_idle();
    const Rect box = control_palette_item_rect(kPaletteTimeItem);
    const Point corner = window_point(control_palette_window(), Point{box.top, box.left});
    const Point on_item3{SInt16(corner.v + 2 * kMenuItemHeight + kMenuItemHeight / 2), SInt16(corner.h + 20)};
    post_mouse_down(item_point(kPaletteTimeItem));
    post_mouse_move(on_item3);
    post_mouse_up(on_item3);
    run_loop_until_idle();
    EXPECT_EQ(hooks->count("time_specs_dialog"), 1u);
    EXPECT_EQ(hooks->count("variable_ranges_dialog"), 0u);
    EXPECT_EQ(GetMenuHandle(kRunSettingsMenu), nullptr) << "the popup's menu is gone again";
}

TEST(Run_Palette_Buttons, OnlyKnownButtonsKeepAStateAndOnlyChangesCount)
{
    struct Case {
        SInt16 button;
        UInt8 state;
        UInt8 expected;
    };
    const Case cases[] = {
        {1, 0, 0}, {1, 1, 1}, {4, 1, 1}, {4, 0, 0}, {6, 1, 1}, {8, 1, 1}, {8, 0, 0},
        {5, 0, 1}, {7, 0, 1}, {0, 0, 1}, {9, 0, 1}, // no state of their own
    };
    for (const Case &c : cases) {
        set_palette_button(c.button, c.state);
        EXPECT_EQ(palette_button_state(c.button), c.expected) << "button " << c.button;
    }
}

// Opening a document shows the palette where it hides the least of the diagram: for each example
// no more than its own place would hide, and nothing where a corner of the window is free.
class Run_Palette_Place : public Run_Palette, public ::testing::WithParamInterface<const char *> {};

TEST_P(Run_Palette_Place, OpensWhereItHidesTheLeastOfTheDiagram)
{
    ASSERT_TRUE(start_with({copy_example(GetParam())}));
    run_loop_until_idle();
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    Rect shown;
    ASSERT_TRUE(control_palette_rect(&shown));
    const SInt16 width = SInt16(shown.right - shown.left), height = SInt16(shown.bottom - shown.top);
    const Rect home{300, 100, SInt16(300 + height), SInt16(100 + width)};
    const long at_home = diagram_hooks().diagram_area_under(window, &home);
    const long covered = diagram_hooks().diagram_area_under(window, &shown);
    EXPECT_LE(covered, at_home);
    EXPECT_EQ(covered, 0) << "a free corner was left unused";
}

INSTANTIATE_TEST_SUITE_P(Examples, Run_Palette_Place,
                         ::testing::Values("population.qrm", "epidemic.qrm", "production_line.qrm"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
