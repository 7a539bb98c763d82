// Stock routines that other parts of the program call besides the stock dialog: the circular
// inflows of a stock, the time parameters of conveyors and ovens that are also the constant
// equation of one of their outflows, and the flow networks inside a container stock 'A' (the sum
// of a network's stocks and the rebinding of the container's flows to a network). Whether a
// stock is fed from a conveyor or an oven upstream is has_l_or_z_stock_upstream of the store.
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

#include <string>

// Every defined in-link of the entity that lies on a circular connector path becomes undefined.
void undefine_circular_inflows(SInt16 entity);
// When the time-carrying outflow does not vary (the primary outflow of a conveyor, the first of
// an oven), the value becomes the stock's time parameter and that outflow's constant equation.
void set_l_stock_outflow_constant(SInt16 entity, double value);
void set_z_stock_outflow_constant(SInt16 entity, double value);

// The sum text of the network around the entity ("a + b + c"); empty when a biflow of it has no
// target or one of its stocks fails the inflow rule. *too_large (when given) tells that the
// names did not all fit.
void aggregate_equation_text(std::string &buffer, SInt16 entity, bool *too_large = nullptr);
// Appends the names of the plain stocks of a LIST of entity indexes, joined by " + ", stopping
// before a name that would not fit an equation's 2000 characters with its " + " and the
// terminator; the text never ends in " + ". False when a name was left out.
bool append_network_stock_names(std::string &buffer, const LIST *entities);
// The container stock's flows follow its network: with a new first input (or none), unless
// `keep`, the inputs its outflows no longer read and the previous network's source-less 'r'
// flows are cut loose under fresh names; the previous network's flows take their cloud kind and
// become undefined; the new network's flows take their cloud kind and are compiled (a flow with
// connectors of its own is told of and stays undefined).
void rebind_aggregate_network(SInt16 stock, SInt16 previous, bool keep);
