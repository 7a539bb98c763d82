// Compiling typical equations: 10,000 equations of a 60- or 1000-variable model per iteration, names
// looked up, built-ins checked, links rebuilt and constants folded.
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bench_Equation {
    std::string text;
    std::vector<SInt16> inputs;
    Handle allowed;
};


// Equations in the forms models use most: sums and products of inputs, conditionals, delays and
// smoothings, graph-free constants, and the odd long formula.
const char *const kForms[] = {
    "v%1 * v%2",
    "v%1 + v%2 - v%3",
    "IF v%1 > 10 THEN v%2 ELSE v%3 * 0.5",
    "DELAY(v%1, 2) + v%2",
    "SMOOTH(v%1, 3) / MAX(v%2, 1)",
    "(v%1 + v%2) / 2 - 1.5e2",
    "100 * 12 / 7",
    "MIN(v%1, v%2, v%3) {the smallest}",
    "v%1 * (1 - v%2 / 1000) ^ 2 + STEP(5, 10)",
    "IF v%1 AND NOT v%2 THEN 1 ELSE 0",
};

void GetIndStringLookup(StringPtr out, SInt16 list, SInt16 item)
{
    GetIndString(out, list, item);
}

std::vector<Bench_Equation> make_model_and_equations(int variables)
{
    InitResources();
    set_string_lookup(GetIndStringLookup);
    init_builtin_functions();
    init_equation_compiler();
    Simulation_Handle model = new_simulation_model();
    set_simulation_model(model);
    for (int i = 0; i < variables; ++i) {
        SInt16 e = create_entity('c', true);
        char name[16];
        std::snprintf(name, sizeof name, "v%d", i);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    }
    std::vector<Bench_Equation> equations;
    int form = 0;
    for (int i = 0; i < 200; ++i, ++form) {
        std::string text = kForms[form % 10];
        Bench_Equation eq;
        for (int slot = 1; slot <= 3; ++slot) {
            std::string key = "%" + std::to_string(slot);
            std::size_t at = text.find(key);
            if (at == std::string::npos)
                continue;
            SInt16 input = SInt16(1 + (i * 7 + slot * 13) % (variables - 1));
            text.replace(at, key.size(), std::to_string(input));
            bool seen = false;
            for (SInt16 x : eq.inputs)
                seen = seen || x == input;
            if (!seen)
                eq.inputs.push_back(input);
        }
        eq.text = text;
        eq.allowed = NewHandle(Size(eq.inputs.size() * 2 + 2));
        if (!eq.inputs.empty())
            std::memcpy(*eq.allowed, eq.inputs.data(), eq.inputs.size() * 2);
        equations.push_back(eq);
    }
    return equations;
}

void BM_Compile10000Equations(benchmark::State &state)
{
    std::vector<Bench_Equation> equations = make_model_and_equations(int(state.range(0)));
    long refused = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            const Bench_Equation &eq = equations[std::size_t(i) % equations.size()];
            if (!compile_equation(eq.text.c_str(), 0, eq.allowed, long(eq.inputs.size())))
                ++refused;
        }
    }
    state.counters["refused"] = double(refused);
    for (Bench_Equation &eq : equations)
        DisposeHandle(eq.allowed);
    Simulation_Handle model = current_simulation_model();
    set_simulation_model(nullptr);
    dispose_simulation_model(model);
    state.SetItemsProcessed(state.iterations() * 10000);
}
// The argument is the number of variables of the model.
BENCHMARK(BM_Compile10000Equations)->Arg(60)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
