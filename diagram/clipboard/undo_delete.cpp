#include "diagram/clipboard/undo_delete.h"

#include "diagram/tools/tools.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/containers/containers.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "engine/compiler/compiler.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "store/document/diagram_streams.h"
#include "store/document/model_streams.h"
#include "store/interface/interface_records.h"
#include "store/interface/record_disposal.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr OSType kUndoSignature = FOUR_CC('V', 'K', 'Q', '2');
constexpr OSType kUndoType = FOUR_CC('V', 'K', 'U', 'D');
constexpr SInt16 kEntryInRun = 0x1; // flags word of an entry: the sector was in the run's set

// One deleted object, or one element of a deleted arrayed entity, as its own stream: the header's
// caller text names the object's slot and the entity's index (-1 none), then an "entity_struct"
// record and a "diagram_struct" record follow (either may be empty). A stream of its own for each
// keeps the records apart: a block freed by one deletion and reused by a later one is never taken
// for an object written before.
// The flows a deleted variable ends or is read by lose their conversion when it goes (and may
// change kind and back): what they had comes back with it.
struct Flow_Conversion {
    SInt16 flow;
    SInt16 mode;
    double value;
};

struct Undo_Entry {
    Handle block;
    Drawing_Handle drawing;
    Simulation_Handle model;
    std::vector<Flow_Conversion> conversions;
    // The entity's place in the dependents list of each of its inputs.
    SInt16 entity = -1;
    std::vector<std::pair<SInt16, SInt16>> dependent_places;
};

struct Undo_State {
    std::vector<Undo_Entry> entries;
    bool exists = false;
    bool failed = false;
    bool recording = true;
    bool in_progress = false;
    // The default-name counter before the first recorded deletion: a deletion lowers it to the
    // highest number in use, and the undo puts it back.
    SInt32 name_counter = 0;
    // Every variable's dependents in their order before the first recorded deletion: restoring
    // compiles again and appends, and the undo gives each list its old order back.
    Simulation_Handle dependents_model = nullptr;
    std::vector<std::pair<SInt16, std::vector<SInt16>>> dependents_before;
};
Undo_State g;

void put16(char *p, SInt16 v)
{
    p[0] = char(UInt16(v) >> 8);
    p[1] = char(UInt16(v) & 0xFF);
}
SInt16 get16(const char *p) { return SInt16((UInt8(p[0]) << 8) | UInt8(p[1])); }

void set_undo_item(bool on) { svc_enable_menu_item(kEditMenu, kUndoItem, on); }

void forget_entries()
{
    for (Undo_Entry &e : g.entries)
        if (e.block)
            DisposeHandle(e.block);
    g.entries.clear();
    g.exists = false;
    g.failed = false;
    g.dependents_model = nullptr;
    g.dependents_before.clear();
}


// An object's place in the attachment list of another object.
struct Attach_Place {
    SInt16 owner;
    SInt16 position;
};
constexpr size_t kPlacesKept = 3;

SInt16 position_in_list(Handle list, SInt16 count, SInt16 value)
{
    if (!list)
        return kNoIndex;
    const SInt16 room = SInt16(std::min<Size>(GetHandleSize(list) / 2, Size(std::max<SInt16>(count, 0))));
    const SInt16 *v = reinterpret_cast<const SInt16 *>(*list);
    for (SInt16 k = 0; k < room; ++k)
        if (v[k] == value)
            return k;
    return kNoIndex;
}

// The lists a connector, an alias, a cloud or a pipe hangs in: those of its ends (and of the
// container a connector is drawn from).
std::vector<Attach_Place> attachment_places(SInt16 slot, Object_Handle object)
{
    std::vector<SInt16> owners;
    const diagram_struct &o = **object;
    if (kind_in(o.kind, kConnectorKinds))
        owners = {o.entity_index, o.source_index, o.face};
    else if (o.alias_flag || o.kind == 'd')
        owners = {o.entity_index};
    else if (kind_in(o.kind, kProcessPipeKinds))
        owners = {o.entity_index, o.source_index};
    std::vector<Attach_Place> places;
    for (SInt16 owner : owners) {
        const diagram_struct *x = owner != slot ? object_record(owner) : nullptr;
        if (!x)
            continue;
        const SInt16 at = position_in_list(x->attachments, x->attach_count, slot);
        if (at >= 0)
            places.push_back(Attach_Place{owner, at});
    }
    return places;
}

