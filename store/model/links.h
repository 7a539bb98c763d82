// The flow network of a model: each flow names its source and target stock in its link lists,
// each stock the flows that fill and drain it. This module removes links, decides which kind of
// flow a pipe between two ends must be, names the roles of a discrete stock's outflows, tests
// whether a flow's rate can change, numbers default names, walks the network and builds the flow
// chains, iterates chains of container flows 'r', and makes the cloud that ends a pipe. All of it
// reads the entity table of the current Simulation_Model; indices are 16-bit, -1 means none.
#pragma once

#include "store/containers/list.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

// Link lists
// Removes `entity` from the in-links (out-links) of `index`; answers its former position, or -1
// when the list is empty or does not hold it.
SInt16 remove_in_link(SInt16 entity, SInt16 index);
SInt16 remove_out_link(SInt16 entity, SInt16 index);
// Appends `entity` to the in-links (out-links) of `index`; false when memory fails.
bool add_in_link(SInt16 index, SInt16 entity);
bool add_out_link(SInt16 index, SInt16 entity);
SInt16 first_in_link(SInt16 index);  // -1 when none
SInt16 first_out_link(SInt16 index); // -1 when none
// The i-th in-link (out-link) of an entity, -1 when there is none; the counts, 0 for none.
SInt16 in_link_at(SInt16 index, SInt16 i);
SInt16 out_link_at(SInt16 index, SInt16 i);
SInt16 count_in_links(SInt16 index);
SInt16 count_out_links(SInt16 index);
UInt8 entity_kind(SInt16 index);     // 0 for an invalid index

// The kind letter of the flow that a pipe from `source` through `flow` to `target` must be
// (-1 for a cloud end, or for a new flow), or '?' when the connection is not allowed.
UInt8 pipe_flow_kind(SInt16 source, SInt16 flow, SInt16 target);

// Outflow roles: the main and the second outflow (of a conveyor: its m and k flows).
SInt16 primary_out_link(SInt16 index);
SInt16 secondary_out_link(SInt16 index);

// Whether a value can change during a run: defined, not o or u, not a single constant, not an
// arrayed entity whose elements are all constant.
bool entity_varies(SInt16 index);
bool first_outflow_varies(SInt16 index);
bool primary_outflow_varies(SInt16 index);

// Default names "<prefix><N>": the prefix is string 22 of list 1000 without its placeholder.
// N of a name (compared without regard to case), 0 when the name is not a default name.
SInt32 default_name_number(Handle name, ConstStringPtr prefix);
SInt32 highest_default_name_number(); // over the live entities, 0 when none
// The same for a counted format text, whose last two characters are cut and the rest
// upper-cased in place.
SInt32 highest_name_number_for_prefix(StringPtr format);

// Documentation
bool entity_has_document(SInt16 index);
Handle entity_document_text(SInt16 index); // own text, else the arrayed entity's, else null

// The subscript-matching option of arrayed flows (entity_options bit 1).
bool flow_subscript_option(Model_Index ref);
void set_flow_subscript_option(Model_Index ref, bool on);

// The walk over the flow network. The visitor answers 0 to stop the whole walk, 1 to go on
// through the entity's in-links and out-links, any other value to go on without them. Each
// entity is visited at most once (walk_mark); walks may nest.
using Flow_Visitor = SInt16 (*)(SInt16 index, void *data);
// False when the index is invalid, there is no visitor, or a visitor answered 0.
bool walk_flow_network(SInt16 index, bool clear_marks, Flow_Visitor visitor, void *data);
void clear_walk_marks();

// Flow chains: LISTs of entity indices in walk order, each held in a 32-bit payload (slots of a
// 2-byte payload would not keep the LIST's links aligned); read them with flow_chain_member.
constexpr SInt32 kChainPayloadSize = 4;
SInt16 flow_chain_member(const LIST *chain, SInt32 position); // -1 for a free or bad position
// An entity or object index held in a LIST of 16- or 32-bit payloads; -1 for a bad position.
SInt16 list_index_at(const LIST *list, SInt32 position);
enum : SInt16 {
    kChainAll = 0,        // every member
    kChainStocks = 1,     // stocks only
    kChainSourceFlows = 2, // flows from clouds
    kChainSinkFlows = 3,  // flows to clouds
};
// The chain through `index`, kept only when every member is complete and it runs from a cloud to
// a cloud; null otherwise. The caller disposes it (list_dispose).
LIST *flow_chain_list(SInt16 index, SInt16 mode);
// The stock chains (mode 1) of the entities of a LIST of entity indices (16- or 32-bit payloads),
// each entity in at most one chain; a LIST of chain addresses, or null when the list is empty.
LIST *flow_chains_for_list(const LIST *indices);
void dispose_flow_chains(LIST *chains);
// Whether `index` lies in the chain of `mode` of its container (from the container's first input).
bool in_flow_chain(SInt16 index, SInt16 mode);

// Chains of container flows 'r' (an 'r' flow with in-links aggregates the entities it reads).
struct R_Flow_Iterator {
    SInt32 depth;      // entries on the stack
    SInt32 capacity;   // entries the stack holds; it grows with the chain, so no level is lost
    SInt32 *stack;     // (entity, input position) pairs
    SInt16 last_index; // start of the current traversal, -1 for a new iterator
};
R_Flow_Iterator *new_r_flow_iterator(); // null when memory fails
void dispose_r_flow_iterator(R_Flow_Iterator *iterator);
// The next entity of the chain that starts at `start`, -1 after the last.
SInt16 next_in_r_flow_chain(SInt16 start, R_Flow_Iterator *iterator);
// The next input of an 'r' flow at or after *position (skipping its conversion entity in mode 2),
// advancing *position past it; -1 when there is none.
SInt16 next_r_flow_input(SInt16 flow, SInt16 *position);

// Sources and targets through containers
// The source stock upstream of the entity's in-links: of kind 's' (prefer_stock) or 'q', else
// one of the other kind, else the first source, else -1.
SInt16 upstream_source_of_kind(SInt16 index, bool prefer_stock);
SInt16 resolve_container_flow(SInt16 flow);  // the flow reached through container chains
SInt16 flow_effective_target(SInt16 flow);   // its first out-link, or -1
bool flow_chain_has_source_kind(SInt16 flow, UInt8 kind);
// True when the entity's contained sources hold, or one of its in-links is fed, through its
// chain of 'r' flows, from a conveyor 'l' or an oven 'z'.
bool has_l_or_z_stock_upstream(SInt16 index);

// Editing helpers
// Drops a flow's conversion (recompiling when it named an entity) and redraws the flow.
void clear_flow_conversion(SInt16 index);
// Deletes every member object of a container A or S and drops its member LIST.
void delete_container_members(SInt16 object_index);
// Makes the cloud at one end of a flow's pipe (the target end when at_target); its object index,
// or -1.
SInt16 make_end_cloud(SInt16 flow_object, bool at_target);
