/*
 * Keeps the diagram's selection: state bits in each object record, a count and a single selected
 * index in the draw specs, and the active object whose name the shared text editor holds.
 * Selecting and deselecting change bits and count together, mark the changed parts of the window
 * for redrawing, and then let set_active_object move the editor. Bulk work raises a flag in the
 * shared state, so that the editor is not reopened for each object, and picks the active object
 * once at the end. Other modules reach some of these entry points through hooks filled by
 * install_selection.
 */
#include "diagram/editing/selection.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/animation.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/editing/name_editing.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/editing/text_block_editing.h"
#include "engine/run/run_control.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "store/containers/list.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/textedit/textedit.h"

#include <cstring>
#include <string>

namespace {

// Shared by all selecting routines: bulk_deselect and member_select hold back the opening of the
// name editor, so code that sets one must clear it again on every path out.
Selection_State g_state;

Draw_Specs *specs() { return current_draw_specs(); }

void adjust_menus(bool full)
{
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(full);
}

// The Play preference that keeps selection to the stock-and-flow diagram.
bool model_kinds_only()
{
    // A missing handle, or one too short to hold the whole record, reads as the preference being
    // off, so the flag word is not read past the end of the handle.
    Handle prefs = document_prefs(current_parts().play);
    if (!prefs || GetHandleSize(prefs) < Size(sizeof(Play_Prefs)))
        return false;
    return ((*reinterpret_cast<Play_Prefs **>(prefs))->flag_word & kPrefDocumentLock) != 0;
}

bool is_model_diagram_kind(UInt8 kind)
{
    return kind_in(kind, kEntityKinds | kPipeKinds | kConnectorKinds | kContainerKinds) || kind == 'n' ||
           kind == 'g' || kind == 't';
}

bool view_is_equation() { return svc_view_mode() == 2; }

// Does nothing while the inval_rect hook is null. select_all_objects relies on this to silence
// redraw requests for single objects during a large selection.
void inval_rect_raw(const Rect &r)
{
    if (diagram_window().inval_rect && !EmptyRect(&r))
        diagram_window().inval_rect(r);
}

void inval_selected_look(SInt16 index)
{
    const UInt8 kind = object_kind(index);
    if (kind_in(kind, kContainerKinds | kFrameKinds) || kind == 'D') {
        inval_object_nubs(index);
        if (kind == 'A' || kind == 'S')
            inval_container_icon(index);
    }
    if (kind_in(kind, kConnectorKinds)) {
        // Below zoom 43 a connector's change of selection asks for no redraw at all.
        if (current_zoom() >= 43)
            inval_object(index);
        return;
    }
    inval_object(index);
}

} // namespace

Selection_State &selection_state() { return g_state; }

// Tests just the two bits that count as selection. A state holding other marks alone is nonzero
// and yet not selected, which is why deselect_all looks at the whole state instead.
bool object_selected(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && (o->selection_state & (kSelectBit | kContainerChosen)) != 0;
}

SInt16 selected_count() { return specs() ? specs()->selection_count : SInt16(0); }
SInt16 single_selection() { return specs() ? specs()->last_selected : kNoIndex; }
SInt16 active_object() { return specs() ? specs()->active_object : kNoIndex; }

bool kind_may_become_active(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return false;
    switch (o->kind) {
    case 'a': case 'i': case 'd': case 'n': case 'R': case 'M': case 'H': case 'N': case 'F':
    case 'B': case 'C': case 'G': case 'L': case 'W': case 'Z':
    case 'J': case '@': // devices edit their value only while they drive their variable
        return false;
    // A container stock takes the editor when chosen through select_container, which replaces
    // kSelectBit, but not while it carries kSelectBit as a plain selected object.
    case 'A':
        return (o->selection_state & kSelectBit) == 0;
    default:
        return true;
    }
}

