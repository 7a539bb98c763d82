/*
 * Opens and closes containers by flipping a bit of the object's flag word and brings the rest of
 * the diagram into line. Expanding and compressing first settle the container's bit and members,
 * then the count of open containers in the current Run_Specs, and only then run the mode pass,
 * which refits routes, connectors, sectors and objects outside containers. Clicks on the arrow,
 * box, border and corners lead to compressing, selecting or resizing. The count decides the mode,
 * so opening and closing must go through the same pair of functions. Records are fetched again by
 * index after calls that may move them.
 */
#include "diagram/containers/container_expansion.h"

#include "diagram/containers/container_access.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/clipboard/undo_delete.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/hover.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_rules.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/containers/containers.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/editing/object_moves.h"
#include "diagram/frames/sectors.h"
#include "store/model/array_elements.h"
#include "store/model/links.h"
#include "diagram/geometry/pipe_geometry.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "store/containers/list.h"
#include "store/model/drawing_model.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kFrameEdge = 8;   // a frame's top and left stay this far from the drawing's edges
constexpr SInt16 kFrameMarginIn = 20; // around the members of a frame made for them
constexpr SInt16 kRerouteMark = 0x80; // of flag_word: the routes at the object wait for the mode
constexpr SInt16 kContainersItem = 8;      // "Expand All Containers" / "Compress All Containers"
constexpr SInt16 kDiagramItemStrings = 1500;
constexpr SInt16 kSTool = 14;
constexpr SInt16 kNoRoomForArea = 7; // of the diagram messages
constexpr UInt32 kNewBoxHoldTicks = 9; // a press held this long drags the new box

// Item 8 of the Diagram menu names what it does next: compress while containers are open.
void retitle_container_item(bool expanded)
{
    if (MenuHandle menu = loaded_menu(kDiagramMenu)) {
        Str255 text;
        GetIndString(text, kDiagramItemStrings, expanded ? 5 : 6);
        // The first byte of a Pascal string is its length. A string that is not found comes back
        // empty, and the item then keeps its present title.
        if (text[0])
            SetItem(menu, kContainersItem, text);
    }
    // The items are only switched on here. Closing the last open container leaves them enabled,
    // because the containers still there can be opened again; last_container_gone switches them
    // off.
    if (expanded) {
        svc_enable_menu_item(kDiagramMenu, kContainersItem, true);
        svc_enable_menu_item(kDiagramMenu, kContainersItem + 1, true);
    }
}

// A sector's or frame's own sector word is not expanded-view geometry: it stays.
void forget_expanded_views(SInt16 except)
{
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (i == except || !o)
            continue;
        const bool own_sector = !kind_in(o->kind, kEntityKinds | kPipeKinds | kConnectorKinds);
        // Read before clear_alt_geometry, so that the sector word can be put back for objects that
        // are not entities, pipes or connectors.
        const SInt16 sector = o->owner_sector;
        clear_alt_geometry(i);
        if (diagram_struct *kept = object_record(i); kept && own_sector)
            kept->owner_sector = sector;
    }
}

// Counts one container more or less as open; the mode word follows the count. True when the
// mode changed (the first container opened or the last one closed).
bool set_mode_count(SInt32 delta)
{
    Run_Specs *run = current_run_specs();
    if (!run)
        return false;
    const bool was = run->expanded_flag != 0;
    // The count never falls below 0. Going from 1 to 0 turns the flag off and returns true; going
    // from 2 to 1 leaves the mode on and returns false.
    run->expanded_container_count = std::max<SInt32>(0, run->expanded_container_count + delta);
    run->expanded_flag = run->expanded_container_count > 0 ? 1 : 0;
    const bool now = run->expanded_flag != 0;
    if (was == now)
        return false;
    retitle_container_item(now);
    return true;
}

// Bit 0 of the drawing's filter keeps converters, aliases and the connectors touching them
// hidden when containers open; bit 1 keeps every connector hidden.
bool filter_hides(SInt16 index, SInt16 filter)
{
    const diagram_struct *o = object_record(index);
    // An object that is not there counts as hidden, so callers need no separate test.
    if (!o)
        return true;
    auto plain_hidden = [](SInt16 i) {
        const diagram_struct *e = object_record(i);
        return e && (kind_in(e->kind, kConverterKinds) || e->alias_flag != 0);
    };
    if (kind_in(o->kind, kConnectorKinds)) {
        if (filter & 0x2)
            return true;
        // One end is enough: a connector from a stock to a converter is hidden under bit 0.
        return (filter & 0x1) && (plain_hidden(o->source_index) || plain_hidden(o->entity_index));
    }
    return (filter & 0x1) && plain_hidden(index);
}

