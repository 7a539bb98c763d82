// The clipboard stream of diagram pieces: 10,000 selected text blocks and frames of a process
// layer copied into the stream (measured, header, records), and that stream pasted into the
// process layer of another model (read, placed, selected, filed in the grid).
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"

namespace {

// A model whose process layer holds `count` text blocks and picture frames, all selected.
Model_Handle interface_sample(int count)
{
    InitResources();
    start_diagram();
    Model_Handle m = new_model();
    set_simulation_model(model_simulation(m));
    set_drawing_model(process_layer_drawing(m));
    current_parts().model = m;
    for (int i = 0; i < count; ++i) {
        const SInt16 v = SInt16(40 + (i / 100) * 60), h = SInt16(40 + (i % 100) * 120);
        const SInt16 o = svc_new_diagram_object(i % 2 ? 'M' : 't', Point{v, h}, kNoIndex, false);
        if (diagram_struct *r = object_record(o)) {
            r->frame = Rect{SInt16(v - 20), SInt16(h - 50), SInt16(v + 20), SInt16(h + 50)};
            r->story_shown = 1;
        }
    }
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        cache_object_bounds(i);
        select_object(i);
    }
    return m;
}

void release(Model_Handle m)
{
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(m);
}

void copy_to_stream(Model_Handle m)
{
    Drawing_Handle d = process_layer_drawing(m);
    Stream s = copy_selection_stream(d, model_simulation(m), nullptr);
    write_copy_records(s, d, nullptr);
    close_scrap_stream(s);
}

void copy_10000_objects(benchmark::State &state)
{
    Model_Handle m = interface_sample(10000);
    for (auto _ : state) {
        copy_to_stream(m);
        benchmark::DoNotOptimize(scrap_stream_size());
    }
    state.counters["bytes"] = double(scrap_stream_size());
    dispose_scrap();
    release(m);
}
BENCHMARK(copy_10000_objects)->Iterations(10)->Unit(benchmark::kMillisecond);

void paste_10000_objects(benchmark::State &state)
{
    Model_Handle m = interface_sample(10000);
    copy_to_stream(m);
    for (auto _ : state) {
        state.PauseTiming();
        Model_Handle target = new_model();
        set_simulation_model(model_simulation(target));
        set_drawing_model(process_layer_drawing(target));
        current_parts().model = target;
        reset_paste_placement();
        state.ResumeTiming();
        Stream s = open_scrap_stream();
        paste_stream(process_layer_drawing(target), s);
        close_scrap_stream(s);
        state.PauseTiming();
        state.counters["pasted"] = double((*drawing_specs(process_layer_drawing(target)))->object_count);
        release(target);
        state.ResumeTiming();
    }
    dispose_scrap();
    release(m);
}
BENCHMARK(paste_10000_objects)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
