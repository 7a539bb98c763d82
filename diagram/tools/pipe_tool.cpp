/*
 * Turns a mouse press into a pipe: finds or makes the start object, tracks a route of right-angle
 * segments in XOR, then builds the pipe object and its links. draw_new_pipe runs that sequence and
 * hands the finished route to create_pipe_from_route. During tracking the route exists twice, as
 * the Band's vector of points and as the handle in its Pipe_Geometry, so edits to the vector must
 * be stored back before the route is drawn or measured. Centres and sizes from the pipe_end
 * functions decide where a route leaves one object and meets another. Object searches pass their
 * question through the shared g_search.
 */
#include "diagram/tools/pipe_tool.h"

#include "diagram/containers/connection_rules.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/tools/hover.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/drawing/pipe_drawing.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tools.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kMinSegment = 10;  // model units of every segment after the first
constexpr SInt16 kInsetNear = 17;   // a container's area: inset at its top and left
constexpr SInt16 kInsetFar = 29;    // and at its bottom and right
constexpr SInt16 kClampMargin = 16; // room kept at the window's edges for an end segment

// Headings 0 and 2 change v. Any other value counts as horizontal, which matches the default
// branches of the heading switches.
bool vertical(SInt16 heading) { return heading == 0 || heading == 2; }


// A container's area in model units, inset for the points of a pipe inside it.
Rect container_area(SInt16 container)
{
    // A frame under 46 units (17 + 29) on an axis comes out with its far edge before its near one,
    // so callers test each axis before clamping to it.
    Rect r = object_frame_rect(container);
    r.top = SInt16(r.top + kInsetNear);
    r.left = SInt16(r.left + kInsetNear);
    r.bottom = SInt16(r.bottom - kInsetFar);
    r.right = SInt16(r.right - kInsetFar);
    return r;
}

// Takes 32-bit values so that sums such as a centre plus a half size are compared before they are
// narrowed. The low bound is tested first.
SInt16 clamp16(SInt32 x, SInt32 lo, SInt32 hi) { return SInt16(x < lo ? lo : (x > hi ? hi : x)); }

// Works in model units. A negative or vanished container leaves the point alone, and an axis too
// small for the insets is skipped while the other is still clamped.
void clamp_to_area(Point *p, SInt16 container)
{
    if (container < 0 || !object_exists(container))
        return;
    const Rect a = container_area(container);
    if (a.right >= a.left)
        p->h = clamp16(p->h, a.left, a.right);
    if (a.bottom >= a.top)
        p->v = clamp16(p->v, a.top, a.bottom);
}

// Border width before scaling. pipe_end_box_size scales it and takes it off both sides, so style 3
// costs 10 units of width when the scale leaves lengths unchanged.
SInt16 frame_border_inset(SInt16 style)
{
    switch (style) {
    case 2: return 4;
    case 3: return 5;
    case 4: return 2;
    default: return 0;
    }
}

// The point that lies on an object's box side for a route of the heading (the side it meets).
void snap_to_side(Point *last, SInt16 object, SInt16 heading)
{
    // Only the coordinate along the heading changes; the cross position is kept as the caller set
    // it. A stock centred at v 100 has a half height of 17, so a route going up (0) ends at v 117,
    // its bottom side.
    const Point c = pipe_end_centre(object);
    const Box_Size half = pipe_end_half_size(object);
    switch (heading) {
    case 0: last->v = SInt16(c.v + half.height); break;
    case 1: last->h = SInt16(c.h - half.width); break;
    case 2: last->v = SInt16(c.v - half.height); break;
    default: last->h = SInt16(c.h + half.width); break;
    }
}

// --- The rubber band ---

struct Band {
    // Owns the points handle inside it, which the destructor frees. create_pipe_from_route makes
    // its own copy, so the pipe outlives the band.
    Pipe_Geometry g{};
    // The working copy that tracking edits. A change reaches the screen and the valve only through
    // sync().
    std::vector<Point> pts;
    UInt8 kind = 'f';
    // Whether the band is on screen now, which is whether toggle() has drawn an odd number of
    // times.
    bool drawn = false;

    // Call it while the band is erased. XOR removes the old band only if it redraws exactly the
    // same pixels, so new geometry under a visible band would leave the old one behind.
    void sync()
    {
        store_route_points(&g, pts);
        place_pipe_valve(&g);
    }
    // XOR: the same call draws and erases.
    void toggle()
    {
        // One point makes no segment, so nothing is drawn and the flag must not flip.
        if (pts.size() < 2)
            return;
        draw_pipe_and_valve(g, kind, 0, kNoIndex);
        drawn = !drawn;
    }
    void erase()
    {
        if (drawn)
            toggle();
    }
    void show()
    {
        if (!drawn)
            toggle();
    }
    ~Band()
    {
        if (g.points)
            DisposeHandle(g.points);
    }
};

// Reduces the container flag to 0 or 1. A missing object counts as outside.
SInt16 object_level(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && o->in_container ? SInt16(1) : SInt16(0);
}

