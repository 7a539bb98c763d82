// Edit > Copy, Cut and Clear on the front drawing window. Copy puts the selection on the
// clipboard as a picture ('PICT'), as the object stream ('QRLS') and, in the model layer, as the
// diagram scrap record ('VK2S') that carries the variables themselves. A flow copied without the
// object at one of its ends travels with a cloud there: the drawing's own cloud, selected for the
// copy, or one made for it and gone again afterwards. Clear deletes the selected objects with
// their variables, each recorded for Undo; Cut is Copy then Clear, and deletes nothing when the
// copy failed.
#pragma once

#include "diagram/clipboard/scrap_record.h"
#include "toolbox/types.h"

void copy_selection();
void cut_selection();
void clear_selection();

// Adds the selected objects of the current drawing to the record in drawing order: a container
// selected with its contents followed by its members, connectors whose ends both go, the clouds
// of copied flows; the kinds the object stream carries and pads stay out. *bounds (window pixels)
// takes their bounds. False when memory ran out.
bool add_selection_to_scrap(Scrap_Record &record, Rect *bounds, bool *first);

// Set when building the last scrap record failed (no 'VK2S' went on the clipboard).
bool copy_failed();
// The model-unit bounds of the objects of the last scrap record; false when none was made.
bool last_copy_bounds(Rect *out);
// Window-pixel bounds of an object united into *rect (copied into it when *first).
void unite_object_bounds(SInt16 object, Rect *rect, bool *first);

// Clouds at the ends of flows.
void make_pipe_end_cloud(SInt16 flow, SInt16 end); // end 0 start, 1 end
SInt16 pipe_source_cloud(SInt16 flow);
SInt16 pipe_sink_cloud(SInt16 flow);
// The selection state of the object at that end of a flow or pipe, 0 when there is none.
SInt16 pipe_source_selected(SInt16 object);
SInt16 pipe_sink_selected(SInt16 object);

// The scrap preparation made before each flavour is put, told whether the flavours put so far
// with this one pass 16000 bytes; null does nothing.
struct Copy_Hooks {
    void (*prepare_scrap)(bool large);
};
Copy_Hooks &copy_hooks();

// Fills the Edit menu's entries of the shell's diagram hooks.
void install_copy_commands();
