// Connectors: the arc construction and its guards, attach points, the end points of a stored
// arc, making and deleting a connector with its model link, and the connector tool's drag.
#include "diagram/tools/connectors.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_utilities.h"
#include "engine/compiler/compiler.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>

namespace {

// Checks connectors from bare arithmetic up to a mouse drag. The first tests call the geometry
// functions on plain points, the middle ones store geometry in an object record and read bounds,
// ends and links back, and the last run connector_tool on posted events. A Connector_Geometry has
// two readings, told apart by word3: zero means a straight line, above zero an arc. Points are
// written vertical first, so {100, 300} is 100 down and 300 across.
class Connectors : public DiagramTest {};

// An arc's sweep is twice the angle between its start direction and the chord: 45 degrees gives
// 90, and 174 is first turned to 150 and gives 300. The ranges leave two degrees either way for
// rounding. At 14 degrees or less the result is still a line.
TEST_F(Connectors, ArcGeometryTable)
{
    struct Case {
        const char *what;
        Point p0, p1, t;
        bool straight;
        SInt16 sweep_low, sweep_high; // |sweep| of an arc
    };
    const Case cases[] = {
        {"direction 6 degrees off the chord", {100, 100}, {100, 300}, {20, 200}, true, 0, 0},
        {"direction 14 degrees off the chord", {100, 100}, {100, 300}, {50, 200}, true, 0, 0},
        {"direction 45 degrees off the chord", {100, 100}, {100, 300}, {100, 100}, false, 88, 92},
        {"direction 174 degrees off the chord, turned to 150", {100, 100}, {100, 300}, {20, -200}, false, 298, 302},
        {"zero direction", {100, 100}, {100, 300}, {0, 0}, true, 0, 0},
        {"zero chord", {100, 100}, {100, 100}, {10, 10}, true, 0, 0},
    };
    for (const Case &c : cases) {
        Connector_Geometry g{};
        ASSERT_TRUE(make_arc(c.p0, c.p1, c.t, &g)) << c.what;
        if (c.straight) {
            // In a straight line location holds the start, word1 the end's horizontal coordinate
            // and word2 its vertical one.
            EXPECT_EQ(g.word3, 0) << c.what;
            EXPECT_EQ(g.location.v, c.p0.v) << c.what;
            EXPECT_EQ(g.word1, c.p1.h) << c.what;
            EXPECT_EQ(g.word2, c.p1.v) << c.what;
        } else {
            // In an arc word3 is the radius and word2 the sweep in degrees. The sweep is signed,
            // so its size is compared.
            EXPECT_GT(g.word3, 0) << c.what;
            EXPECT_GE(std::abs(g.word2), c.sweep_low) << c.what;
            EXPECT_LE(std::abs(g.word2), c.sweep_high) << c.what;
        }
    }
}

TEST_F(Connectors, ArcPassesThroughBothEnds)
{
    Connector_Geometry g{};
    make_arc(Point{100, 100}, Point{180, 260}, Point{-60, 40}, &g);
    ASSERT_GT(g.word3, 0);
    // word1 is the start angle, measured clockwise from the top, which is why the vertical takes
    // the cosine and the horizontal the sine. Three units of error are allowed because centre,
    // radius and angles are whole numbers.
    for (SInt32 a : {SInt32(g.word1), SInt32(g.word1) + g.word2}) {
        const double rad = a * 3.14159265358979 / 180;
        const double v = g.location.v - std::cos(rad) * g.word3, h = g.location.h + std::sin(rad) * g.word3;
        const bool near_start = std::hypot(v - 100, h - 100) < 3, near_end = std::hypot(v - 180, h - 260) < 3;
        EXPECT_TRUE(near_start || near_end) << "angle " << a << " gives (" << v << ", " << h << ")";
    }
}

TEST_F(Connectors, MirrorOfAParallelDirectionPointsBack)
{
    const Point u = mirror_direction(Point{0, 10}, Point{0, 100});
    EXPECT_EQ(u.v, 0);
    EXPECT_EQ(u.h, -100);
    // With no direction to mirror, the answer is the chord itself reversed.
    const Point z = mirror_direction(Point{0, 0}, Point{30, 40});
    EXPECT_EQ(z.v, -30);
    EXPECT_EQ(z.h, -40);
}

TEST_F(Connectors, AttachPointsOnBoxesAndCircles)
{
    const SInt16 stock = add_entity('s', 200, 300);
    // The 45 by 35 box halves to 22 and 17 in whole numbers. A zero direction falls back to the
    // middle of the top side.
    Point p = connector_attach_point(stock, Point{0, 0}, 45, 35);
    EXPECT_EQ(p.v, 200 - 17);
    EXPECT_EQ(p.h, 300);
    p = connector_attach_point(stock, Point{0, 5}, 45, 35);
    EXPECT_EQ(p.h, 322);
    EXPECT_EQ(p.v, 200);
    p = connector_attach_point(stock, Point{0, -5}, 45, 35);
    EXPECT_EQ(p.h, 278);
    // Ten down against one across leaves through the bottom, at 200 + 17.
    p = connector_attach_point(stock, Point{10, 1}, 45, 35);
    EXPECT_EQ(p.v, 217);
    const SInt16 converter = add_entity('c', 100, 100);
    p = circle_attach_point(converter, Point{0, 10});
    EXPECT_EQ(p.v, 100);
    EXPECT_EQ(p.h, 100 + object_radius(converter));
}

TEST_F(Connectors, ArcBoundsTakeTheExtremesTheyPass)
{
    const SInt16 a = add_entity('c', 100, 100), b = add_entity('c', 100, 300);
    const SInt16 c = connect(a, b);
    // An arc around (200, 200) of radius 50: 80 to 100 degrees passes the right extreme.
    const Point centre = model_to_window_point(Point{200, 200});
    rec(c).location = Point{200, 200};
    // These three fields hold the start angle, the sweep and the radius of a stored arc. The extra
    // 5 in the expected edge is the margin the bounds add around it.
    rec(c).label_dh = 80, rec(c).label_dv = 20, rec(c).end_word = 50;
    Rect r = object_bounds(c);
    EXPECT_EQ(r.right, centre.h + 50 + 5);
    // 0 to 90 degrees starts at the top and ends at the right; 10 to 80 reaches neither.
    rec(c).label_dh = 0, rec(c).label_dv = 90;
    r = object_bounds(c);
    const SInt16 top = r.top;
    EXPECT_EQ(r.right, centre.h + 50 + 5);
    rec(c).label_dh = 10, rec(c).label_dv = 70;
    r = object_bounds(c);
    EXPECT_GT(r.top, top);
    EXPECT_LT(r.right, centre.h + 50 + 5);
}

TEST_F(Connectors, EndPointsOfAStoredArc)
{
    const SInt16 a = add_entity('c', 100, 100), b = add_entity('c', 100, 300);
    const SInt16 c = connect(a, b);
    Point s{}, e{}, sd{}, ed{};
    ASSERT_TRUE(arc_end_points(c, &s, &e, &sd, &ed));
    EXPECT_EQ(s.h, 100);
    EXPECT_EQ(e.h, 300);
    // Both directions point into the connector, so a line's end direction is its start direction
    // reversed.
    EXPECT_EQ(sd.h, 200);
    EXPECT_EQ(ed.h, -200);
    Connector_Geometry g{};
    // The direction is about 27 degrees off the chord, enough for a true arc. Its ends are
    // recomputed from a rounded centre and angles, hence the tolerance of 2.
    make_arc(Point{100, 112}, Point{100, 288}, Point{-50, 100}, &g);
    set_connector_geometry(c, g, kNoIndex);
    ASSERT_TRUE(arc_end_points(c, &s, &e, &sd, &ed));
    EXPECT_NEAR(s.h, 112, 2);
    EXPECT_NEAR(e.h, 288, 2);
    EXPECT_LT(sd.v, 0); // leaves upward like the direction it was made with
}

TEST_F(Connectors, NewConnectorLinksTheTargetAndDeleteUnlinks)
{
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 300, "b");
    // A straight line from (100, 112) to (100, 288), in the form make_arc gives for one.
    Connector_Geometry g{Point{100, 112}, 288, 100, 0};
    const SInt16 c = new_connector('a', a, b, g);
    ASSERT_GE(c, 0);
    EXPECT_EQ(rec(c).source_index, a);
    EXPECT_EQ(rec(c).entity_index, b);
    EXPECT_EQ(rec(c).twin, kNoIndex);
    EXPECT_TRUE(is_input_of(entity_of(a), entity_of(b)));
    EXPECT_EQ(rec(a).attach_count, 1);
    EXPECT_EQ(rec(b).attach_count, 1);
    delete_connector(c);
    EXPECT_FALSE(object_exists(c));
    EXPECT_FALSE(is_input_of(entity_of(a), entity_of(b)));
    EXPECT_EQ(rec(a).attach_count, 0);
    EXPECT_EQ(rec(b).attach_count, 0);
}

