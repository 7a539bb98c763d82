// The press feedback of the run-control palette's buttons.
#pragma once

#include "toolbox/types.h"

// With `rounded` clear the rectangle inset by 1 pixel on every side is inverted; with it set the
// rectangle is inverted with rounded corners of `corner` pixels. In the current port.
void invert_button_rect(Rect r, bool rounded, SInt16 corner);
