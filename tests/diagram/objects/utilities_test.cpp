// The small object routines: radius, lock, point lists and the alternate geometry moves.
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "tests/diagram/diagram_fixture.h"

namespace {

// Checks helper routines on freshly made objects: radius, lock, flow point lists, moving and
// resetting alternate places, and the clouds at pipe ends. SetUp clears the flag word of the
// Play's preferences, because the lock results depend on an option stored there. A flow keeps its
// main route in pipe_points and its alternate one in text, and an alternate place of -1 counts as
// unset; several tests build on these two rules. The cloud test needs none of this and uses the
// plain diagram fixture.
class Utilities : public DiagramTest {
protected:
    void SetUp() override
    {
        DiagramTest::SetUp();
        // The fixture's Play, unlocked.
        prefs = prefs_for_test;
        play = locked_play;
        (*reinterpret_cast<Play_Prefs **>(prefs))->flag_word = 0;
    }
    Handle prefs = nullptr, play = nullptr;
};

TEST_F(Utilities, RadiusByKindAndConverterSize)
{
    SInt16 converter = add('c', 0, 0), container = add('S', 0, 0), port = add('n', 0, 0), stock = add('s', 0, 0);
    struct Case { SInt16 mode, converter; };
    // Only the converter follows the display mode, shrinking from 12 to 9 to 5; the other kinds
    // must give the same radius in all three modes.
    for (Case c : {Case{0, 12}, Case{1, 9}, Case{2, 5}}) {
        set_pref_display_mode(play, c.mode);
        EXPECT_EQ(object_radius(converter), c.converter) << "mode " << c.mode;
        EXPECT_EQ(object_radius(-1), c.converter) << "no object: the converter size";
        EXPECT_EQ(object_radius(container), 17);
        EXPECT_EQ(object_radius(port), 5);
        EXPECT_EQ(object_radius(stock), 9);
        // Unlike -1, the number -2 gives 9 in every mode, the same as the stock.
        EXPECT_EQ(object_radius(-2), 9);
    }
}

TEST_F(Utilities, LockOfOneObjectAndOfAll)
{
    SInt16 a = add('J', 0, 0), b = add('J', 0, 0);
    set_object_lock(b, true); // new objects are made with the bit while the option is clear
    // While the document option is clear, passing false makes object_is_locked answer true, and
    // passing true makes it answer false.
    set_object_lock(a, false);
    EXPECT_TRUE(object_is_locked(a));
    EXPECT_FALSE(object_is_locked(b));
    set_object_lock(a, true);
    EXPECT_FALSE(object_is_locked(a));
    (*reinterpret_cast<Play_Prefs **>(prefs))->flag_word = kPrefPadsLocked;
    EXPECT_TRUE(object_is_locked(b)) << "the document option locks every object";
}

TEST_F(Utilities, PointListsOfAFlowAndItsAlias)
{
    SInt16 flow = add('f', 40, 50);
    set_points(flow, {{40, 10}, {40, 90}});
    // Fills the alternate list from the main route; the checks on text below need it to hold the
    // same points.
    sync_pipe_geometry(flow);
    SInt16 count = 0;
    Handle points = nullptr;
    flow_pipe_points(flow, &count, &points);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(points, rec(flow).pipe_points);
    flow_alt_pipe_points(flow, &count, &points);
    EXPECT_EQ(points, rec(flow).text);
    // The offsets are h first, then v, and both lists move: the second point's h goes from 90 to
    // 95, and the first point's v in the alternate list from 40 to 35.
    offset_pipe_points(flow, 5, -5);
    EXPECT_EQ(reinterpret_cast<Point *>(*rec(flow).pipe_points)[1].h, 95);
    EXPECT_EQ(reinterpret_cast<Point *>(*rec(flow).text)[0].v, 35);
    // As an alias the flow reports no points at all, though its record still holds the lists.
    rec(flow).alias_flag = 1;
    flow_pipe_points(flow, &count, &points);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points, nullptr);
}

TEST_F(Utilities, OffsetMovesOnlyTheSetAlternatePlaces)
{
    SInt16 stock = add('s', 0, 0);
    // -1 marks an unset place; if it were moved like any other, it would become 9 and look set.
    offset_alternate_geometry(stock, 10, 10);
    EXPECT_EQ(rec(stock).alt_location.h, -1) << "unset stays unset";
    rec(stock).alt_location = Point{5, 5};
    offset_alternate_geometry(stock, 10, 20);
    EXPECT_EQ(rec(stock).alt_location.v, 25);
    EXPECT_EQ(rec(stock).alt_location.h, 15);
    SInt16 block = add('t', 0, 0);
    store_alternate_frame(&rec(block), Rect{0, 0, 10, 10});
    // Right by 3 and down by 4: the frame (0, 0, 10, 10) becomes top 4, left 3, bottom 14, right
    // 13.
    offset_alternate_geometry(block, 3, 4);
    EXPECT_RECT(alternate_frame(&rec(block)), 4, 3, 14, 13);
}

TEST_F(Utilities, ResetAlternateGeometryByKind)
{
    SInt16 flow = add('f', 40, 50), box = add('A', 0, 0), frame = add('P', 0, 0), connector = add('a', 0, 0),
           stock = add('s', 0, 0);
    set_points(flow, {{40, 10}, {40, 90}, {80, 90}});
    rec(box).alt_location = rec(stock).alt_location = rec(connector).alt_location = Point{7, 7};
    // A connector has a second alternate place here, and the reset must clear both.
    rec(connector).arc3_location = Point{7, 7};
    store_alternate_frame(&rec(frame), Rect{1, 1, 9, 9});
    reset_alternate_geometry();
    EXPECT_EQ(rec(box).alt_location.h, 7) << "containers keep theirs";
    EXPECT_EQ(rec(stock).alt_location.h, -1);
    EXPECT_EQ(rec(connector).alt_location.h, -1);
    EXPECT_EQ(rec(connector).arc3_location.h, -1);
    EXPECT_FALSE(rect_is_set(alternate_frame(&rec(frame))));
    // A flow is not unset but given its main geometry again: h 50 is its own location, and its
    // face now holds 3, the number of points copied into the alternate list.
    EXPECT_EQ(rec(flow).alt_location.h, 50);
    ASSERT_EQ(rec(flow).face, 3);
    EXPECT_EQ(reinterpret_cast<Point *>(*rec(flow).text)[2].v, 80);
}

} // namespace

namespace {

using EndClouds = DiagramTest;

TEST_F(EndClouds, ACloudSitsOffTheEndSegmentOfItsPipe)
{
    SInt16 flow = add_entity('f', 100, 150, "flow");
    set_points(flow, {{100, 100}, {100, 200}, {180, 200}}); // right, then down
    // True asks for the cloud at the last point and false for the one at the first. Each sits 8
    // outside its end: 180 + 8 = 188 for v at the sink, 100 - 8 = 92 for h at the source.
    SInt16 sink = make_end_cloud(flow, true);
    SInt16 source = make_end_cloud(flow, false);
    ASSERT_GE(sink, 0);
    ASSERT_GE(source, 0);
    EXPECT_EQ(rec(sink).location.v, 188) << "below the last point: the last segment runs down";
    EXPECT_EQ(rec(sink).location.h, 200);
    EXPECT_EQ(rec(source).location.h, 92) << "left of the first point";
    EXPECT_EQ(rec(sink).entity_index, flow);
    // The cloud's source_index tells which end of the flow it closes, 1 for the sink and 0 for the
    // source.
    EXPECT_EQ(rec(sink).source_index, 1);
    EXPECT_EQ(rec(source).source_index, 0);
}

} // namespace
