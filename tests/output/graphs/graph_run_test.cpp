// Graph pages through the run control on the epidemic example, run from 0 to 10 by 0.25 (41
// points): a time, a bar, a scatter, a multi-run and a locked page, each in its own window. The
// curves grow point by point while the model runs; what they drew step by step is what a full
// redraw of the page draws afterwards; the multi-run page gathers a curve per run and its reset
// leaves one; the locked page keeps what it showed.
#include "tests/output/output_session.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/graph_update.h"
#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "store/document/document_file.h"
#include "store/model/deletion.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kPadWidth = 320, kPadHeight = 200;

class Graph_Run : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        ASSERT_TRUE(set_run_times(0, 10, 0.25));
        stock = first_entity_of("s");
        flow = first_entity_of("fb");
        ASSERT_GE(stock, 0);
        ASSERT_GE(flow, 0);
        run_control().pacing_off = true;
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        Output_Session::TearDown();
    }

    // A graph pad in its own window with its content at (left, top) of the frame, its page
    // showing the variables.
    Handle graph_page(SInt16 left, SInt16 top, std::vector<SInt16> variables)
    {
        Handle pad = new_pad(kGraphPad);
        EXPECT_NE(pad, nullptr);
        if (!pad)
            return nullptr;
        Handle page = pad_current_page(pad);
        load_working_graph(page);
        for (size_t i = 0; i < variables.size(); ++i)
            append_working_curve();
        store_working_graph(page);
        discard_working_graph();
        for (size_t i = 0; i < variables.size(); ++i)
            curve_variable(graph_curve(graph_of(page), SInt16(i))) = make_ref(current_simulation_model(), variables[i]);
        graph_curve_numbers(graph_of(page)) = 0;
        WindowPtr w = pad_own_window(pad);
        MoveWindow(w, left, top, true);
        SizeWindow(w, kPadWidth, kPadHeight, true);
        pad_of(pad).rect = Rect{0, 0, kPadHeight, kPadWidth};
        ShowWindow(w);
        return page;
    }

    void run_once()
    {
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }

    // The PNG of the page's plot area (its curves' clip) as the frame shows it.
    std::string plot_png(Handle page, const std::string &name)
    {
        WindowPtr w = pad_own_window(page_owner(page));
        const Rect plot = plot_rect(page);
        const Point top_left = window_point(w, Point{plot.top, SInt16(plot.left + 2)});
        const Point bottom_right = window_point(w, Point{plot.bottom, SInt16(plot.right + 1)});
        const Rect area{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
        const std::string path = (folder / (name + ".png")).string();
        EXPECT_EQ(write_png(&window_manager_port()->portBits, &area, path), noErr);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void redraw(Handle page)
    {
        inval_pad(page_owner(page), false);
        update_pad(page_owner(page));
    }

    SInt16 stock = -1, flow = -1;
};

TEST_F(Graph_Run, CurvesDrawnStepByStepAreWhatAFullRedrawDraws)
{
    set_graph_option_flags(current_parts().play, 3); // scatter points with markers and lines
    Handle time = graph_page(10, 60, {stock, flow});
    Handle bar = graph_page(350, 60, {stock, flow});
    Handle scatter = graph_page(690, 60, {stock, flow});
    Handle multi = graph_page(10, 380, {stock});
    Handle locked = graph_page(350, 380, {stock});
    ASSERT_TRUE(time && bar && scatter && multi && locked);
    graph_bar_graph(graph_of(bar)) = 1;
    graph_scatter(graph_of(scatter)) = 1;
    graph_multi_run(graph_of(multi)) = 1;

    run_once();
    run_loop_until_idle();
    graph_locked(graph_of(locked)) = 1;
    redraw(locked);
    const std::string locked_before = plot_png(locked, "locked_before");
    const SInt16 locked_points = curve_point_count(graph_curve(graph_of(locked), 0));
    ASSERT_EQ(locked_points, 41);

    // The second run starts from the scales the first one left, so that the full redraw after it
    // uses the scales the steps were drawn with.
    run_once();
    EXPECT_EQ(graph_point_count(), 41) << "no point at or beyond stop + DT/2";
    struct Shown {
        const char *name;
        Handle page;
        std::string steps;
    };
    Shown shown[] = {{"time", time, {}}, {"bar", bar, {}}, {"scatter", scatter, {}}, {"multi", multi, {}}};
    for (Shown &s : shown)
        s.steps = plot_png(s.page, std::string(s.name) + "_steps");
    for (Shown &s : shown) {
        redraw(s.page);
        EXPECT_EQ(plot_png(s.page, std::string(s.name) + "_redrawn"), s.steps) << s.name;
    }

    for (Handle page : {time, bar, scatter}) {
        Graph_Type &g = graph_of(page);
        for (SInt16 n = 0; n < graph_curve_count(g); ++n)
            EXPECT_EQ(curve_point_count(graph_curve(g, n)), 41) << "curve " << n;
        EXPECT_EQ(graph_number_free_region(g), nullptr) << "the run's region went with it";
    }
    EXPECT_EQ(graph_x_count(graph_of(time)), 41);

    ASSERT_EQ(graph_curve_count(graph_of(multi)), 2) << "a curve per run";
    EXPECT_EQ(curve_point_count(graph_curve(graph_of(multi), 0)), 41);
    EXPECT_EQ(curve_point_count(graph_curve(graph_of(multi), 1)), 41);
    reset_multi_run_graphs();
    ASSERT_EQ(graph_curve_count(graph_of(multi)), 1);
    EXPECT_EQ(curve_run(graph_curve(graph_of(multi), 0)), -1);

    EXPECT_EQ(curve_point_count(graph_curve(graph_of(locked), 0)), locked_points);
    redraw(locked);
    EXPECT_EQ(plot_png(locked, "locked_after"), locked_before) << "the locked page keeps its curve";
}

// With curve numbers on, each curve's number is written once in each division it passes, also in
// the fifth division of a six-division axis, and no label slot is used beyond the curve's flags.
TEST_F(Graph_Run, CurveNumbersAreWrittenOncePerDivisionDuringTheRun)
{
    Handle page = graph_page(10, 60, {stock, flow});
    ASSERT_NE(page, nullptr);
    graph_curve_numbers(graph_of(page)) = 1;
    graph_six_divisions(graph_of(page)) = 1;
    run_once(); // the scales of the run watched below
    run_model();
    std::vector<SInt32> slots_seen;
    bool flags_checked = false;
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard) {
        event_loop_pass();
        if (run_state().state == kRunStopped)
            break;
        if (slots_seen.empty() || slots_seen.back() != graph_label_slot())
            slots_seen.push_back(graph_label_slot());
        Graph_Type &g = graph_of(page);
        if (curve_point_count(graph_curve(g, 0)) == 40 && !flags_checked) {
            flags_checked = true;
            for (SInt16 k = 0; k < 2; ++k) {
                Handle slots = curve_label_slots(graph_curve(g, k));
                ASSERT_NE(slots, nullptr);
                ASSERT_EQ(GetHandleSize(slots), Size(5 * sizeof(SInt32))) << "a flag per division";
                const SInt32 *flags = reinterpret_cast<const SInt32 *>(*slots);
                for (int d = 0; d < 4; ++d)
                    EXPECT_EQ(flags[d], 1) << "curve " << k << ", division " << d;
            }
            ASSERT_NE(graph_number_free_region(g), nullptr);
            EXPECT_FALSE(rgn_is_rect(reinterpret_cast<RgnHandle>(graph_number_free_region(g))))
                << "the numbers' boxes left the region";
        }
    }
    ASSERT_EQ(run_state().state, kRunStopped);
    EXPECT_TRUE(flags_checked);
    EXPECT_EQ(slots_seen, (std::vector<SInt32>{0, 1, 2, 3, 4})) << "one division at a time, within the axis";
    EXPECT_EQ(curve_label_slots(graph_curve(graph_of(page), 0)), nullptr) << "the run's flags went with it";
}

