// The record that sliders 'J' and knobs '@' (and switches, flash indicators and value displays)
// keep as their kind record: named accessors over the stored fields of Slider_Type, the defaults
// of a new device, the record of a live object, the kinds of variable a device may not drive,
// binding a device to a variable, and Restore, which puts a changed device back to its variable's
// own value.
#pragma once

#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <cstddef>

struct Kit_Dialog;
struct Kit_User_Item;

// --- Fields by name (the record's stored layout is fixed by its stream form) ---
inline double &min_value(Slider_Type &r) { return r.value_0; }
inline double &max_value(Slider_Type &r) { return r.value_8; }
inline double &device_value(Slider_Type &r) { return r.value_16; }
inline double &home_value(Slider_Type &r) { return r.value_24; }
inline double &pulse_left(Slider_Type &r) { return r.value_32; } // exactly -1.0: no pulse pending
inline SInt16 &pulse_mode(Slider_Type &r) { return r.value_40; }   // 0 hold, 1 one time unit, 2 one DT
inline SInt16 &aux_code(Slider_Type &r) { return r.value_42; }
inline SInt16 &position(Slider_Type &r) { return r.value_44; }     // thumb offset, or knob angle
inline SInt16 &user_changed(Slider_Type &r) { return r.value_46; }
inline Model_Index &bound_variable(Slider_Type &r) { return r.variable; }
inline UInt8 &active(Slider_Type &r) { return r.bytes_56[0]; }
inline SInt16 &step_digits(Slider_Type &r) { return r.value_60; }  // 1 no rounding, else 10^(n-6)
inline SInt8 &display_exponent(Slider_Type &r) { return reinterpret_cast<SInt8 &>(r.bytes_62[0]); }
inline SInt8 &display_decimals(Slider_Type &r) { return reinterpret_cast<SInt8 &>(r.bytes_62[1]); }
inline UInt8 &disabled(Slider_Type &r) { return r.bytes_62[2]; }
inline UInt8 &group_mark(Slider_Type &r) { return r.bytes_62[3]; }
inline UInt8 &lists_links(Slider_Type &r) { return r.bytes_62[4]; }
inline UInt8 &show_range(Slider_Type &r) { return r.bytes_62[5]; }
inline double &base_value(Slider_Type &r) { return r.value_68; }
inline Handle &change_log(Slider_Type &r) { return r.log_condn; }
inline Handle &jump_place(Slider_Type &r) { return r.play_where; }
inline Model_Index &holder(Slider_Type &r) { return r.place_88; }
inline Model_Index &master(Slider_Type &r) { return r.place_96; }

constexpr double kNoPulse = -1.0;

// --- Creating and freeing ---
// The defaults of a new device record; home value 1 when the record already lists links.
void slider_defaults(Slider_Type *record);
// The defaults, and the owner's value field shown again.
void init_slider_info(Slider_Type *record, SInt16 owner);
// The constructor's call for a new object: sliders and knobs get their defaults.
void init_object_device_record(SInt16 object);

// The working record a settings dialog edits: a copy of `record` (its handles shared with the
// original, which keeps them until the dialog writes back); without a record, the defaults of a
// new value display for an 'R' object or a new flash indicator (no code shown) for a 'Z' object;
// null otherwise or when memory fails.
Handle copy_device_record_for_dialog(Handle record, SInt16 object);
// Opens the settings dialog of a device of the current drawing (its user items on the kit) inside
// a modal bracket, with the dialog's reference constant the object and *copy the working record
// made from the device's own; null, the bracket closed and nothing left open, when either fails.
DialogPtr open_device_dialog(Kit_Dialog *kit, SInt16 dialog_id, const Kit_User_Item *items, size_t count,
                             SInt16 object, Handle *copy);

// --- Queries that never fail (null, 0 or false for an absent object or record) ---
Slider_Type *device_record(SInt16 object); // a live '@' or 'J' of the current drawing
Slider_Type *device_record_in(Drawing_Handle drawing, SInt16 object);
bool slider_active_in(Drawing_Handle drawing, SInt16 object);
Model_Index slider_entity_ref(Handle slider_record);
bool device_has_master(SInt16 object);
bool device_lists_links(SInt16 object);
bool value_field_shown(SInt16 object);
void set_value_field_shown(SInt16 object, bool shown);
// The bound variable's entity when it is a live entity of its model; null otherwise.
struct entity_struct *device_entity(const Slider_Type &record);
bool device_variable_valid(const Slider_Type &record);
bool device_variable_is_stock(const Slider_Type &record);
bool device_variable_constant(const Slider_Type &record);

// True for the kinds whose variable an input device may not drive.
bool kind_refuses_device_link(UInt8 kind, SInt16 entity);

// --- Binding ---
// Binds the current drawing's slider or knob to the current model's entity: the record names it,
// the device is active, the current Act links the two, and the device takes the variable's value.
// False when the object, the entity or the link is refused.
bool bind_device(SInt16 object, SInt16 entity);
// An entity is going away: every device of both layers that names it is unbound.
void unbind_devices_of(SInt16 entity);

// --- Restore ---
void restore_device_value(SInt16 object);
// Restores (or with `probe` only finds) the changed, active, free devices of one kind letter.
bool restore_devices_of_drawing(Drawing_Handle drawing, UInt8 kind, bool probe);
