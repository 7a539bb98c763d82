// Edit Paste of the diagram scrap record: 5,000 copied objects showing 3,000 variables (units of
// a cloud, a flow, a stock, a converter and a connector) pasted into a model that already holds
// 10,000 variables, so that every name clashes and is made unique. Each iteration pastes into a
// fresh receiving model, made outside the timing.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/clipboard/scrap_writer.h"
#include "diagram/editing/selection.h"
#include "store/services/shell_services.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

namespace {

void use(Model_Handle m)
{
    set_simulation_model(model_simulation(m));
    set_drawing_model(model_layer_drawing(m));
    current_parts().model = m;
}

// The scrap record of the whole sample on the clipboard.
void copy_sample()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (diagram_struct *o = object_record(i)) {
            o->story_shown = 1;
            o->selection_state = kSelectBit;
        }
    Scrap_Record record;
    Rect bounds{0, 0, 0, 0};
    bool first = true;
    add_selection_to_scrap(record, &bounds, &first);
    Handle flat = finish_scrap(record, nullptr, nullptr);
    ZeroScrap();
    dispose_scrap();
    HLock(flat);
    PutScrap(SInt32(GetHandleSize(flat)), kScrapModel, *flat);
    DisposeHandle(flat);
}

// A model of 10,000 variables made current.
Model_Handle receiving_model()
{
    Model_Handle m = new_model();
    use(m);
    add_sample_units(10000 / 3 + 1);
    return m;
}

void paste_5000_objects_into_10000_entities(benchmark::State &state)
{
    Sample_Drawing source = make_sample_drawing(5000);
    copy_sample();
    SInt32 entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Model_Handle target = receiving_model();
        reset_paste_placement();
        const SInt32 before = current_run_specs()->entity_count;
        state.ResumeTiming();
        paste_selection();
        state.PauseTiming();
        entities = current_run_specs()->entity_count - before;
        use(source.model);
        release_model(target);
        state.ResumeTiming();
    }
    state.counters["pasted_entities"] = double(entities);
    ZeroScrap();
    dispose_sample_drawing(source);
}
BENCHMARK(paste_5000_objects_into_10000_entities)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
