// Built-in functions with memory, driven through the phases and substeps of small runs: delay
// lines, smoothing under Euler and Runge-Kutta, derivatives, pulses, counters, random draws with
// and without seeds, the smoothed ratios, and the life of the per-call states.
#include "eval_harness.h"

#include "engine/builtins/call_state.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Entry numbers in the built-in table, which the call words carry. They have to follow the table's
// order: DELAY, for example, is entry 24. All of these entries except kTime keep a state between
// evaluations.
enum : short {
    kStep = 16, kPulse = 17, kDerivative = 19, kTime = 23, kDelay = 24, kUniform = 28, kNormal = 29,
    kSmooth = 30, kSmooth3 = 31, kSmoothN = 32, kForecast = 34, kTrend = 35, kDiscounted = 36,
    kExponential = 46, kPoisson = 47, kChance = 48, kStockFlow = 49, kSmoothedPercent = 50, kCounter = 55,
};

// The clock serves as an input that changes at every step, which makes it plain from which step a
// remembered value comes.
Words time_words() { return Words().call(kTime, 0, false); }

// Values of entity e at the start and after each of `steps` steps.
std::vector<double> trace(Eval_Run &run, SInt16 e, int steps)
{
    // The result has steps + 1 values, the first taken before any step. The run is left open so
    // that its states can still be examined; the caller ends it with final_pass.
    std::vector<double> out;
    run.initialise();
    out.push_back(run.value(e));
    for (int i = 0; i < steps; ++i) {
        run.step();
        out.push_back(run.value(e));
    }
    return out;
}

TEST(BuiltinsMemory, DelayReturnsTheInputOfRoundedDelayStepsAgo)
{
    Eval_Run run;
    SInt16 t = run.add('c', time_words());
    // Arguments are pushed from left to right: input, delay, then the value to give until the
    // delay has passed. The trailing true reserves a slot word for the call's state. At DT 1 the
    // line answers 99 at times 0 to 2 and the input of time 0 at time 3.
    SInt16 d3 = run.add('c', Words().val(t).num(3).num(99).call(kDelay, 3, true));
    // A delay of 0.4 at DT 1 rounds to 0 steps, so the current input comes through. Without a
    // third argument the value given at first is the input at the start.
    SInt16 short_delay = run.add('c', Words().val(t).num(0.4).call(kDelay, 2, true));
    // Two delays in one equation keep separate lines: delay(t, 1) + 100 x delay(t, 2).
    SInt16 both = run.add('c', Words().val(t).num(1).call(kDelay, 2, true).num(100).val(t).num(2)
                                   .call(kDelay, 2, true).op(kOpMultiply).op(kOpAdd));
    run.initialise();
    std::vector<double> d, s, b;
    d.push_back(run.value(d3));
    s.push_back(run.value(short_delay));
    b.push_back(run.value(both));
    for (int i = 0; i < 5; ++i) {
        run.step();
        d.push_back(run.value(d3));
        s.push_back(run.value(short_delay));
        b.push_back(run.value(both));
    }
    EXPECT_EQ(d, (std::vector<double>{99, 99, 99, 0, 1, 2}));
    EXPECT_EQ(s, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // t1: 0 + 100 x 0; t2: 1 + 0; t3: 2 + 100 x 1; t4: 3 + 100 x 2.
    EXPECT_EQ(b, (std::vector<double>{0, 0, 1, 102, 203, 304}));
    // One state each for d3 and short_delay and two for the equation with two calls; TIME keeps
    // none.
    EXPECT_EQ(live_call_state_count(), 4);
    run.final_pass();
    EXPECT_EQ(live_call_state_count(), 0);
}

TEST(BuiltinsMemory, LongDelayRingHasAtMost32767Slots)
{
    Eval_Run run;
    SInt16 t = run.add('c', time_words());
    // The delay asks for 40000 steps, more than the ring can hold, and is shortened to fit.
    SInt16 d = run.add('c', Words().val(t).num(40000).num(99).call(kDelay, 3, true));
    run.initialise();
    UInt32 slot = run.slot_at(d, 7); // words: t, 40000 (3 words), 99, call, argument word, slot
    // The state is the ring plus two further elements. One slot takes the current input, so the
    // longest delay is 32766 steps: still 99 after step 32765, and the input of the start one step
    // later.
    EXPECT_EQ(call_state_size(&slot), 2 + 32767);
    for (int i = 1; i <= 32765; ++i)
        run.step();
    EXPECT_EQ(run.value(d), 99);
    run.step(); // step 32766: the input at the start
    EXPECT_EQ(run.value(d), 0);
    run.step();
    EXPECT_EQ(run.value(d), 1);
    run.final_pass();
}

TEST(BuiltinsMemory, SmoothingOfAConstantStaysAtIt)
{
    // Without an initial value the smoothing starts at its input, so the difference that drives it
    // is exactly 0. That is why equality is demanded, even though 7.3 has no exact binary form: an
    // error gathered in any method would show.
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        Eval_Run run(0.25, 0, 10, method);
        SInt16 e = run.add('c', Words().num(7.3).num(3).call(kSmooth, 2, true));
        for (double v : trace(run, e, 8))
            EXPECT_EQ(v, 7.3) << "method " << int(method);
        run.final_pass();
    }
}

