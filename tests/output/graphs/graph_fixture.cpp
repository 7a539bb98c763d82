/*
 * Builds a small graph page by hand, with its own model, pad record and curves, and draws it into
 * an off-screen world so tests can read pixels or compare whole images. A test calls make_page
 * first, since the curves live in the page's record, then add_variable and add_curve, then prepare
 * to allocate and plot the points, and open_world before drawing. The model, the colour count, the
 * current port and text antialiasing are shared program state, which SetUp and open_world change
 * and TearDown puts back.
 */
#include "tests/output/graphs/graph_fixture.h"

#include "output/graphs/curve_scaling.h"
#include "output/pages/graph_pages.h"
#include "diagram/tools/tools.h"
#include "shell/palettes/colour.h"
#include "store/model/entity.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/raster.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

void Graph_Fixture::SetUp()
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    saved_colours = colour_count();
    set_colour_count(2, false, 0, 1); // black and white: every colour rule stays out of the way
    load_extra_cursors();
    model = new_simulation_model();
    ASSERT_NE(model, nullptr);
    set_simulation_model(model);
    set_run_times(0, 10, 1);
}

void Graph_Fixture::TearDown()
{
    // The saved port becomes current again before the world is disposed, so the current port never
    // points at freed memory.
    if (world) {
        SetPort(saved_port);
        DisposeGWorld(world);
        world = nullptr;
        set_text_antialiasing(true);
    }
    // The pixel handles hang from the curves and the curves from the page, so disposal runs from
    // the inside out.
    if (page) {
        Graph_Type &g = graph();
        for (SInt16 n = 0; n < graph_curve_count(g); ++n)
            if (curve_pixels(graph_curve(g, n)))
                DisposeHandle(curve_pixels(graph_curve(g, n)));
        if (graph_curves(g))
            DisposeHandle(graph_curves(g));
        if (graph_x_pixels(g))
            DisposeHandle(graph_x_pixels(g));
        if (graph_title(g))
            DisposeHandle(graph_title(g));
        DisposeHandle(page);
        page = nullptr;
    }
    if (pad)
        DisposeHandle(pad);
    pad = nullptr;
    // The model stops being the current one before it is disposed.
    set_simulation_model(nullptr);
    dispose_simulation_model(model);
    model = nullptr;
    set_colour_count(saved_colours, false, 0, 1);
}

// Each run needs at least one value, because its lowest and highest are read without an empty
// check. The last-run range and the point count are overwritten on each pass, so the final vector
// decides them: runs {1, 5} and {3, 9} leave a last-run range of 3 to 9 and an all-run range of 1
// to 9.
SInt16 Graph_Fixture::add_variable(const char *name, char kind, const std::vector<std::vector<double>> &runs)
{
    const SInt16 e = create_entity(UInt8(kind), true);
    EXPECT_GE(e, 0);
    Entity_Handle h = entity_at(e);
    set_entity_name(h, name, SInt16(std::strlen(name)));
    entity_struct &x = **h;
    x.run_histories = NewHandleClear(Size(runs.size() * sizeof(run_handle)));
    x.history_count = SInt16(runs.size());
    double all_low = 0, all_high = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        Handle data = NewHandle(Size(runs[r].size() * sizeof(double)));
        std::memcpy(*data, runs[r].data(), runs[r].size() * sizeof(double));
        auto *slots = reinterpret_cast<run_handle *>(*(*h)->run_histories);
        slots[r].run = 0;
        slots[r].data = data;
        const auto [low, high] = std::minmax_element(runs[r].begin(), runs[r].end());
        all_low = r == 0 ? *low : std::min(all_low, *low);
        all_high = r == 0 ? *high : std::max(all_high, *high);
        (*h)->stat_values[kStatLastRunLow] = *low;
        (*h)->stat_values[kStatLastRunHigh] = *high;
        (*h)->history_capacity = (*h)->stored_point_count = SInt16(runs[r].size());
    }
    (*h)->stat_values[kStatGraphLow] = all_low;
    (*h)->stat_values[kStatGraphHigh] = all_high;
    return e;
}

