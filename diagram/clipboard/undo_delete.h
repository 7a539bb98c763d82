// Undo of a deletion: every diagram object deleted with its model entity is first written into
// the undo record (its entity, its object, and an arrayed entity's elements), so that Edit > Undo
// puts the last deletions back in their old slots and indices and links them again: attachment
// lists, the stocks' inflows and outflows, inputs of connector targets, the entity index and the
// sectors. The record holds every deletion since it was last cleared; Cut, Clear, Paste, drags,
// closing the document and other edits that make a deletion unrecoverable clear it.
#pragma once

#include "store/model/drawing_model.h"
#include "store/stream/stream.h"
#include "toolbox/types.h"

// Drops the undo record and disables Edit > Undo.
void clear_undo_delete();
// An undo record exists and none of its streams failed.
bool undo_delete_available();
// Records the object (of the current drawing, with the current Simulation_Model's entity) before
// it is deleted; nothing while an undo is going on. A failure drops the record after an alert.
void save_entity_for_undo(Drawing_Handle drawing, SInt16 object);
// Edit > Undo: puts every recorded deletion back; in every case the record is dropped after.
void undo_delete();
// Closes the given stream; given none, drops the undo record.
void close_undo_stream(Stream stream);

// Relinking the objects put back into one drawing (current while it runs), selected when `select`
// (the drawing the user sees), then the containers' equations of the aggregate stocks among them.
void relink_restored_objects(Drawing_Handle drawing, const SInt16 *objects, SInt32 count, bool select);
void recompile_restored_aggregates(Drawing_Handle drawing, const SInt16 *objects, SInt32 count);

// Fills the deletion's recording hook and the shell's Undo entries.
void install_undo_delete();