// Shows the members of an opening container, or hides those of a closing one. A member stays
// hidden when it sits in another closed container, and so do converters, aliases and the
// connectors touching them under bit 0 of the drawing's filter, and every connector under bit 1.
void show_members(SInt16 index, bool show)
{
    const diagram_struct *k = object_record(index);
    LIST *members = k ? container_members(index) : nullptr;
    if (!members)
        return;
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 filter = specs ? specs->display_filter : 0;
    const bool quiet = show && current_drawing_model() && drawing_flag_4(current_drawing_model());
    const SInt32 count = list_count(members);
    for (SInt32 p = 0; p < count; ++p) {
        const SInt16 m = container_member_at(members, p);
        diagram_struct *o = object_record(m);
        if (!o)
            continue;
        // Closing hides every listed member without looking at the filter.
        if (!show) {
            o->story_shown = 0;
            continue;
        }
        const SInt16 holder = container_of(m);
        // expand_container calls this while the opening container's compressed bit is still set,
        // so its own index is accepted without asking is_expanded_container. Another holder must
        // really be open. With drawing flag 4 set nothing is newly shown.
        if (o->story_shown || quiet || holder < 0 || (holder != index && !is_expanded_container(holder)))
            continue;
        if (filter_hides(m, filter))
            continue;
        o->story_shown = 1;
    }
}
// A frame for a container without one: around its members, else below its box.
Rect proposed_frame(SInt16 index)
{
    // For members from 100 to 200 down and 100 to 300 across, the frame is 80 to 220 and 80 to
    // 320. Without members, a box at v 100, h 200 gets a frame from 140 to 290 and 100 to 300.
    Rect r = container_members_rect(index);
    if (!EmptyRect(&r)) {
        InsetRect(&r, -kFrameMarginIn, -kFrameMarginIn);
        return r;
    }
    const Point p = object_location(index);
    return Rect{SInt16(p.v + 40), SInt16(p.h - 100), SInt16(p.v + 190), SInt16(p.h + 100)};
}

// Moves a frame inside the drawing: top and left at least 8, bottom and right within the limit.
// False (no room) when it cannot fit.
bool place_frame(Rect *r)
{
    const Point lim = drawing_limit();
    if (r->top < kFrameEdge)
        OffsetRect(r, 0, SInt16(kFrameEdge - r->top));
    if (r->left < kFrameEdge)
        OffsetRect(r, SInt16(kFrameEdge - r->left), 0);
    // The shift up stops at the top edge. With a limit of 500, a frame from 400 to 550 moves by
    // -60 and fits. One from 100 to 600 moves by only -92, ends at 508, past 490, and the function
    // answers false. The rectangle has been moved even then, so callers pass a copy.
    if (r->bottom > lim.v - 10)
        OffsetRect(r, 0, SInt16(std::max<SInt32>(kFrameEdge - r->top, lim.v - 10 - r->bottom)));
    if (r->right > lim.h - 10)
        OffsetRect(r, SInt16(std::max<SInt32>(kFrameEdge - r->left, lim.h - 10 - r->right)), 0);
    return r->bottom <= lim.v - 10 && r->right <= lim.h - 10;
}

Rect window_frame_of(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    // The zero rectangle stands for "no frame on screen"; callers test it with EmptyRect.
    if (!o || !is_expanded_container(index) || !rect_is_set(o->frame))
        return Rect{0, 0, 0, 0};
    Rect r = o->frame;
    model_to_window_rect(&r);
    return r;
}

void inval_frame_area(SInt16 index)
{
    inval_container_controls(index);
    inval_container_icon(index);
}


void update_entity_status(SInt16 index)
{
    // Only 'A' containers pass their status on to an entity; an 'S' container has nothing updated
    // here.
    if (object_kind(index) != 'A')
        return;
    const SInt16 entity = entity_index_of_object(index);
    if (entity >= 0)
        svc_set_entity_status_flag(entity, container_status_flags(index));
}

// In a flow's record the text fields hold the alternate route: `text` its points, `face` their
// number and `font` its sector. The cheap fields are compared first and the points last.
bool routes_equal(const diagram_struct *o)
{
    if (o->location.h != o->alt_location.h || o->location.v != o->alt_location.v ||
        o->owner_sector != o->font || o->pipe_point_count != o->face)
        return false;
    const SInt16 n = held_point_count(o->pipe_points, o->pipe_point_count);
    if (n != held_point_count(o->text, o->face))
        return false;
    // The test for 0 comes first so that missing point handles are not dereferenced.
    return n == 0 || std::memcmp(*o->pipe_points, *o->text, std::size_t(n) * sizeof(Point)) == 0;
}

void copy_route_to_alternate(SInt16 index)
{
    diagram_struct *o = object_record(index);
    Handle copy = o->pipe_points;
    // HandToHand replaces `copy` with a handle to a duplicate. The old alternate points are thrown
    // away only after this succeeds, so running out of memory loses nothing.
    if (copy && HandToHand(&copy) != noErr)
        return; // the alternate route stays as it was
    o = object_record(index);
    if (o->text)
        DisposeHandle(o->text);
    o->text = copy;
    // The number stored is what the handle really holds, which can differ from pipe_point_count.
    o->face = copy ? held_point_count(copy, o->pipe_point_count) : SInt16(0);
    o->alt_location = o->location;
    o->font = o->owner_sector;
    o->text_length = o->end_word;
}

// A connector's arc for the geometry now in force, made again when that set was never worked out.
void store_connector_arc(SInt16 c)
{
    const diagram_struct *link = object_record(c);
    const SInt16 source = connector_drawn_source(c);
    // Both drawn ends must exist, since the arc is worked out from the two objects.
    if (!link || !object_exists(source) || !object_exists(link->entity_index))
        return;
    set_connector_geometry(c, connector_arc_between(source, link->entity_index), kNoIndex);
}

void refresh_connector_arc(SInt16 c)
{
    Connector_Geometry g{};
    // Geometry already set for the present mode is kept, so an arc shaped earlier survives
    // switching back and forth; only an unset one is worked out.
    if (get_connector_geometry(c, &g) < 0 || point_is_set(g.location))
        return;
    const SInt16 target = object_record(c)->entity_index;
    const SInt16 holder = container_of(target);
    // A target inside a closed container is left alone, and so is an open container that has a
    // live twin. Their arcs stay unset until a later pass finds them in another state.
    if (holder >= 0 && !is_expanded_container(holder))
        return;
    if (is_expanded_container(target) && object_exists(object_record(target)->twin))
        return;
    store_connector_arc(c);
}

