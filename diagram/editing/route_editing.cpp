/*
 * Changes the route of a pipe: by mouse, by arrow key, by tidying after an object at one end
 * changed, and by reversing a flow. Drag and nudge share one path: begin_track loads the route,
 * step_track constrains and stores the moved point, and end_track brings the grid, the clouds and
 * the attached pipes up to date. Tidying adds or drops points first, then sends the route's points
 * through the same path with a simulated mouse, so the constraints square the route. g_replay ties
 * the two together: during such a drag end_track skips the follow-up work, and
 * normalize_pipe_route does it once at the end.
 */
#include "diagram/editing/route_editing.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/editing/object_drag.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/drawing/pipe_drawing.h"
#include "diagram/editing/selection.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/quickdraw/pen.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr SInt16 kMinSegment = 10; // model units between route points and from the end boxes

// Directions run clockwise: 0 up, 1 right, 2 down, 3 left. The odd ones are horizontal, and (d +
// 2) % 4 is the opposite direction.
bool horizontal(SInt16 d) { return d == 1 || d == 3; }

// The first flag spans a whole replay; the second is up only around the drag itself, where it
// makes drag_pipe_segment accept nothing but route points and end_track leave the follow-up work
// to normalize_pipe_route.
struct Replay {
    bool on = false;   // normalize_pipe_route is replaying the route
    bool call = false; // raised for the one drag_pipe_segment call of a replay
} g_replay;

// "At least 10 from x".
SInt16 keep_apart(SInt16 value, SInt16 x)
{
    // With x = 100, values 100 to 109 become 110 and 91 to 99 become 90. A value equal to x goes
    // to the higher side, and a distance of exactly 10 passes unchanged.
    if (value >= x && value <= x + kMinSegment - 1)
        return SInt16(x + kMinSegment);
    if (value >= x - (kMinSegment - 1) && value <= x - 1)
        return SInt16(x - kMinSegment);
    return value;
}

// The half size must not be negative, because std::clamp needs its lower bound at or below its
// upper one.
SInt16 clamp_to(SInt16 value, SInt16 centre, SInt16 half)
{
    return std::clamp<SInt16>(value, SInt16(centre - half), SInt16(centre + half));
}

SInt16 direction(const std::vector<Point> &pts, SInt16 segment)
{
    return route_segment_direction(pts.data(), SInt16(pts.size()), segment);
}

// The coordinate along an end's side: v on a left or right side, h on a top or bottom one.
void clamp_along_side(Point *p, SInt16 side_direction, Point centre_anchor, Box_Size half)
{
    // An anchor is the middle of its side, so its coordinate along the side is also the centre of
    // the box, and centre plus or minus half spans the whole side.
    if (horizontal(side_direction))
        p->v = clamp_to(p->v, centre_anchor.v, half.height);
    else
        p->h = clamp_to(p->h, centre_anchor.h, half.width);
}

Point anchor_from(Point centre, Box_Size half, SInt16 d, bool leaving)
{
    // Leaving the box in direction d, or arriving against it.
    if (!leaving)
        d = SInt16((d + 2) % 4);
    // An arrival to the right (1) has become 3 here and yields the middle of the left side, which
    // is the side such a pipe touches.
    switch (d) {
    case 0: return Point{SInt16(centre.v - half.height), centre.h};
    case 1: return Point{centre.v, SInt16(centre.h + half.width)};
    case 2: return Point{SInt16(centre.v + half.height), centre.h};
    default: return Point{centre.v, SInt16(centre.h - half.width)};
    }
}

bool read_route(SInt16 pipe, Pipe_Geometry *g, std::vector<Point> *pts)
{
    // A failed read leaves pts as it was, so a caller that goes on without testing the answer sees
    // an empty list if it passed a new one.
    if (get_pipe_geometry(pipe, g) < 0)
        return false;
    *pts = route_point_list(*g);
    return true;
}

void write_route(SInt16 pipe, Pipe_Geometry *g, const std::vector<Point> &pts)
{
    // If the points cannot be stored, set_pipe_geometry is not reached and the pipe keeps its
    // former route.
    if (!store_route_points(g, pts))
        return;
    // The valve must be placed before the geometry is set, since its position is part of what is
    // written.
    place_pipe_valve(g);
    set_pipe_geometry(pipe, g);
}

bool is_cloud(SInt16 object) { return object_kind(object) == 'd'; }

bool is_model_flow(SInt16 pipe)
{
    const diagram_struct *o = object_record(pipe);
    return o && kind_in(o->kind, kFlowKinds) && !o->alias_flag;
}

bool is_pipe(SInt16 pipe)
{
    const diagram_struct *o = object_record(pipe);
    return o && kind_in(o->kind, kPipeKinds) && !o->alias_flag;
}

// The half sizes of an end for tidying: a process frame counts 30 x 30.
Box_Size tidy_half(SInt16 object)
{
    if (object_kind(object) == 'P')
        return Box_Size{30, 30};
    return pipe_end_half_size(object);
}

