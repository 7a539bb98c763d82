// Interactive runs: idle stepping to the stop time, pacing, automatic and manual pauses, resuming,
// stopping and stop requests from invalid values.
#include "run_model_builder.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/units.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The value an interface object gives the driven variable (NaN: nothing drives it).
double g_device_value = std::numeric_limits<double>::quiet_NaN();
SInt16 g_driven = -1;
Handle g_play_prefs = nullptr;

class RunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        init_evaluator();
        reset_evaluator_services();
        install_run_control_services();
        Evaluator_Services &s = evaluator_services();
        s.device_drives = [](SInt16 e) { return e == g_driven && !std::isnan(g_device_value); };
        s.device_value = [](SInt16) { return g_device_value; };
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
        run_control() = Run_Control{};
        set_test_ticks(1000);
        model = new_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model_simulation(model));
        g_play_prefs = reinterpret_cast<Handle>(new_play_prefs());
        current_parts().play = g_play_prefs;
        story_services().document_prefs = [](Handle) { return g_play_prefs; };

        // S fills at the rate k (1 unless a device drives it); c shows S.
        s_ = make('s', "S");
        f_ = make('f', "f");
        k_ = make('c', "k");
        c_ = make('c', "c");
        pipe(-1, f_, s_);
        define(s_, "0", {});
        define(k_, "1", {});
        define(f_, "k", {k_});
        define(c_, "S", {s_});
        current_run_specs()->run_flags |= kRunKeepHistory;
        g_driven = k_;
        g_device_value = std::numeric_limits<double>::quiet_NaN();
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        if (run_order_state().order_built)
            finish_run_pass();
        run_state() = Run_State{};
        current_parts().play = nullptr;
        reset_story_services();
        DisposeHandle(g_play_prefs);
        g_play_prefs = nullptr;
        set_simulation_model(nullptr);
        release_model(model);
        clear_small_model();
        reset_evaluator_services();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
        use_real_clock();
    }
    SInt16 make(UInt8 kind, const char *name) { return make_named_entity(kind, name); }
    void define(SInt16 e, const char *text, std::vector<SInt16> allowed)
    {
        ASSERT_EQ(define_equation(e, text, allowed), 1) << text;
    }
    void pipe(SInt16 source, SInt16 flow, SInt16 sink) { connect_pipe(source, flow, sink); }
    // Reads as the program's readers read during a run: the run's values brought to the records.
    static double value(SInt16 e)
    {
        write_run_values_to_records();
        return (*entity_at(e))->value;
    }
    static SInt16 points(SInt16 e) { return (*entity_at(e))->stored_point_count; }
    static Run_Specs &specs() { return *current_run_specs(); }
    static void set_play_flag(UInt32 bit, bool on)
    {
        Play_Prefs *p = *reinterpret_cast<Play_Prefs_Handle>(g_play_prefs);
        p->flag_word = on ? (p->flag_word | bit) : (p->flag_word & ~bit);
    }
    void keep_running_on_invalid_values()
    {
        (*drawing_specs(model_layer_drawing(model)))->draw_flags |= kDrawKeepRunning;
    }
    // Idle steps until the run stops (at most `limit`); answers the steps taken.
    int idle_until_stopped(int limit = 1000)
    {
        int calls = 0;
        while (run_state().state != kRunStopped && calls < limit) {
            run_idle_step();
            ++calls;
        }
        return calls;
    }

    Shell_Recorder shell;
    Model_Handle model = nullptr;
    SInt16 s_ = -1, f_ = -1, k_ = -1, c_ = -1;
};

TEST_F(RunControl, StepsToTheLastFittingTimeAndStopsOnTheFollowingCall)
{
    const struct {
        double stop, dt;
        int steps;
        double last_time;
    } cases[] = {{10, 1, 10, 10}, {1.1, 0.25, 4, 1.0}};
    for (const auto &c : cases) {
        set_run_times(0, c.stop, c.dt);
        SInt32 runs = specs().completed_runs;
        specs().run_flags &= ~kRunEnded;
        EXPECT_EQ(svc_run_phase(), -1) << "no phase between runs";
        run_model();
        ASSERT_EQ(run_state().state, kRunRunning);
        EXPECT_EQ(g_run_clock.sim_time, 0);
        for (int i = 0; i < c.steps; ++i)
            run_idle_step();
        EXPECT_EQ(svc_run_phase(), kPhaseStepping);
        EXPECT_EQ(svc_run_substep(), 0) << "Euler";
        EXPECT_EQ(run_state().state, kRunRunning) << c.stop;
        EXPECT_DOUBLE_EQ(g_run_clock.sim_time, c.last_time);
        EXPECT_DOUBLE_EQ(value(s_), c.last_time);
        EXPECT_FALSE(specs().run_flags & kRunEnded);
        run_idle_step();
        EXPECT_EQ(run_state().state, kRunStopped);
        EXPECT_TRUE(specs().run_flags & kRunEnded);
        EXPECT_EQ(specs().completed_runs, runs + 1);
        EXPECT_EQ(points(c_), c.steps + 1);
        EXPECT_FALSE(run_order_state().order_built);
        EXPECT_EQ(svc_run_phase(), -1);
        // The run's range becomes the last run's range.
        EXPECT_DOUBLE_EQ((*entity_at(c_))->stat_values[kStatLastRunHigh], c.last_time);
        EXPECT_EQ((*entity_at(c_))->stat_values[kStatLastRunLow], 0);
    }
    EXPECT_TRUE(shell.alerts.empty());
}

