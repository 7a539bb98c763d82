// What frame-like objects (sectors, process frames, buttons, switches, picture and movie frames)
// show inside their frames: where a picture or movie is placed and clipped, the painting of a
// frame's contents (a sector only while closed, covering its members), a frame's own text, the
// closing animation of a sector, and the detaching of a frame's movie when the frame goes.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

// The picture area in window pixels; empty for kinds without one.
Rect movie_frame_rect(SInt16 object);
// A new region of the picture area (rounded for buttons, switches and process frames, without
// the pads shown on the diagram); null when none can be made.
RgnHandle movie_frame_region(SInt16 object);
// (0, 0, height, width) of the content: the frame inset 1 when scaled, else the picture's size.
Rect movie_box_size(SInt16 object);
// Stores the offsets that centre content of that size in the frame (negative when larger).
void centre_movie_in_frame(SInt16 object, const Rect &content);
void recentre_frame_picture(SInt16 object);
void detach_frame_movie(SInt16 object);

// --- Drawing ---
void draw_frame_contents(SInt16 object);
void draw_frame_picture(SInt16 object, bool pressed);
void draw_frame_text(SInt16 object, bool pressed);
void animate_sector_close(SInt16 sector);

void install_frame_contents();
