// Bringing an object of the current drawing into view and selecting it: in the model diagram (a
// compressed container holding it is expanded, a frame is shown by its title bar, anything else
// is centred when it is hidden or off the window) or in the equation view. Run control, container
// compression and the Find dialog go to objects this way; every go-to leaves the place it came
// from on the back history.
#pragma once

#include "toolbox/types.h"

// In the view that fits the current view mode: the equation view in mode 2, else the model
// diagram.
void goto_object_in_model_view(SInt16 object);
// In the view of a view type (2 the process layer, 3 the model diagram, 4 the equation view).
void goto_object_in_view(SInt16 view_type, SInt16 object);
// Nothing for an object that does not exist, nor for a sector while the equation view shows.
void show_object_in_view(SInt16 object);
// The scroll origin that puts the model point at the middle of the content: each coordinate
// kept between 0 and the drawing's extent less 25 and cut to a multiple of 8 (the horizontal
// one 0 in the equation view); the window is redrawn.
void center_diagram_on_point(Point model_point);

// The model point of the object last shown.
Point selection_anchor();
// Set when an object was selected in the equation view, so that the listing is built anew.
bool equation_view_refresh_flag();
void set_equation_view_refresh_flag(bool on);
