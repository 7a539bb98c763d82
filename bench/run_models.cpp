// Whole runs of three scalable models built in memory through the store's calls (entities, flow
// links, input lists and compiled words): "logistic cells" (N stocks with a logistic inflow each
// and a converter summing them), "SIR patches" (N patches of S, I and R coupled through the
// mean of I) and "supply chain" (N chains with built-in calls, delays, a conditional and a
// graphical function). Each runs 10,000 steps of DT 1/128 by Euler and by Runge-Kutta 4, with every
// variable keeping its run history, at N = 1,000 and at the largest N the entity table holds.
// Each case runs its model twice: through the program's own run path, as a batch run takes it
// (run control's start, then one idle step per step with its range tracking and post-step
// updates, and the stop), and through the kernel alone (initialise_run, then step_model until the
// stop time). Reported per case, for both: seconds of the stepping (wall clock, and this thread's
// processor time, which leaves out what other programs took on a shared machine), entity
// evaluations per second (stocks, flows and converters that are not constants, times steps), and
// the program's figure as a share of the kernel's; also bytes per stored value, the order
// positions the compact form computes itself out of all, and the final sums, which the two runs
// must give alike.
// Both timed runs start on memory an untimed run of the case has touched (see run_built).
// Also reported: the resident memory the runs added (the process's resident set after them less
// before the case's first run) against the bytes of the values a run stored, and the resident set
// once the case's model is gone.
// QUOREL_BENCH_NO_HISTORY=1 runs without run histories, for comparison.
#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "store/document/document_tree.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr double kDt = 1.0 / 128;
constexpr double kStop = 78.125; // 10,000 steps

using Words = std::vector<token_type>;

void real(Words &w, double v)
{
    w.push_back(token_type{kTokenRealConstant, 0});
    w.push_back(token_type{0, 0});
    w.push_back(token_type{0, 0});
    store_token_double(&w[w.size() - 2], v);
}
void val(Words &w, SInt16 e) { w.push_back(token_type{kTokenValueRef, e}); }
void op(Words &w, SInt16 code) { w.push_back(token_type{kTokenOperator, code}); }
void small(Words &w, SInt16 v) { w.push_back(token_type{kTokenSmallConstant, v}); }
// A built-in call on the arguments before it, with its state slot when it keeps state.
void call(Words &w, SInt16 builtin, SInt16 args, bool stateful)
{
    w.push_back(token_type{kTokenBuiltin, builtin});
    w.push_back(token_type{args, SInt16(stateful ? 1 : 0)});
    if (stateful)
        w.push_back(token_type{0, 0});
}
// A jump (its target word patched later through the answer).
std::size_t jump(Words &w, SInt16 kind)
{
    w.push_back(token_type{kTokenJumpTarget, -1});
    w.push_back(token_type{kTokenJump, kind});
    return w.size() - 2;
}
void land(Words &w, std::size_t target_word) { w[target_word].operand = SInt16(w.size()); }

// Built-in numbers (the order of the built-in table).
enum : SInt16 { kMax = 1, kMin = 2, kSin = 13, kTime = 23, kSmooth = 30, kSmooth3 = 31 };

