// Items of the model dialogs that the shell keeps: the time specifications dialog's check box
// that turns the automatic pauses of a run off.
#pragma once

#include "toolbox/dialogs/dialogs.h"

// The time specifications dialog's check box (item 38) sets or clears the run flag that turns
// automatic pauses off; a change marks the document changed. Nothing while sensitivity runs are
// on or the document lock forbids it.
constexpr SInt16 kNoAutoPauseCheckBox = 38;
void apply_time_specs_flag(DialogPtr dialog);
