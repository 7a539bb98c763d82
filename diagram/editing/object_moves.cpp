/*
 * Moves objects of the drawing by an offset in model units and brings along what depends on them:
 * pipe routes, connector arcs, container frames and sector membership. A move starts with
 * collect_moving_frames, which fills the shared move lists and selects the contents that must come
 * along. Sector frames then move first, pipes with both ends selected go through move_pipe_object
 * and other objects through move_object, which passes the offset on to attached pipes and
 * connectors. finish_moving_frames must close each move, also a refused one, because it takes back
 * the added selection and empties the lists. nudge_selection runs this whole sequence for the
 * arrow keys.
 */
#include "diagram/editing/object_moves.h"

#include "diagram/containers/container_rules.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/editing/object_drag.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/frames/sector_selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "engine/kernel/step.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>

namespace {

// Shared by the steps of one move and valid between collect_moving_frames and
// finish_moving_frames. While `refused` is set, move_object leaves containers where they are and
// nudge_selection moves pipes only.
Move_Lists g_lists;

constexpr SInt16 kContentsFlag = 0x02;  // of a sector's flag_word: its contents move with it
constexpr SInt16 kInSectorFlag = 0x20;  // of flag_word: an object without entity in a sector
constexpr SInt16 kRerouteMark = 0x80;   // of flag_word: re-route its pipes when the mode changes

// Answers -1 when the service is not installed. The movers call it before and after the move and
// compare the two answers to see whether the object changed sector.
SInt16 sector_holding(SInt16 index)
{
    auto f = editing_services().sector_containing_object;
    return f ? f(index) : SInt16(-1);
}

bool is_alias(const diagram_struct *o) { return o->alias_flag != 0; }

// The pipe's route end point (0 the first point, 1 the last) follows a move of its end object.
void shift_route_end(SInt16 pipe, SInt16 end, SInt16 dh, SInt16 dv)
{
    Pipe_Geometry g{};
    if (get_pipe_geometry(pipe, &g) < 0 || !g.points)
        return;
    // The last point is found from the held count: with 4 points, end 1 shifts point 3 and end 0
    // shifts point 0. A route without points is left alone.
    const SInt16 count = held_point_count(g.points, g.point_count);
    if (count < 1)
        return;
    // This points straight into a relocatable block, so nothing that can move memory may come
    // between here and the last write.
    Point *p = reinterpret_cast<Point *>(*g.points) + (end == 0 ? 0 : count - 1);
    p->h = SInt16(p->h + dh);
    p->v = SInt16(p->v + dv);
}

// One pipe's end after the object there moved: the route tidying of pointer editing when it is
// there, else the end point follows the object. With `skip_selected` a pipe that moves whole with
// the selection (both its ends selected) is left alone. True when the pipe was re-routed.
bool reroute_pipe_end(SInt16 pipe, SInt16 end, SInt16 dh, SInt16 dv, bool skip_selected)
{
    if (!object_exists(pipe))
        return false;
    if (skip_selected && object_selected(pipe) && pipe_ends_selected(pipe))
        return false;
    // Invalidated before and after the change, so that both the old and the new course of the pipe
    // are redrawn.
    inval_object(pipe);
    if (editing_services().normalize_pipe_route)
        editing_services().normalize_pipe_route(pipe, end);
    else
        shift_route_end(pipe, end, dh, dv);
    inval_object(pipe);
    return true;
}

// Both branches need one of the two bits, kSelectBit or kContainerChosen; a state holding other
// bits alone does not count. An index without a record counts as unselected, which keeps a pipe
// with a missing end from being treated as moving whole.
bool counts_selected(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return false;
    if (kind_in(o->kind, kContainerKinds))
        return (o->selection_state & kContainerChosen) != 0 || (o->selection_state & kSelectBit) != 0;
    return o->selection_state != 0 && (o->selection_state & (kSelectBit | kContainerChosen)) != 0;
}

// Inside a container that is shown closed.
bool inside_compressed_container(SInt16 index)
{
    const SInt16 box = container_of(index);
    return box >= 0 && !is_expanded_container(box);
}

// A model flow at a connector's end moves with the selection only with both its pipe's ends.
bool end_moves_whole(SInt16 end)
{
    // A missing record, an alias or another kind answers true, since the question matters for
    // flows alone; the caller tests separately whether the end is selected.
    const diagram_struct *o = object_record(end);
    if (!o || !kind_in(o->kind, kFlowKinds) || is_alias(o))
        return true;
    return pipe_ends_selected(end);
}

// A connector of a moved object: it moves whole when both its ends move with the selection (once,
// when its source is met), else its arc is made again from the side of the end that moved, while
// that end is shown.
void follow_connector(SInt16 connector, SInt16 moved, SInt16 dh, SInt16 dv)
{
    const diagram_struct *c = object_record(connector);
    if (!c)
        return;
    // In a connector source_index is the start and entity_index the end. Process pipes use the
    // same two fields the other way round, with end 0 in entity_index.
    const SInt16 source = c->source_index, target = c->entity_index;
    const SInt16 drawn_source = connector_drawn_source(connector);
    // The connector may be drawn from another object than its stored source, so a move of either
    // one counts as a move of its start.
    const bool is_source = moved == source || moved == drawn_source;
    if (!is_source && moved != target)
        return;
    // A connector continued through a port of an open container is the port pair's business.
    if (c->twin >= 0 && is_expanded_container(source))
        return;
    const bool source_selected = counts_selected(source);
    if (source_selected && inside_compressed_container(connector))
        return;
    // A zero offset or a kind change falls through to the re-anchoring below, because there is
    // nothing to shift the connector by as a whole.
    const bool both = source_selected && counts_selected(target) && (dh != 0 || dv != 0) &&
                      !object_kind_changing() && end_moves_whole(source) && end_moves_whole(target);
    if (both) {
        Connector_Geometry g{};
        if (get_connector_geometry(connector, &g) < 0)
            return;
        // With both ends selected this runs once for the source and once for the target. Shifting
        // on both calls would move the connector by 20 for an offset of 10, so the target's call
        // writes the geometry back unchanged.
        if (!is_source) {
            set_connector_geometry(connector, g, moved); // it moves once, with its source
            return;
        }
        inval_object(connector);
        g.location.h = SInt16(g.location.h + dh);
        g.location.v = SInt16(g.location.v + dv);
        if (g.word3 == 0) { // straight: the words hold its end point
            g.word1 = SInt16(g.word1 + dh);
            g.word2 = SInt16(g.word2 + dv);
        }
        set_connector_geometry(connector, g, moved);
        inval_object(connector);
        return;
    }
    if (inside_compressed_container(moved))
        return; // not shown: its arc is made when its container opens
    // Here only one end moved, or the arc must be made anew: the end that stayed keeps its place
    // and the arc is rebuilt from the side of `moved`.
    inval_object(connector);
    if (is_source)
        reanchor_from_start(connector, moved);
    else
        reanchor_from_end(connector, moved);
    inval_object(connector);
}

// The objects and aliases of a defined entity of a re-routed pipe.
void redraw_defined_entity(SInt16 pipe)
{
    const SInt16 entity = entity_index_of_object(pipe);
    Entity_Handle e = entity_at(entity);
    if (e && (**e).defined != 0)
        inval_entity_and_aliases(entity);
}

} // namespace

