// Runs of small models built through the store and the compiler.
#include "run_model_builder.h"
#include "engine/builtins/call_state.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "store/services/shell_recorder.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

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
        reset_evaluator_services();
        set_compact_execution(true);
        set_run_values_deferred(true);
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    SInt16 make(UInt8 kind, const char *name) { return make_named_entity(kind, name); }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed)
    {
        ASSERT_EQ(define_equation(e, text, allowed), 1) << text;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink) { connect_pipe(source, flow, sink); }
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
    void set_flags(SInt16 e, SInt16 on, SInt16 off = 0)
    {
        (*entity_at(e))->flags = SInt16(((*entity_at(e))->flags | on) & ~off);
    }
    // Removes every entity so the next case starts from an empty table.
    void clear_entities()
    {
        if (run_order_state().order_built)
            finish_run_pass();
        for (SInt16 e = 0; e < SInt16(entity_slot_count(model)); ++e)
            if (entity_at(e))
                delete_entity(e);
        current_run_specs()->entity_count = 0;
    }
    // Takes the posters off the entities of a run with stand-in services, then the services and
    // the entities.
    void end_stand_in_run(const std::vector<SInt16> &all)
    {
        for (SInt16 e : all)
            if (Handle p = (*entity_at(e))->poster) {
                (*entity_at(e))->poster = nullptr;
                DisposeHandle(p);
            }
        reset_evaluator_services();
        reset_step_services();
        clear_entities();
    }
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
    // The first refusal names the variable, in the model's message list.
    ASSERT_FALSE(shell.alerts.empty());
    EXPECT_EQ(shell.alerts[0].text, std::string("Message 73 of list 1000. ") + (run_problem_entity() == a ? "a" : "b"));
}

} // namespace

