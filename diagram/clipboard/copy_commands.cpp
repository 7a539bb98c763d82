/*
 * Copies, cuts and clears the selected objects of the current drawing. A copy empties the desktop
 * clipboard, then offers a picture, the private object stream and, from the model layer, a flat
 * scrap record. For that time it alters the drawing itself: clouds are selected or made at flow
 * ends whose object is not copied, and they must be put back before the copy returns. The stream
 * is measured first and written second, so both passes have to visit the same objects in the same
 * order. The result of the last copy stays in one static state, which the cut and the query
 * functions read. A clear collects and marks what is to go before it deletes anything.
 */
#include "diagram/clipboard/copy_commands.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/container_rules.h"
#include "diagram/editing/name_editing.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/tools/connectors.h"
#include "engine/kernel/step.h"
#include "shell/windows/drawing_window.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_picture.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/clipboard/scrap_writer.h"
#include "diagram/frames/sector_selection.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/clipboard/undo_delete.h"
#include "shell/program/neighbour_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kCloudSelectedForCopy = 1; // +40 of a cloud: selected only for this copy
constexpr SInt16 kCloudMadeForCopy = 2;     // made only for this copy
// The limit for the flavours of one copy taken together. The test is "greater than", so exactly
// 16000 bytes do not count as large.
constexpr Size kLargeScrap = 16000;
constexpr SInt16 kCloudOffset = 8; // model units beyond the pipe's end

// Reset by copy_selection once it knows that something is selected; a call that returns before
// that leaves the previous results standing.
struct Copy_State {
    bool failed = false;
    bool bounds_made = false;
    // Model units, as gathered from the scrap record's objects: taken before the stream's bounds
    // are united in and before the clamp at 0.
    Rect bounds{0, 0, 0, 0};
    Size put_so_far = 0;
};
Copy_State g;
Copy_Hooks g_hooks{};

// The test for 0 is needed because strchr also finds the terminating null, so kind 0 would
// otherwise match any list of letters.
bool in_text(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

// Answers the first index of a list of SInt16, or -1 for a null or empty handle, a count of 0 or a
// block shorter than one entry.
SInt16 first_in_list(Handle h, SInt16 count)
{
    return h && *h && count > 0 && GetHandleSize(h) >= 2 ? reinterpret_cast<SInt16 *>(*h)[0] : SInt16(-1);
}

// The scrap preparation before a flavour of `bytes` is put.
void prepare_for(Size bytes)
{
    // The running total is passed on, not the size of this flavour: a picture of 10000 bytes
    // reports false, and a stream of 7000 after it reports true, as 17000 is above 16000.
    g.put_so_far += bytes;
    if (g_hooks.prepare_scrap)
        g_hooks.prepare_scrap(g.put_so_far > kLargeScrap);
}

// The data is a plain pointer, so a caller passing the contents of a handle keeps it locked during
// the call, since the preparation hook runs before the data is used.
void put_flavour(ResType type, Size bytes, const void *data)
{
    prepare_for(bytes);
    PutScrap(SInt32(bytes), type, data);
}

// put_private_scrap does the putting itself, so the size is added to the total here. The stream
// must be closed first, as closing cuts the scrap block to what was written.
void put_object_stream()
{
    prepare_for(scrap_stream_size());
    put_private_scrap();
}

// Takes a null record too and answers false, so callers can pass object_record's answer straight
// in.
bool shown(const diagram_struct *o) { return o && o->story_shown; }

// The cloud at the given end (0 start, 1 end) of a model flow, -1 when the flow has a stock or
// container there.
SInt16 end_cloud(SInt16 flow, SInt16 end)
{
    const diagram_struct *o = object_record(flow);
    if (!o || o->alias_flag == 1 || !kind_in(o->kind, kFlowKinds))
        return -1;
    Entity_Handle e = entity_at(entity_index_of_object(flow));
    // A link at this end means that a stock or container stands there, so no cloud is looked for:
    // in-links are tested for end 0, out-links for end 1.
    if (!e || (end == 0 ? (*e)->in_link_count : (*e)->out_link_count) != 0)
        return -1;
    const SInt16 count = o->attach_count;
    Handle list = o->attachments;
    // Each entry is checked against the size of the block as well as the count, so a count larger
    // than the list never reads past its end.
    for (SInt16 k = 0; list && *list && k < count && Size(k + 1) * 2 <= GetHandleSize(list); ++k) {
        const SInt16 a = reinterpret_cast<SInt16 *>(*list)[k];
        const diagram_struct *c = object_record(a);
        // A cloud keeps in source_index the end it stands at, as make_pipe_end_cloud sets it; this
        // tells the two clouds of one flow apart.
        if (c && c->kind == 'd' && c->source_index == end)
            return a;
    }
    return -1;
}

// Answers the selection state of whatever stands at the end, 0 when nothing is found. A cloud is
// tried first, then the object the record or its entity names.
SInt16 end_selected(SInt16 object, SInt16 end)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return 0;
    SInt16 at = end_cloud(object, end);
    if (at < 0 && o->alias_flag != 1) {
        // These kinds hold the slots of their two end objects in the record itself. Other kinds go
        // through the entity's first link, which is an entity index and has to be turned into a
        // slot.
        if (in_text("FBC", o->kind)) {
            at = end == 0 ? o->entity_index : o->source_index;
        } else if (Entity_Handle e = entity_at(entity_index_of_object(object))) {
            const SInt16 link = end == 0 ? first_in_list((*e)->in_links, (*e)->in_link_count)
                                         : first_in_list((*e)->out_links, (*e)->out_link_count);
            at = link >= 0 ? entity_diagram_object(link) : SInt16(-1);
        }
    }
    const diagram_struct *there = object_record(at);
    return there ? there->selection_state : SInt16(0);
}

