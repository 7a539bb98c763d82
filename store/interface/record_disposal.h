// Freeing the records that interface objects, posters and pads hang from a document: the store's
// own disposal of a drawing, an entity and an Act frees only the common parts and hands these to
// the seams in store/model/services.h. install_record_disposals fills those seams with the
// routines below, so that a document closed before its subsystems exist leaves nothing behind;
// a subsystem that takes a seam over calls these for the records it does not own itself. A poster
// also has its deep copy here, which owns exactly what the disposal frees.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/types.h"

// An object's per-kind record (input device, graphical input, list input, button with its
// story), its movie, picture and sound attachments and its references; the fields are cleared.
void dispose_object_records(Object_Handle object);
// The editing seam's disposal: the per-kind parts, then the store's own disposal of the object.
void dispose_object_with_records(SInt16 object);
// A poster with its tab collections, each tab with its media, sound and place.
void dispose_poster_records(Handle poster);
// A new poster equal to `poster`, with copies of every block dispose_poster_records frees, so
// that each of the two can be freed on its own; null for a null poster or when memory fails
// (what was made is freed). A sound's data, which its tab does not own, is not carried.
Handle copy_poster_records(Handle poster);
// One poster tab with its text or media, its sound and its place; null is ignored.
void dispose_poster_tab(Handle tab);
// A copy of a tab owning copies of everything dispose_poster_tab frees; null for a null tab or
// when memory fails.
Handle duplicate_poster_tab(Handle tab);
// A Pad_List with its pads, their regions and pages (graphs with curves and annotations,
// tables with columns and their stored runs, loops).
void dispose_pad_list_records(Handle pad_list);
// A queue's chain of batches from its first batch.
void dispose_batch_chain(Handle first_batch);

// Fills the object, poster, pad-list and queue disposal seams that nothing filled yet.
void install_record_disposals();