// --- The mode pass's sectors ---

// The drawing's content rectangle, to be drawn again.
void inval_content_rect()
{
    GrafPtr port = reinterpret_cast<GrafPtr>(current_drawing_window());
    if (!port)
        return;
    // InvalRect works on the current port, so the drawing's window is made current for the call.
    Port_Keeper keep;
    SetPort(port);
    const Rect r = diagram_content_rect(port);
    InvalRect(&r);
}

// The first container to open makes every sector hold its contents.
void assign_all_sector_contents()
{
    // Sectors that already carry the flag are passed over, so their contents are not assigned a
    // second time.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (diagram_struct *g = object_record(i); g && g->kind == 'g' && !(g->flag_word & kFrameHoldsContents)) {
            g->flag_word = SInt16(g->flag_word | kFrameHoldsContents);
            assign_sector_contents(i);
        }
}

// The first container to open places the sectors: a sector without an alternate frame moves
// down by its own height while it meets a sector placed before it.
void place_sector_frame(SInt16 sector, std::vector<SInt16> &placed)
{
    // With height 100, a frame at 50 to 150 that meets one at 100 to 200 moves to 150 to 250,
    // still meets it, and comes to rest at 250 to 350.
    Rect frame = object_frame_rect(sector);
    const SInt16 height = SInt16(frame.bottom - frame.top);
    bool moved = false;
    for (size_t i = 0, guard = 0; i < placed.size() && height > 0 && guard < 1000; ++i) {
        const Rect other = object_frame_rect(placed[i]);
        Rect meet;
        if (SectRect(&frame, &other, &meet)) {
            OffsetRect(&frame, 0, height);
            moved = true;
            // The largest size_t wraps to 0 at the loop's ++i. The restart is needed because a
            // move can bring the frame onto a sector that was clear before; `guard` ends the
            // search after 1000 moves.
            i = size_t(-1); // from the first placed sector again
            ++guard;
        }
    }
    if (moved)
        set_object_frame_rect(sector, frame);
    placed.push_back(sector);
}

void place_sectors()
{
    std::vector<SInt16> placed, others;
    // Sectors that already have an alternate frame go in first and do not move; the others are
    // then fitted around them in slot order.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (const diagram_struct *o = object_record(i); o && o->kind == 'g')
            (rect_is_set(alternate_frame(o)) ? placed : others).push_back(i);
    for (SInt16 sector : others)
        place_sector_frame(sector, placed);
}

// A flow's end objects: its entity's first in-link (first out-link), or without one the cloud at
// that end.
SInt16 flow_end_object(SInt16 flow, SInt16 end)
{
    const SInt16 entity = entity_index_of_object(flow);
    const SInt16 link = end == 0 ? first_in_link(entity) : first_out_link(entity);
    if (link >= 0)
        return entity_diagram_object(link);
    const diagram_struct *o = object_record(flow);
    // The loop is bounded both by attach_count and by the handle's size in 2-byte entries, so a
    // count that is too large does not read past the block. A cloud's source_index holds the
    // number of the end it stands at.
    for (SInt16 i = 0; o && o->attachments && i < o->attach_count && Size(i) < GetHandleSize(o->attachments) / 2; ++i) {
        const SInt16 a = reinterpret_cast<const SInt16 *>(*o->attachments)[i];
        if (const diagram_struct *c = object_record(a); c && c->kind == 'd' && c->source_index == end)
            return a;
    }
    return kNoIndex;
}

// Kinds whose sector is their own word rather than their entity's.
bool keeps_own_sector(const diagram_struct *o) { return o->alias_flag != 0 || std::strchr("dtD", o->kind) != nullptr; }

void set_member_sector(SInt16 index, SInt16 sector)
{
    diagram_struct *o = object_record(index);
    if (keeps_own_sector(o)) {
        // Leaving a sector also drops the carried mark.
        if (sector < 0)
            o->flag_word = SInt16(o->flag_word & ~kMemberCarried);
        o->owner_sector = sector;
    } else if (const SInt16 entity = entity_index_of_object(index); entity_at(entity)) {
        // The sector of these objects belongs to the entity, so it is set there and not in this
        // one record.
        set_entity_sector(entity, sector);
    }
}

// A member of a container carried along with its frame: the part of its geometry that the
// container's move takes with it.
void shift_member(SInt16 member, SInt16 container, SInt16 dh, SInt16 dv)
{
    diagram_struct *o = object_record(member);
    if (!o)
        return;
    if (o->kind == 't') {
        OffsetRect(&o->frame, dh, dv);
    } else if (kind_in(o->kind, kFlowKinds)) {
        o->location = Point{SInt16(o->location.v + dv), SInt16(o->location.h + dh)};
        const SInt16 n = held_point_count(o->pipe_points, o->pipe_point_count);
        // The whole route moves by the same amount, so the pipe keeps its shape.
        for (SInt16 i = 0; i < n; ++i) {
            Point &p = reinterpret_cast<Point *>(*o->pipe_points)[i];
            p = Point{SInt16(p.v + dv), SInt16(p.h + dh)};
        }
    } else if (kind_in(o->kind, kConnectorKinds)) {
        const SInt16 source = connector_drawn_source(member);
        // A connector that starts outside the container, both as recorded and as drawn, does not
        // travel with it; its arc is worked out again by recompute_member_connectors.
        if (container_of(o->source_index) != container && container_of(source) != container)
            return;
        Connector_Geometry g{};
        if (get_connector_geometry(member, &g) < 0)
            return;
        g.location = Point{SInt16(g.location.v + dv), SInt16(g.location.h + dh)};
        // word1 and word2 move with the location only while word3 is 0.
        if (g.word3 == 0)
            g.word1 = SInt16(g.word1 + dh), g.word2 = SInt16(g.word2 + dv);
        set_connector_geometry(member, g, object_record(member)->entity_index);
    } else {
        o->location = Point{SInt16(o->location.v + dv), SInt16(o->location.h + dh)};
    }
}

