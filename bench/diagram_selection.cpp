// Selection over the 10,000-object sample drawing: Select All and deselecting all, a rubber band
// over about half the drawing, one click (hit test and selection), and expanding a container of
// 500 members.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"

#include <vector>

namespace {

// Times selection, clicks and container expansion on a sample drawing that each benchmark builds
// and disposes of itself. The shared setup caches the bounds of every object slot and then files
// the grid, before any timing starts. Where a pass changes the state that the next one needs, the
// loop puts it back with the clock paused, so that only the operation under test is counted.
void prepare()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
}

void select_all_and_deselect(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    for (auto _ : state) {
        select_all_objects(false);
        benchmark::DoNotOptimize(selected_count());
        deselect_all();
    }
    dispose_sample_drawing(s);
}
BENCHMARK(select_all_and_deselect)->Iterations(20)->Unit(benchmark::kMillisecond);

void select_all_only(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    for (auto _ : state) {
        // Clears what the pass before selected, so that every timed call starts with nothing
        // selected.
        state.PauseTiming();
        deselect_all();
        state.ResumeTiming();
        select_all_objects(false);
    }
    dispose_sample_drawing(s);
}
BENCHMARK(select_all_only)->Iterations(20)->Unit(benchmark::kMillisecond);

void deselect_all_only(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    for (auto _ : state) {
        // Selects everything again off the clock; otherwise later passes would deselect an empty
        // selection.
        state.PauseTiming();
        select_all_objects(false);
        state.ResumeTiming();
        deselect_all();
    }
    dispose_sample_drawing(s);
}
BENCHMARK(deselect_all_only)->Iterations(20)->Unit(benchmark::kMillisecond);

// A band over the upper half of the drawing: about 5,000 objects.
void band_over_half(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    // Rect takes top, left, bottom, right, hence v before h. The 40 rows are 200 units high, so a
    // bottom of 4000 takes in 20 rows of 50 units with five objects each: 5,000.
    const Rect band{model_to_window_point(Point{0, 0}).v, model_to_window_point(Point{0, 0}).h,
                model_to_window_point(Point{4000, 12100}).v, model_to_window_point(Point{4000, 12100}).h};
    SInt16 level = 0;
    for (auto _ : state) {
        // The level that comes back is passed into the next pass.
        level = band_select(band, -1, select_object, level);
        state.PauseTiming();
        state.counters["selected"] = selected_count();
        deselect_all();
        state.ResumeTiming();
    }
    dispose_sample_drawing(s);
}
BENCHMARK(band_over_half)->Iterations(20)->Unit(benchmark::kMillisecond);

void click_selects(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    std::vector<Point> stocks;
    // Aims 10 units right of each stock's location: the first stock lies at h 181, v 140, so its
    // click is at h 191.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 's')
            stocks.push_back(model_to_window_point(Point{object_location(i).v, SInt16(object_location(i).h + 10)}));
    size_t next = 0;
    for (auto _ : state) {
        const SInt16 hit = hit_test_objects(stocks[next], true, true);
        // Wraps round the 2,000 stocks, so 10,000 iterations click each one five times.
        next = (next + 1) % stocks.size();
        deselect_all();
        select_object(hit);
    }
    dispose_sample_drawing(s);
}
BENCHMARK(click_selects)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// A container whose frame opens around 500 member stocks.
void expand_500(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    prepare();
    const SInt16 box = svc_new_diagram_object('A', Point{9000, 600}, kNoIndex, false);
    // Marked compressed before the loop, so the first expansion starts from the state that
    // compress_container restores for the later ones.
    object_record(box)->flag_word |= kCompressedBit;
    int members = 0;
    for (SInt16 i = 0; i < object_slot_end() && members < 500; ++i)
        if (object_kind(i) == 's') {
            object_record(i)->in_container = 1;
            object_record(i)->container_index = box;
            ++members;
        }
    for (auto _ : state) {
        expand_container(box);
        state.PauseTiming();
        compress_container(box);
        // Empties the frame as well, so each later pass starts from the same rectangle whatever
        // the expansion left there.
        object_record(box)->frame = Rect{0, 0, 0, 0};
        state.ResumeTiming();
    }
    dispose_sample_drawing(s);
}
BENCHMARK(expand_500)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