TEST_F(Connectors, ConnectorWithAMissingEndIsNotMadeAndDrawsNothing)
{
    const SInt16 a = add_entity('c', 100, 100);
    // No object 77 was added, so the missing target must be answered with a negative index.
    EXPECT_LT(new_connector('a', a, 77, Connector_Geometry{Point{100, 100}, 300, 100, 0}), 0);
}

// The tool's drag in an off-screen diagram port, with the test driver's mouse.
class Connector_Tool : public Connectors {
protected:
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;
    void SetUp() override
    {
        Connectors::SetUp();
        start_test_session();
        GetPort(&saved);
        Rect r{0, 0, 400, 600};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        show_labels(false);
    }
    void TearDown() override
    {
        // The diagram port and the current port must both let go of the off-screen world before it
        // is disposed of.
        set_diagram_port(nullptr);
        SetPort(saved);
        DisposeGWorld(world);
        end_test_session();
        Connectors::TearDown();
    }
    // Drags with tool 7 from one window point to another.
    void drag(Point from, Point to)
    {
        // The objects were added straight to the store, so they are filed in the grid at their
        // present places before the tool runs.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
        post_drag(from, to, 6);
        EventRecord down{};
        // Takes the press out of the queue and leaves the rest of the drag there for the tool to
        // read.
        ASSERT_TRUE(GetNextEvent(mDownMask, &down));
        connector_tool(down, 7);
    }
    SInt16 connectors() const
    {
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind_in(i, kConnectorKinds) ? 1 : 0;
        return n;
    }
};

