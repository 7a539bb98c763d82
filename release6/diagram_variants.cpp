/*
 * Works out the squares painted over a pipe's route points, tests whether a container may take a
 * given rectangle, and settles the selection after a layer switch. Painting uses the same function
 * that answers the rectangles, so the squares drawn match those a caller gets. Nothing is kept
 * between calls: objects and selection are read afresh, handles in window coordinates, container
 * frames in model units.
 */
#include "release6/diagram_variants.h"

#include "diagram/containers/container_access.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "shell/windows/drawing_window.h"
#include "store/model/diagram_object.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>

namespace {

SInt16 clamped(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32767, 32767)); }

// A container's frame in model units: its open frame, else the box round its location.
Rect container_frame(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (o && is_expanded_container(index) && rect_is_set(o->frame))
        return o->frame;
    return container_box_model_rect(index);
}

} // namespace

std::vector<Rect> pipe_vertex_handle_rects(SInt16 pipe)
{
    std::vector<Rect> handles;
    Pipe_Geometry g{};
    if (!drawn_pipe_geometry(pipe, &g))
        return handles;
    const SInt16 half = pipe_hit_tolerance();
    for (const Point &p : route_point_list(g)) {
        const Point w = model_to_window_point(p);
        // With a tolerance of 3, a point at v 20, h 40 gives top 17, left 37, bottom 23, right 43.
        // The clamp keeps far-off points from wrapping round in 16 bits.
        handles.push_back(Rect{clamped(w.v - half), clamped(w.h - half), clamped(w.v + half), clamped(w.h + half)});
    }
    return handles;
}

void draw_pipe_vertex_handles(SInt16 pipe)
{
    for (const Rect &r : pipe_vertex_handle_rects(pipe))
        PaintRect(&r);
}

bool container_rect_is_free(const Rect &rect, SInt16 container, Point offset)
{
    if (rect.top < kContainerEdgeMargin || rect.left < kContainerEdgeMargin)
        return false;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (i == container || !object_exists(i))
            continue;
        const diagram_struct *o = object_record(i);
        if (!o || !kind_in(o->kind, kContainerKinds) || o->alias_flag)
            continue;
        Rect other = container_frame(i);
        // Selected containers move together, so another selected one is compared where the move
        // would put it, not where it stands now.
        if (object_selected(i))
            OffsetRect(&other, offset.h, offset.v);
        Rect overlap{};
        // Frames that only share an edge have an empty intersection and pass: a right edge of 50
        // may meet a left edge of 50.
        if (SectRect(&rect, &other, &overlap))
            return false;
    }
    return true;
}

void prune_selection_on_layer_switch()
{
    const Port_Keeper port; // the port is given back after
    if (WindowPtr w = current_drawing_window())
        SetPort(w);
    refresh_after_view_switch();
    if (selected_count() > 1)
        reduce_selection_to_one_level();
    if (selected_count() == 1)
        choose_active_object();
}
