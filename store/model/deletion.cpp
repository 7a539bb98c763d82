/*
 * Deletes diagram objects and entities together with what hangs from them, and converts conveyor
 * values for the clipboard. delete_diagram_object checks, deselects and records for undo, then
 * branches on the object's kind; stocks, flows and the like go through delete_with_entity, which
 * removes attached objects by recursion and then the entity through delete_entity_with_links. That
 * cascade cuts the entity out of its neighbours' lists before its table slot is freed. Since such
 * calls can remove objects or move memory, handles and record pointers are fetched again between
 * steps. Optional hooks in g_services are shared by these paths and tested before use.
 */
#include "store/model/deletion.h"

#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Starts with all hooks null. Where a hook is unset its step is skipped, or a plain fallback runs,
// as in change_kind.
Deletion_Services g_services{};
// True only while discard_new_diagram_object runs, the deletions it sets off included; it silences
// the sector question.
bool g_discarding = false;

// Copies the list so that callers can loop over it while the deletions they make shrink the
// original. The copy is capped by the handle's size at two bytes an index: a 6-byte handle with a
// count of 5 gives 3 entries. A null handle gives an empty list.
std::vector<SInt16> index_list(Handle h, SInt16 count)
{
    std::vector<SInt16> out;
    if (!h)
        return out;
    SInt32 room = SInt32(GetHandleSize(h) / 2);
    const SInt16 *v = reinterpret_cast<const SInt16 *>(*h);
    for (SInt32 k = 0; k < count && k < room; ++k)
        out.push_back(v[k]);
    return out;
}

// Removes every occurrence of `value` from a list of indices held with its count.
void drop_index(Handle h, SInt16 *count, SInt16 value)
{
    if (!h || !count)
        return;
    SInt16 *v = reinterpret_cast<SInt16 *>(*h);
    // Compacts in place and keeps the order: {4, 7, 4, 9} without 4 becomes {7, 9} with count 2.
    // The handle keeps its size; only the count says how much of it is valid.
    SInt16 kept = 0;
    for (SInt16 k = 0; k < *count; ++k)
        if (v[k] != value)
            v[kept++] = v[k];
    *count = kept;
}

void remove_from_dependents(SInt16 input, SInt16 entity)
{
    if (Entity_Handle e = entity_at(input))
        drop_index((*e)->dependents, &(*e)->dependent_count, entity);
}

void remove_from_inputs(SInt16 dependent, SInt16 entity)
{
    if (Entity_Handle e = entity_at(dependent))
        drop_index((*e)->inputs, &(*e)->input_count, entity);
}

// The hook, when set, does the whole change; the fallback writes just the kind letter.
void change_kind(SInt16 entity, UInt8 kind)
{
    if (g_services.change_entity_kind)
        g_services.change_entity_kind(entity, kind);
    else if (Entity_Handle e = entity_at(entity))
        (*e)->kind = kind;
}

// The cascade leaves the ends of flows marked this way alone, with no cloud and no new kind.
bool clearing(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e && ((*e)->entity_options & kOptionClearing) != 0;
}

// A flow that loses the stock at one end: a cloud at that end and the kind the new ends allow.
// Answers whether the kind changed.
bool free_flow_end(SInt16 flow, bool deleted_is_stock, bool deleted_is_arrayed, bool at_target)
{
    // Done for whatever was deleted; the rest concerns only a flow whose stock has gone.
    clear_flow_conversion(flow);
    if (!deleted_is_stock)
        return false;
    if (!is_array_member(flow)) {
        SInt16 object = entity_diagram_object(flow);
        if (object >= 0)
            make_end_cloud(object, at_target);
    }
    // The freed end is passed as kNoIndex, so the kind follows from the stock left at the other
    // end. An answer of '?' leaves the present kind in place.
    UInt8 kind = at_target ? pipe_flow_kind(first_in_link(flow), flow, kNoIndex)
                           : pipe_flow_kind(kNoIndex, flow, first_out_link(flow));
    bool changed = false;
    if (kind != '?' && kind != entity_kind(flow)) {
        change_kind(flow, kind);
        changed = true;
    }
    if (deleted_is_arrayed && g_services.rebind_flow_ends)
        g_services.rebind_flow_ends(flow);
    return changed;
}

