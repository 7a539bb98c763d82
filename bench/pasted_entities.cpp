// Pasted objects and entities: a copy of 1,000 units of the sample (about 5,000 objects showing
// 3,000 variables) made into new objects and variables of the model it came from, which holds
// about 10,000 variables, so that every name clashes and takes the next number.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/pasted_entities.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/clipboard/scrap_writer.h"
#include "diagram/editing/selection.h"

namespace {

void paste_3000_clashing_entities_into_10000(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(16670);
    // The first 1,000 units: five objects each, seven in every tenth.
    const SInt16 selected_end = SInt16(1000 * 5 + 100 * 2);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (diagram_struct *o = object_record(i)) {
            o->story_shown = 1;
            o->selection_state = SInt16(i < selected_end ? kSelectBit : 0);
        }
    Scrap_Record record;
    Rect bounds{0, 0, 0, 0};
    bool first = true;
    add_selection_to_scrap(record, &bounds, &first);
    Handle flat = finish_scrap(record, nullptr, nullptr);
    const Size length = GetHandleSize(flat);
    size_t objects = 0, entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scrap_Record scrap;
        read_scrap(reinterpret_cast<const UInt8 *>(*flat), length, nullptr, &scrap);
        objects = scrap.objects.size();
        entities = scrap.entities.size();
        reset_paste_session();
        paste_session().member_offset = paste_placement().paste_offset;
        state.ResumeTiming();
        paste_entities(scrap, nullptr);
    }
    state.counters["objects"] = double(objects);
    state.counters["entities"] = double(entities);
    DisposeHandle(flat);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(s.model);
}
BENCHMARK(paste_3000_clashing_entities_into_10000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
