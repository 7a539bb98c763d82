// The life of a diagram object in the current drawing: its creation with the defaults of its kind
// (colour, name placement, frame, text style, kind record) inside the drawing, the drawing's used
// extent, the attachment list through which connectors, pipes and aliases hang from an object,
// the change of an object's kind after its entity's, and the disposal of an object with
// everything that refers to it, which ends in freeing the record and emptying its slot. Indexes
// that name no live object make every routine answer -1, false or nothing.
#pragma once

#include "toolbox/types.h"

// --- Creating ---
// Creates, files and initialises one object of `kind` at `where` (model units) in the current
// drawing; `entity_or_end` goes to the entity field. With `join`, the object joins the first
// expanded container that wholly encloses it. The new index, or -1 after an alert (no memory for
// the record or its kind record, no slot), leaving nothing in the table.
SInt16 new_diagram_object(UInt8 kind, Point where, SInt16 entity_or_end, bool join);
// Keeps a new frame 10 units inside the drawing's right and bottom edges, moving it by the
// kind's default size; the top and left edges are not tested.
Rect default_object_rect(Rect r, UInt8 kind);
// The default frame size of a kind: width in h, height in v.
Point default_frame_size(UInt8 kind);
// Recomputes the current drawing's used extent from its live objects and the pads shown in its
// window, then the page grid. Nothing happens for a document without a print record.
void update_drawing_extent();

// --- Attachments ---
// True when the index is in the object's list afterwards; false (after an alert when memory ran
// out, the list unchanged) otherwise.
bool attach_list_add(SInt16 index, SInt16 object);
// The index's former position, -1 when the object or the index is absent.
SInt16 attach_list_remove(SInt16 index, SInt16 object);
void attach_list_remove_all(SInt16 index, SInt16 object); // every entry of the index

// --- Kind changes ---
// The object takes its entity's new kind; a new container 'A' whose area does not fit the drawing
// puts both kinds back after an alert.
void apply_object_kind_change(SInt16 object, UInt8 new_kind, UInt8 old_kind);
// True while a kind change re-routes the attached pipes.
bool object_kind_changing();

// --- Disposing ---
// Removes one object with everything that refers to it, then trims the slot table and brings the
// extent, the menus and the run-control palette up to date.
void dispose_diagram_object(SInt16 object);
// Frees the record and what it owns and empties its slot (also when a drawing is discarded).
void free_diagram_object(SInt16 object);
// Drops the trailing empty slots of the current drawing's table.
void trim_object_slots();

// The single selected object is an alias or has an alias attached.
bool selection_involves_alias();

// The alert of diagram editing: alert 741 with string `item` of list 1002.
void diagram_alert(SInt16 item);