TEST(BuiltinsMemory, SmoothingIntegratesWithTheModelsMethod)
{
    // input = (TIME >= 1) x 10, smoothed over 4 with DT 1.
    auto model = [](Eval_Run &run) {
        // Operands come before their operator, so this reads TIME, 1, >=, 10, x. The comparison
        // yields 0 or 1, which makes the input jump from 0 to 10 at time 1.
        Words input = time_words();
        input.num(1).op(kOpGreaterEqual).num(10).op(kOpMultiply);
        // The builder changes the object it is called on, hence the copy of input to which the
        // smoothing is appended.
        return run.add('c', Words(input).num(4).call(kSmooth, 2, true));
    };
    Eval_Run euler(1, 0, 10, kEuler);
    // The entity is added while the arguments are evaluated, thus before trace initialises the
    // run. At time 1 the input is 10 and the stock 0, so the rate is 10 / 4 = 2.5, and it reaches
    // the stock at time 2.
    std::vector<double> e = trace(euler, model(euler), 2);
    euler.final_pass();
    // Euler: the rate of the previous evaluation moves the stock: 0 at t1, 2.5 at t2.
    EXPECT_EQ(e, (std::vector<double>{0, 0, 2.5}));

    Eval_Run rk4(1, 0, 10, kRungeKutta4);
    std::vector<double> r = trace(rk4, model(rk4), 1);
    rk4.final_pass();
    // Runge-Kutta 4 sees the new level at the third stage (time 1): k3 = 0, k4 = 2.5, so the
    // stock moves by 2.5 / 6 within the first step, where Euler has not moved yet.
    EXPECT_DOUBLE_EQ(r[1], 2.5 / 6);
    // Guards the contrast itself: should the method be ignored, both runs would agree at time 1.
    EXPECT_GT(r[1], e[1]);
}