// Directly selects a cloud of a segment drag (it is deselected again afterwards).
void select_cloud_quietly(SInt16 cloud)
{
    diagram_struct *o = object_record(cloud);
    Draw_Specs *s = current_draw_specs();
    if (!o || !s || object_selected(cloud))
        return;
    o->selection_state = SInt16(o->selection_state | kSelectBit);
    s->selection_count = SInt16(s->selection_count + 1);
    // This names an object only while exactly one is selected and is -1 otherwise, so it has to be
    // updated together with the count.
    s->last_selected = s->selection_count == 1 ? cloud : SInt16(-1);
}

// What a press or a key on a pipe asks, from the clouds at its ends and the selection.
struct Segment_Choice {
    SInt16 start = -1, end = -1;     // the end objects
    SInt16 cloud_start = -1, cloud_end = -1;
    bool clouds_rule = false;        // the clouds join the selection and it is dragged
    bool valve_rule = false;         // the valve's segment is dragged
};

Segment_Choice choose_segment_drag(SInt16 pipe)
{
    Segment_Choice c;
    c.start = pipe_source_object(pipe);
    c.end = pipe_sink_object(pipe);
    c.cloud_start = is_cloud(c.start) ? c.start : SInt16(-1);
    c.cloud_end = is_cloud(c.end) ? c.end : SInt16(-1);
    const bool cs = c.cloud_start >= 0, ce = c.cloud_end >= 0;
    // True when both ends can move along: a cloud at each end, or a cloud at one end and a
    // selected object at the other, such as a source cloud with a selected sink stock.
    c.clouds_rule = (cs && ce) || (cs && object_selected(c.end)) || (ce && object_selected(c.start));
    const SInt16 n = selected_count();
    c.valve_rule = !c.clouds_rule && (n == 1 || (n == 2 && cs && object_selected(c.cloud_start)) ||
                                      (ce && object_selected(c.cloud_end)));
    return c;
}

// The selection is dragged from the pipe when both its end objects are selected; the clouds
// selected for it alone are deselected afterwards.
void drag_selection_from_pipe(SInt16 pipe, Point click, const Segment_Choice *c)
{
    if (c) {
        select_cloud_quietly(c->cloud_start);
        select_cloud_quietly(c->cloud_end);
    }
    // Unless both end objects are selected by now, no drag starts at all.
    if (object_selected(pipe_source_object(pipe)) && object_selected(pipe_sink_object(pipe))) {
        EventRecord event{};
        event.what = mouseDown;
        event.where = click;
        drag_selection(pipe, click, &event);
    }
    if (c)
        for (SInt16 cloud : {c->cloud_start, c->cloud_end}) {
            const diagram_struct *o = object_record(cloud);
            if (o && o->selection_state && !(o->selection_state & kEditMark))
                deselect_object(cloud);
        }
}

// The state of one edit from begin_track to end_track. f is the index of the moved point; for a
// segment drag it is the segment's second point, so segment f joins points f - 1 and f. g and pts
// describe the same route and are refreshed together, while corner and location_before keep the
// state before the edit, from which end_track computes its offsets.
struct Track {
    SInt16 pipe = -1, f = -1, mode = 2;
    bool segment = false, draw = false;
    bool start_fixed = true, end_fixed = true;
    std::vector<SInt16> carried; // clouds carried by the valve's segment
    Route_Anchors anchors;
    Pipe_Geometry g{};
    std::vector<Point> pts;
    Point corner{}, location_before{};
    SInt16 remembered_active = -1;
    bool changed = false, outline = false;
};

// Drawing twice in patXor with the same geometry restores the pixels. An outline on screen must
// therefore be toggled off before t.g changes, or its traces stay behind.
void toggle_outline(Track &t)
{
    if (!t.draw)
        return;
    PenState pen;
    GetPenState(&pen);
    PenMode(patXor);
    draw_pipe_and_valve(t.g, object_kind(t.pipe), 0, kNoIndex);
    SetPenState(&pen);
    t.outline = !t.outline;
}

// Point f moves to P; its neighbours follow, the valve is placed again and the route stored.
void apply_point(Track &t, Point p)
{
    const SInt16 n = SInt16(t.pts.size());
    const SInt16 f = t.f;
    const bool across_h = horizontal(incoming_direction(t.pts, f)); // before the point moves
    t.pts[size_t(f)] = p;
    // Neighbours take over the coordinate they share with the point, which keeps the route
    // right-angled. With points at (h, v) = (0, 0), (50, 0), (50, 40), moving point 1 to (60, 5)
    // gives (0, 5), (60, 5), (60, 40).
    if (across_h) {
        if (f + 1 < n)
            t.pts[size_t(f + 1)].h = p.h;
        if (f > 0)
            t.pts[size_t(f - 1)].v = p.v;
    } else {
        if (f + 1 < n)
            t.pts[size_t(f + 1)].v = p.v;
        if (f > 0)
            t.pts[size_t(f - 1)].h = p.h;
    }
    // Storing and reading back at once keeps the track equal to the stored route; if the points
    // were refused, the read brings the old ones back.
    write_route(t.pipe, &t.g, t.pts);
    read_route(t.pipe, &t.g, &t.pts);
}