// The variables of the arrayed objects copied, their sets cloned without users into a private list.
Sset_List_Handle copied_set_list()
{
    // Stays null until the first set is found, so null means that there is nothing to write, or
    // that the list could not be made. The caller owns the list and disposes of it.
    Sset_List_Handle list = nullptr;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->selection_state || !shown(o))
            continue;
        const SInt16 entity = entity_index_of_object(i);
        Entity_Handle e = entity_at(entity);
        if (!e || (*e)->array_kind != kArrayedEntity)
            continue;
        Subscript_List dims = entity_subscript_list(entity);
        for (SInt32 d = 0; dims && d < dimension_count(dims); ++d) {
            Sset_Handle set = subscript_dimension_set(dims, d);
            Handle name = set ? sset_name(set) : nullptr;
            if (!name || !*name)
                continue;
            if (!list && !(list = new_sset_list()))
                return nullptr;
            // Sets are kept once by name: two copied variables that share a dimension give one
            // clone, not two.
            if (find_sset_by_name(list, *name))
                continue;
            Sset_Handle clone = clone_sset(set);
            if (!clone)
                continue;
            drop_sset_user_list(clone);
            // A clone that the list did not take has no other owner and is freed here.
            if (!append_sset(list, clone))
                dispose_sset(clone);
        }
    }
    return list;
}

// Step 3 of a copy: every selected flow copied without the object at an end gets a cloud there.
void mark_end_clouds()
{
    // Read once, before any cloud is made, so slots added past it by this loop are not visited.
    // The loop also goes on by index and holds no record pointer across make_pipe_end_cloud.
    const SInt16 end_slot = object_slot_end();
    for (SInt16 i = 0; i < end_slot; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->selection_state || !shown(o) || o->alias_flag == 1 || !kind_in(o->kind, kFlowKinds))
            continue;
        for (SInt16 end = 0; end < 2; ++end) {
            // A cloud that was already selected answers nonzero here and is left unmarked, so
            // undo_end_clouds does not take away a selection this copy did not make.
            if ((end == 0 ? pipe_source_selected(i) : pipe_sink_selected(i)) != 0)
                continue;
            const SInt16 cloud = end == 0 ? pipe_source_cloud(i) : pipe_sink_cloud(i);
            if (diagram_struct *c = object_record(cloud)) {
                // The cloud has to be selected because the stream writer takes selected objects;
                // end_word remembers that the selection must be removed again.
                c->selection_state = SInt16(kSelectBit | kEditMark);
                c->end_word = kCloudSelectedForCopy;
            } else {
                make_pipe_end_cloud(i, end);
            }
        }
    }
}

