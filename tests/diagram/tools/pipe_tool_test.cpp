// The pipe tool driven through the test driver's mouse in an off-screen diagram port: the first
// segment and its side, clouds, corners made with Shift, snapping onto a target, the flow's links
// and kind, and the process layer's pipes between frames.
#include "diagram/drawing/diagram_frame.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/tools/pipe_tool.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tools.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"

#include <vector>

namespace {

// Draws pipes by queueing a whole mouse gesture and then letting draw_new_pipe consume it. Each
// gesture test builds its objects, calls press with model points, finds the pipe by its kind
// letter and checks its route, clouds and links. Two tests skip the mouse and call the geometry
// functions directly. Expected coordinates come from the stock's 45 by 35 box, which reaches 22
// units sideways and 17 up and down from its centre, and from the 16-unit cloud.
class Pipe_Tool : public DiagramTest {
protected:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    std::vector<SInt16> twins; // the model flows whose process twin was asked for

    void SetUp() override
    {
        DiagramTest::SetUp();
        start_test_session();
        GetPort(&saved);
        Rect r{0, 0, 400, 600};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        show_labels(false);
        // The lambda captures nothing, so it reaches the fixture through this static pointer. It
        // is set again in every SetUp because each test runs in a new fixture object.
        static Pipe_Tool *self;
        self = this;
        presentation_services().twin_new_flow = [](SInt16 flow, SInt16, SInt16) { self->twins.push_back(flow); };
    }
    void TearDown() override
    {
        // The diagram port is cleared and the saved port restored first, so that neither still
        // refers to the world when it is disposed of.
        set_diagram_port(nullptr);
        SetPort(saved);
        DisposeGWorld(world);
        end_test_session();
        DiagramTest::TearDown();
    }
    Point win(SInt16 v, SInt16 h) { return model_to_window_point(Point{v, h}); }
    void file_in_grid()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
    // Presses at the first model point, moves through the others (a null point: Shift goes down
    // and up again there) and lets go at the last.
    void press(SInt16 tool, std::initializer_list<Point> path)
    {
        // Filing comes before the events, so the tool meets the objects where the test has just
        // put them.
        file_in_grid();
        // A leftover release would end the new drag before its own moves were read.
        FlushEvents(everyEvent, 0); // the release of an earlier press
        std::vector<Point> pts(path);
        post_mouse_down(win(pts.front().v, pts.front().h));
        for (size_t i = 1; i < pts.size(); ++i) {
            // A vertical of -1 marks the Shift press, so no real point may use it. The first and
            // last entries must be real points, as the press and the release are placed on them.
            if (pts[i].v == -1) {
                post_modifiers(shiftKey);
                post_modifiers(0);
                continue;
            }
            post_mouse_move(win(pts[i].v, pts[i].h));
        }
        post_mouse_up(win(pts.back().v, pts.back().h));
        EventRecord down{};
        // Removes the press alone. The moves, Shift changes and release stay queued for
        // draw_new_pipe.
        ASSERT_TRUE(GetNextEvent(mDownMask, &down));
        draw_new_pipe(down, tool, true);
    }
    SInt16 count_kind(UInt8 kind)
    {
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind(i) == kind ? 1 : 0;
        return n;
    }
    // Gives the lowest slot of that kind, so a test that draws a second pipe of the same kind has
    // to find it another way.
    SInt16 first_of_kind(UInt8 kind)
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                return i;
        return -1;
    }
    std::vector<Point> route(SInt16 pipe)
    {
        Pipe_Geometry g{};
        get_pipe_geometry(pipe, &g);
        const Point *p = route_points(g);
        // Copies the points out of the handle, counting no more than held_point_count allows. A
        // pipe without points gives an empty route.
        return p ? std::vector<Point>(p, p + held_point_count(g.points, g.point_count)) : std::vector<Point>{};
    }
};

constexpr Point kShift{-1, -1};

TEST_F(Pipe_Tool, AClickOnEmptySpaceLeavesNoCloud)
{
    // Press and release fall on the same point, so there is no segment to keep, and a cloud begun
    // at the press must not stay behind.
    press(kToolFlow, {{200, 200}, {200, 200}});
    EXPECT_EQ(count_kind('d'), 0);
    EXPECT_EQ(count_kind('f'), 0);
}

