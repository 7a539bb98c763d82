// The three arc sets of a connector and the rule that says which one applies. Set 1 is the arc of
// the normal geometry; sets 2 and 3 are the arcs while containers are expanded, for ends that
// lie outside containers, inside open ones or in closed ones. Choosing a set after an end moved
// also marks the sets that the move made stale (their location becomes (-1, -1)), so that the
// connector code recomputes them when they are next needed.
#pragma once

#include "toolbox/types.h"

// One arc set: the centre (or, for a straight connector, its start point) and three words: start
// angle, arc angle and radius (a straight one: end h, end v and 0).
struct Connector_Geometry {
    Point location;
    SInt16 word1;
    SInt16 word2;
    SInt16 word3;
};

// The set (1, 2 or 3) that applies to the connector now. `moved` is the object whose move caused
// the call, -1 for a plain query, which invalidates nothing.
SInt16 choose_connector_set(SInt16 connector, SInt16 moved);
void invalidate_connector_set(SInt16 connector, SInt16 set); // its location becomes (-1, -1)
// The current set; -1 and the unset answer ((-1, -1), -1 words) for other kinds.
SInt16 get_connector_geometry(SInt16 index, Connector_Geometry *out);
// A set other than the current one: the next one whose location is set, in the order 1, 2, 3.
SInt16 get_connector_other_geometry(SInt16 index, Connector_Geometry *out);
// Stores into the set that applies after `moved` moved.
void set_connector_geometry(SInt16 index, const Connector_Geometry &g, SInt16 moved);
void drop_other_connector_sets(SInt16 index); // invalidates the two sets not current

// The source of a connector, and the container that stands in for it while it is hidden in a
// closed box that the other end does not share.
void set_connector_source(SInt16 connector, SInt16 other_end, SInt16 source);
SInt16 connector_drawn_source(SInt16 connector); // -1 for other kinds
