// Preparing a graph page for a run: the point count of the run settings, the time axis that
// follows the run, the user curve that is kept only for the same point count, and the horizontal
// pixels clamped by sign; clearing and resetting pages.
#include "tests/output/graphs/graph_fixture.h"

#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_runs.h"
#include "output/pages/graph_pages.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <vector>

namespace {

// Checks how a graph page's stored state changes when it is prepared for a run, cleared or reset,
// without running the model. Each page test builds a page with the fixture, sets axis, run or flag
// fields by hand to stand for an earlier run, then calls the preparing or resetting function and
// reads the fields back. Run times are set before each preparation for a run, and the point count
// passed along has to agree with them. Blocks that preparation hangs on the page are released in
// the teardown, ahead of the fixture's own.
class Graph_Runs : public Graph_Fixture {
protected:
    // Dereferences the handle on every call, so it reads the current pixels after a recomputation.
    // There is no bounds check: the page must have been prepared with more than i points.
    SInt16 x_at(SInt16 i) { return reinterpret_cast<SInt16 *>(*graph_x_pixels(graph()))[i]; }
    // A time graph of one curve at the reference size, last prepared for a run of 0 .. 100.
    void make_time_page()
    {
        make_page(Rect{0, 0, 282, 492});
        // 101 values match a run of 0 to 100 by 1, both ends counted.
        const SInt16 e = add_variable("Stock", 's', {std::vector<double>(101, 1.0)});
        add_curve(e, 0, 1);
        graph_run_start(graph()) = 0;
        graph_run_stop(graph()) = 100;
    }
    // What a run gives the page beyond what the fixture frees.
    void TearDown() override
    {
        if (page) {
            for (SInt16 n = 0; n < graph_curve_count(graph()); ++n) {
                Curve_Type &c = graph_curve(graph(), n);
                // Pointers to the fields, not copies of the handles, so that each field can be
                // nulled once its block is disposed and nothing later finds a stale handle.
                for (Handle *block : {&curve_own_values(c), &curve_label_slots(c)})
                    if (*block) {
                        DisposeHandle(*block);
                        *block = nullptr;
                    }
            }
            if (Handle &region = graph_number_free_region(graph())) {
                DisposeRgn(reinterpret_cast<RgnHandle>(region));
                region = nullptr;
            }
        }
        // Comes last because the blocks above are reached through the page, which the fixture
        // takes down.
        Graph_Fixture::TearDown();
    }
};

TEST_F(Graph_Runs, PointsPerRunCountBothEnds)
{
    struct Case {
        double start, stop, dt;
        SInt32 points;
    };
    // With 0 to 1 by 0.3 the points are 0, 0.3, 0.6 and 0.9; the next, 1.2, is past the stop,
    // hence 4. Equal start and stop still give one point, and a zero or negative step gives none.
    const Case cases[] = {
        {0, 10, 0.25, 41}, {0, 100, 1, 101}, {0, 1, 0.3, 4}, {5, 5, 1, 1}, {0, 10, 0, 0}, {0, 10, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(points_for_specs(c.start, c.stop, c.dt), c.points) << c.start << ".." << c.stop << " by " << c.dt;
}

TEST_F(Graph_Runs, TheTimeAxisFollowsTheRunWhereItShowedAllOfIt)
{
    struct Case {
        double axis_from, axis_to, new_stop;
        double want_from, want_to;
    };
    const Case cases[] = {
        {0, 100, 50, 0, 50},   // the whole old run: the new one
        {20, 40, 50, 20, 40},  // a part that fits stays
        {20, 40, 30, 20, 30},  // lowered to the stop
        {0, 40, 30, 0, 30},
    };
    make_time_page();
    for (const Case &c : cases) {
        // Preparing overwrites the stored run, so each case puts 0 to 100 back; otherwise the
        // second case would be judged against the stop of 50 left by the first.
        graph_run_start(graph()) = 0;
        graph_run_stop(graph()) = 100;
        graph_axis_from(graph()) = c.axis_from;
        graph_axis_to(graph()) = c.axis_to;
        ASSERT_TRUE(set_run_times(0, c.new_stop, 1));
        const SInt32 n = points_for_specs(0, c.new_stop, 1);
        prepare_graph_for_run(page, n, kPrepareRun);
        EXPECT_EQ(graph_axis_from(graph()), c.want_from) << c.axis_from << ".." << c.axis_to << " to " << c.new_stop;
        EXPECT_EQ(graph_axis_to(graph()), c.want_to) << c.axis_from << ".." << c.axis_to << " to " << c.new_stop;
        EXPECT_EQ(graph_run_stop(graph()), c.new_stop);
        EXPECT_EQ(graph_x_count(graph()), n);
        EXPECT_EQ(curve_point_count(graph_curve(graph(), 0)), 0) << "the curve starts the run empty";
    }
}

TEST_F(Graph_Runs, XPixelsSpanThePlotAndClampBySign)
{
    make_time_page();
    ASSERT_TRUE(set_run_times(0, 100, 1));
    graph_axis_from(graph()) = 0;
    graph_axis_to(graph()) = 100;
    prepare_graph_for_run(page, 101, kPrepareRun);
    ASSERT_EQ(graph_x_count(graph()), 101);
    EXPECT_EQ(x_at(0), 87) << "the plot's left";
    EXPECT_EQ(x_at(100), 492 - 11) << "the plot's right";
    // The plot is 492 - 98 = 394 wide, so time 50 lies 197 right of 87, at 284.
    EXPECT_EQ(x_at(50), 87 + (492 - 98) / 2);

    // A sliver of the run shown: points far right and far left fall off the plot on their side.
    graph_axis_from(graph()) = 50;
    // Time 0 is now 50 / 0.001 = 50000 plot widths left of the axis start, far outside what an
    // SInt16 holds. Without a clamp that respects the sign, such a point could wrap round to the
    // other side.
    graph_axis_to(graph()) = 50.001;
    // Called directly, since preparing the page could also move the axis set here.
    compute_x_pixels(page);
    EXPECT_EQ(x_at(0), -32766) << "far left stays left";
    EXPECT_EQ(x_at(100), 32766) << "far right stays right";

    // Nothing to divide by: every point at the plot's left.
    graph_axis_to(graph()) = 50;
    compute_x_pixels(page);
    EXPECT_EQ(x_at(0), 87);
    EXPECT_EQ(x_at(100), 87);
}

TEST_F(Graph_Runs, AKeptUserCurveStaysOnlyForTheSamePointCount)
{
    make_page(Rect{0, 0, 282, 492});
    const SInt16 e = add_variable("Stock", 's', {std::vector<double>(11, 1.0)});
    add_curve(e, 0, 1);
    add_curve(-1, -1, 2);
    graph_user_curve_flags(graph()) = SInt16(kUserCurve | kKeepUserCurve | kUserCurveDrawn);
    ASSERT_TRUE(set_run_times(0, 10, 1));
    // Gives the user curve its 11 points before any run, so there is a pixel block to draw into.
    prepare_graph_for_run(page, 11, kPrepareSettings);
    Curve_Type &drawn = graph_curve(graph(), 1);
    ASSERT_EQ(curve_point_count(drawn), 11);
    // 40 is a marker that differs from the reset value checked below, so a kept curve and a reset
    // one can be told apart.
    reinterpret_cast<SInt16 *>(*curve_pixels(drawn))[5] = 40; // the user drew a point
    curve_point_count(graph_curve(graph(), 0)) = 11; // curve 1 had its run

    prepare_graph_for_run(page, 11, kPrepareRun);
    EXPECT_EQ(reinterpret_cast<SInt16 *>(*curve_pixels(graph_curve(graph(), 1)))[5], 40) << "same count: kept";

    // Halving the step turns 11 points into 10 / 0.5 + 1 = 21, which no longer matches the drawn
    // curve.
    ASSERT_TRUE(set_run_times(0, 10, 0.5));
    prepare_graph_for_run(page, 21, kPrepareRun);
    Curve_Type &reset = graph_curve(graph(), 1);
    ASSERT_EQ(curve_point_count(reset), 21);
    const SInt16 bottom = SInt16(plot_rect(page).bottom + 1);
    EXPECT_EQ(reinterpret_cast<SInt16 *>(*curve_pixels(reset))[5], bottom) << "a new DT resets the drawn curve";
    EXPECT_EQ(graph_user_curve_flags(graph()) & kUserCurveDrawn, 0);
}

TEST_F(Graph_Runs, ALockedPageIsNeitherPreparedNorCleared)
{
    make_time_page();
    prepare(11);
    graph_locked(graph()) = 1;
    const SInt16 before = pixel(0, 3);
    // Both page kinds are tried on the same page. The offered run has 51 points and stops at 50,
    // so a preparation that got through would show in the count and in the stop.
    for (const bool scatter : {false, true}) {
        graph_scatter(graph()) = scatter ? 1 : 0;
        ASSERT_TRUE(set_run_times(0, 50, 1));
        prepare_graph_for_run(page, 51, kPrepareRun);
        clear_graph(page);
        EXPECT_EQ(curve_point_count(graph_curve(graph(), 0)), 11) << (scatter ? "scatter" : "time");
        EXPECT_EQ(pixel(0, 3), before);
        EXPECT_EQ(graph_run_stop(graph()), 100);
    }
}

TEST_F(Graph_Runs, ResettingAMultiRunPageLeavesOneEmptyCurve)
{
    make_page(Rect{0, 0, 282, 492});
    const SInt16 e = add_variable("Stock", 's', {std::vector<double>(11, 1.0), std::vector<double>(11, 2.0)});
    add_curve(e, 0, 1);
    add_curve(e, 1, 2);
    add_curve(e, -1, 3); // made for a run that has no points yet
    graph_multi_run(graph()) = 1;
    prepare(11);
    // Set by hand so that the reset has a link to clear.
    graph_sense_linked(graph()) = 1;
    reset_multi_run_graph(page);
    ASSERT_EQ(graph_curve_count(graph()), 1);
    EXPECT_EQ(curve_run(graph_curve(graph(), 0)), -1);
    EXPECT_EQ(curve_point_count(graph_curve(graph(), 0)), 0);
    EXPECT_EQ(curve_pixels(graph_curve(graph(), 0)), nullptr);
    EXPECT_EQ(graph_sense_linked(graph()), 0);
    EXPECT_EQ(graph_x_count(graph()), 0);
}

TEST_F(Graph_Runs, PreparingAMultiRunPageRenewsOnlyTheNewestCurve)
{
    make_page(Rect{0, 0, 282, 492});
    const SInt16 e = add_variable("Stock", 's', {std::vector<double>(11, 1.0), std::vector<double>(11, 2.0)});
    add_curve(e, 0, 1);
    add_curve(e, 1, 2);
    graph_multi_run(graph()) = 1;
    prepare(11);
    ASSERT_TRUE(set_run_times(0, 10, 1));
    // Stored run and axis already end where the new run does, so no change of time range comes
    // into play and only the choice of curve to renew is tested.
    graph_run_stop(graph()) = graph_axis_to(graph()) = 10;
    prepare_graph_for_run(page, 11, kPrepareRun);
    EXPECT_EQ(curve_point_count(graph_curve(graph(), 0)), 11) << "the older run stays";
    EXPECT_EQ(curve_point_count(graph_curve(graph(), 1)), 0) << "the newest starts again";
}

} // namespace
