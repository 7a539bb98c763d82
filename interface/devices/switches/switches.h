// Switches 'W': a variable switch holds its variable at 1 while on and 0 while off, a sector
// switch puts its sector into the sector run while on, a sensitivity switch turns sensitivity
// runs on and off. A box switch can be a group master that keeps exactly one member on. A switch
// moved away from its default state can come back by itself after a pulse, and Restore brings
// every changed switch back. The switch keeps a device record whose fields it reads in its own
// way (the accessors below); its faces are drawn by switch_faces.
#pragma once

#include "interface/devices/common/device_records.h"

// --- The record as a switch reads it ---
inline double &pulse_type(Slider_Type &r) { return r.value_0; }        // 1.0 one time unit, 2.0 one DT, else hold
inline double &pulse_length_base(Slider_Type &r) { return r.value_8; } // pulse type 2.0 at run start
inline SInt16 &group_flag(Slider_Type &r) { return r.value_40; }       // nonzero on a group master
inline SInt16 &switch_style_code(Slider_Type &r) { return r.value_42; }
inline SInt16 &switch_kind(Slider_Type &r) { return r.value_44; }
inline UInt8 &off_flag(Slider_Type &r) { return r.bytes_56[0]; }      // 1 off (drives 0), 0 on
inline SInt16 &title_flag(Slider_Type &r) { return r.value_60; }      // a group master with a title tab
inline UInt8 &sound_flag(Slider_Type &r) { return r.bytes_62[0]; }

enum : SInt16 { kVariableSwitch = 1, kSectorSwitch = 2, kSensitivitySwitch = 3 };
enum : SInt16 { kBoxSwitch = 2, kLeverSwitch = 3 };
// Appearance codes: 2000 and 2002 show off, 2001 and 2003 on.
enum : SInt16 { kSwitchOff = 2000, kSwitchOn = 2001, kSwitchOffLit = 2002, kSwitchOnLit = 2003 };

// --- Records (null for an object that is not a switch or has no record) ---
Slider_Type *switch_fields(SInt16 object);
Slider_Type *switch_fields_in(Drawing_Handle drawing, SInt16 object);
void init_switch_info(SInt16 object); // the values of a new switch: a lever variable switch
bool is_switch_group(SInt16 object);  // a box master with its group flag
bool switch_is_member(Drawing_Handle drawing, SInt16 object);

// --- State ---
bool switch_active_in(Drawing_Handle drawing, SInt16 object); // off and bound: drives its variable
bool switch_on_in(Drawing_Handle drawing, SInt16 object);     // on and bound
bool switch_shows_on(Drawing_Handle drawing, SInt16 object);  // as drawn, also without a variable
SInt16 switch_appearance(SInt16 object, bool highlight);
// On by default: the variable's equation is the single constant 1.
bool bound_default_on(const Slider_Type &record);
// The listed variable a group turns on by default.
Model_Index group_default_variable(Drawing_Handle drawing, SInt16 master_index);
bool switch_default_on(Drawing_Handle drawing, SInt16 object);

// --- Changing the state ---
// Turns the switch on or off with everything that follows: its variable's driving link, a
// sector's place in the sector run, the group's holder, the device states.
void set_switch_state(Drawing_Handle drawing, SInt16 object, bool on);
void reset_switch_to_default(Drawing_Handle drawing, SInt16 object);
// A group's default member on and the others off.
void select_group_default(Drawing_Handle drawing, SInt16 master_index);
// The value the run takes for the switch's variable; advances the pulse by the run phase.
double switch_value(Drawing_Handle drawing, SInt16 object);
// Restores (or with `probe` only finds) the changed switches of a drawing.
bool restore_switches(Drawing_Handle drawing, bool probe);
// Every sensitivity switch of the drawing follows the sensitivity-run setting again.
void refresh_sensitivity_switches(Drawing_Handle drawing);

// --- What the user does ---
SInt16 place_switch(Point window_point); // the switch tool: a new switch selected there
bool switch_click(SInt16 object, Point where); // true when the click was used
// Follows the mouse on a pressed switch and flips it when the press is accepted.
void toggle_switch(SInt16 object);

// --- Settings (for the settings dialog and the group layout) ---
// Binds a switch of the current drawing to an entity of the current model: variable switches to
// a variable, sector switches to a sector; the current Act links the two and the switch takes
// its default state. False when refused.
bool bind_switch(SInt16 object, SInt16 entity);
// Lays out the members of a group master: one box switch per listed variable, 20 units apart.
void layout_switch_group(SInt16 master_index);
// A pasted group master becomes a plain switch (the loose object of a paste).
void ungroup_pasted_switch(Object_Handle object);
