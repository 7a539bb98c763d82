// The idle pass of a drawing window (the tooltip, the button hover frame and the hover popup, run
// on every null event) over a model layer of 10,000 objects: the program started headless on the
// population example, its model layer filled with the sample's units, the mouse resting over the
// diagram (the hover popup's hit test on every pass), over empty drawing, and over the tool strip
// (the tooltip's button search).
#include "bench/diagram_sample.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tool_tips.h"
#include "shell/program/app_main.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

WindowPtr g_window = nullptr;
int g_objects = 0;

// Starts the program once with its example and fills the model layer up to 10,000 objects.
bool program_started()
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    started = 0;
    if (InitResources() < 0)
        return false;
    start_test_session();
    start_diagram();
    Startup_Request request;
    request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_diagram_idle.ini").string();
    if (!start_application(request) || !document_is_open())
        return false;
    run_loop_until_idle();
    g_window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    if (!g_window)
        return false;
    enter_drawing_window(g_window);
    add_sample_units((10000 - object_slot_end()) / 5);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
    g_objects = object_slot_end();
    leave_drawing_window();
    started = 1;
    return true;
}

// Idle passes with the mouse resting at a point of the window (local), after the rest delay.
void BM_Idle(benchmark::State &state, Point local)
{
    if (!program_started()) {
        state.SkipWithError("the program did not start with its example");
        return;
    }
    post_mouse_move(window_point(g_window, local));
    run_loop_until_idle();
    advance_ticks(kRestTicks + 1);
    run_loop_until_idle();
    enter_drawing_window(g_window);
    for (auto _ : state)
        tooltip_idle();
    leave_drawing_window();
    state.counters["objects"] = g_objects;
}

BENCHMARK_CAPTURE(BM_Idle, over_a_stock, Point{140, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Idle, over_empty_drawing, Point{700, 900})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Idle, over_the_tool_strip, Point{10, 85})->Unit(benchmark::kMicrosecond);

} // namespace
