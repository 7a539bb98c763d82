// The entity table of a large model: creating 30,000 entities, walking the table, looking up
// default-name numbers, and freeing the model.
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times a model's whole life in each iteration: creation, filling, one walk of the table, one
// default-name query and release. The entity calls work on the current simulation and drawing
// models, so both are set before the filling and cleared before the release.
void names(StringPtr out, SInt16 list, SInt16 item)
{
    const char *text = list == 1000 && item == 22 ? "Noname %d" : "x";
    // A Pascal string: the length goes in the first byte and no terminator is written.
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

void BM_EntityTable(benchmark::State &state)
{
    set_string_lookup(names);
    // The larger size, 30000, still fits the SInt16 indices, which end at 32767.
    const int count = int(state.range(0));
    for (auto _ : state) {
        Model_Handle model = new_model();
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        for (int i = 0; i < count; ++i)
            create_entity(i % 2 ? 'c' : 's', false);
        Simulation_Handle sim = model_simulation(model);
        long live = 0;
        for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
            ++live;
        benchmark::DoNotOptimize(live);
        // The result goes to DoNotOptimize so that the call is kept.
        benchmark::DoNotOptimize(highest_default_name_number());
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        release_model(model);
    }
    state.SetItemsProcessed(state.iterations() * count);
    set_string_lookup(nullptr);
}

} // namespace

BENCHMARK(BM_EntityTable)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