void redraw_pipe_aliases(SInt16 pipe)
{
    // An alias hangs on the object it shows again.
    const diagram_struct *o = object_record(pipe);
    if (!o || !o->attachments)
        return;
    // Collected first, so that the attachment handle is not read while inval_object runs.
    std::vector<SInt16> aliases;
    // Bounded by the stored count and by what the handle holds at two bytes an entry: a 6-byte
    // handle gives 3 entries even if the count says 5.
    for (SInt16 i = 0; i < o->attach_count && i < SInt16(GetHandleSize(o->attachments) / 2); ++i) {
        const SInt16 a = reinterpret_cast<const SInt16 *>(*o->attachments)[i];
        const diagram_struct *alias = object_record(a);
        if (alias && alias->alias_flag != 0 && alias->entity_index == pipe)
            aliases.push_back(a);
    }
    for (SInt16 a : aliases)
        inval_object(a);
}

// Works in two passes. The first goes through the attachments: connectors follow through
// follow_connector, process pipes are re-routed at the end that sits on the object. The second
// finds pipes by other means: a 'd' object names its one pipe and end in its own record, while
// other kinds reach theirs through the entity's in and out links. A zero offset asks for
// re-routing without a move.
void reroute_attached_pipes(SInt16 object, SInt16 dh, SInt16 dv)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const UInt8 kind = o->kind;
    if (kind == 'C' || kind == 'F' || kind == 'N' || kind == 'R' || kind == 'g' || kind == 't')
        return;
    const bool changing = object_kind_changing();
    // When this is set, pipes that travel whole with the selection are skipped, since
    // move_pipe_object shifts their points; re-routing them here as well would change the route
    // twice.
    const bool moving = (dh != 0 || dv != 0) && !changing; // a real move of the selection
    std::vector<SInt16> attached;
    // The indices are copied because the calls below may change records and handles; for the same
    // reason each one is checked again with object_exists before use.
    if (o->attachments)
        for (SInt16 i = 0; i < o->attach_count && i < SInt16(GetHandleSize(o->attachments) / 2); ++i)
            attached.push_back(reinterpret_cast<const SInt16 *>(*o->attachments)[i]);
    for (SInt16 g : attached) {
        if (!object_exists(g))
            continue;
        if (object_kind_in(g, kConnectorKinds)) {
            follow_connector(g, object, dh, dv);
        } else if (object_kind_in(g, kProcessPipeKinds)) {
            if (object_selected(g) && pipe_ends_selected(g))
                continue; // it moves whole with the selection
            // A process pipe keeps its end 0 in entity_index, so an object not found there is
            // taken to be end 1.
            const SInt16 end = object_record(g)->entity_index == object ? 0 : 1;
            // The entity's objects are redrawn on both sides of the re-routing, to cover the old
            // and the new place; a kind change skips this.
            if (!changing)
                redraw_defined_entity(g);
            reroute_pipe_end(g, end, dh, dv, false);
            if (!changing)
                redraw_defined_entity(g);
        }
    }
    // Fetched again, since the record pointer from the start may be stale after the re-routing and
    // the object may be gone.
    o = object_record(object);
    if (!o || kind_in(kind, kFlowKinds | kConverterKinds) || kind == 'B' || is_alias(o))
        return;
    if (kind == 'd') {
        reroute_pipe_end(o->entity_index, o->source_index, dh, dv, moving);
        return;
    }
    const SInt16 entity = entity_index_of_object(object);
    if (!entity_at(entity))
        return;
    // Links are stored between entities, so each is turned into the object index of its flow
    // before any pipe is touched. An inflow ends at this object and is re-routed at end 1, an
    // outflow starts here and is re-routed at end 0.
    std::vector<SInt16> inflows, outflows;
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i)
        if (Entity_Handle f = entity_at(in_link_at(entity, i)))
            inflows.push_back(SInt16((**f).object_index));
    for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i)
        if (Entity_Handle f = entity_at(out_link_at(entity, i)))
            outflows.push_back(SInt16((**f).object_index));
    for (SInt16 pipe : inflows) {
        if (!object_exists(pipe))
            continue;
        // Process pipes are not skipped here even when selected, as the first argument of the last
        // condition turns the skip off for them. Aliases are redrawn only if the pipe really was
        // re-routed.
        if (reroute_pipe_end(pipe, 1, dh, dv, moving && !object_kind_in(pipe, kProcessPipeKinds)) && !changing)
            redraw_pipe_aliases(pipe);
    }
    // reroute_pipe makes its own test for pipes that move whole, so no skip flag is needed here.
    for (SInt16 pipe : outflows)
        reroute_pipe(pipe, changing, dh, dv, false);
}

