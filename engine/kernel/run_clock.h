// The clock of a run as the evaluator and the built-in functions see it: the run phase, the
// integration substep, the simulated time and the pause request that an equation may raise.
// The simulation step and run control write these fields; everything else only reads them.
// They are plain globals read on the hot path of every evaluation.
#pragma once

#include "toolbox/types.h"

// run_phase
enum : SInt32 {
    kPhaseInitialising = 0,
    kPhaseStepping = 1,
    kPhaseFinalPass = 2,   // also the second initialisation pass; stateful calls empty their state
    kPhaseResumed = 3,     // resumed from a saved pause
};

struct Run_Clock {
    SInt32 run_phase = kPhaseInitialising;
    SInt32 substep = 0;        // 0 Euler; 1-2 Runge-Kutta 2; 3-6 Runge-Kutta 4
    double sim_time = 0;
    SInt32 pause_pending = 0;  // 2 when an equation asked to pause after this step
    bool preliminary_evaluation = false; // an entity is evaluated in phase 0 as preliminary
};

extern Run_Clock g_run_clock;
inline Run_Clock &run_clock() { return g_run_clock; }

// The only, or the last, evaluation of a step: functions that remember their input history
// update it only here.
inline bool is_recording_substep(SInt32 substep) { return substep == 0 || substep == 2 || substep == 6; }
// The first evaluation of a step: random functions draw only here.
inline bool is_drawing_substep(SInt32 substep) { return substep == 0 || substep == 1 || substep == 3; }
// True outside the stepping phase and at the recording substep of a step.
inline bool is_final_substep()
{
    return g_run_clock.run_phase != kPhaseStepping || is_recording_substep(g_run_clock.substep);
}
