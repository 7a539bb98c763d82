// Connectors: the arcs (or straight lines) of kind 'a' and 'i' that carry information from a
// source object to a target object and make the target's entity take the source's entity as an
// input. The module builds an arc from two end points and a start direction, finds where a
// connector meets the outline of its end objects, re-anchors a connector after an end moved,
// draws arcs, lines, dashes, arrowheads and source dots, runs the connector tool's rubber band,
// and makes and deletes connectors together with their model links. Geometry is in model units
// unless a name says window pixels; directions are (v, h) pairs held in a Point.
#pragma once

#include "diagram/geometry/connector_sets.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// --- Arc construction ---
// The direction at the other end of a circular arc whose tangent at one end is `t` and whose
// chord (from that end to the other) is `chord`: the tangents make equal angles with the chord.
// A zero direction or chord counts as parallel.
Point mirror_direction(Point t, Point chord);
// The circle arc from p0 to p1 leaving p0 along `t`, as an arc set: centre, start angle, sweep
// and radius; straight (radius 0, the end point in the two words) when the direction lies within
// 15 degrees of the chord, when the direction or the chord has no length, or when the radius
// would not fit. A direction more than 150 degrees off the chord is turned to 150 degrees first.
bool make_arc(Point p0, Point p1, Point t, Connector_Geometry *arc);
// The QuickDraw angle (0 up, clockwise, whole degrees) of a point seen from a centre.
SInt16 point_angle(Point point, Point centre);

// --- Attach points ---
// Where a ray from the object's location along `d` leaves a width x height box; (0, 0) gives the
// middle of the top edge.
Point connector_attach_point(SInt16 object, Point d, SInt16 width, SInt16 height);
// Where a ray along `d` leaves the object's circle of object_radius; the location for d = (0, 0).
Point circle_attach_point(SInt16 object, Point d);
// The attach point on a connector's source (connector -1 while none exists yet) toward a point,
// with the direction from the source's location to it; false when the point is the location.
bool source_attach_point(SInt16 connector, Point toward, SInt16 source, Point *out, Point *direction);
// The attach point on the target for an arc that leaves the source along `start_direction`.
Point target_attach_point(SInt16 source, SInt16 target, Point start_direction);
// The end points and end directions of the connector's stored arc (the other set when the one
// that applies is unset); false when neither holds an arc.
bool arc_end_points(SInt16 connector, Point *start, Point *end, Point *start_direction, Point *end_direction);

// --- Re-anchoring after an end moved ---
// Both keep one end's direction, take new attach points from the objects' present locations and
// store the new arc in the set that applies after `moved` moved. From the end: the end direction
// stays and the start direction mirrors it; from the start: the other way round.
void reanchor_from_end(SInt16 connector, SInt16 moved);
void reanchor_from_start(SInt16 connector, SInt16 moved);
// The arc of a connector made again from its two ends, keeping its start direction.
void recompute_connector_arc(SInt16 connector, SInt16 target, SInt16 source);

// --- Drawing (window pixels of the current port) ---
enum : SInt16 {
    kConnectorRubberBand = 0, // the caller set the XOR pen mode; only the source ring is drawn
    kConnectorNormal = 1,
    kConnectorGrey = 2,       // with kConnectorNormal: the grey pen pattern
};
void draw_connector(UInt8 kind, const Connector_Geometry &g, SInt16 mode);
// The connector object as the update draws it; nothing when an end no longer exists.
void draw_connector_object(SInt16 index);
// Dashed lines: the next step (1/10000 pixel) from (x, y) toward `end`, and whether the walk
// from (x0, y0) has passed the end at (u, v) (also in 1/10000 pixel).
void dash_step(SInt32 x, SInt32 y, Point end, SInt32 *dx, SInt32 *dy);
bool dash_passed_end(SInt32 x0, SInt32 y0, Point end, long long u, long long v);

// --- The connector tool ---
// The first shown object under a window point that may be a connector's source; -1 none.
SInt16 entity_object_at_point(Point window_point);
// The object under a window point that may be the target of a connector from `source`; -1 none
// (the source itself is answered as is).
SInt16 connector_end_for_point(Point window_point, SInt16 source);
// The drag of tools 6 ('i') and 7 ('a') from a mouse-down in the drawing window.
void connector_tool(const EventRecord &event, SInt16 tool);
// Makes tools 6 and 7 reach connector_tool from a click in the drawing.
void install_connector_tools();

// --- Making and deleting ---
// Makes a connector of the kind from source to target with the arc as its set 1, links the
// target's entity to the source's and answers the new object (-1 when none could be made).
SInt16 new_connector(UInt8 kind, SInt16 source, SInt16 target, const Connector_Geometry &g);
// Deletes the connector with its model link, its twin and the port circles it leaves unused.
void delete_connector(SInt16 connector);
// The entity loses `input`; flows put their unit conversion back as the link asks.
void unlink_entity_input(SInt16 input, SInt16 entity);

// --- Re-attaching a dragged connector end ---
// The object the connector ends of the dragged object would attach to at a window point; -1.
SInt16 nub_target_at(Point window_point, SInt16 dragged);
// Makes the dragged object's connector again toward `new_end` and deletes the dragged object;
// false, with an alert and nothing changed, for a circular or repeated link.
bool reattach_connector_end(UInt8 kind, Point window_point, SInt16 dragged, SInt16 new_end);

// What containers add to connectors: port circles and twins for an 'S' end, and the pair of
// port connectors when the ends lie in different containers. Filled by the container code;
// until then a connector is made without them.
struct Connector_Hooks {
    void (*connector_made)(SInt16 connector); // after the object, links and grid entry exist
    // Before a connector is deleted: the container code lets go of its ports; answers the port
    // circles to delete afterwards (-1 none).
    void (*connector_deleting)(SInt16 connector, SInt16 *port_a, SInt16 *port_b);
};
Connector_Hooks &connector_hooks();