TEST_F(Graph_Run, ADeletedVariableLeavesThePagesThatShowedIt)
{
    Handle time = graph_page(10, 60, {stock, flow});
    Handle scatter = graph_page(350, 60, {stock, flow});
    ASSERT_TRUE(time && scatter);
    graph_scatter(graph_of(scatter)) = 1;
    run_once();
    ASSERT_EQ(delete_entity_with_links(flow), flow);
    ASSERT_EQ(graph_curve_count(graph_of(time)), 1) << "the other curve stays";
    EXPECT_EQ(curve_variable(graph_curve(graph_of(time), 0)).index, stock);
    EXPECT_EQ(graph_x_count(graph_of(time)), 41);
    EXPECT_EQ(graph_curve_count(graph_of(scatter)), 0) << "a pair without one of its variables goes";
}

TEST_F(Graph_Run, TooManyPointsForAPageAreRefusedWithAMessage)
{
    Handle page = graph_page(10, 60, {stock});
    ASSERT_NE(page, nullptr);
    run_once();
    ASSERT_EQ(graph_x_count(graph_of(page)), 41);
    alerts.clear();
    ASSERT_TRUE(set_run_times(0, 40000, 1));
    EXPECT_FALSE(prepare_graphs_for_run(kPrepareRun));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("32767"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(graph_x_count(graph_of(page)), 41) << "the page keeps the run it showed";
    EXPECT_EQ(curve_point_count(graph_curve(graph_of(page), 0)), 41);
}

// The header of a document written while its run is paused carries, beside the run state and the
// simulated time, the graph pages' count of plotted time points (bytes 68 to 71, little-endian).
TEST_F(Graph_Run, ADocumentSavedPausedKeepsThePlottedPointCountInItsHeader)
{
    ASSERT_NE(graph_page(10, 60, {stock}), nullptr);
    run_model();
    for (int i = 0; i < 12 && run_state().state == kRunRunning; ++i)
        event_loop_pass();
    post_menu_choice(kRunMenu, kPauseItem);
    run_loop_until_idle();
    ASSERT_EQ(run_state().state, kRunPaused);
    const SInt32 points = graph_point_count();
    ASSERT_GT(points, 1);
    // The Save command ends a run first; the document writer keeps a pause (as the store's own
    // savers call it).
    Handle image = nullptr;
    ASSERT_EQ(write_document_bytes(reinterpret_cast<Book_Handle>(current_parts().book), kModelDocumentType, &image), 0);
    const std::string bytes(*image, std::size_t(GetHandleSize(image)));
    DisposeHandle(image);
    ASSERT_GE(bytes.size(), 128u);
    auto little = [&](std::size_t at) {
        UInt32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | UInt8(bytes[at + std::size_t(i)]);
        return v;
    };
    EXPECT_EQ(little(64), UInt32(kRunPaused));
    EXPECT_EQ(little(68), UInt32(points));
}

// The document of the smoke test under Xvfb (tools/smoke/run_graph_smoke.sh): a graph pad in its
// own window (content at global 560,120, 400 x 250, white page) with a black curve of the first
// stock, cleared before saving; a run draws the curve through the time point 15 at global
// (kSmokeH, kSmokeV), white until then.
constexpr SInt16 kSmokeH = 750, kSmokeV = 175;

TEST_F(Graph_Run, ARunDrawsTheCurveOfASavedGraphPad)
{
    ASSERT_TRUE(set_run_times(0, 10, 0.25));
    Handle pad = new_pad(kGraphPad);
    ASSERT_NE(pad, nullptr);
    Handle page = pad_current_page(pad);
    load_working_graph(page);
    append_working_curve();
    store_working_graph(page);
    discard_working_graph();
    curve_variable(graph_curve(graph_of(page), 0)) = make_ref(current_simulation_model(), stock);
    curve_colour(graph_curve(graph_of(page), 0)) = 1;
    set_graph_colour(page, 0, false);
    WindowPtr w = pad_own_window(pad);
    MoveWindow(w, 560, 120, true);
    SizeWindow(w, 400, 250, true);
    pad_of(pad).rect = Rect{0, 0, 250, 400};
    ShowWindow(w);
    run_once();
    run_once();
    run_loop_until_idle();
    const SInt16 x = reinterpret_cast<SInt16 *>(*graph_x_pixels(graph_of(page)))[15];
    const SInt16 y = reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(graph_of(page), 0)))[15];
    const Point at = window_point(w, Point{y, x});
    EXPECT_EQ(at.h, kSmokeH);
    EXPECT_EQ(at.v, kSmokeV);
    EXPECT_EQ(frame_pixel(at.h, at.v) & 0xFFFFFF, 0x000000u) << "the curve passes the point";

    clear_graph(page);
    run_loop_until_idle();
    EXPECT_EQ(frame_pixel(at.h, at.v) & 0xFFFFFF, 0xFFFFFFu) << "nothing there before the run";
    ASSERT_TRUE(save_document());
    if (const char *update = std::getenv("QUOREL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(std::string(QUOREL_FIXTURES) + "/output");
        std::filesystem::copy_file(document, std::string(QUOREL_FIXTURES) + "/output/graph_run.qrm",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace
