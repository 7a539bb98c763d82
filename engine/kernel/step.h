// The run's clock and phase: simulated time comes from a step counter (start + n * DT, and the
// Runge-Kutta stage times from it) rather than from adding DT again and again, so that time 1.0
// is exactly reached with DT 0.1. The stepping itself joins this module with the evaluator.
#pragma once

#include "toolbox/types.h"

// run_phase
enum : SInt16 { kPhaseInitialising = 0, kPhaseStepping = 1, kPhaseFinal = 2, kPhaseResumed = 3 };
// run state
enum : SInt16 { kRunStopped = 0, kRunRunning = 1, kRunPaused = 2 };

struct Run_State {
    SInt16 state = kRunStopped;
    SInt16 run_phase = kPhaseInitialising;
    SInt16 substep = 0;   // 0 Euler, 1-2 Runge-Kutta 2 stages, 3-6 Runge-Kutta 4 stages
    SInt32 step_count = 0; // completed steps since the start
    double sim_time = 0;
};
Run_State &run_state();

// start + steps * dt (plus the stage fraction), the simulated time after `steps` steps.
double time_at_step(double start, double dt, SInt32 steps, double fraction);
// True while the time after `steps` steps has not passed stop by half a DT or more.
bool step_before_stop(double start, double stop, double dt, SInt32 steps);
