// The ends of pipes and what a flow owes them: the object at each end of a pipe (a stock, a
// container, a process frame or the cloud attached there), the array shape a flow takes from its
// ends (one- or two-dimensional, or none when the ends cannot be combined), the links of each flow
// element to the matching elements of its ends, the settings and kinds a flow hands to its
// elements, and the naming ties that a new link cuts (a container's outflow, a source-less 'r'
// flow, the chains inside a container). Entity indexes are those of the current model, objects
// those of the current drawing; invalid indexes make every routine do nothing and the end
// queries answer -1.
#pragma once

#include "store/model/reference.h"
#include "store/model/subscripts.h"
#include "toolbox/types.h"

// What the re-binding asks of the definition dialogs (null: nothing happens).
struct Flow_Binding_Hooks {
    // Writes the entity's name with the set names of `list` into its dependents' equations.
    void (*rename_in_dependents)(SInt16 entity, Subscript_List list);
    // A flow that has just become arrayed loses the slider, knob or graphical input driving it.
    void (*drop_controller_link)(SInt16 entity);
    // After a rename: a source-less 'r' flow takes its name after the variable it follows, and
    // the inputs an 'r' flow with sources no longer reads take names after it.
    void (*rename_r_flow)(SInt16 flow);
    void (*refresh_r_flow_inflows)(SInt16 flow);
    // A stock took a flow's free end (the sink when `at_sink`): the flow's constants, units, kind
    // and status follow; `flow_defined` is the flow's defined status before.
    void (*stock_joined_flow)(SInt16 stock, SInt16 flow, bool at_sink, bool flow_defined);
};
Flow_Binding_Hooks &flow_binding_hooks();
void reset_flow_binding_hooks();

// --- Pipe ends ---
// The object at the start (end) of a pipe: a model flow's source (sink) object, else the cloud
// there; a process-layer pipe's +22 (+34) object; -1 for other objects.
SInt16 pipe_source_object(SInt16 pipe);
SInt16 pipe_sink_object(SInt16 pipe);
// The cloud at one end (0 start, 1 end) of a model flow's pipe that has no stock there; the one
// attached last when there are several; -1 none.
SInt16 pipe_end_cloud(SInt16 pipe, SInt16 end);

// --- Array shape from the ends ---
// Gives the flow the dimensions its ends call for (or drops its array when they cannot be
// combined, leaving it not defined); an unchanged shape changes nothing.
void rebind_flow_ends(SInt16 flow);
// rebind_flow_ends for each inflow, then each outflow, of a stock.
void rebind_entity_flows(Model_Index stock);
// While a deletion is being undone, a flow that becomes arrayed leaves its dependents' texts.
void set_deletion_undo_active(bool on);
bool deletion_undo_active();

// --- Element links ---
// Links one element of an arrayed flow to the elements of the flow's ends that its tuple names
// (only toward `partner` unless it is -1).
void relink_flow_element(Model **model, SInt16 flow, SInt16 element, SInt16 partner);
void relink_flow_elements(SInt16 flow, SInt16 partner);
// Cuts the element-to-array links of an arrayed entity and links its arrayed partners' elements
// again toward it.
void unlink_entity_partners(SInt16 entity);

// --- Settings and kinds of flow elements ---
void refresh_flow_element_kinds(SInt16 flow, bool align);
void copy_flow_settings_to_elements(SInt16 flow);
void share_array_mode_with_outflows(Model_Index stock, bool undefine);

// --- Naming ties ---
// Run for both entities whenever a link between them is added.
void refresh_link_names(SInt16 entity);
// The input leaves the entity's inputs and takes a fresh default name.
void unlink_and_rename_input(SInt16 entity, SInt16 input);

// Fills the store's and the diagram's entries this module answers.
void install_flow_binding();
