// The cost of posters in a run: 100 stocks, each filled by its own constant inflow, run 10,000
// steps of DT 0.01 by Euler, once without posters and once with a poster of five rising
// thresholds (10, 20 ... 50) on every stock, the posters' step entry installed as at start-up.
// Reported per case: seconds of the stepping and the tabs fired. The two cases' seconds give
// the posters' share of a run.
#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "interface/posters/poster_firing.h"
#include "interface/posters/poster_records.h"
#include "interface/posters/posters_start.h"
#include "store/interface/record_disposal.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kStocks = 100;
constexpr double kDt = 0.01;
constexpr double kStop = 100; // 10,000 steps

SInt16 make(UInt8 kind, double constant)
{
    SInt16 e = create_entity(kind, true);
    std::vector<token_type> w{token_type{kTokenRealConstant, 0}, token_type{0, 0}, token_type{0, 0}};
    store_token_double(&w[1], constant);
    Entity_Handle h = entity_at(e);
    Handle t = NewHandle(Size(w.size() * sizeof(token_type)));
    std::memcpy(*t, w.data(), w.size() * sizeof(token_type));
    if ((*h)->tokens)
        DisposeHandle((*h)->tokens);
    (*h)->tokens = t;
    (*h)->token_count = SInt16(w.size());
    Handle in = NewHandle(2);
    if ((*h)->inputs)
        DisposeHandle((*h)->inputs);
    (*h)->inputs = in;
    (*h)->input_count = 0;
    (*h)->defined = 1;
    return e;
}

// Seconds of a whole run of the model, with or without posters.
double run_case(bool posters, SInt32 *fired, bool watched = true)
{
    set_string_lookup([](StringPtr out, SInt16, SInt16) { out[0] = 1; out[1] = '0'; });
    init_evaluator();
    install_record_disposals();
    if (posters && watched)
        install_poster_steps();
    else
        reset_step_services();
    Simulation_Handle model = new_simulation_model();
    set_simulation_model(model);
    for (int i = 0; i < kStocks; ++i) {
        const SInt16 stock = make('s', 0), flow = make('f', 1 + i * 0.001);
        add_in_link(stock, flow);
        add_out_link(flow, stock);
        if (posters) {
            Handle p = new_poster();
            delete_threshold(p, kRising, 0);
            for (int t = 1; t <= 5; ++t)
                add_threshold(p, kRising, t * 10);
            set_entity_poster(stock, &p);
        }
    }
    set_run_times(0, kStop, kDt);
    set_run_integration_method(kEuler);
    double seconds = 0;
    *fired = 0;
    if (build_run_order(true)) {
        run_state().state = kRunRunning;
        initialise_run();
        const auto start = std::chrono::steady_clock::now();
        while (step_model()) {
            if (posters_pending()) {
                *fired += poster_queue_count();
                clear_poster_queue();
            }
            g_run_clock.pause_pending = 0;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        finish_run_pass();
        run_state().state = kRunStopped;
    }
    clear_poster_queue();
    discard_run_plan();
    set_simulation_model(nullptr);
    dispose_simulation_model(model);
    g_run_clock = Run_Clock{};
    run_state() = Run_State{};
    reset_step_services();
    set_string_lookup(nullptr);
    return seconds;
}

void BM_RunWithoutPosters(benchmark::State &state)
{
    SInt32 fired = 0;
    for (auto _ : state)
        state.counters["seconds"] = run_case(false, &fired);
}

void BM_RunWithPosters(benchmark::State &state)
{
    SInt32 fired = 0;
    for (auto _ : state)
        state.counters["seconds"] = run_case(true, &fired);
    state.counters["fired"] = fired;
}

// The posters there but not watched: what the run itself pays for variables with posters.
void BM_RunWithPostersUnwatched(benchmark::State &state)
{
    SInt32 fired = 0;
    for (auto _ : state)
        state.counters["seconds"] = run_case(true, &fired, false);
}

// The posters' share measured in pairs: each iteration runs the model without posters, with
// posters unwatched and with firing posters back to back (in turn first), and each share is the
// median of the ratios of stepping seconds to the run without posters. The machine's speed can change by half from one second to the next; two
// runs a few milliseconds apart nearly always see the same speed, so the pairs' median holds
// steady where the separate cases' medians do not.
void BM_PosterShareInPairs(benchmark::State &state)
{
    std::vector<double> fired_share, unwatched_share;
    SInt32 fired = 0;
    bool firing_first = false;
    for (auto _ : state) {
        double without = 0, firing = 0, unwatched = 0;
        if (firing_first) {
            firing = run_case(true, &fired);
            unwatched = run_case(true, &fired, false);
            without = run_case(false, &fired);
        } else {
            without = run_case(false, &fired);
            unwatched = run_case(true, &fired, false);
            firing = run_case(true, &fired);
        }
        firing_first = !firing_first;
        fired_share.push_back(firing / without - 1);
        unwatched_share.push_back(unwatched / without - 1);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    state.counters["firing_pct"] = 100 * median(fired_share);
    state.counters["unwatched_pct"] = 100 * median(unwatched_share);
}

BENCHMARK(BM_RunWithPostersUnwatched)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunWithoutPosters)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunWithPosters)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PosterShareInPairs)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
