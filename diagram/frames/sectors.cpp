// Sectors: creation, membership and drawing.
#include "diagram/frames/sectors.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/palettes/colour.h"
#include "shell/program/neighbour_hooks.h"
#include "store/containers/list.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kNone = -1;

// SectRect gives false for rectangles that only touch along an edge, so two sectors that share a
// border do not overlap.
bool meets(const Rect &a, const Rect &b)
{
    Rect meet;
    return SectRect(&a, &b, &meet);
}

// a wholly inside b
bool within(const Rect &a, const Rect &b)
{
    // Shared edges count as inside. The last two tests turn away an empty rectangle, which would
    // otherwise pass as lying within any frame around its corner.
    return a.top >= b.top && a.left >= b.left && a.bottom <= b.bottom && a.right <= b.right && a.top < a.bottom &&
           a.left < a.right;
}

bool is_sector(SInt16 index) { return object_kind(index) == 'g'; }

bool drawing_has_objects()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->object_count > 0;
}

// A loose member or alias leaves its sector.
void loose_leaves(diagram_struct *o)
{
    // The carried bit has to go together with the owner, or the object would still be treated as
    // carried although it names no sector.
    o->owner_sector = -1;
    o->flag_word = SInt16(o->flag_word & ~(kMemberLeftSector | kMemberCarried));
}

bool is_alias(const diagram_struct *o) { return o->alias_flag != 0; }

// An alias counts as loose even when its kind letter is that of a variable: its membership is kept
// in its own record and not in the entity.
bool entity_member(const diagram_struct *o) { return !is_alias(o) && is_entity_member_kind(o->kind); }

Entity_Handle member_entity(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && entity_member(o) ? entity_at(o->entity_index) : nullptr;
}

bool holds_contents(SInt16 sector)
{
    const diagram_struct *g = object_record(sector);
    return g && g->kind == 'g' && (g->flag_word & kFrameHoldsContents);
}

// The rectangle that membership tests, window pixels.
Rect membership_rect(SInt16 object)
{
    // A container is judged by its icon box alone, whatever its members cover.
    if (is_container_kind(object))
        return container_icon_rect(object);
    // Other objects count with their label, so a label that sticks out of the frame keeps the
    // object out. A text block is first shrunk by 8 pixels on each side, which lets its margin
    // cross the border.
    Rect r = object_rect_with_label(object);
    if (object_kind(object) == 't')
        InsetRect(&r, 8, 8);
    return r;
}

Rect sector_window_frame(SInt16 sector)
{
    Rect r = object_frame_rect(sector);
    model_to_window_rect(&r);
    return r;
}

// The twins in the process layer follow a change of the object.
void refresh_twins(SInt16 object, bool connectors)
{
    // Aliases are passed over. Callers change the membership first and refresh afterwards, so that
    // the twins are brought up to date from the new state.
    const diagram_struct *o = object_record(object);
    if (!o || is_alias(o))
        return;
    if (connectors)
        refresh_connector_twins(object);
    refresh_process_twin(object);
}

// Makes the sector the owner without testing position; callers have done that and have made sure
// that the object exists. For a variable the entity is written only if its sector changes, so
// joining again costs nothing. A loose object gets the carried bit only while the sector holds its
// contents.
void join(SInt16 sector, SInt16 object, bool device_state)
{
    diagram_struct *o = object_record(object);
    if (entity_member(o)) {
        Entity_Handle e = entity_at(o->entity_index);
        if (e && (*e)->sector != sector) {
            set_entity_sector(o->entity_index, sector);
            if (device_state)
                update_entity_device_state(o->entity_index, false, false);
        }
        return;
    }
    o->owner_sector = sector;
    if (holds_contents(sector))
        o->flag_word = SInt16(o->flag_word | kMemberCarried);
}