TEST_F(Pipe_Tool, AFlowDrawnRightFromAStockLeavesItsRightSideAndEndsInACloud)
{
    const SInt16 stock = add_entity('s', 100, 100, "Stock");
    press(kToolFlow, {{105, 100}, {108, 200}, {108, 300}});
    const SInt16 pipe = first_of_kind('f');
    ASSERT_GE(pipe, 0);
    const std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    // The route starts on the stock's edge at 122 and not at the press point. Height 108 lies
    // between 83 and 117, so the mouse's height is kept.
    EXPECT_EQ(r[0].h, 100 + 22); // the right side
    EXPECT_EQ(r[0].v, 108);      // the mouse's height
    EXPECT_EQ(r[1].h, 300);
    EXPECT_EQ(r[1].v, r[0].v);
    const SInt16 flow = entity_of(pipe);
    EXPECT_EQ(first_in_link(flow), entity_of(stock));
    // A cloud is an end of the drawing but not of the model, so the flow has an input link and no
    // output link.
    EXPECT_EQ(count_out_links(flow), 0);
    EXPECT_EQ(first_out_link(entity_of(stock)), flow);
    const SInt16 cloud = pipe_end_cloud(pipe, 1);
    ASSERT_GE(cloud, 0);
    // The cloud is 16 units wide and its near edge touches the route, so its centre lies 8 units
    // past the end.
    EXPECT_EQ(rec(cloud).location.h, 300 + 8);
    EXPECT_EQ(rec(cloud).location.v, r[1].v);
    EXPECT_EQ(pipe_sink_object(pipe), cloud);
    EXPECT_EQ(pipe_source_object(pipe), stock);
    EXPECT_TRUE(rec(pipe).selection_state & kSelected);
    // The seam is handed the pipe's object index, not its entity, and is called once.
    EXPECT_EQ(twins, std::vector<SInt16>{pipe});
}

TEST_F(Pipe_Tool, TheFirstSideIsClampedToTheBox)
{
    const SInt16 stock = add_entity('s', 100, 100, "Stock");
    Pipe_Geometry g{};
    // The result is the heading: 1 right, 2 down, 3 left. The point is 50 down and 200 across from
    // the centre, so the route leaves on the right, and its height of 150 is held to the box's
    // lower edge at 117.
    EXPECT_EQ(pipe_start_segment(Point{150, 300}, stock, &g, -1), 1);
    ASSERT_EQ(g.point_count, 2);
    EXPECT_EQ(route_points(g)[0].v, 100 + 17);
    EXPECT_EQ(route_points(g)[0].h, 100 + 22);
    // On the centre: as if 100 units to the left.
    EXPECT_EQ(pipe_start_segment(Point{100, 100}, stock, &g, -1), 3);
    EXPECT_EQ(route_points(g)[0].h, 100 - 22);
    EXPECT_EQ(route_points(g)[0].v, 100);
    // Steeper than the box: through the bottom.
    EXPECT_EQ(pipe_start_segment(Point{200, 110}, stock, &g, -1), 2);
    EXPECT_EQ(route_points(g)[0].v, 100 + 17);
    EXPECT_EQ(route_points(g)[0].h, 110);
    DisposeHandle(g.points);
}

TEST_F(Pipe_Tool, TwoShiftPressesMakeFourPointsWithSegmentsOfTenUnitsAtLeast)
{
    add_entity('s', 100, 100, "Stock");
    // Each Shift press fixes a corner. The first lands at (100, 200). The leg down from it keeps h
    // 200 although the mouse drifts to 204, and the last leg keeps v 200 in the same way.
    press(kToolFlow, {{100, 100}, {100, 200}, kShift, {103, 200}, {200, 204}, kShift, {204, 204}, {204, 300}});
    const SInt16 pipe = first_of_kind('f');
    ASSERT_GE(pipe, 0);
    const std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 1; i < r.size(); ++i) {
        const bool vertical = r[i].h == r[i - 1].h;
        EXPECT_TRUE(vertical || r[i].v == r[i - 1].v) << "segment " << i << " is not at right angles";
        // The minimum length is checked from the second segment on, those that start at a corner.
        if (i > 1) {
            EXPECT_GE(std::abs(vertical ? r[i].v - r[i - 1].v : r[i].h - r[i - 1].h), 10) << "segment " << i;
        }
    }
    EXPECT_EQ(r[1].h, 200);
    EXPECT_EQ(r[2].v, 200);
    EXPECT_EQ(r[3].h, 300);
}

TEST_F(Pipe_Tool, ARouteDrawnBackOverItsStartRestarts)
{
    add_entity('s', 100, 100, "Stock");
    // Coming back to (100, 105) cancels the rightward segment. The next move is 100 down and 5
    // across from the centre, so a new route starts through the bottom.
    press(kToolFlow, {{100, 100}, {100, 200}, {100, 105}, {200, 105}});
    const SInt16 pipe = first_of_kind('f');
    ASSERT_GE(pipe, 0);
    const std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].v, 100 + 17); // now through the bottom
    EXPECT_EQ(r[0].h, 105);
    EXPECT_EQ(r[1].v, 200);
}