// Puts `object` into the attachment list of `owner` at `position` (the end when shorter), unless
// the list holds it already.
void attach_at(SInt16 object, SInt16 owner, SInt16 position)
{
    diagram_struct *x = object_record(owner);
    if (!x || position_in_list(x->attachments, x->attach_count, object) >= 0)
        return;
    if (!attach_list_add(object, owner))
        return;
    x = object_record(owner);
    SInt16 *v = reinterpret_cast<SInt16 *>(*x->attachments);
    const SInt16 last = position_in_list(x->attachments, x->attach_count, object);
    if (last < 0)
        return;
    const SInt16 at = std::min(std::max<SInt16>(position, 0), last);
    std::memmove(v + at + 1, v + at, size_t(last - at) * sizeof(SInt16));
    v[at] = object;
}

std::vector<SInt16> index_vector(Handle list, SInt16 count)
{
    std::vector<SInt16> out;
    if (!list)
        return out;
    const SInt16 room = SInt16(std::min<Size>(GetHandleSize(list) / 2, Size(std::max<SInt16>(count, 0))));
    out.assign(reinterpret_cast<const SInt16 *>(*list), reinterpret_cast<const SInt16 *>(*list) + room);
    return out;
}

void keep_dependents_order()
{
    g.dependents_model = current_simulation_model();
    g.dependents_before.clear();
    if (!g.dependents_model)
        return;
    for (SInt32 i = 0, n = entity_slot_count(g.dependents_model); i < n && i < 32767; ++i)
        if (Entity_Handle e = entity_at(SInt16(i)); e && (*e)->dependent_count > 0)
            g.dependents_before.emplace_back(SInt16(i), index_vector((*e)->dependents, (*e)->dependent_count));
}

// Each list that holds again what it held before the deletion takes its old order back.
void restore_dependents_order()
{
    if (!g.dependents_model || !push_simulation_model(g.dependents_model))
        return;
    for (const auto &[entity, order] : g.dependents_before) {
        Entity_Handle e = entity_at(entity);
        if (!e)
            continue;
        std::vector<SInt16> now = index_vector((*e)->dependents, (*e)->dependent_count);
        std::vector<SInt16> sorted_before = order;
        std::sort(now.begin(), now.end());
        std::sort(sorted_before.begin(), sorted_before.end());
        if (now == sorted_before && !order.empty())
            std::memcpy(*(*e)->dependents, order.data(), order.size() * sizeof(SInt16));
    }
    pop_simulation_model();
}

// Moves `value` to `position` of a list of indices that holds it.
void move_in_list(Handle list, SInt16 count, SInt16 value, SInt16 position)
{
    const SInt16 at = position_in_list(list, count, value);
    if (at < 0 || position < 0 || position >= count || at == position)
        return;
    SInt16 *v = reinterpret_cast<SInt16 *>(*list);
    if (at > position)
        std::memmove(v + position + 1, v + position, size_t(at - position) * sizeof(SInt16));
    else
        std::memmove(v + at, v + at + 1, size_t(position - at) * sizeof(SInt16));
    v[position] = value;
}