// Trims free slots at the end of the table only. An entity's index is its position, so inner gaps
// must stay: with six slots of which 2, 4 and 5 are free, the count drops to 4 and slot 2 remains
// free.
void shrink_entity_table()
{
    Simulation_Handle model = current_simulation_model();
    Run_Specs *specs = current_run_specs();
    if (!model || !specs || !(*model)->entities)
        return;
    SInt32 count = specs->entity_slot_count;
    while (count > 0 && !entity_slot_used(model, SInt16(count - 1)))
        --count;
    if (count == specs->entity_slot_count)
        return;
    specs->entity_slot_count = count;
    if (count == 0) {
        DisposeHandle((*model)->entities);
        (*model)->entities = nullptr;
    } else {
        SetHandleSize((*model)->entities, Size(count) * Size(sizeof(Entity_Handle)));
    }
}

// Step 5 onwards of the cascade: the entity leaves every subsystem and the table.
void finish_entity_deletion(SInt16 index)
{
    // The array elements go first, while the entity and its element table still exist.
    if (is_arrayed_entity(index))
        delete_entity_array(make_ref(current_simulation_model(), index));
    svc_entity_index_delete(index);
    svc_mark_entity_names_stale();
    if (g_services.detach_entity_links)
        g_services.detach_entity_links(index);
    delete_entity(index);
    shrink_entity_table();
    // Recomputed only after the entity has left the table.
    if (Run_Specs *specs = current_run_specs())
        specs->default_name_counter = highest_default_name_number();
    update_entity_menu_items();
}

} // namespace

Deletion_Services &deletion_services() { return g_services; }
void reset_deletion_services() { g_services = Deletion_Services{}; }

// Answers kNoIndex for a free slot and the index itself otherwise. An index out of range is handed
// back too, with nothing deleted, so the answer alone does not prove a deletion.
SInt16 delete_entity_with_links(SInt16 index)
{
    Simulation_Handle model = current_simulation_model();
    if (index < 0 || (model && index >= entity_slot_count(model)))
        return index;
    Entity_Handle e = entity_at(index);
    if (!e)
        return kNoIndex; // a free slot: -1, never 0, which names a real entity
    // Both facts are taken before the cascade starts, as the link loops below need them for each
    // neighbouring flow.
    bool is_stock = is_stock_kind((*e)->kind);
    bool arrayed = (*e)->array_kind == kArrayedEntity;

    // The inputs stop listing this entity as a dependent. Each loop here runs over a copy of the
    // list, since the calls inside edit the links.
    for (SInt16 input : index_list((*e)->inputs, (*e)->input_count))
        remove_from_dependents(input, index);
    e = entity_at(index);
    for (SInt16 d : index_list((*e)->dependents, (*e)->dependent_count)) {
        if (!entity_index_valid(d) || d == index)
            continue;
        // The dependent has an input less than its equation was compiled with, so its status is
        // reset as well as its input list.
        svc_set_entity_status_flag(d, 0);
        remove_from_inputs(d, index);
    }
    e = entity_at(index);
    // For a stock these are the flows that fill it, so the end they are freed at is the target.
    // When the entity is itself a flow, is_stock is false and free_flow_end does no more than
    // clear the conversion.
    for (SInt16 d : index_list((*e)->in_links, (*e)->in_link_count)) {
        if (!entity_index_valid(d))
            continue;
        remove_out_link(index, d);
        if (!clearing(d))
            free_flow_end(d, is_stock, arrayed, true);
    }
    e = entity_at(index);
    for (SInt16 d : index_list((*e)->out_links, (*e)->out_link_count)) {
        if (!entity_index_valid(d))
            continue;
        remove_in_link(index, d);
        if (clearing(d))
            continue;
        // An 'r' flow that has just changed kind and has no source left also has its status reset.
        if (free_flow_end(d, is_stock, arrayed, false) && entity_kind(d) == 'r' && first_in_link(d) < 0)
            svc_set_entity_status_flag(d, 0);
    }
    finish_entity_deletion(index);
    return index;
}