// Runs `f` with the object's selection word at 5 (selected, as a container), as the moves of a
// dragged container see it.
template <class F> void as_moving(SInt16 index, F f)
{
    const SInt16 kept = object_record(index)->selection_state;
    object_record(index)->selection_state = 5;
    f();
    // The record is looked up again because `f` may have moved it, and nothing is restored if the
    // object is gone.
    if (diagram_struct *o = object_record(index))
        o->selection_state = kept;
}

// An object outside containers that the new geometry leaves outside its sector's frame: it
// follows its sector from one frame to the other when the sector holds its contents, else it
// takes the sector it lies in now.
void follow_sector(SInt16 index, bool mode)
{
    diagram_struct *o = object_record(index);
    const SInt16 sector = object_sector(index);
    const diagram_struct *g = object_record(sector);
    if (!o || o->in_container != 0 || !g || g->kind != 'g')
        return;
    Rect r = is_container_kind(index) ? container_icon_rect(index) : object_rect_with_label(index);
    if (o->kind == 't')
        InsetRect(&r, 8, 8);
    Rect frame = object_frame_rect(sector);
    // The object's rectangle is in window pixels, so the sector's frame is converted before the
    // two are compared.
    model_to_window_rect(&frame);
    Rect meet;
    // The intersection equals the object's rectangle only when the object lies wholly inside the
    // sector; then nothing needs to follow.
    if (SectRect(&r, &frame, &meet) && EqualRect(&meet, &r))
        return;
    // A sector that does not hold its contents lets the object go. The object joins the sector it
    // now lies in only if that one does not hold its contents either.
    if (!(g->flag_word & kFrameHoldsContents)) {
        set_member_sector(index, kNoIndex);
        const SInt16 now = sector_containing_object(index);
        if (now >= 0 && !(object_record(now)->flag_word & kFrameHoldsContents))
            set_member_sector(index, now);
        return;
    }
    const Rect alt = alternate_frame(g);
    SInt16 dh = 0, dv = 0;
    if (rect_is_set(alt)) {
        // The offset is later subtracted. With the sector at 100 and its alternate at 140,
        // entering the mode gives -40 and takes an object from 120 to 160; leaving gives 40 and
        // brings it back to 120. Without an alternate frame the offset stays 0.
        dh = SInt16(mode ? g->frame.left - alt.left : alt.left - g->frame.left);
        dv = SInt16(mode ? g->frame.top - alt.top : alt.top - g->frame.top);
    }
    const bool alias = o->alias_flag != 0;
    auto minus = [&](Point p) { return Point{SInt16(p.v - dv), SInt16(p.h - dh)}; };
    if (o->kind == 't') {
        Rect f = object_frame_rect(index);
        OffsetRect(&f, SInt16(-dh), SInt16(-dv));
        set_object_frame_rect(index, f);
        return;
    }
    if (!mode) {
        o->location = minus(point_is_set(o->alt_location) ? o->alt_location : o->location);
    } else if (!is_container_kind(index) || alias) {
        o->alt_location = minus(o->location);
    } else {
        // Kept so that the container can be put back when its frame does not fit at the new place;
        // in that case its members and pipes are not moved at all.
        const Point kept_location = o->alt_location;
        const Rect kept_frame = o->frame;
        o->alt_location = minus(o->location);
        Rect moved = o->frame;
        OffsetRect(&moved, SInt16(-dh), SInt16(-dv));
        if (!container_frame_fits(index, &moved, Point{SInt16(-dv), SInt16(-dh)})) {
            o = object_record(index);
            o->alt_location = kept_location;
            o->frame = kept_frame;
            return;
        }
        if (LIST *members = container_members(index))
            for (SInt32 p = 0, n = list_count(members); p < n; ++p) {
                const SInt16 m = container_member_at(members, p);
                if (!object_exists(m))
                    continue;
                // The member is moved before its connectors are worked out, because the new arcs
                // start from its new place. The grid entry is renewed last.
                as_moving(m, [&] { shift_member(m, index, SInt16(-dh), SInt16(-dv)); });
                recompute_member_connectors(m);
                grid_move_object(m);
            }
    }
    // Pipes attached to the object follow by the same shift, made while it carries the selection
    // word of a moving object.
    as_moving(index, [&] { svc_reroute_attached_pipes(index, SInt16(-dh), SInt16(-dv)); });
}

