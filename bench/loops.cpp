// The feedback loops through one variable of a 2,000-variable model that has 50 loops through
// it: 50 rings of 39 converters, each leaving the variable and coming back to it, and a tail of
// variables outside every loop. The search numbers the variable's component (1,951 variables,
// so the large-component question is answered yes) and lists the 50 loops.
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "story/loops/loop_search.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kVariables = 2000, kLoops = 50, kRingLength = 39;

void append(Handle &h, SInt16 &count, SInt16 v)
{
    if (!h)
        h = NewHandle(0);
    SetHandleSize(h, Size((count + 1) * 2));
    std::memcpy(*h + count * 2, &v, 2);
    ++count;
}

SInt16 add(Simulation_Handle model)
{
    auto e = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
    (*e)->kind = 'c';
    return add_entity(model, e);
}

// `user` reads `used`.
void uses(Simulation_Handle model, SInt16 user, SInt16 used)
{
    entity_struct &e = **model_entity_handle(model, used);
    append(e.dependents, e.dependent_count, user);
}

void BM_LoopsThroughOneVariable(benchmark::State &state)
{
    set_loop_search_ask([](SInt32) { return true; });
    Simulation_Handle model = new_simulation_model();
    const SInt16 start = add(model);
    for (int l = 0; l < kLoops; ++l) {
        SInt16 previous = start;
        for (int k = 0; k < kRingLength; ++k) {
            const SInt16 v = add(model);
            uses(model, v, previous);
            previous = v;
        }
        uses(model, start, previous);
    }
    // Variables that the loops feed but that feed nothing back.
    SInt16 previous = start;
    while (entity_slot_count(model) < kVariables) {
        const SInt16 v = add(model);
        uses(model, v, previous);
        previous = v;
    }
    for (auto _ : state) {
        LIST *loops = find_loops(model, start);
        if (loop_set_count(loops) != kLoops)
            state.SkipWithError("wrong loop count");
        dispose_loop_set(loops);
    }
    dispose_simulation_model(model);
    set_loop_search_ask(nullptr);
}
BENCHMARK(BM_LoopsThroughOneVariable)->Unit(benchmark::kMicrosecond);

} // namespace
