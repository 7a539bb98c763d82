// Where the next Paste puts its pieces: one record for the whole program, kept between Copy and
// Paste. A paste without a click cascades by one step from the last; a click on the drawing
// (the paste point) makes the next paste centre on it. Copy and a finished paste sequence put the
// starting values back.
#pragma once

#include "toolbox/types.h"

struct Paste_Placement {
    Point paste_step{1, 1};        // v and h step counters
    Point paste_step_size{50, 50}; // step distances in model units (v, h)
    Point paste_offset{0, 0};      // added to pasted positions (v, h)
    Point paste_point{-1, -1};     // model point of the last click on a drawing; (-1, -1) none
};
Paste_Placement &paste_placement();
void reset_paste_placement(); // the starting values above

// The last click: set by every mouse-down in a drawing; none once a paste has used it.
void note_paste_point(Point model_point);
bool paste_point_set(); // both coordinates at least 0