// The reverse of join, whatever sector the object was in. Releasing a container first releases its
// members, which comes back here for each member that shows an entity; their device state is then
// left alone.
void leave(SInt16 object, bool device_state)
{
    diagram_struct *o = object_record(object);
    if (entity_member(o)) {
        if (is_container_kind(object))
            release_container_members(object);
        // The record is looked up again because releasing the members has called into other
        // modules since the pointer was taken.
        o = object_record(object);
        set_entity_sector(o->entity_index, kNone);
        o->flag_word = SInt16(o->flag_word & ~kMemberLeftSector);
        if (device_state)
            update_entity_device_state(o->entity_index, false, false);
        return;
    }
    loose_leaves(o);
}

// Reads the stored owner, not the position; sector_encloses answers by position. Comparing the two
// is how update_sector_contents finds what has to change.
bool is_member_of(SInt16 sector, SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return false;
    if (entity_member(o)) {
        Entity_Handle e = entity_at(o->entity_index);
        return e && (*e)->sector == sector;
    }
    return o->owner_sector == sector;
}

// A flow is represented by the square around its valve, so its pipe may run across a frame without
// affecting membership. With the valve at v 100, h 200 and a radius of 9, the rectangle is 90,
// 190, 110, 210.
Rect valve_model_rect(SInt16 flow)
{
    const Point at = object_location(flow);
    const SInt16 radius = SInt16(object_radius(flow) + 1);
    return Rect{SInt16(at.v - radius), SInt16(at.h - radius), SInt16(at.v + radius), SInt16(at.h + radius)};
}

} // namespace

// strchr also finds the terminating zero of the string, so kind 0 must be refused before the
// search.
bool is_entity_member_kind(UInt8 kind) { return kind && std::strchr("slqzASbfkmoruxychE", kind) != nullptr; }

bool colour_drawing_on() { return colour_count() > 2; }

// --- Creation ---

void new_sector(SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    Draw_Specs *specs = current_draw_specs();
    if (!g || g->kind != 'g' || !specs)
        return;
    // The object's location is the top left corner. At v 40, h 60 the frame starts as 40, 60, 190,
    // 360; default_object_rect may adjust it, so the location is written back from the result.
    Rect frame{g->location.v, g->location.h, SInt16(g->location.v + kSectorHeight),
               SInt16(g->location.h + kSectorWidth)};
    frame = default_object_rect(frame, 'g');
    g = object_record(sector);
    g->location = Point{frame.top, frame.left};
    set_object_frame_rect(sector, frame);

    // Searches in this module stop after this many sectors, so the count must include the new one
    // or the last sector in slot order would be missed.
    specs->sector_count = SInt16(specs->sector_count + 1);
    // The process layer keeps a count of its own. It is raised only if that layer is a different
    // drawing from the current one, which would otherwise count the sector twice.
    if (Model_Handle model = current_parts().model) {
        Drawing_Handle process = process_layer_drawing(model);
        if (process && process != current_drawing_model() && (*process)->specs)
            (*(*process)->specs)->sector_count = SInt16((*(*process)->specs)->sector_count + 1);
    }
    // The visible number follows the highest in use: with sectors 1 and 3 present the new one is
    // 4, and the gap is not filled. The new sector is left out of the search because its serial is
    // not set yet.
    SInt16 highest = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (i != sector && is_sector(i))
            highest = std::max(highest, object_record(i)->serial);
    g = object_record(sector);
    g->serial = SInt16(highest + 1);
    g->flag_word = SInt16(g->flag_word | kFrameOpen | kFrameTitleBar);
    // The id comes from a counter that is raised for each new sector, so it does not depend on
    // which sectors still exist, as the serial does.
    specs->sector_number += 1;
    g->sector_id = specs->sector_number;
    const std::string title = numbered_frame_title('g', g->serial);
    // The length handed over includes the terminating zero.
    if (!title.empty())
        store_frame_title(sector, title.c_str(), SInt16(title.size() + 1));
}

// --- Membership ---