namespace {

// A run of many variables over many points: what it has not stored yet reads as undefined, from
// the point after the last stored one to the run's end, one by one and copied.
TEST_F(Stepping, PointsNotYetStoredReadAsUndefinedInAWideRun)
{
    SInt16 s = make('s', "S");
    SInt16 in = make('f', "inflow");
    pipe(-1, in, s);
    define(s, "1", {});
    define(in, "S * 0.01", {s});
    std::vector<SInt16> cells;
    for (int i = 0; i < 600; ++i) {
        cells.push_back(make('c', ("c" + std::to_string(i)).c_str()));
        define(cells.back(), "S * 2", {s});
    }
    current_run_specs()->run_flags |= kRunKeepHistory;
    set_run_times(0, 1000, 1);
    ASSERT_TRUE(build_run_order(true));
    ASSERT_TRUE(prepare_run_histories());
    run_state().state = kRunRunning;
    ASSERT_TRUE(initialise_run());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(step_model());
    const auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const std::uint64_t undefined = bits(undefined_value());
    for (SInt16 e : {s, cells.back()}) {
        const SInt16 slot = (*entity_at(e))->history_index;
        EXPECT_DOUBLE_EQ(stored_run_value(e, slot, 3, false), (e == s ? 1 : 2) * 1.030301);
        for (SInt32 point : {4, 5, 300, 1000})
            EXPECT_EQ(bits(stored_run_value(e, slot, point, false)), undefined) << "point " << point;
        double out[3];
        EXPECT_EQ(copy_run_values(e, slot, 998, 3, false, out), 3);
        for (double v : out)
            EXPECT_EQ(bits(v), undefined);
    }
    finish_run_pass();
    run_state().state = kRunStopped;
}

TEST_F(Stepping, NonNegativeStockIsServedWhatItHoldsAndNeverGoesBelowZero)
{
    SInt16 s = make('s', "S");
    SInt16 out = make('f', "outflow");
    pipe(s, out, -1);
    set_flags(s, kFlagNonNegative);
    define(s, "5", {});
    define(out, "10", {});
    current_run_specs()->run_flags |= kRunKeepHistory;
    set_run_times(0, 2, 1);
    ASSERT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_EQ(stored_run_value(out, 0, 0, false), 5); // cut to what the stock holds
    EXPECT_EQ(stored_run_value(s, 0, 1, false), 0);   // not -5
    EXPECT_EQ(stored_run_value(out, 0, 1, false), 0);
    EXPECT_EQ(stored_run_value(s, 0, 2, false), 0);
}

TEST_F(Stepping, EarlierOutflowsAreServedFirst)
{
    SInt16 s = make('s', "S");
    SInt16 first = make('f', "first");
    SInt16 second = make('f', "second");
    pipe(s, first, -1);
    pipe(s, second, -1);
    set_flags(s, kFlagNonNegative);
    define(s, "6", {});
    define(first, "4", {});
    define(second, "4", {});
    run(kEuler, 0, 1, 1);
    // The stock holds 0 after one step; at the start it gave 4 and then the 2 that were left.
    EXPECT_EQ(value(s), 0);
    EXPECT_EQ((*entity_at(first))->previous_value + (*entity_at(second))->previous_value, 6);
}

// A biflow that gives NaN into a stock: Euler sets a non-negative stock to 0, Runge-Kutta does
// not clip; a stock that may go negative keeps the NaN.
TEST_F(Stepping, NotANumberUpdateClipsOnlyNonNegativeStocksUnderEuler)
{
    const struct {
        UInt8 method;
        bool non_negative;
        bool zero;
    } cases[] = {{kEuler, true, true}, {kEuler, false, false}, {kRungeKutta2, true, false}, {kRungeKutta4, true, false}};
    for (const auto &c : cases) {
        SInt16 s = make('s', "S");
        SInt16 in = make('b', "inflow");
        pipe(-1, in, s);
        set_flags(s, c.non_negative ? kFlagNonNegative : 0, c.non_negative ? 0 : kFlagNonNegative);
        define(s, "1", {});
        define(in, "(S - S) / (S - S)", {s});
        run(c.method, 0, 1, 1);
        if (c.zero)
            EXPECT_EQ(value(s), 0) << int(c.method);
        else
            EXPECT_TRUE(std::isnan(value(s))) << int(c.method) << " " << value(s);
        clear_entities();
    }
}

// Stage times of Runge-Kutta 4: the inflow is the time itself, so the stock integrates t and
// holds exactly t^2/2 at the end of each step (the midpoint stages at t + DT/2).
TEST_F(Stepping, RungeKutta4StagesAtTheMidpointAndTheEnd)
{
    SInt16 s = make('s', "S");
    SInt16 in = make('f', "inflow");
    SInt16 t = make('c', "t");
    pipe(-1, in, s);
    define(s, "0", {});
    define(t, "TIME", {});
    define(in, "t", {t});
    EXPECT_EQ(run(kRungeKutta4, 0, 2, 1), 2);
    EXPECT_EQ(value(s), 2.0);
    EXPECT_EQ(g_run_clock.sim_time, 2.0);
    EXPECT_EQ(value(t), 2.0);
    clear_entities();
    // Heun evaluates its stage at the end of the step: the mean of the rates at both ends.
    s = make('s', "S");
    in = make('f', "inflow");
    t = make('c', "t");
    pipe(-1, in, s);
    define(s, "0", {});
    define(t, "TIME", {});
    define(in, "t", {t});
    run(kRungeKutta2, 0, 1, 1);
    EXPECT_EQ(value(s), 0.5);
}

TEST_F(Stepping, ConversionFactorOfTheInflow)
{
    const struct {
        SInt16 mode;
        double operand; // the constant, or the entity (-1: the converter below)
        double factor_entity_value;
        double expected;
    } cases[] = {
        {kConversionNone, 0, 0, 10},
        {kConversionConstant, 2, 0, 20},
        {kConversionConstant, std::nan(""), 0, 10}, // not a number leaves the value unscaled
        {kConversionEntity, -4, 0, 0},              // no such entity
        {kConversionEntity, -1, 3, 30},
        {kConversionEntity, -1, -1, 0}, // a negative factor counts as 0
    };
    for (const auto &c : cases) {
        SInt16 s = make('s', "S");
        SInt16 in = make('f', "inflow");
        SInt16 k = make('c', "k");
        pipe(-1, in, s);
        define(s, "0", {});
        define(in, "10", {});
        char text[32];
        std::snprintf(text, sizeof text, "%g", c.factor_entity_value);
        define(k, text, {});
        (*entity_at(in))->conversion_mode = c.mode;
        (*entity_at(in))->conversion_value = c.operand == -1 ? k : c.operand;
        run(kEuler, 0, 1, 1);
        EXPECT_EQ(value(s), c.expected) << c.mode << " " << c.operand;
        if (!std::isnan(c.operand)) {
            EXPECT_EQ(flow_conversion_factor(in), c.expected / 10);
        }
        clear_entities();
    }
}

TEST_F(Stepping, ExportLinesOnlyWithTheWriteDataFlag)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("step_export_" + std::to_string(::getpid()));
    for (bool write : {false, true}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        SInt16 s = make('s', "S");
        SInt16 out = make('f', "outflow");
        pipe(s, out, -1);
        define(s, "100", {});
        define(out, "0.1*S", {s});
        set_run_times(0, 10, 1);
        if (write)
            current_run_specs()->run_flags |= kRunWriteData;
        else
            current_run_specs()->run_flags &= ~kRunWriteData;
        ASSERT_TRUE(run_to_end(folder.string().c_str(), "model"));
        int files = 0, lines = 0;
        for (const auto &entry : fs::directory_iterator(folder)) {
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
                ++lines;
        }
        if (write) {
            EXPECT_EQ(files, 1);
            EXPECT_GE(lines, 11); // the header and one line per point
        } else {
            EXPECT_EQ(files, 0);
        }
        clear_entities();
    }
    fs::remove_all(folder);
}

SInt16 g_stop_entity = -1;
int g_stop_at_step = 0;

TEST_F(Stepping, RunStoppedInsideTheComputingPartRecordsNothingOfThatStep)
{
    SInt16 s = make('s', "S");
    SInt16 out = make('f', "outflow");
    SInt16 half = make('c', "half");
    SInt16 gate = make('c', "gate");
    SInt16 twice = make('c', "twice");
    pipe(s, out, -1);
    define(s, "100", {});
    define(out, "0.1*S", {s});
    define(half, "S/2", {s});
    define(gate, "half*0+1", {half});
    define(twice, "S*2", {s});
    set_flags(gate, kFlagCanPause); // computed inside every step, before the display part
    current_run_specs()->run_flags |= kRunKeepHistory;
    g_stop_entity = gate;
    g_stop_at_step = 3;
    evaluator_services().device_drives = [](SInt16 e) { return e == g_stop_entity; };
    evaluator_services().device_value = [](SInt16) {
        Run_Order_State &o = run_order_state();
        if (g_run_clock.run_phase == kPhaseStepping && run_state().step_count == g_stop_at_step && o.run_order) {
            DisposeHandle(o.run_order); // the run is stopped from inside the evaluation
            o.run_order = nullptr;
        }
        return 1.0;
    };
    // Nothing reads the records between the steps: the values a running plan holds reach them
    // when the run stops, as the interpreter leaves them.
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "interpreter");
        set_compact_execution(compact);
        set_run_times(0, 10, 1);
        set_run_integration_method(kEuler);
        ASSERT_TRUE(build_run_order(true));
        prepare_run_histories();
        ASSERT_LT(run_order_state().discrete_end, run_order_state().compute_end);
        run_state().state = kRunRunning;
        ASSERT_TRUE(initialise_run());
        EXPECT_TRUE(step_model());
        EXPECT_TRUE(step_model());
        EXPECT_FALSE(step_model());
        EXPECT_EQ((*entity_at(s))->stored_point_count, 3); // the start and steps 1 and 2 only
        EXPECT_EQ((*entity_at(twice))->stored_point_count, 3);
        EXPECT_DOUBLE_EQ(value(twice), 162);  // step 2's: not computed in the stopped step
        EXPECT_DOUBLE_EQ(value(s), 72.9);     // the stocks had moved
        EXPECT_DOUBLE_EQ(value(half), 36.45); // computed before the stop
        run_state() = Run_State{};
        finish_run_pass();
    }
}

