/*
 * Drags the selected objects as a gray outline and moves them when the button is released.
 * DragGrayRgn calls one of five step procedures, chosen from what is selected; each works out a
 * clamped offset in model units and stores it in g_drag, or returns early on a forbidden place so
 * that the last allowed offset stands. After the release drag_selection reads that offset, moves
 * the objects, and then joins a stock to a cloud or a connector's loose end to an object. The
 * moving frames must be collected before the outline is built, and the drag state reset before the
 * container rectangles are gathered.
 */
#include "diagram/editing/object_drag.h"

#include "diagram/containers/connection_rules.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/tools/hover.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sector_selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/release_variants.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/links.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "store/model/services.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>

namespace {

// The step procedures take no arguments, so everything they share with drag_selection passes
// through this one record, and only one drag can run at a time.
Drag_State g_drag;

constexpr SInt16 kSectorMargin = 8; // sectors keep this far from the drawing's largest corner
// The least distance, in model units, from the top of an open container's frame to the top of its
// box.
constexpr SInt16 kBoxClearance = 40;
constexpr SInt16 kSectorOpenBit = 0x1; // of a sector's flag_word: shown open, not compressed

// The mouse in the diagram's port (DragGrayRgn calls back with its own port current).
Point drag_mouse()
{
    // GetMouse answers in the local coordinates of the current port, so with another port current
    // the point could not be converted to model units.
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    Point m;
    GetMouse(&m);
    SetPort(saved);
    return m;
}

// Steps 1 to 3 of every procedure: the mouse as an offset of the group, inside the drawing.
void step_offset(bool raise, SInt16 margin, Point *mouse, SInt16 *dh, SInt16 *dv)
{
    // Scrolling comes before the mouse is read, so that the conversion to model units uses the
    // position the window has after this step.
    autoscroll_diagram();
    *mouse = drag_mouse();
    const Point m = window_to_model_point(*mouse);
    // h and v are the new top left corner of the group. With the group's left at 100 and a press
    // at 130, grab.h is 30; a mouse at 150 gives h 120 and so an offset of 20.
    SInt16 h = SInt16(m.h - g_drag.grab.h), v = SInt16(m.v - g_drag.grab.v);
    if (raise) { // the objects themselves, not the handles around frames, stop at 1
        // The group may include handle margins that reach does not. With group.left 92 and
        // reach.left 100, h may go down to -7, which puts the object itself at 1.
        h = std::max<SInt16>(h, SInt16(1 - (g_drag.reach.left - g_drag.group.left)));
        v = std::max<SInt16>(v, SInt16(1 - (g_drag.reach.top - g_drag.group.top)));
    }
    *dh = SInt16(h - g_drag.group.left);
    *dv = SInt16(v - g_drag.group.top);
    const Point lim = drawing_limit();
    // The right and bottom limits are applied last, so they win over the limit of 1 when the group
    // is too large for both. With lim.h 1000 and a margin of 8, a right edge at 1000 takes 8 off
    // the offset.
    const SInt16 right = SInt16(g_drag.group.right + *dh), bottom = SInt16(g_drag.group.bottom + *dv);
    if (right > lim.h - margin)
        *dh = SInt16(*dh - (right - (lim.h - margin)));
    if (bottom > lim.v - margin)
        *dv = SInt16(*dv - (bottom - (lim.v - margin)));
}

void store_offset(SInt16 dh, SInt16 dv)
{
    // Both points are written v first. The model offset is what the objects are moved by after the
    // release; the other is the same distance at the window's scale.
    g_drag.model_offset = Point{dv, dh};
    g_drag.offset = Point{SInt16(scale_length(dv)), SInt16(scale_length(dh))};
}

// The moved members of the selection's open container are pushed back inside its frame.
void keep_in_container(SInt16 *dh, SInt16 *dv)
{
    // Without an open container that has a frame the offset passes unchanged.
    const SInt16 box = container_of_selection();
    const diagram_struct *b = object_record(box);
    if (!b || !containers_expanded() || !rect_is_set(b->frame))
        return;
    Rect r = members_drag_rect();
    if (EmptyRect(&r))
        return;
    // members_drag_rect answers in window units, while the frame and the offset are in model
    // units, so the conversion has to come before the shift.
    window_to_model_rect(&r);
    OffsetRect(&r, *dh, *dv);
    const Rect &f = b->frame;
    // With the frame from 100 to 300 and the members from 250 to 320, 20 is taken off dh and r
    // becomes 230 to 300. Shifting r as well lets the left test see the corrected place, so
    // members wider than the frame end up aligned to its left edge.
    if (r.right > f.right)
        *dh = SInt16(*dh - (r.right - f.right)), OffsetRect(&r, SInt16(f.right - r.right), 0);
    if (r.left < f.left)
        *dh = SInt16(*dh + (f.left - r.left));
    // The same order vertically: members taller than the frame are aligned to its top.
    if (r.bottom > f.bottom)
        *dv = SInt16(*dv - (r.bottom - f.bottom)), OffsetRect(&r, 0, SInt16(f.bottom - r.bottom));
    if (r.top < f.top)
        *dv = SInt16(*dv + (f.top - r.top));
}

// A process frame of the selection, moved, would meet an unselected one.
bool process_frames_collide(SInt16 dh, SInt16 dv)
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *p = object_record(i);
        if (!p || p->kind != 'P' || !object_selected(i))
            continue;
        // The net change is one unit outward at the left, right and bottom and one unit inward at
        // the top. A frame from top 100 is tested from 101, so it may touch a frame above it,
        // while touching one at its side or below counts as a collision.
        Rect r = p->frame;
        r.top = SInt16(r.top + 2);
        InsetRect(&r, -1, -1);
        OffsetRect(&r, dh, dv);
        for (SInt16 j = 0; j < end; ++j) {
            const diagram_struct *q = object_record(j);
            Rect meet;
            if (q && q->kind == 'P' && !object_selected(j) && SectRect(&r, &q->frame, &meet))
                return true;
        }
    }
    return false;
}

