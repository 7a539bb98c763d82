/*
 * Sorts a press on an object into the gesture its kind takes: bending a connector, dragging a pipe
 * segment or dragging the selection. The sorting sits in drag_hit, reached both from
 * diagram_click_object and through the drag seam. Bending follows the mouse with an XOR rubber
 * band and stores the last arc that could be built. The Command-click test on a flow's arrow end
 * stands apart from this and changes nothing when it answers false.
 */
#include "diagram/editing/object_clicks.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/object_drag.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/editing/route_editing.h"
#include "engine/kernel/step.h"
#include "shell/program/event_loop.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cmath>

namespace {

// The tangent at `a` of the circle through a, m and b (model units); false when they lie on a line.
bool tangent_through(Point a, Point m, Point b, Point *t)
{
    const double ax = a.h, ay = a.v, mx = m.h, my = m.v, bx = b.h, by = b.v;
    // The centre of the circle is (cx, cy), and d is zero when the points are in line. With a
    // (0,0), m (5,5) and b (10,0), written h,v, d is -100 and the centre is (5,0).
    const double d = 2 * (ax * (my - by) + mx * (by - ay) + bx * (ay - my));
    if (std::fabs(d) < 1e-6)
        return false;
    const double a2 = ax * ax + ay * ay, m2 = mx * mx + my * my, b2 = bx * bx + by * by;
    const double cx = (a2 * (my - by) + m2 * (by - ay) + b2 * (ay - my)) / d;
    const double cy = (a2 * (bx - mx) + m2 * (ax - bx) + b2 * (mx - ax)) / d;
    // Perpendicular to the radius, turned toward m.
    double tx = -(ay - cy), ty = ax - cx;
    // In the same example the first direction is (0,-5), away from m, so it is turned to (0,5) and
    // stored as h 0, v 1000.
    if (tx * (mx - ax) + ty * (my - ay) < 0)
        tx = -tx, ty = -ty;
    const double len = std::hypot(tx, ty);
    if (len < 1e-9)
        return false;
    *t = Point{SInt16(std::lround(ty / len * 1000)), SInt16(std::lround(tx / len * 1000))};
    return true;
}

// The arc of the connector through the model point, with attach points on its two ends.
bool arc_through(SInt16 connector, Point m, Connector_Geometry *arc)
{
    const diagram_struct *c = object_record(connector);
    if (!c)
        return false;
    const SInt16 source = c->source_index, target = c->entity_index;
    Point start{}, dir{};
    if (!source_attach_point(connector, m, source, &start, &dir))
        return false;
    Point t{};
    // The tangent needs the far end and the far end needs the tangent, so the target's location
    // serves for a first estimate and the attach point found with it for a second.
    if (!tangent_through(start, m, object_location(target), &t))
        t = Point{SInt16(m.v - start.v), SInt16(m.h - start.h)};
    const Point end = target_attach_point(source, target, t);
    Point refined{};
    if (tangent_through(start, m, end, &refined))
        t = refined;
    return make_arc(start, target_attach_point(source, target, t), t, arc);
}

void drag_hit(SInt16 hit, Point where, const EventRecord *event)
{
    const diagram_struct *o = object_record(hit);
    if (!o)
        return;
    if (kind_in(o->kind, kConnectorKinds)) {
        bend_connector(hit);
        return;
    }
    // An alias of a flow has no route edited here; it falls through and is dragged like any other
    // object.
    if ((kind_in(o->kind, kFlowKinds) && !o->alias_flag) || kind_in(o->kind, kProcessPipeKinds)) {
        Point at = where;
        drag_pipe_segment(hit, &at, true);
        return;
    }
    drag_selection(hit, where, event);
}

// The window rectangle of a route segment, widened by the pipe hit tolerance.
Rect segment_rect(Point a, Point b)
{
    // The points are converted before widening, so the tolerance counts in window units, and min
    // and max allow a segment to run in either direction.
    const SInt16 t = pipe_hit_tolerance();
    a = model_to_window_point(a);
    b = model_to_window_point(b);
    return Rect{SInt16(std::min(a.v, b.v) - t), SInt16(std::min(a.h, b.h) - t), SInt16(std::max(a.v, b.v) + t),
                SInt16(std::max(a.h, b.h) + t)};
}

} // namespace

bool flow_arrow_end_click(SInt16 flow, Point where, const EventRecord *event)
{
    // A flow inside a container is taken only while containers are expanded, and one outside only
    // while they are not.
    const diagram_struct *o = object_record(flow);
    if (!o || !event || !kind_in(o->kind, kFlowKinds) || o->alias_flag != 0 || !(event->modifiers & cmdKey) ||
        run_state().state != kRunStopped || (o->in_container != 0) != (containers_expanded() != 0))
        return false;
    Pipe_Geometry g{};
    if (get_pipe_geometry(flow, &g) < 0 || !g.points)
        return false;
    const SInt16 n = held_point_count(g.points, g.point_count);
    if (n < 2)
        return false;
    const Point *p = reinterpret_cast<const Point *>(*g.points);
    const bool biflow = o->kind == 'b';
    const Rect r = biflow ? segment_rect(p[0], p[1]) : segment_rect(p[n - 2], p[n - 1]);
    if (!PtInRect(where, &r))
        return false;
    reverse_flow(flow);
    return true;
}

SInt16 diagram_click_object(Point where)
{
    const SInt16 hit = hit_test_objects(where, true, true);
    if (hit < 0)
        return -1;
    EventRecord event{};
    event.what = mouseDown;
    event.where = where;
    drag_hit(hit, where, &event);
    return hit;
}

void bend_connector(SInt16 connector)
{
    if (!object_kind_in(connector, kConnectorKinds))
        return;
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    PenState pen;
    GetPenState(&pen);
    PenMode(patXor);
    const UInt8 kind = object_kind(connector);
    Connector_Geometry shown{}, best{};
    bool drawn = false, found = false, moved = false;
    // No real mouse position is expected here, so the first one read counts as a move.
    Point last{-32768, -32768};
    while (still_down_or_simulated()) {
        Point m;
        mouse_or_simulated(&m);
        if (m.h == last.h && m.v == last.v)
            continue;
        last = m;
        // The window is brought up to date once before the first XOR stroke; a repaint between two
        // strokes would make the erasing stroke draw instead.
        if (!moved) {
            moved = true;
            inval_object(connector);
            update_diagram_window();
        }
        if (drawn)
            draw_connector(kind, shown, kConnectorRubberBand);
        drawn = false;
        Connector_Geometry arc{};
        if (arc_through(connector, window_to_model_point(m), &arc)) {
            best = arc;
            found = true;
            Connector_Geometry on_screen = arc;
            shown = on_screen;
            draw_connector(kind, shown, kConnectorRubberBand);
            drawn = true;
        }
    }
    if (drawn)
        draw_connector(kind, shown, kConnectorRubberBand);
    SetPenState(&pen);
    // The arc stored may belong to an earlier mouse position than the release, because positions
    // that give no arc leave best alone.
    if (found) {
        set_connector_geometry(connector, best, -1);
        note_diagram_edit();
    }
    if (moved)
        inval_object(connector);
    SetPort(saved);
}

// install_object_drag fills the same seam with drag_selection, so this must run after it for
// connectors and pipes to get their own gestures.
void install_object_clicks() { editing_seams().drag_objects = drag_hit; }