// Under Runge-Kutta a pause requested during a step leaves the display part for later: the flows
// store their averaged rate at once, the rest store when the step is completed.
TEST_F(Stepping, PausePendingUnderRungeKuttaDefersTheDisplayPart)
{
    SInt16 s = make('s', "S");
    SInt16 out = make('f', "outflow");
    SInt16 twice = make('c', "twice");
    pipe(s, out, -1);
    define(s, "100", {});
    define(out, "0.1*S", {s});
    define(twice, "S*2", {s});
    current_run_specs()->run_flags |= kRunKeepHistory;
    for (int variant = 0; variant < 3; ++variant) { // compact, interpreter, compact with values deferred
        set_compact_execution(variant != 1);
        set_run_values_deferred(variant == 2);
        set_run_times(0, 10, 1);
        set_run_integration_method(kRungeKutta4);
        ASSERT_TRUE(build_run_order(true));
        prepare_run_histories();
        run_state().state = kRunRunning;
        ASSERT_TRUE(initialise_run());
        g_run_clock.pause_pending = 2;
        EXPECT_TRUE(step_model());
        EXPECT_EQ((*entity_at(s))->stored_point_count, 2);
        EXPECT_EQ((*entity_at(out))->stored_point_count, 2); // its rate, stored with mode 1
        EXPECT_EQ((*entity_at(twice))->stored_point_count, 1);
        const double twice_before = value(twice);
        g_run_clock.pause_pending = 0;
        run_state().state = kRunPaused;
        EXPECT_TRUE(step_model(true));
        EXPECT_EQ((*entity_at(twice))->stored_point_count, 2);
        EXPECT_EQ((*entity_at(out))->stored_point_count, 2);
        EXPECT_NE(value(twice), twice_before);
        EXPECT_EQ(stored_run_value(twice, (*entity_at(twice))->history_index, 1, false), value(s) * 2);
        finish_run_pass();
        set_run_values_deferred(false);
        run_state() = Run_State{};
    }
}


std::vector<SInt16> g_reported;