Rect container_model_frame(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    // An open container is measured by its frame, a closed one, or one whose frame is not set, by
    // its box.
    if (o && is_expanded_container(index) && rect_is_set(o->frame))
        return o->frame;
    return container_box_model_rect(index);
}

void set_target(SInt16 object, Point p)
{
    // The highlight changes hands only when the object does, so resting on one target does not
    // switch it off and on at every step.
    if (object != g_drag.target) {
        if (g_drag.target >= 0)
            set_object_hover_highlight(g_drag.target, false);
        if (object >= 0)
            set_object_hover_highlight(object, true);
    }
    g_drag.target = object;
    g_drag.target_point = p;
    // These copies describe the target as it was at this step, and are zero when there is no
    // record.
    const diagram_struct *o = object_record(object);
    g_drag.target_selection = o ? o->selection_state : SInt16(0);
    g_drag.target_arc = o ? o->source_index : SInt16(0);
}

// A sector frame of the selection, moved, would meet another sector's.
bool sectors_collide(SInt16 dh, SInt16 dv)
{
    // Keeps the largest number of sectors that any one moving sector was tested against; a
    // collision returns before its own count is added.
    g_drag.sectors_tested = 0;
    const Draw_Specs *s = current_draw_specs();
    const SInt16 end = object_slot_end();
    for (SInt16 sector : move_lists().sectors) {
        Rect r = object_frame_rect(sector);
        if (!rect_is_set(r))
            continue;
        OffsetRect(&r, dh, dv);
        // Together with the inset this leaves the top where it was and moves the other three sides
        // out by one, so sectors whose sides just touch are refused too.
        r.top = SInt16(r.top + 1);
        InsetRect(&r, -1, -1);
        SInt16 tested = 0;
        // The scan ends early once as many open, unselected sectors were tested as the drawing
        // counts, with at least one allowed when the count is 0. Without draw specs every slot is
        // looked at.
        for (SInt16 j = 0; j < end && (!s || tested < std::max<SInt16>(s->sector_count, 1)); ++j) {
            const diagram_struct *q = object_record(j);
            if (!q || q->kind != 'g' || object_selected(j) || !(q->flag_word & kSectorOpenBit))
                continue;
            ++tested;
            Rect other = object_frame_rect(j), meet;
            if (SectRect(&r, &other, &meet))
                return true;
        }
        g_drag.sectors_tested = std::max(g_drag.sectors_tested, tested);
    }
    return false;
}

void fill_container_rects(SInt16 dh, SInt16 dv)
{
    // Selected containers are recorded at their shifted place. Clearing first_step makes this run
    // once in a drag; afterwards the entries change only when a highlight does.
    for (Container_Rect &c : g_drag.container_rects) {
        c.rect = container_model_frame(c.index);
        if (object_selected(c.index))
            OffsetRect(&c.rect, dh, dv);
    }
    g_drag.first_step = false;
}

// Whether the frame of any moving open container, at the offset, meets the test.
template <class Test> bool any_moved_frame(SInt16 dh, SInt16 dv, Test test)
{
    // Stops at the first frame that meets the test. When the test is container_sector_overlap, the
    // frames after that one are not tried and change no highlight in this step.
    for (SInt16 c : move_lists().containers) {
        const diagram_struct *o = object_record(c);
        if (!o || !o->story_shown || o->alias_flag)
            continue;
        Rect r = container_model_frame(c);
        OffsetRect(&r, dh, dv);
        if (test(c, r))
            return true;
    }
    return false;
}

// The configuration's own test of the moving containers' frames at the offset, where it has one.
bool variant_refuses(SInt16 dh, SInt16 dv)
{
    // The hook is optional, and without it nothing is refused. It answers whether the place is
    // free, so its answer is inverted for any_moved_frame.
    if (!release_variants().container_rect_is_free)
        return false;
    return any_moved_frame(dh, dv, [&](SInt16 c, const Rect &r) {
        return !release_variants().container_rect_is_free(r, c, Point{dv, dh});
    });
}

