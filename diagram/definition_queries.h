// What the definition routines ask of the diagram about containers, connectors and stock kinds:
// whether a variable lies outside containers, the members of a container, the connectors drawn
// into a variable, whether an 'r' flow fills from a container stock, and which stock kinds a
// stock may take where it stands. All of them read the model layer of the current Model.
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

// Makes the model layer of the current Model the current drawing while it lives.
struct Model_Layer_Made_Current {
    bool pushed = false;
    Model_Layer_Made_Current();
    ~Model_Layer_Made_Current();
    Model_Layer_Made_Current(const Model_Layer_Made_Current &) = delete;
    Model_Layer_Made_Current &operator=(const Model_Layer_Made_Current &) = delete;
};

// True when the entity's model-layer object is not inside a container (or it has none).
bool entity_not_in_container(SInt16 entity);
// A new LIST of the entities (16-bit indexes) of the members of container entity `container`
// ('A' or 'S'), aliases skipped; null when it has none. The caller disposes it.
LIST *container_member_entities(SInt16 container);
// Connectors that end at the entity's object, followed back through chains of connectors,
// those drawn from a compressed container apart.
SInt16 count_incoming_connectors(SInt16 entity);
// True for an 'r' flow whose source (first in-link) is a container stock 'A'.
bool r_flow_from_aggregate(SInt16 entity);
// Whether stock `entity` may take stock kind `kind` where it stands: every flow at its ends must
// still be a flow the connection rule allows (a conveyor tried without its limits), an 'A' needs
// an object outside containers, and an 'A' that holds members keeps its kind. The entity is left
// as it was.
bool stock_kind_allowed(SInt16 entity, UInt8 kind);