// Writes one entry; false after an alert (memory short, or the stream failed).
bool record_entry(Drawing_Handle drawing, SInt16 slot, Object_Handle object, Entity_Handle entity)
{
    Handle block = NewHandle(0);
    if (!block) {
        show_message_alert(kNoteAlert, string_list_text(1000, 30).c_str());
        return false;
    }
    Stream_Header header{};
    init_stream_header(&header, kUndoSignature, kUndoType, kClipboardStreamVersion, 0, 0);
    put16(header.text, object ? slot : SInt16(kNoIndex));
    put16(header.text + 2, entity ? (*entity)->index : SInt16(kNoIndex));
    // A sector goes back into the run's sector set when it was in it.
    const bool in_run = object && (*object)->kind == 'g' && sector_in_run(current_sector_specs(), drawing, slot);
    put16(header.text + 4, in_run ? kEntryInRun : SInt16(0));
    // Where the object hangs in the attachment lists of the objects it ends at, so that it goes
    // back to the same place in each list.
    const std::vector<Attach_Place> places = object ? attachment_places(slot, object) : std::vector<Attach_Place>{};
    for (size_t k = 0; k < kPlacesKept; ++k) {
        put16(header.text + 6 + 4 * k, k < places.size() ? places[k].owner : SInt16(kNoIndex));
        put16(header.text + 8 + 4 * k, k < places.size() ? places[k].position : SInt16(kNoIndex));
    }
    Stream s = open_handle_stream(&block, &header, true, nullptr);
    if (!s) {
        DisposeHandle(block);
        show_message_alert(kNoteAlert, string_list_text(1000, 30).c_str());
        return false;
    }
    // Owners (the model, the drawing, the subscript sets) stay in memory: they go as addresses.
    stream_set_forward_by_address(s, true);
    stream_set_stored_size(s, kEntityStructStoredSize);
    stream_write_object(s, write_entity_struct, "entity_struct", entity, kStoreHandle, false, kEntityStructVersion);
    stream_set_stored_size(s, kDiagramImageSize);
    stream_write_object(s, write_diagram_struct, "diagram_struct", object, kStoreHandle, false, kDiagramStructVersion);
    const bool ok = !stream_error(s);
    if (ok)
        SetHandleSize(block, stream_position(s));
    close_stream(s);
    if (!ok) {
        DisposeHandle(block);
        show_message_alert(kNoteAlert, string_list_text(2500, 9).c_str());
        return false;
    }
    try {
        g.entries.push_back(Undo_Entry{block, drawing, current_simulation_model(), {}, -1, {}});
        if (entity) {
            Undo_Entry &made = g.entries.back();
            made.entity = (*entity)->index;
            const std::vector<SInt16> inputs = index_vector((*entity)->inputs, (*entity)->input_count);
            for (SInt16 input : inputs)
                if (Entity_Handle in = entity_at(input))
                    made.dependent_places.push_back(
                        {input, position_in_list((*in)->dependents, (*in)->dependent_count, made.entity)});
        }
        if (entity) {
            // The flows it ends and the variables that read it.
            const SInt16 self = (*entity)->index;
            std::vector<SInt16> touched = index_vector((*entity)->dependents, (*entity)->dependent_count);
            for (SInt16 i = 0; i < count_in_links(self); ++i)
                touched.push_back(in_link_at(self, i));
            for (SInt16 i = 0; i < count_out_links(self); ++i)
                touched.push_back(out_link_at(self, i));
            for (SInt16 flow : touched)
                if (Entity_Handle f = entity_at(flow); f && kind_in((*f)->kind, kFlowKinds))
                    g.entries.back().conversions.push_back(Flow_Conversion{flow, (*f)->conversion_mode, (*f)->conversion_value});
        }
    } catch (...) {
        DisposeHandle(block);
        show_message_alert(kNoteAlert, string_list_text(1000, 30).c_str());
        return false;
    }
    return true;
}

// A record read back and not filed.
void free_loose_entity(Simulation_Handle model, Entity_Handle entity)
{
    if (!entity || !model)
        return;
    const SInt16 index = add_entity(model, entity);
    if (model_entity_handle(model, index) == entity)
        delete_model_entity(model, index);
}

// A cloud in the way moves to a free slot with its flow's attachment.
bool move_cloud_out_of(Drawing_Handle drawing, SInt16 slot)
{
    Object_Handle cloud = object_handle(drawing, slot);
    if (!cloud || (*cloud)->kind != 'd')
        return false;
    // The first free slot other than its own, which the object coming back needs.
    const SInt32 count = (*(*drawing)->specs)->object_slot_count;
    SInt16 free = 0;
    while (free < count && (free == slot || object_slot_used(drawing, free)))
        ++free;
    grid_remove_object(slot);
    reinterpret_cast<Object_Handle *>(*(*drawing)->objects)[slot] = nullptr;
    (*(*drawing)->specs)->object_count -= 1;
    const SInt16 moved = put_drawing_object_at(drawing, cloud, free);
    if (moved != free || object_handle(drawing, moved) != cloud) {
        put_drawing_object_at(drawing, cloud, slot);
        return false;
    }
    const SInt16 flow = (*cloud)->entity_index;
    if (attach_list_remove(slot, flow) >= 0)
        attach_list_add(moved, flow);
    grid_insert_object(moved);
    return true;
}

struct Restored {
    Drawing_Handle drawing;
    std::vector<SInt16> objects;
};

struct Restored_Place {
    Drawing_Handle drawing;
    SInt16 object;
    Attach_Place place;
};

Restored &restored_for(std::vector<Restored> &list, Drawing_Handle drawing)
{
    for (Restored &r : list)
        if (r.drawing == drawing)
            return r;
    list.push_back(Restored{drawing, {}});
    return list.back();
}