TEST(BuiltinsMemory, ThirdAndNthOrderSmoothingCascadeFirstOrderStages)
{
    Eval_Run run(0.5, 0, 10, kRungeKutta2);
    Words input = time_words();
    input.num(2).op(kOpMultiply);
    // The reference is a chain of three first-order smoothings, each over 2, a third of the 6
    // given to the higher-order calls, and each starting at 5. Results are compared exactly, so
    // the built-in cascade has to do the same arithmetic in the same order.
    SInt16 s1 = run.add('c', Words(input).num(2).num(5).call(kSmooth, 3, true));
    SInt16 s2 = run.add('c', Words().val(s1).num(2).num(5).call(kSmooth, 3, true));
    SInt16 s3 = run.add('c', Words().val(s2).num(2).num(5).call(kSmooth, 3, true));
    SInt16 third = run.add('c', Words(input).num(6).num(5).call(kSmooth3, 3, true));
    // The order stands third, before the initial value: input, time 6, order 3, start 5.
    SInt16 nth = run.add('c', Words(input).num(6).num(3).num(5).call(kSmoothN, 4, true));
    // Order 0 has no stage at all, so the input passes unsmoothed.
    SInt16 order0 = run.add('c', Words(input).num(6).num(0).call(kSmoothN, 3, true));
    run.initialise();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(run.value(third), run.value(s3)) << "step " << i;
        EXPECT_EQ(run.value(nth), run.value(s3)) << "step " << i;
        EXPECT_EQ(run.value(order0), g_run_clock.sim_time * 2);
        run.step();
    }
    // Without this check the comparisons above would also hold for smoothings stuck at their
    // common start of 5.
    EXPECT_NE(run.value(s3), 5); // it moved
    run.final_pass();
    EXPECT_EQ(live_call_state_count(), 0);
}

TEST(BuiltinsMemory, TrendForecastAndDiscountedSum)
{
    Eval_Run run;
    // Without an initial trend the smoothed value starts at the input itself, so the trend is 0.
    SInt16 flat = run.add('c', Words().num(10).num(2).call(kTrend, 2, true));
    // The trend is the relative gap to the smoothed value divided by the averaging time. The
    // smoothed value starts at 10 / 1.2 = 8.333, and (10 - 8.333) / (8.333 x 2) gives back 0.1.
    SInt16 growing = run.add('c', Words().num(10).num(2).num(0.1).call(kTrend, 3, true));
    // The arguments are input, averaging time 2, horizon 5 and initial trend 0.1; the forecast
    // starts at 10 x 1.5 = 15.
    SInt16 forecast = run.add('c', Words().num(10).num(2).num(5).num(0.1).call(kForecast, 4, true));
    SInt16 discounted = run.add('c', Words().num(10).num(0.1).num(0).call(kDiscounted, 3, true));
    run.initialise();
    EXPECT_EQ(run.value(flat), 0);
    // The smoothing starts at 10 / (2 x 0.1 + 1), so the trend starts at the given 0.1.
    EXPECT_NEAR(run.value(growing), 0.1, 1e-12);
    EXPECT_NEAR(run.value(forecast), 10 * (0.1 * 5 + 1), 1e-12);
    // The sum trails its input by one step: it is 0 at the start, takes the full 10 in the first
    // step and 10 / 1.1 in the second.
    EXPECT_EQ(run.value(discounted), 0);
    run.step();
    EXPECT_EQ(run.value(discounted), 10);
    run.step();
    EXPECT_DOUBLE_EQ(run.value(discounted), 10 + 10 / 1.1);
    run.final_pass();
}

TEST(BuiltinsMemory, DerivativeFillsOneLevelPerStep)
{
    Eval_Run run;
    SInt16 t = run.add('c', time_words());
    SInt16 first = run.add('c', Words().val(t).num(1).call(kDerivative, 2, true));
    // The squares 0, 1, 4, 9 have first differences 1, 3, 5 and second differences 2. A second
    // difference needs three inputs, so the result stays 0 until time 2.
    SInt16 second = run.add('c', Words().val(t).val(t).op(kOpMultiply).num(2).call(kDerivative, 2, true));
    // A negative order is treated as order 0.
    SInt16 none = run.add('c', Words().val(t).num(-1).call(kDerivative, 2, true));
    run.initialise();
    std::vector<double> a{run.value(first)}, b{run.value(second)}, c{run.value(none)};
    for (int i = 0; i < 4; ++i) {
        run.step();
        a.push_back(run.value(first));
        b.push_back(run.value(second));
        c.push_back(run.value(none));
    }
    EXPECT_EQ(a, (std::vector<double>{0, 1, 1, 1, 1}));
    EXPECT_EQ(b, (std::vector<double>{0, 0, 2, 2, 2}));
    EXPECT_EQ(c, (std::vector<double>{0, 1, 2, 3, 4})); // order 0 passes the input
    run.final_pass();
}