struct Bench_Run {
    New_Document document;
    Simulation_Handle model = nullptr;
    SInt32 evaluated = 0; // entities evaluated per step
    Bench_Run()
    {
        set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
        init_evaluator();
        install_run_control_services();
        story_services().document_prefs = book_record_prefs;
        new_document("Run models", &document);
        make_new_document_current(document);
        model = current_simulation_model();
    }
    ~Bench_Run()
    {
        if (run_order_state().order_built)
            finish_run_pass();
        discard_run_plan();
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        // The program's start-up has the store release a model's run store when the model goes;
        // the benchmark does it itself, so that each case returns its memory.
        release_run_store(model);
        dispose_book(document.book);
        current_parts() = Current_Parts{};
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
        set_string_lookup(nullptr);
    }
    SInt16 make(UInt8 kind, const Words &w, const std::vector<SInt16> &inputs, bool counted)
    {
        SInt16 e = create_entity(kind, true);
        Entity_Handle h = entity_at(e);
        Handle t = NewHandle(Size(w.size() * sizeof(token_type)));
        std::memcpy(*t, w.data(), w.size() * sizeof(token_type));
        if ((*h)->tokens)
            DisposeHandle((*h)->tokens);
        (*h)->tokens = t;
        (*h)->token_count = SInt16(w.size());
        Handle in = NewHandle(Size(inputs.size() * 2 + 2));
        if (!inputs.empty())
            std::memcpy(*in, inputs.data(), inputs.size() * 2);
        h = entity_at(e);
        if ((*h)->inputs)
            DisposeHandle((*h)->inputs);
        (*h)->inputs = in;
        (*h)->input_count = SInt16(inputs.size());
        (*h)->defined = 1;
        if (counted)
            ++evaluated;
        return e;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink)
    {
        if (source >= 0) {
            add_out_link(source, flow);
            add_in_link(flow, source);
        }
        if (sink >= 0) {
            add_in_link(sink, flow);
            add_out_link(flow, sink);
        }
    }
    // A converter with the sum of the entities' values.
    SInt16 sum_of(const std::vector<SInt16> &items)
    {
        Words w;
        for (std::size_t i = 0; i < items.size(); ++i) {
            val(w, items[i]);
            if (i > 0)
                op(w, kOpAdd);
        }
        return make('c', w, items, true);
    }
};

double final_value(SInt16 e)
{
    return (*entity_at(e))->value;
}

// Processor time of this thread: on a shared machine it leaves out the time other programs had.
double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Outcome {
    double seconds = 0, cpu_seconds = 0;                 // the program's run path
    double kernel_seconds = 0, kernel_cpu_seconds = 0;   // the kernel alone
    double evaluations = 0, kernel_evaluations = 0;
    double bytes_per_value = 0;
    double resident = 0, stored_bytes = 0; // bytes
    SInt32 compact = 0, order_length = 0;
    bool alike = true; // both runs end with the same values
};

// The process's resident set, in bytes (0 where the system does not tell).
double resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024;
    return 0;
}

std::vector<double> entity_values(Simulation_Handle model)
{
    std::vector<double> values;
    for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model); e = next_entity_index(model, e))
        values.push_back((*entity_at(e))->value);
    return values;
}

void set_run_specs(UInt8 method)
{
    set_run_times(0, kStop, kDt);
    set_run_integration_method(method);
    const char *no_history = std::getenv("QUOREL_BENCH_NO_HISTORY"); // 1: the stepping alone
    if (!no_history || !*no_history || *no_history == '0')
        current_run_specs()->run_flags |= kRunKeepHistory;
    current_run_specs()->run_flags |= kRunNoAutoPause;
}

// The kernel alone: the steps of a run from its initial values, as step_model takes them.
bool run_kernel(Bench_Run &b, Outcome *out)
{
    if (!build_run_order(true) || !prepare_run_histories())
        return false;
    run_state().state = kRunRunning;
    initialise_run();
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_seconds();
    SInt32 steps = 0;
    while (step_model())
        ++steps;
    out->kernel_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out->kernel_cpu_seconds = thread_seconds() - cpu_start;
    out->kernel_evaluations = double(b.evaluated) * steps;
    finish_run_pass();
    run_state().state = kRunStopped;
    return true;
}

// The program's run path: run control starts the run, then takes its steps one idle step each
// until it stops, as a batch run does.
bool run_program(Bench_Run &b, Outcome *out)
{
    if (!start_headless_run("", ""))
        return false;
    out->compact = plan_compact_count(current_run_plan());
    out->order_length = run_order_state().order_length;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_seconds();
    run_headless_to_end();
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out->cpu_seconds = thread_seconds() - cpu_start;
    out->evaluations = double(b.evaluated) * run_state().step_count;
    return true;
}

