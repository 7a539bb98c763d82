// Updates held back while a modal dialog stands in front: its loop cannot draw the windows behind
// it, so it holds their update regions and gives them back when it returns, and what a closed
// alert or dialog uncovered is then drawn by each window's own handler.
#pragma once

#include "toolbox/windows/windows.h"

void hold_window_update(WindowPtr w); // its update region is taken and kept, the window validated
void release_held_updates();          // every kept region back into its window's update region