TEST_F(Pipe_Tool, AFlowBetweenStocksSnapsOntoTheTargetAndLinksBoth)
{
    const SInt16 a = add_entity('s', 100, 100, "A"), b = add_entity('s', 100, 300, "B");
    // The last two points lie inside B's box, which starts at 278, so the end is pulled back to
    // that side.
    press(kToolFlow, {{100, 100}, {100, 200}, {100, 289}, {100, 290}});
    const SInt16 pipe = first_of_kind('f');
    ASSERT_GE(pipe, 0);
    const std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].h, 300 - 22); // B's left side
    const SInt16 flow = entity_of(pipe);
    EXPECT_EQ(first_in_link(flow), entity_of(a));
    EXPECT_EQ(first_out_link(flow), entity_of(b));
    EXPECT_EQ(first_in_link(entity_of(b)), flow);
    EXPECT_EQ(entity_kind(flow), 'f');
    EXPECT_EQ(count_kind('d'), 0);
    EXPECT_EQ(rec(b).selection_state & 0x2, 0); // the target's highlight is gone
}

// Released over a stock that the route's end passed beside (the route runs above its box): a
// stock that accepts the flow takes it, the route moving across onto its side; an oven already
// fed refuses a second inflow, and the free end's cloud then stands clear of the oven's box.
TEST_F(Pipe_Tool, AFlowReleasedOverAStockConnectsIfItAcceptsElseItsCloudStaysOutside)
{
    const SInt16 a = add_entity('s', 100, 100, "A"), b = add_entity('s', 126, 300, "B");
    // At height 108 the route passes just above B's box, which starts at 109. A's side ends at
    // 117, so a straight pipe touching both must lie between 109 and 117, and both of its points
    // have to move.
    press(kToolFlow, {{105, 100}, {108, 200}, {126, 300}});
    const SInt16 pipe = first_of_kind('f');
    ASSERT_GE(pipe, 0);
    std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(first_out_link(entity_of(pipe)), entity_of(b)) << "B takes the flow";
    EXPECT_EQ(first_in_link(entity_of(pipe)), entity_of(a));
    EXPECT_EQ(r[1].h, 300 - 22) << "on B's left side";
    EXPECT_EQ(r[0].v, r[1].v);
    EXPECT_GE(r[1].v, 126 - 17) << "within B's side";
    EXPECT_LE(r[0].v, 100 + 17) << "and still on A's";
    EXPECT_EQ(count_kind('d'), 0);

    const SInt16 oven = add_entity('z', 326, 300, "Oven");
    press(kToolFlow, {{326, 450}, {326, 400}, {326, 320}, {326, 321}}); // its one inflow, from a cloud
    ASSERT_GE(first_in_link(entity_of(oven)), 0);
    const SInt16 clouds = count_kind('d');
    const SInt16 c = add_entity('s', 300, 100, "C");
    // C and the oven repeat the same offset, with the route at 308 and the oven's box starting at
    // 309, so the refusal is the one thing that differs.
    press(kToolFlow, {{305, 100}, {308, 200}, {326, 300}});
    EXPECT_EQ(count_in_links(entity_of(oven)), 1) << "the oven refuses a second inflow";
    ASSERT_EQ(count_kind('d'), clouds + 1);
    SInt16 last_pipe = -1;
    // The oven's first inflow is an 'f' pipe too, so the new one is picked out by its source C.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'f' && first_in_link(entity_of(i)) == entity_of(c))
            last_pipe = i;
    ASSERT_GE(last_pipe, 0);
    const SInt16 cloud = pipe_end_cloud(last_pipe, 1);
    ASSERT_GE(cloud, 0);
    const Point at = rec(cloud).location;
    const Rect cloud_box{SInt16(at.v - 8), SInt16(at.h - 8), SInt16(at.v + 8), SInt16(at.h + 8)};
    const Rect oven_box{326 - 17, 300 - 22, 326 + 17, 300 + 22};
    // SectRect is false for boxes that merely share an edge, so a cloud resting against the oven
    // passes.
    Rect overlap;
    EXPECT_FALSE(SectRect(&cloud_box, &oven_box, &overlap))
        << "the cloud at (" << at.v << ", " << at.h << ") lies inside the oven's box";
}