namespace {

// The test for zero is needed because strchr counts the string's terminator as a match, which
// would put kind 0 in every set.
bool kind_of(const char *letters, UInt8 kind) { return kind != 0 && std::strchr(letters, kind) != nullptr; }

constexpr const char *kPipeObjectKinds = "BCF";
constexpr const char *kContainerObjectKinds = "AS";
constexpr const char *kFlowObjectKinds = "bfkmoruxy";
constexpr SInt16 kStockSectorQuestion = 19; // of list 1002
constexpr short kDeclinableAlert = 743;

// True when the current drawing has exactly one object selected.
bool selected_alone()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs && specs->selection_count == 1;
}

// The sector object a stock's entity belongs to while that sector exists, -1 otherwise.
SInt16 live_sector_of(Drawing_Handle drawing, SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // The range is checked before the value is narrowed to 16 bits; 65539 would otherwise turn
    // into sector 3.
    if (!e || (*e)->sector < 0 || (*e)->sector > 0x7FFF)
        return kNoIndex;
    const SInt16 sector = SInt16((*e)->sector);
    // The slot may be free or hold another kind of object by now, so the number counts only while
    // it names a 'g' object.
    Object_Handle o = object_handle(drawing, sector);
    return o && (*o)->kind == 'g' ? sector : SInt16(kNoIndex);
}

// The first stock of a sector's stock list: the stocks that name the sector, in entity order.
bool first_stock_of_sector(SInt16 entity, SInt16 sector)
{
    Simulation_Handle model = current_simulation_model();
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i)) {
        Entity_Handle e = entity_at(i);
        // The walk ends at the first stock that names the sector, so a later stock gets false and
        // is deleted without a question.
        if (e && is_stock_kind((*e)->kind) && (*e)->sector == sector)
            return i == entity;
    }
    return false;
}

// A stock that heads its sector's stock list goes only when the user agrees.
bool sector_allows_stock_deletion(Drawing_Handle drawing, SInt16 entity)
{
    // A stock without a live sector, or one that does not head the list, passes without an alert.
    const SInt16 sector = live_sector_of(drawing, entity);
    if (sector < 0 || !first_stock_of_sector(entity, sector))
        return true;
    Str255 text{};
    store_string(text, 1002, kStockSectorQuestion);
    return show_message_alert(kDeclinableAlert, text);
}

// The objects that hang from `object` (connectors, aliases, a flow's clouds; pipes only when
// asked) go before it, the first one repeatedly until none is left. One that stays (its own
// deletion refused) is passed over.
void delete_attached_objects(Drawing_Handle drawing, SInt16 object, bool with_pipes)
{
    std::vector<SInt16> kept;
    // Each round reads the object and its list afresh, because deleting one attachment can take
    // others with it, or the object itself.
    for (;;) {
        Object_Handle o = object_handle(drawing, object);
        if (!o)
            return;
        SInt16 next = kNoIndex;
        for (SInt16 a : index_list((*o)->attachments, (*o)->attach_count)) {
            Object_Handle x = a == object ? nullptr : object_handle(drawing, a);
            if (!x || (!with_pipes && kind_of(kPipeObjectKinds, (*x)->kind)))
                continue;
            // Without this test an attachment that refuses to go would be picked again in every
            // round and the loop would not end.
            if (std::find(kept.begin(), kept.end(), a) == kept.end()) {
                next = a;
                break;
            }
        }
        if (next < 0)
            return;
        if (!delete_diagram_object(next) || object_handle(drawing, next))
            kept.push_back(next); // still there: never tried twice
    }
}

// Removes every entry of `index` from the attachment list of `object`.
void leave_attachment_list(Drawing_Handle drawing, SInt16 index, SInt16 object)
{
    if (Object_Handle o = object_handle(drawing, object))
        drop_index((*o)->attachments, &(*o)->attach_count, index);
}

void invalidate_and_dispose(SInt16 object)
{
    svc_inval_object(object);
    svc_dispose_diagram_object(object);
}

