// A batch run of a saved document from end to end: "logistic cells" at N = 1,000 (N stocks with
// a logistic inflow each, read from a growth-rate converter each, and a converter summing the
// stocks), 10,000 Euler steps of DT 1/128 with every variable keeping its run history. The
// document is built once through the store and the equation compiler, each variable with its
// object in the model layer, and saved as the program saves a document (by a child process, so
// that this one starts only what a batch run starts).
// BM_DocumentPhases runs it in this process as the headless path does (run_document_headless,
// after start_batch_engine) and reports, as medians over the iterations, the seconds of its
// parts by the clock and in processor time: reading the document, running it, and gathering the
// report and releasing the document.
// BM_DocumentProcess runs the program itself, `quorel --batch` on the document, and reports the
// whole process's seconds by the clock and its processor time (user and system), as medians; the
// same for the small population example, whose run is short, shows what starting and ending the
// program take. Start-up and exit of the large run: its process less its three parts. Of the
// start-up, the dynamic loader's share (mapping and relocating the shared libraries before the
// program starts) is reported too, as the loader counts it in its statistics (LD_DEBUG=statistics,
// in a run of its own beside each timed one).
// QUOREL_BENCH_DOCUMENTS=folder writes the documents there and keeps them.
// BM_PopulationSteps: the cost per step of a batch run of the population example's model over
// 10,000 steps, beside bench_event_loop's run of the example in its window.
// The document's run must end with the sum the model gives in memory (bench_run_models).
#include "engine/compiler/compiler.h"
#include "engine/kernel/run_clock.h"
#include "engine/run/history.h"
#include "shell/documents/batch_run.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr SInt32 kCells = 1000;
constexpr double kDt = 1.0 / 128;
constexpr double kStop = 78.125; // 10,000 steps

fs::path program_folder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// The folder of the documents and settings, removed again when the benchmark ends; with
// QUOREL_BENCH_DOCUMENTS naming a folder, that folder, kept (to time `quorel --batch` on the
// documents from outside).
struct Scratch {
    const char *kept = std::getenv("QUOREL_BENCH_DOCUMENTS");
    fs::path folder = kept && *kept ? fs::path(kept)
                                    : fs::temp_directory_path() / ("quorel_batch_bench_" + std::to_string(getpid()));
    pid_t owner = getpid();
    Scratch() { fs::create_directories(folder); }
    ~Scratch()
    {
        std::error_code ec;
        if (getpid() == owner && !(kept && *kept))
            fs::remove_all(folder, ec);
    }
};

fs::path scratch_folder()
{
    static const Scratch scratch;
    return scratch.folder;
}

// --- The document ---

SInt16 variable(UInt8 kind, const std::string &name, SInt32 n)
{
    const Point where{SInt16(40 + 50 * (n / 40)), SInt16(40 + 60 * (n % 40))};
    SInt16 object = create_diagram_entity(kind, where, kNoIndex, false);
    SInt16 e = object >= 0 ? object_to_entity_index(current_parts().model, object) : SInt16(-1);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    if (!h || !set_entity_name(h, name.c_str(), SInt16(name.size())))
        return -1;
    return e;
}

bool define(SInt16 e, const std::string &text, const std::vector<SInt16> &inputs)
{
    if (e < 0)
        return false;
    Handle allowed = NewHandle(Size(inputs.size() * sizeof(SInt16)) + 2);
    if (!inputs.empty())
        std::memcpy(*allowed, inputs.data(), inputs.size() * sizeof(SInt16));
    const short accepted = compile_equation(text.c_str(), e, allowed, long(inputs.size()));
    DisposeHandle(allowed);
    if (!accepted)
        return false;
    (*entity_at(e))->defined = 1;
    return true;
}

// The run times by Euler, in the model's run specs and in the Act's copy (as the examples keep
// them); every variable keeps its run history when `keep_history`.
bool set_document_run(New_Document &d, double stop, double dt, bool keep_history)
{
    if (!set_run_times(0, stop, dt))
        return false;
    set_run_integration_method(kEuler);
    if (keep_history)
        current_run_specs()->run_flags |= kRunKeepHistory;
    Run_Specs *script = *(*(*d.act)->script)->run_specs;
    script->start_time = 0;
    script->stop_time = stop;
    script->dt = dt;
    script->steps_per_unit = steps_for_dt(dt);
    script->integration_method = kEuler;
    return true;
}

