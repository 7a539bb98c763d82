// The pointer's press on an object that is held: a connector is bent, a model flow's or a
// process-layer pipe's route is edited, and anything else drags the selection.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Answers -1 when nothing is under the point, else the object handled.
SInt16 diagram_click_object(Point where);
// Bends a connector through the mouse while the button is held.
void bend_connector(SInt16 connector);

// Fills the drag seam of the clicks.
void install_object_clicks();