// A cloud or stock marked while its routes waited for the mode tidies them at its end.
void tidy_marked_routes(SInt16 index)
{
    auto tidy = editing_services().normalize_pipe_route;
    const diagram_struct *o = object_record(index);
    if (!tidy || !o)
        return;
    if (o->kind == 'd') {
        // A cloud names its flow in entity_index and its end of that flow in source_index, so one
        // route is tidied.
        tidy(o->entity_index, o->source_index);
        return;
    }
    const SInt16 entity = entity_index_of_object(index);
    // A stock is the far end (1) of its inflows and the near end (0) of its outflows.
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i)
        tidy(entity_diagram_object(in_link_at(entity, i)), 1);
    for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i)
        tidy(entity_diagram_object(out_link_at(entity, i)), 0);
}

} // namespace

bool object_visible_under_filter(SInt16 index)
{
    const Draw_Specs *specs = current_draw_specs();
    // Without draw settings the filter is 0, so an existing object counts as visible.
    return !filter_hides(index, specs ? specs->display_filter : 0);
}

Rect container_members_rect(SInt16 index)
{
    Rect u{0, 0, 0, 0};
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        // Only direct members count. An inner container adds its own rectangle, not those of the
        // objects it holds.
        if (i == index || container_of(i) != index)
            continue;
        Rect r = object_rect_with_label(i);
        // The inset for 't' objects is in window pixels, so it comes before the conversion to
        // model units.
        if (object_kind(i) == 't')
            InsetRect(&r, 7, 7);
        if (EmptyRect(&r))
            continue;
        window_to_model_rect(&r);
        unite_rect(&u, r);
    }
    return u;
}

// Everything that can refuse comes first: preference, frame and room are settled before anything
// is changed, so an early return leaves the container as it was.
void expand_container(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds) || is_expanded_container(index))
        return;
    if (Handle prefs = document_prefs(current_parts().play); prefs && pref_flag_11(prefs))
        return;
    // An unset or empty frame (0, 0, 0, 0) is no frame yet: one is proposed around the members.
    Rect frame = rect_is_set(o->frame) && !EmptyRect(&o->frame) ? o->frame : proposed_frame(index);
    if (!place_frame(&frame))
        return; // no room in the drawing: the container stays compressed
    o->frame = frame;
    const Run_Specs *run = current_run_specs();
    // The count must be read before set_mode_count raises it; 0 here means this container starts
    // the mode.
    if (run && run->expanded_container_count == 0)
        assign_all_sector_contents();
    show_members(index, true);
    o = object_record(index);
    o->flag_word = SInt16(o->flag_word & ~kCompressedBit);
    // A mode change alters the whole diagram, so the whole window is redrawn; another container
    // opening needs only the drawing's content.
    const bool first = set_mode_count(+1);
    if (first)
        inval_diagram_window();
    else
        inval_content_rect();
    // Runs after the count is raised, because it is handed the new mode word.
    containers_mode_pass(containers_expanded(), index, first, true);
    update_entity_status(index);
    if (!container_frame_visible(index)) {
        hook_center_diagram_on_point(Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
        update_drawing_extent();
    }
    // The next paste goes to the frame's middle.
    note_paste_point(Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    // This container is already counted, so closing the others cannot end the mode: with one other
    // open and overlapping, the count goes from 2 back to 1.
    compress_overlapping_containers(index);
    grid_move_object(index);
    inval_frame_area(index);
    update_drawing_extent();
    svc_mark_changed();
}

void compress_container(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index))
        return;
    // The area is marked for redrawing while the container still counts as open, since a
    // compressed one has no window frame.
    inval_frame_area(index);
    // Set before the inner containers are closed, so that a call that came back to this index
    // would return at once. Each inner call lowers the count by one and makes its own mode pass.
    o->flag_word = SInt16(o->flag_word | kCompressedBit);
    // Containers open inside it close with it.
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (i != index && container_of(i) == index && is_expanded_container(i))
            compress_container(i);
    show_members(index, false);
    // True only when no other container is open, so the pass below then brings the diagram back to
    // its ordinary geometry.
    const bool last = set_mode_count(-1);
    if (last)
        inval_diagram_window();
    else
        inval_content_rect();
    containers_mode_pass(containers_expanded(), index, last, false);
    update_entity_status(index);
    grid_move_object(index);
    svc_mark_changed();
}

