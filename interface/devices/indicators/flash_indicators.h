// Flash indicators 'Z': a variable's value shown in one of three zones (below the lower
// threshold, between the thresholds, above the upper one), each zone painting one colour code as a
// lamp, a meter face with scale and needle, a digital strip with the value, and a name label.
// Colour code 3 is the alarm: the lamp or meter face blinks every 21 ticks and the indicator's
// alarm sound plays while the value stays in that zone. An on/off switch can turn an indicator
// off. The record is the devices' Slider_Type, read in the indicator's own way (the accessors
// below); the alarm sound is the Sound_Tab the object keeps in its references slot.
#pragma once

#include "interface/devices/common/device_records.h"

#include <cstddef>
#include <string>

// --- The record as a flash indicator reads it ---
inline double &upper_threshold(Slider_Type &r) { return r.value_16; }
inline double &lower_threshold(Slider_Type &r) { return r.value_24; }
inline double &blink_phase(Slider_Type &r) { return r.value_32; }   // 1.0 lit, 2.0 dark
inline SInt16 &flash_precision(Slider_Type &r) { return r.value_40; } // 1 "%.0f", 2 "%.1f", 3 "%.2f", else "%.2e"
inline SInt16 &edited_zone(Slider_Type &r) { return r.value_42; }     // the settings dialog's zone: 2, 3, 4
inline SInt16 &flash_unit(Slider_Type &r) { return r.value_44; }      // 1 plain, 2 thousands, 3 currency, 4 per cent
inline SInt16 &flash_flags(Slider_Type &r) { return r.value_46; }
inline UInt8 &shown_code(Slider_Type &r) { return r.bytes_56[0]; }   // 255: none shown yet
// The colour code of zone 2 (low), 3 (middle) or 4 (high).
inline UInt8 &zone_code(Slider_Type &r, SInt16 zone) { return r.bytes_56[std::size_t(zone - 1)]; }

enum : SInt16 {
    kFlashLabel = 0x01,
    kFlashDigital = 0x02,
    kFlashMeter = 0x04,
    kFlashShowStopped = 0x08, // zone colour and value also while no run goes
    kFlashLamp = 0x10,
    kFlashSmallLamp = 0x20,
    kFlashMediumLamp = 0x40,
    kFlashLargeLamp = 0x80,
    kFlashFollowsSwitch = 0x100,
};
constexpr UInt8 kNoCodeShown = 255;
constexpr UInt32 kFlashBlinkTicks = 21;
constexpr SInt16 kFlashTool = 16;

// --- Zones and colours ---
// 2 below the lower threshold or not a number, 3 between the thresholds (both included), 4 above
// the upper one; with the thresholds the wrong way round a value at or above the lower one is 4.
SInt16 flash_zone(double value, const Slider_Type &record);
UInt8 flash_zone_code(double value, const Slider_Type &record);
// The palette colour index of a colour code (1: 6, 2: 13, 3: 2), 8 for a switched-off indicator,
// -1 for a code that paints nothing.
SInt16 flash_code_colour(SInt16 code, bool switched_off = false);
// The text compared between two refreshes to know whether the digital strip changed: "?" for a
// value that is not finite, else by precision code ("%.2e" whenever either value passes e^179),
// then thousands separators, currency or a per cent sign by unit code.
std::string flash_change_text(double value, double other, SInt16 precision, SInt16 unit);

// --- Records (null for an object that is not a live 'Z' with a record) ---
Slider_Type *flash_info_in(Drawing_Handle drawing, SInt16 object);
Slider_Type *flash_info(SInt16 object); // the current drawing
Handle flash_sound_tab(SInt16 object);
// The object's record replaced by one with the defaults: thresholds 0.33 and 0.66 on 0..1, a large
// lamp, codes 3, 2, 1, no code shown, no switch.
void new_flash_record(SInt16 object);
void flash_record_defaults(Slider_Type *record, SInt16 object); // those defaults written into a record
// True when the indicator follows a valid switch that is off.
bool flash_switched_off(Drawing_Handle drawing, SInt16 object);

// --- Geometry (window pixels, the current drawing) ---
Rect flash_meter_rect(SInt16 object);
Rect flash_digital_rect(SInt16 object);
Rect flash_lamp_rect(SInt16 object);
Rect flash_value_rect(SInt16 object); // the name label
Rect flash_bounds(SInt16 object);
Rect flash_face_rect(SInt16 object);
// The '?' button (15 x 15 inside the face's top-left corner, below the label) and its top-left
// corner; the go-to triangle's box (16 x 8 inside the face's top-right corner).
Rect flash_info_button_rect(SInt16 object);
Point flash_info_button_point(SInt16 object);
Rect flash_value_box_rect(SInt16 object);

// --- Drawing and the run ---
void draw_flash_indicator(SInt16 object);
// The refresh after a run step (and at the run's start and end): what changed is drawn, the
// alarm blinks, and its sound starts on entering code 3 and stops on leaving it.
void update_flash_indicator(SInt16 object);
// Every flash indicator of the current drawing (the benchmark and the refresh of a drawing).
void update_all_flash_indicators();
bool flash_indicator_click(SInt16 object, Point where); // true when the click was used

// --- Restore ---
// Marks the bound indicators' variables as shown undefined and invalidates them, so that stopped
// indicators show the restore value; in probe mode only answers whether there is one. Nothing
// while a run goes or is paused.
bool restore_flash_indicators(Drawing_Handle drawing, bool probe);
bool any_flash_to_restore();

// --- Unbinding and disposal ---
void unbind_flash_indicators(SInt16 entity);               // both layers: fresh records, no sound
void unbind_flash_switch(Drawing_Handle drawing, SInt16 object); // indicators that followed it
void dispose_flash_sound(SInt16 object);
void inval_switched_flash_indicators(Drawing_Handle drawing);

// --- The tool ---
SInt16 place_flash_indicator(Point window_point); // the new indicator, selected; -1 none
