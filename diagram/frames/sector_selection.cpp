/*
 * Selects and deselects objects as groups: the members of a container, the contents of a sector,
 * or the members left selected outside sectors. The group flag in the shared selection state is
 * raised during group selection, so that objects join as members and do not start in-place
 * editing. The edit mark in each object's selection state tells the two apart afterwards: an
 * object picked directly carries it, a member does not. The deselecting functions rely on this to
 * leave directly picked objects alone.
 */
#include "diagram/frames/sector_selection.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/containers/list.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <vector>

namespace {

// Sets the group flag of the selection for one scope.
struct Group_Selection {
    // The earlier value is restored rather than false, because select_sector_contents holds the
    // flag while it calls select_container_members, which raises it again.
    bool was;
    Group_Selection() : was(selection_state().member_select) { selection_state().member_select = true; }
    ~Group_Selection() { selection_state().member_select = was; }
    Group_Selection(const Group_Selection &) = delete;
    Group_Selection &operator=(const Group_Selection &) = delete;
};

void clear_edit_mark(SInt16 index)
{
    if (diagram_struct *o = object_record(index))
        o->selection_state = SInt16(o->selection_state & ~kEditMark);
}

// True for a selected object without the edit mark, meaning one that came in through a group.
// Sectors never get the mark in select_and_edit_object, so callers that must spare them check the
// kind themselves.
bool selected_as_member(const diagram_struct *o)
{
    return o && o->selection_state != 0 && !(o->selection_state & kEditMark);
}

std::vector<SInt16> members_of(SInt16 container)
{
    // The indices are copied out first, so the callers' loops do not depend on the list while they
    // change selections.
    std::vector<SInt16> out;
    if (LIST *members = container_members(container))
        for (SInt32 p = 0, n = list_count(members); p < n; ++p)
            out.push_back(container_member_at(members, p));
    return out;
}

// A loose object (no entity of its own, or an alias) lies wholly inside the sector's frame.
bool loose_member_inside(SInt16 index, const Rect &frame)
{
    const diagram_struct *o = object_record(index);
    // These kinds and aliases must also be flagged as carried; lying inside the frame is not
    // enough for them.
    if ((o->kind == 'd' || o->kind == 't' || o->kind == 'D' || o->alias_flag) && !(o->flag_word & kMemberCarried))
        return false;
    Rect r = object_rect_with_label(index);
    // Text may overhang the frame by up to 8 pixels. With the frame's left edge at 100, text
    // starting at 94 is tested as 102 and passes, while 90 becomes 98 and fails. Text 16 pixels or
    // less in either direction turns empty and is refused.
    if (o->kind == 't')
        InsetRect(&r, 8, 8);
    return !EmptyRect(&r) && r.top >= frame.top && r.left >= frame.left && r.bottom <= frame.bottom &&
           r.right <= frame.right;
}

} // namespace

void select_container_members(SInt16 container)
{
    if (!kind_in(object_kind(container), kContainerKinds))
        return;
    Group_Selection group;
    for (SInt16 m : members_of(container)) {
        if (!object_exists(m))
            continue;
        if (object_kind(m) == 't')
            select_and_edit_object(m);
        else
            select_object(m);
        clear_edit_mark(m);
    }
}

void deselect_container_members(SInt16 container)
{
    if (!kind_in(object_kind(container), kContainerKinds))
        return;
    const bool open = is_expanded_container(container);
    for (SInt16 m : members_of(container)) {
        diagram_struct *o = object_record(m);
        if (!selected_as_member(o))
            continue;
        deselect_object(m);
        // A member stays shown only if its container is open and the filter lets it through. The
        // record is fetched again because deselecting came in between.
        if (!(open && object_visible_under_filter(m)))
            if ((o = object_record(m)))
                o->story_shown = 0;
    }
}

void select_sector_contents(SInt16 sector)
{
    diagram_struct *s = object_record(sector);
    if (!s || s->kind != 'g' || !(s->flag_word & kFrameHoldsContents))
        return;
    Group_Selection group;
    s->story_shown = 1;
    const Rect model_frame = object_frame_rect(sector);
    Rect frame = model_frame;
    model_to_window_rect(&frame);
    LIST *list = objects_in_rect(frame);
    if (!list)
        return;
    // The hits are gathered and the list released before anything is selected.
    std::vector<SInt16> found;
    SInt32 position = -1;
    for (SInt16 i; (i = next_object_in_rect_list(list, &position)) >= 0;)
        found.push_back(i);
    list_dispose(list);
    for (SInt16 i : found) {
        const diagram_struct *o = object_record(i);
        // Container members are skipped because they are selected through their container.
        // Skipping what is already selected keeps the selection count right.
        if (!o || o->kind == 'g' || container_of(i) >= 0 || o->selection_state != 0)
            continue;
        if (kind_in(o->kind, kEntityKinds) && !o->alias_flag) {
            // An entity belongs by the sector recorded in it, not by position: one that overlaps
            // the frame but names another sector is left out.
            Entity_Handle e = entity_at(entity_index_of_object(i));
            if (!e || (**e).sector != sector)
                continue;
            if (kind_in(o->kind, kContainerKinds)) {
                // The container is entered in the move list once, even if it is there already.
                std::vector<SInt16> &listed = move_lists().containers;
                if (std::find(listed.begin(), listed.end(), i) == listed.end())
                    listed.push_back(i);
                if (containers_expanded() || !has_alt_location(i))
                    select_container_members(i);
                select_container(i);
            } else {
                select_object(i);
            }
        } else if (loose_member_inside(i, frame)) {
            select_object(i);
        } else {
            continue;
        }
        clear_edit_mark(i);
    }
}

void deselect_all_but_sectors()
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        // Objects that carry the edit mark were picked directly and stay selected, as sectors do.
        if (!o || o->kind == 'g' || !selected_as_member(o))
            continue;
        deselect_object(i);
        if (!object_visible_under_filter(i))
            if ((o = object_record(i)))
                o->story_shown = 0;
    }
}

void select_and_edit_object(SInt16 index, bool activate)
{
    diagram_struct *o = object_record(index);
    Draw_Specs *specs = current_draw_specs();
    if (!o || !specs || o->selection_state != 0)
        return;
    const bool group = selection_state().member_select;
    if (specs->selection_count > 0 && !group)
        set_active_object(-1); // an existing selection ends in-place editing first
    // Ending the edit may have changed the tables, so both pointers are fetched again.
    o = object_record(index);
    specs = current_draw_specs();
    o->selection_state = SInt16(kSelectBit | (group || o->kind == 'g' ? 0 : kEditMark));
    selection_state().last_selected = index;
    specs->selection_count = SInt16(specs->selection_count + 1);
    // The drawing remembers an index only for a single selection. Selecting object 4 stores 4, and
    // adding object 7 stores -1, while the shared selection state holds 7.
    specs->last_selected = specs->selection_count == 1 ? index : SInt16(-1);
    inval_object(index);
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
    const UInt8 kind = o->kind;
    if (activate && !group &&
        ((kind_in(kind, kEntityKinds) && kind != 'h') || kind == 't' || kind == 'g' || kind == 'D' || kind == 'P'))
        set_active_object(index);
}
