// Moving objects over the 10,000-object sample drawing: one drag step of the general drag
// procedure for a selection of 1,000 objects, move_object for those 1,000 with their grid refiles
// and invalidations, and the rename of a variable that 5,000 equations use.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/editing/entity_names.h"
#include "diagram/editing/object_drag.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"

#include <string>
#include <vector>

namespace {

// The first `count` objects of the sample, selected; grid and bounds filled.
std::vector<SInt16> select_first(SInt16 count)
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
    std::vector<SInt16> chosen;
    Selection_State &sel = selection_state();
    sel.member_select = true; // no active object while selecting many
    for (SInt16 i = 0; i < object_slot_end() && SInt16(chosen.size()) < count; ++i)
        if (object_exists(i)) {
            select_object(i);
            chosen.push_back(i);
        }
    sel.member_select = false;
    return chosen;
}

void drag_step_for_1000(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    select_first(1000);
    collect_moving_frames();
    begin_drag_state(model_to_window_point(Point{100, 100}));
    for (auto _ : state) {
        general_drag_proc();
        benchmark::DoNotOptimize(drag_state().offset);
    }
    finish_moving_frames();
    dispose_sample_drawing(s);
}
BENCHMARK(drag_step_for_1000)->Unit(benchmark::kMillisecond);

void move_1000_objects(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    const std::vector<SInt16> chosen = select_first(1000);
    SInt16 step = 1;
    for (auto _ : state) {
        for (SInt16 i : chosen)
            if (!object_kind_in(i, kConnectorKinds))
                move_object(step, 0, i, step, 0);
        step = SInt16(-step);
    }
    dispose_sample_drawing(s);
}
BENCHMARK(move_1000_objects)->Unit(benchmark::kMillisecond);

void rename_used_by_5000(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(25000); // 5,000 flows
    SInt16 object = 0; // the first converter, rate_0
    while (object < object_slot_end() && object_kind(object) != 'c')
        ++object;
    const SInt16 used = entity_index_of_object(object);
    std::vector<SInt16> users;
    for (SInt16 e = 0; e < 32000 && users.size() < 5000; ++e) {
        Entity_Handle h = entity_at(e);
        if (h && (*h)->kind == 'f') {
            const char text[] = "rate_0 * 2 + {rate_0} + RATE_0 - rate_00";
            set_entity_equation(h, text, SInt16(sizeof text - 1));
            users.push_back(e);
        }
    }
    Handle dependents = NewHandle(Size(users.size() * 2));
    for (std::size_t i = 0; i < users.size(); ++i)
        reinterpret_cast<SInt16 *>(*dependents)[i] = users[i];
    (*entity_at(used))->dependents = dependents;
    (*entity_at(used))->dependent_count = SInt16(users.size());
    bool flip = false;
    for (auto _ : state) {
        rename_entity(object, flip ? "rate_0" : "growth_0");
        flip = !flip;
    }
    dispose_sample_drawing(s);
}
BENCHMARK(rename_used_by_5000)->Unit(benchmark::kMillisecond);

} // namespace