// Reads one entry back; false when its stream is damaged.
bool restore_entry(const Undo_Entry &entry, std::vector<Restored> *restored, std::vector<Restored_Place> *places)
{
    Handle block = entry.block;
    Stream_Header header{};
    Stream s = open_handle_stream(&block, &header, false, nullptr);
    if (!s)
        return false;
    const SInt16 slot = get16(header.text), index = get16(header.text + 2), flags = get16(header.text + 4);
    auto entity = static_cast<Entity_Handle>(
        stream_read_object(s, read_entity_struct, "entity_struct", nullptr, kStoreHandle, false));
    auto object = static_cast<Object_Handle>(
        stream_read_object(s, read_diagram_struct, "diagram_struct", nullptr, kStoreHandle, false));
    const bool ok = !stream_error(s) && header.signature == kUndoSignature && header.file_type == kUndoType &&
                    (!entity || GetHandleSize(Handle(entity)) >= Size(sizeof(entity_struct))) &&
                    (!object || GetHandleSize(Handle(object)) >= Size(sizeof(diagram_struct)));
    close_stream(s);
    Simulation_Handle model = entry.model;
    if (!ok) {
        free_loose_object(object);
        free_loose_entity(model, entity);
        return false;
    }
    Drawing_Handle drawing = entry.drawing;
    if (object) {
        (*object)->selection_state = 0;
        if (object_handle(drawing, slot))
            move_cloud_out_of(drawing, slot);
        if (put_drawing_object_at(drawing, object, slot) != slot) {
            free_loose_object(object);
            free_loose_entity(model, entity);
            return true;
        }
        if (entity) {
            if (put_entity_at(model, entity, index) != index) {
                free_loose_entity(model, entity);
                free_diagram_object(slot);
                return true;
            }
        }
        if ((flags & kEntryInRun) && (*object)->kind == 'g')
            add_sector_to_run(current_sector_specs(), drawing, slot);
        for (size_t k = 0; k < kPlacesKept; ++k) {
            const Attach_Place place{get16(header.text + 6 + 4 * k), get16(header.text + 8 + 4 * k)};
            if (place.owner >= 0 && place.position >= 0)
                places->push_back(Restored_Place{drawing, slot, place});
        }
        restored_for(*restored, drawing).objects.push_back(slot);
        return true;
    }
    if (entity) {
        if ((*entity)->array_kind != kArrayElement || put_entity_at(model, entity, index) != index)
            free_loose_entity(model, entity);
    }
    return true;
}

bool list_holds(Handle list, SInt16 count, SInt16 value)
{
    if (!list)
        return false;
    const SInt16 room = SInt16(std::min<Size>(GetHandleSize(list) / 2, Size(count)));
    const SInt16 *v = reinterpret_cast<const SInt16 *>(*list);
    return std::find(v, v + room, value) != v + room;
}

bool out_links_hold(SInt16 entity, SInt16 value)
{
    Entity_Handle e = entity_at(entity);
    return e && list_holds((*e)->out_links, (*e)->out_link_count, value);
}

bool in_links_hold(SInt16 entity, SInt16 value)
{
    Entity_Handle e = entity_at(entity);
    return e && list_holds((*e)->in_links, (*e)->in_link_count, value);
}

void apply_flow_kind(SInt16 flow)
{
    const UInt8 kind = pipe_flow_kind(first_in_link(flow), flow, first_out_link(flow));
    if (kind == '?' || kind == entity_kind(flow))
        return;
    if (deletion_services().change_entity_kind)
        deletion_services().change_entity_kind(flow, kind);
    else if (Entity_Handle e = entity_at(flow))
        (*e)->kind = kind;
}

void recompile(SInt16 entity)
{
    if (entity_index_valid(entity))
        svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
}

// The cloud that stood in for a stock at one end of a flow (0 source, 1 sink) goes once the
// stock is back there.
void drop_end_cloud(SInt16 flow, SInt16 end)
{
    const SInt16 flow_object = entity_diagram_object(flow);
    if (flow_object < 0)
        return;
    Drawing_Handle drawing = current_drawing_model();
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        const diagram_struct *c = object_record(i);
        if (c && c->kind == 'd' && c->entity_index == flow_object && c->source_index == end) {
            attach_list_remove_all(i, flow_object);
            svc_inval_object(i);
            svc_dispose_diagram_object(i);
            return;
        }
    }
}

void relink_stock(SInt16 stock)
{
    for (SInt16 i = 0; i < count_in_links(stock); ++i) {
        const SInt16 flow = in_link_at(stock, i);
        if (entity_index_valid(flow) && !out_links_hold(flow, stock)) {
            add_out_link(flow, stock);
            apply_flow_kind(flow);
        }
        if (entity_index_valid(flow) && first_out_link(flow) == stock)
            drop_end_cloud(flow, 1);
    }
    for (SInt16 i = 0; i < count_out_links(stock); ++i) {
        const SInt16 flow = out_link_at(stock, i);
        if (entity_index_valid(flow) && !in_links_hold(flow, stock)) {
            add_in_link(flow, stock);
            apply_flow_kind(flow);
        }
        if (entity_index_valid(flow) && first_in_link(flow) == stock)
            drop_end_cloud(flow, 0);
    }
    if (is_arrayed_entity(stock))
        rebind_entity_flows(make_ref(current_simulation_model(), stock));
    if (is_arrayed_entity(stock) && clipboard_seams().unlink_array_partners)
        clipboard_seams().unlink_array_partners(stock);
}