// The entity of an object that leaves without the link cascade (a sector, a process frame).
void finish_object_entity(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = object_handle(drawing, object);
    // Aliases are skipped: in an alias entity_index holds the object it hangs from, as
    // delete_with_entity uses it, and not an entity of its own.
    if (!o || !kind_has_entity((*o)->kind) || (*o)->alias_flag)
        return;
    const SInt16 entity = (*o)->entity_index;
    if (entity_index_valid(entity))
        finish_entity_deletion(entity);
}

// The twin of a sector or process frame in the other layer goes too, when the document asks so.
void delete_other_layer_twin(Drawing_Handle drawing, UInt8 kind, SInt16 partner)
{
    if (partner < 0 || !pref_flag_4_clear(current_parts().play))
        return;
    Model_Handle model = current_parts().model;
    if (!model)
        return;
    Drawing_Handle other = kind == 'g' ? process_layer_drawing(model) : model_layer_drawing(model);
    // The other drawing must be current, since delete_diagram_object works on the current one; the
    // push is paired with the pop below. The twin's deletion looks for its own partner in turn and
    // finds nothing, as callers dispose of the first object before they come here.
    if (!other || other == drawing || !object_handle(other, partner) || !push_drawing_model(other))
        return;
    delete_diagram_object(partner);
    pop_drawing_model();
}

// A model flow lets go of its pipe in the process layer; a pipe that nothing else hangs on goes.
void release_process_pipe(Drawing_Handle drawing, SInt16 flow_object, SInt16 pipe)
{
    Model_Handle model = current_parts().model;
    Drawing_Handle process = model ? process_layer_drawing(model) : nullptr;
    if (pipe < 0 || !process || process == drawing || !object_handle(process, pipe) || !push_drawing_model(process))
        return;
    Object_Handle p = object_handle(process, pipe);
    std::vector<SInt16> others = index_list((*p)->attachments, (*p)->attach_count);
    // The pipe lists the flow by the flow's index in the model layer. With that entry set aside,
    // an empty list means that nothing else needs the pipe.
    others.erase(std::remove(others.begin(), others.end(), flow_object), others.end());
    if (others.empty())
        delete_diagram_object(pipe); // recorded with the flow still attached, as Undo puts it back
    else
        leave_attachment_list(process, flow_object, pipe);
    pop_drawing_model();
}

// The aggregate container whose status follows the flow: the one it fills, or for an 'r' flow
// the one it reads; -1 none.
SInt16 aggregate_of_flow(SInt16 entity)
{
    // Follows the flow's links, so it must be called before they are cut. The answer is the
    // stock's diagram object, not its entity index.
    SInt16 stock = kNoIndex;
    if (svc_flow_fills_aggregate(entity))
        stock = first_out_link(entity);
    else if (entity_kind(entity) == 'r' && count_in_links(entity) > 0)
        stock = svc_r_flow_first_input(entity);
    return entity_index_valid(stock) ? entity_diagram_object(stock) : SInt16(kNoIndex);
}

// A container compresses and its members go with it.
void delete_container_contents(SInt16 object)
{
    if (g_services.compress_container)
        g_services.compress_container(object);
    delete_container_members(object);
    // The container itself is still in the drawing at this point, so a count of 1 means that it is
    // the last one.
    if (settings_services().unsectored_container_count && settings_services().unsectored_container_count() == 1 &&
        g_services.last_container_gone)
        g_services.last_container_gone(object);
    svc_inval_diagram_window();
}

// Aggregates: a flow that fills one lets go of the sourceless 'r' flow of its sink; an 'r' flow
// that reads other flows leaves the aggregate it feeds.
void detach_aggregate_flows(SInt16 entity)
{
    if (!g_services.detach_r_flow)
        return;
    if (svc_flow_fills_aggregate(entity)) {
        // The other flow survives this deletion, so it is both detached and given a reset status.
        // In the branch below the flow is the one being deleted, and detaching it is enough.
        const SInt16 r_flow = svc_sourceless_r_flow_of_sink(entity);
        if (entity_index_valid(r_flow) && r_flow != entity) {
            g_services.detach_r_flow(r_flow);
            svc_set_entity_status_flag(r_flow, 0);
        }
    } else if (entity_kind(entity) == 'r' && count_in_links(entity) > 0) {
        g_services.detach_r_flow(entity);
    }
}