TEST_F(RunControl, PacingHoldsStepsBackUntilTheIntervalHasPassed)
{
    set_run_times(0, 10, 0.5);
    set_seconds_per_time(g_play_prefs, 1);
    run_model();
    EXPECT_EQ(run_control().step_interval_ticks, 29);
    run_idle_step(); // the first step: the clock is well past the last step
    EXPECT_EQ(g_run_clock.sim_time, 0.5);
    run_idle_step();
    advance_test_ticks(28);
    run_idle_step();
    EXPECT_EQ(g_run_clock.sim_time, 0.5);
    advance_test_ticks(1);
    run_idle_step();
    EXPECT_EQ(g_run_clock.sim_time, 1.0);

    // A headless run ignores the pacing.
    stop_run_command();
    ASSERT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_EQ(g_run_clock.sim_time, 10);
    EXPECT_EQ(run_state().state, kRunStopped);
}

TEST_F(RunControl, AutomaticPausesComeEveryFourthStepWhileAnotherStepFollows)
{
    set_run_times(0, 10, 0.5);
    set_run_pause_interval(2);
    run_model();
    EXPECT_EQ(run_control().pause_countdown, 4);
    for (int round = 1; round <= 2; ++round) {
        for (int i = 0; i < 3; ++i)
            run_idle_step();
        EXPECT_EQ(run_state().state, kRunRunning);
        run_idle_step(); // the pausing step is the fourth
        EXPECT_EQ(run_state().state, kRunPaused);
        EXPECT_DOUBLE_EQ(g_run_clock.sim_time, 2.0 * round);
        EXPECT_EQ(run_control().pause_countdown, 4);
        run_idle_step(); // paused: nothing happens
        EXPECT_DOUBLE_EQ(g_run_clock.sim_time, 2.0 * round);
        run_model();
        EXPECT_EQ(run_state().state, kRunRunning);
    }
    stop_run_command();

    // When the step after the pause would not fit before the stop time, no pause is taken.
    set_run_times(0, 2, 0.5);
    run_model();
    int calls = idle_until_stopped();
    EXPECT_EQ(calls, 5); // four steps and the stop
    EXPECT_EQ(g_run_clock.sim_time, 2.0);
}

TEST_F(RunControl, AManualPauseCountsAsAStepOfTheCountdown)
{
    set_run_times(0, 10, 0.5);
    set_run_pause_interval(2);
    run_model();
    run_idle_step();
    run_idle_step();
    pause_run(true, true); // performs the third step
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(g_run_clock.sim_time, 1.5);
    EXPECT_EQ(run_control().pause_countdown, 1);
    run_model();
    run_idle_step(); // the fourth step pauses
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(g_run_clock.sim_time, 2.0);
    EXPECT_EQ(run_control().pause_countdown, 4);
    pause_run(true, true); // paused already: only the palette changes
    EXPECT_EQ(g_run_clock.sim_time, 2.0);
    ASSERT_GE(shell.palette_buttons.size(), 2u);
    EXPECT_EQ(shell.palette_buttons[shell.palette_buttons.size() - 2], std::make_pair(short(1), false));
    EXPECT_EQ(shell.palette_buttons.back(), std::make_pair(short(2), true));
}

TEST_F(RunControl, InfinitePauseIntervalOrRunFlagThreeDisableAutomaticPauses)
{
    const struct {
        double interval;
        bool no_pause_flag;
        SInt32 countdown;
    } cases[] = {{std::numeric_limits<double>::infinity(), false, -1}, {2, true, -1}, {2, false, 4}, {0.3, false, 1}};
    for (const auto &c : cases) {
        set_run_times(0, 10, 0.5);
        set_run_pause_interval(c.interval);
        if (c.no_pause_flag)
            specs().run_flags |= kRunNoAutoPause;
        else
            specs().run_flags &= ~kRunNoAutoPause;
        run_model();
        EXPECT_EQ(run_control().pause_countdown, c.countdown) << c.interval;
        stop_run_command();
    }
}

TEST_F(RunControl, RunWhileRunningOnlyRefreshesPauseAndStop)
{
    set_run_times(0, 10, 1);
    run_model();
    run_idle_step();
    shell.palette_buttons.clear();
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    EXPECT_EQ(g_run_clock.sim_time, 1);
    EXPECT_EQ(run_state().step_count, 1);
    EXPECT_EQ(shell.palette_buttons,
              (std::vector<std::pair<short, bool>>{{short(2), false}, {short(3), false}}));
}

TEST_F(RunControl, TheHeadlessDriverEndsARunStateLeftWithoutARunOrder)
{
    set_run_times(0, 10, 1);
    run_state().state = kRunRunning; // left behind, no run order built
    run_to_end(nullptr, nullptr);
    EXPECT_EQ(run_state().state, kRunStopped);
}

// Needs the step's deferred recording while paused (the display part waits for the resume).
TEST_F(RunControl, ResumingRecordsThePausedTimeWithTheInputsAsTheyAreNow)
{
    set_run_times(0, 10, 1);
    run_model();
    run_idle_step();
    run_idle_step();
    pause_run(true, true); // steps to 3; k, f and c wait for the resume
    EXPECT_EQ(g_run_clock.sim_time, 3);
    EXPECT_EQ(points(k_), 3);
    EXPECT_EQ(points(s_), 4);
    g_device_value = 5; // a slider moved while paused
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    EXPECT_EQ(g_run_clock.sim_time, 3);
    ASSERT_EQ(points(k_), 4);
    EXPECT_EQ(stored_run_value(k_, 0, 3, false), 5);
    EXPECT_EQ(stored_run_value(f_, 0, 3, false), 5);
    run_idle_step();
    EXPECT_EQ(value(s_), 8); // 3 + 5
}

