// Pictures in framed objects: Paste with one sector, process frame, movie or picture frame,
// button or switch selected puts the clipboard picture into that object, in place of its picture,
// its movie or its own title format; and the frames' picture seams draw a picture that an
// object embeds. install_frame_pictures puts these into the diagram's tables.
#pragma once

#include <functional>

#include "toolbox/types.h"

// A new picture attachment holding a copy of the clipboard's picture; false (and *tab null)
// when the clipboard holds no picture that can be drawn, after telling the user so.
bool new_picture_tab_from_scrap(Handle *tab);
// The plain title appearance: plain face, inset 0, font 1, size 18, centred; then exactly one of
// the object's picture, its own title format (flag bit 0x0400) or its movie goes, in that order.
void reset_object_appearance(SInt16 object);
// The clipboard picture becomes the object's picture; the object is the one selected after.
void paste_picture_into_object(SInt16 object);

// Fills Paste's picture entry and the frames' picture seams.
// Runs draw with the clip narrowed to clip inside the clip in force, then puts the clip back;
// false without drawing when the regions cannot be made.
bool draw_within_clip(const Rect &clip, const std::function<bool()> &draw);

void install_frame_pictures();
