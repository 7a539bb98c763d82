// The two small controls on a device face that concern its variable: the '?' button, shown when
// the variable has attached text, which opens a dialog with that text, and the triangle in the
// value box, which goes to the variable's own object on the model layer. Sliders, knobs and flash
// indicators share them; each kind places them in its own rectangles.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

struct entity_struct;

bool device_has_info_text(SInt16 object);
void track_device_info_button(SInt16 object);
// The modal dialog with the entity's name and its whole attached text; answers 1.
SInt16 device_info_dialog(SInt16 entity);
void track_device_goto_button(SInt16 object);

// The '?' button's rectangle and the go-to triangle's box by kind (window pixels, current drawing).
Rect device_info_button_rect(SInt16 object);
Rect device_goto_box_rect(SInt16 object);
// The triangle in the go-to box as a region (the caller disposes it); null without memory.
RgnHandle device_goto_button_region(SInt16 object);

// The faces in the current port: the bevelled '?' box with its "?" in text size 9, and the
// bevelled triangle of size 8 at the go-to box's top-left corner, raised or pressed.
void draw_info_button_face(const Rect &r, bool pressed, UInt32 colour);
void draw_goto_button_face(const Rect &box, bool pressed, UInt32 colour);
