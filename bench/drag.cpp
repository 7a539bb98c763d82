// The end of a drag over the sample drawing: the drop of a selection of 2,000 objects (the stocks
// and converters of 1,000 units, each stock filled by its flow and each converter driving it by a
// connector) from the return of DragGrayRgn, and the move of one stock with 100 inflows, each
// route tidied by replay.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/editing/object_drag.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"

#include <vector>

namespace {

// Every flow fills the stock beside it.
void link_flows_to_stocks()
{
    SInt16 flow = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const UInt8 kind = object_kind(i);
        if (kind == 'f')
            flow = i;
        if (kind == 's' && flow >= 0) {
            const SInt16 f = entity_index_of_object(flow), s = entity_index_of_object(i);
            add_out_link(f, s);
            add_in_link(s, f);
            flow = -1;
        }
    }
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
}

void drop_2000_objects(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(5000); // 1,000 units
    Window_Stand_In window;
    link_flows_to_stocks();
    Selection_State &sel = selection_state();
    sel.member_select = true;
    SInt16 chosen = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 's' || object_kind(i) == 'c') {
            select_object(i);
            ++chosen;
        }
    sel.member_select = false;
    SInt16 step = 3;
    for (auto _ : state) {
        collect_moving_frames();
        move_dragged_selection(step, step, step, step);
        move_lists().sectors.clear();
        move_lists().containers.clear();
        step = SInt16(-step);
    }
    state.counters["objects"] = chosen;
    dispose_sample_drawing(s);
}
BENCHMARK(drop_2000_objects)->Unit(benchmark::kMillisecond);

void move_stock_with_100_flows(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(500); // 100 units
    Window_Stand_In window;
    SInt16 hub = -1;
    for (SInt16 i = 0; i < object_slot_end() && hub < 0; ++i)
        if (object_kind(i) == 's')
            hub = i;
    const SInt16 h = entity_index_of_object(hub);
    // Every flow of the sample fills the one stock.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'f') {
            const SInt16 f = entity_index_of_object(i);
            add_out_link(f, h);
            add_in_link(h, f);
        }
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
    SInt16 step = 5;
    for (auto _ : state) {
        move_object(step, step, hub, step, step);
        step = SInt16(-step);
    }
    dispose_sample_drawing(s);
}
BENCHMARK(move_stock_with_100_flows)->Unit(benchmark::kMillisecond);

} // namespace