// Needs the step's deferred recording while paused.
TEST_F(RunControl, StopWhilePausedRecordsThePendingPoint)
{
    set_run_times(0, 10, 1);
    run_model();
    run_idle_step();
    pause_run(true, true);
    EXPECT_EQ(points(c_), 2);
    SInt32 runs = specs().completed_runs;
    stop_run_command();
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(points(c_), 3);
    EXPECT_EQ(stored_run_value(c_, 0, 2, false), 2);
    EXPECT_TRUE(specs().run_flags & kRunEnded);
    EXPECT_EQ(specs().completed_runs, runs + 1);
    EXPECT_EQ(g_run_clock.pause_pending, 0);
}

// Pauses, each resumed at once, leave the same histories as a run without them: the point a pause
// leaves pending is stored once, under every method and both executions, whether the pause came
// from the pause interval or from a PAUSE in an equation.
TEST_F(RunControl, PausesLeaveTheHistoriesOfAnUninterruptedRun)
{
    g_driven = -1; // nothing drives k: the plan runs its grouped passes
    std::vector<SInt16> all = {s_, f_, k_, c_};
    for (int i = 1; i <= 6; ++i) { // alike chains: groups and stored spans
        const std::string n = std::to_string(i);
        SInt16 a = make('s', ("A" + n).c_str()), in = make('f', ("in" + n).c_str());
        SInt16 drain = make('f', ("drain" + n).c_str()), twice = make('c', ("twice" + n).c_str());
        pipe(-1, in, a);
        pipe(a, drain, -1);
        (*entity_at(a))->flags |= kFlagNonNegative;
        define(a, std::to_string(10 * i).c_str(), {});
        define(in, ("S * 0." + n).c_str(), {s_});
        define(drain, ("A" + n + " * 0.3 + twice" + n).c_str(), {a, twice});
        define(twice, ("A" + n + " * 2 - 30").c_str(), {a});
        all.insert(all.end(), {a, in, drain, twice});
    }
    SInt16 gate = make('c', "gate");
    all.push_back(gate);
    auto histories = [&] {
        std::vector<std::vector<std::uint64_t>> h; // bits: undefined points compare too
        auto bits = [](double d) {
            std::uint64_t b;
            std::memcpy(&b, &d, 8);
            return b;
        };
        for (SInt16 e : all) {
            std::vector<std::uint64_t> v;
            const SInt16 slot = (*entity_at(e))->history_index;
            for (SInt32 p = 0, n = entity_run_count(e, slot, false); p < n; ++p)
                v.push_back(bits(stored_run_value(e, slot, p, false)));
            for (SInt32 p = 0, n = entity_run_count(e, slot, false); p < n; ++p)
                v.push_back(bits(stored_run_value(e, slot, p, true)));
            h.push_back(v);
        }
        return h;
    };
    // Only some variables kept (as a page shows them), or every one.
    static std::vector<SInt16> shown;
    shown.clear();
    for (size_t i = 0; i < all.size(); i += 3)
        shown.push_back(all[i]);
    Run_Referrer_Hooks hooks{};
    hooks.assign_shown_runs = [] {
        for (SInt16 e : shown)
            new_run_slot(e);
    };
    set_run_referrer_hooks(hooks);
    for (bool every : {true, false})
        for (bool by_equation : {false, true})
            for (bool compact : {true, false})
                for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
                    if (every)
                        specs().run_flags |= kRunKeepHistory;
                    else
                        specs().run_flags &= ~kRunKeepHistory;
                    const std::string how = std::string(every ? "every " : "shown ") +
                                            (by_equation ? "PAUSE" : "interval") +
                                            (compact ? " compact" : " interpreter") + " method " +
                                            std::to_string(int(method));
                    set_compact_execution(compact);
                    set_run_integration_method(method);
                    set_run_times(0, 10, 0.5);
                    set_run_pause_interval(std::numeric_limits<double>::infinity());
                    define(gate, "0", {});
                    run_model();
                    idle_until_stopped();
                    const auto plain = histories();
                    EXPECT_EQ(points(c_), 21) << how;
                    if (by_equation)
                        define(gate, "IF TIME = 2 OR TIME = 6.5 THEN PAUSE ELSE 0", {});
                    else
                        set_run_pause_interval(2);
                    run_model();
                    int pauses = 0;
                    for (int calls = 0; run_state().state != kRunStopped && calls < 100; ++calls) {
                        run_idle_step();
                        if (run_state().state == kRunPaused) {
                            ++pauses;
                            run_model();
                        }
                    }
                    EXPECT_EQ(pauses, by_equation ? 2 : 4) << how;
                    const auto paused = histories();
                    for (size_t i = 0; i + 1 < all.size(); ++i) // the gate's own values differ
                        EXPECT_EQ(paused[i], plain[i]) << how << " entity " << i;
                }
    set_run_referrer_hooks(Run_Referrer_Hooks{});
    set_compact_execution(true);
}