void relink_flow(SInt16 flow)
{
    const SInt16 source = first_in_link(flow), sink = first_out_link(flow);
    apply_flow_kind(flow);
    if (entity_index_valid(source) && !out_links_hold(source, flow))
        add_out_link(source, flow);
    if (entity_index_valid(sink) && !in_links_hold(sink, flow))
        add_in_link(sink, flow);
    for (SInt16 end : {source, sink})
        if (is_arrayed_entity(end) && clipboard_seams().unlink_array_partners)
            clipboard_seams().unlink_array_partners(end);
}

void relink_connector(SInt16 connector)
{
    const diagram_struct *o = object_record(connector);
    const SInt16 target = o->entity_index, source = o->source_index, stand_in = o->face;
    attach_list_add(connector, target);
    attach_list_add(connector, source);
    // A connector whose source lies in a container is drawn from that container too.
    if (object_kind_in(stand_in, kContainerKinds))
        attach_list_add(connector, stand_in);
    const SInt16 target_entity = entity_index_of_object(target), source_entity = entity_index_of_object(source);
    if (!entity_index_valid(target_entity) || !entity_index_valid(source_entity))
        return;
    link_entity_input(target_entity, source_entity, true);
    recompile(target_entity);
    if (is_arrayed_entity(target_entity))
        for_each_array_element(target_entity, [](SInt16 element, void *) {
            recompile(element);
            return true;
        }, nullptr);
}

// The devices whose record binds a variable: knobs, sliders and switches.
bool bound_device_kind(UInt8 kind) { return kind == '@' || kind == 'J' || kind == 'W'; }

void relink_device(Drawing_Handle drawing, SInt16 object)
{
    const diagram_struct *o = object_record(object);
    Handle record = o->kind_record;
    Model_Index bound = ref_none();
    if (record && bound_device_kind(o->kind) && GetHandleSize(record) >= Size(sizeof(Slider_Type)))
        bound = reinterpret_cast<const Slider_Type *>(*record)->variable;
    else if (record && o->kind == 'G' && GetHandleSize(record) >= Size(sizeof(Gf_Type)))
        bound = reinterpret_cast<const Gf_Type *>(*record)->variable;
    if (bound.container && entity_ref_valid(bound) && clipboard_seams().add_entity_object_link)
        clipboard_seams().add_entity_object_link(drawing, bound.index, object);
}

// A list input device binds one variable a row, on each of its pages.
void relink_list_device(Drawing_Handle drawing, SInt16 object)
{
    Handle pages = object_record(object)->kind_record;
    if (!pages || !clipboard_seams().add_entity_object_link)
        return;
    std::vector<SInt16> bound;
    const Size page_count = GetHandleSize(pages) / Size(sizeof(Lid_Info));
    for (Size p = 0; p < page_count; ++p) {
        const Lid_Info &page = reinterpret_cast<const Lid_Info *>(*pages)[p];
        if (!page.ranges)
            continue;
        const Size rows = std::min<Size>(std::max<SInt16>(page.row_count, 0), GetHandleSize(page.ranges) / Size(sizeof(Slider_Type)));
        for (Size r = 0; r < rows; ++r) {
            const Model_Index v = reinterpret_cast<const Slider_Type *>(*page.ranges)[r].variable;
            if (v.container && entity_ref_valid(v))
                bound.push_back(v.index);
        }
    }
    // The seam may move memory: the bindings are gathered first.
    for (SInt16 entity : bound)
        clipboard_seams().add_entity_object_link(drawing, entity, object);
}

// A connector that another one names as its twin names that one back.
void name_twin_back(SInt16 connector)
{
    for (SInt16 i = first_object_index(current_drawing_model()); i >= 0 && i < object_index_end(current_drawing_model());
         i = next_object_index(current_drawing_model(), i)) {
        const diagram_struct *o = object_record(i);
        if (i != connector && o && kind_in(o->kind, kConnectorKinds) && o->twin == connector) {
            object_record(connector)->twin = i;
            return;
        }
    }
}

