// The spatial grid over a 10,000-object drawing: filing every object, the objects of a 1600 x
// 1000 screen at scroll positions across the drawing, and hit tests at 10,000 random points.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/selection_geometry.h"

#include <vector>

namespace {

// Measures how fast the object grid is filled and queried. Each benchmark builds its own sample
// drawing, sets the diagram font before it touches bounds or grid, and disposes of the drawing
// after its timing loop. The two rebuild benchmarks differ in whether bounds are cached once
// beforehand or again on every pass, so the gap between them shows the cost of the bounds.
void rebuild_drawing_grid(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    set_diagram_font();
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(rebuild_grid());
    state.counters["objects"] = s.objects;
    dispose_sample_drawing(s);
}
BENCHMARK(rebuild_drawing_grid)->Unit(benchmark::kMillisecond);

// Filing with every bounds computed, as after a document is read.
void rebuild_drawing_grid_with_bounds(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    set_diagram_font();
    for (auto _ : state) {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            cache_object_bounds(i);
        benchmark::DoNotOptimize(rebuild_grid());
    }
    dispose_sample_drawing(s);
}
BENCHMARK(rebuild_drawing_grid_with_bounds)->Unit(benchmark::kMillisecond);

void objects_on_a_screen(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    set_diagram_font();
    rebuild_grid();
    // Subtracting the screen size keeps the whole screen inside the drawing: the largest h is
    // 10399, and 10399 + 1600 = 11999.
    std::vector<Point> origins = random_points(64, 12000 - 1600, 8000 - 1000);
    size_t k = 0;
    long found = 0;
    for (auto _ : state) {
        current_draw_specs()->scroll_origin = origins[k++ % origins.size()];
        LIST *list = objects_in_rect(Rect{0, 25, 1000, 1625});
        SInt32 position = -1;
        while (next_object_in_rect_list(list, &position) >= 0)
            ++found;
        // The caller owns the list each query returns, so a pass times its disposal too.
        list_dispose(list);
    }
    state.counters["objects_per_screen"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
    dispose_sample_drawing(s);
}
BENCHMARK(objects_on_a_screen)->Unit(benchmark::kMicrosecond);

void hit_tests(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    set_diagram_font();
    rebuild_grid();
    std::vector<Point> points = random_points(10000, 12000, 8000);
    // Converted ahead of the loop, so the passes time only the hit tests.
    for (Point &p : points)
        p = model_to_window_point(p);
    long hits = 0;
    for (auto _ : state)
        for (Point p : points)
            hits += grid_hit_object(p, true) >= 0;
    state.SetItemsProcessed(state.iterations() * long(points.size()));
    // Hits add up over all passes and kAvgIterations divides by their number: 3 passes of 2,500
    // hits give 7,500 / 10,000 / 3 = 0.25.
    state.counters["hit_fraction"] = benchmark::Counter(double(hits) / double(points.size()), benchmark::Counter::kAvgIterations);
    dispose_sample_drawing(s);
}
BENCHMARK(hit_tests)->Unit(benchmark::kMillisecond);

} // namespace