// Step 11: the clouds of the copy go back to what they were.
void undo_end_clouds()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        diagram_struct *o = object_record(i);
        if (!o || o->kind != 'd')
            continue;
        if (o->end_word == kCloudSelectedForCopy) {
            o->end_word = 0;
            o->selection_state = 0;
        } else if (o->end_word == kCloudMadeForCopy) {
            // The flow must drop the cloud from its attachments while the record still names the
            // flow; disposing first would leave the list pointing at a freed slot.
            attach_list_remove(i, o->entity_index);
            dispose_diagram_object(i);
        }
    }
}

} // namespace

// Runs twice for a copy from the model layer, once to measure and once for real, and has to add
// the same objects in the same order both times. It answers false as soon as one object cannot be
// added, leaving the record partly filled. `first` stays true while no bounds have been taken.
bool add_selection_to_scrap(Scrap_Record &record, Rect *bounds, bool *first)
{
    SInt16 pending = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!shown(o))
            continue;
        const UInt8 kind = o->kind;
        // A container may have other selection bits set without being copied; it counts by its
        // chosen bit alone. For the other kinds any nonzero state will do.
        const bool counts = kind_in(kind, kContainerKinds) ? (o->selection_state & kContainerChosen) != 0
                                                           : o->selection_state != 0;
        if (!counts) {
            // An unselected connector still goes along when connector_ends_copied accepts its two
            // ends, so links between copied objects are not lost.
            const bool connector_taken =
                kind_in(kind, kConnectorKinds) && connector_ends_copied(o->entity_index, o->source_index);
            if (!connector_taken && !(kind == 'n' && n_object_copied(i)))
                continue;
        } else if (in_text("RMHNth", kind)) {
            continue;
        }
        if (kind == 'D')
            continue;
        // A member is left to the inner loop below, whatever its slot. With a chosen container in
        // slot 9 and a selected member in slot 3, the pass skips 3 and adds it on reaching 9;
        // without this test it would be added twice.
        const SInt16 box = container_of(i);
        const diagram_struct *c = object_record(box);
        if (c && (c->selection_state & kContainerChosen) && c->alias_flag != 1)
            continue; // added with its container
        if (!add_object_to_scrap(i, bounds, record, first, -1, &pending))
            return false;
        if (kind_in(kind, kContainerKinds) && o->alias_flag != 1 && (o->selection_state & kContainerChosen)) {
            // The container's own entry, taken before its members are appended. It is kept as an
            // index because the vector may move its entries as it grows.
            const SInt16 slot = SInt16(record.objects.size() - 1);
            for (SInt16 m = 0; m < object_slot_end(); ++m) {
                const diagram_struct *member = object_record(m);
                // Members go by being in the container; neither their selection nor whether they
                // are shown is asked.
                if (!member || m == i || container_of(m) != i || in_text("DRMHN", member->kind))
                    continue;
                if (!add_object_to_scrap(m, bounds, record, first, slot, &pending))
                    return false;
                record.objects.back().record.in_container = 1;
            }
            record.objects[size_t(slot)].words.word[3] = 0; // +60: rebuilt from the members' +56
        }
    }
    return true;
}

namespace {

bool front_is_model_layer()
{
    return drawing_kind(current_drawing_model()) == kModelLayer;
}

// Hidden objects count as well, unlike in the copying loops; clear_selection may delete those
// while the equation view is showing.
bool any_selected()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (const diagram_struct *o = object_record(i); o && o->selection_state != 0)
            return true;
    return false;
}