bool sector_encloses(SInt16 sector, SInt16 object)
{
    if (!is_sector(sector) || !object_exists(object) || is_sector(object))
        return false;
    // A member of a container follows its container: the owner stored in the container's entity
    // decides, and the member's own position is not looked at. If the container shows no entity,
    // the answer is false.
    const SInt16 container = container_of(object);
    if (container >= 0) {
        Entity_Handle e = member_entity(container);
        return e && (*e)->sector == sector;
    }
    const Rect r = membership_rect(object);
    Rect meet;
    if (r.top >= r.bottom || r.left >= r.right)
        return false;
    const Rect frame = sector_window_frame(sector);
    // The object is enclosed when the intersection equals the object's own rectangle. An object
    // from 90 to 110 against a frame ending at 100 meets it in 90 to 100, which differs, so it
    // stays outside.
    return SectRect(&r, &frame, &meet) && std::memcmp(&meet, &r, sizeof r) == 0;
}

namespace {

// The sectors of the current drawing, in slot order.
std::vector<SInt16> drawing_sectors()
{
    std::vector<SInt16> sectors;
    // The drawing counts its sectors: the walk stops at the last one.
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 count = specs ? specs->sector_count : SInt16(0);
    for (SInt16 i = 0, end = object_slot_end(); i < end && SInt16(sectors.size()) < count; ++i)
        if (is_sector(i))
            sectors.push_back(i);
    return sectors;
}

// The first of `sectors` whose frame holds the object (its container's, for a member).
SInt16 sector_among(SInt16 object, const std::vector<SInt16> &sectors)
{
    if (!object_exists(object))
        return kNone;
    // The container stands in for its member from here on, so both get the same answer.
    const SInt16 container = container_of(object);
    if (container >= 0)
        object = container;
    Rect r;
    const UInt8 kind = object_kind(object);
    // A flow is tested by its valve unless the objects at both ends of its pipe are selected; then
    // the whole rectangle with its label has to fit.
    if (kind_in(kind, kFlowKinds) &&
        !(object_selected(pipe_end_object(object, 0)) && object_selected(pipe_end_object(object, 1)))) {
        r = valve_model_rect(object);
    } else {
        r = is_container_kind(object) ? container_icon_rect(object) : object_rect_with_label(object);
        window_to_model_rect(&r);
    }
    // Where frames overlap, the lowest slot wins. Each frame is shrunk by one unit first, so 0, 0,
    // 150, 300 accepts only what lies within 1, 1, 149, 299, which is stricter than
    // sector_encloses.
    for (const SInt16 i : sectors) {
        if (i == object)
            continue;
        Rect frame = object_frame_rect(i);
        InsetRect(&frame, 1, 1);
        if (within(r, frame))
            return i;
    }
    return kNone;
}

} // namespace

SInt16 sector_containing_object(SInt16 object) { return sector_among(object, drawing_sectors()); }

// Only takes objects in; members that now lie outside keep their owner. update_sector_contents is
// the call that also lets go.
void assign_sector_contents(SInt16 sector)
{
    if (!is_sector(sector) || !drawing_has_objects())
        return;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (!object_exists(i) || is_sector(i) || !sector_encloses(sector, i))
            continue;
        // Must be worked out before join changes the record. A loose object of a sector that holds
        // its contents counts as already joined only if it has the carried bit too, so gaining
        // that bit also causes a redraw.
        const bool was = is_member_of(sector, i) &&
                         (entity_member(object_record(i)) || !holds_contents(sector) ||
                          (object_record(i)->flag_word & kMemberCarried));
        join(sector, i, true);
        if (!was)
            inval_object(i);
        refresh_twins(i, true);
    }
}

