// The defined status of variables: the one place that writes an entity's defined flag after a
// definition changed, and keeps what follows from it: the defined flag of the arrayed entity an
// element belongs to, the model's all-defined byte, the redraw of the entity's objects, and the
// status of a compressed container that holds the entity. The all-defined byte is kept by a count
// of the undefined entities, so that defining one variable after another stays linear.
#pragma once

#include "toolbox/types.h"

// Records `flag` as the entity's defined status (0 not defined; for containers, status bits)
// and everything that follows from it. A flag equal to the stored one still walks up into a
// compressed container around the entity and recomputes its status. Invalid indexes do nothing.
void set_entity_status_flag(SInt16 entity, SInt16 flag);

// The number of live entities of the current model whose defined flag is 0, as the all-defined
// byte sees it (tests and the benchmark).
SInt32 undefined_entity_count();
