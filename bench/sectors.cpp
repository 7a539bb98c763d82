// Sector membership and the free-place search: assign_sector_contents, update_sector_contents
// and apply_to_sector_contents on one sector of a model layer of 10,000 objects and 20 sectors
// (5 x 4 frames of 2,400 x 2,000 units over the sample), and find_free_frame_place over the whole
// page grid of a process layer whose every probe is taken.
#include "bench/diagram_sample.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/selection_geometry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times sector membership on a populated layer and the free-place search on a blocked one. The
// fixture lays out the sector frames, refreshes the cached bounds and rebuilds the grid before a
// benchmark touches it, and disposes of the drawing at the end. The membership benchmarks all work
// on sector 7, and those that update or visit contents assign them first. The search benchmark
// uses a small sample and switches the current drawing for its duration.
struct Sectored_Sample {
    Sample_Drawing sample;
    Window_Stand_In window;
    std::vector<SInt16> sectors;
    Sectored_Sample() : sample(make_sample_drawing(10000))
    {
        for (SInt16 row = 0; row < 4; ++row)
            for (SInt16 column = 0; column < 5; ++column) {
                // Point and Rect put the vertical value first. Sector 7 is row 1, column 2: its
                // frame starts at 2020, 4820 and ends at 4010, 7210, ten units short of its
                // neighbours.
                const Point at{SInt16(20 + row * 2000), SInt16(20 + column * 2400)};
                const SInt16 g = create_diagram_entity('g', at, kNoIndex, false);
                set_object_frame_rect(g, Rect{at.v, at.h, SInt16(at.v + 1990), SInt16(at.h + 2390)});
                sectors.push_back(g);
            }
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            cache_object_bounds(i);
        rebuild_grid();
    }
    ~Sectored_Sample() { dispose_sample_drawing(sample); }
};

// An empty visitor leaves only the cost of the walk itself to be measured.
void visit_nothing(SInt16) {}

void assign_contents(benchmark::State &state)
{
    Sectored_Sample s;
    for (auto _ : state)
        assign_sector_contents(s.sectors[7]);
}
BENCHMARK(assign_contents)->Unit(benchmark::kMillisecond);

void update_contents(benchmark::State &state)
{
    Sectored_Sample s;
    assign_sector_contents(s.sectors[7]);
    for (auto _ : state)
        update_sector_contents(s.sectors[7]);
}
BENCHMARK(update_contents)->Unit(benchmark::kMillisecond);

void apply_to_contents(benchmark::State &state)
{
    Sectored_Sample s;
    assign_sector_contents(s.sectors[7]);
    for (auto _ : state)
        apply_to_sector_contents(s.sectors[7], visit_nothing);
}
BENCHMARK(apply_to_contents)->Unit(benchmark::kMillisecond);

void free_place_over_a_full_grid(benchmark::State &state)
{
    Sample_Drawing sample = make_sample_drawing(5);
    // The wall has to be created while the process layer is current; the model layer is made
    // current again before the sample is disposed of.
    set_drawing_model(process_layer_drawing(sample.model));
    const SInt16 wall = svc_new_diagram_object('P', Point{0, 0}, kNoIndex, false);
    set_object_frame_rect(wall, Rect{0, 0, 15999, 15999});
    Point place{};
    for (auto _ : state)
        benchmark::DoNotOptimize(find_free_frame_place(&place, 'P'));
    set_drawing_model(model_layer_drawing(sample.model));
    dispose_sample_drawing(sample);
}
BENCHMARK(free_place_over_a_full_grid)->Unit(benchmark::kMillisecond);

} // namespace