void select_marked_sector_contents()
{
    // Sectors with flag bit 0x2 bring their contents. Both copy and clear call this before they
    // collect anything, so the contents are treated as if selected one by one.
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (o && o->kind == 'g' && o->selection_state && shown(o) && (o->flag_word & 0x2))
            select_sector_contents(i);
    }
}

} // namespace

Copy_Hooks &copy_hooks() { return g_hooks; }
bool copy_failed() { return g.failed; }

// Leaves `out` untouched when there are no bounds; a null `out` just asks whether there are any.
// Only a copy from the model layer makes them.
bool last_copy_bounds(Rect *out)
{
    if (g.bounds_made && out)
        *out = g.bounds;
    return g.bounds_made;
}

void unite_object_bounds(SInt16 object, Rect *rect, bool *first)
{
    if (!object_record(object) || !rect || !first)
        return;
    // A container counts by its box with its name, not by the frame it shows while expanded.
    const Rect r = is_container_kind(object) ? container_label_rect(object) : object_bounds(object);
    // The first rectangle replaces the caller's instead of being united with it; otherwise the
    // starting 0, 0, 0, 0 would stretch the bounds to the origin.
    if (*first)
        *rect = r;
    else
        unite_rect(rect, r);
    *first = false;
}

SInt16 pipe_source_cloud(SInt16 flow) { return end_cloud(flow, 0); }
SInt16 pipe_sink_cloud(SInt16 flow) { return end_cloud(flow, 1); }
SInt16 pipe_source_selected(SInt16 object) { return end_selected(object, 0); }
SInt16 pipe_sink_selected(SInt16 object) { return end_selected(object, 1); }

void make_pipe_end_cloud(SInt16 flow, SInt16 end)
{
    const diagram_struct *f = object_record(flow);
    if (!f)
        return;
    std::vector<Point> points;
    // The points are copied out of the handle, so the position worked out below does not depend on
    // the block staying where it is.
    if (f->pipe_points && *f->pipe_points && f->pipe_point_count > 0) {
        const SInt16 n = held_point_count(f->pipe_points, f->pipe_point_count);
        points.assign(reinterpret_cast<Point *>(*f->pipe_points), reinterpret_cast<Point *>(*f->pipe_points) + n);
    }
    Point at = points.empty() ? f->location : (end == 1 ? points.back() : points.front());
    // Segments are numbered from 1: four points give three segments, so the end uses segment 3 and
    // the start segment 1. A flow with fewer than two points is treated as having one.
    const SInt16 segments = SInt16(points.size() > 1 ? points.size() - 1 : 1);
    SInt16 direction = object_segment_direction(flow, end == 1 ? segments : 1);
    // The cloud lies outside the pipe, so at the start it goes backwards. A first segment running
    // right is direction 1, which becomes (1 + 2) % 4 = 3, left: a pipe starting at h = 100 gets
    // its cloud at h = 92. Values above 3 are kept as they are and leave the point unmoved in the
    // switch.
    if (end == 0 && direction <= 3)
        direction = SInt16((direction + 2) % 4); // against the first segment
    switch (direction) {
    case 0: at.v = SInt16(at.v - kCloudOffset); break;
    case 1: at.h = SInt16(at.h + kCloudOffset); break;
    case 2: at.v = SInt16(at.v + kCloudOffset); break;
    case 3: at.h = SInt16(at.h - kCloudOffset); break;
    default: break;
    }
    const SInt16 cloud = create_diagram_entity('d', Point{0, 0}, kNoIndex, false);
    diagram_struct *c = object_record(cloud);
    if (!c)
        return;
    // This mark makes undo_end_clouds dispose of the cloud instead of just deselecting it.
    c->end_word = kCloudMadeForCopy;
    c->selection_state = SInt16(kSelectBit | kEditMark);
    // For a cloud, entity_index holds the slot of its flow and source_index the end. end_cloud
    // finds the cloud by the second, undo_end_clouds detaches it by the first.
    c->entity_index = flow;
    c->source_index = end;
    c->location = at;
    attach_list_add(cloud, flow);
}