// What an end-box search asks of the objects under a window point: the first in slot order
// whose end box holds it at the level, other than `start`; as a target, also one the connection
// rule accepts as the sink of a flow from `start` (process frames always qualify).
struct End_Search {
    SInt16 level = 0;
    SInt16 start = kNoIndex;
    bool as_target = false;
};
// Refilled by end_object_at before each search, because end_hit receives nothing but a point and a
// slot. Calling end_hit by another route would test against the previous question.
End_Search g_search;

// The zero test comes first because strchr also finds the string's terminator, so a kind of 0
// would otherwise match.
bool end_kind(UInt8 kind) { return kind && std::strchr("APlqsz", kind) != nullptr; }

bool end_hit(Point window_point, SInt16 i)
{
    if (i == g_search.start || !point_in_pipe_end_box(i, window_point, g_search.level))
        return false;
    if (!g_search.as_target || object_kind(i) == 'P')
        return true;
    return pipe_connection_allowed(entity_index_of_object(g_search.start), kNoIndex, entity_index_of_object(i), false,
                                   g_search.level);
}

SInt16 end_object_at(Point window_point, SInt16 start, SInt16 level, bool as_target)
{
    g_search = End_Search{level, start, as_target};
    bool walked = false;
    const SInt16 found = first_grid_object_at(window_point, end_kind, end_hit, &walked);
    // A completed grid walk is final even when it found nothing; the slot scan below runs only
    // when there was no walk.
    if (walked)
        return found;
    for (SInt16 i = 0, n = object_slot_end(); i < n; ++i) // no grid: every slot
        if (end_hit(window_point, i))
            return i;
    return kNoIndex;
}

SInt16 target_at(Point window_point, SInt16 start, SInt16 level) { return end_object_at(window_point, start, level, true); }

// The layer outranks the tool: in view mode 1 even kToolFlowB gives 'F'. In the model layer
// kToolFlowB gives 'b' whatever the default is.
UInt8 drawn_kind(SInt16 tool)
{
    if (svc_view_mode() == 1)
        return tool == kToolProcessPipe ? UInt8('C') : UInt8('F');
    if (tool == kToolFlowB)
        return 'b';
    return biflow_default() ? UInt8('b') : UInt8('f');
}

// A pipe that is not kept goes with its flow entity.
void discard_pipe(SInt16 pipe)
{
    // The entity index is read from the object, so it must be fetched before the object is
    // disposed.
    const SInt16 flow = entity_index_of_object(pipe);
    svc_dispose_diagram_object(pipe);
    if (entity_index_valid(flow))
        delete_entity(flow);
}

// Undoes what a pipe that could not get its links had made.
void abandon_pipe(SInt16 pipe, SInt16 start, SInt16 end, SInt16 source, SInt16 sink, SInt16 made_cloud)
{
    // Callers pass kNoIndex for a link they have not tried yet, so only links that may exist are
    // removed. Links go first, then the clouds, then the pipe with its flow, and the alert comes
    // once all is undone.
    const SInt16 flow = entity_index_of_object(pipe);
    if (entity_index_valid(flow)) {
        if (entity_index_valid(source))
            remove_out_link(flow, source);
        if (entity_index_valid(sink))
            remove_in_link(flow, sink);
    }
    if (made_cloud >= 0)
        svc_dispose_diagram_object(made_cloud);
    // This also removes the cloud draw_new_pipe made for the press, which is why that function
    // checks that its cloud still exists afterwards.
    if (object_kind(start) == 'd')
        svc_dispose_diagram_object(start);
    (void)end;
    discard_pipe(pipe);
    diagram_alert(11);
}

} // namespace

// --- End boxes ---

Box_Size pipe_end_box_size(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return Box_Size{0, 0};
    switch (o->kind) {
    case 'A': return Box_Size{50, 40};
    case 'l': case 'q': case 's': case 'z': return Box_Size{45, 35};
    case 'd': return Box_Size{16, 16};
    case 'P': {
        const Rect frame = object_frame_rect(object);
        const Rect title = frame_title_rect(object);
        const SInt16 inset = SInt16(scale_length(frame_border_inset(o->text_option)));
        const SInt16 w = SInt16(frame.right - frame.left - 2 * inset);
        // Reduces to frame.bottom - title.bottom less both borders. With the frame's bottom at
        // 200, a title from 20 to 36 and an inset of 4, the height is 200 - 20 - 16 - 8 = 156.
        const SInt16 h = SInt16(frame.bottom - title.top - (title.bottom - title.top) - 2 * inset);
        // A frame smaller than its title and borders gives 0 rather than a negative size, which
        // would swap the sides derived from it.
        return Box_Size{std::max<SInt16>(w, 0), std::max<SInt16>(h, 0)};
    }
    default: return Box_Size{0, 0};
    }
}

// A 45 x 35 stock gives 22 x 17, so sides placed from the centre span 44 x 34. Code that places or
// compares ends should use these halves to agree with snap_to_side.
Box_Size pipe_end_half_size(SInt16 object)
{
    const Box_Size full = pipe_end_box_size(object);
    return Box_Size{SInt16(full.width / 2), SInt16(full.height / 2)};
}

