// The route of a pipe: a flow's or a process-layer pipe's location (the valve), two pipe words and
// its list of points in model units, with the alternate route flows keep while containers are
// expanded; and the directions of a route's segments. A route is reached only through these
// accessors, which choose the route the current mode shows.
#pragma once

#include "store/model/diagram_object.h"
#include "toolbox/types.h"

#include <vector>

struct Pipe_Geometry {
    Point location;     // the valve
    SInt16 first_word;  // pipe words of the route, carried with it
    SInt16 second_word;
    SInt16 point_count;
    Handle points;      // Points, v before h; owned by the object
};

// Bit of a flow's flag word: its alternate route was edited while containers were open.
constexpr SInt16 kAltRouteEdited = 0x800;
// Bit of the first pipe word that says the name label was last placed for a vertical valve.
constexpr SInt16 kLabelSideBit = 0x4000;

// The route the object shows now; -1 when none is reported (not a pipe kind, or an alias, which
// keeps its location but draws the route of the object it repeats).
SInt16 get_pipe_geometry(SInt16 index, Pipe_Geometry *out);
// Stores a route; the record hands its list to the object.
void set_pipe_geometry(SInt16 index, const Pipe_Geometry *g);
// Makes the route not shown now a copy of the one shown (a process-layer pipe clears its first
// pipe word instead).
void sync_pipe_geometry(SInt16 index);

// The points a route holds: its count, cut to what its handle holds.
SInt16 held_point_count(Handle points, SInt16 count);
const Point *route_points(const Pipe_Geometry &g); // null without points
// The points of a route as a vector, and back into its handle (grown as needed; false when
// memory fails).
std::vector<Point> route_point_list(const Pipe_Geometry &g);
bool store_route_points(Pipe_Geometry *g, const std::vector<Point> &pts);

// Segment directions: 0 up, 1 right, 2 down, 3 left; vertical when |dv| > |dh|. Segment k runs
// from point k - 1 to point k; segment 0 counts as segment 1; 1 without points.
SInt16 pipe_segment_direction(const Pipe_Geometry &g, SInt16 segment);
SInt16 route_segment_direction(const Point *points, SInt16 count, SInt16 segment);
// The same for an object's route (an alias: the route of the object it repeats); 4 for none.
SInt16 object_segment_direction(SInt16 index, SInt16 segment);
// The segment that carries the valve: point count / 2, one further when that one is vertical
// and the route has more than two points.
SInt16 pipe_middle_segment(const Pipe_Geometry &g);
// The route of an object as drawn: an alias's is the route of the object it repeats.
bool drawn_pipe_geometry(SInt16 index, Pipe_Geometry *out);
// The label-side bit of the route shown now.
bool pipe_label_side(SInt16 index);
void set_pipe_label_side(SInt16 index, bool vertical);

// How near a route a point must lie to be on it, in pixels: 5 scaled in view modes other than the
// model layer, else 4 scaled; at least 1.
SInt16 pipe_hit_tolerance();