// The common path: stocks, flows, converters, containers, clouds and pipes.
void delete_with_entity(Drawing_Handle drawing, SInt16 object)
{
    Object_Handle o = object_handle(drawing, object);
    const UInt8 kind = (*o)->kind;
    const bool alias = (*o)->alias_flag != 0;
    // Contents go while the container is still there to name them. An alias has no contents and
    // skips this.
    if (kind_of(kContainerObjectKinds, kind) && !alias)
        delete_container_contents(object);

    o = object_handle(drawing, object);
    // Container, entity and pipe are noted now, because the object's record is gone by the time
    // they are used.
    const SInt16 container = (*o)->in_container ? (*o)->container_index : SInt16(kNoIndex);
    const SInt16 entity = kind_has_entity(kind) && !alias ? (*o)->entity_index : SInt16(kNoIndex);
    const bool flow = kind_of(kFlowObjectKinds, kind) && !alias;
    const SInt16 pipe = flow ? (*o)->partner : SInt16(kNoIndex);
    SInt16 aggregate = kNoIndex;
    if (entity_index_valid(entity)) {
        // Looked up before the flows are detached and the links cut, as it is found through those
        // links. It serves for the status refresh at the end.
        if (flow)
            aggregate = aggregate_of_flow(entity);
        Entity_Handle e = entity_at(entity);
        const bool has_points = (*e)->gf_x != nullptr;
        if (!has_points && shell_services().remove_entity_dde_links && shell_services().document_has_dde_links &&
            shell_services().document_has_dde_links())
            shell_services().remove_entity_dde_links(entity); // links are kept by the variable's index
        detach_aggregate_flows(entity);
    }

    // Pipes are left out here and stay in the drawing; connectors, aliases and clouds go.
    delete_attached_objects(drawing, object, false);
    if (flow)
        release_process_pipe(drawing, object, pipe);

    // The deletions above can have taken the object along, in which case nothing is left to do.
    o = object_handle(drawing, object);
    if (!o)
        return;
    if (kind == 'd' || alias) {
        // For a 'd' object or an alias entity_index is an object index, that of its host, whose
        // attachment list must drop this entry.
        leave_attachment_list(drawing, object, (*o)->entity_index);
    } else if (kind_of(kPipeObjectKinds, kind)) {
        leave_attachment_list(drawing, object, (*o)->entity_index);
        // A pipe is attached at two ends, so it leaves the lists of both.
        leave_attachment_list(drawing, object, (*o)->source_index);
    } else if (entity_index_valid(entity)) {
        delete_entity_with_links(entity);
        if (g_services.update_device_state)
            g_services.update_device_state(entity);
    }
    // The entity cascade may already have removed the object, so it is checked again before it is
    // disposed of.
    if (object_handle(drawing, object))
        invalidate_and_dispose(object);
    // Both boxes are refreshed last, when the links no longer show the flow. Either may be -1 or
    // gone by now, or its slot may hold another kind, hence the tests.
    for (SInt16 box : {container, aggregate})
        if (box >= 0 && box != object && object_handle(drawing, box) &&
            kind_of(kContainerObjectKinds, (*object_handle(drawing, box))->kind))
            svc_container_status_flags(box);
}

} // namespace

