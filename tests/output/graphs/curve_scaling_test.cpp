/*
 * Checks how a graph page turns values into pixels and draws them. The scaling tests build a page
 * on a pad, give it variables with stored runs and curves on them, have the scales worked out and
 * compare the resulting pixels with the plot rectangle. The drawing tests open an offscreen world
 * first and then probe single pixels for ink. Vertical pixels grow downwards, so a larger value
 * has a smaller pixel. Points and rectangles are written vertical first, while the ink probe takes
 * horizontal first.
 */
#include "tests/output/graphs/graph_fixture.h"

#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "store/model/entity.h"
#include "toolbox/quickdraw/shapes.h"

#include <cmath>
#include <limits>

namespace {

using Curve_Scaling = Graph_Fixture;

// 492 x 282 at the origin: the plot area is 25 .. 232 by 85 .. 481.
constexpr Rect kReferencePad{0, 0, 282, 492};
// These follow from the reference pad and the margins tested below: 0 + 25 = 25 and 282 - 50 =
// 232.
constexpr SInt16 kPlotTop = 25, kPlotBottom = 232;

TEST_F(Curve_Scaling, PlotAreaFollowsThePadAndIsSquareOnScatterPages)
{
    // The pad starts at 20, 10 rather than at the origin, so a plot area that ignored the pad's
    // position would fail. It comes out 45 to 252 high and 95 to 491 wide, that is 207 by 396
    // pixels.
    make_page(Rect{20, 10, 302, 502});
    const Rect plot = plot_rect(page);
    EXPECT_EQ(plot.top, 20 + 25);
    EXPECT_EQ(plot.left, 10 + 85);
    EXPECT_EQ(plot.bottom, 302 - 50);
    EXPECT_EQ(plot.right, 502 - 11);
    graph_scatter(graph()) = 1;
    const Rect square = plot_rect(page);
    EXPECT_EQ(square.bottom - square.top, plot.bottom - plot.top);
    EXPECT_NEAR(square.right - square.left, plot.bottom - plot.top, 1); // whole pixels each side
    EXPECT_EQ(square.left - 10, 502 - square.right); // centred on the pad
}

TEST_F(Curve_Scaling, ValuesBecomePixelsByTheCurvesScale)
{
    // The fixed limits go with scale mode 2 in the rows below; the rows with mode 0 leave them at
    // 0 and expect a scale taken from the run.
    struct Case {
        const char *what;
        std::vector<double> run;
        SInt16 scale_mode;
        double fixed_min, fixed_max;
        bool bar;
        double value;
        int expected;
    } cases[] = {
        // A constant 5 has range 0: the flat middle line, 4 at the bottom and 6 at the top.
        {"constant at its value", {5, 5, 5}, 0, 0, 0, false, 5, (kPlotTop + kPlotBottom) / 2},
        {"constant, one above", {5, 5, 5}, 0, 0, 0, false, 6, kPlotTop},
        {"constant, one below", {5, 5, 5}, 0, 0, 0, false, 4, kPlotBottom - 2},
        // A fixed scale 0 .. 100: 0 one pixel above the plot's bottom, 100 on its top edge.
        {"fixed scale, lower end", {3, 70, 20}, 2, 0, 100, false, 0, kPlotBottom - 1},
        {"fixed scale, upper end", {3, 70, 20}, 2, 0, 100, false, 100, kPlotTop},
        {"far off the scale", {0, 10}, 0, 0, 0, false, 1e30, -kPixelLimit},
        {"far below the scale", {0, 10}, 0, 0, 0, false, -1e30, kPixelLimit},
        {"not a number", {0, 10}, 0, 0, 0, false, std::numeric_limits<double>::quiet_NaN(), -kPixelLimit},
        {"infinity", {0, 10}, 0, 0, 0, false, std::numeric_limits<double>::infinity(), -kPixelLimit},
        // A bar graph of 3 .. 8 is scaled 0 .. 8: 8 fills the plot height above the zero line.
        {"bar, top", {3, 8, 5}, 0, 0, 0, true, 8, kPlotTop},
        {"bar, zero line", {3, 8, 5}, 0, 0, 0, true, 0, kPlotBottom - 1},
    };
    // Each case needs a fresh page and variable, because the run, the bar flag and the scale
    // settings all differ.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_page(kReferencePad);
        graph_bar_graph(graph()) = c.bar ? 1 : 0;
        const SInt16 e = add_variable("level", 's', {c.run});
        const SInt16 n = add_curve(e, 0, 1);
        Curve_Type &curve = graph_curve(graph(), n);
        curve_scale_mode(curve) = c.scale_mode;
        curve_fixed_min(curve) = c.fixed_min;
        curve_fixed_max(curve) = c.fixed_max;
        // The scale has to be computed after the mode and limits are set and before a value is
        // converted, since both conversions use the curve's stored scale.
        compute_curve_scale(page, n);
        const SInt16 p = graph_value_to_pixel(page, n, c.value);
        EXPECT_EQ(p, c.expected) << "value " << c.value;
        // Clamped pixels and non-finite values cannot be turned back into the value they came
        // from, so they skip the way back.
        if (std::isfinite(c.value) && std::abs(p) < kPixelLimit) {
            // A whole pixel stands for a span of values, so the round trip may be off by that
            // much. On the fixed scale 0 to 100 covers pixels 231 to 25, about 0.49 a pixel.
            EXPECT_NEAR(graph_pixel_to_value(page, n, p), c.value, 1.0 / curve_scale_factor(curve) + 1e-9);
        }
        // Ends the case by hand and starts the fixture anew. The last SetUp is matched by the
        // TearDown the framework runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(Curve_Scaling, ScatterAcrossVariableGrowsToTheRightFromTheSquaresEdge)
{
    make_page(kReferencePad);
    graph_scatter(graph()) = 1;
    const SInt16 across = add_variable("across", 'c', {{0, 5, 10}});
    const SInt16 up = add_variable("up", 'c', {{0, 1, 2}});
    // The first curve added supplies the horizontal position and the second the vertical one, so
    // the order of these two calls matters.
    add_curve(across, 0, 1);
    add_curve(up, 0, 1);
    prepare(3);
    const Rect square = plot_rect(page);
    EXPECT_EQ(pixel(0, 0), square.left + 2);
    EXPECT_LT(pixel(0, 0), pixel(0, 1));
    EXPECT_LT(pixel(0, 1), pixel(0, 2));
    EXPECT_EQ(pixel(1, 0), kPlotBottom - 1);
    EXPECT_LT(pixel(1, 2), pixel(1, 0));
}

TEST_F(Curve_Scaling, ReplotLeavesACurveOfAGoneVariableOrRunAlone)
{
    make_page(kReferencePad);
    const SInt16 e = add_variable("level", 'c', {{1, 2, 3}});
    add_curve(e, 0, 1);
    add_curve(e, 4, 1); // no such run
    add_curve(e, 0, 1);
    prepare(3);
    EXPECT_EQ(pixel(0, 0), kPlotBottom - 1);
    EXPECT_EQ(pixel(1, 0), 0);
    EXPECT_EQ(curve_scale_factor(graph_curve(graph(), 1)), 0.0);
    curve_variable(graph_curve(graph(), 2)).index = 99;
    // 7 is a marker no replot would produce here: it lies above the plot's top edge at 25. If it
    // survives, the curve's pixels were not touched.
    reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(graph(), 2)))[0] = 7;
    replot_curve(page, 2);
    EXPECT_EQ(pixel(2, 0), 7);
}

