// Building the diagram scrap record of a Copy: each copied object of the current drawing added as
// an object record, then the record completed (the hidden aliased objects of copied aliases, the
// entity records of the variables shown with private copies of their data, every object and
// entity reference turned into a record index) and flattened, the posters of its entity records
// written into the copy's object stream. The live model is never changed.
#pragma once

#include "diagram/clipboard/scrap_record.h"
#include "store/model/subscripts.h"
#include "store/stream/stream.h"

// Appends object `object` of the current drawing as an object record: `bounds` (window pixels)
// takes its bounds (copied on the first call, as *first says, united afterwards); `slot` is the
// record index of the container copied with its contents that it belongs to, -1 for none. A
// container sets *pending_slot to its own record index. False when memory ran out; true also for
// an object the rules leave out.
bool add_object_to_scrap(SInt16 object, Rect *bounds, Scrap_Record &record, bool *first, SInt16 slot,
                         SInt16 *pending_slot);
// Rewrites an entity list of an entity record: each entry becomes the record index of its entity;
// entries not in the record, and entries whose entity is shown only by a hidden object record, go.
// Answers the new count.
SInt16 remap_scrap_entity_list(const Scrap_Record &record, std::vector<SInt16> *list);
// Completes the record, flattens it and writes the posters of its entity records into `stream`
// (unless it is null or in error). The record is emptied. Null when memory ran out.
Handle finish_scrap(Scrap_Record &record, Stream stream, Sset_List_Handle copied_sets);

// Whether a connector with these ends travels with the copy: both ends selected or inside a
// container selected with its contents.
bool connector_ends_copied(SInt16 target, SInt16 source);
bool n_object_copied(SInt16 object);
