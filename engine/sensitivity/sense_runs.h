// A set of sensitivity runs as run control sees it: whether a set is on, which run of the set
// comes next, starting that run, and putting back the definitions saved before the set.
#pragma once

#include "toolbox/types.h"

bool sensitivity_on();
SInt16 sense_next_run();  // 1-based number of the run that comes next
void set_sense_next_run(SInt16 run);
SInt16 sense_run_count();
// Applies the values of the next run of the set and starts it (run_model).
void start_next_sensitivity_run();
// Restores every definition saved when the set started and ends the set.
void restore_sense_definitions();