Point pipe_end_centre(SInt16 object)
{
    // The location stands unless process_frame_centre replaces it.
    Point c = object_location(object);
    process_frame_centre(object, &c);
    return c;
}

bool point_in_pipe_end_box(SInt16 object, Point window_point, SInt16 level)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->alias_flag || !o->story_shown || !o->kind || !std::strchr("APlqsz", o->kind))
        return false;
    // Both sides are reduced to 0 or 1, so any nonzero level, such as the value of
    // containers_expanded(), means inside a container.
    if ((o->in_container ? 1 : 0) != (level ? 1 : 0))
        return false;
    return svc_hit_test_object(window_point, object, true) == object;
}

// --- Route geometry ---

Point place_pipe_valve(Pipe_Geometry *route)
{
    if (!route)
        return Point{0, 0};
    const std::vector<Point> pts = route_point_list(*route);
    const Point was = route->location;
    if (pts.size() >= 2) {
        SInt16 k = pipe_middle_segment(*route);
        // Segment k runs from point k - 1 to point k, so k must stay between 1 and the last index
        // for both lookups to be in range.
        k = std::clamp<SInt16>(k, 1, SInt16(pts.size() - 1));
        const Point a = pts[size_t(k - 1)], b = pts[size_t(k)];
        const SInt16 d = pipe_segment_direction(*route, k);
        // The middle is taken along the segment and the other coordinate comes from its end: from
        // v 100 to v 60 at h 40 the valve sits at v 80, h 40. Point initialisers list v before h.
        if (vertical(d))
            route->location = Point{SInt16((a.v + b.v) / 2), b.h};
        else
            route->location = Point{b.v, SInt16((a.h + b.h) / 2)};
    } else if (pts.size() == 1) {
        route->location = pts[0];
    }
    return Point{SInt16(route->location.v - was.v), SInt16(route->location.h - was.h)};
}

// Picks the side by comparing the slope from the centre to p with the box's own diagonal. For a
// stock that is 35/45, about 0.78: a point 30 right and 20 down has slope 0.67, so the route
// leaves the right side at h + 22, with v held to + 17. Without a route or a live start it answers
// 1 and changes nothing.
SInt16 pipe_start_segment(Point p, SInt16 start, Pipe_Geometry *route, SInt16 container)
{
    if (!route || !object_exists(start))
        return 1;
    const Point c = pipe_end_centre(start);
    const Box_Size size = pipe_end_box_size(start);
    const SInt16 hw = SInt16(size.width / 2), hh = SInt16(size.height / 2);
    SInt32 dh = p.h - c.h, dv = p.v - c.v;
    if (dh == 0 && dv == 0)
        dh = -100; // on the centre: as if to the left
    // The huge value stands for a vertical line and avoids dividing by zero. A box of zero width
    // gets diagonal 0, so any vertical offset sends the route out of its top or bottom.
    const double slope = dh == 0 ? 1e100 : std::fabs(double(dv) / double(dh));
    const double box = size.width > 0 ? double(size.height) / double(size.width) : 0.0;
    Point first{};
    SInt16 heading;
    if (box >= slope) {
        first.h = SInt16(dh > 0 ? c.h + hw : c.h - hw);
        // The exit point slides along the side with p and stops at the corners.
        first.v = clamp16(p.v, c.v - hh, c.v + hh);
        heading = dh > 0 ? 1 : 3;
    } else {
        first.v = SInt16(dv > 0 ? c.v + hh : c.v - hh);
        first.h = clamp16(p.h, c.h - hw, c.h + hw);
        heading = dv > 0 ? 2 : 0;
    }
    clamp_to_area(&first, container);
    std::vector<Point> pts = route_point_list(*route);
    // Two equal points form a segment of zero length that tracking can stretch. An existing route
    // gets only its first point replaced, so the caller must realign the second one.
    if (pts.empty()) {
        pts = {first, first};
        route->location = first;
    } else {
        pts[0] = first;
    }
    store_route_points(route, pts);
    return heading;
}