void begin_track(Track &t, SInt16 pipe, SInt16 f, bool segment, bool draw, const Segment_Choice &c)
{
    t.pipe = pipe;
    t.f = f;
    t.segment = segment;
    t.draw = draw;
    read_route(pipe, &t.g, &t.pts);
    const SInt16 n = SInt16(t.pts.size());
    t.mode = route_point_mode(n, f);
    if (segment) {
        // A dragged segment that touches an end takes the cloud there with it. On a two-point
        // route segment 1 touches both ends, so both clouds can be carried.
        if (f == 1 && c.cloud_start >= 0)
            t.carried.push_back(c.cloud_start);
        if (f == n - 1 && c.cloud_end >= 0)
            t.carried.push_back(c.cloud_end);
    }
    // A carried object moves with the segment, so the route point need not stay within the present
    // extent of its side; a false flag lifts that limit in constrain_route_point.
    t.start_fixed = std::find(t.carried.begin(), t.carried.end(), c.start) == t.carried.end();
    t.end_fixed = std::find(t.carried.begin(), t.carried.end(), c.end) == t.carried.end();
    pipe_end_anchors(pipe, c.start, c.end, &t.anchors);
    t.corner = segment_corner_point(incoming_direction(t.pts, f), f, t.pts);
    t.location_before = t.g.location;
}

// One step of the tracking to the model point P; answers whether the route changed.
bool step_track(Track &t, Point p, Point previous)
{
    // A segment moves only across itself: a horizontal one keeps h and changes v. The end points
    // of a route (mode 0) are not locked here; constrain_route_point decides for them.
    if (t.segment && t.mode != 0) {
        if (horizontal(incoming_direction(t.pts, t.f)))
            p.h = previous.h;
        else
            p.v = previous.v;
    }
    constrain_route_point(t.pts, t.f, t.mode, t.start_fixed, t.end_fixed, t.anchors, &p);
    // The constraints may put the point back where it stood; then nothing is stored or redrawn and
    // the edit does not count as a change.
    if (p.h == t.pts[size_t(t.f)].h && p.v == t.pts[size_t(t.f)].v)
        return false;
    if (t.draw) {
        // On the first real move the pipe is hidden and the window updated, so its normal picture
        // is gone before the XOR outlines begin. Later steps first erase the outline of the old
        // geometry.
        if (!t.changed) {
            inval_object(t.pipe);
            t.remembered_active = active_object();
            set_active_object(-1);
            if (diagram_struct *o = object_record(t.pipe))
                o->story_shown = 0;
            update_diagram_window();
            if (diagram_struct *o = object_record(t.pipe))
                o->story_shown = 1;
        } else if (t.outline) {
            toggle_outline(t);
        }
    }
    t.changed = true;
    apply_point(t, p);
    if (t.draw)
        toggle_outline(t);
    return true;
}

void end_track(Track &t)
{
    if (t.changed && !g_replay.call)
        grid_move_object(t.pipe); // refiled once, not on every step (a replay refiles at its end)
    if (t.draw) {
        if (t.outline)
            toggle_outline(t);
        inval_object(t.pipe);
        const SInt16 entity = entity_index_of_object(t.pipe);
        if (is_model_flow(t.pipe) && entity_at(entity))
            inval_entity_and_aliases(entity);
        if (t.remembered_active >= 0)
            set_active_object(t.remembered_active);
        for (SInt16 end : {pipe_source_object(t.pipe), pipe_sink_object(t.pipe)})
            if (object_exists(end))
                inval_object(end);
    }
    read_route(t.pipe, &t.g, &t.pts);
    // The offset is that of the valve's location, not of the dragged point. If the valve stays
    // put, the clouds and the sector are left as they are too.
    const SInt16 dh = SInt16(t.g.location.h - t.location_before.h);
    const SInt16 dv = SInt16(t.g.location.v - t.location_before.v);
    if (!g_replay.call) {
        reroute_attached_pipes(t.pipe, dh, dv);
        update_drawing_extent();
    }
    if (t.draw)
        for (SInt16 cloud : t.carried)
            if (diagram_struct *o = object_record(cloud)) {
                o->story_shown = 1;
                inval_object(cloud);
            }
    if ((dh != 0 || dv != 0) && is_model_flow(t.pipe)) {
        read_route(t.pipe, &t.g, &t.pts);
        // The clouds shift by the travel of point f since begin_track: with the corner at v = 50
        // and the point now at v = 58 they move 8 down. The route was read again because
        // re-routing the attached pipes came in between.
        const Point now = t.pts[size_t(t.f)];
        for (SInt16 cloud : t.carried) {
            const Point at = object_location(cloud);
            set_object_location(cloud, Point{SInt16(at.v + now.v - t.corner.v), SInt16(at.h + now.h - t.corner.h)});
            grid_move_object(cloud);
            if (t.draw)
                inval_object(cloud);
        }
        if (!g_replay.call) { // a replay settles the sector once at its end
            release_object_sector(t.pipe);
            svc_assign_object_to_sector(t.pipe);
        }
    }
    if (t.changed && !g_replay.call)
        note_diagram_edit();
}