// Steps shared by the container and sector procedures: the moving containers against the
// others, then the boxes of containers whose members move.
bool containers_refuse(SInt16 dh, SInt16 dv)
{
    // The order matters because the overlap test also changes highlights: when the configuration
    // refuses the place, the highlights stay as the previous step left them.
    if (variant_refuses(dh, dv) ||
        any_moved_frame(dh, dv, [](SInt16 c, const Rect &r) { return container_sector_overlap(c, r); }))
        return true;
    if (move_lists().refused)
        return true;
    for (SInt16 c : move_lists().containers) {
        const diagram_struct *o = object_record(c);
        // A container with kContainerChosen set skips this test; for the others the box must still
        // fit the frame at the new offset.
        if (o && !(o->selection_state & kContainerChosen) && !container_box_fits(c, dh, dv))
            return true;
    }
    return false;
}

// A selected object the drag outline follows: not a connector, nor a pipe whose two ends are not
// both selected (it is re-routed instead).
bool drags_with_selection(SInt16 i)
{
    const diagram_struct *o = object_record(i);
    if (!o || !object_selected(i) || kind_in(o->kind, kConnectorKinds))
        return false;
    // A flow with only one end selected is left out, but an alias of a flow is dragged whatever is
    // selected at its ends.
    return !((kind_in(o->kind, kFlowKinds) && !o->alias_flag) || kind_in(o->kind, kProcessPipeKinds)) ||
           pipe_ends_selected(i);
}

// The drag outline of the selection and the objects it counts.
RgnHandle selection_outline(SInt16 *count)
{
    // The region is in window coordinates and belongs to the caller, who must dispose of it even
    // when the count is 0. Objects with an empty rectangle are neither drawn nor counted.
    RgnHandle outline = NewRgn();
    RgnHandle piece = NewRgn();
    *count = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (!drags_with_selection(i))
            continue;
        Rect r;
        object_drag_rect(i, &r);
        if (EmptyRect(&r))
            continue;
        RectRgn(piece, &r);
        UnionRgn(outline, piece, outline);
        ++*count;
    }
    DisposeRgn(piece);
    return outline;
}

// Joins a connector's loose end to the object it was dropped on: its connector is made again
// toward that object and the end goes. False when the link is refused.
bool join_node_to_target(SInt16 node, SInt16 target)
{
    const diagram_struct *n = object_record(node);
    // The attachments handle holds SInt16 object indexes; the size test makes sure that two bytes
    // are there before the first one is read.
    if (!n || !n->attachments || n->attach_count < 1 || GetHandleSize(n->attachments) < 2)
        return false;
    const SInt16 connector = reinterpret_cast<const SInt16 *>(*n->attachments)[0];
    if (!object_kind_in(connector, kConnectorKinds))
        return false;
    // By now the end has been moved, so its location is the place where it was dropped, converted
    // to the window coordinates the call is given.
    return reattach_connector_end(object_kind(connector), model_to_window_point(object_location(node)), node, target);
}

// The union of the moving objects' rectangles without the handle margins, model units.
Rect selection_reach()
{
    // The union is built in window units and converted once at the end. step_offset compares it
    // with the group, which does have the margins, to learn how wide they are.
    Rect all{0, 0, 0, 0};
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (!drags_with_selection(i))
            continue;
        Rect r;
        object_drag_rect(i, &r, false);
        if (!EmptyRect(&r))
            unite_rect(&all, r);
    }
    window_to_model_rect(&all);
    return all;
}

} // namespace

Drag_State &drag_state() { return g_drag; }

void begin_drag_state(Point press)
{
    SInt16 count = 0;
    Rect locations{};
    // Measured before the reset below, because selection_drag_bounds itself writes to g_drag.
    Rect group = selection_drag_bounds(&count, &locations);
    window_to_model_rect(&group);
    const Point m = window_to_model_point(press);
    // Drops everything the previous drag left, the container rectangles included, so
    // collect_container_rects has to come after this.
    g_drag = Drag_State{};
    g_drag.group = group;
    g_drag.reach = selection_reach();
    // The distance from the group's corner to the press, in model units; step_offset subtracts it
    // from every later mouse position.
    g_drag.grab = Point{SInt16(m.v - group.top), SInt16(m.h - group.left)};
    const SInt16 single = selected_count() == 1 ? single_selection() : SInt16(-1);
    if (single >= 0)
        g_drag.dragged = single;
    const Point at = object_location(g_drag.dragged);
    g_drag.object_grab = Point{SInt16(m.v - at.v), SInt16(m.h - at.h)};
}

// --- Rectangles ---