// Needs the stop check at the end of every step.
TEST_F(RunControl, AnInvalidValueStopsTheRunNamingTheFirstVariable)
{
    SInt16 a = make('c', "first_bad");
    SInt16 b = make('c', "second_bad");
    define(a, "1 / (S - 3)", {s_});
    define(b, "1 / (S - 3)", {s_});
    set_run_times(0, 10, 1);
    run_model();
    idle_until_stopped();
    EXPECT_EQ(g_run_clock.sim_time, 3);
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].alert_id, kStopAlert);
    EXPECT_EQ(shell.alerts[0].text, "first_badMessage 64 of list 1000.");
    EXPECT_TRUE(specs().run_flags & kRunEnded);

    // Paused at 3 the converters wait for the resume or the stop; the stop meets the invalid
    // value while completing the step: one alert, and the run ends once.
    shell.alerts.clear();
    run_model();
    run_idle_step();
    run_idle_step();
    pause_run(true, true);
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_TRUE(shell.alerts.empty());
    SInt32 runs = specs().completed_runs;
    stop_run_command();
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(specs().completed_runs, runs + 1);

    // With draw_flags bit 8 the run goes on with the invalid values.
    shell.alerts.clear();
    keep_running_on_invalid_values();
    run_model();
    int calls = idle_until_stopped();
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(g_run_clock.sim_time, 10);
    EXPECT_TRUE(shell.alerts.empty());
}

// Every step widens each variable's running range to its value, compact or not, with the same
// comparisons: a NaN widens nothing, and -0 and 0 are alike (the first one seen stays).
TEST_F(RunControl, RunningRangesFollowEveryValueAsTheRecordsWouldUnderEveryExecution)
{
    SInt16 swing = make('c', "swing");
    SInt16 once_nan = make('c', "once_nan");
    SInt16 signed_zero = make('c', "signed_zero");
    define(swing, "(S - 3) * (S - 3) - 4", {s_});   // 5 down to -4, then up to 45
    define(once_nan, "0 / (S - 3) + S", {s_});        // NaN at S = 3
    define(signed_zero, "(S - 4.5) * 0", {s_});      // -0 up to S = 4, then 0
    keep_running_on_invalid_values();
    const auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    struct Range {
        SInt16 entity;
        double low, high;
    };
    const Range expected[] = {{swing, -4, 45}, {once_nan, 0, 10}, {signed_zero, -0.0, -0.0}, {c_, 0, 10}};
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "interpreter");
        set_compact_execution(compact);
        set_run_times(0, 10, 1);
        run_model();
        idle_until_stopped();
        EXPECT_EQ(g_run_clock.sim_time, 10);
        for (const Range &r : expected) {
            const entity_struct *x = *entity_at(r.entity);
            EXPECT_EQ(bits(x->stat_values[kStatLastRunLow]), bits(r.low)) << *x->name << " " << x->stat_values[kStatLastRunLow];
            EXPECT_EQ(bits(x->stat_values[kStatLastRunHigh]), bits(r.high)) << *x->name << " " << x->stat_values[kStatLastRunHigh];
        }
    }
    set_compact_execution(true);
}

// A range whose high lies below its low (as a paused run's records may carry it) widens by the
// same comparisons: a value below the low takes the low only, however far above the high it is.
TEST_F(RunControl, AnUnorderedRunningRangeWidensOnlyItsLowForAValueBelowIt)
{
    // Several alike, so that some lie where the compact form widens four ranges at a time.
    std::vector<SInt16> falling;
    for (const char *name : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"}) {
        falling.push_back(make('c', name));
        define(falling.back(), "0 - S", {s_}); // 0 down to -10
    }
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "interpreter");
        set_compact_execution(compact);
        set_run_times(0, 10, 1);
        run_model();
        run_idle_step();
        run_idle_step();
        pause_run(true, true);
        ASSERT_EQ(run_state().state, kRunPaused);
        for (SInt16 e : falling) {
            (*entity_at(e))->stat_values[kStatRunningLow] = 5;
            (*entity_at(e))->stat_values[kStatRunningHigh] = -1000;
        }
        run_model();
        idle_until_stopped();
        for (SInt16 e : falling) {
            const entity_struct *x = *entity_at(e);
            EXPECT_EQ(x->stat_values[kStatLastRunLow], -10) << *x->name;
            EXPECT_EQ(x->stat_values[kStatLastRunHigh], -1000) << *x->name;
        }
    }
    set_compact_execution(true);
}

TEST_F(RunControl, AnInvalidInitialValueEndsTheRunAtOnce)
{
    SInt16 a = make('c', "bad");
    define(a, "1 / S", {s_});
    set_run_times(0, 10, 1);
    SInt32 runs = specs().completed_runs;
    run_model();
    EXPECT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].text, "badMessage 64 of list 1000.");
    EXPECT_EQ(specs().completed_runs, runs + 1);
    EXPECT_TRUE(specs().run_flags & kRunEnded);
}

// A base below 1 to the power +infinity is 0, not infinite: the run goes on. S starts at 0, so
// the first evaluation is 0.5 ^ (1 / 0).
TEST_F(RunControl, ABaseBelowOneToAnInfinitePowerIsZero)
{
    SInt16 a = make('c', "decay");
    define(a, "(S + 0.5) ^ (1 / S)", {s_});
    set_run_times(0, 3, 1);
    run_model();
    EXPECT_EQ((*entity_at(a))->value, 0);
    EXPECT_EQ(run_state().state, kRunRunning);
    EXPECT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_TRUE(shell.alerts.empty()) << shell.last_text();
    EXPECT_EQ((*entity_at(a))->value, std::pow(3.5, 1.0 / 3));
}

