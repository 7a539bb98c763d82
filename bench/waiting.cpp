// How the program waits for the user, on the headless back end made to wait as a display's does,
// with the population example opened by the program's own start-up (diagram and dialogs
// installed as the program installs them) and the real clock:
// - loop_idle: the main loop with the document open and nothing to do, once it has gone quiet;
// - alert_waiting: a note alert up until a Return scheduled two seconds later answers it;
// each with the back end's wake-ups a second and the processor time as a share of the wall time;
// - definition_dialog_drawn: from a double-click on the stock to its definition dialog drawn
//   whole and waiting for input, through the test driver (the dialog is closed with Escape).
#include "diagram/diagram_start.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "engine/compiler/lexer.h"
#include "shell/program/app_main.h"
#include "shell/program/event_loop.h"
#include "shell/windows/window_layer.h"
#include "store/model/entity.h"
#include "store/services/shell_services.h"
#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds_since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Starts the program once, headless, on the example the resource file names (population.qrm).
bool program_started()
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    started = 0;
    if (InitResources() < 0)
        return false;
    start_diagram();
    start_dialogs();
    start_test_session();
    Startup_Request request;
    request.settings_file = (std::filesystem::temp_directory_path() / "quorel_bench_waiting.ini").string();
    if (!start_application(request))
        return false;
    use_real_clock();
    set_headless_waiting(true);
    started = 1;
    return true;
}

struct Waiting_Figures {
    double wall = 0, cpu = 0;
    UInt32 wakes = 0;
};

void report(benchmark::State &state, const Waiting_Figures &f)
{
    state.counters["wakeups_per_s"] = f.wall > 0 ? double(f.wakes) / f.wall : 0;
    state.counters["cpu_percent"] = f.wall > 0 ? 100.0 * f.cpu / f.wall : 0;
}

void BM_LoopIdle(benchmark::State &state)
{
    if (!program_started()) {
        state.SkipWithError("the program did not start with its example");
        return;
    }
    // The loop goes quiet a second and a half after the last activity.
    const Clock::time_point settle = Clock::now();
    while (seconds_since(settle) < 2.0)
        event_loop_pass();
    for (auto _ : state) {
        Waiting_Figures f;
        const Clock::time_point from = Clock::now();
        const double cpu_from = cpu_seconds();
        const UInt32 wakes_from = backend_wake_count();
        while (seconds_since(from) < 3.0)
            event_loop_pass();
        f.wall = seconds_since(from);
        f.cpu = cpu_seconds() - cpu_from;
        f.wakes = backend_wake_count() - wakes_from;
        report(state, f);
    }
}

void BM_AlertWaiting(benchmark::State &state)
{
    if (!program_started()) {
        state.SkipWithError("the program did not start with its example");
        return;
    }
    for (auto _ : state) {
        Raw_Input key;
        key.kind = Input_Kind::key_down;
        key.key_code = kReturnKeyCode;
        key.char_code = kReturnCharCode;
        post_raw_input_after(2000, key);
        Waiting_Figures f;
        const Clock::time_point from = Clock::now();
        const double cpu_from = cpu_seconds();
        const UInt32 wakes_from = backend_wake_count();
        show_message_alert(kNoteAlert, "Waiting for Return.");
        f.wall = seconds_since(from);
        f.cpu = cpu_seconds() - cpu_from;
        f.wakes = backend_wake_count() - wakes_from;
        report(state, f);
        if (f.wall < 1.5)
            state.SkipWithError("the alert did not wait for its Return");
    }
}

void BM_DefinitionDialogDrawn(benchmark::State &state)
{
    if (!program_started()) {
        state.SkipWithError("the program did not start with its example");
        return;
    }
    // Scripts answer at once: the back end stops waiting while they drive it.
    set_headless_waiting(false);
    const SInt16 stock = find_entity_by_name("Population");
    WindowPtr window = front_document_window();
    if (stock < 0 || !window) {
        state.SkipWithError("the example has no stock Population in front");
        set_headless_waiting(true);
        return;
    }
    static Clock::time_point asked, drawn;
    static bool seen;
    for (auto _ : state) {
        SetPort(window);
        const Point local = model_to_window_point(object_location(entity_diagram_object(stock)));
        seen = false;
        script_dialog_check([](DialogPtr) {
            drawn = Clock::now();
            seen = true;
        });
        script_dialog_key_code(kEscapeKeyCode);
        asked = Clock::now();
        post_double_click(window_point(window, local));
        run_loop_until_idle(200);
        if (!seen) {
            state.SkipWithError("no definition dialog waited for input");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(drawn - asked).count());
    }
    clear_dialog_script();
    set_headless_waiting(true);
}

} // namespace

BENCHMARK(BM_LoopIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlertWaiting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinitionDialogDrawn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
