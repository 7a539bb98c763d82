// The vertical axis label of the graphical-function dialog in the release-6 configuration: the
// name written top to bottom, one character a 13-pixel line, the block centred in the rectangle
// and never clipped or shortened (a long name starts above the rectangle).
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"
#include "toolbox/types.h"

constexpr SInt16 kVerticalLinePitch = 13;

// Characters before the terminating zero (0 for null).
SInt32 c_string_length(const char *text);
// Draws the text vertically in the rectangle of the window's port; underscores and line breaks
// show as blanks. The port in use before is current again afterwards.
void draw_vertical_cstring(WindowPtr window, const char *text, const Rect &rect);
// Where character i of n goes in the rectangle: its baseline and the centre of its column.
Point vertical_character_place(const Rect &rect, SInt32 n, SInt32 i);