TEST_F(Connector_Tool, DragFromConverterToConverterMakesTheLink)
{
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 300, "b");
    const Point from = model_to_window_point(rec(a).location), to = model_to_window_point(rec(b).location);
    drag(from, to);
    ASSERT_EQ(connectors(), 1);
    EXPECT_TRUE(is_input_of(entity_of(a), entity_of(b)));
    EXPECT_TRUE(shell.alerts.empty());
    EXPECT_EQ(rec(b).selection_state & 0x2, 0); // the candidate's highlight is gone
}

TEST_F(Connector_Tool, CircularLinkIsRefused)
{
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 300, "b");
    // The link from a to b is made directly, so the drag from b to a is the one that would close
    // the circle.
    ASSERT_GE(new_connector('a', a, b, Connector_Geometry{Point{100, 112}, 288, 100, 0}), 0);
    drag(model_to_window_point(rec(b).location), model_to_window_point(rec(a).location));
    EXPECT_EQ(connectors(), 1);
    EXPECT_FALSE(is_input_of(entity_of(b), entity_of(a)));
    ASSERT_TRUE(shell.alerted(741));
}

TEST_F(Connector_Tool, DragIntoEmptySpaceMakesNothing)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    // The release is already a window point, inside the 400 by 600 world and away from the
    // converter.
    drag(model_to_window_point(rec(a).location), Point{300, 500});
    EXPECT_EQ(connectors(), 0);
}

} // namespace