void copy_selection()
{
    Drawing_Handle drawing = current_drawing_model();
    // Returning here leaves the clipboard and the results of the last copy as they were.
    if (!drawing || !any_selected())
        return;
    g.failed = false;
    g.bounds_made = false;
    g.put_so_far = 0;
    const Paste_Placement kept_placement = paste_placement(); // outside the model layer it stays
    // Must come before the sets and clouds are collected, since both go by selection and have to
    // include what the sectors bring. From mark_end_clouds on there is no early return, so
    // undo_end_clouds is reached on failure too.
    select_marked_sector_contents();
    Sset_List_Handle sets = copied_set_list();
    mark_end_clouds();

    // Empties the clipboard once, before the first flavour; each later put then adds to the
    // others.
    ZeroScrap();
    if (PicHandle pic = make_diagram_picture(false)) {
        HLock(reinterpret_cast<Handle>(pic));
        put_flavour(kScrapPicture, GetHandleSize(reinterpret_cast<Handle>(pic)), *pic);
        KillPicture(pic);
    }
    // The posters go into the stream after the scrap record is made (finish_scrap), so the
    // measure makes the record too and writes them in the same order.
    auto measure_posters = [](Stream measuring, void *data) {
        // A throwaway record: the posters that finish_scrap writes into the measuring stream are
        // what matters, and the flat handle is disposed of at once.
        Scrap_Record record;
        Rect bounds{0, 0, 0, 0};
        bool first = true;
        if (add_selection_to_scrap(record, &bounds, &first))
            if (Handle flat = finish_scrap(record, measuring, static_cast<Sset_List_Handle>(data)))
                DisposeHandle(flat);
    };
    Stream stream = front_is_model_layer()
                        ? copy_selection_stream(drawing, current_simulation_model(), sets, measure_posters, sets)
                        : copy_selection_stream(drawing, current_simulation_model(), sets);
    if (stream) {
        // The object records come first and the posters follow from finish_scrap, the order in
        // which the block was measured.
        write_copy_records(stream, drawing, sets);
        if (front_is_model_layer()) {
            Scrap_Record record;
            record.header.display_bits = scrap_display_bits();
            Rect bounds{0, 0, 0, 0};
            bool first = true;
            Handle flat = nullptr;
            if (add_selection_to_scrap(record, &bounds, &first)) {
                // The bounds were gathered in window coordinates, while the header and the
                // stream's bounds are in model units, so they are converted before the two are
                // united.
                window_to_model_rect(&bounds);
                g.bounds = bounds;
                g.bounds_made = !first;
                Rect stream_bounds;
                if (scrap_bounds(&stream_bounds) && stream_bounds.bottom > stream_bounds.top) {
                    // With no object added, `bounds` holds no real rectangle, so the stream's
                    // bounds are taken whole.
                    if (first)
                        bounds = stream_bounds;
                    else
                        unite_rect(&bounds, stream_bounds);
                }
                // Only top and left are held at 0 or more: a left of -12 becomes 0 while right and
                // bottom stay.
                bounds.top = std::max<SInt16>(bounds.top, 0);
                bounds.left = std::max<SInt16>(bounds.left, 0);
                record.header.bounds = bounds;
                record.header.document_version = SInt16(document_versions().format);
                const bool has_objects = !record.objects.empty();
                flat = finish_scrap(record, stream, sets);
                if (!flat)
                    g.failed = true;
                else if (!has_objects) {
                    // An empty record is no failure: the flat handle is dropped and the clipboard
                    // simply gets no model flavour.
                    DisposeHandle(flat);
                    flat = nullptr;
                }
            } else {
                g.failed = true;
            }
            // Closing cuts the scrap block to what was written, so it has to come before the whole
            // block is put. The stream is put even when the record failed; g.failed tells of that.
            close_scrap_stream(stream);
            put_object_stream();
            if (flat) {
                HLock(flat);
                put_flavour(kScrapModel, GetHandleSize(flat), *flat);
                DisposeHandle(flat);
            }
        } else {
            close_scrap_stream(stream);
            put_object_stream();
        }
    } else if (front_is_model_layer()) {
        g.failed = true;
    }
    // Freed only now because the measure, the stream records and the flat scrap record all use the
    // sets.
    if (sets)
        dispose_sset_list(sets);

    undo_end_clouds();
    deselect_all_but_sectors();
    if (front_is_model_layer())
        reset_paste_placement();
    else
        paste_placement() = kept_placement;
    adjust_diagram_cursor(single_selection(), true);
}

