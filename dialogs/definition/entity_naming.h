// Names that follow the links of variables: an 'r' flow named after the variable it follows, the
// inputs a flow no longer reads renamed after it or given fresh default names, names shown with
// their element suffixes, the subscripted name written into dependents' equations, the inflow
// rule by which a stock inside a container may take part in a flow chain, and the units an array
// shares or a stock's flows derive. Invalid indexes make every routine do nothing.
#pragma once

#include "store/containers/list.h"
#include "store/model/subscripts.h"
#include "toolbox/types.h"

#include <string>

// --- Derived and default names ---
// `wanted` when the name rule accepts it for `entity`; otherwise `wanted` (cut so that the
// suffix fits the name limit) followed by "_N", N counting on from a "_N" the name already ends
// in, else from 2. Empty when no number up to the search's bound is accepted.
std::string unique_derived_name(const std::string &wanted, SInt16 entity);
// The next default name ("Noname_N"), raising the model's default-name counter.
std::string next_default_name();
// Renames the object of `entity` in the model layer, redrawing it before and after.
void rename_entity_object(SInt16 entity, const std::string &name);

// --- Flows and their inputs ---
void name_flow_after_input(SInt16 flow);  // "%s'" of its first input's name
// Inputs a flow no longer reads take the flow's name and primes. Read are the connected inputs
// and, for an 'r' flow with a source, the network its sum is chosen from.
void rename_stale_inputs(SInt16 flow);
bool not_an_input_of(SInt16 entity, SInt16 candidate); // not among its collected inputs
bool cut_loose_from(SInt16 flow, SInt16 input); // neither connected nor (for an 'r' flow) in its network
SInt16 first_input_of(SInt16 entity);     // its first collected input, -1 when none
void detach_r_flow_from_entity(SInt16 flow);
void detach_stale_inputs(SInt16 flow);    // the inputs it no longer reads, with default names
void detach_and_rename_entity(SInt16 owner, SInt16 entity);

// --- Names with element suffixes ---
// Into `out` (256 bytes), the entity's name with line breaks as '_', fitted to `width` pixels of
// the current port (-1: not shortened). Mode 0 the name; mode 1 the name and the bracketed set
// names of `list`, each taking an equal share of the width; mode 2 the name and "[*]" for one
// dimension, "[*,*]" for two, nothing for any other count.
void entity_display_name_with_elements(SInt16 entity, SInt16 mode, Subscript_List list, SInt16 width, char *out);
// Writes the entity's name with the set names of `list` into every dependent's equation and
// marks each dependent not defined.
void rename_in_dependents(SInt16 entity, Subscript_List list);
// The step every definition dialog takes when a plain entity has just become an array over
// `list`: its elements share its one graph, its links to tables, pads and interface objects and
// its controller link are dropped, and its dependents name it with the sets of `list` and are
// marked not defined (rename_in_dependents).
void entity_became_arrayed(SInt16 entity, Subscript_List list);

// --- The inflow rule of stocks in containers ---
bool stock_inflow_rule(SInt16 entity);
bool all_entities_pass_inflow_rule(const LIST *entities); // a LIST of entity indexes

// --- Units ---
// Elements and their arrayed entity share one units record (the arrayed entity's own field is
// the caller's).
void share_units_with_elements(SInt16 entity, Handle units);
// The units of a flow of a stock with `units`: the stock's units per time unit, the library's
// named unit when one is equal; null for null.
Handle flow_units_from_stock_units(Handle units);
