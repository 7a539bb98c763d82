#include "engine/sensitivity/sense_runs.h"

// No set of runs exists yet: every run is a single run.
bool sensitivity_on() { return false; }
SInt16 sense_next_run() { return 0; }
void set_sense_next_run(SInt16) {}
SInt16 sense_run_count() { return 0; }
void start_next_sensitivity_run() {}
void restore_sense_definitions() {}