void object_drag_rect(SInt16 index, Rect *r, bool handles)
{
    // The result is in window units, and stays all zero for an index without a record, which
    // callers see as an empty rectangle.
    const diagram_struct *o = object_record(index);
    *r = Rect{0, 0, 0, 0};
    if (!o)
        return;
    // An open container is dragged by its whole rectangle and gets no handle margin here.
    if (kind_in(o->kind, kContainerKinds) && is_expanded_container(index)) {
        *r = container_rect(index);
        return;
    }
    *r = object_bounds(index);
    switch (o->kind) {
    case 'H': case 'L': case 'M': case 'P': case 'g': case 't':
        if (handles) {
            // A negative inset grows the rectangle: sides at 100 and 200 become 92 and 208.
            InsetRect(r, -8, -8);
        } else if (Rect frame = object_frame_rect(index); o->kind == 'g' && rect_is_set(frame)) {
            // A sector's frame with its title bar, without its handles: the bar stays reachable.
            if (o->flag_word & kFrameTitleBar)
                frame.top = frame_title_rect(index).top;
            // The frame and its title bar are in model units up to this point, while object_bounds
            // has already answered in window units.
            model_to_window_rect(&frame);
            *r = frame;
        }
        break;
    default:
        break;
    }
}

Rect selection_drag_bounds(SInt16 *count, Rect *locations)
{
    // Two unions in different units are gathered: this one of the drag rectangles in window units,
    // and locations from the objects' model points.
    Rect all{0, 0, 0, 0};
    *locations = Rect{0, 0, 0, 0};
    *count = 0;
    const SInt16 end = object_slot_end();
    bool first = true;
    for (SInt16 i = 0; i < end; ++i) {
        if (!drags_with_selection(i))
            continue;
        Rect r;
        object_drag_rect(i, &r);
        if (EmptyRect(&r))
            continue;
        unite_rect(&all, r);
        ++*count;
        g_drag.dragged = i;
        // An object inside a closed container counts for the drag rectangle but adds nothing to
        // locations.
        const SInt16 box = container_of(i);
        if (box >= 0 && !is_expanded_container(box))
            continue;
        const Point p = object_location(i);
        // One unit wide and high, since a rectangle without size would be empty.
        const Rect at{p.v, p.h, SInt16(p.v + 1), SInt16(p.h + 1)};
        if (first)
            *locations = at;
        else
            unite_rect(locations, at);
        first = false;
    }
    return all;
}

Rect members_drag_rect()
{
    // Labels are included, so keep_in_container holds a member's name inside the frame too. The
    // result is in window units, and empty when no member is selected.
    Rect all{0, 0, 0, 0};
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (object_selected(i) && container_of(i) >= 0 && !object_kind_in(i, kConnectorKinds))
            unite_rect(&all, object_rect_with_label(i));
    return all;
}

// --- Drag procedures ---

void stock_drag_proc()
{
    Point mouse;
    SInt16 dh, dv;
    // Without the raise a stock may be dragged past the left and top limit of 1. The drop target
    // is looked up before the container pushes the offset back, so the push does not affect which
    // cloud is lit.
    step_offset(false, 0, &mouse, &dh, &dv);
    drop_target_step(mouse, dh, dv);
    keep_in_container(&dh, &dv);
    store_offset(dh, dv);
}

void general_drag_proc()
{
    Point mouse;
    SInt16 dh, dv;
    step_offset(true, 0, &mouse, &dh, &dv);
    // In view mode 1 colliding process frames refuse the step; in other modes members are pushed
    // back into their container instead.
    if (svc_view_mode() == 1) {
        if (process_frames_collide(dh, dv))
            return; // the outline stays at the last allowed place
    } else {
        keep_in_container(&dh, &dv);
    }
    store_offset(dh, dv);
}

void agg_drag_proc()
{
    Point mouse;
    SInt16 dh, dv;
    step_offset(true, 0, &mouse, &dh, &dv);
    // A configuration that refuses a frame near the edge sees the place asked, not the clamped one.
    if (variant_refuses(dh, dv))
        return;
    // The moving frames (outset 8) are clamped as the group is.
    Rect frames{0, 0, 0, 0};
    for (SInt16 c : move_lists().containers)
        unite_rect(&frames, container_model_frame(c));
    // The correction goes into the offset, not into the rectangle. With lim.h 1000 and a frame
    // whose outset right edge comes to 1010, dh is reduced by 10.
    if (!EmptyRect(&frames)) {
        InsetRect(&frames, -8, -8);
        OffsetRect(&frames, dh, dv);
        const Point lim = drawing_limit();
        if (frames.right > lim.h)
            dh = SInt16(dh - (frames.right - lim.h));
        if (frames.bottom > lim.v)
            dv = SInt16(dv - (frames.bottom - lim.v));
        if (frames.left < 1)
            dh = SInt16(dh + (1 - frames.left));
        if (frames.top < 1)
            dv = SInt16(dv + (1 - frames.top));
    }
    // With no container expanded the recorded rectangles stay empty, and container_sector_overlap
    // then computes each frame itself.
    if (containers_expanded() && g_drag.first_step)
        fill_container_rects(dh, dv);
    if (containers_refuse(dh, dv))
        return;
    // Stored only once the place is accepted, together with the offset below, so a refused step
    // leaves both at the same earlier place.
    g_drag.frame_offset = Point{dv, dh};
    const diagram_struct *o = object_record(g_drag.dragged);
    if (selected_count() == 1 && o && o->kind == 'A' && !o->alias_flag)
        drop_target_step(mouse, dh, dv);
    store_offset(dh, dv);
}

