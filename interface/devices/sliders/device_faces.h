// The faces of sliders 'J' and knobs '@': the rectangles of their parts in window pixels at the
// current zoom, their drawing, and the invalidation of the parts that change while they move.
#pragma once

#include "interface/devices/common/device_records.h"

#include <string>

// --- Geometry (the current drawing; empty rectangles for an absent object) ---
Rect device_face_rect(SInt16 object, SInt16 width, SInt16 height); // centred on the location, grown by 2
Rect device_frame(SInt16 object); // by kind, narrower for a compact slider
bool device_is_compact(SInt16 object);
Rect track_rect(SInt16 object);
Rect thumb_rect(SInt16 object);
Rect value_text_rect(SInt16 object);
Rect restore_button_rect(SInt16 object);
Rect info_button_rect(SInt16 object);
Rect value_box_rect(SInt16 object); // the go-to-variable box with its triangle
Rect knob_dial_rect(SInt16 object);
Rect knob_dot_rect(SInt16 object, SInt16 angle);
Point point_on_dial(const Rect &dial, SInt16 angle, SInt16 radius);

// --- Drawing ---
void draw_slider(SInt16 object);
void draw_knob(SInt16 object);
void draw_track_and_thumb(SInt16 object);
void draw_device_value(SInt16 object);
void draw_knob_dial(SInt16 object, bool highlight);
void draw_knob_dot(SInt16 object);
// The text a device shows in its value field.
std::string device_value_text(SInt16 object);

// --- Invalidation, in the window that shows the drawing ---
void inval_device_moving_parts(Drawing_Handle drawing, SInt16 object);
void inval_device_restore_button(Drawing_Handle drawing, SInt16 object);
