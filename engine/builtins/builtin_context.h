// What the built-in routines read of the run besides their arguments: the current Run_Specs
// (start and stop time, DT, completed runs) and the run clock. Without a current model the
// times read as 0 and DT as 1, so that no routine divides by a missing DT.
#pragma once

#include "engine/kernel/run_clock.h"
#include "store/model/simulation_model.h"

inline double run_dt()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1.0;
}
inline double run_start_time()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->start_time : 0.0;
}
inline double run_stop_time()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->stop_time : 0.0;
}
inline SInt32 run_completed_runs()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->completed_runs : 0;
}
inline UInt8 run_integration_method()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->integration_method : UInt8(kEuler);
}
