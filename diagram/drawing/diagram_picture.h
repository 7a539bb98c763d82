// Pictures of the diagram: the selection (or the whole view) recorded as a picture through the
// update passes, for the picture flavour of Copy and for saving the view as a picture file, and
// the drawing of the diagram into another window's port.
#pragma once

#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/port.h"

// A new picture of the selected objects (every shown object with `whole_view`), framed by their
// bounds in window pixels; selection marks are left out and the selection stays. Null when there
// is nothing to record or memory is short.
PicHandle make_diagram_picture(bool whole_view);
// Draws the current drawing's contents into another port (the object-info window).
void draw_diagram_into_port(GrafPtr port);
