// The options of a flow in the flow definition dialog and their storage in the entity: the unit
// conversion (none, a constant, or another variable, also element by element), the outflow
// order, a conveyor leak's leakage on a slider with its two options, the condition inputs of
// conveyor and oven outflows, the element pairs, and the store that OK and the graph button run
// (options, kind, equation text and the checks on its constant). A snapshot of every option
// field the store writes lets Cancel put them back.
#pragma once

#include "store/model/subscripts.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// --- Loading and storing ---
void load_flow_definition();
// True when everything was stored and the equation compiled.
bool store_flow_options(SInt16 flow, UInt8 kind_letter, bool uniflow_on, bool biflow_on);
// Item 57 or 63 with message 48 or 49 of list 1000; false after showing the error.
bool store_input_reference(SInt16 flow, SInt16 item, SInt16 message);

// --- References to variables ---
// The text names a variable (an element or, with "*", the whole array, *subscripts then its sets
// with -1 for each "*"; the caller disposes them), or may be a number (*entity -1). False with
// *message the item of list 1000 to show.
bool parse_entity_reference(const std::string &text, SInt16 *entity, Subscript_List *subscripts, SInt16 message,
                            SInt16 *shown_message);
// The entity, or the arrayed entity it is an element of, is among the dialog's inputs.
bool is_listed_input(SInt16 entity);
// Each element of an arrayed flow refers to the matching element of `referenced` (the variable
// itself when it is not arrayed): code 38 the conversion, 57 the condition, 63 the second one.
void store_element_references(SInt16 flow, SInt16 code, SInt16 referenced, Subscript_List subscripts);
// At least one in-link and one out-link.
bool flow_has_both_ends(SInt16 entity);

// --- The order option and texts ---
SInt16 outflow_order_position(SInt16 flow);
SInt16 inflow_order_position(SInt16 flow);
void setup_flow_order_option(DialogPtr dialog, SInt16 flow);
void show_flow_order_labels(DialogPtr dialog, SInt16 flow);

// --- Leakage ---
void setup_leak_options(DialogPtr dialog, SInt16 flow);
void slider_bar_click(ControlHandle control, SInt16 part);
void draw_leak_slider_value(DialogPtr dialog, SInt16 item);
void cb_draw_slider_value(DialogPtr dialog, SInt16 item);
// The leakage value the slider stands for.
double leak_value_from_slider(SInt16 flow, ControlHandle slider);

// --- Condition inputs ---
void setup_condition_input_option(DialogPtr dialog, SInt16 flow);
void setup_second_condition_input(DialogPtr dialog, SInt16 flow);
void show_second_condition_field(DialogPtr dialog);
void toggle_condition_box(DialogPtr dialog, SInt16 item);

// --- The unit conversion box ---
void conversion_box_click(DialogPtr dialog);

// --- What Cancel gives back ---
struct Flow_Option_Fields {
    SInt16 entity = -1;
    UInt8 kind = 0;
    SInt16 option_a = -1, option_b = -1, options = 0, conversion_mode = 0, flags = 0;
    double leak = 0, conversion_value = 0;
};
struct Flow_Option_Snapshot {
    std::vector<Flow_Option_Fields> flows; // the flow and its elements
    SInt16 source = -1;
    double time_value = 0, oven_time = 0; // the source stock's +208 and +224
    SInt32 flagged_count = 0;
};
Flow_Option_Snapshot take_flow_option_snapshot(SInt16 flow);
void restore_flow_option_snapshot(const Flow_Option_Snapshot &snapshot);
