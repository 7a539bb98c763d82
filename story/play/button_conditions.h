// The conditions of conditional buttons across runs: re-armed when a run starts and tested when
// it stops, over the buttons that the Book's Act and the current Act list. A condition compares
// two variables' values at the end of a run; its button is redrawn when the outcome changes.
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/types.h"

// Conditions of the rearm mode (2: every run) become unsatisfied again; references to buttons
// that are gone are dropped from their lists.
void reset_button_conditions(SInt16 rearm_mode);
// Every unsatisfied condition whose two variables exist is tested on their current values.
void evaluate_button_conditions();
// A button being deleted leaves the Act's list, so that a later object in its slot is not taken
// for it.
void remove_act_button(Act_Handle act, Drawing_Handle drawing, SInt16 button);