// A second call replaces both handles without disposing the old ones, so a test that makes several
// pages disposes each itself.
void Graph_Fixture::make_page(Rect pad_rect)
{
    pad = NewHandleClear(sizeof(Pad));
    Pad &p = pad_of(pad);
    p.kind = kGraphPad;
    p.rect = pad_rect;
    p.own_window = p.showing_window = kNoPadWindow;
    page = NewHandleClear(sizeof(Graph_Type));
    init_graph(graph(), pad);
    graph_run_stamp(graph()) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
}

SInt16 Graph_Fixture::add_curve(SInt16 entity, SInt16 run, SInt16 colour)
{
    Graph_Type &g = graph();
    const SInt16 n = graph_curve_count(g);
    if (!graph_curves(g))
        graph_curves(g) = NewHandleClear(sizeof(Curve_Type));
    else
        SetHandleSize(graph_curves(g), Size(n + 1) * Size(sizeof(Curve_Type)));
    // The reference is taken only after the handle has its new size, since resizing may move the
    // block. SetHandleSize does not clear the added bytes, hence the reset before init_curve.
    Curve_Type &c = graph_curve(g, n);
    c = Curve_Type{};
    init_curve(c);
    curve_variable(c) = Model_Index{model, entity};
    curve_run(c) = run;
    curve_colour(c) = colour;
    graph_curve_count(g) = SInt16(n + 1);
    return n;
}

// Run once per page, after the last add_curve: a curve added later has no pixel handle. A scatter
// page gets no time points.
void Graph_Fixture::prepare(SInt16 points)
{
    Graph_Type &g = graph();
    if (!graph_scatter(g)) {
        const Rect plot = plot_rect(page);
        graph_x_pixels(g) = NewHandle(Size(points) * 2);
        graph_x_count(g) = points;
        auto *x = reinterpret_cast<SInt16 *>(*graph_x_pixels(g));
        // The first point falls on the plot's left edge and the last on its right: of 41 points on
        // a plot 400 pixels wide, point 20 lies 200 pixels in. The max keeps a single point from
        // dividing by zero.
        for (SInt16 i = 0; i < points; ++i)
            x[i] = SInt16(plot.left + std::lround(double(i) * (plot.right - plot.left) / std::max(1, points - 1)));
    }
    for (SInt16 n = 0; n < graph_curve_count(g); ++n) {
        Curve_Type &c = graph_curve(g, n);
        curve_pixels(c) = NewHandleClear(Size(points) * 2);
        curve_point_count(c) = points;
        replot_curve(page, n);
    }
}

void Graph_Fixture::open_world()
{
    GetPort(&saved_port);
    const Rect r = pad_of(pad).rect;
    ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    TextFont(geneva);
    set_text_antialiasing(false);
}

UInt32 Graph_Fixture::colour_at(int h, int v)
{
    // Starts white, so a position for which no pixel is delivered counts as having no ink.
    UInt32 p = 0xFFFFFF;
    raster_get_pixel(&world->portBits, h, v, &p);
    return p & 0xFFFFFF;
}

void Graph_Fixture::expect_golden(const std::string &name)
{
    GrafPtr port = reinterpret_cast<GrafPtr>(world);
    const std::string path = std::string(QUOREL_FIXTURES) + "/graphs/" + name + ".png";
    Png_Image actual = image_of_bits(&port->portBits, &port->portRect);
    Png_Image stored;
    const OSErr err = read_png(path, &stored);
    // A missing image fails the test unless QUOREL_UPDATE_GOLDEN is 1; then this run's image is
    // stored and nothing is compared.
    if (err == fnfErr) {
        const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            ASSERT_EQ(write_port_png(port, path), noErr) << path;
            return;
        }
        FAIL() << "missing stored image " << path << " (run with QUOREL_UPDATE_GOLDEN=1 to write it)";
    }
    ASSERT_EQ(err, noErr) << path;
    // Both sizes must match before the loop, which indexes the stored pixels by the actual image's
    // count.
    ASSERT_EQ(stored.width, actual.width) << name;
    ASSERT_EQ(stored.height, actual.height) << name;
    size_t differ = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i)
        differ += actual.pixels[i] != stored.pixels[i];
    if (differ) {
        const std::string out = ::testing::TempDir() + name + ".actual.png";
        write_port_png(port, out);
        ADD_FAILURE() << name << ": " << differ << " pixels differ (this run's image: " << out << ")";
    }
}
