// What the definition routines ask of the diagram about connectors and stock kinds: the
// connectors drawn into a variable and which stock kinds a stock may take where it stands (the
// container questions they ask come from containers.h and container_rules.h). All of them read the
// model layer of the current Model.
#pragma once

#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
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

// Connectors that end at the entity's object, followed back through chains of connectors,
// those drawn from a compressed container apart.
SInt16 count_incoming_connectors(SInt16 entity);
// Whether stock `entity` may take stock kind `kind` where it stands: every flow at its ends must
// still be a flow the connection rule allows (a conveyor tried without its limits), an 'A' needs
// an object outside containers, and an 'A' that holds members keeps its kind. The entity is left
// as it was.
bool stock_kind_allowed(SInt16 entity, UInt8 kind);