// One walk over all object slots. Connectors are refreshed at every call; flows, sectors and
// objects outside containers are handled only when `changed` says that the mode has just started
// or ended.
void containers_mode_pass(SInt16 mode, SInt16 container, bool changed, bool expanding)
{
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 filter = specs ? specs->display_filter : 0;
    // The sectors must have their places before the walk, because follow_sector measures objects
    // against those frames.
    if (changed && expanding)
        place_sectors();
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o)
            continue;
        if (kind_in(o->kind, kFlowKinds)) {
            // Flows inside containers, and flows whose two routes already agree, need no work when
            // the mode changes.
            if (changed && o->in_container == 0 && !routes_equal(o)) {
                // An alternate route of its own stays while an end has moved in the mode or the
                // route was edited there; an empty one never does.
                const bool own = has_alt_location(flow_end_object(i, 0)) || has_alt_location(flow_end_object(i, 1)) ||
                                 (o->flag_word & kAltRouteEdited);
                // On entering the mode, a flow without an alternate route worth keeping gets a
                // copy of its ordinary one, then is rerouted with no shift so that its ends meet
                // their objects.
                if (mode && !(own && held_point_count(o->text, o->face) > 0)) {
                    copy_route_to_alternate(i);
                    svc_reroute_attached_pipes(i, 0, 0);
                }
                cache_object_bounds(i);
                grid_move_object(i);
            }
        } else if (kind_in(o->kind, kConnectorKinds)) {
            refresh_connector_arc(i);
            // The stand-in that joins a closed container's box shows only while it is closed.
            const SInt16 twin = object_record(i)->twin;
            if (object_exists(twin) && object_record(i)->entity_index == container &&
                container_of(i) != container) {
                const bool closed = !expanding;
                // The connector and its twin take turns. Closing shows this connector if the
                // filter allows and hides the twin; opening hides it and shows the twin under the
                // same filter.
                const bool show = closed && !filter_hides(i, filter);
                object_record(i)->story_shown = show ? 1 : 0;
                // A twin that sits in another container and also points at this one is left as it
                // is.
                if (container_of(twin) < 0 || container_of(twin) == container || object_record(twin)->entity_index != container)
                    object_record(twin)->story_shown = closed ? 0 : (filter_hides(twin, filter) ? 0 : 1);
            }
            cache_object_bounds(i);
            grid_move_object(i);
        } else if (o->kind == 'g') {
            // A sector's frame depends on the mode, so its grid entry is renewed when the mode
            // changes.
            if (changed)
                grid_move_object(i);
        } else if (changed) {
            follow_sector(i, mode != 0);
            o = object_record(i);
            // Bounds and grid entry are renewed only where the alternate place is set and differs;
            // where both places agree the old entries still hold.
            if (o && o->in_container == 0 && point_is_set(o->alt_location) &&
                (o->alt_location.h != o->location.h || o->alt_location.v != o->location.v)) {
                cache_object_bounds(i);
                grid_move_object(i);
            }
        }
        // Re-route marks stay only on clouds and stocks, until the mode they wait for starts.
        o = object_record(i);
        if (o && (o->flag_word & kRerouteMark)) {
            if (o->kind != 'd' && !kind_in(o->kind, kStockLikeKinds)) {
                o->flag_word = SInt16(o->flag_word & ~kRerouteMark);
            } else if (changed && o->in_container == 0) {
                tidy_marked_routes(i);
                if (expanding && (o = object_record(i)))
                    o->flag_word = SInt16(o->flag_word & ~kRerouteMark);
            }
        }
    }
}

void recompute_member_connectors(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !o->attachments)
        return;
    // A negative count becomes 0, and a count beyond the handle's size is cut to it, so the copy
    // below stays within the block.
    const SInt16 count = SInt16(std::min<Size>(std::max<SInt16>(o->attach_count, 0), GetHandleSize(o->attachments) / 2));
    // The loop works on a copy, so a change to the object's attachment list while arcs are stored
    // cannot disturb it.
    std::vector<SInt16> attached(static_cast<std::size_t>(count));
    std::memcpy(attached.data(), *o->attachments, std::size_t(count) * sizeof(SInt16));
    const SInt16 here = container_of(index);
    for (SInt16 c : attached) {
        const diagram_struct *link = object_record(c);
        if (!link || !kind_in(link->kind, kConnectorKinds))
            continue;
        // A connector with both drawn ends in this object's holder is skipped; only those that
        // cross its edge get a new arc here.
        if (container_of(link->entity_index) == here && container_of(connector_drawn_source(c)) == here)
            continue;
        store_connector_arc(c);
    }
}

void compress_overlapping_containers(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index))
        return;
    // Copied, because the record may not stay in place while other containers are compressed.
    const Rect frame = o->frame;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *other = object_record(i);
        // Aliases, closed containers, those with a sector word above 0, and the direct holder or
        // member of this container stay as they are. An inner container lies within its holder's
        // frame, so without this test the two would close each other.
        if (i == index || !other || other->alias_flag || !is_expanded_container(i) || other->owner_sector > 0 ||
            container_of(index) == i || container_of(i) == index)
            continue;
        Rect meet;
        // Frames that only touch at an edge do not intersect, and both stay open.
        if (SectRect(&frame, &other->frame, &meet))
            compress_container(i);
    }
}

RgnHandle container_arrow_region(SInt16 index)
{
    RgnHandle rgn = NewRgn();
    // A compressed container gives an empty region and not null; null means that no region could
    // be made. Callers still dispose the empty one.
    if (!rgn || !is_expanded_container(index))
        return rgn;
    const Rect frame = window_frame_of(index);
    if (EmptyRect(&frame))
        return rgn;
    // The arrow stands above the frame, under the container's icon, as it is drawn.
    const Rect icon = container_icon_rect(index);
    // Between OpenRgn and CloseRgn the lines drawn are collected into the region's outline and do
    // not show on the screen.
    OpenRgn();
    container_arrow_path(index, SInt16((icon.left + icon.right) / 2), frame.top);
    CloseRgn(rgn);
    return rgn;
}

RgnHandle container_border_region(SInt16 index)
{
    RgnHandle rgn = NewRgn();
    const Rect frame = window_frame_of(index);
    if (!rgn || EmptyRect(&frame))
        return rgn;
    Rect outer = frame, inner = frame;
    // The border reaches 3 pixels outside the frame and 8 inside. For sides at 100 and 300 it
    // covers 97 to 108 and 292 to 303. If the second region cannot be made, the whole area counts
    // as border.
    InsetRect(&outer, -3, -3);
    InsetRect(&inner, 8, 8);
    RectRgn(rgn, &outer);
    RgnHandle hole = NewRgn();
    if (hole) {
        RectRgn(hole, &inner);
        DiffRgn(rgn, hole, rgn);
        DisposeRgn(hole);
    }
    return rgn;
}

