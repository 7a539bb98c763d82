// The animation after a run step: run_redraw_model_diagram over a model layer of 1,000 animated
// stocks and flows (500 units of the sample at zoom 16, everything in view), each value moving
// every step so that every level and needle is drawn again.
#include "bench/diagram_sample.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/geometry/selection_geometry.h"

#include <benchmark/benchmark.h>

namespace {

void animated_step(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(2500);
    Window_Stand_In window;
    Draw_Specs *specs = current_draw_specs();
    specs->zoom = 16;
    specs->scroll_origin = Point{0, 0};
    specs->anim_stock = specs->anim_flow = 1;
    set_diagram_font();
    std::vector<SInt16> animated;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        cache_object_bounds(i);
        if (!object_kind_in(i, kStockKinds | kFlowKinds))
            continue;
        if (Entity_Handle e = entity_at(entity_index_of_object(i))) {
            (*e)->defined = 1;
            (*e)->stat_values[kStatAnimLow] = 0;
            (*e)->stat_values[kStatAnimHigh] = 100;
            animated.push_back(entity_index_of_object(i));
        }
    }
    rebuild_grid();
    int step = 0;
    for (auto _ : state) {
        for (SInt16 e : animated) {
            entity_struct *x = *entity_at(e);
            x->previous_value = x->value;
            x->value = double((step * 7 + e) % 100);
        }
        ++step;
        run_redraw_model_diagram(false, false);
    }
    state.counters["animated"] = double(animated.size());
    dispose_sample_drawing(s);
}
BENCHMARK(animated_step)->Unit(benchmark::kMillisecond);

} // namespace
