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
// A knob's three range labels as drawn, in the diagram font: the texts and the rectangles they
// cover. They keep clear of each other, of the value field and of the buttons shown, and show
// their values without the zeros that end a fraction.
struct Knob_Label {
    std::string text;
    Rect bounds{0, 0, 0, 0};
    SInt16 baseline = 0;
    SInt16 size = 0; // its text size: smaller than the diagram's when the room is narrow
};
struct Knob_Labels {
    Knob_Label low, middle, high;
};
Knob_Labels knob_range_labels(SInt16 object); // empty texts without a valid variable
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
// The value text as the value field shows it in `width` pixels: a number too wide loses its last
// decimals, rounded, before the field cuts it short.
std::string device_value_text_within(SInt16 object, SInt16 width);

// --- Invalidation, in the window that shows the drawing ---
void inval_device_moving_parts(Drawing_Handle drawing, SInt16 object);
void inval_device_restore_button(Drawing_Handle drawing, SInt16 object);