TEST_F(RunControl, AStopAskedInsideAnEvaluationEndsTheRunAfterTheStep)
{
    set_run_times(0, 10, 1);
    run_model();
    run_idle_step();
    evaluator_services().stop_run(); // as after the illegal-token alert
    EXPECT_EQ(run_state().state, kRunRunning);
    EXPECT_TRUE(run_order_state().order_built);
    run_idle_step();
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(g_run_clock.sim_time, 2);
    EXPECT_TRUE(specs().run_flags & kRunEnded);
    evaluator_services().stop_run(); // nothing runs: nothing to stop later
    run_model();
    run_idle_step();
    EXPECT_EQ(run_state().state, kRunRunning);
}

TEST_F(RunControl, StopRequestsKeepTheFirstEntityUntilCleared)
{
    request_stop(-1);
    EXPECT_FALSE(stop_requested());
    request_stop(c_);
    request_stop(k_);
    EXPECT_EQ(run_control().stop_request_entity, c_);
    EXPECT_TRUE(stop_requested());
    keep_running_on_invalid_values();
    EXPECT_FALSE(stop_requested());
    EXPECT_FALSE(check_stop_request());
    request_stop(-1);
    EXPECT_EQ(run_control().stop_request_entity, -1);
}

TEST_F(RunControl, RefusedRunsLeaveTheStateStopped)
{
    set_run_times(0, 10, 1);
    (*entity_at(c_))->defined = 0;
    SInt32 runs = specs().completed_runs;
    EXPECT_FALSE(run_to_end(nullptr, nullptr));
    EXPECT_EQ(run_problem_entity(), c_);
    EXPECT_EQ(run_state().state, kRunStopped);
    EXPECT_EQ(specs().completed_runs, runs);
    EXPECT_TRUE(shell.alerted(kStopAlert));
    (*entity_at(c_))->defined = 1;
    EXPECT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_EQ(specs().completed_runs, runs + 1);
}

// A variable without a definition is named in the refusal, whatever the model layer's check
// state; a display that hides variables says that hidden ones count too.
TEST_F(RunControl, UndefinedVariableIsNamedInTheRefusal)
{
    set_run_times(0, 10, 1);
    (*entity_at(c_))->defined = 0;
    struct Case {
        UInt8 check_state;
        SInt16 filter;
        const char *text;
    };
    for (Case k : {Case{1, 0, "Message 64 of list 1001. c"}, Case{0, 0, "Message 64 of list 1001. c"},
                   Case{1, 1, "Message 65 of list 1001. c"}}) {
        Draw_Specs_Handle d = drawing_specs(model_layer_drawing(model));
        (*d)->check_state = k.check_state;
        (*d)->display_filter = k.filter;
        shell.alerts.clear();
        EXPECT_FALSE(run_to_end(nullptr, nullptr));
        EXPECT_EQ(run_problem_entity(), c_);
        ASSERT_EQ(shell.alerts.size(), 1u);
        EXPECT_EQ(shell.alerts[0].text, k.text) << int(k.check_state) << " " << k.filter;
    }
}

// The resource texts that take a variable's name hold one place for it.
TEST_F(RunControl, MessagesNamingAVariableHoldOnePlaceForTheName)
{
    SInt16 file = InitResources();
    ASSERT_GT(file, 0) << "VAVIDED.RSR beside the test program";
    UseResFile(file);
    for (auto [list, item] : {std::pair{1001, 64}, std::pair{1001, 65}, std::pair{1000, 69}}) {
        Str255 text;
        GetIndString(text, SInt16(list), SInt16(item));
        std::string s(reinterpret_cast<char *>(text + 1), text[0]);
        ASSERT_FALSE(s.empty()) << list << " " << item;
        EXPECT_NE(s.find("%s"), std::string::npos) << s;
        EXPECT_EQ(s.find("%s"), s.rfind("%s")) << s;
    }
    CloseResFile(file);
}

// The refusals of the run times are texts of the resource file, each its own.
TEST_F(RunControl, RunTimeRefusalsAreResourceTexts)
{
    SInt16 file = InitResources();
    ASSERT_GT(file, 0) << "VAVIDED.RSR beside the test program";
    UseResFile(file);
    std::set<std::string> texts;
    for (SInt16 item : {42, 70, 71, 72}) {
        Str255 text;
        GetIndString(text, 1000, item);
        std::string s(reinterpret_cast<char *>(text + 1), text[0]);
        EXPECT_FALSE(s.empty()) << item;
        EXPECT_EQ(s.find('%'), std::string::npos) << s;
        texts.insert(s);
    }
    EXPECT_EQ(texts.size(), 4u);
    CloseResFile(file);
}

bool g_palette_shown = true;

TEST_F(RunControl, TheRunButtonPausesAndResumesAndFallsThroughWhenStopped)
{
    shell_extras().run_palette_rect = [](Rect *port) {
        *port = Rect{100, 200, 300, 400};
        return g_palette_shown;
    };
    const Point inside{130, 215}, outside{124, 215};
    set_run_times(0, 10, 1);
    EXPECT_FALSE(run_button_click(inside)); // stopped
    run_model();
    EXPECT_FALSE(run_button_click(outside));
    EXPECT_TRUE(run_button_click(inside));
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_TRUE(run_button_click(inside));
    EXPECT_EQ(run_state().state, kRunRunning);
    g_palette_shown = false;
    EXPECT_FALSE(run_button_click(inside));
    reset_shell_extras();
    g_palette_shown = true;
}