namespace {

// A flow outside containers that is an 'r' flow filled from an aggregate, or that flows out of a
// container, takes its name from the container's rules: it is not renamed in place.
bool flow_name_is_derived(SInt16 index)
{
    if (!object_kind_in(index, kFlowKinds) || !not_in_container(index))
        return false;
    const SInt16 entity = entity_index_of_object(index);
    if (entity < 0)
        return false;
    if (r_flow_from_aggregate(entity))
        return true;
    const SInt16 source = first_in_link(entity);
    return source >= 0 && (entity_kind(source) == 'A' || entity_kind(source) == 'S');
}

// Touching edges count as inside. An empty inner rectangle does not, so an object without a valid
// name or bounds rectangle is not treated as covered.
bool rect_inside(const Rect &inner, const Rect &outer)
{
    return !EmptyRect(&inner) && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Where an object lies under a closed sector (model layer), a process frame (process layer) or an
// expanded container drawn over it, its name is not edited there; an object wholly covered is
// also deselected. A frame covers with its title bar. False when editing may not start.
bool edit_place_allowed(SInt16 index, const Rect &edit)
{
    const SInt16 end = object_slot_end();
    const SInt16 mode = svc_view_mode();
    if (mode == 0 || mode == 1) {
        // Model view (0) tests sectors and process view (1) tests process frames; other views skip
        // this loop. A sector with flag 0x1 set does not cover anything.
        const UInt8 cover = mode == 0 ? 'g' : 'P';
        for (SInt16 i = 0; i < end; ++i) {
            const diagram_struct *g = object_record(i);
            if (!g || i == index || g->kind != cover || (cover == 'g' && (g->flag_word & 0x1)) ||
                !frame_rect_valid(g->frame))
                continue;
            const Rect frame = object_rect_with_label(i);
            if (!rect_inside(edit, frame))
                continue;
            // Reached once the name is covered. Editing is refused either way, but the object
            // keeps its selection if part of it still sticks out of the frame.
            if (rect_inside(object_bounds(index), frame))
                deselect_object(index);
            return false;
        }
    }
    const Draw_Specs *s = specs();
    if (!s || !containers_expanded() || !(s->option_byte & 0x1) || !not_in_container(index))
        return true;
    for (SInt16 i = 0; i < end; ++i) {
        if (i == index || !is_expanded_container(i))
            continue;
        Rect frame;
        container_frame_rect(i, &frame);
        if (!frame_rect_valid(frame))
            continue;
        model_to_window_rect(&frame);
        if (rect_inside(object_rect_with_label(index), frame)) {
            deselect_object(index);
            return true;
        }
        // A name covered while its object is not blocks editing just for outermost containers,
        // those at depth 0.
        if (container_depth(i) == 0 && rect_inside(object_name_rect(index), frame))
            return false;
    }
    return true;
}

} // namespace

// Moves the name editor to another object, or closes it for kNoIndex. Every check on the new
// object comes before the old one is touched, so a refusal leaves the old editing session running.
// After that the order is: finish the old edit, redraw its place, store the new index, open the
// new editor. Callers cannot assume that the requested object became active.
void set_active_object(SInt16 index)
{
    Draw_Specs *s = specs();
    if (!s)
        return;
    // An index whose object is gone is treated as a request to close the editor.
    if (index >= 0 && !object_exists(index))
        index = kNoIndex;
    const SInt16 old = s->active_object;
    if (old == index)
        return;
    // Applies just to a move to another object; a request for kNoIndex goes through even with
    // changed text.
    if (index >= 0 && object_exists(old) && name_text_changed())
        return; // unsaved typing keeps the editor on its object
    if (index >= 0) {
        const UInt8 kind = object_kind(index);
        if (kind == 'B' || kind == 'C' || kind == 'F' || flow_name_is_derived(index))
            return;
        if (model_kinds_only() && !is_model_diagram_kind(kind))
            return;
        if (kind != 't' && kind != 'L') {
            // Measuring the name places the label anew; only the check is wanted here, so the
            // label keeps the offsets it has (a plain selection is no edit).
            const diagram_struct *o = object_record(index);
            const SInt16 label_dh = o ? o->label_dh : 0, label_dv = o ? o->label_dv : 0;
            Rect edit = object_name_rect(index);
            name_edit_rect(index, &edit);
            if (diagram_struct *m = object_record(index)) {
                m->label_dh = label_dh;
                m->label_dv = label_dv;
            }
            if (!edit_place_allowed(index, edit))
                return;
            // edit_place_allowed may have deselected the object, with further calls following from
            // that, so its existence is tested again before it becomes active.
            if (!object_exists(index))
                return;
        }
    }
    if (tblock_editing(old))
        end_tblock_edit(old);
    end_frame_title_edit(old); // a sector's or process frame's typed title is kept
    if (index < 0)
        end_name_typing();
    TEHandle te = shared_text_edit();
    // This must run before begin_name_edit, which overwrites viewRect with the new object's
    // rectangle; the old editor area could not be found afterwards.
    if (object_exists(old)) {
        inval_object_name(old);
        if (te) // where the editor showed the old name
            inval_window_rect((*te)->viewRect);
    }
    s->active_object = index;
    if (index < 0) {
        if (te)
            TEDeactivate(te);
        return;
    }
    begin_name_edit(index);
    inval_object_name(index);
}

void activate_name_editor(bool active)
{
    TEHandle te = shared_text_edit();
    if (!te)
        return;
    if (active && object_exists(active_object()))
        TEActivate(te);
    else
        TEDeactivate(te);
}

// Adds an object to the selection by setting its bit, raising the count and, for a lone selection,
// opening its name editor. An object that already has kSelectBit is left alone, which also ends
// the mutual calls between linked partners.
void select_object(SInt16 index)
{
    diagram_struct *o = object_record(index);
    Draw_Specs *s = specs();
    if (!o || !s || seam_document_locked() || (o->selection_state & kSelectBit))
        return;
    const SInt16 mode = svc_view_mode();
    // Hidden objects are refused, except in the equation view or while a holder's members are
    // being selected.
    if (!o->story_shown && !g_state.member_select && mode != 2)
        return;
    if (model_kinds_only() && (!is_model_diagram_kind(o->kind) || (o->kind == 't' && o->text_mode == 1)))
        return;
    o->selection_state = kSelectBit;
    g_state.last_selected = index;
    // Something else was selected already, so the name editor closes: it serves a lone selection.
    // An active sector stays active while its members are being added.
    if (s->selection_count > 0 && mode != 2) {
        const SInt16 active = s->active_object;
        if (!(object_kind(active) == 'g' && g_state.member_select))
            set_active_object(kNoIndex);
    }
    s = specs();
    // last_selected in the specs names an object just while the count is 1. Selecting 4 and then 9
    // gives count 1 with index 4, then count 2 with kNoIndex; g_state.last_selected is 9 by then.
    s->selection_count = SInt16(s->selection_count + 1);
    s->last_selected = s->selection_count == 1 ? index : kNoIndex;
    if (mode != 2) {
        adjust_menus(!kind_in(o->kind, kConnectorKinds) && o->kind != 'd');
        // The partner's own call may come back here, but this object's bit is already set, so it
        // returns at once. Both are counted, which takes the count from 0 to 2 when the partner
        // can be selected.
        const SInt16 partner = o->kind == 'J' || o->kind == 'W' ? linked_partner(index) : kNoIndex;
        if (partner >= 0)
            select_object(partner);
        inval_selected_look(index);
        if (editing_seams().movie_selected && (o->kind == 'M' || o->kind == 'H' || o->kind == 'P' || o->kind == 'g'))
            editing_seams().movie_selected(index, true);
        if (!g_state.bulk_deselect && !g_state.member_select && kind_may_become_active(index))
            set_active_object(index);
        if (specs()->selection_count > 1)
            adjust_menus(true);
    }
    // Opening the name editor can deselect the object again when a frame covers it, so the record
    // is read anew and the edit mark is added only if kSelectBit is still there.
    o = object_record(index);
    if (o && !g_state.member_select && o->kind != 'g' && (o->selection_state & kSelectBit))
        o->selection_state = SInt16(o->selection_state | kEditMark);
    // This kind may have become active above; the editor is closed for it again while its
    // selection stays.
    if (object_kind(index) == 'h')
        set_active_object(kNoIndex);
}

// Chooses a container as an object of its own, with kContainerChosen in place of kSelectBit. The
// two bits exclude each other here, and redrawing and name editing happen in the model view alone.
void select_container(SInt16 index)
{
    diagram_struct *o = object_record(index);
    Draw_Specs *s = specs();
    if (!o || !s || seam_document_locked() || !kind_in(o->kind, kContainerKinds) || !o->story_shown ||
        (o->selection_state & kContainerChosen))
        return;
    const bool model_view = svc_view_mode() == 0;
    // The nubs belong to the plain selection, so their area is marked while kSelectBit is still
    // set.
    if (model_view) {
        if (o->selection_state & kSelectBit)
            inval_object_nubs(index);
        g_state.last_selected = index;
        if (s->selection_count > 0)
            set_active_object(kNoIndex);
    }
    // A container chosen as an object counts once, whichever way it is selected.
    if (!(o->selection_state & kSelectBit))
        s->selection_count = SInt16(s->selection_count + 1);
    // Replaces the old state rather than adding to it. A container that had kSelectBit was counted
    // then, so with count 1 it stays at 1 and remains the single selection.
    o->selection_state = kContainerChosen;
    s->last_selected = s->selection_count == 1 ? index : kNoIndex;
    if (model_view) {
        if (!g_state.bulk_deselect && !g_state.member_select)
            set_active_object(index);
        inval_container_icon(index);
        grid_move_object(index);
        inval_object_nubs(index);
        if (!g_state.member_select)
            o->selection_state = SInt16(o->selection_state | kEditMark);
    }
    adjust_menus(true);
}

// Does the bookkeeping of a selection without redrawing, adjusting menus or opening the name
// editor for the object. It does not test whether the object is shown or the document locked.
void select_story_object(SInt16 index)
{
    diagram_struct *o = object_record(index);
    Draw_Specs *s = specs();
    if (!o || !s || (o->selection_state & (kSelectBit | kContainerChosen)))
        return;
    // The kind is tested for zero before the search, because strchr finds the terminating zero of
    // the list and would accept an object of kind 0.
    static const char kStoryKinds[] = "AEabcdfhiklmoqrsuxyz";
    if (o->kind == 'S')
        o->selection_state = kContainerChosen;
    else if (o->kind && std::strchr(kStoryKinds, o->kind))
        o->selection_state = kSelectBit;
    else
        return;
    g_state.last_selected = index;
    if (s->selection_count > 0 && !(object_kind(s->active_object) != 'g' || g_state.member_select))
        set_active_object(kNoIndex);
    s->selection_count = SInt16(s->selection_count + 1);
    s->last_selected = s->selection_count == 1 ? index : kNoIndex;
    o->selection_state = SInt16(o->selection_state | kEditMark);
}

// Clears an object's whole state and puts the count, the single selection and the active object in
// order again. The old state is kept in a local, since the partner and text block steps may change
// the record before the count is lowered.
void deselect_object(SInt16 index)
{
    diagram_struct *o = object_record(index);
    Draw_Specs *s = specs();
    if (!o || !s || o->selection_state == 0)
        return;
    const SInt16 mode = svc_view_mode();
    const SInt16 old = o->selection_state;
    const UInt8 kind = o->kind;
    if (mode != 2) {
        // The redraw is requested while the state is still set, before any step below clears it.
        inval_selected_look(index);
        if (kind == 'J' || kind == 'W') {
            const SInt16 partner = linked_partner(index);
            o->selection_state = 0; // the partner's deselection must not come back here
            if (partner >= 0)
                deselect_object(partner);
        }
        if (editing_seams().movie_selected && (kind == 'M' || kind == 'H' || kind == 'P' || kind == 'g'))
            editing_seams().movie_selected(index, false);
    }
    if (kind == 't' && old == kTextEditing) {
        end_tblock_edit(index); // the typed text goes back into the block
        // Ending the text edit writes to the block, so the record and the specs are fetched again
        // before use.
        o = object_record(index);
        s = specs();
    }
    // A state without either selection bit was not counted, so it is cleared without lowering the
    // count.
    if (old & (kSelectBit | kContainerChosen))
        s->selection_count = SInt16(s->selection_count - 1);
    o->selection_state = 0;
    // Falling back to one object means finding which one is left. With 3, 5 and 8 selected,
    // deselecting 8 leaves count 2 and no single index; deselecting 5 leaves count 1, and the
    // active object, if selected, or else the scan gives 3.
    if (s->selection_count == 1) {
        SInt16 single = object_selected(s->active_object) ? s->active_object : kNoIndex;
        if (single < 0) // the one selected object that is left
            for (SInt16 i = 0, end = object_slot_end(); i < end && single < 0; ++i)
                if (object_selected(i))
                    single = i;
        s->last_selected = single;
    } else {
        s->last_selected = kNoIndex;
    }
    if (mode != 2) {
        if (s->selection_count == 1)
            choose_active_object();
        else if (s->selection_count == 0)
            adjust_menus(false);
        // The editor must not stay on an object that is no longer selected. In a bulk run this
        // step is skipped and the caller settles the active object at the end.
        if (s->active_object == index && !g_state.bulk_deselect)
            choose_active_object();
    }
}

// Visits every record with a nonzero state, including those that hold just a text edit, so that
// typed text is put back into its block.
void deselect_all()
{
    Draw_Specs *s = specs();
    if (!s)
        return;
    g_state.bulk_deselect = true;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (o && o->selection_state != 0)
            deselect_object(i);
    }
    g_state.bulk_deselect = false;
    s = specs();
    if (!s)
        return;
    // The counters are set outright, so the selection starts from zero even if the count and the
    // bits had drifted apart.
    s->selection_count = 0;
    s->last_selected = kNoIndex;
    if (!view_is_equation())
        set_active_object(kNoIndex);
}

