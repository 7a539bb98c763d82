// Time stepping of continuous stocks under Euler, Runge-Kutta 2 (Heun) and Runge-Kutta 4.
// Simulated time comes from a step counter (start + n * DT, and the Runge-Kutta stage times from
// it) rather than from adding DT again and again, so that time 1.0 is exactly reached with DT
// 0.1. The phase, substep and time live in the evaluator's run clock (run_clock.h).
#pragma once

#include "toolbox/types.h"

// run state
enum : SInt16 { kRunStopped = 0, kRunRunning = 1, kRunPaused = 2 };

struct Run_State {
    SInt16 state = kRunStopped;
    SInt32 step_count = 0; // completed steps since the start
};
Run_State &run_state();

// start + (steps + fraction) * dt, the simulated time of a step or stage.
double time_at_step(double start, double dt, SInt32 steps, double fraction);
// True while the time after `steps` steps lies more than half a DT before stop.
bool step_before_stop(double start, double stop, double dt, SInt32 steps);

// Evaluates every entity of the built run order at the start time (phase 0) and stores the
// initial point; false when no run order is built.
bool initialise_run();
// complete_only false: advances one step (integrates the stocks, evaluates the rest at the new
// time, stores the point). complete_only true: only finishes the display part of a step that a
// pause interrupted (run control calls it when a paused run resumes or stops).
// False when the run has reached its stop time or the run order is gone.
bool step_model(bool complete_only = false);
// The evaluation the final pass uses.
void evaluate_entity(SInt16 entity, bool preliminary);