TEST(BuiltinsMemory, StepPulseAndCounterRememberTheirRecordingSubstep)
{
    Eval_Run run(0.5, 0, 10);
    SInt16 every = run.add('c', Words().num(5).call(kPulse, 1, true));
    // The arguments are volume, first time and interval; interval 0 means a single pulse. It
    // carries 10 / 0.5 = 20 at time 2, which is the fifth value of the trace.
    SInt16 single = run.add('c', Words().num(10).num(2).num(0).call(kPulse, 3, true));
    std::vector<double> e, s;
    run.initialise();
    e.push_back(run.value(every));
    s.push_back(run.value(single));
    for (int i = 0; i < 8; ++i) {
        run.step();
        e.push_back(run.value(every));
        s.push_back(run.value(single));
    }
    // The round brackets matter: they make nine values of 10, where braces would make the two
    // values 9 and 10.
    EXPECT_EQ(e, std::vector<double>(9, 10)); // volume / DT at every step
    EXPECT_EQ(s, (std::vector<double>{0, 0, 0, 0, 20, 0, 0, 0, 0})); // only at TIME 2
    run.final_pass();

    Eval_Run periodic(1, 0, 10);
    // First pulse at 1, then every 2 time units, so it fires at 1, 3 and 5.
    SInt16 p = periodic.add('c', Words().num(3).num(1).num(2).call(kPulse, 3, true));
    EXPECT_EQ(trace(periodic, p, 5), (std::vector<double>{0, 3, 0, 3, 0, 3}));
    periodic.final_pass();

    // Exactly one step carries each pulse: one lying half a DT off the grid goes to the later
    // step; one nearer to a point than that stays at that point.
    struct Pulse_Case {
        double volume, first, interval, dt;
        int steps;
        std::vector<double> fires; // the times whose step carries volume / DT
    };
    // At DT 0.25 the time 0.375 lies midway between 0.25 and 0.5 and goes to 0.5. With first time
    // 0.6 and interval 1.5 the pulses are due at 0.6, 2.1 and 3.6; each is 0.1 past a grid point,
    // less than half a DT, and so fires at 0.5, 2 and 3.5. The rounding applies to each due time
    // by itself and does not shift the later ones.
    const Pulse_Case pulses[] = {
        {100, 2.5, 0, 1, 6, {3}},
        {10, 0.375, 1, 0.25, 16, {0.5, 1.5, 2.5, 3.5}},
        {10, 2.3, 0, 1, 6, {2}},
        {10, 2.7, 0, 1, 6, {3}},
        {10, 2, 0, 1, 6, {2}},
        {6, 0.6, 1.5, 0.25, 16, {0.5, 2, 3.5}},
    };
    for (const Pulse_Case &c : pulses) {
        Eval_Run pulse_run(c.dt, 0, 10);
        SInt16 pl = pulse_run.add('c', Words().num(c.volume).num(c.first).num(c.interval).call(kPulse, 3, true));
        std::vector<double> values = trace(pulse_run, pl, c.steps), expected;
        for (int i = 0; i <= c.steps; ++i) {
            bool fires = false;
            // Exact comparison works because the steps 1 and 0.25 and the listed times are exact
            // in binary. A case with DT 0.1 would need a tolerance.
            for (double t : c.fires)
                fires = fires || t == i * c.dt;
            expected.push_back(fires ? c.volume / c.dt : 0);
        }
        EXPECT_EQ(values, expected) << "PULSE(" << c.volume << ", " << c.first << ", " << c.interval << ") at DT " << c.dt;
        pulse_run.final_pass();
    }

    Eval_Run counter(1, 0, 10);
    // The counter starts at 0, rises by DT and goes back to 0 on reaching 3, so 3 itself never
    // appears.
    SInt16 c = counter.add('c', Words().num(0).num(3).call(kCounter, 2, true));
    EXPECT_EQ(trace(counter, c, 6), (std::vector<double>{0, 1, 2, 0, 1, 2, 0}));
    counter.final_pass();

    // Under Runge-Kutta 4 the step keeps the value of the last recording substep.
    Eval_Run rk(1, 0, 10, kRungeKutta4);
    SInt16 st = rk.add('c', Words().num(5).num(1).call(kStep, 2, true));
    rk.initialise();
    EXPECT_EQ(rk.value(st), 0);
    g_run_clock.run_phase = kPhaseStepping;
    g_run_clock.sim_time = 1;
    // The time is already 1, at which the step of height 5 is due, yet substeps 3 to 5 must keep
    // the remembered 0. Only substep 6, the last evaluation of a Runge-Kutta 4 step, records the
    // new value.
    for (SInt32 sub : {3, 4, 5}) {
        g_run_clock.substep = sub;
        evaluate_equation(st);
        EXPECT_EQ(rk.value(st), 0) << "substep " << sub;
    }
    g_run_clock.substep = 6;
    evaluate_equation(st);
    EXPECT_EQ(rk.value(st), 5);
    rk.final_pass();
}