std::vector<std::string> g_updates;

TEST_F(RunControl, PostStepUpdatesRunInOrderAndDevicesAreRefreshedSparingly)
{
    (*drawing_specs(model_layer_drawing(model)))->anim_stock = 1;
    drawing_services().run_redraw_model_diagram = [](bool first, bool) {
        g_updates.push_back(first ? "diagram first" : "diagram");
    };
    pad_services().prepare_graphs_for_run = [](SInt16) { return true; };
    pad_services().prepare_tables_for_run = [] { return true; };
    pad_services().update_graphs_for_step = [] { g_updates.push_back("graphs"); };
    pad_services().update_tables_for_step = [] { g_updates.push_back("tables"); };
    story_services().refresh_interface_objects = [](Handle) { g_updates.push_back("devices"); };
    g_updates.clear();
    set_run_times(0, 10, 0.5);
    specs().run_flags |= kRunUnitRefresh;
    run_model();
    EXPECT_EQ(run_control().animate_diagram, 1);
    EXPECT_EQ(g_updates, (std::vector<std::string>{"diagram first", "graphs", "tables", "devices"}));
    g_updates.clear();
    run_idle_step(); // 0.5: the devices were refreshed just now
    EXPECT_EQ(g_updates, (std::vector<std::string>{"diagram", "graphs", "tables"}));
    g_updates.clear();
    advance_test_ticks(7);
    run_idle_step(); // 1.0: a whole unit of time begins
    EXPECT_EQ(g_updates.back(), "devices");
    g_updates.clear();
    advance_test_ticks(7);
    run_idle_step(); // 1.5: not a whole unit
    EXPECT_EQ(g_updates.back(), "tables");
    g_updates.clear();
    specs().run_flags &= ~kRunUnitRefresh;
    run_idle_step(); // 2.0: seven ticks since the refresh at 1.0
    EXPECT_EQ(g_updates.back(), "devices");
    // The animation range of a run is the last run's range unless the user set one.
    (*entity_at(c_))->range_mode = 1;
    (*entity_at(c_))->stat_values[kStatUserHigh] = 50;
    (*entity_at(c_))->stat_values[kStatUserLow] = -50;
    stop_run_command();
    run_model();
    EXPECT_EQ((*entity_at(c_))->stat_values[kStatAnimHigh], 50);
    EXPECT_EQ((*entity_at(s_))->stat_values[kStatAnimHigh], 2.0);
    reset_drawing_services();
    reset_pad_services();
}

TEST_F(RunControl, ADocumentSavedWhilePausedResumesAtItsTime)
{
    set_run_integration_method(kRungeKutta4);
    set_run_times(0, 10, 1);
    static SInt32 plotted = -1;
    pad_services().set_graph_plot_position = [](SInt32 position) { plotted = position; };
    (*entity_at(s_))->value = 4;
    resume_saved_run(4, 7);
    EXPECT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(g_run_clock.sim_time, 4);
    EXPECT_EQ(run_state().step_count, 4);
    EXPECT_EQ(plotted, 7);
    EXPECT_NE((*entity_at(s_))->run_work, nullptr); // the stage scratch exists for the steps to come
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    run_idle_step();
    EXPECT_EQ(g_run_clock.sim_time, 5);
    EXPECT_DOUBLE_EQ(value(s_), 5);
    reset_pad_services();
}

bool g_movie_playing = false;

TEST_F(RunControl, TheEventPumpMayRestWhenNothingNeedsAttention)
{
    story_services().movie_playing = [] { return g_movie_playing; };
    g_movie_playing = true;
    run_idle_step(); // stopped, 1000 ticks since any activity, but a movie plays
    EXPECT_FALSE(run_control().quiet);
    EXPECT_EQ(run_control().activity_tick, 1000u);
    g_movie_playing = false;
    advance_test_ticks(89);
    run_idle_step();
    EXPECT_FALSE(run_control().quiet);
    advance_test_ticks(1);
    run_idle_step();
    EXPECT_TRUE(run_control().quiet);
    // While running the pump never rests.
    run_control().quiet = false;
    set_run_times(0, 10, 1);
    run_model();
    advance_test_ticks(500);
    run_idle_step();
    EXPECT_FALSE(run_control().quiet);
}

// --- Checks before a run ---

TEST_F(RunControl, UnitCheckRunsOnlyWhenRunFlagFiveAsks)
{
    install_unit_services();
    make_unit_stack();
    auto unit = [](const char *text) {
        Unit_Handle u = new_unit_record(text, "");
        parse_unit_text(u);
        return Handle(intern_unit(u));
    };
    SInt16 x = make('c', "distance");
    SInt16 y = make('c', "duration");
    SInt16 bad = make('c', "total");
    (*entity_at(x))->units = unit("m");
    (*entity_at(y))->units = unit("s");
    (*entity_at(bad))->units = unit("m");
    define(x, "1", {});
    define(y, "1", {});
    define(bad, "distance + duration", {x, y});
    set_run_times(0, 2, 1);
    ASSERT_TRUE(run_to_end(nullptr, nullptr)); // flag clear: no unit check
    EXPECT_TRUE(shell.alerts.empty());

    set_run_flag_5(current_simulation_model(), true);
    (*drawing_specs(model_layer_drawing(model)))->check_state = 0; // failures move the view
    static std::vector<SInt16> viewed;
    viewed.clear();
    settings_services().goto_entity_in_view = [](SInt16 view, SInt16 index) {
        viewed.push_back(view);
        viewed.push_back(index);
    };
    EXPECT_FALSE(run_to_end(nullptr, nullptr));
    EXPECT_EQ(run_problem_entity(), bad);
    EXPECT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].text, "Message 60 of list 1001.");
    EXPECT_TRUE((*entity_at(bad))->entity_options & kOptionUnitMismatch);
    ASSERT_EQ(viewed.size(), 2u);
    EXPECT_EQ(viewed[0], 3); // the model layer
    reset_settings_services();
    set_run_flag_5(current_simulation_model(), false);
    for (SInt16 e : {x, y, bad})
        (*entity_at(e))->units = nullptr; // the library owns its interned units
    reset_store_services();
    dispose_unit_library();
}

