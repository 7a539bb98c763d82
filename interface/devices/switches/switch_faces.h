// The faces of switches: the frame of each style, the box with its lamp, a group master with
// its title tab and members, the lever with its housing and handle, the label, and the
// rectangles the click and cursor code use (window pixels of the current drawing).
#pragma once

#include "interface/devices/switches/switches.h"
#include "toolbox/quickdraw/port.h"

#include <string>

// --- Geometry ---
void set_switch_frame(SInt16 object); // the frame (model units) from the location and style
Rect switch_window_frame(SInt16 object);
Rect switch_label_rect(SInt16 object);
Rect switch_lever_rect(SInt16 object);  // the handle square
Rect lever_housing_rect(SInt16 object);
Rect lamp_rect(const Rect &frame);       // of a box switch's frame (inset 1)
Rect group_title_rect(SInt16 master);    // the title tab of a group master
std::string switch_label_text(SInt16 object);
SInt16 switch_style(SInt16 object);      // 2 box, 3 lever, 1 without a record

// --- Drawing ---
void draw_switch(SInt16 object);
void draw_box_switch_body(SInt16 object, bool highlight, bool pressed);
void draw_group_title(SInt16 master, bool pressed);

// --- Invalidation, in the window that shows the drawing ---
void inval_switch(SInt16 object);
void redraw_switch(Drawing_Handle drawing, SInt16 object);