TEST_F(Stepping, CompactFormMatchesTheInterpreterBitForBit)
{
    // Each builder makes a model and answers its entities.
    std::vector<std::function<std::vector<SInt16>()>> builders;
    builders.push_back([&] { // SIR with non-negative stocks, a conversion factor and a biflow
        SInt16 S = make('s', "S"), I = make('s', "I"), R = make('s', "R");
        SInt16 infection = make('f', "infection"), recovery = make('f', "recovery"), back = make('b', "back");
        SInt16 beta = make('c', "beta"), total = make('c', "total"), k = make('c', "k");
        pipe(S, infection, I);
        pipe(I, recovery, R);
        pipe(R, back, S);
        for (SInt16 e : {S, I, R})
            set_flags(e, kFlagNonNegative);
        define(S, "990", {});
        define(I, "10", {});
        define(R, "0", {});
        define(beta, "0.0003 + 0.00001 * (I > 20) - 0.00002 * NOT (S < 500)", {I, S});
        define(infection, "beta*S*I", {beta, S, I});
        define(recovery, "I / 7 ^ 1.5 + (I % 3)", {I});
        define(back, "0.05*R - 0.4 * (R < 30 AND I > 15 OR S = 0)", {R, I, S});
        define(total, "-(-(S + I + R))", {S, I, R});
        define(k, "1.5", {});
        (*entity_at(recovery))->conversion_mode = kConversionEntity;
        (*entity_at(recovery))->conversion_value = k;
        return std::vector<SInt16>{S, I, R, infection, recovery, back, beta, total, k};
    });
    builders.push_back([&] { // a draining stock that runs dry, NaN and infinite values, a lookup
        SInt16 s = make('s', "S"), out = make('f', "out"), odd = make('c', "odd"), lookup = make('c', "lookup");
        SInt16 other = make('s', "T"), in = make('f', "in");
        pipe(s, out, -1);
        pipe(-1, in, other);
        set_flags(s, kFlagNonNegative);
        set_flags(other, 0, kFlagNonNegative);
        define(s, "7", {});
        define(other, "0", {});
        define(out, "3 + S / 10", {s});
        define(odd, "(S - 7) / (S - S) + 1 / S", {s});
        define(lookup, "S", {s});
        define(in, "odd * 0 + lookup", {odd, lookup});
        Entity_Handle h = entity_at(lookup);
        (*h)->gf_point_count = 3;
        (*h)->gf_x = NewHandle(24);
        (*h)->gf_y = NewHandle(24);
        const double xs[3] = {0, 2, 10}, ys[3] = {1, 5, -3};
        std::memcpy(*(*h)->gf_x, xs, 24);
        std::memcpy(*(*h)->gf_y, ys, 24);
        return std::vector<SInt16>{s, out, odd, lookup, other, in};
    });
    builders.push_back([&] { // compact flows around a conveyor, which goes the slow way
        SInt16 s = make('s', "S"), in = make('f', "in"), belt = make('l', "belt"), out = make('m', "out");
        SInt16 sink = make('s', "T"), level = make('c', "level"), drain = make('f', "drain");
        pipe(s, in, belt);
        pipe(belt, out, sink);
        pipe(sink, drain, -1);
        set_flags(s, kFlagNonNegative);
        set_flags(sink, kFlagNonNegative);
        define(s, "50", {});
        define(in, "2 + S / 20", {s});
        define(belt, "0", {});
        (*entity_at(belt))->stock_params[kParamTransitTime] = 2;
        define(out, "0", {});
        define(sink, "0", {});
        define(level, "belt + T", {belt, sink});
        define(drain, "T * 0.3", {sink});
        return std::vector<SInt16>{s, in, belt, out, sink, level, drain};
    });
    builders.push_back([&] { return build_every_compiled_construct(); });
    builders.push_back([&] { // eight alike chains: the plan runs their equations side by side
        std::vector<SInt16> all;
        std::vector<SInt16> stocks;
        for (int i = 1; i <= 8; ++i) {
            auto name = [i](const char *stem) { return std::string(stem) + std::to_string(i); };
            SInt16 A = make('s', name("A").c_str()), k = make('c', name("k").c_str());
            SInt16 f = make('c', name("f").c_str()), c = make('c', name("c").c_str());
            SInt16 in = make('f', name("in").c_str()), out1 = make('f', name("outa").c_str());
            SInt16 out2 = make('f', name("outb").c_str());
            pipe(-1, in, A);
            pipe(A, out1, -1);
            pipe(A, out2, -1);
            set_flags(A, kFlagNonNegative);
            define(A, (std::to_string(20 + i)).c_str(), {});
            define(k, (std::to_string(0.5 + i / 10.0)).c_str(), {});
            define(f, (name("k") + " * 2").c_str(), {k});
            define(in, (name("k") + " * 3").c_str(), {k});
            // Not a number once the stock falls below 12: each reports, in order.
            define(c, ("SQRT(" + name("A") + " - 12) + LN(" + name("A") + ")").c_str(), {A});
            define(out1, (name("A") + " * 0.3 + " + name("c")).c_str(), {A, c});
            define(out2, (name("A") + " * 0.5").c_str(), {A}); // the same source, served second
            (*entity_at(in))->conversion_mode = kConversionEntity;
            (*entity_at(in))->conversion_value = f;
            stocks.push_back(A);
            all.insert(all.end(), {A, k, f, c, in, out1, out2});
        }
        std::string sum = "A1";
        for (int i = 2; i <= 8; ++i)
            sum += " + A" + std::to_string(i);
        SInt16 total = make('c', "total");
        define(total, sum.c_str(), stocks);
        all.push_back(total);
        return all;
    });
    builders.push_back([&] { // six alike chains: conditionals, MIN and MAX, smoothing, flows without limits
        std::vector<SInt16> all;
        SInt16 shared = make('c', "shared");
        define(shared, "0.75", {});
        all.push_back(shared);
        for (int i = 1; i <= 6; ++i) {
            auto name = [i](const char *stem) { return std::string(stem) + std::to_string(i); };
            const std::string B = name("B"), k = name("k");
            SInt16 b = make('s', B.c_str()), kc = make('c', k.c_str());
            SInt16 grow = make('f', name("grow").c_str()), swing = make('b', name("swing").c_str());
            SInt16 off = make('f', name("off").c_str()), odd = make('f', name("odd").c_str());
            SInt16 look = make('c', name("look").c_str()), pick = make('c', name("pick").c_str());
            pipe(-1, grow, b);
            pipe(b, swing, -1);
            pipe(b, off, -1);
            pipe(b, odd, -1);
            define(b, std::to_string(20 + 3 * i).c_str(), {});
            define(kc, std::to_string(i % 2 ? 26 : 31).c_str(), {});
            // Both arms are computed and one chosen: the first is not a number until it is chosen.
            define(grow, ("IF " + B + " > 45 THEN LN(" + B + " - 40) ELSE MAX(" + B + ", " + k + ") * 0.2").c_str(),
                   {b, kc});
            define(swing, ("MIN(" + B + " - 28, shared * 3)").c_str(), {b, shared}); // a biflow, both ways
            define(off, (B + " * 2").c_str(), {b});
            set_flags(off, kFlagFlowOption); // a flow option: it gives 0
            // Not a number once the stock falls below 28: each reports, in order.
            define(odd, ("LN(" + B + " - 28) * 0 + 0.5").c_str(), {b});
            define(look, (B + " / 10").c_str(), {b});
            Entity_Handle h = entity_at(look);
            (*h)->gf_point_count = 3;
            (*h)->gf_x = NewHandle(24);
            (*h)->gf_y = NewHandle(24);
            const double xs[3] = {0, 3, 5}, ys[3] = {2, 0, 4};
            std::memcpy(*(*h)->gf_x, xs, 24);
            std::memcpy(*(*h)->gf_y, ys, 24);
            define(pick, ("IF look" + std::to_string(i) + " THEN " + B + " ELSE -" + B).c_str(), {look, b});
            // Smoothing calls side by side, with and without an initial value.
            SInt16 sm = make('c', name("sm").c_str()), sm3 = make('c', name("smt").c_str());
            define(sm, ("SMOOTH(" + B + ", 3)").c_str(), {b});
            define(sm3, ("SMOOTH3(" + B + " * 2, 4, " + k + ")").c_str(), {b, kc});
            all.insert(all.end(), {b, kc, grow, swing, off, odd, look, pick, sm, sm3});
        }
        return all;
    });
    builders.push_back([&] { // alike outflows of stocks that run short, served in their own order
        std::vector<SInt16> all;
        for (int i = 1; i <= 6; ++i) {
            auto name = [i](const char *stem) { return std::string(stem) + std::to_string(i); };
            const std::string A = name("A");
            SInt16 a = make('s', A.c_str()), in = make('f', name("in").c_str());
            SInt16 p = make('f', name("p").c_str()), q = make('f', name("q").c_str());
            pipe(-1, in, a);
            // The first chain serves p first, the others q: each p must still wait for its q.
            if (i == 1) {
                pipe(a, p, -1);
                pipe(a, q, -1);
            } else {
                pipe(a, q, -1);
                pipe(a, p, -1);
            }
            set_flags(a, kFlagNonNegative);
            define(a, std::to_string(2 + i).c_str(), {});
            define(in, ("1 + " + A + " * 0.1").c_str(), {a});
            define(p, (A + " * 3 + 1").c_str(), {a});
            define(q, (A + " * 2 - 1").c_str(), {a});
            // TIME and the elementary functions side by side, TIME with values below it.
            SInt16 w = make('c', name("w").c_str());
            define(w, ("1 + 2 * SIN(TIME / 3 + " + std::to_string(i) + ") - COS(TIME) * EXP(" + A + " / 9) + SQRT(" + A +
                       " - 2) + LN(" + A + " - 1)").c_str(),
                   {a});
            all.insert(all.end(), {a, in, p, q, w});
        }
        return all;
    });
    builders.push_back([&] { // a few alike long totals, alike comparisons, flows limited by a fed stock
        std::vector<SInt16> all, stocks;
        constexpr int kCells = 12;
        for (int i = 1; i <= kCells; ++i) {
            auto name = [i](const char *stem) { return std::string(stem) + std::to_string(i); };
            const std::string X = name("X");
            SInt16 x = make('s', X.c_str()), in = make('f', name("in").c_str()), out = make('f', name("out").c_str());
            pipe(-1, in, x);
            pipe(x, out, -1);
            set_flags(x, kFlagNonNegative);
            define(x, std::to_string(3 * i).c_str(), {});
            define(in, ("0.5 + " + X + " * 0.05").c_str(), {x});
            // Drains faster than it fills: the limit takes the inflow into account.
            define(out, (X + " * 0.9 + (" + X + " > 20) + (" + X + " >= 24) - (" + X + " < 5) + (" + X + " <= 2)").c_str(),
                   {x});
            stocks.push_back(x);
            all.insert(all.end(), {x, in, out});
        }
        // Five totals of the same stocks in different orders, so that their operands lie evenly
        // apart for some terms and not for others.
        const int steps[5] = {1, 0, 5, 7, 11}; // prime to the count: every stock once
        for (int t = 0; t < 5; ++t) {
            std::string sum;
            for (int j = 0; j < kCells; ++j) {
                const int i = t == 1 ? kCells - j : (j * steps[t] + t) % kCells + 1;
                sum += (j ? " + X" : "X") + std::to_string(i);
            }
            SInt16 total = make('c', ("total" + std::to_string(t)).c_str());
            define(total, sum.c_str(), stocks);
            all.push_back(total);
        }
        return all;
    });
    // Which of them the plan runs on arrays of its own (the conveyor's keeps the records).
    const bool owns[] = {true, true, false, true, true, true, true, true};
    // A DT of a power of two and one that is not (the limits divide by it).
    for (double dt : {0.25, 0.1})
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4})
        for (std::size_t b = 0; b < builders.size(); ++b) {
            // The interpreter, the compact form (twice: the second run's store replaces the
            // first's), and that with the values left in the plan's arrays between steps. Each
            // run gets a slot in the middle (the plan then stores into arrays of its own too).
            std::vector<std::uint64_t> results[4];
            std::vector<SInt16> reports[4]; // the entities reported undefined, in order
            for (int compact = 0; compact < 4; ++compact) {
                g_reported.clear();
                evaluator_services().report_undefined = [](SInt16 e) { g_reported.push_back(e); };
                set_compact_execution(compact >= 1);
                set_run_values_deferred(compact == 3);
                std::vector<SInt16> entities = builders[b]();
                current_run_specs()->run_flags |= kRunKeepHistory;
                set_run_times(0, 20, dt);
                set_run_integration_method(method);
                ASSERT_TRUE(build_run_order(true));
                prepare_run_histories();
                run_state().state = kRunRunning;
                ASSERT_TRUE(initialise_run());
                if (compact >= 1) {
                    EXPECT_GE(plan_compact_count(current_run_plan()), 2);
                    EXPECT_EQ(plan_owns_values(current_run_plan()), owns[b]) << "model " << b;
                } else {
                    EXPECT_EQ(current_run_plan(), nullptr);
                }
                if (b == 3 && compact >= 1) { // every position is the plan's own
                    EXPECT_EQ(plan_compact_count(current_run_plan()), run_order_state().order_length);
                }
                int steps = 0;
                while (step_model()) {
                    if (++steps == 45) { // reads in the middle of a block see every point
                        entity_struct *x = *entity_at(entities[0]);
                        const double mid = stored_run_value(entities[0], x->history_index, 44, false);
                        EXPECT_FALSE(std::isnan(mid)) << "model " << b;
                        // A second slot of the last entity: a generation change mid-run.
                        const SInt16 last = entities.back();
                        (*entity_at(last))->range_work = 0;
                        EXPECT_GE(new_run_slot(last), 0);
                        // The graphical tables change in place, as an edit while running
                        // changes them after flushing the run's values.
                        flush_run_histories();
                        for (SInt16 e : entities)
                            if (entity_struct *g = *entity_at(e); g->gf_point_count > 1 && g->gf_y)
                                reinterpret_cast<double *>(*g->gf_y)[1] += 0.75;
                    }
                }
                finish_run_pass();
                set_run_values_deferred(false);
                results[compact] = run_bits(entities);
                reports[compact] = g_reported;
                clear_entities();
                dispose_all_call_states();
            }
            EXPECT_EQ(results[0].size(), results[1].size());
            EXPECT_TRUE(results[0] == results[1]) << "model " << b << " method " << int(method) << " dt " << dt;
            EXPECT_TRUE(results[0] == results[2]) << "batched, model " << b << " method " << int(method);
            EXPECT_TRUE(results[0] == results[3]) << "deferred, model " << b << " method " << int(method);
            for (int v = 1; v < 4; ++v)
                EXPECT_TRUE(reports[0] == reports[v]) << "reports, model " << b << " variant " << v;
            if (b == 4 || b == 5) { // the chains go undefined
                EXPECT_FALSE(reports[0].empty());
            }
        }
}

} // namespace