void sector_drag_proc()
{
    const Draw_Specs *s = current_draw_specs();
    if (!s || move_lists().sectors.empty())
        return;
    Point mouse;
    SInt16 dh, dv;
    // The sector's own limits come first, then the other sectors and then the containers. A
    // refusal in any of them returns before an offset is stored, and the sector is dropped at the
    // last allowed place.
    step_offset(true, kSectorMargin, &mouse, &dh, &dv);
    if (sectors_collide(dh, dv))
        return;
    if (containers_expanded() && g_drag.first_step)
        fill_container_rects(dh, dv);
    if (containers_refuse(dh, dv))
        return;
    g_drag.frame_offset = Point{dv, dh};
    store_offset(dh, dv);
}

void nub_drag_proc()
{
    Point mouse;
    SInt16 dh, dv;
    step_offset(false, 0, &mouse, &dh, &dv);
    // The target is looked for under the end's moved location, not under the mouse. An end at h
    // 200 with dh 15 is tested at 215, wherever inside it the press was.
    const Point at = object_location(g_drag.dragged);
    const Point moved{SInt16(at.v + dv), SInt16(at.h + dh)};
    const SInt16 candidate = nub_target_at(model_to_window_point(moved), g_drag.dragged);
    if (candidate >= 0)
        set_target(candidate, moved);
    else
        clear_drop_target();
    keep_in_container(&dh, &dv);
    store_offset(dh, dv);
}

void clear_drop_target()
{
    // The highlight must go before the index is reset, as nothing else records which object is
    // lit. An index of -1 means no target.
    if (g_drag.target >= 0)
        set_object_hover_highlight(g_drag.target, false);
    g_drag.target = -1;
    g_drag.target_selection = 0;
    g_drag.target_arc = 0;
}

bool stock_may_join_cloud(SInt16 stock_object, SInt16 cloud)
{
    // The cloud must be another object, of kind 'd', in the same container as the stock or, like
    // the stock, in none.
    const diagram_struct *c = object_record(cloud);
    const SInt16 stock = entity_index_of_object(stock_object);
    if (!c || c->kind != 'd' || cloud == stock_object || !object_kind_in(stock_object, kStockLikeKinds) ||
        container_of(cloud) != container_of(stock_object) || !entity_at(stock))
        return false;
    // A cloud's entity_index is the pipe object it ends, so the flow entity takes one more lookup.
    const SInt16 flow = entity_index_of_object(c->entity_index);
    if (!entity_at(flow))
        return false;
    // A flow already linked to this stock in either direction is refused, so a stock cannot become
    // both ends of one flow.
    for (SInt16 i = 0, n = count_in_links(stock); i < n; ++i)
        if (in_link_at(stock, i) == flow)
            return false;
    for (SInt16 i = 0, n = count_out_links(stock); i < n; ++i)
        if (out_link_at(stock, i) == flow)
            return false;
    // A source_index of 1 marks the cloud at the sink end. The stock takes the cloud's place and
    // the other end is read from the flow, so the rules judge the connection as it would be after
    // the drop.
    const bool at_sink = c->source_index == 1;
    const SInt16 source = at_sink ? first_in_link(flow) : stock;
    const SInt16 sink = at_sink ? stock : first_out_link(flow);
    return pipe_connection_allowed(source, flow, sink, true, SInt16(c->in_container));
}

Point drop_target_step(Point mouse, SInt16 dh, SInt16 dv)
{
    const Point m = window_to_model_point(mouse);
    const Point result{SInt16(g_drag.object_grab.v + m.v - dv), SInt16(g_drag.object_grab.h + m.h - dh)};
    // Here the object under the mouse itself decides, unlike in nub_drag_proc.
    const SInt16 hit = hit_test_objects(mouse, false, false);
    if (stock_may_join_cloud(g_drag.dragged, hit))
        set_target(hit, result);
    else
        clear_drop_target();
    return result;
}

// --- Containers while dragging ---

void collect_container_rects()
{
    g_drag.container_rects.clear();
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        // Only containers outside any other container, with an entity and no alias flag, are
        // recorded. Their rectangles start empty, which marks them as not yet measured.
        if (o && kind_in(o->kind, kContainerKinds) && !o->alias_flag && o->in_container == 0 &&
            entity_at(entity_index_of_object(i)))
            g_drag.container_rects.push_back(Container_Rect{i, false, Rect{0, 0, 0, 0}});
    }
}

bool container_sector_overlap(SInt16 container, const Rect &rect)
{
    // A frame that would pass the top or left of the drawing is refused even when it meets no
    // container.
    bool refused = rect.top < 0 || rect.left < 0;
    // The loop goes on after an overlap, because each remaining entry may need its highlight
    // switched on or off.
    for (std::size_t k = 0; k < g_drag.container_rects.size(); ++k) {
        Container_Rect &c = g_drag.container_rects[k];
        const diagram_struct *o = object_record(c.index);
        if (c.index == container || !o || !o->story_shown || object_selected(c.index))
            continue;
        Rect frame = EmptyRect(&c.rect) ? container_model_frame(c.index) : c.rect, meet;
        const bool overlaps = SectRect(&frame, &rect, &meet);
        refused = refused || overlaps;
        // Only closed containers are lit, and only on a change: the highlight is an XOR frame, and
        // drawing it again in place would erase it.
        if (!is_expanded_container(c.index) && overlaps != c.highlighted)
            highlight_container_rect(k, overlaps, frame);
    }
    return refused;
}