namespace {

// The area the selection may be nudged in, window pixels; false when no window shows it.
bool nudge_area(Rect *area)
{
    // When this answers false, nudge_selection does without the window test and lets the move go
    // on.
    Rect content{};
    if (!diagram_window().content_rect || !diagram_window().content_rect(&content))
        return false;
    Handle prefs = document_prefs(current_parts().play);
    // The handle's size is compared with Play_Prefs before flag_word is read, so a shorter
    // preferences block is not read past its end.
    const bool presenting = pref_flag_11(prefs) || (prefs && GetHandleSize(prefs) >= Size(sizeof(Play_Prefs)) &&
                                                    ((*reinterpret_cast<Play_Prefs **>(prefs))->flag_word & kPrefDocumentLock));
    if (presenting && diagram_window().port) {
        GrafPtr port = diagram_window().port();
        if (port) {
            // With the document presented or locked, the area is the whole port less the strip at
            // the left and the margin at the top, in place of the content rectangle.
            content = port->portRect;
            content.left = SInt16(content.left + kLeftStrip);
            content.top = SInt16(content.top + drawing_top_margin());
        }
    }
    *area = content;
    return true;
}

} // namespace

Move_Lists &move_lists() { return g_lists; }

void move_sector_frame(SInt16 sector, SInt16 dh, SInt16 dv)
{
    Rect r = object_frame_rect(sector);
    if (!rect_is_set(r))
        return;
    inval_object(sector);
    // The frame is moved freely and then pushed back as a whole, so its corner stays at 1 or more.
    // Left 5 and right 105 moved by -10 give -5 and 95; the push of 6 makes them 1 and 101, still
    // 100 wide.
    OffsetRect(&r, dh, dv);
    // A frame held at the top or left keeps its size.
    if (r.left < 1)
        OffsetRect(&r, SInt16(1 - r.left), 0);
    if (r.top < 1)
        OffsetRect(&r, 0, SInt16(1 - r.top));
    set_object_frame_rect(sector, r);
    inval_object(sector);
}


