// Hit tests over a 10,000-object drawing (stocks, converters, clouds, flows with four-point routes,
// connectors) at 100,000 random points, at zoom factors 128 and 43, without a selection and with
// one stock selected; and creating then disposing of 10,000 objects, each step walking the table
// for the extent and the slot trimming.
#include <benchmark/benchmark.h>

#include "bench/diagram_sample.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/document/document_tree.h"

#include <vector>

namespace {

// Every flow of the sample takes a route of four points with two right-angle turns.
void give_flows_four_points()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        diagram_struct *o = object_record(i);
        if (!o || o->kind != 'f' || !o->pipe_points)
            continue;
        Point a = reinterpret_cast<Point *>(*o->pipe_points)[0], b = reinterpret_cast<Point *>(*o->pipe_points)[1];
        SetHandleSize(o->pipe_points, 4 * Size(sizeof(Point)));
        o = object_record(i);
        auto *p = reinterpret_cast<Point *>(*o->pipe_points);
        SInt16 middle = SInt16((a.h + b.h) / 2);
        p[0] = a;
        p[1] = Point{a.v, middle};
        p[2] = Point{SInt16(a.v + 12), middle};
        p[3] = Point{SInt16(a.v + 12), b.h};
        o->pipe_point_count = 4;
    }
}

void hit_tests(benchmark::State &state, SInt16 zoom, bool with_selection)
{
    Sample_Drawing s = make_sample_drawing();
    give_flows_four_points();
    set_zoom(zoom);
    set_diagram_font();
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i);
    rebuild_grid();
    if (with_selection) {
        SInt16 stock = 3; // the first unit's stock
        object_record(stock)->selection_state = 1;
        current_draw_specs()->selection_count = 1;
        current_draw_specs()->last_selected = stock;
    }
    // Window points over the drawing at this zoom.
    std::vector<Point> points = random_points(100000, SInt16(scale_length(12000)), SInt16(scale_length(8000)));
    size_t next = 0;
    long hits = 0;
    for (auto _ : state) {
        Point p = points[next];
        next = (next + 1) % points.size();
        SInt16 hit = hit_test_objects(Point{SInt16(p.v), SInt16(p.h + kLeftStrip)}, true, true);
        hits += hit >= 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
    dispose_sample_drawing(s);
}

void hit_test_full_size(benchmark::State &state) { hit_tests(state, 128, false); }
void hit_test_zoom_43(benchmark::State &state) { hit_tests(state, 43, false); }
void hit_test_full_size_stock_selected(benchmark::State &state) { hit_tests(state, 128, true); }
void hit_test_zoom_43_stock_selected(benchmark::State &state) { hit_tests(state, 43, true); }
BENCHMARK(hit_test_full_size)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hit_test_zoom_43)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hit_test_full_size_stock_selected)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hit_test_zoom_43_stock_selected)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// 10,000 objects made and then disposed of one by one, the last made first, so that every
// disposal trims the table.
void create_and_dispose(benchmark::State &state)
{
    InitResources();
    start_diagram();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    Handle book = NewHandleClear(Size(sizeof(Book_Record)));
    (*reinterpret_cast<Book_Handle>(book))->print_setup = NewHandleClear(16);
    current_parts().model = model;
    current_parts().book = book;
    static constexpr UInt8 kKinds[] = {'s', 'c', 'd', 'f', 'a'};
    std::vector<SInt16> made;
    for (auto _ : state) {
        made.clear();
        for (int i = 0; i < 10000; ++i)
            made.push_back(new_diagram_object(kKinds[i % 5], Point{SInt16(40 + (i / 50) * 40), SInt16(40 + (i % 50) * 240)},
                                              kNoIndex, false));
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            dispose_diagram_object(*it);
    }
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(model);
    DisposeHandle((*reinterpret_cast<Book_Handle>(book))->print_setup);
    DisposeHandle(book);
}
BENCHMARK(create_and_dispose)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