SInt16 container_arrow_at(Point where)
{
    // With no container open there is no arrow to find, so the slots are not scanned. Where arrows
    // overlap, the lowest slot wins.
    if (!containers_expanded())
        return kNoIndex;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || !is_expanded_container(i))
            continue;
        RgnHandle arrow = container_arrow_region(i);
        const bool in = arrow && PtInRgn(where, arrow);
        if (arrow)
            DisposeRgn(arrow);
        if (in)
            return i;
    }
    return kNoIndex;
}

namespace {

bool point_in(RgnHandle rgn, Point p) { return rgn && PtInRgn(p, rgn); }

// Disposes its region at the end of the scope, whichever return is taken. It must not be copied,
// or the same region would be disposed twice.
struct Owned_Region {
    RgnHandle rgn;
    ~Owned_Region()
    {
        if (rgn)
            DisposeRgn(rgn);
    }
};

} // namespace

// The tests run in a fixed order: the arrow, then what the present selection allows, then box and
// border of an unselected container. False leaves the press to the caller.
bool container_click(UInt16 modifiers, SInt16 index, Point where, bool leave_unselected, bool double_click)
{
    (void)modifiers;
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds))
        return false;
    const Rect box = container_label_rect(index);
    const bool expanded = is_expanded_container(index);
    Owned_Region arrow{expanded ? container_arrow_region(index) : nullptr};
    const bool in_arrow = point_in(arrow.rgn, where);
    // In a locked document only the arrow answers; selecting and resizing are passed over.
    if (seam_document_locked())
        return in_arrow && compress_by_arrow(index);
    if (in_arrow)
        return compress_by_arrow(index);
    Owned_Region border{expanded ? container_border_region(index) : nullptr};
    const bool in_border = point_in(border.rgn, where);
    const bool in_box = PtInRect(where, &box);
    // For a container selected by its frame, a press on the box changes to choosing the container,
    // and one on a corner starts resizing.
    if (o->selection_state & kSelectBit) {
        if (in_box) {
            deselect_object(index);
            select_container(index);
            return true;
        }
        const Object_Nubs &nubs = compute_object_nubs(index);
        for (const Rect &nub : nubs.nub)
            if (PtInRect(where, &nub)) {
                resize_container_frame(where, index);
                return true;
            }
        return false;
    }
    if (o->selection_state & kContainerChosen) {
        if (double_click && in_box) {
            open_selected_objects();
            return true;
        }
        // The way back: the border of a chosen container selects its frame, and other selections
        // are dropped first.
        if (in_border) {
            deselect_all();
            select_object(index);
            return true;
        }
        return false; // a press on the box of a chosen container goes on to drag it
    }
    // With leave_unselected a press on the box is not taken here, but the border below still
    // selects.
    if (!leave_unselected && in_box) {
        select_container(index);
        return true;
    }
    if (in_border) {
        select_object(index);
        return true;
    }
    return false;
}

bool compress_by_arrow(SInt16 index)
{
    Owned_Region arrow{container_arrow_region(index)};
    if (!arrow.rgn)
        return false;
    Point p{};
    bool inside = true;
    // The arrow starts inverted, matching `inside` being true. Each crossing of its edge inverts
    // it once more, so the picture and the flag stay in step.
    InvertRgn(arrow.rgn);
    while (StillDown()) {
        GetMouse(&p);
        const bool now = PtInRgn(p, arrow.rgn);
        if (now != inside) {
            InvertRgn(arrow.rgn);
            inside = now;
        }
    }
    // The place of release decides, so it is read once more after the loop; the last position seen
    // in the loop may be older.
    GetMouse(&p);
    inside = PtInRgn(p, arrow.rgn);
    InvalRgn(arrow.rgn);
    if (!inside)
        return false;
    // The entity is read before compressing and used afterwards to go to it, when a handler for
    // that is installed.
    const SInt16 entity = entity_index_of_object(index);
    compress_container(index);
    grid_move_object(index);
    deselect_all();
    if (editing_seams().goto_entity && entity >= 0)
        editing_seams().goto_entity(entity);
    return true;
}

