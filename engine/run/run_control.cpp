#include "engine/run/run_control.h"

#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/prerun_checks.h"
#include "engine/run/run_export.h"
#include "store/model/simulation_model.h"

namespace {
SInt16 g_problem = -1;
SInt16 g_stop_request = -1;
}

SInt16 request_stop(SInt16 entity)
{
    if (g_stop_request == -1 || entity == -1)
        g_stop_request = entity;
    return entity;
}

bool stop_requested()
{
    return g_stop_request != -1;
}

bool check_stop_request()
{
    return false;
}

SInt16 run_problem_entity()
{
    return g_problem;
}

bool run_to_end(const char *folder, const char *document_name)
{
    g_problem = -1;
    if (!prerun_checks(&g_problem))
        return false;
    if (!build_run_order(true)) {
        g_problem = run_order_state().loop_entity;
        return false;
    }
    run_state().state = kRunRunning;
    prepare_run_histories();
    bool writing = export_run_data(folder, document_name);
    if (initialise_run())
        while (step_model()) {
        }
    finish_run_pass();
    if (writing)
        close_run_data();
    run_state().state = kRunStopped;
    if (Run_Specs *specs = current_run_specs()) {
        specs->run_flags |= kRunEnded;
        ++specs->completed_runs;
    }
    return true;
}