// Runs the built model to its stop time by both paths and measures the stepping; the program's
// run comes last, so its values stay for the sums. A run of the kernel comes first, untimed: the
// pages of its store are the program's afterwards (a store reuses the blocks of the one before),
// so neither timed run pays the system's first touch of fresh memory that the other does not.
Outcome run_built(Bench_Run &b, UInt8 method)
{
    set_run_specs(method);
    Outcome out;
    const double resident_before = resident_bytes();
    if (Outcome warm; !run_kernel(b, &warm))
        return out;
    if (!run_kernel(b, &out))
        return out;
    const std::vector<double> kernel_values = entity_values(b.model);
    if (!run_program(b, &out)) // its start frees the kernel run's store
        return out;
    out.resident = resident_bytes() - resident_before;
    out.alike = entity_values(b.model) == kernel_values;
    // Bytes of run history per stored value (the Runge-Kutta copies of the converters count as
    // values too).
    double values = 0;
    for (SInt16 e = first_entity_index(b.model); e >= 0 && e < entity_index_end(b.model);
         e = next_entity_index(b.model, e)) {
        entity_struct *x = *entity_at(e);
        if (x->history_index < 0)
            continue;
        const bool rk_copy = method != kEuler && is_converter_kind(x->kind);
        values += double(x->stored_point_count) * (rk_copy ? 2 : 1);
    }
    out.stored_bytes = values * 8;
    out.bytes_per_value = values > 0 ? run_history_bytes() / values : 0;
    return out;
}

double per_second(double count, double seconds)
{
    return seconds > 0 ? count / seconds : 0;
}

void report(benchmark::State &state, const char *name, SInt32 n, UInt8 method, const Outcome &o,
            const std::string &sums)
{
    const double program = per_second(o.evaluations, o.cpu_seconds);
    const double kernel = per_second(o.kernel_evaluations, o.kernel_cpu_seconds);
    state.counters["seconds"] = o.seconds;
    state.counters["cpu_seconds"] = o.cpu_seconds;
    state.counters["evals_per_s"] = per_second(o.evaluations, o.seconds);
    state.counters["evals_per_cpu_s"] = program;
    state.counters["kernel_evals_per_s"] = per_second(o.kernel_evaluations, o.kernel_seconds);
    state.counters["kernel_evals_per_cpu_s"] = kernel;
    state.counters["program_of_kernel_pct"] = kernel > 0 ? 100 * program / kernel : 0;
    state.counters["bytes_per_value"] = o.bytes_per_value;
    state.counters["compact"] = o.compact;
    state.counters["resident_mb"] = o.resident / 1e6;
    state.counters["stored_mb"] = o.stored_bytes / 1e6;
    if (!o.alike)
        state.SkipWithError("the program's run and the kernel's ended with different values");
    std::printf("%-15s N=%-6d %-5s program %7.3f s %6.1f M/s (processor %7.3f s %6.1f M/s)  kernel %7.3f s %6.1f M/s "
                "(processor %7.3f s %6.1f M/s)  program/kernel %5.1f %%  %5.2f bytes/value resident %.1f MB for %.1f MB "
                "stored  compact %d/%d  %s%s\n",
                name, int(n), method == kEuler ? "Euler" : "RK4", o.seconds, per_second(o.evaluations, o.seconds) / 1e6,
                o.cpu_seconds, program / 1e6, o.kernel_seconds, per_second(o.kernel_evaluations, o.kernel_seconds) / 1e6,
                o.kernel_cpu_seconds, kernel / 1e6, kernel > 0 ? 100 * program / kernel : 0.0, o.bytes_per_value,
                o.resident / 1e6, o.stored_bytes / 1e6, int(o.compact), int(o.order_length), sums.c_str(),
                o.alike ? "" : "  (the two runs differ)");
    std::fflush(stdout);
}

// The process's resident set once a case's model and run are gone: what earlier cases leave
// behind (a run's store goes with its model).
void report_left_over(benchmark::State &state)
{
    const double left = resident_bytes();
    state.counters["resident_after_mb"] = left / 1e6;
    std::printf("  resident after the case: %.1f MB\n", left / 1e6);
    std::fflush(stdout);
}

// Patches that fit: 3 entities per cell and the sum.
constexpr SInt32 kLogisticMax = (kMaxEntityIndex + 1 - 1) / 3;
// 6 entities per patch and three converters.
constexpr SInt32 kSirMax = (kMaxEntityIndex + 1 - 3) / 6;
// 9 entities per chain and the sum.
constexpr SInt32 kSupplyMax = (kMaxEntityIndex + 1 - 1) / 9;

