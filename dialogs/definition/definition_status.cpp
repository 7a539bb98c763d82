#include "dialogs/definition/definition_status.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

namespace {

// The count of undefined entities of one model. It is rebuilt by a scan when the model differs,
// when entities were deleted, and at most once for every slot's worth of updates; new entities
// start undefined and are counted as they appear. The all-defined byte is set only after a scan
// confirms the count's zero, so writers of the defined flag elsewhere can delay the byte but never
// make it wrong.
struct Undefined_Count {
    Simulation_Handle model = nullptr;
    SInt32 entity_count = 0;
    SInt32 undefined = 0;
    SInt32 updates = 0;
    bool valid = false;
};
Undefined_Count g_count;

void rescan()
{
    Simulation_Handle model = current_simulation_model();
    g_count.model = model;
    g_count.undefined = 0;
    g_count.updates = 0;
    g_count.valid = model != nullptr;
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i))
        if ((*entity_handle(model, i))->defined == 0)
            ++g_count.undefined;
    Run_Specs *specs = current_run_specs();
    g_count.entity_count = specs ? specs->entity_count : 0;
}

void sync_count()
{
    Run_Specs *specs = current_run_specs();
    SInt32 live = specs ? specs->entity_count : 0;
    if (!g_count.valid || g_count.model != current_simulation_model() || live < g_count.entity_count) {
        rescan();
        return;
    }
    g_count.undefined += live - g_count.entity_count;
    g_count.entity_count = live;
}

// The defined flag of `e` changes from `before` to `after`.
void count_change(SInt16 before, SInt16 after)
{
    if ((before == 0) == (after == 0))
        return;
    g_count.undefined += after == 0 ? 1 : -1;
    ++g_count.updates;
}

bool all_entities_defined()
{
    SInt32 slots = entity_slot_count(current_simulation_model());
    if (g_count.undefined <= 0 || g_count.updates > slots)
        rescan();
    return g_count.undefined == 0;
}

void store_flag(Entity_Handle e, SInt16 flag)
{
    count_change((**e).defined, flag);
    (**e).defined = flag;
}

Model_Handle current_model_record()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (**sim).model : nullptr;
}

// Redraws the entity's model-layer object and the aliases attached to it.
void redraw_entity_objects(SInt16 entity)
{
    SInt16 object = entity_diagram_object(entity);
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    svc_inval_object(object);
    for (SInt16 i = 0; (o = object_record(object)) && o->attachments && i < o->attach_count; ++i) {
        SInt16 a = reinterpret_cast<SInt16 *>(*o->attachments)[i];
        diagram_struct *r = object_record(a);
        if (r && r->alias_flag && r->entity_index == object)
            svc_inval_object(a);
    }
}

// The compressed container holding the entity's model-layer object, -1 when none.
SInt16 compressed_container_of(SInt16 entity)
{
    Model_Handle model = current_model_record();
    bool pushed = model && push_drawing_model(model_layer_drawing(model));
    SInt16 container = kNoIndex;
    SInt16 object = entity_diagram_object(entity);
    if (object >= 0) {
        SInt16 c = container_of(object);
        if (c >= 0 && object_kind_in(c, kContainerKinds) && !is_expanded_container(c))
            container = c;
    }
    if (pushed)
        pop_drawing_model();
    return container;
}

SInt16 container_flags_in_model_layer(SInt16 container, SInt16 *entity)
{
    Model_Handle model = current_model_record();
    bool pushed = model && push_drawing_model(model_layer_drawing(model));
    *entity = entity_index_of_object(container);
    Entity_Handle e = entity_at(*entity);
    SInt16 before = e ? (**e).defined : SInt16(0);
    SInt16 flags = svc_container_status_flags(container);
    // The flags are recorded by the caller's loop, with all that follows from them.
    if ((e = entity_at(*entity)))
        (**e).defined = before;
    if (pushed)
        pop_drawing_model();
    return flags;
}

} // namespace

void set_entity_status_flag(SInt16 entity, SInt16 flag)
{
    sync_count();
    Run_Specs *specs = current_run_specs();
    // Containers nest, but never deeper than the table has slots.
    for (SInt32 guard = entity_slot_count(current_simulation_model()); guard >= 0; --guard) {
        Entity_Handle e = entity_at(entity);
        if (!e || !specs)
            return;
        if (flag != (**e).defined) {
            store_flag(e, flag);
            SInt16 owner = (**e).array_kind == kArrayElement ? array_owner_of_member(entity) : kNoIndex;
            bool element_went_undefined = false;
            if (owner >= 0 && flag == 0) {
                set_entity_status_flag(owner, 0);
                specs->all_defined = 0;
                element_went_undefined = true;
            } else if (owner >= 0) {
                Entity_Handle o = entity_at(owner);
                SInt16 before = (**o).defined;
                update_array_defined_flag(owner);
                count_change(before, (**entity_at(owner)).defined);
            }
            if (!element_went_undefined)
                specs->all_defined = flag != 0 && all_entities_defined() ? 1 : 0;
            Model_Handle model = current_model_record();
            if (model && current_drawing_model() == model_layer_drawing(model))
                redraw_entity_objects(entity);
        }
        SInt16 container = compressed_container_of(entity);
        if (container < 0)
            return;
        flag = container_flags_in_model_layer(container, &entity);
    }
}

SInt32 undefined_entity_count()
{
    rescan();
    return g_count.undefined;
}
