// The engine's entries of the document run hooks.
#include "engine/run/document_hooks.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "store/document/document_file.h"
#include "store/model/run_history_hooks.h"
#include "store/model/services.h"
#include "store/model/sense_setup.h"

namespace {

// Asked first when a document is saved: points a batched run still holds go into the run arrays
// before the entities are written.
SInt16 saved_run_state()
{
    flush_run_histories();
    return run_state().state;
}

// The graph pages count their plotted time points; a paused run reopens at that count.
SInt32 saved_plotted_points()
{
    SInt32 (*count)() = pad_services().graph_point_count;
    return count ? count() : 0;
}

double saved_sim_time() { return g_run_clock.sim_time; }

void with_original_definitions(void (*write)(void *context), void *context)
{
    with_original_sense_definitions([&] { write(context); });
    release_written_run_handles();
}

void repair_setup(Handle setup) { repair_sense_setup(reinterpret_cast<Sense_Setup_Handle>(setup)); }

} // namespace

void install_document_run_hooks()
{
    Document_Run_Hooks &h = document_run_hooks();
    h.run_state = saved_run_state;
    h.plotted_points = saved_plotted_points;
    h.sim_time = saved_sim_time;
    h.resume_saved_run = resume_saved_run;
    h.with_original_definitions = with_original_definitions;
    h.repair_sense_setup = repair_setup;
    run_history_hooks().fill_handles = fill_run_history_handles;
    run_history_hooks().model_disposed = release_run_store;
}
