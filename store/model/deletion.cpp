#include "store/model/deletion.h"

#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <vector>

namespace {

Deletion_Services g_services{};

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

void change_kind(SInt16 entity, UInt8 kind)
{
    if (g_services.change_entity_kind)
        g_services.change_entity_kind(entity, kind);
    else if (Entity_Handle e = entity_at(entity))
        (*e)->kind = kind;
}

bool clearing(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e && ((*e)->entity_options & kOptionClearing) != 0;
}

// A flow that loses the stock at one end: a cloud at that end and the kind the new ends allow.
// Answers whether the kind changed.
bool free_flow_end(SInt16 flow, bool deleted_is_stock, bool deleted_is_arrayed, bool at_target)
{
    clear_flow_conversion(flow);
    if (!deleted_is_stock)
        return false;
    if (!is_array_member(flow)) {
        SInt16 object = entity_diagram_object(flow);
        if (object >= 0)
            make_end_cloud(object, at_target);
    }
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
    if (is_arrayed_entity(index))
        delete_entity_array(make_ref(current_simulation_model(), index));
    svc_mark_entity_names_stale();
    if (g_services.detach_entity_links)
        g_services.detach_entity_links(index);
    delete_entity(index);
    shrink_entity_table();
    if (Run_Specs *specs = current_run_specs())
        specs->default_name_counter = highest_default_name_number();
    update_entity_menu_items();
}

} // namespace

Deletion_Services &deletion_services() { return g_services; }
void reset_deletion_services() { g_services = Deletion_Services{}; }

SInt16 delete_entity_with_links(SInt16 index)
{
    Simulation_Handle model = current_simulation_model();
    if (index < 0 || (model && index >= entity_slot_count(model)))
        return index;
    Entity_Handle e = entity_at(index);
    if (!e)
        return kNoIndex;
    bool is_stock = is_stock_kind((*e)->kind);
    bool arrayed = (*e)->array_kind == kArrayedEntity;

    for (SInt16 input : index_list((*e)->inputs, (*e)->input_count))
        remove_from_dependents(input, index);
    e = entity_at(index);
    for (SInt16 d : index_list((*e)->dependents, (*e)->dependent_count)) {
        if (!entity_index_valid(d) || d == index)
            continue;
        svc_set_entity_status_flag(d, 0);
        remove_from_inputs(d, index);
    }
    e = entity_at(index);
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
        if (free_flow_end(d, is_stock, arrayed, false) && entity_kind(d) == 'r' && first_in_link(d) < 0)
            svc_set_entity_status_flag(d, 0);
    }
    finish_entity_deletion(index);
    return index;
}

bool delete_diagram_object(SInt16 object)
{
    if (g_services.run_state && g_services.run_state() != 0)
        return false;
    Drawing_Handle drawing = current_drawing_model();
    Object_Handle o = object_handle(drawing, object);
    if (!o)
        return false;
    UInt8 kind = (*o)->kind;
    SInt16 entity = (*o)->entity_index;
    bool has_entity = kind_has_entity(kind) && (*o)->alias_flag == 0;
    if (has_entity && entity_index_valid(entity)) {
        if (shell_services().remove_entity_dde_links && shell_services().document_has_dde_links &&
            shell_services().document_has_dde_links())
            shell_services().remove_entity_dde_links(object);
        delete_entity_with_links(entity);
    }
    if (object_handle(drawing, object)) {
        svc_inval_object(object);
        svc_dispose_diagram_object(object);
    }
    return true;
}

void install_deletion_store_services()
{
    store_services().delete_diagram_object = [](SInt16 object) { delete_diagram_object(object); };
}