void track_with_mouse(Track &t, Point grab, SInt16 container)
{
    // This follows the constrained point, not the mouse, and a segment drag takes its locked
    // coordinate from it.
    Point previous = t.pts[size_t(t.f)];
    while (still_down_or_simulated()) {
        Point m;
        mouse_or_simulated(&m);
        m.h = SInt16(m.h + grab.h);
        m.v = SInt16(m.v + grab.v);
        clamp_pipe_point(t.g, t.f, &m, container);
        const Point p = window_to_model_point(m);
        const bool moved = step_track(t, p, previous);
        // Scrolling is tried only in a step that left the route unchanged, and not in a replay,
        // where no real pointer leads the drag.
        if (!moved && !g_replay.on && t.draw)
            pipe_autoscroll(t.g, object_kind(t.pipe), t.outline, m);
        previous = t.pts[size_t(t.f)];
    }
}

// The two ways a tidying step leaves a route: with `count` points, settled or not.
bool store_tidied(SInt16 pipe, Pipe_Geometry *g, const std::vector<Point> &pts, bool settled)
{
    // An answer of false makes normalize_pipe_route tidy the shorter route again; true ends its
    // loop.
    write_route(pipe, g, pts);
    grid_move_object(pipe);
    return settled;
}

} // namespace

bool route_replay_active() { return g_replay.on; }

// --- Route rules ---

SInt16 incoming_direction(const std::vector<Point> &route, SInt16 i)
{
    if (i >= 1)
        return direction(route, i);
    // No segment comes in at point 0, so a direction across the first segment stands in: 0 before
    // a horizontal one, 3 before a vertical one. The rules on shared coordinates then hold here as
    // well, since point 0 shares v with point 1 when the first segment is horizontal.
    return horizontal(direction(route, 1)) ? SInt16(0) : SInt16(3);
}

SInt16 route_point_mode(SInt16 count, SInt16 f)
{
    // Five points give the modes 0, 1, 2, 1, 0. With three points the middle one is 1, and with
    // two both are 0, which is why the ends are tested first.
    if (f == 0 || f == count - 1)
        return 0;
    if (f == 1 || f == count - 2)
        return 1;
    return 2;
}

void constrain_route_point(const std::vector<Point> &route, SInt16 i, SInt16 mode, bool start_fixed,
                           bool end_fixed, const Route_Anchors &a, Point *p)
{
    // Only *p is changed; the directions come from the route as it was before the move. The steps
    // run in order and a later one overrides an earlier one, so staying on an object's side wins
    // over the spacing of 10.
    const SInt16 n = SInt16(route.size());
    if (!p || i < 0 || i >= n || n < 2)
        return;
    auto at = [&](SInt16 k) { return route[size_t(k)]; };
    // 1. Spacing: the segments the point bounds, and the ones beyond, stay 10 long.
    // The coordinate the point shares with its successor, and the one it shares with its
    // predecessor (h and v for a horizontal incoming segment).
    const bool across_h = horizontal(incoming_direction(route, i));
    SInt16 Point::*const next_shared = across_h ? &Point::h : &Point::v;
    SInt16 Point::*const previous_shared = across_h ? &Point::v : &Point::h;
    if (i > 0)
        p->*next_shared = keep_apart(p->*next_shared, at(SInt16(i - 1)).*next_shared);
    // Points i - 1 and i share this coordinate, so moving point i also changes the length of the
    // segment from i - 2 to i - 1. The check against i + 2 below does the same on the other side.
    if (i > 1)
        p->*previous_shared = keep_apart(p->*previous_shared, at(SInt16(i - 2)).*previous_shared);
    if (i < n - 1)
        p->*previous_shared = keep_apart(p->*previous_shared, at(SInt16(i + 1)).*previous_shared);
    if (i < n - 2)
        p->*next_shared = keep_apart(p->*next_shared, at(SInt16(i + 2)).*next_shared);
    const SInt16 first = direction(route, 1), last = direction(route, SInt16(n - 1));
    // An end without an object has no side to keep to: it stays free.
    start_fixed = start_fixed && a.has_start;
    end_fixed = end_fixed && a.has_end;
    // 2. Clearance from the start box.
    if ((i == 1 || i == 2) && a.has_start) {
        // Points 1 and 2 both carry the coordinate at which the first segment ends. For a pipe
        // leaving to the right from a side at h = 130, h stays at 140 or more.
        switch (first) {
        case 0: p->v = std::min<SInt16>(p->v, SInt16(a.start.v - kMinSegment)); break;
        case 1: p->h = std::max<SInt16>(p->h, SInt16(a.start.h + kMinSegment)); break;
        case 2: p->v = std::max<SInt16>(p->v, SInt16(a.start.v + kMinSegment)); break;
        default: p->h = std::min<SInt16>(p->h, SInt16(a.start.h - kMinSegment)); break;
        }
    }
    // 3. Clearance from the end box.
    if ((i == n - 2 || i == n - 3) && a.has_end) {
        // The direction here is that of arrival, so the limits are reversed: a pipe going right
        // into a side at h = 300 keeps h at 290 or less.
        switch (last) {
        case 0: p->v = std::max<SInt16>(p->v, SInt16(a.end.v + kMinSegment)); break;
        case 1: p->h = std::min<SInt16>(p->h, SInt16(a.end.h - kMinSegment)); break;
        case 2: p->v = std::min<SInt16>(p->v, SInt16(a.end.v - kMinSegment)); break;
        default: p->h = std::max<SInt16>(p->h, SInt16(a.end.h + kMinSegment)); break;
        }
    }
    // 4. The ends stay on their objects' sides.
    if (mode == 1 && i == 1) {
        if (start_fixed)
            clamp_along_side(p, first, a.start, a.start_half);
        // With three points the middle one is next to both ends and has to suit both sides.
        if (n == 3 && end_fixed)
            clamp_along_side(p, last, a.end, a.end_half);
    } else if (mode == 1 && i == n - 2 && n > 3) {
        if (end_fixed)
            clamp_along_side(p, last, a.end, a.end_half);
    } else if (mode == 0 && i == n - 1 && a.has_end) {
        // The end point is put on the side even when its object is carried along; only the limit
        // along the side depends on end_fixed.
        if (horizontal(last))
            p->h = a.end.h;
        else
            p->v = a.end.v;
        if (end_fixed)
            clamp_along_side(p, last, a.end, a.end_half);
        // A two-point route is one straight line whose ends share the coordinate along the sides,
        // so the other box limits it too. This clamp comes last and wins if the two ranges do not
        // meet.
        if (n == 2 && start_fixed)
            clamp_along_side(p, first, a.start, a.start_half);
    } else if (mode == 0 && i == 0 && a.has_start) {
        if (horizontal(first))
            p->h = a.start.h;
        else
            p->v = a.start.v;
        if (start_fixed)
            clamp_along_side(p, first, a.start, a.start_half);
        if (n == 2 && end_fixed)
            clamp_along_side(p, last, a.end, a.end_half);
    }
}