// Takes an object out of its sector. Membership has two homes: aliases and objects without an
// entity keep it in their own flag and owner_sector, the others in their entity. Callers that need
// the old membership must read it before this call.
void release_object_sector(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    if (!is_entity_member_kind(o->kind) || is_alias(o)) {
        o->flag_word = SInt16(o->flag_word & ~kInSectorFlag);
        o->owner_sector = -1;
    } else {
        const SInt16 entity = entity_index_of_object(index);
        if (entity_at(entity)) {
            set_entity_sector(entity, -1);
            update_entity_device_state(entity, false, false);
        }
        // The record is fetched again after the entity calls, which may have moved it.
        o = object_record(index);
        if (o && kind_in(o->kind, kFlowKinds))
            o->source_index = -1; // a model flow's own sector word
        // The members leave the sector together with their container.
        if (o && kind_in(o->kind, kContainerKinds))
            assign_container_members_to_sector(index, -1);
    }
    if ((o = object_record(index)))
        o->flag_word = SInt16(o->flag_word & ~kMemberLeftSector);
}

void note_diagram_edit()
{
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
    run_state().change_code = 2;
    note_container_edit();
}

// Finds the object at one end, 0 for the start and 1 for the finish. A process pipe stores both in
// its record. For other pipes the linked entity comes first, then an attached 'd' object that
// names this pipe and end, and last the cloud service; -1 means that none of them gave an object.
SInt16 pipe_end_object(SInt16 pipe, SInt16 end)
{
    const diagram_struct *o = object_record(pipe);
    if (!o)
        return -1;
    if (kind_in(o->kind, kProcessPipeKinds))
        return end == 0 ? o->entity_index : o->source_index;
    const SInt16 entity = entity_index_of_object(pipe);
    const SInt16 stock = end == 0 ? first_in_link(entity) : first_out_link(entity);
    if (Entity_Handle s = entity_at(stock))
        return (**s).object_index;
    if (o->attachments)
        for (SInt16 i = 0; i < o->attach_count && i < SInt16(GetHandleSize(o->attachments) / 2); ++i) {
            const SInt16 a = reinterpret_cast<const SInt16 *>(*o->attachments)[i];
            const diagram_struct *c = object_record(a);
            if (c && c->kind == 'd' && c->entity_index == pipe && c->source_index == end)
                return a;
        }
    auto cloud = editing_services().pipe_end_cloud;
    return cloud ? cloud(pipe, end) : SInt16(-1);
}

