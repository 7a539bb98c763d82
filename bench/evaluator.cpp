// Evaluations per second of typical equations: arithmetic over other variables, a graphical
// function, a first-order smoothing and a delay, each evaluated as the simulation step does
// (evaluate_equation in the stepping phase, Euler).
#include "engine/builtins/call_state.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times evaluate_equation on token lists written by hand, with no compiling involved. Each
// benchmark fills its own Bench_Model, where add returns the index that later tokens use as an
// operand, and passes the entity to run_equation. That evaluates it once in the initialising
// phase, untimed, and then repeatedly in the stepping phase. The current model and g_run_clock are
// global, so the destructor resets both and two Bench_Models must not be alive together.
struct Bench_Model {
    Simulation_Handle model;
    Bench_Model()
    {
        model = new_simulation_model();
        // Must come before current_run_specs, which takes no model and reads the current one.
        set_simulation_model(model);
        current_run_specs()->dt = 0.25;
        init_evaluator();
    }
    // The final evaluations take just an index, so they have to run while the model is still
    // current and undisposed.
    ~Bench_Model()
    {
        g_run_clock.run_phase = kPhaseFinalPass; // empties the call states
        for (SInt16 e = first_entity_index(model); e != entity_index_end(model); e = next_entity_index(model, e))
            evaluate_equation(e);
        dispose_simulation_model(model);
        set_simulation_model(nullptr);
        g_run_clock = Run_Clock{};
    }
    // With no words the entity gets no tokens and serves as an operand holding the given value.
    // Otherwise the words are copied into a handle of their own, because the caller's vector is a
    // temporary.
    SInt16 add(const std::vector<token_type> &words, double value = 0)
    {
        auto h = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
        SInt16 e = add_entity(model, h);
        (*h)->kind = 'c';
        (*h)->defined = 1;
        (*h)->value = value;
        if (!words.empty()) {
            Handle t = NewHandle(Size(words.size() * sizeof(token_type)));
            std::memcpy(*t, words.data(), words.size() * sizeof(token_type));
            (*h)->tokens = t;
            (*h)->token_count = SInt16(words.size());
        }
        return e;
    }
};

token_type w(SInt16 kind, SInt16 operand) { return token_type{kind, operand}; }

void run_equation(benchmark::State &state, Bench_Model &m, SInt16 e)
{
    g_run_clock.run_phase = kPhaseInitialising;
    g_run_clock.substep = 0;
    evaluate_equation(e);
    g_run_clock.run_phase = kPhaseStepping;
    for (auto _ : state) {
        // Advances by the same 0.25 as the model's dt, so each pass stands for one step.
        g_run_clock.sim_time += 0.25;
        evaluate_equation(e);
        benchmark::DoNotOptimize((*entity_at(e))->value);
    }
    state.SetItemsProcessed(state.iterations());
    (void)m;
}

// a x b + c / d - 3
void BM_Arithmetic(benchmark::State &state)
{
    Bench_Model m;
    SInt16 a = m.add({}, 2), b = m.add({}, 3), c = m.add({}, 4), d = m.add({}, 5);
    // Operands precede their operator: 2 x 3 is 6, 4 / 5 is 0.8, their sum is 6.8, and taking 3
    // away leaves 3.8.
    SInt16 e = m.add({w(1, a), w(1, b), w(3, kOpMultiply), w(1, c), w(1, d), w(3, kOpDivide), w(3, kOpAdd),
                      w(0, 3), w(3, kOpSubtract)});
    run_equation(state, m, e);
}
BENCHMARK(BM_Arithmetic);

// if x > 0 then x x 2 else x / 2
void BM_Conditional(benchmark::State &state)
{
    Bench_Model m;
    SInt16 x = m.add({}, 0.7);
    // Jump targets are token positions counted from 0. As 0.7 > 0 holds, the jump to 10, where the
    // division branch starts, is not taken; the product 1.4 is formed, and the second jump goes to
    // 13, just past the last token.
    SInt16 e = m.add({w(1, x), w(0, 0), w(3, kOpGreater), w(6, 10), w(5, kJumpWhenFalse),
                      w(1, x), w(0, 2), w(3, kOpMultiply), w(6, 13), w(5, kJumpAlways),
                      w(1, x), w(0, 2), w(3, kOpDivide)});
    run_equation(state, m, e);
}
BENCHMARK(BM_Conditional);

// TIME x 3 through a graphical function of 11 points.
void BM_GraphicalFunction(benchmark::State &state)
{
    Bench_Model m;
    SInt16 e = m.add({w(4, 23), w(0, 0), w(0, 3), w(3, kOpMultiply)});
    Entity_Handle h = entity_at(e);
    Handle hx = NewHandle(11 * sizeof(double)), hy = NewHandle(11 * sizeof(double));
    // The points run from x = 0 to 100. Counting from time 0, the input TIME x 3 passes the last
    // one at step 134, where 33.5 x 3 is 100.5.
    for (int i = 0; i < 11; ++i) {
        reinterpret_cast<double *>(*hx)[i] = i * 10.0;
        reinterpret_cast<double *>(*hy)[i] = i * i;
    }
    (*h)->gf_x = hx;
    (*h)->gf_y = hy;
    (*h)->gf_point_count = 11;
    run_equation(state, m, e);
}
BENCHMARK(BM_GraphicalFunction);

// SMOOTH(x, 4)
void BM_Smooth(benchmark::State &state)
{
    Bench_Model m;
    SInt16 x = m.add({}, 10);
    // Both arguments come before the call's token. Nothing changes x, so the input stays at 10
    // throughout.
    SInt16 e = m.add({w(1, x), w(0, 4), w(4, 30), w(2, 1), w(0, 0)});
    run_equation(state, m, e);
}
BENCHMARK(BM_Smooth);

// DELAY(x, 5)
void BM_Delay(benchmark::State &state)
{
    Bench_Model m;
    SInt16 x = m.add({}, 10);
    // At a dt of 0.25, a delay of 5 spans 20 steps.
    SInt16 e = m.add({w(1, x), w(0, 5), w(4, 24), w(2, 1), w(0, 0)});
    run_equation(state, m, e);
}
BENCHMARK(BM_Delay);

} // namespace
