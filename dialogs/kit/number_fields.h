// Number fields with a lower bound, as the report interval and the graph dialogs' fields read them.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// Reads the field as a number not below `minimum`. An empty field, a text that is no number and
// a number below the minimum are refused with strings `empty`, `not_number` and `below` of list
// 2000, the field selected. Answers whether *value was set.
bool read_min_number_field(DialogPtr dialog, SInt16 item, double minimum, double *value, SInt16 empty = 63,
                           SInt16 not_number = 14, SInt16 below = 70);
