// The rules a flow between two ends must obey: by the kinds of the ends (stocks 's', 'A', the
// discrete stocks 'l', 'q', 'z', clouds), the flows each end already has, the inputs of the
// flow's equation, a conveyor sink's limits, array dimensions, container levels and the chains
// inside containers. The pipe tool asks pipe_connection_allowed on every mouse move, drags of
// pipe ends ask it again, and the stock dialog offers only the kinds kind_change_allowed passes.
// Entity indexes are those of the current model; -1 is a cloud end (or a flow not yet made).
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

// adding: 1 the flow becomes an outflow of the source, 2 an inflow of the sink, 0 an existing
// connection tested again.
enum : SInt16 { kRetest = 0, kAddingOutflow = 1, kAddingInflow = 2 };

// Whether a flow may run from source to sink. Any kind letter the test sets for a while is put
// back before it answers.
bool flow_connection_rule(SInt16 source, SInt16 flow, SInt16 sink, SInt16 adding);
// The chain test of a stock inside a container: the chain it starts (as source) or ends is open
// at the side it needs.
bool flow_chain_rule(SInt16 stock, bool as_source);
// The walk callback of flow_chain_rule: appends the entity to the LIST at *data.
SInt16 collect_chain_entity(SInt16 entity, void *data);
bool is_aggregate_entity(SInt16 entity);
bool in_links_contain(SInt16 entity, SInt16 owner);
bool out_links_contain(SInt16 entity, SInt16 owner);

// Whether a pipe may join source and sink at container level `level` (the depth of both ends).
bool pipe_connection_allowed(SInt16 source, SInt16 flow, SInt16 sink, bool moving, SInt16 level);
// Whether the stock may become `kind` ('?': stay as it is) with all its flows still allowed.
// The entity is left exactly as it was, whatever the answer.
bool kind_change_allowed(SInt16 entity, UInt8 kind);