// copy_selection returns nothing, so g.failed is how a failure reaches this function; when it is
// set, the clear is not run.
void cut_selection()
{
    copy_selection();
    if (!g.failed)
        clear_selection();
}

void clear_selection()
{
    if (!current_drawing_model() || !any_selected())
        return;
    clear_undo_delete();
    select_marked_sector_contents();
    const bool equation_view = clipboard_seams().equation_view_showing && clipboard_seams().equation_view_showing();
    // The slots are collected before anything is deleted, because one deletion can take other
    // objects with it. Clouds and 'h' objects are not deleted in their own right.
    std::vector<SInt16> doomed;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->selection_state || (!shown(o) && !equation_view) || o->kind == 'd' || o->kind == 'h')
            continue;
        doomed.push_back(i);
        // The marks are set on all doomed variables, container members included, before the first
        // deletion, so that code run by a deletion can see the whole set.
        if (Entity_Handle e = entity_at(entity_index_of_object(i)))
            (*e)->entity_options = SInt16((*e)->entity_options | kOptionClearing);
        if (kind_in(o->kind, kContainerKinds))
            for (SInt16 m = 0; m < object_slot_end(); ++m)
                if (container_of(m) == i)
                    if (Entity_Handle e = entity_at(entity_index_of_object(m)))
                        (*e)->entity_options = SInt16((*e)->entity_options | kOptionClearing);
    }
    // The document is marked changed only for a deletion that took place, not for one that was
    // declined.
    for (SInt16 i : doomed)
        if (object_record(i) && delete_diagram_object(i)) // gone already when it went with another
            svc_mark_changed();
    // A variable whose deletion was declined keeps no mark of it.
    Simulation_Handle model = current_simulation_model();
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i))
        if (Entity_Handle e = entity_at(i))
            (*e)->entity_options = SInt16((*e)->entity_options & ~kOptionClearing);
    // Selected clouds were passed over above, so those still there would otherwise stay selected.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (const diagram_struct *o = object_record(i); o && o->kind == 'd' && o->selection_state)
            deselect_object(i);
    // Rebuilt once, after all deletions, using the answer taken before they began.
    if (equation_view && clipboard_seams().rebuild_equation_view)
        clipboard_seams().rebuild_equation_view();
}

void install_copy_commands()
{
    Deletion_Services &deletion = deletion_services();
    // An edited text block with text selected loses that text instead of going.
    deletion.delete_edited_text = [](SInt16 block) {
        TEHandle te = shared_text_edit();
        // With a mere caret, say selStart and selEnd both 4, this answers false and the block
        // itself may be deleted. Otherwise the answer is that of the clear command.
        return te && tblock_editing(block) && block == active_object() && (*te)->selStart < (*te)->selEnd &&
               tblock_edit_command(kEditClear);
    };
    deletion.deselect_object = deselect_object;
    deletion.commit_name_edit = commit_name_edit;
    deletion.delete_connector = delete_connector;
    deletion.compress_container = compress_container;
    deletion.last_container_gone = last_container_gone;
    // The hook is looked up at each call, so it may be filled in after this installation runs;
    // while it is null nothing happens.
    deletion.detach_r_flow = [](SInt16 flow) {
        if (container_rule_hooks().unlink_and_rename_flow)
            container_rule_hooks().unlink_and_rename_flow(flow);
    };
    deletion.update_device_state = [](SInt16 entity) { update_entity_device_state(entity, true, false); };
    deletion.run_state = [] { return run_state().state; };
    diagram_hooks().copy_selection = copy_selection;
    diagram_hooks().cut_selection = cut_selection;
    diagram_hooks().clear_selection = clear_selection;
}
