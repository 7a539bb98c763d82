// Built-in functions without memory: their arithmetic and edge cases, the clock functions, the
// sound signal and the pause request under the phases and substeps of a run.
#include "eval_harness.h"

#include "engine/builtins/builtin_services.h"
#include "engine/builtins/builtins.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// One call and its expected result; the name only labels a failure. The argument list refers to an
// array that lives as long as the case table, so a case must not be copied out to outlive it.
struct Math_Case {
    const char *name;
    Builtin_Routine routine;
    std::initializer_list<double> args;
    double expected;
};

TEST(BuiltinsMath, ArgumentListsAndElementaryFunctions)
{
    Eval_Run run;
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The standard deviation
    // divides by the full count: for 1 and 3 the mean is 2 and the squares sum to 2, and 2 / 2 has
    // the root 1. The discount fraction of 25 is 25 / 125 = 0.2. In the annuities money paid in
    // and money received have opposite signs: two payments of 100 at 10 % grow to 100 x 0.21 / 0.1
    // = 210, reported as -210.
    const Math_Case cases[] = {
        {"round 0.5", builtin_round, {0.5}, 1}, {"round -0.5", builtin_round, {-0.5}, -1},
        {"round 1.5", builtin_round, {1.5}, 2}, {"round -1.5", builtin_round, {-1.5}, -2},
        {"round 2.5", builtin_round, {2.5}, 3}, {"round -2.5", builtin_round, {-2.5}, -3},
        {"round 2.4", builtin_round, {2.4}, 2}, {"round -2.4", builtin_round, {-2.4}, -2},
        {"round 0", builtin_round, {0}, 0},
        {"floor -2.5", builtin_floor, {-2.5}, -3}, {"abs", builtin_abs, {-4}, 4},
        {"sqrt", builtin_sqrt, {9}, 3}, {"ln e", builtin_ln, {std::exp(2.0)}, 2}, {"log10", builtin_log10, {1000}, 3},
        {"ln 0", builtin_ln, {0}, -kInf}, {"exp 0", builtin_exp, {0}, 1},
        {"sum", builtin_sum, {1, 2, 3.5}, 6.5}, {"max", builtin_max, {1, 7, 3}, 7}, {"min", builtin_min, {4, -2, 3}, -2},
        {"mean", builtin_mean, {1, 2, 6}, 3}, {"array mean", builtin_mean, {2, 4}, 3},
        {"array sum", builtin_array_sum, {1, 2, 3}, 6},
        {"stddev one", builtin_array_stddev, {5}, 0}, {"stddev 1 3", builtin_array_stddev, {1, 3}, 1},
        {"stddev 2 4 4 4 5 5 7 9", builtin_array_stddev, {2, 4, 4, 4, 5, 5, 7, 9}, 2},
        // Without an argument the one-argument functions and the lists answer 0.
        {"abs none", builtin_abs, {}, 0}, {"round none", builtin_round, {}, 0}, {"percent none", builtin_percent, {}, 0},
        {"mean none", builtin_mean, {}, 0}, {"array sum none", builtin_array_sum, {}, 0},
        {"stddev none", builtin_array_stddev, {}, 0},
        {"pi", builtin_pi, {}, 3.141592653589793},
        {"percent", builtin_percent, {0.25}, 25},
        {"greater", builtin_greater, {2, 1}, 1}, {"greater eq", builtin_greater, {1, 1}, 0},
        {"greater nan", builtin_greater, {kNan, 1}, 0}, {"greater nan b", builtin_greater, {1, kNan}, 0},
        // Unlike "%", a zero divisor gives plus infinity.
        {"remainder 7 3", builtin_remainder, {7, 3}, 1}, {"remainder -7 3", builtin_remainder, {-7, 3}, -1},
        {"remainder by 0", builtin_remainder, {5, 0}, kInf}, {"remainder -5 by 0", builtin_remainder, {-5, 0}, kInf},
        {"discount fraction 25%", builtin_discount_fraction, {25}, 0.2},
        // Annuities at r = 10 %, n = 2 (b = 1.21): payments at the end of each period.
        {"present value", builtin_present_value, {0.1, 2, 100, 0}, -210 / 1.21},
        {"future value", builtin_future_value, {0.1, 2, 100, 0}, -210},
        {"future value of 1000", builtin_future_value, {0.1, 2, 0, 1000}, -1210},
        {"payment", builtin_payment, {0.1, 2, 1000, 0}, 0.1 * -1210 / 0.21},
    };
    for (const Math_Case &c : cases) {
        double got = call_builtin(c.routine, c.args);
        // Infinity needs an exact comparison, because the difference of two infinities is NaN and
        // would fail a tolerance. For finite values the tolerance grows with the result: about
        // 1.2e-9 for -1210.
        if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.name;
        else
            EXPECT_NEAR(got, c.expected, 1e-12 * (1 + std::fabs(c.expected))) << c.name;
    }
    EXPECT_EQ(call_builtin(builtin_ln, {0}), -kInf);
    EXPECT_EQ(call_builtin(builtin_remainder, {5, 0}), kInf);
    // NaN is unequal even to itself, so this case cannot stand in the table above.
    EXPECT_TRUE(std::isnan(call_builtin(builtin_sqrt, {-1})));
    // Entry 67 is the mean of entry 3.
    EXPECT_EQ(builtin_routine(67), builtin_routine(3));
}