namespace {

// A stand-in for the devices and the posters of the interface layer, logging what the run hands
// them: device values taken (entity, step, substep), and poster crossings (entity, step, the two
// values compared) of thresholds at 2, 5, 9.5, 20 and 40 (g_thresholds) in either direction.
const std::vector<double> kStandInThresholds = {2, 5, 9.5, 20, 40};
std::vector<double> g_thresholds = kStandInThresholds;
SInt16 g_slider = -1, g_pulse = -1;
std::vector<std::uint64_t> g_device_log, g_poster_log;

std::uint64_t bits_of(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

void install_device_and_poster_stand_ins()
{
    Evaluator_Services &ev = evaluator_services();
    // The slider drives all run; the pulse only for its first eight steps.
    ev.device_drives = [](SInt16 e) { return e == g_slider || (e == g_pulse && run_state().step_count < 8); };
    ev.device_value = [](SInt16 e) {
        g_device_log.insert(g_device_log.end(), {std::uint64_t(e), std::uint64_t(run_state().step_count),
                                                 std::uint64_t(g_run_clock.substep)});
        return 1.5 + 0.25 * run_state().step_count + (e == g_pulse ? 3 : 0);
    };
    Step_Services &st = step_services();
    st.update_entity_poster = [](SInt16 e) {
        const entity_struct *x = *entity_at(e);
        if (!is_final_substep() || g_run_clock.run_phase != kPhaseStepping)
            return;
        const Run_Specs *specs = current_run_specs();
        const double prev = specs->integration_method != kEuler ? x->value_slots[kSlotPosterStart] : x->previous_value;
        const double cur = x->value;
        for (double t : g_thresholds)
            if ((prev <= t && t < cur) || (cur < t && t <= prev)) {
                g_poster_log.insert(g_poster_log.end(), {std::uint64_t(e), std::uint64_t(run_state().step_count),
                                                         bits_of(prev), bits_of(cur)});
                return;
            }
    };
    st.entity_poster_quiet_range = [](SInt16 e, double *low, double *high) {
        const double v = (*entity_at(e))->value;
        double below = -INFINITY, above = INFINITY;
        for (double t : g_thresholds) {
            if (t <= v)
                below = std::max(below, t);
            if (t >= v)
                above = std::min(above, t);
        }
        if (!(below < v && v < above))
            return false;
        *low = below;
        *high = above;
        return true;
    };
}

} // namespace

// Devices and posters leave the plan its own arrays and its groups: the values a device hands,
// and when it hands them, and the crossings the posters see, in order, are the interpreter's.
TEST_F(Stepping, DevicesAndPostersKeepTheCompactFormBitForBit)
{
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        std::vector<std::uint64_t> results[3], devices[3], posters[3];
        for (int variant = 0; variant < 3; ++variant) { // interpreter, compact, compact deferred
            set_compact_execution(variant >= 1);
            set_run_values_deferred(variant == 2);
            g_device_log.clear();
            g_poster_log.clear();
            g_thresholds = kStandInThresholds;
            std::vector<SInt16> all;
            for (int i = 1; i <= 6; ++i) {
                const std::string n = std::to_string(i);
                SInt16 a = make('s', ("A" + n).c_str()), in = make('f', ("in" + n).c_str());
                SInt16 k = make('c', ("k" + n).c_str()), c = make('c', ("c" + n).c_str());
                pipe(-1, in, a);
                define(a, "1", {});
                define(k, std::to_string(0.5 + i).c_str(), {});
                define(in, ("k" + n + " * 0.2 + A" + n + " * 0.05").c_str(), {k, a});
                define(c, ("A" + n + " * 2 - k" + n).c_str(), {a, k});
                all.insert(all.end(), {a, in, k, c});
            }
            g_slider = all[2];    // k1
            g_pulse = all[4 * 2 + 2]; // k3
            for (size_t i = 0; i < all.size(); i += 3) // a poster on stocks, flows and converters
                (*entity_at(all[i]))->poster = NewHandleClear(Size(sizeof(double)));
            install_device_and_poster_stand_ins();
            current_run_specs()->run_flags |= kRunKeepHistory;
            set_run_times(0, 12, 0.5);
            set_run_integration_method(method);
            ASSERT_TRUE(build_run_order(true));
            prepare_run_histories();
            run_state().state = kRunRunning;
            ASSERT_TRUE(initialise_run());
            if (variant >= 1) {
                EXPECT_TRUE(plan_owns_values(current_run_plan()));
                EXPECT_EQ(plan_compact_count(current_run_plan()), run_order_state().order_length);
            }
            while (step_model()) {
            }
            finish_run_pass();
            set_run_values_deferred(false);
            results[variant] = run_bits(all);
            devices[variant] = g_device_log;
            posters[variant] = g_poster_log;
            end_stand_in_run(all);
        }
        EXPECT_FALSE(devices[0].empty());
        EXPECT_FALSE(posters[0].empty());
        for (int v = 1; v < 3; ++v) {
            EXPECT_TRUE(results[0] == results[v]) << "variant " << v << " method " << int(method);
            EXPECT_TRUE(devices[0] == devices[v]) << "device values, variant " << v << " method " << int(method);
            EXPECT_TRUE(posters[0] == posters[v]) << "posters, variant " << v << " method " << int(method);
        }
    }
}

