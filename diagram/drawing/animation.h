// Run-time animation of the model layer: while a model runs (and once it ran, while the run's
// values are shown) stocks fill up to their value's place in the display range, and flows and
// converters carry a needle on a half dial. The update draws the animation over the objects; a
// run step redraws only what changed. The needle ends drawn last are kept in the objects, in
// window pixels, and cleared when the zoom or the scroll changes.
#pragma once

#include "toolbox/types.h"

// --- Geometry that never fails ---
// The needle end (h, v offset from the dial's centre, window pixels) of a dial of `radius` pixels:
// left at the minimum, up in the middle, right at the maximum; equal bounds give 90, 0 or -90
// degrees by the value's side; a value that is not finite points up. Past 45 degrees either way
// the needle is one pixel shorter.
Point dial_needle_point(SInt16 radius, double value, double minimum, double maximum);
// The level (a window v between top and bottom) of a stock box: the bottom at the minimum, the
// top at the maximum, half full for a value that is not finite or equals equal bounds.
SInt16 stock_level(SInt16 top, SInt16 bottom, double value, double minimum, double maximum);

// --- Queries ---
// True for the object of a variable that the sector run leaves out (its twin word 0 during a
// sector run or with the model layer's flag 10 set): animation and the hover value skip it.
bool object_left_out_of_run(SInt16 index);

// --- Drawing ---
void draw_stock_level(SInt16 index);
void draw_value_dial(SInt16 index, bool full);
// The object's animation, by the switches of the current drawing; nothing for objects without a
// defined entity, left out of a sector run or hidden.
void animate_object(SInt16 index, bool full);
// Every animated object meeting the visible region, outside containers first. A full redraw
// after a step (erase) clears the selection first; the update's own redraw (`in_update`) keeps
// it, or no object could stay selected once a run had shown its values.
void redraw_animated_objects(bool erase, bool clip_containers, bool in_update = false);
// After a change of the animation switches: invalidates what they concern.
void inval_marked_kinds();
// The stored needle ends are forgotten, so the next step draws every dial in full.
void forget_needle_ends();
