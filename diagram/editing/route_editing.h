// Editing the route of a pipe (a model flow or a process-layer pipe): the route rules every edit
// keeps (segments at least 10 units long, 10 units of clearance from the end objects, the ends on
// their objects' sides), dragging a route point or the valve's segment with the pointer (the valve
// carrying a cloud at the end of its segment along), nudging the valve's segment by the arrow
// keys, tidying a route after an end object moved (needless bends go, and every point is replayed
// through a simulated press so that the rules put the route right around it), and reversing a
// flow. Routes are in model units; a point's incoming direction is that of the segment ending
// there (0 up, 1 right, 2 down, 3 left).
#pragma once

#include "diagram/geometry/pipe_geometry.h"
#include "diagram/tools/pipe_tool.h"
#include "toolbox/types.h"

#include <vector>

// The two ends of a route: where it leaves the start box and meets the end box, and the half
// sizes of those boxes (all 0 for a missing end).
struct Route_Anchors {
    Point start{}, end{};
    Box_Size start_half{0, 0}, end_half{0, 0};
    bool has_start = true, has_end = true; // false: no object there, so that end is free
};

// --- Route rules ---
// The incoming direction of point i: segment i's, for point 0 segment 1's turned a quarter.
SInt16 incoming_direction(const std::vector<Point> &route, SInt16 i);
// Keeps P, the new place of point i dragged in `mode` (0 an end point, 1 next to an end, 2
// inside), within the rules; `start_fixed` / `end_fixed`: that end stays on its object.
void constrain_route_point(const std::vector<Point> &route, SInt16 i, SInt16 mode, bool start_fixed,
                           bool end_fixed, const Route_Anchors &anchors, Point *p);
SInt16 route_point_mode(SInt16 count, SInt16 f);
void pipe_end_anchors(SInt16 pipe, SInt16 start, SInt16 end, Route_Anchors *anchors);
// Point f as its neighbours set it (h from f + 1 and v from f - 1 when u is horizontal).
Point segment_corner_point(SInt16 u, SInt16 f, const std::vector<Point> &route);

// --- Dragging and nudging ---
// A press on a pipe (window point; on return the last dragged position in model units). With
// `draw` the pipe is tracked as an outline and the window updated.
void drag_pipe_segment(SInt16 pipe, Point *where, bool draw);
// An arrow key (28 left, 29 right, 30 up, 31 down) on a selected flow: its valve's segment moves
// 1 pixel across its direction, 10 with `large`; along it nothing moves.
void nudge_pipe_segment(SInt16 pipe, UInt8 key, bool large);

// --- Tidying ---
// After an end object moved: needless bends go at `end` (0 start, 1 end; 2 replays only) and the
// route is replayed point by point through the rules.
void normalize_pipe_route(SInt16 pipe, SInt16 end);
// One tidying step; true when the route is settled (always for anything but a live pipe).
bool simplify_pipe_route(SInt16 pipe, SInt16 end);

// --- Reversal ---
// Turns a flow around: its route, clouds and links swap ends and it takes the kind the swapped
// ends need. Refused (nothing changes) for a flow with a unit conversion, in a flow chain, an 'f'
// into a conveyor or a queue, or when the swapped ends may not be joined.
void reverse_flow(SInt16 flow_object);
// The flow's source becomes its sink and its sink its source, in every list that names them.
void swap_flow_links(SInt16 flow);

// Whether a route edit is a replay of normalize_pipe_route.
bool route_replay_active();

// Fills the editing entries of the store (tidying, nudging a flow).
void install_route_editing();