TEST_F(Pipe_Tool, TheBiflowToolDrawsABiflowFromANewCloud)
{
    // Both ends are in empty space, so two separate clouds are needed, one for each end.
    press(kToolFlowB, {{100, 100}, {100, 200}});
    const SInt16 pipe = first_of_kind('b');
    ASSERT_GE(pipe, 0);
    EXPECT_EQ(count_kind('d'), 2);
    EXPECT_GE(pipe_end_cloud(pipe, 0), 0);
    EXPECT_GE(pipe_end_cloud(pipe, 1), 0);
    EXPECT_NE(pipe_end_cloud(pipe, 0), pipe_end_cloud(pipe, 1));
}

TEST_F(Pipe_Tool, ProcessPipesJoinTwoFramesOnceAndNeedBothEnds)
{
    view_mode = 1;
    set_drawing_model(process_layer_drawing(model));
    const SInt16 p = add('P', 100, 100), q = add('P', 100, 400);
    rec(p).frame = Rect{80, 40, 160, 160};
    rec(q).frame = Rect{80, 340, 160, 460};
    // The frames were written straight into the records, so the cached bounds have to be refreshed
    // before the tool uses them.
    for (SInt16 o : {p, q})
        cache_object_bounds(o);
    press(kToolFlowPipe, {{120, 100}, {120, 250}, {120, 379}, {120, 380}});
    ASSERT_EQ(count_kind('F'), 1);
    const SInt16 pipe = first_of_kind('F');
    EXPECT_EQ(pipe_source_object(pipe), p);
    EXPECT_EQ(pipe_sink_object(pipe), q);
    EXPECT_TRUE(process_pipe_exists(p, q, 'F'));

    // The same drag again: the pair is already joined by an 'F' pipe, so the tool raises alert 741
    // and adds nothing.
    press(kToolFlowPipe, {{120, 100}, {120, 250}, {120, 379}, {120, 380}});
    EXPECT_EQ(count_kind('F'), 1);
    EXPECT_TRUE(shell.alerted(741));

    // Where a flow would get a cloud, a process pipe without a frame at both ends is dropped,
    // without leaving a cloud.
    press(kToolFlowPipe, {{120, 100}, {120, 250}, {300, 250}}); // no end
    press(kToolFlowPipe, {{300, 300}, {320, 350}});             // outside every frame
    EXPECT_EQ(count_kind('F'), 1);
    EXPECT_EQ(count_kind('d'), 0);
}

TEST_F(Pipe_Tool, EndBoxesAndTheValve)
{
    const SInt16 s = add_entity('s', 100, 100), c = add('d', 50, 50), t = add('t', 10, 10);
    EXPECT_EQ(pipe_end_box_size(s).width, 45);
    EXPECT_EQ(pipe_end_half_size(s).height, 17);
    EXPECT_EQ(pipe_end_box_size(c).width, 16);
    EXPECT_EQ(pipe_end_box_size(t).width, 0);
    EXPECT_EQ(pipe_end_box_size(-1).height, 0);

    Pipe_Geometry g{};
    g.points = NewHandle(4 * sizeof(Point));
    g.point_count = 4;
    Point *p = reinterpret_cast<Point *>(*g.points);
    p[0] = {100, 100}, p[1] = {100, 200}, p[2] = {300, 200}, p[3] = {300, 260};
    place_pipe_valve(&g); // segment 2 is vertical: the valve is on segment 3
    EXPECT_EQ(g.location.v, 300);
    // The middle of segment 3 is (200 + 260) / 2 = 230. Segment 1 is horizontal too and longer,
    // 100 against 60, yet it is not chosen.
    EXPECT_EQ(g.location.h, 230);
    // The end put on each side of the stock's box, as a route of that heading meets it.
    const struct {
        SInt16 side, v, h;
    } sides[] = {{0, 117, 260}, {1, 300, 78}, {2, 83, 260}, {3, 300, 122}};
    // Heading 0 goes up and meets the bottom at 117, heading 1 goes right and meets the left side
    // at 78. One coordinate is changed and the other stays, even at 260, well outside the stock's
    // 78 to 122.
    for (const auto &c : sides) {
        // The pointer is read from the handle again around the call, because a handle's block may
        // move. The end is also put back, since the previous round shifted it.
        p = reinterpret_cast<Point *>(*g.points);
        p[3] = {300, 260};
        set_route_end_on_side(s, &g, c.side);
        p = reinterpret_cast<Point *>(*g.points);
        EXPECT_EQ(p[3].v, c.v) << c.side;
        EXPECT_EQ(p[3].h, c.h) << c.side;
    }
    DisposeHandle(g.points);
}

} // namespace