bool pipe_ends_selected(SInt16 pipe)
{
    return counts_selected(pipe_end_object(pipe, 0)) && counts_selected(pipe_end_object(pipe, 1));
}

void redraw_entity_objects(SInt16 index)
{
    const SInt16 entity = entity_index_of_object(index);
    if (entity_at(entity))
        inval_entity_and_aliases(entity);
}

// Re-routes a pipe from its start. `keep_ends` hands the routing service 2 in place of an end
// number; without that service the flag has no effect and the first point is shifted by the
// offset.
void reroute_pipe(SInt16 pipe, bool skip_entity, SInt16 dh, SInt16 dv, bool keep_ends)
{
    if (!object_exists(pipe))
        return;
    // Such a pipe is moved point by point in move_pipe_object. With a zero offset the test does
    // not apply and the pipe is re-routed even when selected.
    if ((dh != 0 || dv != 0) && object_selected(pipe) && pipe_ends_selected(pipe))
        return;
    inval_object(pipe);
    if (!skip_entity)
        redraw_entity_objects(pipe);
    if (editing_services().normalize_pipe_route)
        editing_services().normalize_pipe_route(pipe, keep_ends ? SInt16(2) : SInt16(0));
    else
        shift_route_end(pipe, 0, dh, dv);
    inval_object(pipe);
    if (!skip_entity)
        redraw_entity_objects(pipe);
}

