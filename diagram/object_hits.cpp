/*
 * Decides whether a window point lies on one object, working from its record and geometry at the
 * current zoom. The shape test first drops objects that are not shown or belong to the layer
 * behind, then tries a connector's grab square or the object's rectangle, and last the name label.
 * The route test is separate and looks only at pipes, without the layer check.
 */
#include "diagram/object_hits.h"

#include "diagram/connector_sets.h"
#include "diagram/container_access.h"
#include "diagram/coordinates.h"
#include "diagram/diagram_font.h"
#include "diagram/object_bounds.h"
#include "diagram/object_kinds.h"
#include "diagram/object_table.h"
#include "diagram/pipe_geometry.h"
#include "diagram/selection_geometry.h"
#include "diagram/sine_table.h"
#include "store/model/reference.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>

namespace {

// Objects of the layer in front: outside containers normally, inside them while containers are
// expanded and the command key is up; containers always.
bool eligible(const diagram_struct *o)
{
    if (kind_in(o->kind, kContainerKinds))
        return true;
    // With containers expanded, an object inside one is eligible and an outside one is not;
    // holding the command key swaps the two.
    bool expanded = containers_expanded() != 0, command = (current_modifiers() & cmdKey) != 0;
    return (!expanded || command) ? o->in_container == 0 : o->in_container != 0;
}

Rect square_around(Point w, SInt16 t)
{
    return Rect{SInt16(w.v - t), SInt16(w.h - t), SInt16(w.v + t + 1), SInt16(w.h + t + 1)};
}

// The middle of a connector's line or arc, in window pixels: where it is grabbed.
bool connector_middle(SInt16 index, Point *w)
{
    Connector_Geometry g{};
    if (get_connector_geometry(index, &g) < 0 || !point_is_set(g.location))
        return false;
    // Here word1 is the horizontal and word2 the vertical coordinate of the far end, while a Point
    // takes v first.
    if (g.word3 < 1) { // straight: from the location to (word1, word2)
        Point a = model_to_window_point(g.location), b = model_to_window_point(Point{g.word2, g.word1});
        *w = Point{SInt16((a.v + b.v) / 2), SInt16((a.h + b.h) / 2)};
        return true;
    }
    Point c = model_to_window_point(g.location);
    // On an arc the location is the centre, word3 the radius, word1 the starting angle and word2
    // the sweep. From 90 with a sweep of 90 the middle is at 135 degrees; a scaled radius of 100
    // puts it 70 pixels below and 70 right of the centre.
    SInt32 r = scale_length(g.word3), a = g.word1 + g.word2 / 2;
    *w = Point{clamp_coordinate(c.v - r * cos_deg(a) / 10000), clamp_coordinate(c.h + r * sin_deg(a) / 10000)};
    return true;
}

} // namespace

SInt16 shape_hit_test(Point window_point, SInt16 index, bool names)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->story_shown == 0 || !eligible(o))
        return kNoIndex;
    UInt8 kind = o->kind;
    if (kind_in(kind, kConnectorKinds)) {
        Point middle{};
        Rect handle{};
        // Without a middle the handle stays empty and cannot be hit. When 3 scales to 3 the reach
        // is 4, a square of 9 pixels; the smallest reach is 2, a square of 5.
        if (connector_middle(index, &middle))
            handle = square_around(middle, SInt16(std::max<SInt32>(scale_length(3), 1) + 1));
        return PtInRect(window_point, &handle) ? index : SInt16(kNoIndex);
    }
    Rect r = kind_in(kind, kFrameKinds | kDeviceKinds) ? object_bounds(index) : object_rect_with_label(index);
    if (EmptyRect(&r))
        r = object_bounds(index); // kinds whose own rectangle is not built yet
    if (PtInRect(window_point, &r))
        return index;
    if (names && diagram_text_size() >= 3 && !kind_in(kind, kConnectorKinds) && kind != 'd' && !(kind == '@' && o->face)) {
        Rect name = object_name_rect(index);
        if (PtInRect(window_point, &name))
            return index;
    }
    return kNoIndex;
}

bool route_hit_test(Point window_point, SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->story_shown == 0 || !kind_in(o->kind, kPipeKinds))
        return false;
    Pipe_Geometry g{};
    // The result can be ignored: if no route is reported, the zeroed record should still hold no
    // points, and the test below ends the search.
    get_pipe_geometry(index, &g);
    const Point *p = route_points(g);
    if (!p)
        return false;
    SInt16 t = pipe_hit_tolerance();
    if (kind_in(o->kind, kFlowKinds)) {
        // A flow is hit only near its route points; a click on the line between two distant points
        // misses.
        for (SInt16 i = 0; i < g.point_count; ++i) {
            Rect square = square_around(model_to_window_point(p[i]), t);
            if (PtInRect(window_point, &square))
                return true;
        }
        return false;
    }
    for (SInt16 i = 1; i < g.point_count; ++i) {
        Point a = model_to_window_point(p[i - 1]), b = model_to_window_point(p[i]);
        // The segment's bounding box widened by the tolerance, in whichever direction it runs.
        // From (10, 10) to (10, 60) with a tolerance of 4 it is (6, 6, 14, 64).
        Rect segment{SInt16(std::min(a.v, b.v) - t), SInt16(std::min(a.h, b.h) - t), SInt16(std::max(a.v, b.v) + t),
                     SInt16(std::max(a.h, b.h) + t)};
        if (PtInRect(window_point, &segment))
            return true;
    }
    return false;
}