// Answers false when nothing was deleted: a run is active, the slot is empty or the user declined.
// Recursive calls rely on this, as delete_attached_objects passes over an object that was refused.
bool delete_diagram_object(SInt16 object)
{
    if (g_services.run_state && g_services.run_state() != 0)
        return false;
    Drawing_Handle drawing = current_drawing_model();
    Object_Handle o = object_handle(drawing, object);
    if (!o)
        return false;
    const UInt8 kind = (*o)->kind;
    if (kind == 'N' && shell_services().hide_info_window)
        shell_services().hide_info_window();
    // The hook may deal with text under edit entirely; when it answers true the normal path, undo
    // record included, is skipped.
    if (kind == 't' && ((*o)->selection_state & kEditingText) && g_services.delete_edited_text &&
        g_services.delete_edited_text(object))
        return true;
    // Asked before the object is deselected or recorded, so a refusal leaves the stock as it was.
    if (is_stock_kind(kind) && !(*o)->alias_flag && !g_discarding &&
        !sector_allows_stock_deletion(drawing, (*o)->entity_index))
        return false;
    o = object_handle(drawing, object);
    if (o && (*o)->selection_state) {
        // A pending name edit is committed only for an object without a named entity, or for 'D'
        // and 'P', and only when it is the sole selection.
        const bool plain = !kind_has_entity(kind) || kind == 'D' || kind == 'P';
        if (plain && selected_alone() && g_services.commit_name_edit)
            g_services.commit_name_edit();
        if (g_services.deselect_object)
            g_services.deselect_object(object);
    }
    o = object_handle(drawing, object);
    if (!o)
        return false;
    // Kept for the 'P' and 'g' branches, which need it after the object has been disposed of.
    const SInt16 partner = (*o)->partner;
    // A converter's undo copy keeps no link to a companion converter, whose slot may be reused.
    // The document's DDE links are keyed by variable, not by object: they go with the entity
    // below, never by this object's index, which may equal another variable's.
    if (kind == 'c')
        (*o)->link_field = -1;
    // Recorded while attachments and links are intact, since the steps below take them apart. Kind
    // 'h' is not recorded.
    if (kind != 'h' && g_services.save_for_undo)
        g_services.save_for_undo(object);
    // If the object vanished while it was recorded, that counts as deleted.
    if (!object_handle(drawing, object))
        return true;

    switch (kind) {
    case 'J':
    case 'W':
        if (device_services().unlink_device)
            device_services().unlink_device(drawing, object);
        invalidate_and_dispose(object);
        break;
    case 'P':
        // Unlike the common path this one takes attached pipes along too.
        delete_attached_objects(drawing, object, true);
        finish_object_entity(drawing, object);
        if (object_handle(drawing, object))
            invalidate_and_dispose(object);
        delete_other_layer_twin(drawing, kind, partner);
        break;
    case 'g':
        // The sector leaves the run while its object and entity still exist.
        remove_sector_from_run(current_sector_specs(), drawing, object);
        finish_object_entity(drawing, object);
        if (object_handle(drawing, object))
            invalidate_and_dispose(object);
        delete_other_layer_twin(drawing, kind, partner);
        break;
    case 'a':
    case 'i':
        // A connector continued through a port goes with its twin, which Undo brings back too.
        if (Object_Handle twin = object_handle(drawing, (*o)->twin);
            twin && kind_of("ai", (*twin)->kind) && g_services.save_for_undo)
            g_services.save_for_undo((*o)->twin);
        if (g_services.delete_connector)
            g_services.delete_connector(object);
        else
            invalidate_and_dispose(object);
        break;
    case 'n': {
        // The attachments are copied before the object goes. The first of them is then deleted as
        // well, with its own checks and undo record.
        const std::vector<SInt16> attached = index_list((*o)->attachments, (*o)->attach_count);
        invalidate_and_dispose(object);
        if (!attached.empty() && object_handle(drawing, attached.front()))
            delete_diagram_object(attached.front());
        break;
    }
    case 'D':
        if (pad_services().dispose_object_pad)
            pad_services().dispose_object_pad(object); // while the icon still names its pad
        invalidate_and_dispose(object);
        break;
    case 't':
    case '@':
    case 'G':
    case 'H':
    case 'L':
    case 'M':
    case 'N':
    case 'R':
    case 'Z':
        invalidate_and_dispose(object);
        break;
    default:
        delete_with_entity(drawing, object);
        break;
    }
    return true;
}

// Runs the normal deletion with the undo hook parked, so neither the object nor anything deleted
// along with it is recorded. The other refusals still apply, an active run for one. The flag is
// set back to false, not to an earlier value, so calls must not nest.
bool discard_new_diagram_object(SInt16 object)
{
    auto *const save = g_services.save_for_undo;
    g_services.save_for_undo = nullptr;
    g_discarding = true; // nothing to ask about an object the user never had
    const bool deleted = delete_diagram_object(object);
    g_discarding = false;
    g_services.save_for_undo = save;
    return deleted;
}

