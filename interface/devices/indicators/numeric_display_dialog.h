// The numeric display dialog: a value display ('R') bound to a variable chosen from the model's
// variables, with its units and precision, whether the value stays shown outside a run, whether it
// is framed with the variable's name, and whether it may be changed.
#pragma once

#include "toolbox/types.h"

// True after OK, false after Cancel (the object then as it was).
bool numeric_display_dialog(SInt16 object);
// Units item 3 sets the precision to item 3 at once; other choices keep it.
SInt16 precision_after_units(SInt16 units, SInt16 precision);