TEST_F(Curve_Scaling, NewestPointStaysWithinThePreparedPoints)
{
    make_page(kReferencePad);
    const SInt16 e = add_variable("level", 'c', {{0, 1, 2, 3, 4, 5}});
    add_curve(e, 0, 1);
    prepare(4); // room for 4 points, but the run holds 6
    Curve_Type &c = graph_curve(graph(), 0);
    // With the count back at 0 and three stored points, one call has to bring the curve to 3, its
    // newest point being index 2 with value 2.
    curve_point_count(c) = 0;
    (*entity_at(e))->stored_point_count = 3;
    plot_newest_point(page, 0);
    EXPECT_EQ(curve_point_count(c), 3);
    EXPECT_EQ(pixel(0, 2), graph_value_to_pixel(page, 0, 2));
    (*entity_at(e))->stored_point_count = 6;
    // The newest point is now index 5, but four prepared points end at index 3.
    plot_newest_point(page, 0);
    EXPECT_EQ(curve_point_count(c), 3) << "a point past the page's room is not plotted";
}

TEST_F(Curve_Scaling, ClippedSegmentDrawsOnlyItsVisiblePart)
{
    make_page(Rect{0, 0, 40, 40});
    open_world();
    const Rect box{10, 10, 30, 30};
    // Both edges of the box take ink: the line shows from 10 up to and including 30.
    draw_clipped_segment(Point{20, 0}, Point{20, 39}, box); // across the box, horizontally
    EXPECT_FALSE(ink(9, 20));
    EXPECT_TRUE(ink(10, 20));
    EXPECT_TRUE(ink(30, 20));
    EXPECT_FALSE(ink(31, 20));
    Point pen;
    MoveTo(2, 2);
    draw_clipped_segment(Point{0, 0}, Point{5, 5}, box); // all outside: nothing, the pen stays
    GetPen(&pen);
    EXPECT_EQ(pen.h, 2);
    EXPECT_EQ(pen.v, 2);
    draw_clipped_segment(Point{0, 0}, Point{39, 39}, box); // the diagonal, cut at two corners
    EXPECT_TRUE(ink(10, 10));
    EXPECT_TRUE(ink(30, 30));
    EXPECT_FALSE(ink(8, 8));
    EXPECT_FALSE(ink(32, 32));
}