void BM_LogisticCells(benchmark::State &state)
{
    const SInt32 n = SInt32(state.range(0));
    const UInt8 method = UInt8(state.range(1));
    for (auto _ : state) {
        Bench_Run b;
        std::vector<SInt16> amounts;
        for (SInt32 i = 1; i <= n; ++i) {
            Words w;
            real(w, 10);
            SInt16 amount = b.make('s', w, {}, true);
            w.clear();
            real(w, 0.05 + 0.1 * double(i) / double(n));
            SInt16 rate = b.make('c', w, {}, false);
            // growth_rate * Amount * (1 - Amount / 1000)
            w.clear();
            val(w, rate);
            val(w, amount);
            op(w, kOpMultiply);
            w.push_back(token_type{kTokenSmallConstant, 1});
            val(w, amount);
            real(w, 1000);
            op(w, kOpDivide);
            op(w, kOpSubtract);
            op(w, kOpMultiply);
            SInt16 growth = b.make('f', w, {rate, amount}, true);
            b.pipe(-1, growth, amount);
            amounts.push_back(amount);
        }
        SInt16 total = b.sum_of(amounts);
        Outcome o = run_built(b, method);
        char sums[96];
        std::snprintf(sums, sizeof sums, "sum Amount %.10g", final_value(total));
        state.counters["sum_amount"] = final_value(total);
        report(state, "logistic cells", n, method, o, sums);
        state.SetIterationTime(o.seconds);
    }
    report_left_over(state);
}

void BM_SirPatches(benchmark::State &state)
{
    const SInt32 n = SInt32(state.range(0));
    const UInt8 method = UInt8(state.range(1));
    for (auto _ : state) {
        Bench_Run b;
        std::vector<SInt16> S, I, R;
        for (SInt32 i = 1; i <= n; ++i) {
            Words w;
            const double seed = i == 1 ? 1 : 0;
            real(w, 1000 - seed);
            S.push_back(b.make('s', w, {}, true));
            w.clear();
            real(w, seed);
            I.push_back(b.make('s', w, {}, true));
            w.clear();
            real(w, 0);
            R.push_back(b.make('s', w, {}, true));
        }
        SInt16 total_i = b.sum_of(I);
        SInt16 total_r = b.sum_of(R);
        Words w;
        val(w, total_i);
        real(w, double(n));
        op(w, kOpDivide);
        SInt16 mean_i = b.make('c', w, {total_i}, true);
        for (SInt32 i = 1; i <= n; ++i) {
            const SInt16 s = S[size_t(i - 1)], in = I[size_t(i - 1)], r = R[size_t(i - 1)];
            // (0.2 + 0.2 * i / N) * (0.95 * I[i] + 0.05 * mean_I) / 1000
            w.clear();
            real(w, 0.2 + 0.2 * double(i) / double(n));
            real(w, 0.95);
            val(w, in);
            op(w, kOpMultiply);
            real(w, 0.05);
            val(w, mean_i);
            op(w, kOpMultiply);
            op(w, kOpAdd);
            op(w, kOpMultiply);
            real(w, 1000);
            op(w, kOpDivide);
            SInt16 force = b.make('c', w, {in, mean_i}, true);
            w.clear();
            val(w, force);
            val(w, s);
            op(w, kOpMultiply);
            SInt16 infection = b.make('f', w, {force, s}, true);
            b.pipe(s, infection, in);
            w.clear();
            real(w, 0.1);
            val(w, in);
            op(w, kOpMultiply);
            SInt16 recovery = b.make('f', w, {in}, true);
            b.pipe(in, recovery, r);
        }
        Outcome o = run_built(b, method);
        char sums[128];
        std::snprintf(sums, sizeof sums, "sum I %.10g sum R %.10g", final_value(total_i), final_value(total_r));
        state.counters["sum_i"] = final_value(total_i);
        state.counters["sum_r"] = final_value(total_r);
        report(state, "SIR patches", n, method, o, sums);
        state.SetIterationTime(o.seconds);
    }
    report_left_over(state);
}

