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
// After a container opened or closed (`changed`: the first opened or the last closed): flows
// outside containers take their normal route as the alternate one when the mode starts, connectors
// get the arc of the geometry now in force and the stand-in to a closed container's box shows only
// while it is closed, and every object whose shape follows the mode is refiled in the grid.
void containers_mode_pass(SInt16 mode, SInt16 container, bool changed, bool expanding);
// The connectors attached to a member whose ends no longer share its container get new arcs.
void recompute_member_connectors(SInt16 index);
// Whether the drawing's display filter lets the object show (connectors, converters, aliases).
bool object_visible_under_filter(SInt16 index);
// The drawing's last container outside sectors is going: the Diagram menu's container items
// dim, and no other object keeps an expanded-view place or route.
void last_container_gone(SInt16 container);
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
// A click of the container tool: a new compressed 'S' at the click, selected alone (a press held
// on drags it); false when it cannot be made or its frame does not fit the drawing.
bool new_s_container(const EventRecord *event);
// Drags the frame's corner; the frame keeps the members and stays inside the drawing limit.
void resize_container_frame(Point where, SInt16 index);

// Gives the container tool its handler unless one is filled already.
void install_container_expansion();
