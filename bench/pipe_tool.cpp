// The pipe tool over the 10,000-object sample drawing: one press whose route follows 1,000 mouse
// samples (with Shift corners) from a stock into empty space and ends in a new cloud, replayed
// through the simulated press; the time per sample is the press's time over 1,000. And the
// re-binding of the 200 flows of a stock arrayed over 100 elements, when every flow takes the
// stock's shape anew and when nothing changes.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/tools/pipe_tool.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tools.h"
#include "shell/program/event_loop.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/subscripts.h"

#include <vector>

namespace {

constexpr int kSamples = 1000;

std::vector<Point> g_path;
size_t g_next = 0;

// Moves the simulated mouse one sample on at each look at the button; lets go after the last.
void path_step(bool mouse_asked)
{
    if (mouse_asked)
        return;
    const bool down = g_next < g_path.size();
    begin_simulated_drag(down, down ? g_path[g_next] : g_path.back(), path_step);
    ++g_next;
}

// A stairway to the right and down from the stock's right side, in window pixels.
std::vector<Point> stair_path(Point start)
{
    std::vector<Point> path;
    Point p = start;
    for (int i = 0; i < kSamples; ++i) {
        if ((i / 100) % 2 == 0)
            p.h = SInt16(p.h + 1);
        else
            p.v = SInt16(p.v + 1);
        path.push_back(p);
    }
    return path;
}

void draw_route(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing();
    Window_Stand_In window;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            grid_move_object(i);
    // A stock in an empty corner below the sample.
    const SInt16 stock = create_diagram_entity('s', Point{8400, 100}, kNoIndex, false);
    grid_move_object(stock);
    current_draw_specs()->scroll_origin = Point{8300, 0};
    const Point press = model_to_window_point(Point{8400, 100});
    EventRecord down{};
    down.what = mouseDown;
    down.where = press; // the stand-in port's local and global coordinates agree
    for (auto _ : state) {
        g_path = stair_path(press);
        g_next = 0;
        begin_simulated_drag(true, press, path_step);
        draw_new_pipe(down, kToolFlow, true);
        end_simulated_drag();
        state.PauseTiming();
        const SInt16 pipe = single_selection();
        if (pipe >= 0)
            delete_diagram_object(pipe);
        state.ResumeTiming();
    }
    state.counters["objects"] = s.objects;
    state.counters["per_sample_ms"] =
        benchmark::Counter(double(state.iterations()) * kSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dispose_sample_drawing(s);
}
BENCHMARK(draw_route)->Unit(benchmark::kMillisecond);

struct Arrayed_Stock {
    SInt16 stock = -1;
    std::vector<SInt16> flows;
};

Arrayed_Stock arrayed_stock_with_flows()
{
    Arrayed_Stock a;
    Model **m = (*current_simulation_model())->model;
    Sset_List_Handle sets = reinterpret_cast<Sset_List_Handle>((*m)->subscript_sets);
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_low(set, 1);
    set_sset_high(set, 100);
    append_sset(sets, set);
    const SInt16 object = create_diagram_entity('s', Point{8400, 600}, kNoIndex, false);
    a.stock = entity_index_of_object(object);
    (*entity_at(a.stock))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(m, 1);
    append_subscript_dimension(list, set);
    (*entity_at(a.stock))->array_info = new_array_info(list);
    attach_array_to_sets(a.stock, list);
    for (int i = 0; i < 200; ++i) {
        const SInt16 f = create_diagram_entity('f', Point{SInt16(8400 + i), 500}, kNoIndex, false);
        const SInt16 flow = entity_index_of_object(f);
        add_out_link(flow, a.stock);
        add_in_link(a.stock, flow);
        a.flows.push_back(flow);
    }
    return a;
}

void rebind_stock_flows(benchmark::State &state)
{
    Sample_Drawing s = make_sample_drawing(1000);
    const Arrayed_Stock a = arrayed_stock_with_flows();
    const Model_Index ref = make_ref(current_simulation_model(), a.stock);
    const bool fresh = state.range(0) != 0;
    rebind_entity_flows(ref);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            for (SInt16 f : a.flows) {
                delete_entity_array(make_ref(current_simulation_model(), f));
                (*entity_at(f))->array_kind = kPlainEntity;
            }
            state.ResumeTiming();
        }
        rebind_entity_flows(ref);
    }
    state.counters["flow_elements"] = double(a.flows.size()) * array_element_count(a.stock);
    dispose_sample_drawing(s);
}
BENCHMARK(rebind_stock_flows)->Arg(1)->Arg(0)->ArgNames({"fresh"})->Unit(benchmark::kMillisecond);

} // namespace
