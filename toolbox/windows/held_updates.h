// Updates of the windows behind a modal dialog: its loop holds the regions it cannot have drawn
// and gives them back when it returns, so that each window's own handler draws them then.
#pragma once

#include "toolbox/windows/windows.h"

void hold_window_update(WindowPtr w); // its update region is taken and kept, the window validated
// A copy of its update region is kept and the window left to draw it now: what it draws while
// the dialog has it inactive is drawn again, active, once the dialog returns.
void redo_window_update_on_release(WindowPtr w);
void release_held_updates();          // every kept region back into its window's update region
