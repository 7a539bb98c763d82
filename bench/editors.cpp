// Dragging a flag of the poster editor's range finder on an axis with 200 thresholds, headless:
// each step snaps the mouse pixel to the grid, moves the XOR flag and redraws the whole axis with
// every flag; the release looks for the free grid position among the other flags.
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_records.h"
#include "interface/posters/range_finder.h"
#include "store/interface/record_disposal.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

void BM_DragFlagAmongTwoHundredThresholds(benchmark::State &state)
{
    static bool started = false;
    if (!started) {
        InitResources();
        start_test_session();
        started = true;
    }
    DialogPtr d = GetNewDialog(kPosterDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        state.SkipWithError("the poster dialog's resource is missing");
        return;
    }
    Handle poster = new_poster();
    set_poster_low(poster, 0);
    set_poster_high(poster, 1000);
    for (int k = 1; k < 200; ++k)
        add_threshold(poster, k % 3 ? kRising : kFalling, k * 5);
    select_threshold(poster, kRising, 0);
    SetWRefCon(d, reinterpret_cast<long>(poster));
    SetPort(d);
    const Range_Axis axis = poster_axis(poster);
    const std::vector<double> flags = poster_flag_values(poster);
    SInt16 drawn = 0;
    for (auto _ : state) {
        for (SInt16 p = 0; p <= kAxisPixels; p = SInt16(p + 4)) {
            const SInt16 t = snap_pixel(axis, p);
            benchmark::DoNotOptimize(pixel_value(axis, t, true));
            draw_flag(d, poster, 0, true, true, drawn);
            draw_flag(d, poster, 0, true, true, p);
            drawn = p;
            draw_range_finder(d, kPosterRange);
        }
        benchmark::DoNotOptimize(free_flag_position(axis, flags, 0, drawn, 0));
    }
    state.SetItemsProcessed(state.iterations() * 101);
    DisposeDialog(d);
    dispose_poster_records(poster);
}
BENCHMARK(BM_DragFlagAmongTwoHundredThresholds)->Unit(benchmark::kMillisecond);

} // namespace
