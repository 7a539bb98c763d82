// Steps per second of a discrete model run by the simulation step: 20 production lines, each a
// queue fed from a cloud, a conveyor with a leak, a second queue and an oven releasing into a
// stock, run for 400 steps of DT 0.25 (conveyors of 40 slats).
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/startup.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a model through the store and the compiler, then times whole runs of it. For each line,
// build_lines creates the entities with make, joins them with pipe and then compiles their
// equations with define. These calls name no model: they work on the current one, so
// BM_ProductionLines installs it before building. An iteration orders and initialises the run,
// steps until step_model returns false and closes the run.
void GetIndStringLookup(StringPtr out, SInt16 list, SInt16 item)
{
    GetIndString(out, list, item);
}

SInt16 make(UInt8 kind, const char *name, int line)
{
    SInt16 e = create_entity(kind, true);
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", name, line);
    set_entity_name(entity_at(e), text, SInt16(std::strlen(text)));
    entity_struct *r = *entity_at(e);
    // Limits start out infinite, so that build_lines has to narrow just the belt's inflow and the
    // oven's capacity.
    r->stock_params[kParamCapacity] = plus_infinity();
    r->stock_params[kParamInflowLimit] = plus_infinity();
    r->stock_params[kParamQueueFeed] = plus_infinity();
    // Set for each entity here, since load and fill never go through define.
    r->defined = 1;
    return e;
}

void define(SInt16 e, const char *text)
{
    Handle allowed = NewHandle(2);
    compile_equation(text, e, allowed, 0);
    DisposeHandle(allowed);
}

// Records each join on both entities, as an out-link of one and an in-link of the other. A
// negative source or sink is a cloud: pipe(-1, in, waiting) links the flow to its queue and
// nothing else.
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

void build_lines(int lines)
{
    for (int i = 0; i < lines; ++i) {
        SInt16 in = make('f', "arrivals", i), waiting = make('q', "waiting", i), load = make('o', "load", i);
        SInt16 belt = make('l', "belt", i), unload = make('m', "unload", i), leak = make('k', "scrap", i);
        SInt16 staging = make('q', "staging", i), fill = make('u', "fill", i), oven = make('z', "oven", i);
        SInt16 release = make('y', "release", i), done = make('s', "done", i);
        pipe(-1, in, waiting);
        pipe(waiting, load, belt);
        pipe(belt, unload, staging);
        pipe(belt, leak, -1);
        pipe(staging, fill, oven);
        pipe(oven, release, done);
        define(in, "2");
        define(waiting, "0");
        define(belt, "0");
        define(unload, "10");
        define(leak, "0.05");
        define(staging, "0");
        define(oven, "0");
        define(release, "1.5");
        define(done, "0");
        (*entity_at(belt))->stock_params[kParamInflowLimit] = 3;
        (*entity_at(oven))->stock_params[kParamCapacity] = 12;
    }
}

void BM_ProductionLines(benchmark::State &state)
{
    InitResources();
    set_string_lookup(GetIndStringLookup);
    start_engine();
    install_compiler_model(store_compiler_model());
    Simulation_Handle model = new_simulation_model();
    set_simulation_model(model);
    // From 0 to 100 by 0.25 gives the 400 steps.
    set_run_times(0, 100, 0.25);
    build_lines(20);
    long steps = 0;
    for (auto _ : state) {
        // Ordering and initialising sit inside the timed loop, so their cost is spread over the
        // run's steps.
        if (!build_run_order(true) || !initialise_run()) {
            state.SkipWithError("the model does not run");
            break;
        }
        run_state().state = kRunRunning;
        while (step_model())
            ++steps;
        finish_run_pass();
        run_state().state = kRunStopped;
    }
    state.SetItemsProcessed(steps);
    // The current model is cleared first, so that it never refers to a disposed one.
    set_simulation_model(nullptr);
    dispose_simulation_model(model);
}
BENCHMARK(BM_ProductionLines)->Unit(benchmark::kMillisecond);

} // namespace
