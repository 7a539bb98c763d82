// Small routines that the drawing, selection, connector and paste code share: the half size of
// the box centred on an object, the lock of interface objects, an object's pipe point lists and
// the moves and resets of the geometry that pasting and deleting apply.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kObjectLockBit = 0x4000; // of flag_word

// Half size in model units of the box centred on an object: 'S' 17, 'n' 5, converters by the
// converter size setting (5, 9 or 12), other kinds 9; 9 for index -2; the converter size for any
// other index that names no object.
SInt16 object_radius(SInt16 index);
SInt16 converter_radius(); // by the current Play's display mode: 2 gives 5, 1 gives 9, else 12

// True when the object exists and is locked, and for every index while the document's option
// makes all objects count as locked.
bool object_is_locked(SInt16 index);
void set_object_lock(SInt16 index, bool unlocked);

// A flow's point lists (the normal one, and the alternate one of the expanded-containers mode):
// count 0 and no list for an alias or an object without one. The caller neither changes nor frees
// the list.
void flow_pipe_points(SInt16 index, SInt16 *count, Handle *points);
void flow_alt_pipe_points(SInt16 index, SInt16 *count, Handle *points);
// Moves every point of both lists of a flow that is not an alias.
void offset_pipe_points(SInt16 index, SInt16 dh, SInt16 dv);
// Moves the set places of the object's alternate geometry: its alternate location, a frame kind's
// alternate frame, a connector's second and third arc places.
void offset_alternate_geometry(SInt16 index, SInt16 dh, SInt16 dv);
// Makes every live object's alternate geometry that of its present geometry (after a deletion):
// containers and process pipes keep theirs; frames 'P', 'g' and text blocks lose their alternate
// frame, connectors their alternate arc places; flows take a copy of their present location and
// route; every other kind loses its alternate location.
void reset_alternate_geometry();