TEST(BuiltinsMath, ClockFunctionsReadTheRun)
{
    // The arguments are DT, start time and stop time, as the checks below read them back.
    Eval_Run run(0.5, 2, 10);
    // The clock is set by hand rather than by stepping, so each function can be read at a chosen
    // time.
    g_run_clock.sim_time = 3;
    EXPECT_EQ(call_builtin(builtin_start_time, {}), 2);
    EXPECT_EQ(call_builtin(builtin_stop_time, {}), 10);
    EXPECT_EQ(call_builtin(builtin_dt, {}), 0.5);
    EXPECT_EQ(call_builtin(builtin_time, {}), 3);
    // growth per DT of 10 % a time unit: (1.1 ^ 0.5 - 1) / 0.5.
    EXPECT_DOUBLE_EQ(call_builtin(builtin_growth_per_dt, {10}), (std::sqrt(1.1) - 1) / 0.5);
    // The ramp is 0 at its start and slope x DT one step later.
    g_run_clock.sim_time = 2;
    // With the slope alone the ramp begins at the start time of the run, here 2.
    EXPECT_EQ(call_builtin(builtin_ramp, {4}), 0);
    g_run_clock.sim_time = 2.5;
    EXPECT_EQ(call_builtin(builtin_ramp, {4}), 2);
    // The second argument moves the beginning of the ramp to 2.5, which is the current time, so it
    // has not risen yet.
    EXPECT_EQ(call_builtin(builtin_ramp, {4, 2.5}), 0);
    // Waves: amplitude 2, period 4, a quarter period after the start.
    g_run_clock.sim_time = 3;
    EXPECT_NEAR(call_builtin(builtin_sine_wave, {2, 4}), 2, 1e-12);
    // A quarter period gives a cosine of 0 whichever sign the period has; the tolerance absorbs
    // the rounding of pi.
    EXPECT_NEAR(call_builtin(builtin_cosine_wave, {2, -4}), 0, 1e-12);
}

// The count goes up through the final pass, not through initialising: the first run reads 0, and
// the next reads 1 once the first has been finished.
TEST(BuiltinsMath, RunCountReadsCompletedRuns)
{
    Eval_Run run;
    SInt16 e = run.add('c', Words().call(65, 0, false));
    run.initialise();
    EXPECT_EQ(run.value(e), 0);
    run.final_pass();
    run.initialise();
    EXPECT_EQ(run.value(e), 1);
}

// The service lambdas capture nothing, so their counts are kept in static members. These outlast a
// test, which therefore zeroes the counters it compares.
struct Sound_Spy {
    static inline int beeps = 0;
    static inline int played = 0;
    static inline short last = 0;
};

TEST(BuiltinsMath, SoundActsOncePerStepAndNeverInTheFinalPass)
{
    Eval_Run run(1, 0, 10, kRungeKutta4);
    Sound_Spy::beeps = 0;
    Sound_Spy::played = 0;
    builtin_services().beep = [] { ++Sound_Spy::beeps; };
    builtin_services().play_sound = [](short n) { ++Sound_Spy::played; Sound_Spy::last = n; };
    SInt16 beep = run.add('c', Words().num(1).call(27, 1, false));
    // A zero first argument makes no sound and answers 0; the beep count of 1 after initialising
    // comes from the other call alone.
    SInt16 quiet = run.add('c', Words().num(0).call(27, 1, false));
    // The second argument selects playing a numbered sound instead of the beep. Its fraction is
    // cut off, not rounded: 128.7 plays 128.
    SInt16 play = run.add('c', Words().num(1).num(128.7).call(27, 2, false));
    run.initialise();
    EXPECT_EQ(Sound_Spy::beeps, 1);
    EXPECT_EQ(Sound_Spy::played, 1);
    EXPECT_EQ(Sound_Spy::last, 128);
    run.step();
    run.step();
    // One beep at initialising and one for each of the two steps make 3. Acting at every
    // evaluation would give 1 + 2 x 4 = 9.
    EXPECT_EQ(Sound_Spy::beeps, 3);  // once per step under Runge-Kutta 4, not four times
    EXPECT_EQ(Sound_Spy::played, 3);
    EXPECT_EQ(run.value(beep), 1);
    EXPECT_EQ(run.value(quiet), 0);
    EXPECT_EQ(run.value(play), 1);
    run.final_pass();
    EXPECT_EQ(Sound_Spy::beeps, 3);
    // The services are global, so the spies are taken out before the run below and before other
    // tests.
    reset_builtin_services();
    // Without a sound service the result stays 1.
    run.initialise();
    EXPECT_EQ(run.value(beep), 1);
}

TEST(BuiltinsMath, PauseIsRaisedAtTheLastEvaluationOfAStep)
{
    Eval_Run run(1, 0, 10, kRungeKutta2);
    SInt16 e = run.add('c', Words().call(53, 0, false));
    run.initialise();
    EXPECT_EQ(run.value(e), 0);
    EXPECT_EQ(g_run_clock.pause_pending, 0);
    // The phase and substep are set by hand to stop between the two evaluations of a Runge-Kutta 2
    // step. Substep 1 must leave both the result and the request at 0; substep 2, the last, raises
    // both.
    g_run_clock.run_phase = kPhaseStepping;
    g_run_clock.substep = 1;
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 0);
    EXPECT_EQ(g_run_clock.pause_pending, 0);
    g_run_clock.substep = 2;
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 1);
    EXPECT_EQ(g_run_clock.pause_pending, 2);
}

} // namespace
