// The diagram scrap record ('VK2S'): a model-layer selection of 5,000 objects showing 3,000
// variables (every tenth converter with a graphical function of 20 points, every fiftieth arrayed
// over two elements) copied into the flat block, and that block read back.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/clipboard/scrap_writer.h"
#include "diagram/editing/selection.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"

namespace {

// Times both directions of the clipboard copy on the same kind of sample. The builder marks the
// objects selected and dresses some converters; copy_block is handed no object list, so it gathers
// the selection from the current drawing state and flattens it. The copy benchmark gathers,
// flattens and frees inside its loop, while the read benchmark flattens once and parses that one
// block repeatedly.
Sample_Drawing scrap_sample()
{
    Sample_Drawing s = make_sample_drawing(5000);
    install_array_store_services();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    for (const char *label : {"north", "south"})
        insert_sset_label(set, sset_label_count(set), new_text_handle(label));
    append_sset(Sset_List_Handle(model_sset_list(s.model)), set);
    int converters = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        // Object slots can be empty, so the loop runs to the slot end and skips the gaps.
        diagram_struct *o = object_record(i);
        if (!o)
            continue;
        o->story_shown = 1;
        o->selection_state = kSelectBit;
        if (o->kind != 'c')
            continue;
        const SInt16 e = entity_index_of_object(i);
        if (converters % 10 == 0) {
            entity_struct *x = *entity_at(e);
            x->gf_point_count = 20;
            x->gf_x = NewHandleClear(20 * 8);
            x->gf_y = NewHandleClear(20 * 8);
        }
        // Remainder 1 keeps the arrayed converters apart from the graphical ones: 1, 51 and 101
        // are arrayed, 0, 10 and 20 have points, and no number passes both tests.
        if (converters % 50 == 1) {
            Subscript_List list = new_subscript_list(s.model, 1);
            append_subscript_dimension(list, set);
            (*entity_at(e))->array_kind = kArrayedEntity;
            (*entity_at(e))->array_info = new_array_info(list);
            build_array_elements(e, list, false);
        }
        ++converters;
    }
    return s;
}

// The caller owns the returned handle and has to dispose of it.
Handle copy_block()
{
    Scrap_Record record;
    Rect bounds{0, 0, 0, 0};
    bool first = true;
    add_selection_to_scrap(record, &bounds, &first);
    return finish_scrap(record, nullptr, nullptr);
}

void copy_5000_objects_to_block(benchmark::State &state)
{
    Sample_Drawing s = scrap_sample();
    Size bytes = 0;
    for (auto _ : state) {
        Handle flat = copy_block();
        bytes = GetHandleSize(flat);
        DisposeHandle(flat);
    }
    state.counters["bytes"] = double(bytes);
    // The current model, drawing and parts are emptied first, so that they do not refer to the
    // sample once it is released.
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(s.model);
}
BENCHMARK(copy_5000_objects_to_block)->Iterations(10)->Unit(benchmark::kMillisecond);

void read_scrap_of_5000_objects(benchmark::State &state)
{
    Sample_Drawing s = scrap_sample();
    Handle flat = copy_block();
    // The reader gets a raw pointer into the block, so the block is locked against moving while
    // the loop runs.
    HLock(flat);
    size_t entities = 0;
    for (auto _ : state) {
        Scrap_Record record;
        read_scrap(reinterpret_cast<UInt8 *>(*flat), GetHandleSize(flat), nullptr, &record);
        entities = record.entities.size();
    }
    state.counters["entities"] = double(entities);
    DisposeHandle(flat);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(s.model);
}
BENCHMARK(read_scrap_of_5000_objects)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