void assign_object_to_sector(SInt16 object)
{
    if (svc_view_mode() != 0 || !object_exists(object))
        return;
    if (is_sector(object)) {
        update_sector_contents(object); // a moved sector takes in and lets go by its new place
        return;
    }
    // The loop does not stop at the first match. Where two sectors enclose a loose object or a
    // variable outside containers, each is joined in turn and the later slot remains the owner.
    for (const SInt16 i : drawing_sectors()) {
        if (!sector_encloses(i, object))
            continue;
        join(i, object, true);
        // Members are handed the same sector directly, since their own positions do not decide
        // their membership.
        if (is_container_kind(object) && entity_member(object_record(object)))
            assign_container_members_to_sector(object, i);
        // For a connector the refresh of attached connectors is left out; only its own process
        // twin is refreshed.
        refresh_twins(object, !kind_in(object_kind(object), kConnectorKinds));
    }
}

// Members take the sector without any test of position. The sector may be -1, which clears the
// owner; the check for held contents is then skipped.
void assign_container_members_to_sector(SInt16 container, SInt16 sector)
{
    LIST *members = container_members(container);
    if (!members)
        return;
    for (SInt32 p = list_first(members); p >= 0 && p < list_end(members); p = list_next(p, members)) {
        const SInt16 m = container_member_at(members, p);
        diagram_struct *o = object_record(m);
        if (!o)
            continue;
        if (entity_member(o)) {
            set_entity_sector(o->entity_index, sector);
            update_entity_device_state(o->entity_index, false, false);
            refresh_connector_twins(m);
        } else {
            o->owner_sector = sector;
            if (sector >= 0 && holds_contents(sector))
                o->flag_word = SInt16(o->flag_word | kMemberCarried);
        }
        // The list is fetched anew after each member because the entity updates run in between;
        // the walk goes on from the same position and ends if the list is gone.
        members = container_members(container);
        if (!members)
            return;
    }
}

void update_sector_contents(SInt16 sector)
{
    if (!is_sector(sector) || !drawing_has_objects())
        return;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (!object_exists(i) || is_sector(i))
            continue;
        // Position is compared with the stored owner, and only a difference leads to work. An
        // object outside this sector that belongs to another one gives false for both and is left
        // alone.
        const bool inside = sector_encloses(sector, i);
        const bool member = is_member_of(sector, i);
        if (inside == member)
            continue;
        if (inside)
            join(sector, i, false);
        else
            leave(i, false);
        inval_object(i);
        refresh_twins(i, true);
    }
}

// Works in two passes. The first lets go of variables that name the sector and of loose objects
// that name it or lie wholly inside it; containers take their members along through leave.
// Connectors and container members are skipped there, and the second pass clears those that still
// name the sector in their own record.
void release_sector_contents(SInt16 sector)
{
    if (!is_sector(sector) || !drawing_has_objects())
        return;
    const Rect frame = sector_window_frame(sector);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind == 'g' || kind_in(o->kind, kConnectorKinds) || container_of(i) >= 0)
            continue;
        bool leaves = false;
        if (entity_member(o)) {
            leaves = is_member_of(sector, i);
        } else {
            // Loose objects are found by position, and any other that still names the sector
            // loses it too, so that no object keeps the index of a deleted sector.
            Rect r = object_rect_with_label(i), meet;
            // The frame and the object's rectangle are both in window pixels here, so they can be
            // compared directly.
            leaves = o->owner_sector == sector ||
                     (SectRect(&r, &frame, &meet) && std::memcmp(&meet, &r, sizeof r) == 0);
        }
        if (!leaves)
            continue;
        leave(i, true);
        refresh_twins(i, true);
    }
    // Connectors and members of containers name the sector in their own word only.
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (o && o->kind != 'g' && !entity_member(o) && o->owner_sector == sector) {
            loose_leaves(o);
        }
    }
}