void pipe_end_anchors(SInt16 pipe, SInt16 start, SInt16 end, Route_Anchors *anchors)
{
    if (!anchors)
        return;
    *anchors = Route_Anchors{};
    Pipe_Geometry g{};
    std::vector<Point> pts;
    // Without a route there are no directions to choose the sides by, so the caller gets the reset
    // anchors.
    if (!read_route(pipe, &g, &pts) || pts.size() < 2)
        return;
    const SInt16 n = SInt16(pts.size());
    anchors->has_start = object_exists(start);
    anchors->has_end = object_exists(end);
    if (object_exists(start)) {
        anchors->start_half = pipe_end_half_size(start);
        anchors->start = anchor_from(pipe_end_centre(start), anchors->start_half, direction(pts, 1), true);
    }
    if (object_exists(end)) {
        anchors->end_half = pipe_end_half_size(end);
        anchors->end = anchor_from(pipe_end_centre(end), anchors->end_half, direction(pts, SInt16(n - 1)), false);
    }
}

Point segment_corner_point(SInt16 u, SInt16 f, const std::vector<Point> &route)
{
    // Each coordinate comes from the neighbour that shares it: after a horizontal segment h from
    // the next point and v from the previous one. At either end of the route the point's own value
    // stands in for the neighbour that is not there.
    const SInt16 n = SInt16(route.size());
    if (f < 0 || f >= n)
        return Point{0, 0};
    Point p = route[size_t(f)];
    if (horizontal(u)) {
        if (f + 1 < n)
            p.h = route[size_t(f + 1)].h;
        if (f > 0)
            p.v = route[size_t(f - 1)].v;
    } else {
        if (f + 1 < n)
            p.v = route[size_t(f + 1)].v;
        if (f > 0)
            p.h = route[size_t(f - 1)].h;
    }
    return p;
}

// --- Dragging and nudging ---

void drag_pipe_segment(SInt16 pipe, Point *where, bool draw)
{
    if (!where || !is_pipe(pipe))
        return;
    GrafPtr saved;
    // Tracking works in the diagram's port, so every return below has to put the caller's port
    // back.
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    const Point click = *where;
    const SInt16 container = container_of(pipe);
    const Segment_Choice c = choose_segment_drag(pipe);
    // A route point under the click is dragged by itself. Otherwise the choice falls to the
    // selection, when the press misses the pipe or neither rule holds, then to the selection with
    // the clouds, and last to the valve's segment.
    SInt16 f = pipe_point_at(pipe, click);
    bool segment = false;
    Point grab{0, 0};
    if (!g_replay.call) {
        if (f >= 0) {
            if (unscale_length(1) > 2) { // below zoom 43 a point is too small to grab
                SetPort(saved);
                return;
            }
        } else {
            Pipe_Geometry g{};
            std::vector<Point> pts;
            read_route(pipe, &g, &pts);
            const bool two_point_process = kind_in(object_kind(pipe), kProcessPipeKinds) && pts.size() == 2;
            if (svc_hit_test_object(click, pipe, false) < 0 && !two_point_process) {
                drag_selection_from_pipe(pipe, click, nullptr);
                SetPort(saved);
                return;
            }
            if (c.clouds_rule) {
                drag_selection_from_pipe(pipe, click, &c);
                SetPort(saved);
                return;
            }
            if (!c.valve_rule || pts.size() < 2) {
                drag_selection_from_pipe(pipe, click, nullptr);
                SetPort(saved);
                return;
            }
            f = pipe_middle_segment(g);
            segment = true;
        }
    } else if (f < 0) {
        // A replay moves route points only; where none is found the call ends, and no drag of the
        // selection can start from it.
        SetPort(saved);
        return;
    }
    Track t;
    begin_track(t, pipe, f, segment, draw, c);
    if (t.pts.size() < 2 || f >= SInt16(t.pts.size())) {
        SetPort(saved);
        return;
    }
    for (SInt16 cloud : t.carried)
        if (diagram_struct *o = object_record(cloud)) {
            if (draw)
                inval_object(cloud);
            o->story_shown = 0;
        }
    if (!g_replay.call) {
        // The distance from the press to the point is kept during the drag so that the point does
        // not jump: a press at h = 103 on a point at h = 100 gives -3. In a replay it stays 0.
        const Point on_screen = model_to_window_point(t.pts[size_t(f)]);
        grab = Point{SInt16(on_screen.v - click.v), SInt16(on_screen.h - click.h)};
    }
    track_with_mouse(t, grab, container);
    *where = t.pts[size_t(t.f)];
    end_track(t);
    if (!draw) // the clouds hidden for the edit are shown again
        for (SInt16 cloud : t.carried)
            if (diagram_struct *o = object_record(cloud))
                o->story_shown = 1;
    SetPort(saved);
}

