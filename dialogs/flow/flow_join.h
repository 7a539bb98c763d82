// What a flow's definition owes the stock that has just taken one of its free ends in place of a
// cloud: an outflow of a conveyor or an oven takes the stock's parameter as its constant rate,
// the flow takes the stock's units per time unit (unless it was defined and the stock became its
// sink), it becomes the kind the connection needs and is compiled again, and the conveyors a queue
// feeds are marked.
#pragma once

#include "toolbox/types.h"

// `at_sink`: the stock became the flow's sink (else its source); `flow_defined`: the flow's
// defined status before the drop.
void stock_joined_flow(SInt16 stock, SInt16 flow, bool at_sink, bool flow_defined);