// Attachment lists of the model layer's flows keep only what still hangs from them: clouds,
// connectors and the flow's own aliases.
void prune_flow_attachments(Drawing_Handle drawing)
{
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        diagram_struct *o = object_record(i);
        if (!o || !kind_in(o->kind, kFlowKinds) || !o->attachments)
            continue;
        SInt16 *list = reinterpret_cast<SInt16 *>(*o->attachments);
        const SInt16 count = SInt16(std::min<Size>(GetHandleSize(o->attachments) / 2, Size(std::max<SInt16>(o->attach_count, 0))));
        SInt16 kept = 0;
        for (SInt16 k = 0; k < count; ++k) {
            const diagram_struct *a = object_record(list[k]);
            const bool keep = a && (a->kind == 'd' || kind_in(a->kind, kConnectorKinds) ||
                                    (a->alias_flag && a->entity_index == i));
            if (keep)
                list[kept++] = list[k];
        }
        o->attach_count = kept;
    }
}

// A restored container's member list came back as it was when the container went; members
// deleted since are gone and others may have left. The list is made again from the objects that
// name the container, in its old order first, then the others in slot order.
void register_restored_containers(Drawing_Handle drawing, const std::vector<SInt16> &objects)
{
    auto names_container = [](SInt16 member, SInt16 container) {
        const diagram_struct *m = object_record(member);
        return member != container && m && m->in_container > 0 && m->container_index == container;
    };
    for (SInt16 c : objects) {
        const diagram_struct *o = object_record(c);
        if (!o || !kind_in(o->kind, kContainerKinds) || o->alias_flag)
            continue;
        std::vector<SInt16> members;
        const LIST *old = container_members(c);
        for (SInt32 p = list_first(old); old && p != list_end(old); p = list_next(p, old)) {
            const SInt16 m = container_member_at(old, p);
            if (names_container(m, c) && std::find(members.begin(), members.end(), m) == members.end())
                members.push_back(m);
        }
        for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
             i = next_object_index(drawing, i))
            if (names_container(i, c) && std::find(members.begin(), members.end(), i) == members.end())
                members.push_back(i);
        dispose_undo_member_list(c);
        for (SInt16 m : members)
            if (!container_add_member(m, c)) { // refused: it lies outside containers
                object_record(m)->container_index = kNoIndex;
                object_record(m)->in_container = 0;
            }
    }
}

} // namespace

// --- Recording ---

void clear_undo_delete()
{
    forget_entries();
    set_undo_item(false);
}

bool undo_delete_available() { return g.exists && !g.failed && !g.entries.empty(); }

void close_undo_stream(Stream stream)
{
    if (stream)
        close_stream(stream);
    else
        forget_entries();
}

void save_entity_for_undo(Drawing_Handle drawing, SInt16 object)
{
    if (!g.recording || g.in_progress)
        return;
    Object_Handle o = object_handle(drawing, object);
    if (!o || (*o)->kind == 'D')
        return;
    const bool has_entity = kind_in((*o)->kind, kEntityKinds) && !(*o)->alias_flag;
    Entity_Handle entity = has_entity ? entity_at((*o)->entity_index) : nullptr;
    if (entity)
        (*entity)->entity_options = SInt16((*entity)->entity_options & ~kOptionClearing);
    if (!g.exists) {
        if (const Run_Specs *specs = current_run_specs())
            g.name_counter = specs->default_name_counter;
        keep_dependents_order();
    }
    g.exists = true;
    bool ok = record_entry(drawing, object, o, entity);
    if (ok && entity && (*entity)->array_kind == kArrayedEntity) {
        struct Walk {
            Drawing_Handle drawing;
            bool ok;
        } walk{drawing, true};
        for_each_array_element((*entity)->index, [](SInt16 element, void *data) {
            auto *w = static_cast<Walk *>(data);
            w->ok = record_entry(w->drawing, kNoIndex, nullptr, entity_at(element));
            return w->ok;
        }, &walk);
        ok = walk.ok;
    }
    if (!ok) {
        forget_entries();
        set_undo_item(false);
        return;
    }
    set_undo_item(true);
}

// --- Undoing ---

