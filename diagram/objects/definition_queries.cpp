/*
 * Answers questions about an entity by reading the diagram and the links around it. Counting
 * connectors needs the model layer as current drawing, which a scoped object arranges and undoes.
 * The stock kind question is settled by trial: the entity takes the new kind for a moment, the
 * flows at its ends are judged, and the old values go back.
 */
#include "diagram/objects/definition_queries.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"

#include <cstring>
#include <initializer_list>

Model_Layer_Made_Current::Model_Layer_Made_Current()
{
    // Only a push that succeeded is noted, so the destructor never pops a drawing that this object
    // did not push. Without a current Model the current drawing stays as it was.
    Simulation_Handle sim = current_simulation_model();
    if (sim && (**sim).model)
        pushed = push_drawing_model(model_layer_drawing((**sim).model));
}

Model_Layer_Made_Current::~Model_Layer_Made_Current()
{
    if (pushed)
        pop_drawing_model();
}


SInt16 count_incoming_connectors(SInt16 entity)
{
    Model_Layer_Made_Current layer;
    SInt16 object = model_object_of(entity);
    diagram_struct *o = object_record(object);
    if (!o || !o->attachments)
        return 0;
    SInt16 count = 0;
    for (SInt16 i = 0; i < o->attach_count; ++i) {
        // Looked up again on each turn, so that no record pointer is held across the calls in the
        // loop.
        o = object_record(object);
        SInt16 c = reinterpret_cast<SInt16 *>(*o->attachments)[i];
        diagram_struct *r = object_record(c);
        // The attachments can also name connectors that leave the object; only those whose target
        // is this object count.
        if (!r || !kind_in(r->kind, kConnectorKinds) || r->entity_index != object)
            continue;
        // Back along a chain of connectors to the object the information comes from.
        SInt16 from = r->source_index;
        // The guard allows at most as many steps as there are slots, so a chain that leads back
        // into itself still ends.
        for (SInt32 guard = object_slot_end(); guard > 0 && object_kind_in(from, kConnectorKinds); --guard)
            from = object_record(from)->source_index;
        if (object_kind_in(from, kContainerKinds) && !is_expanded_container(from))
            continue;
        ++count;
    }
    return count;
}

bool stock_kind_allowed(SInt16 entity, UInt8 kind)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !is_stock_kind((**e).kind) || !is_stock_kind(kind))
        return false;
    UInt8 old_kind = (**e).kind;
    if (old_kind == 'A' && kind != 'A') {
        LIST *members = container_member_entities(entity);
        bool holds = members && list_first(members) != list_end(members);
        // The list is disposed before the decision, so neither way out leaks it.
        list_dispose(members);
        if (holds)
            return false;
    }
    if (kind == 'A' && !entity_not_in_container(entity))
        return false;
    // From here the entity itself is altered, so the limits are saved first and no path may return
    // before they are restored.
    double saved[kStockParamCount];
    std::memcpy(saved, (**e).stock_params, sizeof saved);
    (**e).kind = kind;
    if (kind == 'l')
        for (int p : {kParamCapacity, kParamInflowLimit})
            (**e).stock_params[p] = plus_infinity();
    bool allowed = true;
    for (SInt16 i = 0, n = count_in_links(entity); allowed && i < n; ++i) {
        SInt16 flow = in_link_at(entity, i);
        // The flow's other end may be open; it is then passed as kNoIndex, and the answer '?'
        // still means refusal.
        SInt16 source = count_in_links(flow) > 0 ? first_in_link(flow) : kNoIndex;
        allowed = pipe_flow_kind(source, flow, entity) != '?';
    }
    for (SInt16 i = 0, n = count_out_links(entity); allowed && i < n; ++i) {
        SInt16 flow = out_link_at(entity, i);
        SInt16 target = count_out_links(flow) > 0 ? first_out_link(flow) : kNoIndex;
        allowed = pipe_flow_kind(entity, flow, target) != '?';
    }
    // Reached for a refusal too, because the loops stop through the flag and do not return.
    e = entity_at(entity);
    (**e).kind = old_kind;
    std::memcpy((**e).stock_params, saved, sizeof saved);
    return allowed;
}