void release_container_members(SInt16 container)
{
    LIST *members = container_members(container);
    if (!members)
        return;
    for (SInt32 p = list_first(members); p >= 0 && p < list_end(members); p = list_next(p, members)) {
        const SInt16 m = container_member_at(members, p);
        diagram_struct *o = object_record(m);
        if (!o)
            continue;
        if (entity_member(o)) {
            // A member whose entity is gone has no owner to clear, so it is passed over before
            // leave would write to that entity.
            if (!entity_at(o->entity_index))
                continue;
            leave(m, false);
        } else {
            loose_leaves(o);
        }
        refresh_twins(m, true);
        // Fetched again because leave and the refresh have run since the list was read.
        members = container_members(container);
        if (!members)
            return;
    }
}

// Frees carried objects of the kinds d, t and D, and aliases of other kinds, that lie wholly in
// the frame. The test goes by place and by the carried bit; the owner word is not compared with
// the sector.
void release_loose_contents(SInt16 sector)
{
    if (!is_sector(sector) || !drawing_has_objects())
        return;
    const Rect frame = sector_window_frame(sector);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o || !(o->flag_word & kMemberCarried))
            continue;
        if (!std::strchr("dtD", o->kind) && !is_alias(o))
            continue;
        // Kind 0 slips through the strchr test above, which matches the terminating zero, so it is
        // turned away here.
        if (!o->kind)
            continue;
        const Rect r = object_rect_with_label(i);
        if (!within(r, frame))
            continue;
        o = object_record(i);
        o->flag_word = SInt16(o->flag_word & ~kMemberCarried);
        o->owner_sector = kNone;
    }
}

Rect member_model_rect(SInt16 object)
{
    const UInt8 kind = object_kind(object);
    // The valve rectangle is already in model units and must not go through the window conversion
    // below.
    if (kind_in(kind, kFlowKinds))
        return valve_model_rect(object);
    Rect r = is_container_kind(object) ? container_icon_rect(object) : object_rect_with_label(object);
    window_to_model_rect(&r);
    if (kind == 't')
        InsetRect(&r, 7, 7);
    return r;
}

// Partial overlap is enough to stay, unlike joining, which needs the whole object inside. With a
// frame ending at 150, a member from 140 to 160 remains and one starting at 150 is dropped. A
// variable loses its owner; a loose object loses only the carried bit and still names the sector.
void drop_carried_outside(SInt16 sector)
{
    if (!is_sector(sector))
        return;
    const Rect frame = object_frame_rect(sector);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o || o->kind == 'g')
            continue;
        const bool entity = entity_member(o);
        if (entity ? !is_member_of(sector, i) : (o->owner_sector != sector || !(o->flag_word & kMemberCarried)))
            continue;
        if (meets(member_model_rect(i), frame))
            continue;
        o = object_record(i);
        if (entity)
            set_entity_sector(o->entity_index, kNone);
        else
            o->flag_word = SInt16(o->flag_word & ~kMemberCarried);
    }
}

void set_sector_holds_contents(SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    // The flag has to be set before the contents are assigned, because join reads it to decide
    // whether loose objects get the carried bit.
    g->flag_word = SInt16((g->flag_word & ~kFrameOpen) | kFrameHoldsContents);
    assign_sector_contents(sector);
}

SInt16 object_sector(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return kNone;
    if (entity_member(o)) {
        Entity_Handle e = entity_at(o->entity_index);
        return e ? SInt16((*e)->sector) : kNone;
    }
    return o->owner_sector;
}

void apply_to_sector_contents(SInt16 sector, void (*visit)(SInt16 object))
{
    if (!is_sector(sector) || !visit)
        return;
    // The list only narrows the candidates to those near the frame; membership is decided below.
    // It belongs to this function, which disposes of it at the end.
    LIST *list = objects_in_rect(sector_window_frame(sector));
    if (!list)
        return;
    const bool holds = holds_contents(sector);
    const std::vector<SInt16> sectors = drawing_sectors(); // found once, not once a member
    SInt32 position = -1;
    for (SInt16 i; (i = next_object_in_rect_list(list, &position)) >= 0;) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind == 'g' || !o->story_shown || container_of(i) >= 0)
            continue;
        // A variable is a member by its stored owner, a loose object by its present place, plus
        // the carried bit while the sector holds its contents.
        bool member;
        if (entity_member(o))
            member = is_member_of(sector, i);
        else
            member = sector_among(i, sectors) == sector && (!holds || (o->flag_word & kMemberCarried));
        if (!member)
            continue;
        if (is_container_kind(i))
            select_container(i);
        else
            visit(i);
    }
    list_dispose(list);
}