// Keeps the active object if it is still selected. Otherwise the first shown and selected object
// in table order that may be active is proposed, and the search ends there even if
// set_active_object refuses it. With no candidate the editor closes.
void choose_active_object()
{
    Draw_Specs *s = specs();
    if (!s)
        return;
    if (object_selected(s->active_object))
        return;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (o && o->story_shown && object_selected(i) && kind_may_become_active(i)) {
            set_active_object(i);
            inval_selected_look(i);
            return;
        }
    }
    set_active_object(kNoIndex);
}

// While a story is active, the click goes to its handler with the wanted new state and the
// selection here is not touched.
void toggle_object_selection(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    Editing_Seams &seams = editing_seams();
    if (seams.story_active && seams.story_active()) {
        if (seams.story_click_object)
            seams.story_click_object(index, !object_selected(index));
        return;
    }
    // A container with kSelectBit is deselected by the toggle, not turned into a chosen one; it
    // takes a second toggle to choose it.
    if (o->selection_state & kSelectBit) {
        deselect_object(index);
        return;
    }
    if (o->selection_state & kContainerChosen) {
        deselect_object(index);
        return;
    }
    if (kind_in(o->kind, kContainerKinds))
        select_container(index);
    else
        select_object(index);
}

void select_all_objects(bool linked_only)
{
    Draw_Specs *s = specs();
    if (!s)
        return;
    const SInt16 single = s->last_selected;
    // A lone container selected with kSelectBit, as opposed to chosen, stands for its contents:
    // with containers expanded, its members get selected instead of the outermost objects.
    const SInt16 c = s->selection_count == 1 && object_kind_in(single, kContainerKinds) &&
                             (object_record(single)->selection_state & kSelectBit)
                         ? single
                         : kNoIndex;
    const bool expanded = containers_expanded() != 0;
    // Remembered so that clipping is undone at the end only if it was switched on here.
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    // The run values shown on the diagram go: the selection hides them.
    if (run_control().animate_diagram == 1) {
        run_control().animate_diagram = 0;
        inval_marked_kinds();
    }
    g_state.bulk_deselect = true;
    if (object_kind(s->active_object) == 't')
        deselect_object(s->active_object);
    // Past a threshold one whole-window invalidation stands for the objects' own.
    const SInt16 end = object_slot_end();
    // The threshold counts table slots, not objects: with 200 slots each object asks for its own
    // redraw, with 201 the whole window is marked once and the hook is emptied for the loop.
    const bool whole = end > 200;
    Diagram_Window_Hooks saved = diagram_window();
    if (whole) {
        inval_diagram_window();
        diagram_window().inval_rect = nullptr;
    }
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown)
            continue;
        bool excluded;
        if (linked_only) {
            static const char kNever[] = "@BCDFGHJLMNPRWZadgint";
            // Kind 0 is excluded as well, because strchr matches the terminating zero of the list.
            excluded = std::strchr(kNever, o->kind) != nullptr;
            if (!excluded) {
                const Shell_Services &shell = shell_services();
                // Without the link service no object can be shown to have a link, so all remaining
                // kinds are excluded.
                excluded = !(shell.entity_has_dde_link && shell.entity_has_dde_link(entity_index_of_object(i), -1));
            }
        } else {
            // The container that stands for its contents is itself excluded, so the loop deselects
            // it while its members come in.
            excluded = kind_in(o->kind, kContainerKinds) && (o->selection_state & kSelectBit);
            if (!excluded && expanded) {
                const SInt16 holder = container_of(i);
                // With c at 12, objects held by 12 pass while outermost ones and those held by 15
                // are excluded. With no c, outermost objects pass and every held object is
                // excluded.
                excluded = holder < 0 ? c != kNoIndex : holder != c;
            }
        }
        // In both variants: flagged objects stay out, sliders that are not flagged come in.
        if (o->flag_word & kClickExcluded)
            excluded = true;
        else if (o->kind == 'J')
            excluded = false;
        const bool chosen = (o->selection_state & kSelectBit) ||
                            (kind_in(o->kind, kContainerKinds) && (o->selection_state & kContainerChosen));
        // Objects already in the right state are skipped, so running the command again does not
        // change their count.
        if (chosen && excluded) {
            deselect_object(i);
        } else if (!chosen && !excluded) {
            if (kind_in(o->kind, kContainerKinds)) {
                select_container(i);
            } else {
                click_state().container_level = o->in_container;
                select_object(i);
            }
        }
    }
    // The hook must be back before choose_active_object, whose redraw requests would otherwise be
    // lost. Just this one field is restored, leaving the other hooks as they are now.
    if (whole)
        diagram_window().inval_rect = saved.inval_rect;
    g_state.bulk_deselect = false;
    choose_active_object();
    // The members of the chosen container: when none selected shows, the diagram centres on one.
    if (c != kNoIndex) {
        const Rect content = current_content_rect();
        bool found = false, visible = false;
        Point last{};
        const LIST *members = container_members(c);
        // The loop stops at the first selected member inside the content area. If none is visible,
        // last holds the final selected member tried, and the diagram centres on that one.
        for (SInt32 p = list_first(members); members && p != list_end(members) && !visible; p = list_next(p, members)) {
            const SInt16 m = container_member_at(members, p);
            if (!object_selected(m))
                continue;
            found = true;
            last = object_location(m);
            const Point w = model_to_window_point(last);
            visible = PtInRect(w, &content);
        }
        if (found && !visible)
            hook_center_diagram_on_point(last);
    }
    if (!was_clipped)
        unclip_diagram_content();
}