// "Supply chain": N chains of a production stock (work in progress), a shipment delay of order 3
// into an inventory stock, sales out of it, a smoothed demand, an order rule with IF THEN ELSE,
// MAX and MIN, and a graphical function of inventory cover.
void BM_SupplyChain(benchmark::State &state)
{
    const SInt32 n = SInt32(state.range(0));
    const UInt8 method = UInt8(state.range(1));
    for (auto _ : state) {
        Bench_Run b;
        std::vector<SInt16> inventories;
        for (SInt32 i = 1; i <= n; ++i) {
            Words w;
            // demand = 100 + 20 * SIN(TIME / 4 + phase)
            small(w, 100);
            real(w, 20);
            call(w, kTime, 0, false);
            small(w, 4);
            op(w, kOpDivide);
            real(w, 0.37 * double(i));
            op(w, kOpAdd);
            call(w, kSin, 1, false);
            op(w, kOpMultiply);
            op(w, kOpAdd);
            SInt16 demand = b.make('c', w, {}, true);
            // expected demand = SMOOTH(demand, 5)
            w.clear();
            val(w, demand);
            small(w, 5);
            call(w, kSmooth, 2, true);
            SInt16 expected = b.make('c', w, {demand}, true);
            w.clear();
            small(w, 600);
            SInt16 wip = b.make('s', w, {}, true);
            w.clear();
            small(w, 400);
            SInt16 inventory = b.make('s', w, {}, true);
            for (SInt16 stock : {wip, inventory})
                (*entity_at(stock))->flags |= kFlagNonNegative;
            // cover = inventory / MAX(expected demand, 1)
            w.clear();
            val(w, inventory);
            val(w, expected);
            small(w, 1);
            call(w, kMax, 2, false);
            op(w, kOpDivide);
            SInt16 cover = b.make('c', w, {inventory, expected}, true);
            // effect of cover: a graphical function of cover
            w.clear();
            val(w, cover);
            SInt16 effect = b.make('c', w, {cover}, true);
            {
                static const double xs[5] = {0, 2, 4, 6, 8}, ys[5] = {2, 1.5, 1, 0.7, 0.5};
                Entity_Handle h = entity_at(effect);
                Handle gx = NewHandle(sizeof xs), gy = NewHandle(sizeof ys);
                std::memcpy(*gx, xs, sizeof xs);
                std::memcpy(*gy, ys, sizeof ys);
                h = entity_at(effect);
                (*h)->gf_x = gx;
                (*h)->gf_y = gy;
                (*h)->gf_point_count = 5;
                (*h)->gf_mode = 0;
            }
            // starts = IF wip > 1200 THEN 0 ELSE MAX(0, MIN(expected * effect + (600 - wip) / 4, 400))
            w.clear();
            val(w, wip);
            real(w, 1200);
            op(w, kOpGreater);
            std::size_t otherwise = jump(w, kJumpWhenFalse);
            small(w, 0);
            std::size_t done = jump(w, kJumpAlways);
            land(w, otherwise);
            small(w, 0);
            val(w, expected);
            val(w, effect);
            op(w, kOpMultiply);
            small(w, 600);
            val(w, wip);
            op(w, kOpSubtract);
            small(w, 4);
            op(w, kOpDivide);
            op(w, kOpAdd);
            small(w, 400);
            call(w, kMin, 2, false);
            call(w, kMax, 2, false);
            land(w, done);
            SInt16 starts = b.make('f', w, {wip, expected, effect}, true);
            b.pipe(-1, starts, wip);
            // shipments = SMOOTH3(starts, 6): the order-3 delay of what was started
            w.clear();
            val(w, starts);
            small(w, 6);
            call(w, kSmooth3, 2, true);
            SInt16 shipments = b.make('f', w, {starts}, true);
            b.pipe(wip, shipments, inventory);
            // sales = MIN(demand, inventory)
            w.clear();
            val(w, demand);
            val(w, inventory);
            call(w, kMin, 2, false);
            SInt16 sales = b.make('f', w, {demand, inventory}, true);
            b.pipe(inventory, sales, -1);
            inventories.push_back(inventory);
        }
        SInt16 total = b.sum_of(inventories);
        Outcome o = run_built(b, method);
        char sums[96];
        std::snprintf(sums, sizeof sums, "sum inventory %.10g", final_value(total));
        state.counters["sum_inventory"] = final_value(total);
        report(state, "supply chain", n, method, o, sums);
        state.SetIterationTime(o.seconds);
    }
    report_left_over(state);
}

BENCHMARK(BM_LogisticCells)
    ->ArgsProduct({{1000, kLogisticMax}, {kEuler, kRungeKutta4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SirPatches)
    ->ArgsProduct({{1000, kSirMax}, {kEuler, kRungeKutta4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SupplyChain)
    ->ArgsProduct({{1000, kSupplyMax}, {kEuler, kRungeKutta4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
