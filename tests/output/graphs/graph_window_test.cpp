// A graph page in its pad's own window, drawn by the program as it starts: the axes, the
// legend and the curve of a variable's stored run.
#include "tests/output/output_session.h"

#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "store/model/entity.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>

namespace {

class Graph_Window : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
    }
    // Takes window coordinates, h before v, while Point is built as v, h. The pixel is read from
    // the composed frame at its global place, and the mask drops the top byte, so any colour but
    // white counts as ink.
    bool ink(WindowPtr w, SInt16 h, SInt16 v)
    {
        const Point g = window_point(w, Point{v, h});
        return (frame_pixel(g.h, g.v) & 0xFFFFFF) != 0xFFFFFF;
    }
};

TEST_F(Graph_Window, AGraphPadShowsItsCurve)
{
    Handle pad = new_pad(kGraphPad);
    ASSERT_NE(pad, nullptr);
    Handle page = pad_current_page(pad);
    ASSERT_NE(page, nullptr);
    const SInt16 e = first_entity_of("s");
    ASSERT_GE(e, 0);
    // A stored run of the stock: a straight rise over 21 points.
    Entity_Handle x = entity_at(e);
    // Run 0 is used in both cases: the run the entity already has stored, or the one built here
    // when its history count is zero.
    SInt16 run = 0;
    if ((*x)->history_count == 0) {
        Handle data = NewHandle(21 * sizeof(double));
        for (int i = 0; i < 21; ++i)
            reinterpret_cast<double *>(*data)[i] = i;
        (*x)->run_histories = NewHandleClear(sizeof(run_handle));
        reinterpret_cast<run_handle *>(*(*x)->run_histories)[0].data = data;
        (*x)->history_count = 1;
        (*x)->history_capacity = (*x)->stored_point_count = 21;
        (*x)->stat_values[kStatLastRunLow] = 0;
        (*x)->stat_values[kStatLastRunHigh] = 20;
    }
    // At least two points are needed, because the spacing of the x pixels below divides by points
    // - 1.
    const SInt16 points = SInt16(std::min<SInt32>((*x)->stored_point_count, 21));
    ASSERT_GT(points, 1);

    WindowPtr w = pad_own_window(pad);
    ASSERT_NE(w, nullptr);
    MoveWindow(w, 40, 80, true);
    SizeWindow(w, 492, 282, true);
    pad_of(pad).rect = Rect{0, 0, 282, 492};
    Graph_Type &g = graph_of(page);
    graph_curves(g) = NewHandleClear(sizeof(Curve_Type));
    graph_curve_count(g) = 1;
    Curve_Type &c = graph_curve(g, 0);
    init_curve(c);
    curve_variable(c) = Model_Index{current_simulation_model(), e};
    curve_run(c) = run;
    curve_colour(c) = 1;
    // Two bytes a point, since the pixels are SInt16. This array and the x pixels are read by the
    // same index, so both need room for the same number of points.
    curve_pixels(c) = NewHandleClear(points * 2);
    curve_point_count(c) = points;
    const Rect plot = plot_rect(page);
    graph_x_pixels(g) = NewHandle(points * 2);
    graph_x_count(g) = points;
    // Multiplying before dividing keeps the integer rounding from adding up: the first point falls
    // on plot.left and the last exactly on plot.right. With 21 points over 400 pixels, point 10
    // lies 200 from the left.
    for (SInt16 i = 0; i < points; ++i)
        reinterpret_cast<SInt16 *>(*graph_x_pixels(g))[i] = SInt16(plot.left + i * (plot.right - plot.left) / (points - 1));
    replot_curve(page, 0);

    ShowWindow(w);
    inval_pad(pad, false);
    update_pad(pad);
    EXPECT_TRUE(ink(w, plot.left, SInt16((plot.top + plot.bottom) / 2))) << "the vertical axis";
    EXPECT_TRUE(ink(w, SInt16((plot.left + plot.right) / 2), plot.bottom)) << "the horizontal axis";
    // The exact place of the text is not fixed, so one inked pixel anywhere in the first item's
    // rectangle is enough.
    const Rect legend = legend_item_rect(page, 0);
    bool legend_ink = false;
    for (SInt16 v = legend.top; v < legend.bottom; ++v)
        for (SInt16 h = legend.left; h < legend.right; ++h)
            legend_ink = legend_ink || ink(w, h, v);
    EXPECT_TRUE(legend_ink) << "the legend names the stock";
    const SInt16 *y = reinterpret_cast<const SInt16 *>(*curve_pixels(c));
    const SInt16 *xs = reinterpret_cast<const SInt16 *>(*graph_x_pixels(g));
    const SInt16 mid = SInt16(points / 2);
    EXPECT_TRUE(ink(w, xs[mid], y[mid])) << "a point of the curve";
}

} // namespace