// Moves one object in a fixed order: note its sector, detach it, change its geometry, update the
// grid, then assign it to a sector again. `dh` and `dv` move the object, `frame_dh` and `frame_dv`
// the frame of an open container and the members inside it; the two offsets can differ in a drag.
void move_object(SInt16 dh, SInt16 dv, SInt16 index, SInt16 frame_dh, SInt16 frame_dv)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    const UInt8 kind = o->kind;
    const bool alias = is_alias(o);
    Entity_Handle e = kind_in(kind, kEntityKinds) && !alias ? entity_at(entity_index_of_object(index)) : nullptr;
    // Must be read before the detaching below, which clears this very membership.
    const bool owned = e ? (**e).sector >= 0 : (o->flag_word & kInSectorFlag) != 0;
    const SInt16 holder = sector_holding(index);
    const bool connector = kind_in(kind, kConnectorKinds);
    // These kinds skip both the detaching and the later assignment to a sector. Pipes get theirs
    // in move_pipe_object.
    const bool stays_in_sector = connector || kind == 'g' || kind_in(kind, kPipeKinds | kDeviceKinds) || kind == 'P';
    if (!stays_in_sector && editing_services().detach_from_sector)
        editing_services().detach_from_sector(index);

    if (kind_in(kind, kContainerKinds)) {
        if (!g_lists.refused) {
            inval_object(index);
            Point p = object_location(index);
            // A Point is built with v first and h second, so the vertical offset belongs in the
            // first place.
            set_object_location(index, Point{SInt16(p.v + dv), SInt16(p.h + dh)});
            reroute_attached_pipes(index, dh, dv);
            inval_object(index);
            o = object_record(index);
            // The frame moves apart from the container's box and by its own offset, and only when
            // containers are expanded or this one has no alternate location. Its controls are
            // invalidated at the old and at the new place.
            if ((containers_expanded() || !has_alt_location(index)) && !alias && rect_is_set(o->frame)) {
                inval_container_controls(index);
                OffsetRect(&object_record(index)->frame, frame_dh, frame_dv);
                inval_container_controls(index);
            }
        }
    } else {
        inval_object(index);
        const SInt16 box = container_of(index);
        // A member of a selected container takes the frame's offset, so it keeps its position
        // within the frame. If the box moves by 10 and the frame by 0, the member stays where it
        // is.
        if (box >= 0 && object_selected(box)) {
            dh = frame_dh;
            dv = frame_dv;
        }
        // These kinds are placed by their frame rectangle; 'M', 'P' and 'W' have a location to
        // keep in step as well. 'J' goes through the other branch, which moves its location and
        // then its rectangle. Connectors match neither branch, as they follow the objects at their
        // ends.
        if (kind_in(kind, kFrameKinds) && kind != 'g' && kind != 'J') {
            Rect r = object_frame_rect(index);
            if (rect_is_set(r)) {
                OffsetRect(&r, dh, dv);
                set_object_frame_rect(index, r);
            }
            if (kind == 'M' || kind == 'P' || kind == 'W') {
                Point p = object_location(index);
                set_object_location(index, Point{SInt16(p.v + dv), SInt16(p.h + dh)});
            }
            if (kind == 'P')
                reroute_attached_pipes(index, dh, dv);
        } else if (!connector) {
            Point p = object_location(index);
            set_object_location(index, Point{SInt16(p.v + dv), SInt16(p.h + dh)});
            if (kind == 'J') {
                Rect r = object_frame_rect(index);
                if (rect_is_set(r)) {
                    OffsetRect(&r, dh, dv);
                    set_object_frame_rect(index, r);
                }
            }
            if (kind != 'Z')
                reroute_attached_pipes(index, dh, dv);
        }
        inval_object(index);
    }
    // Comes after the geometry has changed, so that the grid files the object under its new place.
    grid_move_object(index);

    if (!stays_in_sector) {
        const SInt16 now = sector_holding(index);
        const diagram_struct *s = object_record(now);
        const bool live_open = s && s->kind == 'g' && !(s->flag_word & kContentsFlag);
        // `owned` matters for an object that moves within one sector: `now` equals `holder`, yet
        // the detaching has already cleared its membership, so it has to be assigned again.
        if (live_open || now != holder || owned)
            svc_assign_object_to_sector(index);
    }
    o = object_record(index);
    if (o && (kind == 'A' || kind == 'd' || kind == 'l' || kind == 'q' || kind == 's' || kind == 'z') && !o->in_container &&
        !containers_expanded() && !has_alt_location(index) && !g_lists.refused)
        o->flag_word = SInt16(o->flag_word | kRerouteMark);
}

// Moves a pipe whole, together with its route. It does nothing unless both ends are selected; a
// pipe with one moving end is re-routed by that end's own move.
void move_pipe_object(SInt16 dh, SInt16 dv, SInt16 pipe, SInt16 frame_dh, SInt16 frame_dv)
{
    const diagram_struct *o = object_record(pipe);
    if (!o || !pipe_ends_selected(pipe))
        return;
    Entity_Handle e = is_alias(o) ? nullptr : entity_at(entity_index_of_object(pipe));
    const bool owned = e && (**e).sector >= 0;
    const SInt16 holder = sector_holding(pipe);
    // The old owner and holder are read above, because this call erases the ownership that the
    // last test of this method relies on.
    release_object_sector(pipe);
    const SInt16 box = container_of(pipe);
    if (box >= 0 && object_selected(box)) {
        dh = frame_dh;
        dv = frame_dv;
    }
    inval_object(pipe);
    Pipe_Geometry g{};
    if (get_pipe_geometry(pipe, &g) >= 0) {
        g.location.h = SInt16(g.location.h + dh);
        g.location.v = SInt16(g.location.v + dv);
        if (g.points) {
            Point *pts = reinterpret_cast<Point *>(*g.points);
            // The location and every held route point take the same offset, so the shape of the
            // route stays the same.
            for (SInt16 i = 0, n = held_point_count(g.points, g.point_count); i < n; ++i) {
                pts[i].h = SInt16(pts[i].h + dh);
                pts[i].v = SInt16(pts[i].v + dv);
            }
        }
        set_pipe_geometry(pipe, &g);
    }
    inval_object(pipe);
    grid_move_object(pipe);
    // Follows the new geometry, since connectors attached to the pipe are anchored to where it now
    // runs. The offset is the frame's if the pipe's container is selected.
    reroute_attached_pipes(pipe, dh, dv);
    // The pipe joins the sector that holds it now.
    const SInt16 now = sector_holding(pipe);
    const diagram_struct *s = object_record(now);
    const bool live_open = s && s->kind == 'g' && !(s->flag_word & kContentsFlag);
    if (live_open || now != holder || owned)
        svc_assign_object_to_sector(pipe);
}