void clamp_pipe_point(const Pipe_Geometry &route, SInt16 segment, Point *window_point, SInt16 container)
{
    if (!window_point)
        return;
    const SInt16 count = route.point_count;
    const SInt16 last = SInt16(count - 1);
    SInt16 mh = 0, mv = 0;
    const SInt16 margin = SInt16(scale_length(kClampMargin));
    // Tracking passes the index of the last segment, so a new route takes this branch. With an
    // unscaled margin of 16, a vertical end segment keeps 16 at the top and bottom and 8 at the
    // sides.
    if (segment <= 0 || segment >= last) {
        const bool vert = vertical(pipe_segment_direction(route, segment <= 0 ? SInt16(1) : last));
        mh = vert ? SInt16(margin / 2) : margin;
        mv = vert ? margin : SInt16(margin / 2);
    } else if (segment == 1 || segment == last - 1) {
        const bool vert = vertical(pipe_segment_direction(route, segment == 1 ? SInt16(1) : last));
        if (vert)
            mh = SInt16(margin / 2);
        else
            mv = SInt16(margin / 2);
    }
    const Rect content = current_content_rect();
    // A content area no larger than its two margins is not clamped on that axis, since the range
    // would be empty or reversed.
    if (content.right - content.left > 2 * mh)
        window_point->h = clamp16(window_point->h, content.left + mh, content.right - mh);
    if (content.bottom - content.top > 2 * mv)
        window_point->v = clamp16(window_point->v, content.top + mv, content.bottom - mv);
    // Applied after the window margins, so the container's area wins where the two disagree. The
    // area is in model units and has to be converted before it meets a window point.
    if (container >= 0 && object_exists(container)) {
        Rect a = container_area(container);
        model_to_window_rect(&a);
        if (a.right >= a.left)
            window_point->h = clamp16(window_point->h, a.left, a.right);
        if (a.bottom >= a.top)
            window_point->v = clamp16(window_point->v, a.top, a.bottom);
    }
}

bool pipe_autoscroll(const Pipe_Geometry &route, UInt8 kind, bool drawn, Point mouse)
{
    const Rect content = current_content_rect();
    if (PtInRect(mouse, &content))
        return false;
    WindowPtr window = current_drawing_window();
    const Draw_Specs *specs = current_draw_specs();
    if (!window || !specs)
        return false;
    // Bar 1 goes with horizontal overshoot and bar 2 with vertical. Part 21 is used past the right
    // or bottom edge, part 20 past the left or top. Horizontal is tested first, and one call
    // scrolls one bar at most.
    SInt16 bar = 0, part = 0;
    if (mouse.h >= content.right) {
        bar = 1, part = 21;
    } else if (mouse.h < content.left) {
        // At origin 0 there is nothing further left to show, so no bar is chosen.
        if (specs->scroll_origin.h > 0)
            bar = 1, part = 20;
    } else if (mouse.v >= content.bottom) {
        bar = 2, part = 21;
    } else if (specs->scroll_origin.v > 0) {
        // Only a mouse above the content reaches this test, as it is outside the area and the
        // other three sides have been ruled out.
        bar = 2, part = 20;
    }
    if (!bar)
        return false;
    // The pen must still be in XOR mode, and kind must be the one the band was drawn with. Erasing
    // before the scroll keeps the band's pixels from moving with the picture; the second call
    // draws it at the new origin, so the caller's drawn flag stays right.
    if (drawn)
        draw_pipe_and_valve(route, kind, 0, kNoIndex);
    const Point before = specs->scroll_origin;
    scroll_drawing_window(window, bar, part);
    if (drawn)
        draw_pipe_and_valve(route, kind, 0, kNoIndex);
    const Draw_Specs *after = current_draw_specs();
    // Comparing origins makes a scroll that moved nothing answer false, so the tracking loop can
    // go on ignoring a mouse at rest.
    return after && (after->scroll_origin.h != before.h || after->scroll_origin.v != before.v);
}

void set_route_end_on_side(SInt16 object, Pipe_Geometry *route, SInt16 side)
{
    if (!route || !object_exists(object) || route->point_count < 2)
        return;
    std::vector<Point> pts = route_point_list(*route);
    if (pts.size() < 2)
        return;
    snap_to_side(&pts.back(), object, side);
    store_route_points(route, pts);
    place_pipe_valve(route);
}

bool process_pipe_exists(SInt16 start, SInt16 end, UInt8 kind)
{
    for (SInt16 i = 0, n = object_slot_end(); i < n; ++i) {
        // For process pipes these two fields hold object slots, as create_pipe_from_route stores
        // them. Direction counts: a pipe from end to start is not a match.
        const diagram_struct *o = object_record(i);
        if (o && o->kind == kind && o->entity_index == start && o->source_index == end)
            return true;
    }
    return false;
}

// --- The free end at release ---

