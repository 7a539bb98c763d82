// The object table and the accessors of location, frame, pipe route and connector arc sets.
#include "diagram/geometry/connector_sets.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/geometry/pipe_geometry.h"
#include "tests/diagram/diagram_fixture.h"

namespace {

using ObjectTable = DiagramTest;

TEST_F(ObjectTable, OnlyLiveSlotsExist)
{
    SInt16 a = add('s', 10, 10);
    SInt16 b = add('c', 20, 20);
    // The first of two objects is deleted, so its slot stays as a hole below the slot count and
    // has to be told apart from a live one.
    delete_drawing_object(layer(), a);
    EXPECT_FALSE(object_exists(-1));
    EXPECT_FALSE(object_exists(a)) << "a freed slot";
    EXPECT_TRUE(object_exists(b));
    // Slots are numbered from 0, so the slot count itself is the first index out of range.
    EXPECT_FALSE(object_exists(SInt16(specs().object_slot_count))) << "the slot count";
    // Without a current drawing no index is valid, and a location is answered as unset, with -1.
    set_drawing_model(nullptr);
    EXPECT_FALSE(object_exists(b)) << "no current drawing";
    EXPECT_EQ(object_location(b).h, -1);
    set_drawing_model(layer());
}

TEST_F(ObjectTable, KindTableNamesEveryKindOnce)
{
    // The sets are the complete list for a kind: the test also fails if the kind belongs to a set
    // that is not named in its row.
    struct Case { UInt8 kind; UInt32 sets; Object_Shape shape; };
    const Case cases[] = {
        {'s', kStockKinds | kStockLikeKinds | kEntityKinds, Object_Shape::box},
        {'A', kStockLikeKinds | kContainerKinds | kEntityKinds, Object_Shape::container},
        {'S', kContainerKinds | kEntityKinds, Object_Shape::container},
        {'y', kFlowKinds | kPipeKinds | kEntityKinds, Object_Shape::pipe_and_valve},
        {'C', kPipeKinds | kProcessPipeKinds, Object_Shape::pipe},
        {'h', kConverterKinds | kCircleKinds | kEntityKinds, Object_Shape::circle},
        {'i', kConnectorKinds, Object_Shape::arc},
        {'g', kFrameKinds | kEntityKinds, Object_Shape::titled_frame},
        {'H', kFrameKinds | kDeviceKinds, Object_Shape::frame},
        {'@', kDeviceKinds, Object_Shape::device},
        {'R', 0, Object_Shape::device},
    };
    const UInt32 named = kFlowKinds | kPipeKinds | kProcessPipeKinds | kConverterKinds | kStockKinds | kStockLikeKinds |
                         kContainerKinds | kConnectorKinds | kFrameKinds | kDeviceKinds | kEntityKinds;
    for (const Case &c : cases) {
        // The loop ends at the first bit that none of the sets uses. It therefore relies on the
        // sets taking consecutive bits from bit 0; a set above a gap would not be checked.
        for (UInt32 bit = 1; bit & named; bit <<= 1) {
            EXPECT_EQ(kind_in(c.kind, bit), (c.sets & bit) != 0) << c.kind << " set bit " << bit;
        }
        EXPECT_EQ(kind_shape(c.kind), c.shape) << c.kind;
    }
    int letters = 0;
    // The counter is an int because a UInt8 would wrap from 255 to 0 and the loop would not end.
    for (int k = 0; k < 256; ++k)
        letters += is_object_kind(UInt8(k));
    // A kind added to the table or taken out of it changes this count.
    EXPECT_EQ(letters, 39);
    EXPECT_FALSE(is_object_kind('Q'));
    EXPECT_EQ(kind_shape('Q'), Object_Shape::none);
    // Kinds with a model entity are exactly the store's.
    for (int k = 0; k < 256; ++k) {
        if (is_object_kind(UInt8(k))) {
            EXPECT_EQ(kind_in(UInt8(k), kEntityKinds), kind_has_entity(UInt8(k))) << char(k);
        }
    }
}

TEST_F(ObjectTable, ExpandedModeMovesOnlyTheAlternateLocation)
{
    SInt16 stock = add('s', 100, 100);
    expand_containers(true);
    // In expanded mode the new place is written to alt_location, and object_location reads it from
    // there. The normal location stays at 100, 100 and shows again when the mode ends.
    set_object_location(stock, Point{200, 300});
    EXPECT_EQ(rec(stock).location.h, 100);
    EXPECT_EQ(rec(stock).alt_location.h, 300);
    EXPECT_EQ(object_location(stock).v, 200);
    expand_containers(false);
    EXPECT_EQ(object_location(stock).h, 100) << "back at its old place";
    view_mode = 1; // outside the model layer nothing uses the alternate geometry
    expand_containers(true);
    EXPECT_EQ(object_location(stock).h, 100);
}

TEST_F(ObjectTable, UnsetCoordinatesAndConnectorsKeepTheirPlace)
{
    SInt16 stock = add('s', 100, 100);
    // One coordinate of -1 is enough to make a point unset, so both calls are ignored as a whole
    // and 5 is not stored either.
    set_object_location(stock, Point{-1, 5});
    set_object_location(stock, Point{5, -1});
    EXPECT_EQ(rec(stock).location.v, 100);
    EXPECT_EQ(rec(stock).location.h, 100);
    SInt16 c = connect(stock, add('c', 10, 10));
    Point before = rec(c).location;
    // A connector does not take a place through this call, even when the point is valid.
    set_object_location(c, Point{1, 1});
    EXPECT_EQ(rec(c).location.h, before.h);
}

TEST_F(ObjectTable, SectorResizedInNormalModeKeepsItsAlternateCorner)
{
    SInt16 sector = add('g', 0, 0);
    rec(sector).frame = Rect{0, 0, 100, 100};
    store_alternate_frame(&rec(sector), Rect{50, 60, 150, 160});
    // The resize carries over to the alternate frame by size and not by place. The new frame is
    // 200 high and 300 wide, so the alternate one runs from its old corner 50, 60 to 250, 360.
    set_object_frame_rect(sector, Rect{0, 0, 200, 300});
    Rect alt = alternate_frame(&rec(sector));
    EXPECT_RECT(alt, 50, 60, 250, 360);
    expand_containers(true);
    EXPECT_RECT(object_frame_rect(sector), 50, 60, 250, 360);
    // An edge of -1 makes the whole rectangle unset, so the frame keeps its old value.
    set_object_frame_rect(sector, Rect{1, 2, 3, -1}); // ignored
    EXPECT_RECT(object_frame_rect(sector), 50, 60, 250, 360);
}

TEST_F(ObjectTable, AliasFlowReportsItsLocationButNoRoute)
{
    SInt16 flow = add('f', 40, 50);
    set_points(flow, {{40, 10}, {40, 90}});
    SInt16 alias = add('f', 70, 80);
    rec(alias).alias_flag = 1;
    // As with other aliases, entity_index holds the index of the repeated object.
    rec(alias).entity_index = flow;
    Pipe_Geometry g{};
    // The result is -1, yet the location is filled in, so a caller must look at the point count
    // before using the route. The segment direction below, in contrast, is taken from the repeated
    // flow.
    EXPECT_EQ(get_pipe_geometry(alias, &g), -1);
    EXPECT_EQ(g.location.h, 80);
    EXPECT_EQ(g.point_count, 0);
    EXPECT_EQ(g.points, nullptr);
    EXPECT_EQ(object_segment_direction(alias, 1), 1) << "the route of the flow it repeats";
    EXPECT_EQ(get_pipe_geometry(flow, &g), 0);
    EXPECT_EQ(g.point_count, 2);
}

TEST_F(ObjectTable, RouteHeldShortUsesThePointsItHolds)
{
    SInt16 flow = add('f', 40, 50);
    set_points(flow, {{40, 10}, {40, 90}});
    // The stored count is not trusted: the number of points is limited to what the size of the
    // handle allows, here 2 and not 50.
    rec(flow).pipe_point_count = 50; // more than the handle holds
    Pipe_Geometry g{};
    get_pipe_geometry(flow, &g);
    EXPECT_EQ(g.point_count, 2);
    // Copies the route into the alternate fields, which for a flow are text for the points and
    // face for their count. The copy is sized by the 2 real points.
    sync_pipe_geometry(flow);
    EXPECT_EQ(rec(flow).face, 2);
    EXPECT_EQ(GetHandleSize(rec(flow).text), Size(2 * sizeof(Point)));
}

TEST_F(ObjectTable, SegmentDirectionsAndTheValveSegment)
{
    SInt16 flow = add('f', 0, 0);
    // Directions run clockwise: 0 is up, 1 right, 2 down and 3 left, with v growing downwards.
    // From 10, 90 to 10, 10 only h falls, which gives 3. A route of one vertical segment has no
    // next one, so the valve stays on segment 1.
    struct Case { std::initializer_list<Point> points; SInt16 segment, direction, middle; };
    const Case cases[] = {
        {{{10, 10}, {10, 90}}, 1, 1, 1},
        {{{10, 90}, {10, 10}}, 0, 3, 1},           // segment 0 counts as 1
        {{{90, 10}, {10, 10}}, 1, 0, 1},
        {{{10, 10}, {10, 50}, {90, 50}}, 2, 2, 1}, // segment 1 is horizontal: it carries the valve
        {{{10, 10}, {50, 10}, {50, 90}}, 1, 2, 2}, // segment 1 is vertical: the next one does
    };
    for (const Case &c : cases) {
        set_points(flow, c.points);
        Pipe_Geometry g{};
        get_pipe_geometry(flow, &g);
        EXPECT_EQ(pipe_segment_direction(g, c.segment), c.direction);
        EXPECT_EQ(pipe_middle_segment(g), c.middle);
    }
    EXPECT_EQ(object_segment_direction(add('s', 0, 0), 1), 4) << "not a pipe";
}

TEST_F(ObjectTable, ConnectorGeometryOfAConverterIsUnset)
{
    // The fields start at 5, so the -1 found below must have been written by the call although it
    // failed.
    Connector_Geometry g{Point{5, 5}, 5, 5, 5};
    EXPECT_EQ(get_connector_geometry(add('c', 0, 0), &g), -1);
    EXPECT_EQ(g.location.v, -1);
    EXPECT_EQ(g.location.h, -1);
    EXPECT_EQ(g.word1, -1);
    EXPECT_EQ(g.word3, -1);
}

// One row of the arc-set rule: where the ends lie, who moved, what comes out.
enum Place { kOut, kOpen, kClosed };
// The digits in own and twin are set numbers: 1 stands for location, 2 for alt_location and 3 for
// arc3_location. An empty string means that nothing was made stale.
struct Set_Case {
    const char *row;
    bool mode;
    Place target, source;
    bool same_box;
    char moved;         // 't', 's' or '-' (a plain query)
    bool source_box_selected, target_box_selected;
    bool both_alt;
    int set;
    const char *own;    // sets of the connector made stale, e.g. "23"
    const char *twin;   // sets of its twin made stale
};

class ConnectorSets : public DiagramTest {
protected:
    // Makes the open or the closed box when it is first needed and returns the same one
    // afterwards; kOut gives kNoIndex. Bit 0x1 of flag_word marks a box as compressed, which is
    // what closed means here.
    SInt16 box_for(Place p, SInt16 *open_box, SInt16 *closed_box)
    {
        if (p == kOut)
            return kNoIndex;
        SInt16 &box = p == kOpen ? *open_box : *closed_box;
        if (box < 0) {
            box = add('S', 500, 500);
            rec(box).flag_word = p == kOpen ? 0 : 1;
        }
        return box;
    }
    // Makes a converter and, unless it is to lie outside, files it in the given box.
    SInt16 end_in(Place p, SInt16 box)
    {
        SInt16 o = add('c', 100, 100);
        if (p != kOut) {
            rec(o).in_container = 1;
            rec(o).container_index = box;
        }
        return o;
    }
    // Lists the unset sets as digits in rising order, so the result can be compared directly with
    // the strings of a row.
    std::string stale(SInt16 c)
    {
        std::string s;
        if (!point_is_set(rec(c).location))
            s += '1';
        if (!point_is_set(rec(c).alt_location))
            s += '2';
        if (!point_is_set(rec(c).arc3_location))
            s += '3';
        return s;
    }
};

// Row "out, open box" as an example: the target lies outside, the source in an open box, and the
// target moved. Set 3 is chosen, the connector loses set 2 and its twin loses sets 1 and 2. The
// rows in normal mode all choose set 1; there just the stale sets differ.
TEST_F(ConnectorSets, EachRowOfTheRule)
{
    const Set_Case cases[] = {
        {"out, out", true, kOut, kOut, false, 's', false, false, false, 2, "1", "3"},
        {"out, out, both with alternate places", true, kOut, kOut, false, 's', false, false, true, 2, "", "3"},
        {"out, open box", true, kOut, kOpen, false, 't', false, false, false, 3, "2", "12"},
        {"out, open box, source moved", true, kOut, kOpen, false, 's', false, false, false, 3, "", "2"},
        {"out, closed box", true, kOut, kClosed, false, 't', false, false, false, 2, "3", "12"},
        {"out, closed box, box selected", true, kOut, kClosed, false, 's', true, false, false, 2, "3", "12"},
        {"same box", true, kClosed, kClosed, true, 't', false, false, false, 1, "", ""},
        {"closed, open", true, kClosed, kOpen, false, 't', false, false, false, 3, "2", "12"},
        {"closed, open, source moved", true, kClosed, kOpen, false, 's', false, false, false, 3, "", "2"},
        {"open, open, source moved", true, kOpen, kOpen, false, 's', false, false, false, 2, "", "3"},
        {"open, open, source box selected", true, kOpen, kOpen, false, 's', true, false, false, 2, "1", "23"},
        {"open, open, target moved", true, kOpen, kOpen, false, 't', false, false, false, 2, "1", ""},
        {"open, open, target moved, its box selected", true, kOpen, kOpen, false, 't', false, true, false, 2, "1", "23"},
        {"closed, closed", true, kClosed, kClosed, false, 's', false, false, false, 2, "3", "12"},
        {"open, closed", true, kOpen, kClosed, false, 's', false, false, false, 1, "2", "23"},
        {"open, closed, target moved", true, kOpen, kClosed, false, 't', false, false, false, 1, "2", ""},
        {"open box, out", true, kOpen, kOut, false, 's', false, false, false, 3, "", "2"},
        {"open box, out, target moved", true, kOpen, kOut, false, 't', false, false, false, 3, "", ""},
        {"closed box, out", true, kClosed, kOut, false, 't', false, false, false, 2, "", "3"},
        {"normal mode, target out", false, kOut, kClosed, false, 't', false, false, false, 1, "23", "123"},
        {"normal mode, target inside, source out", false, kClosed, kOut, false, 't', false, false, false, 1, "2", "3"},
        {"normal mode, target inside, source inside", false, kClosed, kClosed, false, 't', false, false, false, 1, "", ""},
        {"a plain query", true, kOut, kOut, false, '-', false, false, false, 2, "", ""},
    };
    for (const Set_Case &c : cases) {
        SCOPED_TRACE(c.row);
        SInt16 open_box = kNoIndex, closed_box = kNoIndex;
        SInt16 t_box = box_for(c.target, &open_box, &closed_box);
        SInt16 s_box = c.same_box ? t_box : box_for(c.source, &open_box, &closed_box);
        // Two ends in the same sort of place would share one box, because box_for hands out the
        // same box again. Unless the row asks for that, the source gets a second box of its own.
        if (!c.same_box && c.target != kOut && c.source != kOut && c.target == c.source)
            s_box = add('S', 600, 600), rec(s_box).flag_word = c.source == kOpen ? 0 : 1;
        SInt16 t = end_in(c.target, t_box), s = end_in(c.source, s_box);
        if (c.both_alt)
            rec(t).alt_location = rec(s).alt_location = Point{1, 1};
        if (c.source_box_selected && s_box >= 0)
            rec(s_box).selection_state = 0x5;
        if (c.target_box_selected && t_box >= 0)
            rec(t_box).selection_state = 0x5;
        SInt16 connector = add('a', 100, 100), twin = add('a', 100, 100);
        rec(connector).source_index = s;
        rec(connector).entity_index = t;
        rec(connector).twin = twin;
        // Both alternate sets start as set, and location is set by add, so a digit reported by
        // stale was cleared by the call under test.
        for (SInt16 x : {connector, twin})
            rec(x).alt_location = rec(x).arc3_location = Point{7, 7};
        expand_containers(c.mode);
        // A plain query passes kNoIndex as the moved object: it picks a set and makes none stale.
        SInt16 moved = c.moved == 't' ? t : c.moved == 's' ? s : kNoIndex;
        // The call both returns the set and clears the stale ones, so the records are read after
        // it.
        EXPECT_EQ(choose_connector_set(connector, moved), c.set);
        EXPECT_EQ(stale(connector), c.own);
        EXPECT_EQ(stale(twin), c.twin);
        expand_containers(false);
        // The next row builds its own objects from an empty drawing and in normal mode.
        delete_drawing_objects(layer());
    }
}

TEST_F(ObjectTable, OtherSetIsTheNextOneThatIsSet)
{
    SInt16 c = add('a', 10, 10);
    rec(c).source_index = add('c', 10, 10);
    rec(c).entity_index = add('c', 50, 50);
    rec(c).alt_location = Point{-1, -1};
    rec(c).arc3_location = Point{3, 3};
    Connector_Geometry g{};
    // Set 1 is the one in use, so the search starts at set 2. That one is unset, and the search
    // goes on to set 3; as soon as set 2 has a location, it is chosen instead.
    EXPECT_EQ(get_connector_other_geometry(c, &g), 3) << "set 2 is unset";
    rec(c).alt_location = Point{2, 2};
    EXPECT_EQ(get_connector_other_geometry(c, &g), 2);
    EXPECT_EQ(g.location.v, 2);
}

TEST_F(ObjectTable, ResettingACopiedRecordUnsetsEveryAlternateField)
{
    SInt16 c = add('a', 10, 10);
    // The reset works on a copied struct and not on a live object. The fields filled here hold
    // alternate geometry in a connector, and all of them must come back as -1, the twin included.
    diagram_struct copy = rec(c);
    copy.font = copy.justification = copy.text_length = copy.size = copy.spare_text_word = copy.text_option = 5;
    copy.face = 3;
    copy.twin = 4;
    copy.arc3_location = Point{6, 6};
    reset_alt_geometry(&copy);
    for (SInt16 word : {copy.font, copy.justification, copy.text_length, copy.size, copy.spare_text_word,
                        copy.text_option, copy.face, copy.twin})
        EXPECT_EQ(word, -1) << "0 would name object 0";
    EXPECT_EQ(copy.arc3_location.h, -1);
    EXPECT_EQ(copy.alt_location.v, -1);

    diagram_struct sector = rec(add('g', 0, 0));
    // In a sector the alternate geometry is a whole frame, which has to be valid first so that the
    // reset has something to clear.
    store_alternate_frame(&sector, Rect{0, 0, 10, 10});
    reset_alt_geometry(&sector);
    EXPECT_FALSE(rect_is_set(alternate_frame(&sector)));
    Rect none = alternate_frame(&sector);
    EXPECT_RECT(none, -1, -1, -1, -1);
}

TEST_F(ObjectTable, ClearingALiveFlowCopiesItsRoute)
{
    SInt16 flow = add('f', 40, 50);
    set_points(flow, {{40, 10}, {40, 90}});
    // For a flow in the table, clearing means starting again from the normal geometry: the
    // alternate place becomes its location, and the two points go into a handle of their own. With
    // a shared handle, a change to one route would alter the other.
    clear_alt_geometry(flow);
    EXPECT_EQ(rec(flow).alt_location.h, 50);
    EXPECT_EQ(rec(flow).face, 2);
    ASSERT_NE(rec(flow).text, nullptr);
    EXPECT_NE(rec(flow).text, rec(flow).pipe_points) << "a copy";
    SInt16 stock = add('s', 1, 1);
    rec(stock).owner_sector = 3;
    // A stock has no route to copy; its owner_sector goes back to -1.
    clear_alt_geometry(stock);
    EXPECT_EQ(rec(stock).owner_sector, -1);
}

TEST_F(ObjectTable, DrawnSourceIsTheStandInContainerOfAHiddenSource)
{
    SInt16 box = add('S', 300, 300);
    rec(box).flag_word = 1; // compressed
    SInt16 inside = add('c', 300, 300);
    rec(inside).in_container = 1;
    rec(inside).container_index = box;
    SInt16 outside = add('c', 10, 10);
    SInt16 c = add('a', 10, 10);
    rec(c).entity_index = outside;
    set_connector_source(c, outside, inside);
    EXPECT_EQ(rec(c).face, box);
    EXPECT_EQ(connector_drawn_source(c), box);
    // The drawn source is worked out from the state of the box at the time of asking, so opening
    // the box is enough and the connector need not be set again.
    rec(box).flag_word = 0; // expanded: the source itself shows
    EXPECT_EQ(connector_drawn_source(c), inside);
    // An object that is not a connector has no source, and the answer is -1.
    EXPECT_EQ(connector_drawn_source(outside), -1);
}

} // namespace
