// The arithmetic around a slider's or knob's value: thumb position and knob angle to value and
// back, rounding to the device's step with its display text, the range-based text, the decimal
// exponent and decimals of shown numbers, the value the running model takes (with pulses), and
// the engine's questions about driving devices.
#pragma once

#include "interface/devices/common/device_records.h"

#include <string>

// --- Thumb travel and knob angles ---
SInt32 thumb_travel(); // window pixels at the current zoom: scaled 108 minus scaled 8
// Thumb offset for a value: truncated (or rounded after a drag); 0 for an empty range.
SInt16 thumb_position_for(const Slider_Type &r, double value, bool rounded = false);
// Angle (0 up, clockwise) of a value: the range runs from 225 through 0 to 135.
SInt16 knob_angle_for(const Slider_Type &r, double value);
// Sweep (0..270) of an angle, with the dead zone taken to the nearer end.
SInt16 knob_sweep_of_angle(SInt16 angle);
// Position or angle to value: rounded, stored, and the pulse started unless in a group.
void device_value_from_position(Slider_Type *r, bool knob, SInt16 position_or_angle);
void start_device_pulse(Slider_Type *r);

// --- Rounding and texts ---
// mode 1 up, -1 down, 0 nearest; the text is the shown form (scaled by the display exponent).
double round_device_value(const Slider_Type &r, double value, std::string *text, SInt16 mode);
std::string format_value_plain(double value, SInt16 decimals);
std::string format_device_value(const Slider_Type &r, double value);
double scale_by_exponent(double value, SInt16 exponent);
SInt16 compute_display_exponent(double min, double max, SInt16 width);
SInt16 choose_display_decimals(double min, double max, SInt16 step_digits, SInt16 exponent, bool grouped);
// Exponent and decimals recomputed from the record's range.
void update_display_scale(Slider_Type *r);

// --- The running model ---
// The value the model takes now; advances the pulse by the run phase and ends it at home.
double device_value_for_model(Drawing_Handle drawing, SInt16 object);
// Stores the value, moves the thumb or the pointer, invalidates what changed.
void set_slider_value(Drawing_Handle drawing, SInt16 object, double value);
double slider_value_in(Drawing_Handle drawing, SInt16 object);
// The evaluator's questions: whether an active interface object drives the entity now, and its
// value. No device drives a variable that the sensitivity set-up varies while the set-up is on:
// each run of the set takes its own value.
bool varied_by_sensitivity_runs(SInt16 entity);
bool device_drives_entity(SInt16 entity);
double driving_device_value(SInt16 entity);
// Whether both answers hold while the devices' change count stands (and, *watch set, while that
// entity's value stays): false while the driving device's pulse runs.
bool device_answer_steady(SInt16 entity, SInt16 *watch);