struct Random_Model {
    SInt16 uniform, normal, exponential, poisson, chance, unseeded;
};

Random_Model add_random(Eval_Run &run)
{
    Random_Model m;
    // In the seeded calls the seed 7 is the last argument. The call without a seed draws from the
    // shared generator instead.
    m.uniform = run.add('c', Words().num(0).num(1).num(7).call(kUniform, 3, true));
    m.normal = run.add('c', Words().num(10).num(2).num(7).call(kNormal, 3, true));
    m.exponential = run.add('c', Words().num(3).num(7).call(kExponential, 2, true));
    m.poisson = run.add('c', Words().num(3).num(7).call(kPoisson, 2, true));
    m.chance = run.add('c', Words().num(50).num(7).call(kChance, 2, true));
    m.unseeded = run.add('c', Words().num(0).num(1).call(kUniform, 2, true));
    return m;
}

// Plays one whole run of six samples, taking each before its step, so the first seeded value is
// the uniform draw at the start. The final pass empties the states, which makes the seeds take
// effect again in the next run.
std::vector<double> run_random(Eval_Run &run, const Random_Model &m, std::vector<double> *unseeded)
{
    std::vector<double> seeded;
    unseeded->clear();
    run.initialise();
    for (int i = 0; i < 6; ++i) {
        for (SInt16 e : {m.uniform, m.normal, m.exponential, m.poisson, m.chance})
            seeded.push_back(run.value(e));
        unseeded->push_back(run.value(m.unseeded));
        run.step();
    }
    run.final_pass();
    return seeded;
}

TEST(BuiltinsMemory, SeededRandomRepeatsAcrossRunsAndUnseededDoesNot)
{
    Eval_Run run(1, 0, 10, kRungeKutta4);
    Random_Model m = add_random(run);
    std::vector<double> unseeded1, unseeded2;
    std::vector<double> first = run_random(run, m, &unseeded1);
    EXPECT_EQ(live_call_state_count(), 0);
    std::vector<double> second = run_random(run, m, &unseeded2);
    EXPECT_EQ(first, second);
    // The shared generator goes on from where the first run left it, so the second run draws other
    // numbers.
    EXPECT_NE(unseeded1, unseeded2);
    // The first draw of the seed 7: 7 x 16807 / (2^31 - 1).
    EXPECT_DOUBLE_EQ(first[0], 117649.0 / 2147483647.0);
}