// The logistic cells, every variable keeping its history.
bool fill_logistic(New_Document &d)
{
    bool ok = true;
    std::vector<SInt16> amounts;
    std::string sum;
    for (SInt32 i = 1; ok && i <= kCells; ++i) {
        const std::string k = std::to_string(i);
        const SInt16 amount = variable('s', "Amount_" + k, 3 * i);
        const SInt16 rate = variable('c', "growth_rate_" + k, 3 * i + 1);
        const SInt16 growth = variable('f', "growth_" + k, 3 * i + 2);
        ok = amount >= 0 && rate >= 0 && growth >= 0 && add_in_link(amount, growth) && add_out_link(growth, amount);
        char rate_text[32];
        std::snprintf(rate_text, sizeof rate_text, "%.17g", 0.05 + 0.1 * double(i) / double(kCells));
        ok = ok && define(amount, "10", {}) && define(rate, rate_text, {}) &&
             define(growth, "growth_rate_" + k + " * Amount_" + k + " * (1 - Amount_" + k + " / 1000)", {rate, amount});
        amounts.push_back(amount);
        sum += (i > 1 ? " + Amount_" : "Amount_") + k;
    }
    const SInt16 total = ok ? variable('c', "total", 0) : SInt16(-1);
    return ok && define(total, sum, amounts) && set_document_run(d, kStop, kDt, true);
}

// The population example's model run for 10,000 steps (0 to 2,500 by DT 0.25), without run
// histories as the example keeps none.
bool fill_population(New_Document &d)
{
    const SInt16 population = variable('s', "Population", 0), births = variable('f', "births", 1);
    const SInt16 deaths = variable('f', "deaths", 2), birth_rate = variable('c', "birth_rate", 3);
    const SInt16 lifetime = variable('c', "lifetime", 4);
    const bool ok = population >= 0 && births >= 0 && deaths >= 0 && add_in_link(population, births) &&
                    add_out_link(births, population) && add_out_link(population, deaths) &&
                    add_in_link(deaths, population);
    return ok && define(population, "100", {}) && define(birth_rate, "0.03", {}) && define(lifetime, "60", {}) &&
           define(births, "Population * birth_rate", {population, birth_rate}) &&
           define(deaths, "Population / lifetime", {population, lifetime}) && set_document_run(d, 2500, 0.25, false);
}

// A new document filled by `fill`, saved at `file` as the program saves one; true when saved.
bool build_document(const char *title, const fs::path &file, bool (*fill)(New_Document &))
{
    New_Document d;
    if (!new_document(title, &d))
        return false;
    make_new_document_current(d);
    bool ok = fill(d);
    FSSpec spec{};
    const OSErr e = path_to_fsspec(fs::absolute(file).string(), &spec);
    ok = ok && (e == noErr || e == fnfErr) && save_document_safely(d.book, &spec, kModelDocumentType);
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    dispose_book(d.book);
    return ok;
}

// The saved documents, built by a child process on first use; empty when they could not be made.
struct Documents {
    std::string logistic, population;
};
const Documents &documents()
{
    static const Documents made = [] {
        const fs::path logistic = scratch_folder() / "logistic_cells.qrm";
        const fs::path population = scratch_folder() / "population_long.qrm";
        const pid_t child = fork();
        if (child == 0) {
            const bool ok = InitResources() >= 0 && (install_console_shell(stderr),
                                                     start_batch_engine((scratch_folder() / "build.ini").c_str()), true) &&
                            build_document("Logistic cells", logistic, fill_logistic) &&
                            build_document("Population", population, fill_population);
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Documents{};
        return Documents{logistic.string(), population.string()};
    }();
    return made;
}
const std::string &document_path() { return documents().logistic; }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// --- In this process ---

// The store and the engine as a batch run starts them, once.
bool engine_started()
{
    static const bool started = [] {
        if (InitResources() < 0)
            return false;
        install_console_shell(stderr);
        start_batch_engine((scratch_folder() / "settings.ini").c_str());
        return true;
    }();
    return started;
}

void BM_DocumentPhases(benchmark::State &state)
{
    const std::string &path = document_path();
    if (path.empty()) {
        state.SkipWithError("the document could not be built");
        return;
    }
    if (!engine_started()) {
        state.SkipWithError("no resource file beside the program");
        return;
    }
    std::vector<double> read, read_cpu, run, run_cpu, close, close_cpu, total;
    double sum = 0;
    for (auto _ : state) {
        Batch_Report r;
        if (!run_document_headless(path, &r)) {
            state.SkipWithError(("the run failed: " + r.error).c_str());
            return;
        }
        sum = 0;
        for (const Stock_Result &s : r.stocks)
            sum += s.value;
        read.push_back(r.reading.wall);
        read_cpu.push_back(r.reading.processor);
        run.push_back(r.running.wall);
        run_cpu.push_back(r.running.processor);
        close.push_back(r.closing.wall);
        close_cpu.push_back(r.closing.processor);
        total.push_back(r.reading.wall + r.running.wall + r.closing.wall);
        state.SetIterationTime(total.back());
        std::printf("document N=%d  read %.4f s (processor %.4f)  run %.4f s (%.4f)  close %.4f s (%.4f)  sum %.10g\n",
                    int(kCells), r.reading.wall, r.reading.processor, r.running.wall, r.running.processor,
                    r.closing.wall, r.closing.processor, sum);
        std::fflush(stdout);
    }
    state.counters["read_s"] = median(read);
    state.counters["read_cpu_s"] = median(read_cpu);
    state.counters["run_s"] = median(run);
    state.counters["run_cpu_s"] = median(run_cpu);
    state.counters["close_s"] = median(close);
    state.counters["close_cpu_s"] = median(close_cpu);
    state.counters["total_s"] = median(total);
    state.counters["sum_amount"] = sum;
}

// The batch run's cost per step of the small population model (to set beside a run in its
// window: bench_event_loop runs the example there for as many steps).
void BM_PopulationSteps(benchmark::State &state)
{
    const std::string &path = documents().population;
    if (path.empty() || !engine_started()) {
        state.SkipWithError("the document could not be built");
        return;
    }
    std::vector<double> per_step, per_step_cpu;
    for (auto _ : state) {
        Batch_Report r;
        if (!run_document_headless(path, &r)) {
            state.SkipWithError(("the run failed: " + r.error).c_str());
            return;
        }
        if (r.end_time != 2500) {
            state.SkipWithError("the run did not take its 10,000 steps");
            return;
        }
        per_step.push_back(r.running.wall / 10000);
        per_step_cpu.push_back(r.running.processor / 10000);
        state.SetIterationTime(r.running.wall);
    }
    state.counters["ns_per_step"] = 1e9 * median(per_step);
    state.counters["cpu_ns_per_step"] = 1e9 * median(per_step_cpu);
}

// --- The program ---

struct Process_Time {
    double wall = 0, processor = 0;
    double loader = -1; // seconds in the dynamic loader before the program's start, -1 untold
    bool ok = false;
};

// Seconds a time stamp counter's cycle takes (as the loader counts them), measured once.
double seconds_per_cycle()
{
    static const double per_cycle = [] {
        timespec a{}, b{};
        clock_gettime(CLOCK_MONOTONIC, &a);
        const unsigned long long c0 = __builtin_ia32_rdtsc();
        timespec pause{0, 50000000};
        nanosleep(&pause, nullptr);
        const unsigned long long c1 = __builtin_ia32_rdtsc();
        clock_gettime(CLOCK_MONOTONIC, &b);
        const double seconds = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
        return c1 > c0 ? seconds / double(c1 - c0) : 0.0;
    }();
    return per_cycle;
}

// The loader's own count in its statistics (LD_DEBUG=statistics written to `file`), in seconds.
double loader_seconds(const fs::path &file)
{
    FILE *f = std::fopen(file.c_str(), "r");
    if (!f)
        return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, f))
        if (const char *at = std::strstr(line, "total startup time in dynamic loader:")) {
            const double cycles = std::atof(at + std::strlen("total startup time in dynamic loader:"));
            seconds = cycles * seconds_per_cycle();
            break;
        }
    std::fclose(f);
    return seconds;
}

