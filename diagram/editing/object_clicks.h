// The pointer's press on an object that is held: a connector is bent, a model flow's or a
// process-layer pipe's route is edited, and anything else drags the selection.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Answers -1 when nothing is under the point, else the object handled.
SInt16 diagram_click_object(Point where);
// A Command-click on a model flow's arrow end (its last segment; a biflow's first) while the model
// is stopped reverses the flow. True when the click was such a click, whether or not the flow
// could be reversed.
bool flow_arrow_end_click(SInt16 flow, Point where, const EventRecord *event);
// Bends a connector through the mouse while the button is held.
void bend_connector(SInt16 connector);

// Fills the drag seam of the clicks.
void install_object_clicks();
