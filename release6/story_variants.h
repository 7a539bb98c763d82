// How the second configuration tells a story: the diagram follows each revealed step.
#pragma once

#include "store/model/drawing_model.h"

// True when the object of the current drawing is shown and its location lies in the window's
// visible content.
bool object_in_view(SInt16 object);
// After a story step's object was revealed: the diagram is centred on it when it is out of view.
void bring_step_into_view(Drawing_Handle drawing, SInt16 object);
