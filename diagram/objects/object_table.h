// The object table of the current drawing and the accessors of an object's location and frame.
// An object is named by its slot index (signed 16-bit, -1 none); every access first asks
// object_exists. While containers are expanded in the model layer, objects outside containers
// are shown with an alternate geometry kept beside the normal one: the accessors here (and those
// of pipe_geometry and connector_sets) choose between the two, so the normal geometry stays as it
// was until the mode ends.
#pragma once

#include "store/model/diagram_object.h"
#include "toolbox/types.h"

// --- Slots ---
// True when a drawing is current, 0 <= index < its slot count and the slot holds an object.
bool object_exists(SInt16 index);
// The record of an existing object, null otherwise; valid until memory moves.
diagram_struct *object_record(SInt16 index);
UInt8 object_kind(SInt16 index);                // 0 when the object does not exist
bool object_kind_in(SInt16 index, UInt32 sets); // kind_in of its kind; false when it does not exist
SInt16 object_slot_end();                       // the slot count of the current drawing, 0 none
SInt16 entity_index_of_object(SInt16 index);    // its entity, an alias's through the object it repeats

// --- Alternate geometry ---
// Neither coordinate is -1 (a set place), none of the four is -1 (a set frame).
bool point_is_set(Point p);
bool rect_is_set(const Rect &r);
// Whether the object reads and writes its alternate geometry now: the model layer shows with
// containers expanded, and the object lies outside every container.
bool uses_alternate_geometry(const diagram_struct *o);
// The alternate frame, stored left, right, bottom, top in source, label_dh, label_dv, end_word.
Rect alternate_frame(const diagram_struct *o);
void store_alternate_frame(diagram_struct *o, const Rect &r);

// --- Location and frame ---
// The object's place in model units, (-1, -1) when it does not exist; a connector's is the
// middle of its rectangle with label.
Point object_location(SInt16 index);
// Stores a new place; ignored for a point with a -1 coordinate, a missing object or a connector.
void set_object_location(SInt16 index, Point p);
// For a process frame 'P' only: the middle of its frame, vertically between its title bar's top
// and its bottom; other kinds leave the point as it was.
void process_frame_centre(SInt16 index, Point *out);
// The title bar of a frame kind in model units: the frame's width, 22 high (the drawing's font size + 10 from
// size 18 on), its bottom one unit below the frame's top.
Rect frame_title_rect(SInt16 index);
bool has_alt_location(SInt16 index);
// The frame of a frame kind ((-1, -1, -1, -1) for other kinds); an 'S' answers the picture area
// of its box in window pixels.
Rect object_frame_rect(SInt16 index);
// Stores a frame for a frame kind; a rectangle with a -1 coordinate is ignored.
void set_object_frame_rect(SInt16 index, const Rect &r);

// --- Resetting the alternate geometry ---
// For a copy of a record outside the table: every alternate field unset (-1, a point list of
// none). The copy's lists are not freed: it shares them with the record it was copied from.
void reset_alt_geometry(diagram_struct *record);
// For a live object: alternate location unset; pipe kinds take their other route again; other
// kinds lose their sector word; connectors keep only their current arc set.
void clear_alt_geometry(SInt16 index);