namespace {

// The cross positions (h for a vertical route, v for a horizontal one) at which a route of the
// heading meets the object's box side, kept a little inside its corners.
void side_span(SInt16 object, SInt16 heading, SInt16 *lo, SInt16 *hi)
{
    // Keeps the route 3 units off each corner: a stock centred at h 100 accepts a vertical route
    // from 81 to 119. A half size below 3 reverses the range, which reach_target_under rejects.
    constexpr SInt16 kCornerGap = 3;
    const Point c = pipe_end_centre(object);
    const Box_Size half = pipe_end_half_size(object);
    const SInt16 centre = vertical(heading) ? c.h : c.v;
    const SInt16 reach = vertical(heading) ? half.width : half.height;
    *lo = SInt16(centre - reach + kCornerGap);
    *hi = SInt16(centre + reach - kCornerGap);
}

// Released over a target that the route's end passed beside: the last segment moves across into
// the target's side (within the start's side as well when it is the first segment) and ends on
// it. False when no position serves both.
bool reach_target_under(std::vector<Point> &pts, SInt16 start, SInt16 target, SInt16 heading)
{
    const size_t n = pts.size();
    if (n < 2)
        return false;
    SInt16 lo, hi;
    side_span(target, heading, &lo, &hi);
    // With a single segment, moving it across also moves the point on the start, so both spans
    // must hold it. Stocks centred at h 100 and h 130 allow 81 to 119 and 111 to 149, leaving 111
    // to 119.
    if (n == 2) {
        if (object_kind(start) == 'd')
            return false; // the new cloud sits where the press was
        SInt16 start_lo, start_hi;
        side_span(start, heading, &start_lo, &start_hi);
        lo = std::max(lo, start_lo);
        hi = std::min(hi, start_hi);
    }
    if (lo > hi)
        return false;
    Point &from = pts[n - 2], &end = pts[n - 1];
    // Takes the nearest allowed position, so an end at h 105 moves to 111 in that case. Both
    // points of the segment move together to keep it straight; an earlier segment, being at right
    // angles, only changes length.
    const SInt16 cross = std::clamp<SInt16>(vertical(heading) ? end.h : end.v, lo, hi);
    if (vertical(heading))
        from.h = end.h = cross;
    else
        from.v = end.v = cross;
    snap_to_side(&end, target, heading);
    return true;
}

// A free end's cloud lies 8 units beyond the route's end, 16 units square: where that would
// overlap an end object's box (a stock that refused the flow), the end is drawn back so that the
// cloud stands clear of the box, as long as the last segment keeps its direction.
void keep_cloud_outside(std::vector<Point> &pts, SInt16 start, SInt16 heading)
{
    constexpr SInt16 kCloudOffset = 8, kCloudHalf = 8, kGap = 2;
    const size_t n = pts.size();
    if (n < 2)
        return;
    Point &end = pts[n - 1];
    const Point from = pts[n - 2];
    Point cloud = end;
    switch (heading) {
    case 0: cloud.v = SInt16(cloud.v - kCloudOffset); break;
    case 1: cloud.h = SInt16(cloud.h + kCloudOffset); break;
    case 2: cloud.v = SInt16(cloud.v + kCloudOffset); break;
    default: cloud.h = SInt16(cloud.h - kCloudOffset); break;
    }
    const Rect cloud_box{SInt16(cloud.v - kCloudHalf), SInt16(cloud.h - kCloudHalf), SInt16(cloud.v + kCloudHalf),
                         SInt16(cloud.h + kCloudHalf)};
    const SInt16 level = object_level(start) ? 1 : 0;
    for (SInt16 i = 0, count = object_slot_end(); i < count; ++i) {
        const diagram_struct *o = object_record(i);
        if (i == start || !o || !end_kind(o->kind) || o->kind == 'P' || o->alias_flag || !o->story_shown ||
            object_level(i) != level)
            continue;
        const Point c = pipe_end_centre(i);
        const Box_Size half = pipe_end_half_size(i);
        const Rect box{SInt16(c.v - half.height), SInt16(c.h - half.width), SInt16(c.v + half.height),
                       SInt16(c.h + half.width)};
        Rect overlap;
        // SectRect answers false for rectangles that merely share an edge, so a cloud touching a
        // box is left where it is.
        if (!SectRect(&cloud_box, &box, &overlap))
            continue;
        // 8 + 8 + 2 = 18. Heading right towards a box whose left side is at 200, the end goes to
        // 182, the cloud's centre to 190 and its right edge to 198, leaving the gap of 2.
        const SInt16 reach = kCloudOffset + kCloudHalf + kGap;
        Point back = end;
        switch (heading) {
        case 0: back.v = SInt16(box.bottom + reach); break;
        case 1: back.h = SInt16(box.left - reach); break;
        case 2: back.v = SInt16(box.top - reach); break;
        default: back.h = SInt16(box.right + reach); break;
        }
        // Drawing the end back past the segment's own start would turn it round; in that case the
        // end stays put.
        const bool keeps_direction = heading == 0 ? back.v < from.v : heading == 1 ? back.h > from.h
                                   : heading == 2 ? back.v > from.v : back.h < from.h;
        if (keeps_direction)
            end = back;
        return;
    }
}

} // namespace

// --- Making the pipe ---

