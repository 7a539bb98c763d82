// Checks made before a run starts or resumes: the model has variables and all are defined, and
// the run times give a usable clock (DT above 0 and finite, stop not before start, at most 32767
// points). A failed check shows its alert and names the problem entity; the run does not start.
#pragma once

#include "toolbox/types.h"

constexpr SInt32 kMaxRunPoints = 32767;

// Points of a run: trunc((stop - start) / dt + 1.5); -1 when the times are refused.
SInt32 run_point_count(double start, double stop, double dt);
// The time check on the current Run_Specs: false after an alert (DT not above 0 or not finite,
// stop before start or not finite, more than kMaxRunPoints points).
bool check_run_times();
// True when the current model has live entities and each of them is defined; otherwise false
// after an alert, with the first undefined entity in *problem (-1 when none).
bool check_run_ready(SInt16 *problem);
// Both checks in run order; false when the run must not start.
bool prerun_checks(SInt16 *problem);
