// The inputs of a variable as the definition dialogs list them and the equation compiler allows
// them: the variables whose connectors end at its object (grouped and sorted by name), the
// stocks a container's flows may add up, whether a connector already runs between two
// variables, and the sort of entity indexes by display name.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <vector>

// Input lists are handles of 16-bit entity indexes with a separate count; null and 0 for none.
// The caller disposes the handle.
//
// The variables whose connectors end at the entity's model-layer object, in attachment order,
// each following a chain of connectors back to where the information comes from (a connector
// from a container through its companion left out): first those of other kinds, then flows,
// converters without a graph and converters with one, each group by name. A variable connected
// twice is listed twice. Without memory for an entry, alert 741 tells it and the walk goes on.
void collect_entity_inputs(SInt16 entity, Handle *inputs, SInt16 *count);
// The inputs of an 'r' flow or a flow in a container's chain: for an 'r' flow with a source, the
// network its source adds up (or the complete networks of the source's members that pass the
// inflow rule); for an 'r' flow without one, the in-links of its container; by name.
void collect_flow_chain_inputs(SInt16 entity, Handle *inputs, SInt16 *count);
// The inputs the compiler allows when it is given no list (the compiler model's entry): the
// flow-chain inputs of an 'r' flow or a chain flow, else the connected variables.
short collect_inputs_for_compiler(short entity, Handle *inputs);

// True when a connector runs from a's object (or one of its aliases) to b's.
bool objects_connected(SInt16 a, SInt16 b);
bool connector_reaches(SInt16 from_object, SInt16 to_object);

// The entity's own input list (what its compiled equation reads) and its equation text; empty
// for an invalid index.
std::vector<SInt16> entity_input_list(SInt16 entity);
std::string entity_equation_text(SInt16 entity);

// Sorts the first `count` entity indexes of the handle by display name (upper-cased, by the
// platform's text comparison).
void sort_entity_indices_by_name(Handle indexes, SInt16 count);