void nudge_pipe_segment(SInt16 pipe, UInt8 key, bool large)
{
    if (!is_pipe(pipe))
        return;
    const SInt16 s = large ? 10 : 1;
    const SInt16 dh = key == 28 ? SInt16(-s) : key == 29 ? s : SInt16(0);
    const SInt16 dv = key == 30 ? SInt16(-s) : key == 31 ? s : SInt16(0);
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    Pipe_Geometry g{};
    std::vector<Point> pts;
    read_route(pipe, &g, &pts);
    const Segment_Choice c = choose_segment_drag(pipe);
    SInt16 f = pipe_point_at(pipe, model_to_window_point(g.location));
    bool segment = false;
    if (c.clouds_rule) {
        select_cloud_quietly(c.cloud_start);
        select_cloud_quietly(c.cloud_end);
    } else if (c.valve_rule && pts.size() >= 2) {
        f = pipe_middle_segment(g);
        segment = true;
    }
    if (f < 0 || pts.size() < 2) {
        // With no point or segment to move, the step goes to the whole selection, provided both
        // end objects belong to it.
        if (pipe_ends_selected(pipe) && (dh != 0 || dv != 0))
            nudge_selection(key, large);
        SetPort(saved);
        return;
    }
    Track t;
    begin_track(t, pipe, f, segment, true, c);
    if (c.clouds_rule) { // selected with the selection, they stay shown and count as carried
        for (SInt16 cloud : {c.cloud_start, c.cloud_end})
            if (cloud >= 0 && std::find(t.carried.begin(), t.carried.end(), cloud) == t.carried.end())
                t.carried.push_back(cloud);
    } else {
        for (SInt16 cloud : t.carried)
            if (diagram_struct *o = object_record(cloud))
                o->story_shown = 0;
    }
    const Point previous = t.pts[size_t(f)];
    // The step is added in window units and converted back afterwards, so its length in model
    // units depends on the zoom.
    Point m = model_to_window_point(previous);
    m.h = SInt16(m.h + dh);
    m.v = SInt16(m.v + dv);
    clamp_pipe_point(t.g, f, &m, container_of(pipe));
    if (dh != 0 || dv != 0)
        step_track(t, window_to_model_point(m), previous);
    // This runs even when no step was taken, because it also shows the hidden clouds again.
    end_track(t);
    SetPort(saved);
}

// --- Tidying ---

