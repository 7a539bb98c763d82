// Runs of small models built through the store and the compiler.
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "store/services/shell_recorder.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class Stepping : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        init_evaluator();
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
    }
    void TearDown() override
    {
        if (run_order_state().order_built)
            finish_run_pass();
        run_state() = Run_State{};
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        return e;
    }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed)
    {
        Handle h = NewHandle(Size(allowed.size()) * 2 + 2);
        if (!allowed.empty())
            std::memcpy(*h, allowed.data(), allowed.size() * 2);
        ASSERT_EQ(compile_equation(text, e, h, long(allowed.size())), 1) << text;
        DisposeHandle(h);
        (*entity_at(e))->defined = 1;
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
    // Runs to the stop time; answers the number of steps.
    int run(UInt8 method, double start, double stop, double dt)
    {
        set_run_times(start, stop, dt);
        set_run_integration_method(method);
        EXPECT_TRUE(build_run_order(true));
        run_state().state = kRunRunning;
        EXPECT_TRUE(initialise_run());
        int steps = 0;
        while (step_model())
            ++steps;
        return steps;
    }
    double value(SInt16 e) { return (*entity_at(e))->value; }
    Simulation_Handle model = nullptr;
};

void expect_near_relative(double got, double want)
{
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-9) << "got " << got << ", expected " << want;
}

TEST_F(Stepping, DecayUnderEachMethod)
{
    const struct {
        UInt8 method;
        double expected;
    } cases[] = {{kEuler, 34.86784401}, {kRungeKutta2, 36.8540984834}, {kRungeKutta4, 36.7879774412}};
    for (const auto &c : cases) {
        SInt16 s = make('s', "S");
        SInt16 out = make('f', "outflow");
        pipe(s, out, -1);
        define(s, "100", {});
        define(out, "0.1*S", {s});
        EXPECT_EQ(run(c.method, 0, 10, 1), 10);
        EXPECT_EQ(g_run_clock.sim_time, 10);
        expect_near_relative(value(s), c.expected);
        finish_run_pass();
        delete_entity(out);
        delete_entity(s);
        current_run_specs()->entity_count = 0;
    }
}

TEST_F(Stepping, SirUnderEulerAndRungeKutta4)
{
    const struct {
        UInt8 method;
        double s, i, r;
    } cases[] = {{kEuler, 908.2633524652, 63.0522250436, 28.6844224911},
                 {kRungeKutta4, 904.4993517190, 65.3928631281, 30.1077851529}};
    for (const auto &c : cases) {
        SInt16 S = make('s', "S");
        SInt16 I = make('s', "I");
        SInt16 R = make('s', "R");
        SInt16 infection = make('f', "infection");
        SInt16 recovery = make('f', "recovery");
        pipe(S, infection, I);
        pipe(I, recovery, R);
        define(S, "990", {});
        define(I, "10", {});
        define(R, "0", {});
        define(infection, "0.0003*S*I", {S, I});
        define(recovery, "0.1*I", {I});
        run(c.method, 0, 10, 0.25);
        expect_near_relative(value(S), c.s);
        expect_near_relative(value(I), c.i);
        expect_near_relative(value(R), c.r);
        finish_run_pass();
        for (SInt16 e : {recovery, infection, R, I, S})
            delete_entity(e);
        current_run_specs()->entity_count = 0;
    }
}

TEST_F(Stepping, TimeComesFromTheStepCounter)
{
    SInt16 s = make('s', "S");
    SInt16 in = make('f', "inflow");
    pipe(-1, in, s);
    define(s, "0", {});
    define(in, "1", {});
    SInt16 step = make('c', "stepped");
    define(step, "STEP(1, 1)", {});
    set_run_times(0, 1, 0.1);
    set_run_integration_method(kEuler);
    ASSERT_TRUE(build_run_order(true));
    run_state().state = kRunRunning;
    ASSERT_TRUE(initialise_run());
    int steps = 0;
    while (step_model())
        ++steps;
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(g_run_clock.sim_time, 1.0); // exactly, not 0.9999999999999999
    EXPECT_EQ(value(step), 1.0);
    EXPECT_EQ(time_at_step(0, 0.1, 10, 0), 1.0);
}

TEST_F(Stepping, HeadlessRunKeepsEveryPointAndRefusesALoop)
{
    SInt16 s = make('s', "S");
    SInt16 out = make('f', "outflow");
    pipe(s, out, -1);
    define(s, "100", {});
    define(out, "0.1*S", {s});
    set_run_times(0, 10, 1);
    current_run_specs()->run_flags |= kRunKeepHistory;
    ASSERT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_FALSE(run_order_state().order_built);
    EXPECT_EQ((*entity_at(s))->stored_point_count, 11);
    EXPECT_EQ(stored_run_value(s, 0, 0, false), 100);
    expect_near_relative(stored_run_value(s, 0, 10, false), 34.86784401);
    expect_near_relative(stored_run_value(out, 0, 10, false), 3.486784401);

    Shell_Recorder shell;
    SInt16 a = make('c', "a");
    SInt16 b = make('c', "b");
    define(a, "b", {b});
    define(b, "a + 1", {a});
    EXPECT_FALSE(run_to_end(nullptr, nullptr));
    EXPECT_TRUE(run_problem_entity() == a || run_problem_entity() == b);
    EXPECT_TRUE(shell.alerted(911));
}

} // namespace
