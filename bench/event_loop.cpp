// The event loop's cost per simulation step: the population example, opened by the program's own
// start-up on the headless back end, runs 10,000 steps of DT with pacing off, once through the
// real loop (each pass takes no event, dispatches a null event, steps once and looks for clicks)
// and once by calling the run's idle step directly. The difference of the two "per_step" figures
// is the loop's overhead per step.
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr SInt32 kSteps = 10000;

// Starts the program once, headless, with the example the resource file names (population.qrm).
bool program_started()
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    started = 0;
    if (InitResources() < 0)
        return false;
    start_test_session();
    Startup_Request request;
    request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_event_loop.ini").string();
    if (!start_application(request) || !current_run_specs())
        return false;
    Run_Specs *specs = current_run_specs();
    specs->stop_time = specs->start_time + kSteps * specs->dt;
    run_control().pacing_off = true;
    started = 1;
    return true;
}

// One whole run; `through_loop` steps through the event loop, else through the idle step alone.
// Answers the steps the run took.
SInt32 run_once(bool through_loop)
{
    run_model();
    while (run_state().state != kRunStopped) {
        if (run_state().state == kRunPaused)
            run_model();
        else if (through_loop)
            event_loop_pass();
        else
            run_idle_step();
    }
    return run_state().step_count;
}

// `through_loop`: the steps go through the event loop, else straight to the run's idle step.
void BM_Steps(benchmark::State &state, bool through_loop)
{
    if (!program_started()) {
        state.SkipWithError("the program did not start with its example");
        return;
    }
    for (auto _ : state) {
        if (run_once(through_loop) != kSteps) {
            state.SkipWithError("the run did not take its 10,000 steps");
            return;
        }
    }
    state.counters["per_step"] =
        benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Steps, through_the_loop, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Steps, direct, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
