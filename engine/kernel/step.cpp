#include "engine/kernel/step.h"

namespace {
Run_State g_run_state;
}

Run_State &run_state()
{
    return g_run_state;
}

double time_at_step(double start, double dt, SInt32 steps, double fraction)
{
    return start + (double(steps) + fraction) * dt;
}

bool step_before_stop(double start, double stop, double dt, SInt32 steps)
{
    return time_at_step(start, dt, steps, 0) < stop - dt * 0.5;
}