// --- Queries ---

namespace {

// The first sector of the current drawing for which the test holds (kNone when none does); the
// walk stops once it has seen every sector the drawing counts.
template <class Test> SInt16 first_sector_where(const Draw_Specs &specs, Test test)
{
    // Counting the sectors met spares the walk over the remaining slots: with two sectors in slots
    // 3 and 8, nothing after slot 8 is looked at.
    SInt16 seen = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end && seen < specs.sector_count; ++i) {
        if (!is_sector(i))
            continue;
        ++seen;
        if (test(i))
            return i;
    }
    return kNone;
}

} // namespace

SInt16 selected_sectors(SInt16 *first)
{
    if (first)
        *first = kNone;
    // Selection is counted in the model layer, whichever layer is current. Once the push has
    // succeeded, control must reach the pop below, or the caller would go on in the wrong drawing.
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model ? model_layer_drawing(model) : current_drawing_model();
    if (!layer || !push_drawing_model(layer))
        return 0;
    SInt16 count = 0;
    const Draw_Specs *specs = current_draw_specs();
    if (specs && specs->selection_count > 0) {
        // The test returns false for each sector on purpose, so that the walk does not end at the
        // first selected one; the count and the first index are collected on the side.
        first_sector_where(*specs, [&](SInt16 i) {
            if (object_record(i)->selection_state & kSelected) {
                if (count == 0 && first)
                    *first = i;
                ++count;
            }
            return false;
        });
    }
    pop_drawing_model();
    return count;
}

bool find_sector_within(SInt16 object, SInt16 *sector)
{
    const Draw_Specs *specs = current_draw_specs();
    if (svc_view_mode() != 0 || !specs || specs->sector_count <= 0 || !object_exists(object))
        return false;
    const Rect outer = object_rect_with_label(object);
    const SInt16 found = first_sector_where(*specs, [&](SInt16 i) {
        // The object may itself be a sector, which would lie inside its own rectangle; selected
        // sectors are left out as well.
        if (i == object || (object_record(i)->selection_state & kSelected))
            return false;
        const Rect r = object_rect_with_label(i);
        return r.top >= outer.top && r.left >= outer.left && r.bottom <= outer.bottom && r.right <= outer.right;
    });
    if (found == kNone)
        return false;
    if (sector)
        *sector = found;
    return true;
}

bool any_entity_in_sector()
{
    Simulation_Handle model = current_simulation_model();
    const SInt32 slots = entity_slot_count(model);
    for (SInt32 i = 0; i < slots; ++i) {
        if (!entity_slot_used(model, SInt16(i)))
            continue;
        Entity_Handle e = entity_at(SInt16(i));
        if (e && (*e)->sector != kNone)
            return true;
    }
    return false;
}

// Both rectangles are in model units. A shared edge is not an overlap, so frames may stand side by
// side.
bool overlaps_other_sector(SInt16 sector, const Rect &model_rect)
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (i != sector && is_sector(i) && meets(object_frame_rect(i), model_rect))
            return true;
    return false;
}

// --- Drawing ---

void set_object_color(SInt16 object)
{
    if (!colour_drawing_on())
        return;
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    // Colour index 1 is used as it is; other values go through the lookup of the object's pen
    // colour.
    PmForeColor(o->colour_index == 1 ? SInt16(1) : object_pen_colour(object));
    PmBackColor(0);
}