namespace {
// Devices whose answers hold until a noted change: a slider the test moves between steps (noting
// it), group members handing a quarter of a stock that grows and of one that holds (watched), and
// pulses driving two variables for the first eight steps (not steady while they drive), one
// defined by a constant and one by an equation of a stock.
SInt16 g_pulsed_equation = -1;
SInt16 g_moved = -1, g_member = -1, g_member_stock = -1, g_held_member = -1, g_held_stock = -1, g_pulsed = -1;
double g_moved_value = 0;
int g_asks = 0;

void install_steady_stand_ins()
{
    Evaluator_Services &ev = evaluator_services();
    ev.device_drives = [](SInt16 e) {
        return e == g_moved || e == g_member || e == g_held_member ||
               ((e == g_pulsed || e == g_pulsed_equation) && run_state().step_count < 8);
    };
    ev.device_value = [](SInt16 e) {
        ++g_asks;
        if (e == g_member || e == g_held_member)
            return 0.25 * (*entity_at(e == g_member ? g_member_stock : g_held_stock))->value;
        return e == g_moved ? g_moved_value : 7.0;
    };
    ev.device_steady = [](SInt16 e, SInt16 *watch) {
        *watch = e == g_member ? g_member_stock : e == g_held_member ? g_held_stock : SInt16(-1);
        return (e != g_pulsed && e != g_pulsed_equation) || run_state().step_count >= 8;
    };
}
} // namespace