bool simplify_pipe_route(SInt16 pipe, SInt16 end)
{
    if (!is_pipe(pipe))
        return true;
    Pipe_Geometry g{};
    std::vector<Point> pts;
    if (!read_route(pipe, &g, &pts))
        return true;
    const SInt16 n = SInt16(pts.size());
    if (n < 2)
        return true;
    const SInt16 start_object = pipe_source_object(pipe), end_object = pipe_sink_object(pipe);
    if (!object_exists(start_object) || !object_exists(end_object))
        return true; // nothing to tidy against
    Point a, e;
    Box_Size ah{0, 0}, eh{0, 0};
    // a and e are the two places to be joined. On a longer route only the part near the moved end
    // is judged: with end 1 and six points, a is the point with index 3, which counts as a box of
    // size zero.
    if (end == 1 && n > 3) {
        a = pts[size_t(n - 3)];
    } else {
        a = pipe_end_centre(start_object);
        ah = tidy_half(start_object);
    }
    if (end == 0 && n >= 4) {
        e = pts[2];
    } else {
        e = pipe_end_centre(end_object);
        eh = tidy_half(end_object);
    }
    // Apart means that a gap remains between the boxes on this axis. With half widths of 30 and
    // 20, centres 50 apart still count as overlapping, and 51 apart do not.
    const bool apart_h = std::abs(e.h - a.h) > ah.width + eh.width;
    const bool apart_v = std::abs(e.v - a.v) > ah.height + eh.height;
    const SInt16 first = direction(pts, 1), last = direction(pts, SInt16(n - 1));
    if (apart_h && apart_v) {
        // Boxes apart on both axes need a bend. A route of three or more points has one already,
        // so only a straight line is altered.
        if (n != 2)
            return true;
        const Box_Size sh = pipe_end_half_size(start_object), th = pipe_end_half_size(end_object);
        const bool ends_apart_h = std::abs(e.h - a.h) > sh.width + th.width;
        const bool ends_apart_v = std::abs(e.v - a.v) > sh.height + th.height;
        // Measured with the real box sizes, a straight line may still reach both boxes; then it
        // stays.
        if ((!horizontal(first) && !ends_apart_h) || (horizontal(first) && !ends_apart_v))
            return true;
        // An L: a third point 10 beyond, across the old segment; the replay squares it.
        const Point off = horizontal(first) ? Point{kMinSegment, 0} : Point{0, kMinSegment};
        // The new point is added at the moved end: a horizontal line ending at (h, v) = (200, 50)
        // gets a third point at (200, 60).
        if (end == 1) {
            Point third = pts[1];
            third.v = SInt16(third.v + off.v);
            third.h = SInt16(third.h + off.h);
            pts.push_back(third);
        } else {
            Point zero = pts[0];
            zero.v = SInt16(zero.v + off.v);
            zero.h = SInt16(zero.h + off.h);
            pts.insert(pts.begin(), zero);
        }
        return store_tidied(pipe, &g, pts, true);
    }
    if (apart_h) { // a horizontal line can join the anchors
        if (n >= 4) {
            // Segments alternate, so dropping the end point after a vertical last segment leaves a
            // horizontal one at the end. After a horizontal last segment the point before the end
            // goes and the end point stays.
            if (end == 1)
                pts.erase(pts.begin() + (horizontal(last) ? n - 2 : n - 1));
            else
                pts.erase(pts.begin() + (horizontal(first) ? 1 : 0));
            return store_tidied(pipe, &g, pts, false);
        }
        if (n == 3) {
            // The horizontal one of the two segments survives; the point dropped is the outer end
            // of the vertical one.
            pts.erase(pts.begin() + (!horizontal(first) ? 0 : 2));
            return store_tidied(pipe, &g, pts, true);
        }
        // A vertical line cannot join boxes that lie side by side, so the point at the moved end
        // goes to its object's centre and the replay squares the line.
        if (!horizontal(first)) {
            if (end == 1)
                pts[1] = e;
            else
                pts[0] = a;
            return store_tidied(pipe, &g, pts, true);
        }
        return true;
    }
    // A vertical line can join them.
    if (n >= 4) {
        // Boxes that overlap on both axes also come here. The removals are those above with
        // horizontal and vertical exchanged.
        if (end == 1)
            pts.erase(pts.begin() + (!horizontal(last) ? n - 2 : n - 1));
        else
            pts.erase(pts.begin() + (horizontal(first) ? 0 : 1));
        return store_tidied(pipe, &g, pts, false);
    }
    if (n == 3) {
        pts.erase(pts.begin() + (horizontal(first) ? 0 : 2));
        return store_tidied(pipe, &g, pts, true);
    }
    if (horizontal(first)) {
        if (end == 1)
            pts[1] = e;
        else
            pts[0] = a;
        return store_tidied(pipe, &g, pts, true);
    }
    return true;
}

void normalize_pipe_route(SInt16 pipe, SInt16 end)
{
    if (!is_pipe(pipe))
        return;
    // An end other than 0 or 1 skips the tidying, and the route is only replayed.
    if (end == 0 || end == 1) {
        Pipe_Geometry g{};
        std::vector<Point> pts;
        read_route(pipe, &g, &pts);
        // Every unsettled step removes a point, so the route settles within its count and two.
        for (SInt16 round = 0, limit = SInt16(pts.size() + 2); round < limit; ++round)
            if (simplify_pipe_route(pipe, end))
                break;
    }
    Pipe_Geometry g{};
    std::vector<Point> pts;
    if (!read_route(pipe, &g, &pts))
        return;
    const Point before = g.location;
    const Replay was = g_replay;
    g_replay.on = true;
    // Each point is picked up where it stands, so that only the constraints can move it, beginning
    // at the moved end. The second pass lets points handled early answer to neighbours that moved
    // after them, and the route is read anew each time because a drag also shifts the neighbours.
    for (int pass = 0; pass < 2; ++pass)
        for (SInt16 k = 0; read_route(pipe, &g, &pts) && k < SInt16(pts.size()); ++k) {
            const Point q = model_to_window_point(pts[size_t(end == 1 ? pts.size() - 1 - size_t(k) : size_t(k))]);
            begin_simulated_drag(true, q, simulated_drag_step);
            g_replay.call = true;
            Point at = q;
            drag_pipe_segment(pipe, &at, false);
            g_replay.call = false;
            end_simulated_drag();
        }
    // The former value is restored instead of cleared, so a replay nested in another does not end
    // the outer one.
    g_replay = was;
    grid_move_object(pipe);
    if (!read_route(pipe, &g, &pts))
        return;
    const SInt16 dh = SInt16(g.location.h - before.h), dv = SInt16(g.location.v - before.v);
    // The single drags left the sector alone. A flow whose valve has moved leaves its old sector
    // first and then joins the one at its new place.
    if ((dh != 0 || dv != 0) && is_model_flow(pipe)) {
        release_object_sector(pipe);
        svc_assign_object_to_sector(pipe);
    }
    // Only the outermost replay passes the offset on to what hangs from the pipe.
    if (!g_replay.on)
        reroute_attached_pipes(pipe, dh, dv);
}

// --- Reversal ---

