// How the pre-run readiness check shows an undefined variable on the model layer: the container
// that holds it is found, opened and selected through the diagram's own container routines, and
// the closed sectors that would hide it are opened.
#pragma once

#include "toolbox/types.h"

// Opens every closed sector of the current drawing whose frame meets the object's area (a
// container's frame while it is expanded, or whenever `whole_frame` is set; else the object's
// bounds) and asks for its redraw; true when one was opened. The document is not marked changed.
bool open_sectors_over(SInt16 object, bool whole_frame);

// Fills the engine's pre-run entries.
void install_prerun_display();