TEST_F(Curve_Scaling, PlusMarkerReachesOnePixelFromThePoint)
{
    make_page(Rect{0, 0, 20, 20});
    open_world();
    draw_plus_marker(10, 10);
    int count = 0;
    // Counting the ink of the whole 20 by 20 pad shows that nothing lies outside the centre and
    // its four neighbours.
    for (int v = 0; v < 20; ++v)
        for (int h = 0; h < 20; ++h)
            count += ink(h, v);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(ink(9, 10) && ink(11, 10) && ink(10, 9) && ink(10, 11) && ink(10, 10));
}

TEST_F(Curve_Scaling, BarFillsFromTheZeroLineAndClearsWhenItFalls)
{
    make_page(kReferencePad);
    graph_bar_graph(graph()) = 1;
    const SInt16 e = add_variable("stock", 's', {{3, 8, 6}});
    add_curve(e, 0, 1);
    prepare(3);
    open_world();
    // The scale runs from 0 at pixel 231 to 8 at pixel 25, so 6 lies about a quarter of the way
    // down.
    const SInt16 top8 = graph_value_to_pixel(page, 0, 8), top6 = graph_value_to_pixel(page, 0, 6);
    const SInt16 zero = graph_value_to_pixel(page, 0, 0);
    const Rect plot = plot_rect(page);
    const SInt16 centre = SInt16(plot.left + (plot.right - plot.left) / 2); // the one bar's middle
    draw_bar(page, 0, zero, top8);
    EXPECT_TRUE(ink(centre, top8 + 2));
    EXPECT_TRUE(ink(centre, zero - 1));
    EXPECT_FALSE(ink(centre, top8 - 1));
    // The bar is told its old and its new top, so falling from 8 to 6 erases the strip between
    // them and leaves the rest filled.
    draw_bar(page, 0, top8, top6);
    EXPECT_FALSE(ink(centre, top8 + 2)) << "the band between the two tops is cleared";
    EXPECT_TRUE(ink(centre, top6 + 2));
}

} // namespace