// Opens whatever each selected object leads to, in table order. An opener that returns true ends
// the walk, so later objects are not opened; the selection is cleared in either case.
void open_selected_objects()
{
    Draw_Specs *s = specs();
    if (!s || s->selection_count == 0)
        return;
    // The name editor is closed first, before containers expand or an opener takes over.
    set_active_object(kNoIndex);
    const SInt16 mode = svc_view_mode();
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o || (!o->story_shown && mode != 2) || kind_in(o->kind, kConnectorKinds) || o->kind == 'd' ||
            o->kind == 'n')
            continue;
        const bool container = kind_in(o->kind, kContainerKinds);
        // Containers take part just when chosen as objects; one with kSelectBit alone is passed
        // over. All other kinds need kSelectBit.
        if (container ? !(o->selection_state & kContainerChosen) : !(o->selection_state & kSelectBit))
            continue;
        if (container) {
            if (!is_expanded_container(i) && mode == 0 && !o->alias_flag) {
                expand_container(i);
                inval_container_controls(i);
                grid_move_object(i);
            } else if (o->kind == 'A' && mode == 0 && !o->alias_flag && editing_seams().open_variable_definition &&
                       entity_index_valid(o->entity_index)) {
                // An open container stock's icon opens its definition: the sum of a network of
                // its members.
                if (editing_seams().open_variable_definition(o->entity_index))
                    break;
            }
        } else if ((o->movies || o->kind == 'M') && editing_seams().open_movie_attachment) {
            if (editing_seams().open_movie_attachment(i))
                break;
        } else if (o->kind == 'D') {
            if (editing_seams().open_pad)
                editing_seams().open_pad(i);
            deselect_object(i);
        } else if (o->kind == 'N') {
            if (editing_seams().open_button_action && editing_seams().open_button_action(i))
                break;
        } else if (o->kind && std::strchr("J@WLZGR", o->kind)) {
            if (editing_seams().open_device_settings && editing_seams().open_device_settings(i))
                break;
        } else if (editing_seams().open_variable_definition && entity_index_valid(o->entity_index) && !o->alias_flag &&
                   kind_in(o->kind, kFlowKinds | kConverterKinds | kStockKinds)) {
            if (editing_seams().open_variable_definition(o->entity_index))
                break;
        }
    }
    deselect_all();
}

