// Expanding and compressing containers and the clicks on an expanded container: a container
// opens into a frame that holds its members (placed inside the drawing limit, clear of the top
// and left edges), the expanded-containers mode word of the Run_Specs counts the open ones, an
// opening container closes those outside sectors whose frames it overlaps, its arrow above the
// frame compresses it again and its corners resize the frame, never smaller than its members.
// These are real edits: the document is marked changed.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

void expand_container(SInt16 index);
void compress_container(SInt16 index);
// Compresses every other expanded container outside sectors whose frame meets this one's.
void compress_overlapping_containers(SInt16 index);

// Window pixels; empty for a compressed container. The caller disposes the regions.
RgnHandle container_arrow_region(SInt16 index);
RgnHandle container_border_region(SInt16 index);
// The expanded container whose arrow lies under the window point, -1 none.
SInt16 container_arrow_at(Point where);
// The union of the members' rectangles with label, model units; empty without members.
Rect container_members_rect(SInt16 index);

// A click on a container's box, arrow or border (window point); true when it was handled.
bool container_click(UInt16 modifiers, SInt16 index, Point where, bool leave_unselected, bool double_click);
// Tracks the arrow as a push button; true when released inside (the container compressed).
bool compress_by_arrow(SInt16 index);
// Drags the frame's corner; the frame keeps the members and stays inside the drawing limit.
void resize_container_frame(Point where, SInt16 index);
