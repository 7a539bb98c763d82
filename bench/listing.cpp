// The sorted name index and the equation listing of a 10,000-variable model: rebuilding the
// entity index with the alphabetical listing, and the compiler's look-up of a name.
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/listing_start.h"
#include "dialogs/listing/name_index.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills one model with generated variables on first use and times two operations on it. Both
// benchmarks reach the model through bench_model, which also makes it the current one, so they
// share its state. One marks the names stale before each rebuild; the other has them sorted once,
// then looks up names kept from the build.
constexpr int kVariables = 10000;

void GetIndStringLookup(StringPtr out, SInt16 list, SInt16 item) { GetIndString(out, list, item); }

struct Bench_Model {
    Model_Handle model = nullptr;
    std::vector<std::string> names;
};

// Stocks, flows and converters with short equations, named in an order unlike their creation.
Bench_Model &bench_model()
{
    static Bench_Model m;
    // A non-null model marks the set-up as done, so later calls skip it.
    if (m.model)
        return m;
    InitResources();
    set_string_lookup(GetIndStringLookup);
    init_builtin_functions();
    init_equation_compiler();
    install_equation_listing();
    m.model = new_model();
    // create_entity takes no model argument, so the new model is made current before the loop
    // fills it.
    set_simulation_model(model_simulation(m.model));
    set_drawing_model(model_layer_drawing(m.model));
    current_parts().model = m.model;
    const UInt8 kinds[] = {'s', 'f', 'c', 'c'};
    for (int i = 0; i < kVariables; ++i) {
        // The four-entry cycle gives a quarter stocks, a quarter flows and half converters.
        const SInt16 e = create_entity(kinds[i % 4], true);
        char name[32];
        // 7919 shares no factor with 10000, so every number from 0 to 9999 turns up once and no
        // two names clash: i = 1 gives var_07919, i = 2 gives var_05838.
        std::snprintf(name, sizeof name, "var_%05d", (i * 7919) % kVariables);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        const char *equation = "var_00001 * 2 + 1";
        set_entity_equation(entity_at(e), equation, SInt16(std::strlen(equation)));
        m.names.emplace_back(name);
    }
    (*(*model_layer_drawing(m.model))->specs)->equation_order = kOrderAlphabetical;
    return m;
}

void BM_RebuildIndexAndAlphabeticalListing(benchmark::State &state)
{
    Bench_Model &m = bench_model();
    for (auto _ : state) {
        // Marked inside the loop so that no pass starts from names the previous pass left fresh.
        mark_entity_names_stale();
        rebuild_entity_index(m.model);
        rebuild_equation_view();
    }
    state.counters["lines"] = double(equation_view_line_count());
}
BENCHMARK(BM_RebuildIndexAndAlphabeticalListing)->Unit(benchmark::kMillisecond);

void BM_FindEntityByName(benchmark::State &state)
{
    Bench_Model &m = bench_model();
    // Called ahead of the loop so that any sorting it does stays out of the look-up time.
    ensure_sorted_entity_names(false);
    std::size_t i = 0;
    long missing = 0;
    for (auto _ : state) {
        if (find_entity_by_name(m.names[i].c_str()) < 0)
            ++missing;
        // 97 shares no factor with 10000, so all names are visited before one repeats; after index
        // 9991 the next is 88.
        i = (i + 97) % m.names.size();
    }
    state.counters["missing"] = double(missing);
}
BENCHMARK(BM_FindEntityByName)->Unit(benchmark::kMicrosecond);

} // namespace
