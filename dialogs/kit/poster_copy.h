// The copy of a variable's poster that a definition dialog edits: made from the variable's own
// poster when the poster button is first pressed, handed to the variable when the definition is
// committed (never while a run is paused or the drawing is locked), and freed by the dialog
// otherwise. The poster button's title says whether there is a poster to edit.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// The poster dialog on the copy (made first from the variable's poster); `changed` is set when
// the user changed it.
void edit_poster_copy(SInt16 entity, Handle *copy, bool *changed);
// The copy becomes the variable's poster and the old one is freed; without a copy (the poster
// editor deleted the poster) the variable is left without one.
void give_poster_copy(SInt16 entity, Handle *copy);
// The poster button: hidden on a locked drawing, else titled by whether a poster exists (the
// copy or the variable's own) and disabled while a run is paused.
void show_poster_button(DialogPtr dialog, SInt16 item, SInt16 entity, Handle copy, bool locked);