bool container_box_fits(SInt16 container, SInt16 dh, SInt16 dv)
{
    const diagram_struct *o = object_record(container);
    // A container without a frame puts no limit on its box.
    if (!o || !rect_is_set(o->frame))
        return true;
    Rect box = container_box_model_rect(container);
    OffsetRect(&box, dh, dv);
    // Only the centre has to stay between the sides, so the box may stick out by up to half its
    // width. With the frame's top at 100 and the box at 160, a dv of -25 leaves 35 and is refused,
    // while -20 leaves 40 and is allowed.
    const SInt16 centre = SInt16((box.left + box.right) / 2);
    return centre >= o->frame.left && centre <= o->frame.right && box.top - o->frame.top >= kBoxClearance;
}

void highlight_container_rect(std::size_t position, bool on, const Rect &rect)
{
    if (position >= g_drag.container_rects.size())
        return;
    Container_Rect &c = g_drag.container_rects[position];
    GrafPtr port = diagram_port();
    if (port) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(port);
        PenState pen;
        GetPenState(&pen);
        // In XOR mode the same rectangle framed twice restores the pixels, so no redraw is needed
        // to take a highlight away.
        PenMode(patXor);
        PenSize(2, 2);
        if (c.highlighted) { // erase where it was framed
            Rect was = c.rect;
            model_to_window_rect(&was);
            FrameRect(&was);
        }
        if (on) {
            Rect now = rect;
            model_to_window_rect(&now);
            FrameRect(&now);
        }
        SetPenState(&pen);
        SetPort(saved);
    }
    // Recorded after the drawing, since erasing needs the old state and place. The record changes
    // even when there is no port to draw in.
    c.highlighted = on;
    c.rect = rect;
}

void erase_drop_highlights()
{
    // Runs after the drag loop has ended; a frame still lit would otherwise stay on the screen, as
    // XOR drawing is undone only by drawing it again.
    for (std::size_t k = 0; k < g_drag.container_rects.size(); ++k)
        if (g_drag.container_rects[k].highlighted)
            highlight_container_rect(k, false, g_drag.container_rects[k].rect);
}

void offset_rect_inside(Point *point, const Rect &rect, const Rect &frame)
{
    if (!point)
        return;
    // At most one correction is made on each axis. With a frame from 0 to 100 and a rectangle from
    // 90 to 120, dh is -20. A rectangle that sticks out at both ends is aligned to the right edge,
    // or vertically to the top.
    SInt16 dh = 0, dv = 0;
    if (rect.right > frame.right)
        dh = SInt16(frame.right - rect.right);
    else if (rect.left < frame.left)
        dh = SInt16(frame.left - rect.left);
    if (rect.top < frame.top)
        dv = SInt16(frame.top - rect.top);
    else if (rect.bottom > frame.bottom)
        dv = SInt16(frame.bottom - rect.bottom);
    point->h = SInt16(point->h + dh);
    point->v = SInt16(point->v + dv);
}

// --- The drop of a stock onto a cloud ---

namespace {

Model_Index drop_ref(SInt16 entity) { return make_ref(current_simulation_model(), entity); }

// The kind the connection needs, when no definition side is installed to follow it further.
void follow_connection_kind(SInt16 source, SInt16 flow, SInt16 sink)
{
    const UInt8 wanted = pipe_flow_kind(source, flow, sink);
    // The answers '?', 0xFF and 0 leave the flow's kind alone, as does a kind it already has.
    if (wanted != '?' && wanted != 0xFF && wanted != 0 && wanted != entity_kind(flow))
        rule_change_entity_kind(flow, wanted);
}

// An arrayed flow after its ends changed: its elements are linked to the stock's again while its
// dimensions stayed, its element kinds refreshed, and an outflow 'm' or 'y' follows the stock's
// array mode (a constant single equation becomes one equation per element).
void follow_stock_array(SInt16 flow, SInt16 stock, bool at_sink, Subscript_List before)
{
    if (!is_arrayed_entity(flow))
        return;
    Subscript_List now = entity_subscript_list(flow);
    // before is null when the flow was not arrayed until now, and then nothing is linked again.
    // The list stays the caller's to dispose of.
    if (before && now && same_subscript_sets(before, now))
        relink_flow_elements(flow, stock);
    refresh_flow_element_kinds(flow, false);
    const UInt8 kind = entity_kind(flow);
    // Inflows, other kinds and stocks without an array keep the mode they have.
    if (at_sink || (kind != 'm' && kind != 'y') || !is_arrayed_entity(stock))
        return;
    const bool stock_single = ref_array_single_equation(drop_ref(stock));
    const bool flow_single = ref_array_single_equation(drop_ref(flow));
    Entity_Handle f = entity_at(flow);
    if (flow_single == stock_single)
        update_array_defined_flag(flow); // the same mode: the elements' status is taken again
    else if (flow_single && !stock_single && f && svc_is_constant_equation((**f).tokens, (**f).token_count))
        ref_set_array_single_equation(drop_ref(flow), false);
}

} // namespace