// A plan keeps a steady device's answer until a change is noted or a watched value moves, and
// then hands the same values as the interpreter, which asks at every step. With the first member
// on the growing stock some answer is asked again at every step; on the stock that holds, the
// passes after the pulses ask no device at all.
TEST_F(Stepping, KeptDeviceAnswersFollowNotedChangesAndWatchedStocks)
{
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4})
    for (bool growing : {true, false}) {
        std::vector<std::uint64_t> results[2];
        int asks[2] = {0, 0};
        for (int variant = 0; variant < 2; ++variant) { // interpreter, compact
            set_compact_execution(variant == 1);
            std::vector<SInt16> all;
            SInt16 a = make('s', "A"), in = make('f', "in"), b = make('s', "B");
            g_moved = make('c', "moved");
            g_member = make('c', "member");
            g_pulsed = make('c', "pulsed");
            g_held_member = make('c', "held_member");
            g_pulsed_equation = make('c', "pulsed_equation");
            SInt16 held = make('s', "held"), plain = make('c', "plain");
            pipe(-1, in, a);
            define(a, "1", {});
            define(b, "0", {});
            define(held, "40", {});
            define(g_moved, "2", {});
            define(g_member, "1", {});
            define(g_pulsed, "3", {});
            define(plain, "4", {});
            define(g_held_member, "5", {});
            define(g_pulsed_equation, "A * 0.01 + 3", {a});
            define(in, "moved + member * 0.1 + pulsed + plain + held_member + pulsed_equation + A * 0.05",
                   {g_moved, g_member, g_pulsed, plain, g_held_member, g_pulsed_equation, a});
            g_member_stock = growing ? a : held;
            g_held_stock = held;
            all = {a, in, b, held, g_moved, g_member, g_pulsed, plain, g_held_member, g_pulsed_equation};
            g_moved_value = 1.5;
            g_asks = 0;
            install_steady_stand_ins();
            current_run_specs()->run_flags |= kRunKeepHistory;
            set_run_times(0, 12, 0.5);
            set_run_integration_method(method);
            ASSERT_TRUE(build_run_order(true));
            prepare_run_histories();
            run_state().state = kRunRunning;
            ASSERT_TRUE(initialise_run());
            while (step_model()) {
                if (run_state().step_count == 5 || run_state().step_count == 13) {
                    g_moved_value += 0.75;
                    note_device_change();
                }
            }
            finish_run_pass();
            results[variant] = run_bits(all);
            asks[variant] = g_asks;
            reset_evaluator_services();
            clear_entities();
        }
        EXPECT_TRUE(results[0] == results[1]) << "method " << int(method) << " growing " << growing;
        EXPECT_LT(asks[1], asks[0]) << "the plan kept answers, method " << int(method) << " growing " << growing;
    }
}

