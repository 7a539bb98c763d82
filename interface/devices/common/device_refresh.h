// Drawing input devices again after a step only where what they show changed: sliders, knobs
// and switches are drawn when their record (value, thumb or knob position, state, disabled and
// active marks, range), their selection or, for a group master, its totals differ from what this
// module last drew. The countdown of a pulse and a member's base are not shown and do not count.
#pragma once

#include "toolbox/types.h"

#include <vector>

// Draws the object of the current drawing when what it shows changed since this routine last
// drew it (the first call always draws); a group master whose totals alone moved has only its
// totals lines drawn. True when it drew.
bool refresh_device_if_changed(SInt16 object);
// The same over a list of objects of the current drawing, once a step or a refresh: while the
// devices' change count stands since the last call over the same list and no group master's
// stock moved, nothing they show can have changed, and it returns at once. The count drawn.
SInt32 refresh_devices_if_changed(const std::vector<SInt16> &objects);
// Forgets what was drawn (the next refresh of every device draws).
void forget_refreshed_devices();
