// Graph pages: the full redraw of a time graph of 10 curves of 32,767 points into an off-screen
// world, at the reference size 492 x 282 and at 1,200 x 800, and the run-time plotting of the
// newest point of 10 curves, and one move of the time cursor with its read-out of 10 values.
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/time_cursor.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "shell/palettes/colour.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Measures drawing on a graph page whose data is prepared in full beforehand. The constructor of
// Graph_Sample makes the model, the stored runs, the pad, the page and the pixel positions, and
// leaves its off-screen world as the current port, so each benchmark constructs a sample first and
// then draws without choosing a port. The timed loops only draw: they add no points to the stored
// runs.
constexpr SInt16 kCurves = 10;
// The largest SInt16, so a point number (0 to 32,766) still fits the 16-bit fields that hold one.
constexpr SInt16 kPoints = 32767;

// A page of its own model with 10 variables of one stored run each, prepared for every point.
struct Graph_Sample {
    Simulation_Handle model = nullptr;
    Handle pad = nullptr, page = nullptr;
    GWorldPtr world = nullptr;

    explicit Graph_Sample(Rect r)
    {
        InitResources();
        set_colour_count(256, false, 0, 1);
        model = new_simulation_model();
        set_simulation_model(model);
        // 32,767 points have 32,766 steps between them, so DT is 100 / 32,766, about 0.00305, and
        // the last point falls on time 100.
        set_run_times(0, 100, 100.0 / (kPoints - 1));
        pad = NewHandleClear(sizeof(Pad));
        pad_of(pad).kind = kGraphPad;
        pad_of(pad).rect = r;
        pad_of(pad).own_window = pad_of(pad).showing_window = kNoPadWindow;
        page = NewHandleClear(sizeof(Graph_Type));
        Graph_Type &g = graph_of(page);
        init_graph(g, pad);
        graph_curves(g) = NewHandleClear(Size(kCurves) * Size(sizeof(Curve_Type)));
        graph_curve_count(g) = kCurves;
        for (SInt16 n = 0; n < kCurves; ++n) {
            const SInt16 e = create_entity('c', true);
            const std::string name = "Variable_" + std::to_string(n + 1);
            Entity_Handle h = entity_at(e);
            set_entity_name(h, name.c_str(), SInt16(name.size()));
            Handle data = NewHandle(Size(kPoints) * Size(sizeof(double)));
            auto *v = reinterpret_cast<double *>(*data);
            // A slow wave of 40 and a ripple of 5 around 50 keep each value within 5 to 95, the
            // low and high recorded for the run below. Curve 1 makes about 3.6 slow waves over the
            // run and curve 10 about 36, while the ripple repeats every 17 points or so.
            for (SInt32 i = 0; i < kPoints; ++i)
                v[i] = 50 + 40 * std::sin(i * (n + 1) * 0.0007) + 5 * std::sin(i * 0.37);
            (*h)->run_histories = NewHandleClear(sizeof(run_handle));
            reinterpret_cast<run_handle *>(*(*h)->run_histories)[0].data = data;
            (*h)->history_count = 1;
            (*h)->history_capacity = (*h)->stored_point_count = kPoints;
            (*h)->stat_values[kStatLastRunLow] = 5;
            (*h)->stat_values[kStatLastRunHigh] = 95;
            Curve_Type &c = graph_curve(g, n);
            init_curve(c);
            curve_variable(c) = Model_Index{model, e};
            curve_run(c) = 0;
            curve_colour(c) = SInt16(n + 2);
            // One 16-bit pixel position for each point.
            curve_pixels(c) = NewHandleClear(Size(kPoints) * 2);
            curve_point_count(c) = kPoints;
        }
        const Rect plot = plot_rect(page);
        graph_x_pixels(g) = NewHandle(Size(kPoints) * 2);
        graph_x_count(g) = kPoints;
        auto *x = reinterpret_cast<SInt16 *>(*graph_x_pixels(g));
        // Spreads the points evenly from plot.left (point 0) to plot.right (the last point). On a
        // page 492 wide, more than 60 points share a pixel column on average.
        for (SInt32 i = 0; i < kPoints; ++i)
            x[i] = SInt16(plot.left + std::lround(double(i) * (plot.right - plot.left) / (kPoints - 1)));
        // Runs after the histories, pixel buffers and x positions are in place, and outside the
        // timed loops.
        for (SInt16 n = 0; n < kCurves; ++n)
            replot_curve(page, n);
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        // TextFont sets the font of the current port, so it has to follow SetGWorld.
        TextFont(geneva);
    }
};

void full_redraw(benchmark::State &state)
{
    const SInt16 w = SInt16(state.range(0)), h = SInt16(state.range(1));
    // The arguments come as width, height, but a Rect is top, left, bottom, right: 492 and 282
    // become {0, 0, 282, 492}.
    Graph_Sample s(Rect{0, 0, h, w});
    for (auto _ : state) {
        EraseRect(&s.world->portRect);
        draw_graph_page(s.page);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(full_redraw)->Args({492, 282})->Args({1200, 800})->Unit(benchmark::kMillisecond);

void newest_point(benchmark::State &state)
{
    Graph_Sample s(Rect{0, 0, 282, 492});
    // One iteration plots all ten curves, so the reported time is that of a whole run step, not of
    // one curve.
    for (auto _ : state) {
        for (SInt16 n = 0; n < kCurves; ++n)
            plot_newest_point(s.page, n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(newest_point)->Unit(benchmark::kMicrosecond);

void time_cursor_move(benchmark::State &state)
{
    Graph_Sample s(Rect{0, 0, 282, 492});
    EraseRect(&s.world->portRect);
    // The page is drawn once beforehand, so the cursor moves over a finished graph.
    draw_graph_page(s.page);
    const Rect plot = plot_rect(s.page);
    Time_Cursor_Place at{100, SInt16(plot.left + 10)};
    SInt16 step = 1;
    for (auto _ : state) {
        // The cursor goes 3 pixels a move and turns round when the next move would reach an edge,
        // which keeps it strictly inside the plot. Towards the left it passes left + 4 and left +
        // 1, turns, and goes back to left + 4.
        const SInt16 h = SInt16(at.h + 3 * step);
        if (h + 3 >= plot.right || h - 3 <= plot.left)
            step = SInt16(-step);
        // The inverse of the x positions above: in a plot 400 wide, 13 pixels from the left give
        // 13 * 32,766 / 400 = point 1,064. The product needs 32 bits; only the quotient is
        // narrowed.
        const Time_Cursor_Place next{SInt16(SInt32(h - plot.left) * (kPoints - 1) / (plot.right - plot.left)), h};
        move_time_cursor(s.page, at, next, false);
        // The next move starts from the place this one ended at.
        at = next;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(time_cursor_move)->Unit(benchmark::kMicrosecond);

} // namespace