void install_deletion_store_services()
{
    // The store's entry point drops the answer, so callers on that side do not learn of a refusal.
    store_services().delete_diagram_object = [](SInt16 object) { delete_diagram_object(object); };
}

// --- Clipboard fix-ups ---

namespace {

constexpr SInt16 kFlagsDeviceLinks = SInt16(kFlagOptionEntityA | kFlagControllerLink);

// Zero, infinity and NaN are refused, so a scaling that needs the value is left out rather than
// spoiling the result.
bool usable_divisor(double v)
{
    return v != 0 && std::isfinite(v);
}

// The number at the start of `text` scaled by `factor` (or divided), printed with "%g"; false
// when the text holds a comma or starts with no number.
bool scaled_text(const char *text, double factor, bool divide, char *out, std::size_t size)
{
    if (!text || std::strchr(text, ','))
        return false;
    char *end = nullptr;
    // strtod stops at the first character that is not part of the number, so text after it is
    // dropped: "12 + x" times 2 gives "24".
    double v = std::strtod(text, &end);
    if (end == text)
        return false;
    std::snprintf(out, size, "%g", divide ? v / factor : v * factor);
    return true;
}

void recompile_and_mark(SInt16 index)
{
    svc_set_entity_status_flag(index, svc_recompile_entity(index));
}

// Without run specs the answer is 1, which leaves a value scaled by it unchanged.
double current_dt()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1;
}

} // namespace

// Converts an 'l' or 'k' entity reached through the accessor; reset_pasted_entities makes the
// opposite conversions. An 'l' entity has its equation divided by the transit time and its two
// limits exchanged, and a 'k' entity has its value multiplied by its source's transit time.
void scale_pasted_conveyor(SInt16 index, Copied_Entity_Proc accessor, void *data, bool lookup_handle)
{
    entity_struct *e = accessor ? accessor(index, data) : nullptr;
    if (!e)
        return;
    if (e->kind == 'l' && e->defined) {
        char text[64];
        // With a transit time of 4 the equation "20" becomes "5". Equations with a comma or no
        // leading number stay as they are.
        if (usable_divisor(e->stock_params[kParamTransitTime]) &&
            scaled_text(e->equation ? *e->equation : nullptr, e->stock_params[kParamTransitTime], true, text,
                        sizeof text)) {
            Entity_Handle live = entity_at(index);
            // The accessor may hand out the live entity or a separate copy. They are told apart by
            // recovering the record's handle or by comparing record addresses, as lookup_handle
            // asks.
            bool same = live && (lookup_handle ? Entity_Handle(RecoverHandle(Ptr(e))) == live : *live == e);
            Entity_Handle holder = same ? live : Entity_Handle(RecoverHandle(Ptr(e)));
            if (holder)
                set_entity_equation(holder, text, SInt16(std::strlen(text)));
            // Setting the equation can move memory, so the raw pointer is fetched again; the same
            // holds after the recompile.
            e = accessor(index, data);
            if (same) {
                recompile_and_mark(index);
            } else {
                // Only the live entity can be compiled by index. A copy is marked undefined
                // instead, and so is the model as a whole.
                e->defined = 0;
                if (Run_Specs *specs = current_run_specs())
                    specs->all_defined = 0;
            }
            e = accessor(index, data);
        }
    }
    if (e->kind == 'l') {
        double v = e->stock_params[kParamInflowLimit];
        // An infinite limit stays infinite. With capacity 100, limit 8 and dt 0.25, the capacity
        // field ends as 2 and the limit field as 100.
        if ((e->flags & kFlagBudgetPerTime) && std::isfinite(v))
            v *= current_dt();
        e->stock_params[kParamInflowLimit] = e->stock_params[kParamCapacity];
        e->stock_params[kParamCapacity] = v;
    }
    if (e->kind == 'k' && e->in_link_count > 0 && e->in_links) {
        SInt16 source = *reinterpret_cast<const SInt16 *>(*e->in_links);
        // The source comes through the same accessor, so a copied entity is scaled by its copied
        // source.
        entity_struct *s = accessor(source, data);
        if (s)
            e->stock_params[kParamInflowLimit] *= s->stock_params[kParamTransitTime];
    }
}