void toggle_all_containers()
{
    const SInt16 end = object_slot_end();
    // The direction is read once before the loop, because opening or closing the first container
    // may change the answer. All containers then go the same way, and those already there are
    // skipped, as are aliases.
    const bool expanded = containers_expanded() != 0;
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !kind_in(o->kind, kContainerKinds) || o->alias_flag)
            continue;
        if (expanded && is_expanded_container(i)) {
            compress_container(i);
            grid_move_object(i);
        } else if (!expanded && !is_expanded_container(i)) {
            expand_container(i);
            grid_move_object(i);
        }
    }
    inval_diagram_window();
    if (expanded)
        deselect_all();
}

// A line break in the text outranks the label's place and centres it. Otherwise place -4 gives
// left, -2 gives right and other places are centred.
SInt16 name_justification(SInt16 label_place, const char *text)
{
    if (text && (std::strchr(text, '\r') || std::strchr(text, '\n')))
        return teJustCenter;
    if (label_place == -4)
        return teForceLeft;
    if (label_place == -2)
        return teJustRight;
    return teJustCenter;
}

// Loads the shared editor with an object's name and places it over the label. It does not set the
// active object itself; set_active_object does that first.
void begin_name_edit(SInt16 index)
{
    diagram_struct *o = object_record(index);
    TEHandle te = shared_text_edit();
    if (!o || !te)
        return;
    if (o->kind == 'g' || o->kind == 'P') {
        begin_frame_title_edit(index); // frames edit their title, not an entity name
        return;
    }
    const SInt16 entity = entity_index_of_object(index);
    const bool device = o->kind == 'J' || o->kind == '@';
    // Names drawn at a size below 3 are not edited, and an object without an entity has no name to
    // load, except kind 'D', which carries its own text. Devices pass both tests.
    if (!device && (specs()->name_size < 3 || (entity < 0 && o->kind != 'D')))
        return;
    Rect r = object_name_rect(index);
    name_edit_rect(index, &r);
    if (!device)
        InsetRect(&r, 0, 1);
    (*te)->destRect = r;
    (*te)->viewRect = r;
    inval_window_rect(r);
    std::string text;
    if (o->kind == 'D') {
        // The text has no terminating zero to rely on, so its length comes from the handle's size;
        // entity names below use their stored length.
        if (o->text)
            text.assign(*o->text, std::size_t(GetHandleSize(o->text)));
    } else if (!device) {
        // Names are stored with underscores and shown for editing with spaces. The change is made
        // in a local copy, so the stored name stays as it is.
        Entity_Handle e = entity_at(entity);
        if (e && (*e)->name)
            text.assign(*(*e)->name, std::size_t((*e)->name_length));
        for (char &ch : text)
            if (ch == '_')
                ch = ' ';
    }
    // A device has put nothing in text, so this empties the editor for it.
    if (o->kind != 'R')
        TESetText(text.data(), long(text.size()), te);
    TESetJust(device ? SInt16(teJustCenter) : name_justification(o->label_place, text.c_str()), te);
    // Selects the whole text, 32767 being the largest 16-bit position, so that the first key typed
    // replaces the name.
    TESetSelect(0, 32767, te);
    TEActivate(te);
}