void resize_container_frame(Point where, SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index) || !rect_is_set(o->frame))
        return;
    const Rect old = o->frame;
    // Measured once, since the members do not move during the drag. The frame is widened to this
    // rectangle at each step.
    const Rect members = container_members_rect(index);
    const Rect box = container_box_model_rect(index);
    const SInt16 box_mid = SInt16((box.left + box.right) / 2);
    const Point lim = drawing_limit();
    // The corner nearest the press moves; the opposite one stays.
    const Point start = window_to_model_point(where);
    // With sides at 100 and 300, a press at 120 lies left of the middle, 200, and moves the left
    // side.
    const bool move_left = start.h < (old.left + old.right) / 2;
    const bool move_top = start.v < (old.top + old.bottom) / 2;
    const SInt16 min_h = SInt16(scale_length(40)), min_w = SInt16(scale_length(50));
    // The selection word is 0 during the drag and comes back at the end; a word that was 0 becomes
    // kSelectBit, so the frame ends selected.
    const SInt16 saved = o->selection_state;
    o->selection_state = 0;
    Rect frame = old;
    Point p = where;
    // The outline follows the mouse in grey XOR, scrolling the drawing when the mouse leaves it.
    PenState pen;
    GetPenState(&pen);
    PenPat(&kPatGray);
    PenMode(patXor);
    PenSize(1, 1);
    Rect outline = frame;
    model_to_window_rect(&outline);
    // In XOR mode a second FrameRect in the same place removes the first. Each outline must
    // therefore be drawn exactly twice, with no change to the rectangle in between.
    FrameRect(&outline);
    Point last = where;
    while (StillDown()) {
        GetMouse(&p);
        const Rect content = current_content_rect();
        // A mouse at rest inside the content needs no redraw. At rest outside, the loop goes on,
        // so that scrolling continues.
        if (p.h == last.h && p.v == last.v && PtInRect(p, &content)) {
            wait_next_tick();
            continue;
        }
        last = p;
        wait_next_tick();
        FrameRect(&outline); // off
        // The scroll redraws the drawing in the pen it was drawn with; the grey XOR pen comes back after.
        SetPenState(&pen);
        autoscroll_diagram();
        PenPat(&kPatGray);
        PenMode(patXor);
        PenSize(1, 1);
        GetMouse(&p);
        const Point m = window_to_model_point(p);
        // Each step starts from the last accepted frame, so a side that is refused below stays
        // where it was.
        Rect f = frame;
        if (move_left) {
            // With the right side at 300 and a minimum width of 50, a mouse at 280 gives 250. If
            // the middle of the box is at 200, that is too far right and the previous left side is
            // kept, so the frame stays under its box.
            f.left = std::min<SInt16>(m.h, SInt16(f.right - min_w));
            if (f.left > box_mid)
                f.left = frame.left;
        } else {
            f.right = std::max<SInt16>(m.h, SInt16(f.left + min_w));
            if (f.right < box_mid)
                f.right = frame.right;
        }
        if (move_top) {
            f.top = std::min<SInt16>(m.v, SInt16(f.bottom - min_h));
            // The top may not rise closer than 40 below the top of the box; a higher position
            // keeps the previous top.
            if (f.top < box.top + 40)
                f.top = frame.top;
        } else {
            f.bottom = std::max<SInt16>(m.v, SInt16(f.top + min_h));
        }
        if (!EmptyRect(&members))
            unite_rect(&f, members);
        // The drawing limit is applied last and so has the final word over the minimum size and
        // the members' rectangle.
        f.bottom = std::min<SInt16>(f.bottom, SInt16(lim.v - 10));
        f.right = std::min<SInt16>(f.right, SInt16(lim.h - 10));
        frame = f;
        outline = frame;
        model_to_window_rect(&outline);
        FrameRect(&outline); // on
    }
    FrameRect(&outline); // off
    SetPenState(&pen);
    o = object_record(index);
    o->selection_state = saved != 0 ? saved : SInt16(kSelectBit);
    // A press that leaves the frame unchanged does not mark the document. Otherwise the area is
    // marked for redrawing twice, once for the old frame and once for the new.
    if (!EqualRect(&frame, &old)) {
        inval_frame_area(index);
        o->frame = frame;
        inval_frame_area(index);
        grid_move_object(index);
        update_drawing_extent();
        svc_mark_changed();
    }
    inval_object(index);
    clear_undo_delete();
}

bool new_s_container(const EventRecord *event)
{
    if (!event || seam_document_locked())
        return false;
    Point where = event->where;
    // An event carries global coordinates; the hit and model conversions need those of the window.
    GlobalToLocal(&where);
    Point m = window_to_model_point(where);
    m.h = std::max<SInt16>(m.h, 15);
    const SInt16 box = create_diagram_entity('S', m, kNoIndex, false);
    if (box < 0)
        return false;
    Rect frame = object_record(box)->frame;
    // The room check needs a made object, so the box is created first and taken away again, with
    // an alert, when its frame is unset or does not fit.
    if (!rect_is_set(frame) || !container_frame_fits(box, &frame, Point{0, 0})) {
        discard_new_diagram_object(box); // with its entity
        diagram_alert(kNoRoomForArea);
        return false;
    }
    // A new container starts closed, so it does not count towards the mode until it is expanded.
    set_compressed(box);
    deselect_all();
    select_object(box);
    svc_mark_changed();
    // Waits at most 9 ticks, about 0.15 seconds, from the press. A shorter click only places the
    // box; if the button is still down the same press goes on to drag it.
    while (StillDown() && TickCount() - event->when < kNewBoxHoldTicks)
        wait_next_tick();
    if (StillDown() && object_selected(box) && editing_seams().drag_objects) {
        inval_object(box);
        editing_seams().drag_objects(box, where, event);
    }
    return true;
}

namespace {

bool s_tool_click(SInt16 tool, Point, const EventRecord *event, bool placement)
{
    // Takes the press only for its own tool and only when an object is being placed; the answer is
    // true only when a container was made.
    return tool == kSTool && placement && new_s_container(event);
}

} // namespace

void last_container_gone(SInt16 container)
{
    // The item names what it will do for the next box drawn: expand it.
    retitle_container_item(false);
    svc_enable_menu_item(kDiagramMenu, kContainersItem, false);
    svc_enable_menu_item(kDiagramMenu, kContainersItem + 1, false);
    // Clears the alternate geometry of the other objects; the container passed in is left out.
    forget_expanded_views(container);
}

void install_container_expansion()
{
    // An entry already in the table is kept, so a second call changes nothing.
    if (!editing_seams().tool_handler[kSTool])
        editing_seams().tool_handler[kSTool] = s_tool_click;
}
