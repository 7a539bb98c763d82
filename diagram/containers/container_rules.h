// The rules that keep containers and the flows around them consistent with the model: the
// definition status of a container's entity, the 'r' flows that fill an aggregate 'A' or stand
// for the variable they follow, the outflows of a container that carry a member's value, the
// three status tests of containers, and the enabling of the menu item that needs plain objects
// in the selection. The definition routines they call come through a hook table that the
// definition subsystem fills; until then each hook answers from the entity's own lists (or, for
// the inflow rule and the walk of moves, lets everything pass).
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

// Container status bits of a container's entity (its status_bits word).
enum : SInt16 {
    kStatusNoInputs = 0x1,
    kStatusChainIncomplete = 0x2,
    kStatusMoreLinksThanSources = 0x8,
    kStatusOutflowMissing = 0x10,
    kStatusMemberUndefined = 0x40,
};

// What the rules ask of the definition dialogs and of moves.
struct Container_Rule_Hooks {
    // Every entity of the LIST (16- or 32-bit entries) passes the stock inflow rule.
    bool (*all_entities_pass_inflow_rule)(const LIST *entities);
    // The entities connected into an entity: a new handle of 16-bit indexes the caller frees.
    void (*collect_entity_inputs)(SInt16 entity, Handle *inputs, SInt16 *count);
    // The walk of moves that a pipe into (mode 1) or out of (mode 0) a container's chain must pass.
    bool (*container_dependency_walk)(SInt16 entity, SInt16 mode);
    void (*change_entity_kind)(SInt16 entity, UInt8 kind);
    // The owner no longer reads the entity, which takes a fresh default name.
    void (*detach_and_rename_entity)(SInt16 owner, SInt16 entity);
    // A source-less 'r' flow lets go of its first input, which takes a fresh default name.
    void (*unlink_and_rename_flow)(SInt16 flow);
    void (*refresh_stock_links)(SInt16 entity);
    SInt16 (*excluded_flow_input)(SInt16 flow); // -1 none
};
Container_Rule_Hooks &container_rule_hooks();
void reset_container_rule_hooks();
// The calls through the table, with their answers while an entry is empty.
bool rule_all_entities_pass_inflow_rule(const LIST *entities); // true
void rule_collect_entity_inputs(SInt16 entity, Handle *inputs, SInt16 *count); // its inputs list
bool rule_container_dependency_walk(SInt16 entity, SInt16 mode);               // true
void rule_change_entity_kind(SInt16 entity, UInt8 kind);                       // the deletion table's, else stores it
SInt16 rule_excluded_flow_input(SInt16 flow); // flow_conversion_input
// The input a flow's definition leaves out of what it carries: the entity its conversion reads
// (conversion mode 2), -1 for any other flow.
SInt16 flow_conversion_input(SInt16 flow);

// --- Container status ---
// Works out and stores the definition status of an 'A' or 'S' container's entity (rebinding the
// flows of its members on the way); 1 when it ends defined, else 0 (also without an entity).
SInt16 container_status_flags(SInt16 index);
// False for a live 'A' whose entity has no inputs, or one of whose chain entities (mode 3 of its
// first input) lacks a container outflow; true otherwise.
bool container_chain_closed(SInt16 index);
// Every member entity is defined and no port circle is among the members.
bool container_members_defined(SInt16 index);
// False for an 'A' with status bits 0-5 set, or, compressed outside the equation view, bit 6.
bool container_status_ok(SInt16 index);

// --- Flows and containers ---
bool contained_sources_check(SInt16 entity); // an in-link of a contained entity in its chain (mode 2)
bool contained_sinks_check(SInt16 entity);   // an out-link in its chain (mode 3)
bool r_flow_from_aggregate(SInt16 entity);   // an 'r' flow whose first source is an 'A'
bool flow_fills_aggregate(SInt16 entity);    // a flow outside containers into an 'A'
SInt16 r_flow_first_input(SInt16 entity);    // a source-less 'r' flow's first input, -1
SInt16 sourceless_r_flow_of_sink(SInt16 flow); // the source-less 'r' flow of the 'A' it fills, -1
// The outflow of the entity's container that reads the entity (which has no dependents and lies
// in the container), its excluded input apart; -1 none.
SInt16 container_outflow_fed_by(SInt16 entity);
bool has_container_outflow(SInt16 entity);

// Works out the container's status and stores it as its entity's defined flag (an 'A' or 'S').
void store_container_status(SInt16 index);
// After a click that changed the drawing, every aggregate of the current drawing stores its
// status again; a click that changed nothing leaves them.
void check_drawing_consistency();
void note_container_edit(); // the drawing changed: the next pass looks again

// --- The plain-selection item ---
// The active object, or one of the selected objects, is none of a sector, a connector, a
// process pipe or a process frame.
bool selection_has_plain_objects();
void adjust_plain_selection_item(); // item 4 of menu 201

// Fills the store's container and 'r'-flow entries.
void install_container_rules();