SInt16 create_pipe_from_route(const Pipe_Geometry &route, SInt16 end, SInt16 start, UInt8 kind)
{
    // Steps run in a fixed order: the pipe and its points, the end, the start, the grid, then the
    // flow's kind. Each failure undoes the earlier work and answers kNoIndex.
    if (!object_exists(start) || route.point_count < 2)
        return kNoIndex;
    const bool process = kind_in(kind, kProcessPipeKinds);
    // These are object slots for a process pipe and entity indexes for a flow. Check which case
    // applies before passing them on.
    const SInt16 source = process ? start : entity_index_of_object(start);
    const SInt16 sink = end < 0 ? kNoIndex : (process ? end : entity_index_of_object(end));
    const bool level = object_level(start) != 0;

    const SInt16 pipe = create_diagram_entity(kind, route.location, kNoIndex, level);
    if (pipe < 0)
        return kNoIndex;
    // This copies the handle too, so the points need a handle of their own before the pipe takes
    // the geometry; otherwise pipe and caller would hold the same block.
    Pipe_Geometry g = route;
    g.points = NewHandle(Size(route.point_count) * Size(sizeof(Point)));
    if (!g.points) {
        discard_pipe(pipe);
        diagram_alert(10);
        return kNoIndex;
    }
    // Both handles are dereferenced after NewHandle, because an allocation may move relocatable
    // blocks and leave an earlier pointer stale.
    std::memcpy(*g.points, *route.points, size_t(route.point_count) * sizeof(Point));
    // The geometry must be in place before make_end_cloud, which is given the pipe and not the
    // route.
    set_pipe_geometry(pipe, &g);
    // Read now, because a process pipe's entity_index is overwritten with its start frame further
    // down.
    const SInt16 flow = entity_index_of_object(pipe);

    // The end: a new cloud beyond the route, or the target.
    SInt16 made_cloud = kNoIndex;
    if (end < 0) {
        made_cloud = make_end_cloud(pipe, true);
        if (made_cloud < 0) {
            // No links exist yet, so discarding the pipe is enough here.
            discard_pipe(pipe);
            return kNoIndex;
        }
    } else if (process) {
        svc_attach_list_add(pipe, end);
        object_record(pipe)->source_index = end;
    } else if (entity_index_valid(flow) && entity_index_valid(sink)) {
        // Empties the flow's out-links so that the sink becomes the only one. The handle and the
        // count must be reset together, or the count would describe a block that has been freed.
        Entity_Handle f = entity_at(flow);
        if ((*f)->out_links)
            DisposeHandle((*f)->out_links);
        (*f)->out_links = nullptr;
        (*f)->out_link_count = 0;
        // A link is stored on both entities. If either half fails, abandon_pipe takes the pair
        // back; the source is passed as kNoIndex because its turn has not come.
        if (!add_out_link(flow, sink) || !add_in_link(sink, flow)) {
            abandon_pipe(pipe, start, end, kNoIndex, sink, made_cloud);
            return kNoIndex;
        }
        object_record(end)->flag_word |= 0x80;
    }

    // The start: the tool's cloud, or the source.
    if (object_kind(start) == 'd') {
        diagram_struct *c = object_record(start);
        // In this cloud the field holds the pipe's object slot, not an entity index.
        c->entity_index = pipe;
        c->source_index = 0;
        if (!svc_attach_list_add(start, pipe)) {
            abandon_pipe(pipe, start, end, kNoIndex, sink, made_cloud);
            return kNoIndex;
        }
        svc_inval_object(start);
        svc_assign_object_to_sector(start);
    } else if (process) {
        svc_attach_list_add(pipe, start);
        object_record(pipe)->entity_index = start;
    } else if (entity_index_valid(flow) && entity_index_valid(source)) {
        // Same clearing as for the sink, on the in-link side. By now both ends may be linked, so a
        // failure passes both to abandon_pipe.
        Entity_Handle f = entity_at(flow);
        if ((*f)->in_links)
            DisposeHandle((*f)->in_links);
        (*f)->in_links = nullptr;
        (*f)->in_link_count = 0;
        if (!add_in_link(flow, source) || !add_out_link(source, flow)) {
            abandon_pipe(pipe, start, end, source, sink, made_cloud);
            return kNoIndex;
        }
        object_record(start)->flag_word |= 0x80;
    }

    cache_object_bounds(pipe);
    grid_insert_object(pipe);

    if (entity_index_valid(flow)) {
        // Asked after the links are made, since the kind depends on what the flow joins. The kind
        // it was created with is only provisional.
        UInt8 wanted = pipe_flow_kind(source, flow, sink);
        if (wanted == '?')
            wanted = 'f'; // the tool's own checks let these ends meet
        if (wanted != entity_kind(flow))
            rule_change_entity_kind(flow, wanted);
        // The container the pipe reaches stores its new status.
        if (svc_flow_fills_aggregate(flow)) {
            store_container_status(entity_diagram_object(sink));
        } else if (object_record(pipe)->in_container) {
            const bool sourceless_r = entity_kind(flow) == 'r' && count_in_links(flow) == 0;
            if (sourceless_r || in_flow_chain(flow, kChainAll))
                store_container_status(object_record(pipe)->container_index);
        }
        if (entity_kind(flow) == 'o' || entity_kind(flow) == 'u')
            svc_set_entity_status_flag(flow, 1);
        // Runs after any kind change, so the ends are bound for the final kind.
        rebind_flow_ends(flow);
        refresh_flow_element_kinds(flow, true);
    }

    // Clearing first leaves the new pipe as the only selection.
    deselect_all();
    svc_inval_object(pipe);
    select_object(pipe);
    note_diagram_edit();
    return pipe;
}

// --- The tool ---