// `quorel --batch document`, timed from outside; with `loader`, under the loader's statistics
// (which it then reads), a run apart from the timed ones.
Process_Time run_program(const std::string &document, bool loader = false)
{
    Process_Time t;
    const std::string program = (program_folder() / "quorel").string();
    std::vector<std::string> args{program, "--batch", document};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    const fs::path statistics = scratch_folder() / "loader";
    if (loader) {
        for (char **e = environ; *e; ++e)
            env_text.emplace_back(*e);
        env_text.emplace_back("LD_DEBUG=statistics");
        env_text.emplace_back("LD_DEBUG_OUTPUT=" + statistics.string());
    }
    std::vector<char *> env;
    for (std::string &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), loader ? env.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return t;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return t;
    clock_gettime(CLOCK_MONOTONIC, &end);
    t.wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    t.processor = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (loader) {
        const fs::path written = statistics.string() + "." + std::to_string(child);
        t.loader = loader_seconds(written);
        std::error_code ec;
        fs::remove(written, ec);
    }
    return t;
}

void BM_DocumentProcess(benchmark::State &state)
{
    const bool small = state.range(0) == 1;
    const std::string document =
        small ? (program_folder() / "examples" / "population.qrm").string() : document_path();
    if (document.empty() || !fs::exists(document)) {
        state.SkipWithError("no document to run");
        return;
    }
    std::vector<double> wall, processor, loader;
    for (auto _ : state) {
        const Process_Time t = run_program(document);
        const Process_Time l = run_program(document, true); // the loader's share, counted apart
        if (!t.ok || !l.ok) {
            state.SkipWithError("quorel --batch failed");
            return;
        }
        wall.push_back(t.wall);
        processor.push_back(t.processor);
        if (l.loader >= 0)
            loader.push_back(l.loader);
        state.SetIterationTime(t.wall);
        std::printf("quorel --batch %s  %.4f s (processor %.4f s)  loader %.4f s\n",
                    small ? "population.qrm" : "logistic N=1000", t.wall, t.processor, l.loader);
        std::fflush(stdout);
    }
    state.counters["process_s"] = median(wall);
    state.counters["process_cpu_s"] = median(processor);
    state.counters["loader_s"] = median(loader);
}

} // namespace

BENCHMARK(BM_DocumentPhases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_PopulationSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_DocumentProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