TEST(BuiltinsMemory, EveryEvaluationOfAStepSeesTheSameDraw)
{
    Eval_Run run(1, 0, 10, kRungeKutta4);
    SInt16 u = run.add('c', Words().num(0).num(1).call(kUniform, 2, true));
    run.initialise();
    double start = run.value(u);
    g_run_clock.run_phase = kPhaseStepping;
    // Substep 3 is the first evaluation of a Runge-Kutta 4 step and makes the new draw. Substeps 4
    // to 6 have to repeat it, or the stages of one step would work with different inputs.
    g_run_clock.substep = 3;
    evaluate_equation(u);
    double drawn = run.value(u);
    EXPECT_NE(drawn, start);
    for (SInt32 sub : {4, 5, 6}) {
        g_run_clock.substep = sub;
        evaluate_equation(u);
        EXPECT_EQ(run.value(u), drawn) << "substep " << sub;
    }
    run.final_pass();
}

TEST(BuiltinsMemory, PoissonAndChanceLimits)
{
    Eval_Run run(0.25, 0, 10000);
    SInt16 none = run.add('c', Words().num(0).num(3).call(kPoisson, 2, true));
    SInt16 one = run.add('c', Words().num(1).num(12345).call(kPoisson, 2, true));
    run.initialise();
    double sum = 0;
    const int steps = 4000;
    for (int i = 0; i < steps; ++i) {
        run.step();
        EXPECT_EQ(run.value(none), 0);
        sum += run.value(one);
    }
    // The mean of 1 is per time unit, so a step of 0.25 expects 0.25 events. Over 4000 steps the
    // standard error is sqrt(0.25 / 4000), about 0.008, which leaves 0.03 nearly four times as
    // wide. The fixed seed makes the outcome repeatable.
    EXPECT_NEAR(sum / steps, 0.25, 0.03);
    run.final_pass();

    Eval_Run chance(1, 0, 100);
    SInt16 always = chance.add('c', Words().num(100).call(kChance, 1, true));
    // A percentage above 100 is not cut down to 100: it never fires, just like 0.
    SInt16 never = chance.add('c', Words().num(101).call(kChance, 1, true));
    SInt16 zero = chance.add('c', Words().num(0).num(5).call(kChance, 2, true));
    chance.initialise();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(chance.value(always), 1);
        EXPECT_EQ(chance.value(never), 0);
        EXPECT_EQ(chance.value(zero), 0);
        chance.step();
    }
    chance.final_pass();
}

TEST(BuiltinsMemory, PoissonWithAHugeMeanAnswersAtOnce)
{
    // Counting waiting times one by one would take about 1e12 iterations here.
    Eval_Run run(1, 0, 10);
    SInt16 huge = run.add('c', Words().num(1e12).num(5).call(kPoisson, 2, true));
    SInt16 large = run.add('c', Words().num(1e6).num(9).call(kPoisson, 2, true));
    run.initialise();
    for (int i = 0; i < 5; ++i) {
        run.step();
        // A Poisson count spreads by the root of its mean: 1e6 for 1e12 and 1e3 for 1e6. Both
        // tolerances are ten times that spread.
        EXPECT_NEAR(run.value(huge), 1e12, 1e7) << "step " << i;
        EXPECT_NEAR(run.value(large), 1e6, 1e4) << "step " << i;
        // The quick way of drawing must still answer a whole count.
        EXPECT_EQ(run.value(huge), std::round(run.value(huge)));
    }
    run.final_pass();
}