void draw_new_pipe(const EventRecord &event, SInt16 tool, bool join)
{
    // Runs in three stages: settle the start, track until release, then build. The port, pen and
    // clipping it changes are put back on the way out, so a new early return must restore whatever
    // has been changed by then.
    GrafPtr port = diagram_port();
    if (!port)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    Point click = event.where;
    // Converts through the current port, so SetPort has to come first.
    GlobalToLocal(&click);
    const bool model_layer = svc_view_mode() == 0;
    const UInt8 kind = drawn_kind(tool);
    const SInt16 level = join && containers_expanded() ? containers_expanded() : SInt16(0);

    SInt16 start = end_object_at(click, kNoIndex, level, false);
    SInt16 made_start = kNoIndex;
    if (start >= 0) {
        // The search for a start ignores the connection rules, so whether this object may feed a
        // flow at all is decided here. Process frames skip the test.
        if (object_kind(start) != 'P' &&
            !pipe_connection_allowed(entity_index_of_object(start), kNoIndex, kNoIndex, true, level)) {
            SetPort(saved);
            return;
        }
    } else if (model_layer) {
        // A press on empty space starts from a new cloud. made_start remembers it, so that a press
        // that never moves can remove it again.
        start = made_start = create_diagram_entity('d', window_to_model_point(click), kNoIndex, level != 0);
        if (start < 0) {
            SetPort(saved);
            return;
        }
        cache_object_bounds(start);
        grid_insert_object(start);
        svc_inval_object(start);
    } else {
        SetPort(saved);
        return;
    }

    // Remembered so that clipping is lifted at the end only if it was set here.
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    PenState pen;
    GetPenState(&pen);
    // The band is drawn in XOR, which inverts whatever the pen's colour: the flows' colour and
    // palette colour 1 over a target would change nothing, so the pen keeps its colour.
    PenMode(patXor);
    PenPat(&kPatBlack);

    const SInt16 container = level ? open_container_at(click) : SInt16(kNoIndex);
    Band band;
    band.kind = kind;
    SInt16 heading = pipe_start_segment(window_to_model_point(click), start, &band.g, container);
    band.pts = route_point_list(band.g);
    band.sync();

    SInt16 target = kNoIndex;
    Point last_mouse = click;
    bool moved = false;
    // Holding Shift at the press makes no corner; only a later change from up to down does.
    bool shift_was = (current_modifiers() & shiftKey) != 0;
    while (still_down_or_simulated()) {
        Point mouse;
        mouse_or_simulated(&mouse);
        const bool shift_now = (current_modifiers() & shiftKey) != 0;
        const bool fresh_shift = shift_now && !shift_was;
        shift_was = shift_now;
        const bool scrolled = pipe_autoscroll(band.g, kind, band.drawn, mouse);
        // A still mouse is skipped unless the window scrolled, which puts the same window point at
        // another model point, or Shift went down, which needs a corner.
        if (!scrolled && !fresh_shift && mouse.h == last_mouse.h && mouse.v == last_mouse.v)
            continue;
        // Saved before clamping, so the release step sees where the mouse really was.
        last_mouse = mouse;
        moved = true;
        set_working_tool(model_layer ? kToolFlow : kToolFlowPipe);
        clamp_pipe_point(band.g, SInt16(band.pts.size() - 1), &mouse, container);
        const Point m = window_to_model_point(mouse);

        // The target under the route's end, or the start again.
        bool back_at_start = false;
        SInt16 now = kNoIndex;
        // Coming back over the start while there is one segment restarts the route, so it can
        // leave by another side. After a corner this no longer applies.
        if (band.pts.size() == 2 && hit_test_objects(mouse, false, false) == start) {
            back_at_start = true;
        } else {
            Point probe = band.pts.back();
            // Along the heading, the probe takes the route's end or the mouse, whichever is nearer
            // the start. Going up, with the end resting at v 117 and the mouse deeper at 95, it
            // stays at 117; with the mouse back at 130 it follows to 130. The cross position is
            // the route's own, so a target beside the route is not caught here.
            switch (heading) {
            case 0: probe.v = std::max(probe.v, m.v); break;
            case 1: probe.h = std::min(probe.h, m.h); break;
            case 2: probe.v = std::min(probe.v, m.v); break;
            default: probe.h = std::max(probe.h, m.h); break;
            }
            now = target_at(model_to_window_point(probe), start, object_level(start) ? 1 : 0);
        }

        band.erase();
        if (back_at_start) {
            // An empty route makes pipe_start_segment build two fresh points at the side now
            // facing the mouse.
            band.pts.clear();
            store_route_points(&band.g, band.pts);
            heading = pipe_start_segment(m, start, &band.g, container);
            band.pts = route_point_list(band.g);
            if (target >= 0 && target != start)
                set_object_hover_highlight(target, false);
            target = kNoIndex;
            band.sync();
            band.show();
            continue;
        }
        if (now != target) {
            if (target >= 0 && target != start)
                set_object_hover_highlight(target, false);
            if (now >= 0)
                set_object_hover_highlight(now, true);
        }
        if (fresh_shift) {
            // Copied before push_back, which may reallocate the vector. Repeating the point fixes
            // the corner and opens a segment of zero length at right angles to the last.
            const Point corner = band.pts.back();
            band.pts.push_back(corner);
            if (vertical(heading))
                heading = m.h > corner.h ? 1 : 3;
            else
                heading = m.v > corner.v ? 2 : 0;
        }
        // While there is one segment, its exit side is chosen afresh on each move.
        // pipe_start_segment reads the stored route, hence the store first, and replaces only the
        // first point, hence the realignment after.
        if (band.pts.size() == 2) {
            store_route_points(&band.g, band.pts);
            heading = pipe_start_segment(m, start, &band.g, container);
            band.pts = route_point_list(band.g);
            if (vertical(heading))
                band.pts[1].h = band.pts[0].h;
            else
                band.pts[1].v = band.pts[0].v;
        }
        // Taken after the vector's last change of size, because growing it would leave the
        // reference dangling.
        Point &last = band.pts.back();
        const Point prev = band.pts[band.pts.size() - 2];
        if (vertical(heading)) {
            last.v = m.v;
            heading = m.v <= prev.v ? 0 : 2;
        } else {
            last.h = m.h;
            heading = m.h <= prev.h ? 3 : 1;
        }
        // Later segments keep 10 units even when the mouse is closer: heading right from h 200
        // with the mouse at 204, the end goes to 210.
        if (band.pts.size() >= 3) {
            switch (heading) {
            case 0: last.v = std::min<SInt16>(last.v, SInt16(prev.v - kMinSegment)); break;
            case 1: last.h = std::max<SInt16>(last.h, SInt16(prev.h + kMinSegment)); break;
            case 2: last.v = std::max<SInt16>(last.v, SInt16(prev.v + kMinSegment)); break;
            default: last.h = std::min<SInt16>(last.h, SInt16(prev.h - kMinSegment)); break;
            }
        }
        // Follows the minimum length, so the container's area wins over it. Snapping to a target
        // comes last and has the final say along the heading.
        if (object_level(start))
            clamp_to_area(&last, container_of(start));
        // Over a target the end stays on its facing side.
        if (now >= 0)
            snap_to_side(&last, now, heading);
        target = now;
        band.sync();
        band.show();
    }

    // Erasing relies on the XOR pen, so it must happen before the pen state is restored.
    band.erase();
    if (target >= 0 && target != start)
        set_object_hover_highlight(target, false);
    SetPenState(&pen);
    if (!was_clipped)
        unclip_diagram_content();

    // A plain click makes no pipe. The cloud's area is invalidated while the object still exists
    // to describe it.
    if (!moved) {
        if (made_start >= 0) {
            svc_inval_object(made_start);
            svc_dispose_diagram_object(made_start);
        }
        SetPort(saved);
        return;
    }
    if (model_layer && target < 0) {
        // The route's end passed beside what the mouse was released on: a stock that accepts the
        // flow takes it; otherwise the free end's cloud keeps out of every box.
        const SInt16 under = target_at(last_mouse, start, object_level(start) ? 1 : 0);
        if (under >= 0 && reach_target_under(band.pts, start, under, heading))
            target = under;
        else
            keep_cloud_outside(band.pts, start, heading);
    }
    // Stores the points moved by the release step and places the valve again, since creation reads
    // band.g and puts the pipe at its location.
    band.sync();
    if (!model_layer) {
        // A process pipe needs a frame at both ends, so a release over nothing makes nothing, and
        // a second pipe of the same kind and direction is refused with an alert.
        if (target >= 0) {
            if (process_pipe_exists(start, target, kind)) {
                diagram_alert(2);
            } else {
                const SInt16 pipe = create_pipe_from_route(band.g, target, start, kind);
                Presentation_Services &p = presentation_services();
                auto twin = kind == 'F' ? p.twin_new_f_pipe : p.twin_new_c_pipe;
                if (pipe >= 0 && twin)
                    twin(pipe);
            }
        }
    } else {
        const SInt16 pipe = create_pipe_from_route(band.g, target, start, kind);
        if (pipe >= 0 && presentation_services().twin_new_flow)
            presentation_services().twin_new_flow(pipe, kNoIndex, kNoIndex);
        // create_pipe_from_route may have disposed this cloud while undoing a failure, hence the
        // check.
        if (made_start >= 0 && object_exists(made_start))
            svc_inval_object(made_start);
    }
    SetPort(saved);
}

void install_pipe_tool()
{
    // One handler serves the four tools and tells them apart by the tool number. Without an event
    // it answers false and does nothing; placement is passed on as join.
    auto handler = [](SInt16 tool, Point, const EventRecord *event, bool placement) {
        if (!event)
            return false;
        draw_new_pipe(*event, tool, placement);
        return true;
    };
    for (SInt16 tool : {kToolFlowPipe, kToolProcessPipe, kToolFlow, kToolFlowB})
        editing_seams().tool_handler[tool] = handler;
}