void relink_restored_objects(Drawing_Handle drawing, const SInt16 *objects, SInt32 count, bool select)
{
    // Every restored entity is filed by name first: a connector restored before its source
    // recompiles its target, which must find the source's name.
    for (SInt32 k = 0; k < count; ++k) {
        const SInt16 i = objects[k];
        const diagram_struct *o = object_record(i);
        if (!o)
            continue;
        cache_object_bounds(i);
        grid_insert_object(i);
        o = object_record(i);
        if (kind_in(o->kind, kEntityKinds) && o->kind != 'h' && !o->alias_flag) {
            const SInt16 entity = o->entity_index;
            svc_entity_index_add(entity);
            svc_assign_object_to_sector(i);
            // A stock's input list came back as it was when the stock went, while its inputs
            // let go of it: the links are made again from its compiled equation, both ways,
            // before the connectors restored with it link again.
            if (object_kind_in(i, kStockLikeKinds))
                relink_entity_inputs(entity);
        }
    }
    for (SInt32 k = 0; k < count; ++k) {
        const SInt16 i = objects[k];
        diagram_struct *o = object_record(i);
        if (!o)
            continue;
        const UInt8 kind = o->kind;
        const bool alias = o->alias_flag != 0;
        if (alias) {
            attach_list_add(i, o->entity_index);
            svc_enable_menu_item(201, 1, true);
        } else if (bound_device_kind(kind) || kind == 'G') {
            relink_device(drawing, i);
        } else if (kind == 'L') {
            relink_list_device(drawing, i);
        } else if (kind_in(kind, kStockLikeKinds)) {
            relink_stock(o->entity_index);
        } else if (kind_in(kind, kProcessPipeKinds)) {
            attach_list_add(i, o->entity_index);
            attach_list_add(i, o->source_index);
        } else if (kind == 'd') {
            attach_list_add(i, o->entity_index);
        } else if (kind_in(kind, kConverterKinds)) {
            svc_enable_menu_item(201, 1, true);
        } else if (kind_in(kind, kConnectorKinds)) {
            relink_connector(i);
            name_twin_back(i);
        } else if (kind_in(kind, kFlowKinds)) {
            relink_flow(o->entity_index);
        } else if (kind == 'g') {
            (*(*drawing)->specs)->sector_count += 1;
            if (!(object_record(i)->flag_word & 0x02) && clipboard_seams().assign_sector_contents)
                clipboard_seams().assign_sector_contents(i);
        }
        if (Entity_Handle e = !alias && kind_in(kind, kEntityKinds) ? entity_at(object_record(i)->entity_index) : nullptr)
            if ((*e)->array_kind == kArrayedEntity)
                attach_array_to_sets((*e)->index, array_info_subscripts((*e)->array_info));
        o = object_record(i);
        if (kind_in(kind, kContainerKinds)) {
            if (!alias)
                compress_container(i);
            if (select)
                select_container(i);
        } else if (select && (o->container_index < 0 || svc_containers_expanded())) {
            const bool port_connector = kind == 'i' && object_kind(o->entity_index) == 'n';
            if (!port_connector)
                select_object(i);
        }
        if (o->container_index >= 0 && object_kind(o->container_index) != 0) {
            diagram_struct *box = object_record(o->container_index);
            if (auto *members = static_cast<LIST *>(box->name_or_members)) {
                SInt16 member = i;
                auto same = [](const void *payload, const void *key) {
                    return int(*static_cast<const SInt16 *>(payload) - *static_cast<const SInt16 *>(key));
                };
                if (list_find(&member, members, same) == list_end(members))
                    list_insert(&member, list_end(members), members);
            }
        }
        svc_inval_object(i);
    }
}

namespace {

// Keeps the first of each entry of a list of indices.
void drop_repeats(Handle list, SInt16 *count)
{
    if (!list || !count)
        return;
    SInt16 *v = reinterpret_cast<SInt16 *>(*list);
    const SInt16 n = SInt16(std::min<Size>(GetHandleSize(list) / 2, Size(std::max<SInt16>(*count, 0))));
    SInt16 kept = 0;
    for (SInt16 k = 0; k < n; ++k)
        if (std::find(v, v + kept, v[k]) == v + kept)
            v[kept++] = v[k];
    *count = kept;
    if (kept > 0)
        SetHandleSize(list, Size(kept) * 2); // a saved list is as long as its entries
}

// A restored entity came back with the dependents it had, and the connectors restored with it
// link them again: each is kept once, at its old place, and only while it still reads the entity.
void tidy_restored_links(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    drop_repeats((*e)->inputs, &(*e)->input_count);
    drop_repeats((*e)->dependents, &(*e)->dependent_count);
    e = entity_at(entity);
    if (!(*e)->dependents)
        return;
    SInt16 *v = reinterpret_cast<SInt16 *>(*(*e)->dependents);
    SInt16 kept = 0;
    for (SInt16 k = 0; k < (*e)->dependent_count; ++k) {
        Entity_Handle d = entity_at(v[k]);
        if (d && position_in_list((*d)->inputs, (*d)->input_count, entity) >= 0)
            v[kept++] = v[k];
    }
    (*e)->dependent_count = kept;
    if (kept > 0)
        SetHandleSize((*e)->dependents, Size(kept) * 2);
}

} // namespace

void recompile_restored_aggregates(Drawing_Handle, const SInt16 *objects, SInt32 count)
{
    for (SInt32 k = 0; k < count; ++k) {
        const diagram_struct *o = object_record(objects[k]);
        if (!o || o->kind != 'A' || o->alias_flag)
            continue;
        const SInt16 stock = o->entity_index;
        recompile(stock);
        for (SInt16 i = 0; i < count_in_links(stock); ++i)
            recompile(in_link_at(stock, i));
    }
}