// The compact form asks a poster only when a value leaves the range the poster lets pass, from
// its own values and, when the step before was checked, from the new value alone. Whatever comes
// between two checks, it sees the interpreter's crossings: a run of nineteen stocks with posters
// (more than a block of the check), values that go undefined, a step without poster checks, a
// value edited between steps, a threshold put in during the run, posters turned off by the Play
// for four steps (whether they fire is asked only once a value calls for a poster).
TEST_F(Stepping, CompactPosterChecksSeeTheInterpretersCrossings)
{
    // A Play that is its own preferences record.
    Handle play = reinterpret_cast<Handle>(new_play_prefs());
    current_parts().play = play;
    story_services().document_prefs = [](Handle record) { return record; };
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        std::vector<std::uint64_t> results[3], posters[3];
        SInt16 stocks_d = -1, stocks_e = -1;
        for (int variant = 0; variant < 3; ++variant) { // interpreter, compact, compact deferred
            set_compact_execution(variant >= 1);
            set_run_values_deferred(variant == 2);
            g_poster_log.clear();
            g_thresholds = kStandInThresholds;
            std::vector<SInt16> all, stocks;
            for (int i = 1; i <= 17; ++i) { // stocks going up and down across 5 and 9.5
                const std::string n = std::to_string(i);
                SInt16 s = make('s', ("S" + n).c_str()), in = make('b', ("in" + n).c_str());
                pipe(-1, in, s);
                define(s, std::to_string(5 + 0.3 * i).c_str(), {});
                define(in, (std::to_string(2 + i % 5) + " * COS(TIME * " + std::to_string(1 + 0.2 * i) + ")").c_str(), {});
                stocks.push_back(s);
                all.insert(all.end(), {s, in});
            }
            // D falls steadily; it is set above 9.5 between two steps and falls back at once.
            SInt16 d = make('s', "D"), d_out = make('f', "Dout");
            pipe(d, d_out, -1);
            define(d, "7", {});
            define(d_out, "1", {});
            // E jumps above 9.5 and back in the next step, while the posters are not checked.
            SInt16 e = make('s', "E"), e_in = make('b', "Ein");
            pipe(-1, e_in, e);
            define(e, "8.5", {});
            define(e_in, "IF TIME = 3 THEN 8 ELSE IF TIME = 3.25 THEN -8 ELSE 0", {});
            // Undefined while S1 is below 6.
            SInt16 q = make('c', "q");
            define(q, "SQRT(S1 - 6)", {stocks[0]});
            stocks.insert(stocks.end(), {d, e});
            all.insert(all.end(), {d, d_out, e, e_in, q});
            stocks_d = d;
            stocks_e = e;
            for (SInt16 x : stocks)
                (*entity_at(x))->poster = NewHandleClear(Size(sizeof(double)));
            (*entity_at(q))->poster = NewHandleClear(Size(sizeof(double)));
            install_device_and_poster_stand_ins();
            const Step_Services watching = step_services();
            set_run_times(0, 8, 0.25);
            set_run_integration_method(method);
            ASSERT_TRUE(build_run_order(true));
            prepare_run_histories();
            run_state().state = kRunRunning;
            ASSERT_TRUE(initialise_run());
            if (variant >= 1) {
                EXPECT_TRUE(plan_owns_values(current_run_plan()));
            }
            while (step_model()) {
                const SInt32 done = run_state().step_count;
                if (done == 6) { // an edit between steps, made as the program makes one
                    flush_run_histories();
                    (*entity_at(d))->value = 9.6;
                }
                // Step 13 (to time 3.25) goes without poster checks.
                step_services().update_entity_poster = done == 12 ? nullptr : watching.update_entity_poster;
                if (done == 20) { // a threshold put in while the run goes on
                    g_thresholds.push_back(7);
                    note_poster_edit();
                }
                set_pref_flag_5(play, done >= 23 && done < 27); // steps 24 to 27 fire nothing
            }
            finish_run_pass();
            set_run_values_deferred(false);
            results[variant] = run_bits(all);
            posters[variant] = g_poster_log;
            end_stand_in_run(all);
        }
        // The cases happen: D's fall through 9.5 right after the edit, E's fall back after the
        // step without checks (by Euler: the stages of Runge-Kutta smooth the jump out), and a
        // crossing of the new threshold.
        bool d_fell = false, e_fell = false, new_crossed = false;
        const std::vector<std::uint64_t> &log = posters[0];
        for (size_t i = 0; i + 3 < log.size(); i += 4) {
            double prev, cur;
            std::memcpy(&prev, &log[i + 2], 8);
            std::memcpy(&cur, &log[i + 3], 8);
            d_fell |= log[i] == std::uint64_t(stocks_d) && log[i + 1] == 7;
            e_fell |= log[i] == std::uint64_t(stocks_e) && log[i + 1] == 14;
            new_crossed |= log[i + 1] > 20 && ((prev <= 7 && 7 < cur) || (cur < 7 && 7 <= prev));
        }
        bool fired_while_off = false, fired_after = false;
        for (size_t i = 0; i + 3 < log.size(); i += 4) {
            fired_while_off |= log[i + 1] >= 24 && log[i + 1] <= 27;
            fired_after |= log[i + 1] > 27;
        }
        EXPECT_TRUE(d_fell) << "method " << int(method);
        EXPECT_TRUE(e_fell || method != kEuler);
        EXPECT_TRUE(new_crossed) << "method " << int(method);
        EXPECT_FALSE(fired_while_off) << "method " << int(method);
        EXPECT_TRUE(fired_after) << "method " << int(method);
        for (int v = 1; v < 3; ++v) {
            EXPECT_TRUE(results[0] == results[v]) << "variant " << v << " method " << int(method);
            EXPECT_TRUE(posters[0] == posters[v]) << "posters, variant " << v << " method " << int(method);
        }
    }
    story_services().document_prefs = nullptr;
    current_parts().play = nullptr;
    DisposeHandle(play);
}
