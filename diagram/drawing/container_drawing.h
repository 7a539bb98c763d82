// How containers look: a compressed aggregate 'A' as its box with the aggregate icon inside, a
// sub-model box 'S' as two diamonds with its picture and name, and an expanded container as its
// frame with a drop shadow, its members inside, a dotted line from its box and the arrow that
// compresses it again. Also where a frame may go: inside the drawing limit, 8 units clear of the
// top and left edges. Drawing is in window pixels in the current port.
#pragma once

#include "store/containers/list.h"
#include "toolbox/types.h"

constexpr SInt16 kFrameMargin = 8; // a placed frame's top and left are at least this
constexpr SInt16 kFrameStep = 10;  // a frame that must move goes this far at a time

// --- Frames ---
// Finds a legal place for a proposed frame R of the container (its box around its location +
// offset) and stores it; false when it ends unplaced or beyond the drawing limit, which leaves the
// container without a frame ((0, 0, 0, 0)).
bool container_frame_fits(SInt16 index, Rect *r, Point offset);
bool container_frame_visible(SInt16 index); // the frame meets the content rectangle

// --- Drawing ---
void draw_aggregate_icon(const Rect &box); // the decoration inside a compressed 'A' box
void draw_s_box(SInt16 index);
Rect s_picture_rect(SInt16 index); // the picture area inside an 'S' box, window pixels
void draw_object_picture(SInt16 index);
// The frame, its shadow, its nubs when selected, and the members inside it.
void draw_expanded_frame(SInt16 index);
// Records the arrow's outline (for the caller's polygon or region): its tip `scale_length`(30)
// above `top`, centred on `anchor`.
void container_arrow_path(SInt16 index, SInt16 anchor, SInt16 top);
void redraw_container_members(SInt16 index);
// The expanded containers of an update's list: each frame, then the dotted line from its box
// and the arrow.
void draw_expanded_containers(LIST *list);