void undo_delete()
{
    if (undo_delete_available()) {
        g.in_progress = true;
        set_deletion_undo_active(true);
        g.recording = false;
        deselect_all();
        // What comes back is selected in the layer shown; a twin in the other layer comes back as
        // it was, unselected.
        Drawing_Handle shown = current_drawing_model();
        std::vector<Restored> restored;
        std::vector<Restored_Place> places;
        bool damaged = false;
        for (const Undo_Entry &entry : g.entries) {
            if (!push_simulation_model(entry.model))
                continue;
            damaged = !restore_entry(entry, &restored, &places) || damaged;
            pop_simulation_model();
        }
        // Back into the attachment lists at their old places, the last deleted first, so that
        // each position counts the entries that were before it.
        for (auto p = places.rbegin(); p != places.rend(); ++p)
            if (push_drawing_model(p->drawing)) {
                if (object_record(p->object))
                    attach_at(p->object, p->place.owner, p->place.position);
                pop_drawing_model();
            }
        // The process layer first, then the model layer, then any other drawing.
        std::stable_sort(restored.begin(), restored.end(), [](const Restored &a, const Restored &b) {
            auto rank = [](Drawing_Handle d) { return drawing_kind(d) == kProcessLayer ? 0 : drawing_kind(d) == kModelLayer ? 1 : 2; };
            return rank(a.drawing) < rank(b.drawing);
        });
        Simulation_Handle model = g.entries.empty() ? nullptr : g.entries.front().model;
        const bool pushed = model && push_simulation_model(model);
        svc_mark_entity_names_stale(); // the restored names are looked up again
        for (Restored &r : restored) {
            if (!push_drawing_model(r.drawing))
                continue;
            if (drawing_kind(r.drawing) == kModelLayer) {
                prune_flow_attachments(r.drawing);
                register_restored_containers(r.drawing, r.objects);
            }
            relink_restored_objects(r.drawing, r.objects.data(), SInt32(r.objects.size()), r.drawing == shown);
            recompile_restored_aggregates(r.drawing, r.objects.data(), SInt32(r.objects.size()));
            for (SInt16 i : r.objects)
                if (const diagram_struct *o = object_record(i);
                    o && kind_in(o->kind, kEntityKinds) && o->kind != 'h' && !o->alias_flag)
                    tidy_restored_links(o->entity_index);
            update_drawing_extent();
            pop_drawing_model();
        }
        for (auto entry = g.entries.rbegin(); entry != g.entries.rend(); ++entry)
            if (!entry->dependent_places.empty() && push_simulation_model(entry->model)) {
                for (const auto &[input, position] : entry->dependent_places)
                    if (Entity_Handle in = entity_at(input))
                        move_in_list((*in)->dependents, (*in)->dependent_count, entry->entity, position);
                pop_simulation_model();
            }
        restore_dependents_order();
        for (const Undo_Entry &entry : g.entries)
            for (const Flow_Conversion &c : entry.conversions)
                if (push_simulation_model(entry.model)) {
                    if (Entity_Handle f = entity_at(c.flow)) {
                        (*f)->conversion_mode = c.mode;
                        (*f)->conversion_value = c.value;
                    }
                    pop_simulation_model();
                }
        if (clipboard_seams().equation_view_showing && clipboard_seams().equation_view_showing() &&
            clipboard_seams().rebuild_equation_view)
            clipboard_seams().rebuild_equation_view();
        if (Run_Specs *specs = current_run_specs()) {
            specs->default_name_counter = std::max(g.name_counter, highest_default_name_number());
            specs->all_defined = entity_table_all_defined(current_entity_table()) ? 1 : 0;
        }
        set_equation_view_current(false);
        update_entity_menu_items();
        if (pushed)
            pop_simulation_model();
        if (!restored.empty() && shell_extras().mark_document_changed)
            shell_extras().mark_document_changed();
        (void)damaged;
        g.recording = true;
        set_deletion_undo_active(false);
        g.in_progress = false;
    }
    clear_undo_delete();
}

void install_undo_delete()
{
    deletion_services().save_for_undo = [](SInt16 object) { save_entity_for_undo(current_drawing_model(), object); };
    Diagram_Hooks &hooks = diagram_hooks();
    hooks.undo_delete_available = undo_delete_available;
    hooks.undo_delete = undo_delete;
    hooks.clear_undo_delete = clear_undo_delete;
    tool_seams().clear_undo_delete = clear_undo_delete; // a layer switch forgets the deletion
}