SInt16 g_unlinked = -1;

TEST_F(RunControl, UnconnectedProcessObjectsRefuseTheRunButNotTheResume)
{
    Drawing_Handle process = process_layer_drawing(model);
    SInt16 frame = add_drawing_object(process, new_object_record('F'));
    g_unlinked = frame;
    drawing_services().object_link_count = [](SInt16 o) { return SInt16(o == g_unlinked ? 0 : 1); };
    set_run_times(0, 10, 1);
    set_play_flag(kPrefNoProcessFrames, true); // the preference turns the check off
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    pause_run(true, true);
    set_play_flag(kPrefNoProcessFrames, false);
    run_model(); // resuming skips the process-layer check
    EXPECT_EQ(run_state().state, kRunRunning);
    stop_run_command();
    EXPECT_TRUE(shell.alerts.empty());
    run_model();
    EXPECT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].text, "Message 41 of list 1001.");
    g_unlinked = -1; // connected now
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    reset_drawing_services();
}

TEST_F(RunControl, AMissingMovieAsksWhetherToGoOn)
{
    g_unlinked = k_;
    story_services().movie_attachment = [](Drawing_Handle, SInt16, SInt16 *entity, UInt8 *flags, bool *missing) {
        *entity = g_unlinked;
        *flags = 0;
        *missing = true;
        return true;
    };
    story_services().document_prefs = [](Handle) { return g_play_prefs; };
    add_drawing_object(model_layer_drawing(model), new_object_record('c'));
    set_run_times(0, 10, 1);
    shell.answers = {false}; // look at the object
    run_model();
    EXPECT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].alert_id, kGoOnAlert);
    shell.answers = {true}; // go on
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
}

// What every reader reads of entity a's current run, point by point and past both ends, through
// each way the stored runs are read (as values, as copies, through the run's address, as a handle
// of their own), beside what it reads of b's.
void expect_same_reads(SInt16 a, SInt16 b, const std::string &when, bool copies = true)
{
    auto bits = [](double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        return u;
    };
    const SInt16 as = (*entity_at(a))->history_index, bs = (*entity_at(b))->history_index;
    ASSERT_GE(as, 0) << when;
    ASSERT_GE(bs, 0) << when;
    ASSERT_EQ(entity_run_count(a, as, false), entity_run_count(b, bs, false)) << when;
    ASSERT_EQ(*run_point_count_address(a), *run_point_count_address(b)) << when;
    const SInt32 count = *run_point_count_address(a), capacity = run_point_capacity();
    for (bool rk : {false, true}) {
        if (rk && !copies)
            continue;
        const std::string which = when + (rk ? " (copy)" : "");
        for (SInt32 p = -2; p <= capacity + 1; ++p)
            ASSERT_EQ(bits(stored_run_value(a, as, p, rk)), bits(stored_run_value(b, bs, p, rk))) << which << " at " << p;
        std::vector<double> x(size_t(capacity) + 6), y(x.size());
        ASSERT_EQ(copy_run_values(a, as, -3, SInt32(x.size()), rk, x.data()),
                  copy_run_values(b, bs, -3, SInt32(y.size()), rk, y.data()))
            << which;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(bits(x[i]), bits(y[i])) << which << " copied at " << SInt32(i) - 3;
        SInt32 a_stride = 0, a_points = 0, b_stride = 0, b_points = 0;
        const double *av = run_values_address(a, as, rk, &a_stride, &a_points);
        const double *bv = run_values_address(b, bs, rk, &b_stride, &b_points);
        ASSERT_EQ(av == nullptr, bv == nullptr) << which;
        if (av) {
            ASSERT_EQ(a_points, b_points) << which;
            for (SInt32 p = 0; p < count; ++p) // a follower reads up to the count
                ASSERT_EQ(bits(av[size_t(p) * size_t(a_stride)]), bits(bv[size_t(p) * size_t(b_stride)]))
                    << which << " by address at " << p;
        }
        Handle ah = run_slot_handle(a, as, rk), bh = run_slot_handle(b, bs, rk);
        ASSERT_EQ(ah == nullptr, bh == nullptr) << which;
        if (ah) {
            ASSERT_EQ(GetHandleSize(ah), GetHandleSize(bh)) << which;
            EXPECT_EQ(std::memcmp(*ah, *bh, size_t(GetHandleSize(ah))), 0) << which << " as a handle";
        }
    }
}