namespace {

// The flow leaves its twin in the process layer, and a twin that nothing else hangs on goes.
void release_process_twin(SInt16 flow_object)
{
    const SInt16 twin = object_partner(flow_object);
    if (twin < 0)
        return;
    Model_Handle model = current_parts().model;
    Drawing_Handle process = model ? process_layer_drawing(model) : nullptr;
    // The twin is an index into the process drawing, so that drawing has to be the current one
    // while the twin is used, and the pop must match a push that succeeded.
    if (process && process != current_drawing_model() && push_drawing_model(process)) {
        if (object_exists(twin)) {
            attach_list_remove_all(flow_object, twin);
            const diagram_struct *t = object_record(twin);
            if (t && t->attach_count <= 0)
                delete_diagram_object(twin);
        }
        pop_drawing_model();
    }
    // The link to the twin is cleared even when the process drawing could not be entered.
    set_object_partner(flow_object, -1);
}

} // namespace

void swap_flow_links(SInt16 flow)
{
    Entity_Handle f = entity_at(flow);
    if (!f)
        return;
    const SInt16 s = first_in_link(flow), k = first_out_link(flow);
    if (s >= 0) {
        // The argument order differs between the calls: the remove functions take the list's owner
        // second, the add functions take it first. Here the flow moves from the outflows of s to
        // its inflows.
        remove_out_link(flow, s);
        add_in_link(s, flow);
    }
    if (k >= 0) {
        remove_in_link(flow, k);
        add_out_link(k, flow);
    }
    f = entity_at(flow);
    if (s >= 0 && k >= 0) {
        // With an object at both ends, overwriting the first entry of each list exchanges them
        // without touching the counts or any further links.
        reinterpret_cast<SInt16 *>(*(**f).in_links)[0] = k;
        reinterpret_cast<SInt16 *>(*(**f).out_links)[0] = s;
    } else if (s >= 0) {
        // With an object at one end only, the flow's link moves from one list to the other, and
        // the emptied side stands for the cloud.
        remove_in_link(s, flow);
        add_out_link(flow, s);
    } else if (k >= 0) {
        remove_out_link(k, flow);
        add_in_link(flow, k);
    }
}

void reverse_flow(SInt16 flow_object)
{
    if (!is_model_flow(flow_object))
        return;
    const SInt16 flow = entity_index_of_object(flow_object);
    Entity_Handle e = entity_at(flow);
    if (!e || (**e).conversion_mode != 0 || in_flow_chain(flow, 0))
        return;
    const SInt16 source = first_in_link(flow), sink = first_out_link(flow);
    const UInt8 sink_kind = entity_kind(sink);
    if ((**e).kind == 'f' && (sink_kind == 'l' || sink_kind == 'q'))
        return;
    // The swapped ends must be joinable, and the flow takes the kind they need.
    const UInt8 wanted = pipe_flow_kind(sink, flow, source);
    if (wanted == '?')
        return;
    Pipe_Geometry g{};
    std::vector<Point> pts;
    if (!read_route(flow_object, &g, &pts))
        return;
    // The tests that can refuse the reversal all come before this first change, so a refusal
    // leaves the flow as it was.
    release_process_twin(flow_object); // it is made again below
    inval_object(flow_object);
    // The line keeps its shape; its last point becomes point 0, the source end, and the direction
    // of each segment turns round.
    std::reverse(pts.begin(), pts.end());
    write_route(flow_object, &g, pts);
    grid_move_object(flow_object);
    // An end without a link may have a cloud. Both clouds are looked up before either end number
    // is changed, so the second lookup cannot be misled by the first change.
    const SInt16 start_cloud = source < 0 ? pipe_end_cloud(flow_object, 0) : SInt16(-1);
    const SInt16 end_cloud = sink < 0 ? pipe_end_cloud(flow_object, 1) : SInt16(-1);
    if (diagram_struct *c = object_record(start_cloud))
        c->source_index = 1;
    if (diagram_struct *c = object_record(end_cloud))
        c->source_index = 0;
    swap_flow_links(flow);
    struct Elements {
        static bool visit(SInt16 element, void *)
        {
            swap_flow_links(element);
            return true;
        }
    };
    // The elements of an arrayed flow have links of their own, which must be swapped as well or
    // they would still run the old way.
    if (is_arrayed_entity(flow) && array_elements_ready(flow))
        for_each_array_element(flow, Elements::visit, nullptr);
    // The values 0 and 0xFF ask for no particular kind, so the flow keeps the one it has.
    if (wanted != 0 && wanted != 0xFF && wanted != entity_kind(flow))
        rule_change_entity_kind(flow, wanted);
    if (deletion_services().rebind_flow_ends)
        deletion_services().rebind_flow_ends(flow);
    inval_object(flow_object);
    // The twin is made only now, when the links, the kind and the route are final.
    refresh_process_twin(flow_object);
    hook_clear_undo_delete();
    note_diagram_edit();
}

void install_route_editing()
{
    Editing_Services &e = editing_services();
    e.normalize_pipe_route = normalize_pipe_route;
    // The adapter is needed because the service entry is called with a flow, a key and the Shift
    // state, which becomes the large step of 10.
    e.nudge_flow = [](SInt16 flow, UInt8 key, bool shift) { nudge_pipe_segment(flow, key, shift); };
}