// Prepares a move: lists the selected sectors and the containers that move, then selects the
// contents that must travel along. Pair it with finish_moving_frames, or the added selection
// remains.
void collect_moving_frames()
{
    g_lists.sectors.clear();
    g_lists.containers.clear();
    const SInt16 end = object_slot_end();
    std::vector<SInt16> member_of;
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o)
            continue;
        if (kind_in(o->kind, kContainerKinds) && object_selected(i)) {
            g_lists.containers.push_back(i);
            // Members are taken along only for a container whose frame moves too, the same
            // condition move_object uses for the frame.
            if (containers_expanded() || !has_alt_location(i))
                member_of.push_back(i);
        } else if (o->kind == 'g' && object_selected(i)) {
            g_lists.sectors.push_back(i);
        }
    }
    // Containers whose owning sector moves with its contents move too.
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !kind_in(o->kind, kContainerKinds) || object_selected(i))
            continue;
        Entity_Handle e = entity_at(entity_index_of_object(i));
        const diagram_struct *s = e ? object_record(SInt16((**e).sector)) : nullptr;
        // Selected containers were listed in the first pass and are skipped above, so no container
        // is listed twice.
        if (s && s->kind == 'g' && (s->flag_word & kContentsFlag) && object_selected(SInt16((**e).sector)))
            g_lists.containers.push_back(i);
    }
    // The members of a moving container are selected for the move only (no edit mark).
    Selection_State &sel = selection_state();
    const bool was = sel.member_select;
    // With this set, select_object leaves out the edit mark, and finish_moving_frames later knows
    // the added objects by its absence. The former value is put back so that later selections are
    // marked as usual.
    sel.member_select = true;
    for (SInt16 box : member_of)
        for (SInt16 i = 0; i < end; ++i)
            if (object_exists(i) && container_of(i) == box && !object_selected(i))
                select_object(i);
    sel.member_select = was;
    // A sector that carries its contents takes them along: they are selected for the move only.
    for (SInt16 sector : std::vector<SInt16>(g_lists.sectors))
        if (object_record(sector)->flag_word & kFrameHoldsContents)
            select_sector_contents(sector);
}

// Undoes collect_moving_frames: selected objects without the edit mark are the ones added for the
// move and are deselected. Sectors are passed over. It also clears `refused` for the next move.
void finish_moving_frames()
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (o && o->kind != 'g' && object_selected(i) && !(o->selection_state & kEditMark))
            deselect_object(i);
    }
    g_lists.sectors.clear();
    g_lists.containers.clear();
    g_lists.refused = false;
}