// Walks the current model's entities, or just those whose diagram object is selected. With
// keep_links false, references to other entities and devices are cleared and some limits go back
// to defaults; the conversions of scale_pasted_conveyor are reversed either way.
void reset_pasted_entities(bool selected_only, bool keep_links)
{
    Simulation_Handle model = current_simulation_model();
    Drawing_Handle drawing = current_drawing_model();
    double inf = INFINITY;
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i)) {
        Entity_Handle h = entity_at(i);
        if (!h)
            continue;
        if (selected_only) {
            Object_Handle o = object_handle(drawing, entity_diagram_object(i));
            if (!o || ((*o)->selection_state & kSelected) == 0)
                continue;
        }
        entity_struct *e = *h;
        if (!keep_links) {
            e->option_entity_a = kNoIndex;
            e->option_entity_b = kNoIndex;
            e->device_ref = ref_none();
            e->device_value = 0;
            e->value_slots[0] = 0;
            e->flags = SInt16(e->flags & ~kFlagsDeviceLinks);
        }
        if (e->kind == 'k' && e->in_link_count > 0) {
            Entity_Handle s = entity_at(first_in_link(i));
            // Reverses the multiplication by the source's transit time; a zero or infinite time
            // leaves the value alone.
            if (s && usable_divisor((*s)->stock_params[kParamTransitTime]))
                (*h)->stock_params[kParamInflowLimit] /= (*s)->stock_params[kParamTransitTime];
        }
        e = *h;
        if (e->kind == 'l') {
            if (!keep_links) {
                SInt16 outflow = primary_out_link(i);
                Entity_Handle out = entity_at(outflow);
                if (out) {
                    char text[64];
                    // The outflow takes the transit time as its equation, so a time of 4 gives the
                    // text "4", and is then recompiled.
                    std::snprintf(text, sizeof text, "%g", (*h)->stock_params[kParamTransitTime]);
                    set_entity_equation(out, text, SInt16(std::strlen(text)));
                    recompile_and_mark(outflow);
                }
                // Fetched again, as setting the equation and recompiling can move the record.
                e = *h;
                // With kFlagBudgetPerTime clear, kFlagStockKind is switched on. With it set,
                // kFlagStockKind is left alone and decides whether the queue feed is infinite or
                // 0.
                if ((e->flags & kFlagBudgetPerTime) == 0)
                    e->flags = SInt16(e->flags | kFlagStockKind);
                else
                    e->stock_params[kParamQueueFeed] = (e->flags & kFlagStockKind) ? inf : 0;
            } else if (e->stock_params[kParamQueueFeed] != 0 && e->stock_params[kParamQueueFeed] != inf) {
                // When links are kept, the feed may stay 0 or infinite; a finite amount is reset.
                e->stock_params[kParamQueueFeed] = 0;
            }
            // Held in v because the capacity field is overwritten before the limit is stored.
            // Fields of 2 and 100 with dt 0.25 return to capacity 100 and limit 8 when links are
            // kept; otherwise the capacity becomes infinite.
            double v = e->stock_params[kParamCapacity];
            if ((e->flags & kFlagBudgetPerTime) && std::isfinite(v) && usable_divisor(current_dt()))
                v /= current_dt();
            e->stock_params[kParamCapacity] = keep_links ? e->stock_params[kParamInflowLimit] : inf;
            e->stock_params[kParamInflowLimit] = v;
            char text[64];
            // An undefined entity is just recompiled. A defined one first gets its equation
            // multiplied back, "5" with a transit time of 4 giving "20".
            if (!e->defined) {
                recompile_and_mark(i);
            } else if (usable_divisor(e->stock_params[kParamTransitTime]) &&
                       scaled_text(e->equation ? *e->equation : nullptr, e->stock_params[kParamTransitTime], false,
                                   text, sizeof text)) {
                set_entity_equation(h, text, SInt16(std::strlen(text)));
                recompile_and_mark(i);
            }
        } else if ((e->kind == 'q' || e->kind == 's') && !keep_links) {
            e->flags = SInt16(e->flags | kFlagStockKind);
        }
    }
}