void draw_sector(SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    const Rect frame = object_frame_rect(sector);
    // Keeps the stored location in step with the frame's top left corner, except for a record that
    // uses its alternate geometry.
    if (!uses_alternate_geometry(g))
        g->location = Point{frame.top, frame.left};
    if (g->selection_state & kSelected) {
        erase_object_nubs(sector);
        draw_object_nubs(sector);
    }
    // The order sets what lies on top: contents first, then the title bar, and the border last, so
    // that neither paints over the outline. The record is read again because drawing the contents
    // comes in between.
    draw_frame_contents(sector);
    if (object_record(sector)->flag_word & kFrameTitleBar)
        draw_sector_title_bar(sector);
    draw_sector_border(sector);
}

void draw_sector_border(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    const SInt16 style = o->text_option;
    if (style < 1 || style > 4)
        return;
    // The pen and both colours are saved here and put back at the end; a return added in between
    // would leave the caller's port changed.
    PenState pen;
    GetPenState(&pen);
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    const bool colour = colour_drawing_on();
    const bool printing = diagram_draw_state().printing != 0;
    if (colour)
        PmForeColor(object_pen_colour(object));
    const SInt16 z = current_zoom();
    const Rect r = object_rect_with_label(object);
    const SInt16 one = SInt16(std::max<SInt32>(1, scale_length(1)));
    // FrameRect draws its line inside the rectangle, so `out` places the outer edge and `width`
    // grows inwards: out 5 and width 3 cover the band from 5 to 2 pixels outside the frame.
    auto frame_at = [&](SInt16 out, SInt16 width) {
        Rect a = r;
        InsetRect(&a, SInt16(-out), SInt16(-out));
        PenSize(width, width);
        FrameRect(&a);
    };
    // Paints the gap between two lines in the background colour, then restores the foreground so
    // that the next line has the object's colour again. Nothing is painted when printing.
    auto frame_background = [&](SInt16 out, SInt16 width) {
        if (printing)
            return;
        RGBColor saved;
        GetForeColor(&saved);
        if (colour)
            PmForeColor(0);
        else
            ForeColor(whiteColor);
        frame_at(out, width);
        RGBForeColor(&saved);
    };
    PenPat(&pen.pnPat);
    PenMode(pen.pnMode);
    switch (style) {
    case 1:
        frame_at(0, one);
        break;
    case 2:
        frame_at(SInt16(4 * z / 128), SInt16(std::max<SInt32>(1, scale_length(5))));
        break;
    case 3:
        // At zoom 128 the outer line covers 5 to 2 pixels outside, the gap 2 to 0, and the thin
        // line lies just inside the edge. At zoom 64 the outer line is 1 wide, from 2 to 1, and
        // the gap runs from 1 to 0.
        frame_at(SInt16(5 * z / 128), SInt16(std::max(1, 3 * z / 128)));
        frame_background(SInt16(2 * z / 128), SInt16(std::max(1, 2 * z / 128)));
        frame_at(0, one);
        break;
    case 4:
        frame_at(0, one);
        frame_background(SInt16(z / 128), 1);
        frame_at(SInt16(2 * z / 128), one);
        break;
    default:
        break;
    }
    SetPenState(&pen);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

bool sector_run_possible()
{
    Simulation_Handle sim = current_simulation_model();
    // A missing simulation model ends the loop at once and gives false; one entity with an owner
    // is enough for true.
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i)
        if (Entity_Handle e = entity_at(SInt16(i)); e && (*e)->sector != -1)
            return true;
    return false;
}

void install_sectors()
{
    // The store and the neighbouring modules reach sectors through these entries, so they have to
    // be filled before anything calls them.
    diagram_hooks().sector_run_possible = sector_run_possible;
    Editing_Services &e = editing_services();
    e.new_sector = new_sector;
    e.release_sector_contents = release_sector_contents;
    e.assign_object_to_sector = assign_object_to_sector;
    e.sector_containing_object = sector_containing_object;
}
