// The loop trace a button starts: the feedback loops through a variable are shown on the model
// layer one after another, each press of the diagram revealing the next (and, unless the button
// keeps earlier loops, hiding the one before). The trace state is the drawing's loop-trace flag;
// the loops are kept here until the last one is shown or the drawing is restored.
#pragma once

#include "toolbox/types.h"

// A variable of the current model: with no loop through it, one beep and nothing else; otherwise
// the model layer hidden, the window brought to the variable and its first loop revealed with
// animation, the menus withheld. A single loop ends the loop-trace state at once.
void start_loop_trace(SInt16 entity, bool keep_loops);
// A press while the loop trace goes on: the next loop. After the last, the loop-trace state ends
// (the drawing stays hidden as a trace).
void advance_loop_trace();
bool loop_trace_active();
// Forgets the loops kept (the drawing was restored).
void forget_loop_trace();
SInt32 loop_trace_position(); // the loop shown now, -1 without loops kept
SInt16 loop_trace_object();   // the model-layer object of the traced variable, -1 none
