// The pipe tool: draws a flow in the model layer, or a pipe between process frames in the process
// layer, as a rubber-band route of right-angle segments. The route leaves the start object's box
// on the side facing the mouse, turns where Shift goes down, snaps onto a target's facing side and
// ends there or in a new cloud; on release the pipe, its clouds and a flow's links and kind are
// made. The end-box geometry and the valve placement here serve route editing too. Routes are in
// model units, headings are segment directions (0 up, 1 right, 2 down, 3 left).
#pragma once

#include "diagram/geometry/pipe_geometry.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// The tool itself, for tools 0 ('F'), 2 ('C'), 3 ('f' or 'b') and 36 ('b'); `join` lets it end
// inside expanded containers. The tracking polls still_down_or_simulated and
// mouse_or_simulated, so a replayed or scripted press drives it as the mouse does.
void draw_new_pipe(const EventRecord &event, SInt16 tool, bool join);

// Makes the pipe of a route from `start` to `end` (-1: a new cloud beyond the route's end):
// clouds, links, the flow's kind and array shape, the selection. Takes a copy of the route's
// points. The new pipe object, or -1 (nothing left behind).
SInt16 create_pipe_from_route(const Pipe_Geometry &route, SInt16 end, SInt16 start, UInt8 kind);

// Puts the route's first point on the side of the start's box that faces `p`; an empty route
// becomes two equal points there. Answers the heading out of that side.
SInt16 pipe_start_segment(Point p, SInt16 start, Pipe_Geometry *route, SInt16 container);

// Whether a window point lies in an object's end box: a live, shown, non-alias 'A', 'P', 'l',
// 'q', 's' or 'z' at the container level (0 outside containers, else inside one).
bool point_in_pipe_end_box(SInt16 object, Point window_point, SInt16 level);

struct Box_Size {
    SInt16 width, height;
};
// The end box of an object (model units): 'A' 50 x 40, stocks 45 x 35, clouds 16 x 16, a process
// frame its frame below the title bar less its border; others 0 x 0. The half sizes round down.
Box_Size pipe_end_box_size(SInt16 object);
Box_Size pipe_end_half_size(SInt16 object);
// The centre of an object's end box: its location, or a process frame's centre below its title.
Point pipe_end_centre(SInt16 object);

// Puts the route's valve in the middle of its middle segment; answers how far it moved (v, h).
Point place_pipe_valve(Pipe_Geometry *route);
// Keeps a tracked window point inside the content area by the margins of segment `segment`
// and, with a container, inside that container's area.
void clamp_pipe_point(const Pipe_Geometry &route, SInt16 segment, Point *window_point, SInt16 container);
// While the mouse is outside the content area, erases the drawn route, scrolls one step and
// draws it again; true when the window scrolled.
bool pipe_autoscroll(const Pipe_Geometry &route, UInt8 kind, bool drawn, Point mouse);
// Puts the route's last point on a side of the object's box (0 its bottom, 1 its left, 2 its top,
// 3 its right: the side a route of that heading meets) and places the valve.
void set_route_end_on_side(SInt16 object, Pipe_Geometry *route, SInt16 side);

// Whether a process-layer pipe of `kind` already runs from `start` to `end`.
bool process_pipe_exists(SInt16 start, SInt16 end, UInt8 kind);

// Fills the tool handlers of tools 0, 2, 3 and 36.
void install_pipe_tool();