bool drop_stock_on_cloud(SInt16 stock_object, SInt16 cloud)
{
    if (!stock_may_join_cloud(stock_object, cloud))
        return false;
    // Everything needed from the cloud's record is read here, because the record must not be used
    // once the cloud is discarded below.
    const diagram_struct *c = object_record(cloud);
    const SInt16 pipe = c->entity_index;
    const SInt16 flow = entity_index_of_object(pipe);
    const SInt16 stock = entity_index_of_object(stock_object);
    const bool at_sink = c->source_index == 1;
    const bool flow_defined = entity_at(flow) && (**entity_at(flow)).defined != 0;
    // A copy taken before the links change, to be compared with the flow's dimensions afterwards;
    // every way out from here on has to dispose of it.
    Subscript_List before = is_arrayed_entity(flow) ? copy_entity_subscript_list(flow) : nullptr;
    if (!discard_new_diagram_object(cloud)) { // the cloud goes; it is nothing to undo
        if (before)
            dispose_subscript_list(before);
        return false;
    }
    hook_clear_undo_delete();
    // A link is kept on both sides. At the sink the flow goes into the stock's in-links and the
    // stock into the flow's out-links; at the source it is the other way round.
    const bool linked = at_sink ? add_in_link(stock, flow) && add_out_link(flow, stock)
                                : add_in_link(flow, stock) && add_out_link(stock, flow);
    if (!linked) {
        // The second link is not tried when the first fails, so either half may exist; all four
        // removals cover both directions.
        remove_in_link(flow, stock);
        remove_out_link(stock, flow);
        remove_in_link(stock, flow);
        remove_out_link(flow, stock);
        make_end_cloud(pipe, at_sink); // memory failed: the pipe keeps a free end
        if (before)
            dispose_subscript_list(before);
        return false;
    }
    if (diagram_struct *o = object_record(stock_object))
        o->flag_word = SInt16(o->flag_word | 0x80);
    // An installed hook takes over the whole choice of the flow's kind, and is told whether the
    // flow was defined before the drop.
    if (flow_binding_hooks().stock_joined_flow)
        flow_binding_hooks().stock_joined_flow(stock, flow, at_sink, flow_defined);
    else
        follow_connection_kind(at_sink ? first_in_link(flow) : stock, flow, at_sink ? stock : first_out_link(flow));
    if (deletion_services().rebind_flow_ends)
        deletion_services().rebind_flow_ends(flow);
    follow_stock_array(flow, stock, at_sink, before);
    if (before)
        dispose_subscript_list(before);
    // The pipe is invalidated before and after its route is normalized, so that both the old and
    // the new place are redrawn.
    inval_object(pipe);
    if (editing_services().normalize_pipe_route)
        editing_services().normalize_pipe_route(pipe, at_sink ? SInt16(1) : SInt16(0));
    inval_object(pipe);
    redraw_entity_objects(stock_object);
    return true;
}

// --- The drag loop ---

void move_dragged_selection(SInt16 dh, SInt16 dv, SInt16 frame_dh, SInt16 frame_dv)
{
    // Sector frames go first by their own routine, which is why the loop below skips kind 'g'.
    for (SInt16 sector : move_lists().sectors)
        move_sector_frame(sector, dh, dv);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !object_selected(i) || o->kind == 'g' || kind_in(o->kind, kConnectorKinds))
            continue;
        // Selected pipes go through move_pipe_object even when only one end is selected and the
        // outline left them out.
        if ((kind_in(o->kind, kFlowKinds) && !o->alias_flag) || kind_in(o->kind, kProcessPipeKinds))
            move_pipe_object(dh, dv, i, frame_dh, frame_dv);
        else
            move_object(dh, dv, i, frame_dh, frame_dv);
        // An expanded container dropped over another one's area closes that one.
        if (is_expanded_container(i))
            compress_overlapping_containers(i);
    }
    // The extent is taken only after every object has its new place.
    update_drawing_extent();
    // A moved sector that does not carry its contents takes in what lies inside it now.
    for (SInt16 sector : move_lists().sectors) {
        const diagram_struct *g = object_record(sector);
        if (g && !(g->flag_word & kFrameHoldsContents))
            svc_assign_object_to_sector(sector);
    }
    note_diagram_edit();
}