// A constant that nothing writes keeps one value for the run (its store is a column smaller),
// yet reads as a full history at every point, paused and after the run, through every reader:
// as `mirror`, whose equation is the constant's name, reads. A second run in the same store's
// memory (holding the first run's values) reads alike too.
TEST_F(RunControl, AConstantKeptOnceReadsAsAFullHistoryEverywhere)
{
    g_driven = -1; // nothing drives k
    const SInt16 mirror = make('c', "mirror");
    define(mirror, "k", {k_});
    for (bool compact : {true, false})
        for (UInt8 method : {kEuler, kRungeKutta4})
            for (int run = 0; run < 2; ++run) {
                const std::string how = std::string(compact ? "compact" : "interpreter") + " method " +
                                        std::to_string(int(method)) + " run " + std::to_string(run);
                set_compact_execution(compact);
                set_run_integration_method(method);
                set_run_times(0, 10, 0.5);
                run_model();
                ASSERT_EQ(run_state().state, kRunRunning) << how;
                const double rows = run_point_capacity();
                if (method == kEuler) { // five variables stored, the constant kept once
                    EXPECT_LT(run_history_bytes(), 5 * rows * 8) << how;
                }
                for (int i = 0; i < 6; ++i)
                    run_idle_step();
                expect_same_reads(k_, mirror, how + " running");
                pause_run(true, true);
                expect_same_reads(k_, mirror, how + " paused");
                run_model();
                idle_until_stopped();
                ASSERT_EQ(points(k_), 21) << how;
                expect_same_reads(k_, mirror, how + " ended");
            }
    set_compact_execution(true);
}

// A reader that follows a run through its address reads undefined one point past the count,
// as from a full history, on memory a run before wrote.
TEST_F(RunControl, AFollowedRunReadsUndefinedPastItsCount)
{
    g_driven = -1;
    for (bool compact : {true, false}) {
        set_compact_execution(compact);
        set_run_times(0, 10, 0.5);
        run_model();
        idle_until_stopped();
        run_model(); // the store takes the blocks the first run filled
        run_idle_step();
        SInt32 stride = 0, held = 0;
        const double *values = run_values_address(c_, (*entity_at(c_))->history_index, false, &stride, &held);
        ASSERT_NE(values, nullptr);
        const SInt16 *count = run_point_count_address(c_);
        while (run_state().state == kRunRunning) {
            const SInt32 n = *count;
            if (n < held) {
                const double past = values[size_t(n) * size_t(stride)];
                EXPECT_TRUE(same_bits(past, undefined_value())) << compact << " at " << n << ": " << past;
            }
            EXPECT_EQ(values[size_t(n - 1) * size_t(stride)], g_run_clock.sim_time) << compact << " at " << n - 1;
            run_idle_step();
        }
    }
    set_compact_execution(true);
}

// Every writer that can change a constant during a run is followed from the point it wrote on,
// the points before keeping the constant's value: a slider bound to it moved while the run goes
// (a constant with a slider is never kept as one value), a slider bound while paused, a value
// typed into the hover popup (its equation compiled and the plan rebuilt before the next step)
// and a definition edited while paused. The constant's run reads as its mirror's (under
// Runge-Kutta the mirror's copies average the stages of the step that changed, so only their
// values compare).
TEST_F(RunControl, AConstantWrittenDuringTheRunIsFollowedFromThatPoint)
{
    const SInt16 mirror = make('c', "mirror");
    define(mirror, "k", {k_});
    enum Writer { kBoundSlider, kSliderBoundWhilePaused, kHoverPopup, kPausedDefinition };
    const char *names[] = {"bound slider", "slider bound while paused", "hover popup", "paused definition"};
    for (Writer writer : {kBoundSlider, kSliderBoundWhilePaused, kHoverPopup, kPausedDefinition})
        for (bool compact : {true, false})
            for (UInt8 method : {kEuler, kRungeKutta4}) {
                const std::string how = std::string(names[writer]) + (compact ? " compact" : " interpreter") +
                                        " method " + std::to_string(int(method));
                set_compact_execution(compact);
                set_run_integration_method(method);
                set_run_times(0, 10, 1);
                define(k_, "1", {});
                g_device_value = std::numeric_limits<double>::quiet_NaN();
                // The engine asks only whether a device is bound; the slider stands for it.
                (*entity_at(k_))->device_ref.container = writer == kBoundSlider ? Handle(model) : nullptr;
                run_model();
                for (int i = 0; i < 4; ++i)
                    run_idle_step();
                const SInt32 before = *run_point_count_address(k_);
                switch (writer) {
                case kBoundSlider:
                    g_device_value = 5;
                    break;
                case kSliderBoundWhilePaused:
                    pause_run(true, true);
                    (*entity_at(k_))->device_ref.container = Handle(model);
                    g_device_value = 5;
                    run_model();
                    break;
                case kHoverPopup:
                    define(k_, "5", {});
                    rebuild_run_plan_before_next_step();
                    break;
                case kPausedDefinition:
                    pause_run(true, true);
                    define(k_, "5", {});
                    run_model();
                    break;
                }
                idle_until_stopped();
                (*entity_at(k_))->device_ref.container = nullptr;
                const SInt16 slot = (*entity_at(k_))->history_index;
                ASSERT_EQ(points(k_), 11) << how;
                EXPECT_EQ(stored_run_value(k_, slot, 0, false), 1) << how;
                EXPECT_EQ(stored_run_value(k_, slot, before - 1, false), 1) << how;
                EXPECT_EQ(stored_run_value(k_, slot, before + 1, false), 5) << how;
                EXPECT_EQ(stored_run_value(k_, slot, 10, false), 5) << how;
                expect_same_reads(k_, mirror, how, method == kEuler);
            }
    set_compact_execution(true);
}

} // namespace