// The first selected object in table order decides; a selection spread over several containers
// gets the holder of that one alone.
SInt16 container_of_selection()
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (object_selected(i))
            return container_of(i);
    return kNoIndex;
}

SInt16 open_container_at(Point window_point)
{
    if (!containers_expanded())
        return kNoIndex;
    const Point p = window_to_model_point(window_point);
    SInt16 best = kNoIndex;
    UInt8 depth = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !is_expanded_container(i) || !rect_is_set(o->frame) || !PtInRect(p, &o->frame))
            continue;
        // With frame 3 at depth 0 and frame 7 at depth 1, 7 replaces 3; with the depths swapped, 3
        // stays. At equal depth the later slot wins.
        if (best < 0 || o->in_container >= depth) { // the innermost frame holds the point
            best = i;
            depth = o->in_container;
        }
    }
    return best;
}

// Clips to the content area when the window can supply it. A rectangle wholly outside becomes
// empty, and inval_rect_raw drops it.
void inval_window_rect(Rect r)
{
    Rect content{};
    if (diagram_window().content_rect && diagram_window().content_rect(&content))
        SectRect(&r, &content, &r);
    inval_rect_raw(r);
}

void inval_container_controls(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !o->story_shown || !is_expanded_container(index) || !rect_is_set(o->frame))
        return;
    grid_move_object(index);
    Rect frame = o->frame;
    model_to_window_rect(&frame);
    // The strip covers the controls above the frame. If the scaled lengths are 30 and 7 and the
    // frame's top is at 200, it runs from 163 to 207.
    const SInt16 strip = SInt16(scale_length(7));
    inval_window_rect(Rect{SInt16(frame.top - SInt16(scale_length(30)) - strip), frame.left,
                           SInt16(frame.top + strip), frame.right});
    // Negative insets grow the frame by 8 pixels on each side, whatever the zoom, so that what is
    // drawn just outside its edge is redrawn too.
    InsetRect(&frame, -8, -8);
    inval_window_rect(frame);
}

void inval_container_icon(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (o && o->story_shown)
        inval_window_rect(container_label_rect(index));
}

// Until this has run, code that selects through the editing services or the diagram hooks does not
// reach the routines here.
void install_selection()
{
    Editing_Services &editing = editing_services();
    editing.deselect_all = deselect_all;
    editing.select_object = select_object;
    editing.toggle_all_containers = toggle_all_containers;
    diagram_hooks().select_all_objects = select_all_objects; // Edit > Select All
}