void drag_selection(SInt16 hit, Point where, const EventRecord *event)
{
    (void)event;
    if (selected_count() <= 0)
        return;
    GrafPtr saved;
    GetPort(&saved);
    if (GrafPtr port = diagram_port())
        SetPort(port);
    // Undoing a deletion after a move would bring back connectors and pipes routed to the old
    // places: every drag forgets it, not only a drag of containers.
    hook_clear_undo_delete();
    // Fills the lists that the choice of procedure and the collision tests read; both ways out
    // after this call finish_moving_frames.
    collect_moving_frames();
    SInt16 count = 0;
    RgnHandle outline = selection_outline(&count);
    // With only connectors selected, for instance, nothing is counted and there is nothing to
    // drag.
    if (count == 0) {
        DisposeRgn(outline);
        finish_moving_frames();
        SetPort(saved);
        return;
    }
    begin_drag_state(where);
    collect_container_rects();
    const diagram_struct *lead = object_record(hit);
    const UInt8 kind = lead ? lead->kind : 0;
    DragGrayRgnProcPtr proc = general_drag_proc;
    // The most restrictive case comes first: any moving sector selects the sector procedure, even
    // when containers or a single stock are selected with it.
    if (!move_lists().sectors.empty() || kind == 'g')
        proc = sector_drag_proc;
    else if (!move_lists().containers.empty() || kind_in(kind, kContainerKinds))
        proc = agg_drag_proc;
    else if (selected_count() == 1 && kind_in(kind, kStockLikeKinds) && !lead->alias_flag)
        proc = stock_drag_proc;
    else if (selected_count() == 1 && kind == 'n')
        proc = nub_drag_proc;
    if (selected_count() == 1)
        g_drag.dragged = hit;
    // The grab is measured again, now from the object that was pressed when it is the only one
    // selected.
    const Point at = object_location(g_drag.dragged);
    const Point m = window_to_model_point(where);
    g_drag.object_grab = Point{SInt16(m.v - at.v), SInt16(m.h - at.h)};

    Rect limit{};
    if (!diagram_window().content_rect || !diagram_window().content_rect(&limit))
        limit = Rect{-32767, -32767, 32767, 32767};
    // The local origin in global coordinates is the shift between the two systems; outline, limit
    // and start all need it to stay in step.
    Point origin{0, 0};
    LocalToGlobal(&origin);
    OffsetRgn(outline, origin.h, origin.v);
    OffsetRect(&limit, origin.h, origin.v);
    Point start = where;
    LocalToGlobal(&start);
    const Rect slop{-32767, -32767, 32767, 32767};
    // The answer tells only whether the drag was cancelled. The distance comes from g_drag, where
    // the procedures have applied their limits.
    const long answer = DragGrayRgn(outline, start, &limit, &slop, noConstraint, proc);
    DisposeRgn(outline);
    erase_drop_highlights();
    // DragGrayRgn reports a release outside the slop rectangle as -32768 in each half; one such
    // half is enough here.
    const bool cancelled = SInt16(answer & 0xFFFF) == -32768 || SInt16((answer >> 16) & 0xFFFF) == -32768;
    // The targets are copied before clear_drop_target resets them to -1.
    const SInt16 cloud = proc == stock_drag_proc && object_kind(g_drag.target) == 'd' ? g_drag.target : SInt16(-1);
    const SInt16 node_target = proc == nub_drag_proc ? g_drag.target : SInt16(-1);
    clear_drop_target();
    SetPort(diagram_port() ? diagram_port() : saved);

    const SInt16 dh = g_drag.model_offset.h, dv = g_drag.model_offset.v;
    // While containers move, their frames use the offset of the last step that passed the
    // container tests.
    const SInt16 fdh = move_lists().containers.empty() ? dh : g_drag.frame_offset.h;
    const SInt16 fdv = move_lists().containers.empty() ? dv : g_drag.frame_offset.v;
    // A press without movement leaves the objects alone and notes no edit here.
    if (!cancelled && (dh != 0 || dv != 0))
        move_dragged_selection(dh, dv, fdh, fdv);
    for (SInt16 box : move_lists().containers)
        deselect_container_members(box);
    finish_moving_frames();
    // A cancelled drag changes nothing: the stock is not connected either.
    if (!cancelled && cloud >= 0 && drop_stock_on_cloud(hit, cloud))
        note_diagram_edit();
    // A connector's loose end dropped on an object joins it; refused, it goes back.
    if (!cancelled && node_target >= 0 && object_kind(hit) == 'n' && !join_node_to_target(hit, node_target))
        move_object(SInt16(-dh), SInt16(-dv), hit, SInt16(-fdh), SInt16(-fdv));
    // The object is looked up again because joining a connector's end removes that end.
    if (selected_count() == 1 && object_exists(hit) && object_selected(hit)) {
        const diagram_struct *o = object_record(hit);
        if (o->kind == 'h' || alias_entity_flag_bit10(hit)) {
            set_active_object(-1);
        } else if (kind_may_become_active(hit)) {
            if (active_object() == hit) // the editor follows the name to its new place
                set_active_object(-1);
            set_active_object(hit);
        }
    }
    SetPort(saved);
}

// install_object_clicks writes the same field, and the later of the two calls decides where a
// press goes.
void install_object_drag() { editing_seams().drag_objects = drag_selection; }
