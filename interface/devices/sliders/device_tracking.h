// What the user does with sliders and knobs: the routing of a click on their parts, dragging a
// thumb and turning a knob (the run going on meanwhile when the run settings ask for it), typing
// into the value field, creating them with their tools, and following a zoom.
#pragma once

#include "interface/devices/common/device_records.h"
#include "interface/devices/common/value_fields.h"

#include "toolbox/quickdraw/port.h"

#include <string>

struct EventRecord;

// The diagram's port with its content clip and font, for drawing inside a tracking loop.
class Draw_Scope {
public:
    Draw_Scope();
    ~Draw_Scope();
    Draw_Scope(const Draw_Scope &) = delete;
    Draw_Scope &operator=(const Draw_Scope &) = delete;
    bool open() const { return open_; }

private:
    Port_Keeper keep_;
    bool was_clipped_ = false;
    bool open_ = false;
};

// --- Knob turning, step by step (the dead zone between 135 and 225 is never shown) ---
struct Knob_Turn {
    SInt16 previous = 0;
    bool stuck = false; // held at an end after passing into the dead zone
};
// The first angle of a press, out of the dead zone.
Knob_Turn knob_turn_start(SInt16 angle);
// The next mouse angle; answers true with `*shown` set when the pointer moves.
bool knob_turn_step(Knob_Turn *turn, SInt16 angle, SInt16 *shown);

// --- Clicks ---
// A click on a slider or knob while editing or paused; true when the device took it.
bool device_click_one(SInt16 object, Point where, const EventRecord *event);
// A click in the drawing window while a run goes on; true when a slider took it.
bool device_click_while_running(const EventRecord *event);
void track_slider(SInt16 object, bool paused);
void track_knob(SInt16 object);

// --- The value field ---
bool device_value_editing(SInt16 object);
const std::string *device_edit_text(); // null while no field is edited
void begin_device_value_edit(SInt16 object);
// Makes a device that edits a value field of its own the selected, active object, so that typed
// keys come to it; the shared text editor is left empty and inactive.
void take_typing_for_device(SInt16 object);
void end_device_value_edit();
// False for an arrow key while the whole text is selected: the diagram takes it.
bool slider_key(SInt16 object, const EventRecord *event);
const Value_Field *device_edit_field(); // null while no field is edited
// Stores a typed number as the device's value; false (value kept) when it is not a number or
// its size is out of bounds.
bool commit_device_text(SInt16 object, const std::string &text);

// --- Tools and zoom ---
// Makes a device of the kind at a window point, lets `prepare` (when given) set up its record
// (false refuses the device), selects it alone, marks the document changed and, while the button
// is still down after `wait` ticks, drags it on; kNoIndex when it cannot be made.
SInt16 create_device_at(UInt8 kind, Point window_point, UInt32 wait, bool (*prepare)(SInt16 object) = nullptr);
SInt16 create_slider_at(Point window_point);
SInt16 place_knob_at(Point window_point);
void relayout_sliders();
void recompute_knob_angles();
