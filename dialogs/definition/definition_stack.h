// The stack of open definition dialogs: each dialog pushes a slot when it opens (the entity's
// kind then, the kind the dialog works under, and for an 'r' flow a copy of its input list) and
// pops it on OK or Cancel. The stack grows with the nesting, so every open dialog has a slot of
// its own. Beside it: the kind letters a dialog may offer for its entity, and the inputs it shows.
#pragma once

#include "toolbox/types.h"

struct Definition_Slot {
    UInt8 saved_kind = '?';   // the entity's kind when the dialog opened (or after a kind change)
    UInt8 dialog_kind = '?';  // the kind the dialog works under
    SInt16 saved_input_count = 0;
    Handle saved_inputs = nullptr; // copy of an 'r' flow's input list; the slot owns it
};

// --- Opening and closing ---
// Pushes a slot for `entity`, fills the allowed kind letters (*allowed points at a shared
// buffer of at most 31 letters, valid until the next call) and answers the inputs the dialog
// shows and hands to set_entity_equation_text (a new handle the caller frees, and its count;
// null and 0 for none; stocks leave both untouched).
void begin_definition_dialog(SInt16 entity, const char **allowed, Handle *inputs, SInt16 *input_count);
// The dialog changed the entity's kind at once: the kind change on OK runs even when the final
// kind equals the new one, and Cancel cannot undo it.
void mark_definition_kind_changed(SInt16 entity);
// Cancel: the entity takes back its kind of the slot, the slot is popped, and an entity with a
// DDE link asks whether to break the link.
void cancel_definition_dialog(SInt16 entity);
// After OK and finish_entity_definition: pops the slot.
void end_definition_dialog();

// --- Kinds a dialog may offer ---
// The kind letters for the entity's current kind, into the shared buffer.
void allowed_kinds_text(SInt16 entity, const char **allowed);
// True for a biflow, and for a uniflow whose governing flow may run both ways: into a stock or
// container stock, or, without a target, outside the chain of a container.
bool flow_may_be_biflow(SInt16 entity);

// --- The slots ---
// The slot of the dialog in front; with no dialog open, a scratch slot that carries the entity's
// own kind (so that no earlier dialog's kinds reach another entity).
Definition_Slot &top_definition_slot(SInt16 entity);
bool definition_dialog_open();
bool definition_kind_changed();
SInt32 definition_stack_depth(); // open dialogs
void reset_definition_stack();   // every slot back to '?', nothing open (tests)
