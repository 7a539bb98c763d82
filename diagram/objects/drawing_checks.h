// What a drawing read from a document must satisfy before the diagram works on it. Nothing read
// is trusted: every object index an object keeps (its reference, source, container, twin,
// partner, a connector's substitute source, its attachments and a container's members) must name
// a live object of the drawing (the partner: of the Model's model layer), or it becomes -1 or
// leaves its list; container lists are made sound and the members' depths set from them; a zoom
// outside the ladder becomes 100 %. Then the cached bounds are computed again and the spatial
// grid filled.
#pragma once

#include "store/model/drawing_model.h"

// Checks a drawing of a document just accepted and fills its grid.
void accept_read_drawing(Drawing_Handle drawing);
// The checks alone, on the current drawing (the Model's model layer for partners: `partners`).
void check_object_references(Drawing_Handle partners);
SInt16 usable_zoom(SInt16 zoom); // 8..1536 stays, anything else is 128