// Moves the selection by one arrow key: 28 left, 29 right, 30 up, 31 down, by 1 model unit or by
// 10 with shift. The whole step is checked first and either made or dropped; it is not shortened
// to fit.
void nudge_selection(UInt8 key, bool shift)
{
    if (selected_count() <= 0 || key < 28 || key > 31)
        return;
    collect_moving_frames();
    const SInt16 step = shift ? 10 : 1;
    const SInt16 dh = key == 28 ? SInt16(-step) : key == 29 ? step : SInt16(0);
    const SInt16 dv = key == 30 ? SInt16(-step) : key == 31 ? step : SInt16(0);
    SInt16 count = 0;
    Rect locations{};
    const Rect bounds = selection_drag_bounds(&count, &locations);
    Rect moved = bounds;
    // The bounds are in window pixels and the step in model units, so the step is scaled before
    // the two are added.
    OffsetRect(&moved, SInt16(scale_length(dh)), SInt16(scale_length(dv)));
    Rect area{};
    bool inside = count > 0;
    // Only the side the selection moves towards is tested. With the area starting at 0 and the
    // selection's left at -20, a step to the right passes this test and a step to the left does
    // not, so a selection lying partly outside can be brought back.
    if (inside && nudge_area(&area))
        inside = (dh >= 0 || moved.left >= area.left) && (dh <= 0 || moved.right <= area.right) &&
                 (dv >= 0 || moved.top >= area.top) && (dv <= 0 || moved.bottom <= area.bottom);
    const SInt16 box = containers_expanded() ? container_of_selection() : SInt16(-1);
    if (inside && box >= 0 && rect_is_set(object_record(box)->frame)) {
        Rect members = members_drag_rect();
        // The container's frame is in model units, so the members' rectangle is converted before
        // the unscaled step is added. Here all four sides must fit, whatever the direction.
        window_to_model_rect(&members);
        OffsetRect(&members, dh, dv);
        const Rect &frame = object_record(box)->frame;
        inside = members.left >= frame.left && members.right <= frame.right && members.top >= frame.top &&
                 members.bottom <= frame.bottom;
    }
    if (!inside) {
        // The early way out must also drop the selection added by collect_moving_frames.
        finish_moving_frames();
        return;
    }
    // Sector frames go first, so that the sector lookups made while the objects move meet the
    // frames at their new place.
    for (SInt16 sector : g_lists.sectors)
        move_sector_frame(sector, dh, dv);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !object_selected(i))
            continue;
        const UInt8 kind = o->kind;
        // Flows and process pipes need their route moved and go to move_pipe_object; an alias of a
        // flow moves like an ordinary object. Connectors are left to their ends and 'g' objects
        // have been moved above.
        if ((kind_in(kind, kFlowKinds) && !is_alias(o)) || kind_in(kind, kProcessPipeKinds))
            move_pipe_object(dh, dv, i, dh, dv);
        else if (!kind_in(kind, kConnectorKinds) && kind != 'g' && !g_lists.refused)
            move_object(dh, dv, i, dh, dv);
    }
    update_drawing_extent();
    // Has to run before finish_moving_frames, which empties the sector list.
    for (SInt16 sector : g_lists.sectors) {
        const diagram_struct *s = object_record(sector);
        if (s && !(s->flag_word & kContentsFlag) && editing_services().assign_object_to_sector)
            editing_services().assign_object_to_sector(sector);
    }
    finish_moving_frames();
    note_diagram_edit();
    // The editor follows the single selected object to its new place.
    const SInt16 single = single_selection();
    const diagram_struct *s = object_record(single);
    if (single >= 0 && s && (s->kind == 'h' || is_alias(s))) {
        set_active_object(-1);
    } else if (single >= 0 && s && s->kind != 'A' && kind_may_become_active(single)) {
        // An object that is already active is first cleared and then set again, so the editor is
        // placed anew.
        if (active_object() == single)
            set_active_object(-1);
        set_active_object(single);
    }
}

// move_object detaches objects through the service set here, and skips that step as long as it is
// not installed.
void install_object_moves()
{
    Editing_Services &e = editing_services();
    e.reroute_attached_pipes = reroute_attached_pipes;
    e.move_pipe = move_pipe_object;
    e.detach_from_sector = release_object_sector;
    editing_seams().nudge_selection = nudge_selection;
}
