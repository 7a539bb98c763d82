// Checks made before a run starts or resumes, in this order: the model has variables and all are
// defined; the units agree (when run flag bit 5 asks for it); every process object is connected;
// the run times give a usable clock (DT above 0 and finite, stop not before start, at most 32767
// points); every movie file was found. A failed check shows its alert and points the view at the
// problem; the run does not start.
#pragma once

#include "store/model/drawing_model.h"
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
// The first object of the drawing whose movie attachment (following a valid variable, and
// allowed to play) has an entry without its movie; -1 when none.
SInt16 find_unloaded_movie(Drawing_Handle drawing);
// Every check in run order; false when the run must not start. *problem gets the entity at
// fault (-1 when none), *problem_object the object the view was moved to (-1 when none).
// `resuming` skips the process-layer check.
bool prerun_checks(SInt16 *problem, bool resuming = false, SInt32 *problem_object = nullptr);
