// The drawing of the stock-and-flow kinds: stock boxes with their queue, conveyor and oven looks,
// circles (converters, port circles and the valves of flows) with their marks, clouds, pads shown
// as icons, the name labels and the status marks these kinds carry, and the change of an
// object's colour. Sizes are model sizes scaled by the zoom; everything is drawn in the current
// port at the object's window location.
#pragma once

#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/types.h"

// --- Bodies ---
// A box `width` x `height` (unscaled) around the object's location, with its decoration:
// 'q' queue ticks, 'l' conveyor slats, 'z' an oven's inner frame, anything else none.
void draw_stock_box(SInt16 index, SInt16 height, SInt16 width, UInt8 decoration);
void draw_queue_ticks(const Rect &body);
void draw_stock_slats(const Rect &body);
void draw_stock_inner_frame(const Rect &body);
void draw_circle_object(SInt16 index);
void draw_cloud(SInt16 index);
void draw_pad_icon(SInt16 index);

// Whether the object lies in a sector whose contents are assigned while its variable belongs to
// another sector (an alias: unless it is marked as the sector's own); such objects are filled
// with the sector pattern.
bool object_in_foreign_sector(SInt16 index);
const Pattern &sector_fill_pattern();

// --- Labels and marks ---
void draw_name_label(SInt16 index);
void draw_object_marks(SInt16 index, Point centre);

// --- Scroll bars ---
// A vertical scroll bar of 16-pixel parts in `bar`: a framed strip in the background colour, and,
// when live, the arrow boxes with their triangles, the grey track and the thumb whose top is
// `thumb_top`.
void draw_object_scroll_bar(const Rect &bar, bool live, SInt16 thumb_top);

// --- Colour ---
// Gives every shown selected object whose colour differs the colour.
void apply_color_to_selection(SInt16 colour);
// Gives the object the colour (or, alone, the document's default drawing colour), its aliases,
// clouds, twin or linked objects with it, and marks the document changed.
void apply_color_to_object(SInt16 index, SInt16 colour);