TEST(BuiltinsMemory, SmoothedRatiosKeepOneMemoryPerCallAndMoveOncePerStep)
{
    for (UInt8 method : {kEuler, kRungeKutta4}) {
        Eval_Run run(1, 0, 10, method);
        SInt16 half = run.add('c', Words().num(1).num(2).num(5).call(kSmoothedPercent, 3, true));
        SInt16 three_quarters = run.add('c', Words().num(3).num(4).num(5).call(kSmoothedPercent, 3, true));
        SInt16 x = run.add_value('c', 10);
        // Smooths 100 x value / 100 over 2 time units. The value of x is read afresh at each
        // evaluation, so changing it below moves the input.
        SInt16 moving = run.add('c', Words().val(x).num(100).num(2).call(kSmoothedPercent, 3, true));
        SInt16 stock = run.add_value('s', 10);
        SInt16 flow = run.add_value('f', 2);
        SInt16 conv = run.add_value('c', 1000); // other kinds add nothing
        // The averaging time comes first, then entities passed by themselves rather than by value,
        // so that their kinds can be told apart. Stocks are summed over flows: 10 / 2 = 5, with
        // the converter's 1000 ignored.
        SInt16 ratio = run.add('c', Words().num(2).ent(stock).ent(flow).ent(conv).call(kStockFlow, 4, true));
        // Without a flow the divisor is 1e-10 instead of 0, so the ratio is huge but finite.
        SInt16 no_flow = run.add('c', Words().num(0.5).ent(stock).call(kStockFlow, 2, true));
        run.initialise();
        EXPECT_EQ(run.value(half), 50);
        EXPECT_EQ(run.value(three_quarters), 75); // a memory of its own
        EXPECT_EQ(run.value(moving), 10);
        EXPECT_EQ(run.value(ratio), 5);
        EXPECT_EQ(run.value(no_flow), 10 / 1e-10);
        // Both inputs double between two evaluations. Moving at each of the four Runge-Kutta 4
        // evaluations would carry the percentage from 10 to 19.375 instead of 15.
        run.at(x).value = 20;
        run.at(stock).value = 20;
        run.step();
        EXPECT_EQ(run.value(half), 50);
        EXPECT_EQ(run.value(three_quarters), 75);
        // One move per step whatever the method: 10 + (20 - 10) / 2 x DT; 5 + (10 - 5) / 2.
        EXPECT_EQ(run.value(moving), 15) << "method " << int(method);
        EXPECT_EQ(run.value(ratio), 7.5) << "method " << int(method);
        run.final_pass();
        EXPECT_EQ(live_call_state_count(), 0);
    }
}

TEST(BuiltinsMemory, EveryStateIsEmptyAfterTheFinalPassAndTheNextRunStartsAfresh)
{
    Eval_Run run(0.5, 0, 10, kRungeKutta2);
    SInt16 t = run.add('c', time_words());
    std::vector<SInt16> calls = {
        run.add('c', Words().val(t).num(1.5).call(kDelay, 2, true)),
        run.add('c', Words().val(t).num(2).call(kSmooth, 2, true)),
        run.add('c', Words().val(t).num(2).call(kSmooth3, 2, true)),
        run.add('c', Words().val(t).num(2).num(4).call(kSmoothN, 3, true)),
        run.add('c', Words().val(t).num(2).call(kDerivative, 2, true)),
        run.add('c', Words().num(0).num(10).num(3).call(kUniform, 3, true)),
        run.add('c', Words().num(0).num(2).call(kCounter, 2, true)),
    };
    // Records a whole run of the listed calls and ends it. The random call among them has a seed;
    // one without a seed would make the two histories differ.
    auto history = [&] {
        std::vector<double> out;
        run.initialise();
        for (int i = 0; i < 6; ++i) {
            for (SInt16 e : calls)
                out.push_back(run.value(e));
            run.step();
        }
        // Each call holds one state whatever its order, so the fourth-order smoothing also counts
        // once. This has to be checked before the final pass empties them.
        EXPECT_EQ(live_call_state_count(), long(calls.size()));
        run.final_pass();
        return out;
    };
    std::vector<double> first = history();
    EXPECT_EQ(live_call_state_count(), 0);
    for (SInt16 e : calls) {
        const entity_struct &rec = run.at(e);
        // The slot is the last word of each of these equations, and 0 marks it as empty. A number
        // left behind would point the next run at a state that is gone.
        EXPECT_EQ(run.slot_at(e, rec.token_count - 1), 0u);
    }
    EXPECT_EQ(history(), first);
}

} // namespace
