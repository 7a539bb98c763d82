// Object bounds, name labels and the rectangles of selection.
#include "diagram/geometry/connector_sets.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "tests/diagram/diagram_fixture.h"

#include "toolbox/quickdraw/rect_utils.h"

#include <string>

namespace {

using Bounds = DiagramTest;

// Builds small drawings through the DiagramTest fixture, edits the object records directly with
// rec(), and compares the rectangles computed from them with literal values. Rectangles read top,
// left, bottom, right and points read v before h. At zoom 128, which is 100 %, and origin 0, a
// model h gains 25 pixels on its way to the window while v stays as it is. Body, label, route and
// arc geometry come together in object_bounds, so tests that need exact body numbers turn the
// labels off first.
TEST_F(Bounds, StockBodyAtFullSize)
{
    show_labels(false);
    SInt16 stock = add_entity('s', 100, 100, "Stock");
    rec(stock).label_place = kLabelBelow;
    // Body (83, 103, 118, 148), then the inset by -1 that every kind's bounds end with.
    EXPECT_RECT(object_bounds(stock), 82, 102, 119, 149);
    show_labels(true);
    Rect with_label = object_bounds(stock);
    EXPECT_GT(with_label.bottom, 119) << "the name below the box";
    EXPECT_LE(with_label.left, 102);
}

TEST_F(Bounds, RectangleWithLabelAtAWindowPoint)
{
    SInt16 stock = add_entity('s', 50, 75, "S"); // window (100, 50) at 100 %
    // The result already holds the extra pixel on each side. The body reaches 17 up, 18 down, 22
    // left and 23 right of its centre, so the top is 50 - 17 - 1 = 32 and the right edge 100 + 23
    // + 1 = 124.
    EXPECT_RECT(object_rect_with_label(stock), 32, 77, 69, 124);
    specs().zoom = 64;
    SInt16 box = add_entity('A', 50, 75, "A");
    Point w = model_to_window_point(object_location(box));
    // At zoom 64 the box is drawn at half size around window v 25, h 62, because 75 * 64 / 128 is
    // cut to 37 before the 25 is added. The expected rectangle is therefore (14, 49, 37, 76).
    EXPECT_RECT(container_icon_rect(box), w.v - 11, w.h - 13, w.v + 12, w.h + 14); // outset of (y-10, x-12, y+11, x+13)
}

TEST_F(Bounds, ContainerModelBoxesByKind)
{
    // An 'A' box is 50 wide and an 'S' box 40, both 40 high; model and alternate boxes agree.
    SInt16 a = add_entity('A', 100, 100, "A");
    SInt16 s = add_entity('S', 200, 100, "S");
    // The far edges lie one unit further out than the near ones: 100 - 20 - 1 = 79 at the top, but
    // 100 + 20 + 2 = 122 at the bottom.
    EXPECT_RECT(container_box_model_rect(a), 79, 74, 122, 127);
    EXPECT_RECT(container_box_model_rect(s), 179, 79, 222, 122);
    // The alternate box is placed from alt_location, so that field needs the same point as the
    // location before the two boxes can match.
    rec(s).alt_location = Point{200, 100};
    EXPECT_RECT(container_alt_box_rect(s), 179, 79, 222, 122);
}

TEST_F(Bounds, BoundsByKind)
{
    show_labels(false);
    // Circles hold one pixel more than their diameter and squares do not: radius 12 spans 88 to
    // 113 and ends as 87 to 114, while the 16 square spans 92 to 108 and ends as 91 to 109.
    struct Case { UInt8 kind; Rect expected; };
    // Every object at model (100, 100): window (100, 125) at 100 %, origin 0.
    const Case cases[] = {
        {'c', {87, 112, 114, 139}},  // radius 12 (the default converter size), then -1
        {'n', {94, 119, 107, 132}},  // radius 5, no label
        {'d', {91, 116, 109, 134}},  // 16 square
        {'D', {87, 111, 113, 139}},  // 24 square, 1 wider on each side
        {'Q', {0, 0, 0, 0}},         // not a kind: nothing
    };
    for (const Case &c : cases) {
        // Kinds listed in kEntityKinds need an entity with a name behind them; the others are bare
        // object records.
        SInt16 o = kind_in(c.kind, kEntityKinds) ? add_entity(c.kind, 100, 100, "x") : add(c.kind, 100, 100);
        EXPECT_TRUE(same_rect(object_bounds(o), c.expected))
            << c.kind << ": expected " << rect_text(c.expected) << ", got " << rect_text(object_bounds(o));
    }
}

TEST_F(Bounds, ArrayedEntitiesTakeRoomForTheirStack)
{
    show_labels(false);
    SInt16 stock = add_entity('s', 100, 100, "Stock");
    (*entity_at(entity_of(stock)))->array_kind = kArrayedEntity;
    // Growing gives (80, 100, 121, 151), and the move then brings top and left back to those of a
    // plain stock. Only the bottom and right edges end up different, by 4.
    EXPECT_RECT(object_bounds(stock), 82, 102, 123, 153); // grown by 2, moved by (2, 2)
}

TEST_F(Bounds, FlowBoundsHoldTheRouteAndTheValve)
{
    show_labels(false);
    SInt16 flow = add_entity('f', 100, 100, "flow");
    set_points(flow, {{100, 50}, {100, 150}});
    // Left and right come from the route, 75 - 7 - 1 = 67 and 175 + 7 + 1 = 183. Top and bottom
    // come from the valve, whose top edge rises while its bottom stays: 91 - 6 - 1 = 84 and 110 +
    // 1 = 111.
    Rect r = object_bounds(flow);
    // Route box (100, 75, 100, 175) grown by 7; the valve (91, 116, 110, 135) raised by 6 for a
    // horizontal pipe; then -1.
    EXPECT_RECT(r, 84, 67, 111, 183);
    rec(flow).selection_state = 1;
    specs().zoom = 8; // the tolerance (at least 1) is smaller than the grown box there
    Rect small = object_bounds(flow);
    // At zoom 8 the route shrinks from 100 pixels to 6, so comparing widths is enough to show that
    // the margin does not stay at its full size.
    EXPECT_LT(small.right - small.left, r.right - r.left);
}

TEST_F(Bounds, ConnectorArcsReachTheExtremesTheyPass)
{
    show_labels(false);
    // A connector keeps its shape in fields named for labels: with a radius in end_word, label_dh
    // is the start angle and label_dv the degrees swept. Angle 0 points up and 90 points right.
    SInt16 c = add('a', 100, 100);
    rec(c).source_index = add('c', 0, 0);
    rec(c).entity_index = add('c', 0, 0);
    // Centre (100, 100) -> window (100, 125); radius 50.
    rec(c).label_dh = 80;  // start angle
    rec(c).label_dv = 20;  // over 20 degrees: passes 90
    rec(c).end_word = 50;
    Rect r = object_bounds(c);
    EXPECT_EQ(r.right, 125 + 50 + 4 + 1) << "reaches the right extreme";
    rec(c).label_dh = 10;
    rec(c).label_dv = 80;
    // The arc never crosses 0, so its highest point is its start: 50 * cos(10°) is 49.2, cut to
    // 49.
    EXPECT_EQ(object_bounds(c).top, 100 - 49 - 5) << "from 10 to 90 degrees the top is the start point's";
    rec(c).label_dh = -10;
    rec(c).label_dv = 20;
    EXPECT_EQ(object_bounds(c).top, 100 - 50 - 5) << "passing 0 reaches the top";
    rec(c).label_dh = 0;
    rec(c).label_dv = 90;
    EXPECT_EQ(object_bounds(c).right, 125 + 50 + 5) << "the end point at 90 lies on the extreme already";
    rec(c).label_dh = 120; // straight: from the location to (h 120, v 40)
    rec(c).label_dv = 40;
    // With no radius the same two fields are read as the end point in model units, so h 120
    // becomes 145 in the window and v stays 40.
    rec(c).end_word = 0;
    EXPECT_RECT(object_bounds(c), 40 - 5, 125 - 5, 100 + 5, 145 + 5);
}

TEST_F(Bounds, LongNamesBreakNearTheMiddleOrAfter32Characters)
{
    // The break position is the index where the second line starts, and 0 means the name stays on
    // one line. A name of exactly 32 characters still fits.
    EXPECT_EQ(label_break_position(std::string(40, 'x')), 32);
    EXPECT_EQ(label_break_position(std::string(32, 'x')), 0);
    std::string spaced = "birth rate of the population in towns"; // 37 characters
    SInt16 b = label_break_position(spaced);
    EXPECT_EQ(spaced[size_t(b) - 1], ' ');
    // Breaks after a space are possible at 6, 11, 14, 18, 29 and 32; the two limits leave 11, 14
    // and 18, those nearer the middle.
    EXPECT_GT(b, 10);
    EXPECT_LT(b, 28);
    EXPECT_EQ(label_break_position("one\rtwo"), 4);
    SInt16 line = diagram_line_height();
    EXPECT_EQ(text_height_lines("one"), line);
    EXPECT_EQ(text_height_lines("one\rtwo"), 2 * line);
    EXPECT_EQ(text_height_lines("one\rtwo\rthree"), 3 * line);
    EXPECT_EQ(text_height_lines("one\rtwo\rthree\rfour"), 3 * line) << "never more than three lines";
    EXPECT_EQ(label_text_span_width("abc", 1, 1), 1) << "a span of none";
}

TEST_F(Bounds, LabelsAreCutAndShowUnderscoresAsSpaces)
{
    std::string name(90, 'n');
    // The underscore sits at index 3, well inside the 70 characters that are kept, so the cut
    // cannot remove it.
    name[3] = '_';
    SInt16 stock = add_entity('s', 100, 100, name.c_str());
    Label_Text text;
    ASSERT_TRUE(label_text(stock, &text));
    EXPECT_EQ(text.length, 70);
    EXPECT_EQ(text.view()[3], ' ');
    // A cloud has no entity and so no name: the text call answers false and the label rectangle is
    // empty.
    SInt16 cloud = add('d', 0, 0);
    EXPECT_FALSE(label_text(cloud, &text));
    EXPECT_TRUE(same_rect(name_label_rect(cloud, 10), Rect{0, 0, 0, 0}));
}

TEST_F(Bounds, NoLabelsBelowTextSizeThree)
{
    SInt16 stock = add_entity('s', 100, 100, "A long name for a stock");
    show_labels(true);
    specs().zoom = 32; // size 9 at 25 % is 2
    set_diagram_font();
    EXPECT_LT(diagram_text_size(), 3);
    Rect body = object_rect_with_label(stock);
    Rect r = object_bounds(stock);
    // The label is dropped from the bounds although labels are switched on, because the text size
    // alone rules it out.
    EXPECT_EQ(r.bottom, body.bottom) << "the box only";
}

TEST_F(Bounds, LabelBelowStoresItsOffsets)
{
    SInt16 stock = add_entity('s', 100, 100, "Stock");
    rec(stock).label_place = kLabelBelow;
    // The second argument is the distance from the object's centre to its edge. The call also
    // writes label_dh and label_dv back into the record, which the next checks rely on.
    Rect r = name_label_rect(stock, 17);
    EXPECT_EQ(r.top, 100 + 17 + 5 + 1);
    EXPECT_EQ(rec(stock).label_dh, 0);
    EXPECT_GE(rec(stock).label_dv, 23);
    rec(stock).label_place = kLabelAbove;
    r = name_label_rect(stock, 17);
    // Above the object the gap is 17 + 5 = 22, without the extra 1 that is added below it.
    EXPECT_EQ(r.bottom, 100 - 22);
    EXPECT_EQ(rec(stock).label_dv, -22);
    rec(stock).label_place = 7; // not a placement
    EXPECT_TRUE(same_rect(name_label_rect(stock, 17), Rect{0, 0, 0, 0}));
}

TEST_F(Bounds, FlowLabelFollowsItsValveTurningOnce)
{
    SInt16 flow = add_entity('f', 100, 100, "flow");
    set_points(flow, {{100, 50}, {100, 150}}); // horizontal
    rec(flow).label_place = kLabelOverPoint;
    rec(flow).label_dv = -20;
    // Called for its effect on label_dv; the returned rectangle is not needed. The first call with
    // a horizontal pipe must leave the offset alone.
    name_label_rect(flow, 9);
    EXPECT_EQ(rec(flow).label_dv, -20);
    set_points(flow, {{50, 100}, {150, 100}}); // vertical
    name_label_rect(flow, 9);
    EXPECT_EQ(rec(flow).label_dv, -14) << "down by 6";
    // A second call with the same direction must not add 6 again, or the label would creep away
    // each time the bounds are computed.
    name_label_rect(flow, 9);
    EXPECT_EQ(rec(flow).label_dv, -14) << "once";
    set_points(flow, {{100, 50}, {100, 150}});
    name_label_rect(flow, 9);
    EXPECT_EQ(rec(flow).label_dv, -20) << "back";
}

TEST_F(Bounds, NubsStayEightPixelsAtEveryZoom)
{
    SInt16 stock = add_entity('s', 300, 300, "Stock");
    for (SInt16 zoom : {8, 64, 128, 384, 1536}) {
        specs().zoom = zoom;
        set_diagram_font();
        const Object_Nubs &n = compute_object_nubs(stock);
        Rect inner = object_bounds(stock);
        InsetRect(&inner, 8, 8);
        for (const Rect &nub : n.nub) {
            EXPECT_EQ(nub.right - nub.left, 8) << zoom;
            EXPECT_EQ(nub.bottom - nub.top, 8) << zoom;
        }
        // Nub 0 fills the bottom left corner of the bounds and nub 2 the top right one, each
        // touching the inset rectangle at its corner.
        EXPECT_EQ(n.nub[0].top, inner.bottom);
        EXPECT_EQ(n.nub[0].right, inner.left);
        EXPECT_EQ(n.nub[2].bottom, inner.top);
        EXPECT_EQ(n.nub[2].left, inner.right);
    }
}

TEST_F(Bounds, DeviceFramesAreAskedOfTheDevicesAtTheirSizes)
{
    SInt16 slider = add('J', 100, 100), knob = add('@', 100, 100);
    EXPECT_RECT(object_rect_with_label(slider), 0, 0, 0, 0) << "no devices yet";
    device_geometry().device_frame_rect = [](SInt16, SInt16 width, SInt16 height) {
        return Rect{0, 0, height, width};
    };
    EXPECT_RECT(object_rect_with_label(slider), 0, 0, 39, 193) << "a slider is 193 wide and 39 high";
    EXPECT_RECT(object_rect_with_label(knob), 0, 0, 78, 86);
    // A device's bounds are its frame unchanged, without the extra pixel that the drawn kinds get.
    EXPECT_RECT(object_bounds(slider), 0, 0, 39, 193);
}

TEST_F(Bounds, TextBlockNameIsItsTextArea)
{
    SInt16 block = add('t', 0, 0);
    rec(block).frame = Rect{10, 20, 60, 120};
    Rect bounds = object_bounds(block);
    // The frame is (10, 45, 60, 145) in the window, and the bounds add 8 on each side for the
    // border.
    EXPECT_RECT(bounds, 2, 37, 68, 153);
    EXPECT_RECT(object_name_rect(block), 10, 45, 60, 145);
}

TEST_F(Bounds, MarkedRegionOnlyForHollowObjects)
{
    SInt16 sector = add('g', 0, 0);
    rec(sector).frame = Rect{10, 10, 100, 100};
    rec(sector).flag_word = 0; // closed: a new sector is made open
    EXPECT_EQ(object_marked_region(sector, Rect{0, 0, 200, 200}, false), nullptr);
    rec(sector).flag_word = 0x5;
    RgnHandle ring = object_marked_region(sector, Rect{0, 0, 200, 200}, false);
    ASSERT_NE(ring, nullptr);
    // The region covers the rectangle passed in with the inside of the frame cut out; (5, 5) lies
    // outside the frame but still within that rectangle.
    EXPECT_TRUE(PtInRgn(Point{5, 5}, ring));
    EXPECT_FALSE(PtInRgn(Point{50, 60}, ring)) << "inside the frame";
    // The region belongs to the caller, who has to dispose of it.
    DisposeRgn(ring);
}

TEST_F(Bounds, CachedBoundsIgnoreZoomAndScroll)
{
    SInt16 stock = add_entity('s', 400, 500, "Stock");
    cache_object_bounds(stock);
    Rect at_full = rec(stock).bounds;
    specs().zoom = 384;
    set_origin(96, 200);
    set_diagram_font();
    // The cached rectangle is in model units. If it followed the view, zooming or scrolling would
    // leave objects filed in the wrong grid cells.
    cache_object_bounds(stock);
    EXPECT_TRUE(same_rect(rec(stock).bounds, at_full)) << rect_text(rec(stock).bounds) << " " << rect_text(at_full);
    EXPECT_EQ(current_zoom(), 384) << "the zoom is put back";
}

} // namespace
