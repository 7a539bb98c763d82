// Groups of devices and the disabled state. A master (a slider that lists links, a box switch
// with its group flag) keeps a list of variables on its diagram object; each listed variable's
// device in the current Act is a member that names the master. While a run covers only some
// sectors, a device whose variable lies outside them is marked disabled, drawn dimmed and
// refuses clicks. The module keeps the lists in order when members leave and computes the
// disabled flag of every device kind.
#pragma once

#include "interface/devices/common/device_records.h"
#include "toolbox/quickdraw/port.h"

// --- The link list of a master (its object's reference list and count) ---
Handle device_links(SInt16 object); // a 'J' or 'W' of the current drawing; null when empty
Handle device_links_in(Drawing_Handle drawing, SInt16 object);
SInt16 device_link_count_in(Drawing_Handle drawing, SInt16 object);
Model_Index device_link_at(Drawing_Handle drawing, SInt16 object, SInt16 position); // none past the end
// Stores a list (null or a handle of `count` references) on the object, marking the document changed.
void set_device_links_in(Drawing_Handle drawing, SInt16 object, Handle list, SInt16 count);
// Removes the entry at `position` (a negative one changes nothing); an emptied list is disposed
// and null comes back, otherwise the shrunk list.
Handle remove_link_entry(SInt16 position, SInt16 *count, Handle list);

// --- Members and masters ---
bool device_has_link(SInt16 object);       // a live 'J' or 'W' that names a valid master
SInt16 linked_device_of(SInt16 object);     // the master's index in the current drawing, -1
// The interface object that drives a variable in the current Act; none without one.
Model_Index device_of_variable(SInt16 entity);
// The kind letter of that object; 0 without one.
UInt8 kind_driving_variable(SInt16 entity);
// The current Act's map loses the variable's entry (its object is left alone).
void unlink_variable_controller(SInt16 entity);
// A variable whose equation stopped being constant loses the knob, button or switch that drove
// it; a slider or list input device keeps its link.
void drop_varying_controller(SInt16 entity);
// The current Act links the variable to an object and its equation is constant.
bool variable_controlled_and_constant(SInt16 entity);
// Detaches a member from its master: the master's list loses the member's variable and the
// group is laid out again (a switch group turns its default member on when the member was on).
void unlink_device(Drawing_Handle drawing, SInt16 object);
// A master going away takes its members with it (their objects deleted, their map entries
// removed); a member leaves its group (unlink_device). What deleting a device calls first.
void delete_group_members(Drawing_Handle drawing, SInt16 object);
// After a master's list was edited: the members of variables no longer listed are deleted.
void remove_dropped_links(SInt16 device, Handle old_list, SInt16 old_count, Handle new_list, SInt16 new_count);
// The listed variables' constants (or current values when not constant) summed.
double sum_linked_values(SInt16 count, Handle list);
// The delete tool's hover highlight on a knob, slider, switch or flash indicator of the drawing
// and, for a slider or switch, on the device of every valid variable it lists: what deleting it
// takes away.
void hover_device_group(bool on, Drawing_Handle drawing, SInt16 object);
// A switch of the current drawing passes its new colour to the devices of the variables it lists.
void colour_switch_members(SInt16 object, SInt16 colour);

// --- The disabled state under sector runs ---
bool sector_runs_on();
// Recomputes the disabled flag of the device that drives the entity; redraws it when asked and
// the flag changed (or always with `force`). Answers whether the flag changed.
bool recompute_entity_device_state(SInt16 entity, bool redraw, bool force);
void update_all_device_states(bool force);
void update_device_disabled(Drawing_Handle drawing, SInt16 object);
void update_group_disabled(Drawing_Handle drawing, SInt16 master_index);
// What the sector-run dialog and buttons set on a sector's switch.
void set_sector_switch_state(Handle switch_record, bool disabled, bool active);
// Greys the rectangle (every other pixel cleared) when the device is disabled, or is a sector
// switch while sector runs are off.
void dim_device_rect(const Rect &r, SInt16 object, const Slider_Type &record);
