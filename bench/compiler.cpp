// Compiling typical equations: 10,000 equations of a 60- or 1000-variable model per iteration, names
// looked up, built-ins checked, links rebuilt and constants folded.
// BM_BuildLogistic: a "logistic cells" model of N cells (3N variables, N / 100 partial sums and
// their total) built headless through the store and compiled equation by equation, as a model is
// made without the dialogs' sorted name index; reported per variable, by the clock and in this
// thread's processor time, so that N = 1,000 and N = 10,000 can be set side by side (a look-up
// that walks the table makes the larger one ten times dearer per variable).
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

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

SInt16 named_entity(UInt8 kind, const std::string &name)
{
    const SInt16 e = create_entity(kind, true);
    if (e >= 0)
        set_entity_name(entity_at(e), name.c_str(), SInt16(name.size()));
    return e;
}

bool compile(SInt16 e, const std::string &text, const std::vector<SInt16> &inputs)
{
    Handle allowed = NewHandle(Size(inputs.size() * 2 + 2));
    if (!inputs.empty())
        std::memcpy(*allowed, inputs.data(), inputs.size() * 2);
    const bool ok = compile_equation(text.c_str(), e, allowed, long(inputs.size())) != 0;
    DisposeHandle(allowed);
    return ok;
}

// An equation holds at most 32,766 characters: the stocks are summed by parts of 100, and the
// parts by the total.
constexpr size_t kPartCells = 100;

void BM_BuildLogistic(benchmark::State &state)
{
    const int cells = int(state.range(0));
    make_model_and_equations(2); // the resources, the built-ins and the compiler
    Simulation_Handle scratch = current_simulation_model();
    set_simulation_model(nullptr);
    dispose_simulation_model(scratch);
    double seconds = 0, processor = 0;
    auto thread_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        Simulation_Handle model = new_simulation_model();
        set_simulation_model(model);
        const auto start = std::chrono::steady_clock::now();
        const double processor_start = thread_seconds();
        bool ok = true;
        std::vector<SInt16> amounts, parts;
        std::string sum;
        for (int i = 1; ok && i <= cells; ++i) {
            const std::string k = std::to_string(i);
            const SInt16 amount = named_entity('s', "Amount_" + k);
            const SInt16 rate = named_entity('c', "growth_rate_" + k);
            const SInt16 growth = named_entity('f', "growth_" + k);
            ok = amount >= 0 && rate >= 0 && growth >= 0 && add_in_link(amount, growth) && add_out_link(growth, amount);
            ok = ok && compile(amount, "10", {}) && compile(rate, "0.05", {}) &&
                 compile(growth, "growth_rate_" + k + " * Amount_" + k + " * (1 - Amount_" + k + " / 1000)",
                         {rate, amount});
            amounts.push_back(amount);
            sum += (amounts.size() > 1 ? " + Amount_" : "Amount_") + k;
            if (ok && (amounts.size() == kPartCells || i == cells)) { // a part's sum
                const SInt16 part = named_entity('c', "part_" + std::to_string(parts.size() + 1));
                ok = part >= 0 && compile(part, sum, amounts);
                parts.push_back(part);
                amounts.clear();
                sum.clear();
            }
        }
        std::string total_text;
        for (size_t j = 0; j < parts.size(); ++j)
            total_text += (j > 0 ? " + part_" : "part_") + std::to_string(j + 1);
        const SInt16 total = ok ? named_entity('c', "total") : SInt16(-1);
        ok = ok && total >= 0 && compile(total, total_text, parts);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor = thread_seconds() - processor_start;
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        if (!ok) {
            state.SkipWithError("the model could not be built");
            return;
        }
        state.SetIterationTime(seconds);
    }
    const double variables = 3.0 * cells + (cells + kPartCells - 1) / kPartCells + 1;
    state.counters["variables"] = variables;
    state.counters["us_per_variable"] = 1e6 * seconds / variables;
    state.counters["cpu_us_per_variable"] = 1e6 * processor / variables;
    std::printf("logistic N=%d built and compiled: %.3f s, %.2f us a variable (processor %.3f s, %.2f us)\n", cells,
                seconds, 1e6 * seconds / variables, processor, 1e6 * processor / variables);
    std::fflush(stdout);
}
// The argument is the number of cells.
BENCHMARK(BM_BuildLogistic)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
