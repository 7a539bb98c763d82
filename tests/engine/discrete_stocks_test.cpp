// Queues, conveyors and ovens stepped as a run steps them, with the values worked out by hand.
#include "discrete_fixture.h"
#include "eval_harness.h"

#include "engine/builtins/builtins.h"
#include "engine/builtins/builtin_services.h"
#include "store/services/shell_recorder.h"

#include <cmath>

namespace {

using Amounts = std::vector<double>;

// The three empty classes only give the suites their names; all behaviour comes from the fixture,
// with its default dt of 1 unless a test sets another.
class Queues : public Discrete_Model {};
class Conveyors : public Discrete_Model {};
class Ovens : public Discrete_Model {};
// Adds the discrete services, through which the built-in functions reach the batches and oven
// states of the model. They are removed before the model they refer to is taken down.
class Discrete_Queries : public Discrete_Model {
protected:
    void SetUp() override
    {
        Discrete_Model::SetUp();
        install_discrete_services();
    }
    void TearDown() override
    {
        reset_builtin_services();
        Discrete_Model::TearDown();
    }
};

TEST_F(Queues, InitialListBecomesOneBatchPerPositiveConstant)
{
    SInt16 q = make('q', "Q");
    define(q, "5, 3, 2");
    start();
    EXPECT_EQ(batches(q), (Amounts{5, 3, 2}));
    EXPECT_EQ(value(q), 10);
    // For a queue this field holds the number of batches in the chain.
    EXPECT_EQ(at(q)->status_bits, 3);
    finish();
    EXPECT_TRUE(batches(q).empty());

    SInt16 single = make('q', "Single");
    // A lone number gives a queue one batch. A conveyor treats the same text differently and
    // spreads it over its slats.
    define(single, "7");
    start();
    EXPECT_EQ(batches(single), (Amounts{7}));
    EXPECT_EQ(value(single), 7);
}

TEST_F(Queues, OutflowToACloudTakesEverythingIncludingThisStepsArrivals)
{
    SInt16 q = make('q', "Q");
    SInt16 in = make('f', "in");
    SInt16 out = make('o', "out");
    pipe(-1, in, q);
    pipe(q, out, -1);
    define(q, "5, 3, 2");
    define(in, "2");
    start();
    EXPECT_EQ(value(out), 12); // the three batches and the arrival passing through
    // Each later step brings one arrival of 2, which enters and is taken in the same step, so the
    // queue shows 0 every time.
    for (int i = 0; i < 4; ++i) {
        step();
        EXPECT_EQ(value(out), 2) << i;
        EXPECT_EQ(value(q), 0) << i;
        EXPECT_TRUE(batches(q).empty()) << i;
    }
}

TEST_F(Queues, QueueFeedsAQueueOneBatchPerStepOldestFirst)
{
    SInt16 a = make('q', "A");
    SInt16 b = make('q', "B");
    SInt16 pass = make('o', "pass");
    pipe(a, pass, b);
    define(a, "5, 3, 2");
    define(b, "0");
    start();
    // One entry longer than the batch lists, because entry 0 is the flow right after start(). The
    // flow names a batch one step before it moves: after the first step it reads 3 while the 3 is
    // still at the head of A, and B has just received the 5.
    const double expected_flow[] = {5, 3, 2, 0, 0};
    const Amounts expected_a[] = {{3, 2}, {2}, {}, {}};
    const Amounts expected_b[] = {{5}, {5, 3}, {5, 3, 2}, {5, 3, 2}};
    EXPECT_EQ(value(pass), expected_flow[0]);
    for (int i = 0; i < 4; ++i) {
        step();
        EXPECT_EQ(value(pass), expected_flow[i + 1]) << i;
        EXPECT_EQ(batches(a), expected_a[i]) << i;
        EXPECT_EQ(batches(b), expected_b[i]) << i;
        EXPECT_EQ(value(a) + value(b), 10) << i;
    }
}

TEST_F(Queues, TwoOutflowsAreServedInOutLinkOrder)
{
    SInt16 q = make('q', "Q");
    SInt16 first_sink = make('q', "First");
    SInt16 second_sink = make('q', "Second");
    SInt16 first = make('o', "first");
    SInt16 second = make('o', "second");
    // The links are made in the order the outflows should be served. At the start the first takes
    // the 5 and the second the 3; one step later only the 2 is left, which goes to the first.
    pipe(q, first, first_sink);
    pipe(q, second, second_sink);
    define(q, "5, 3, 2");
    define(first_sink, "0");
    define(second_sink, "0");
    start();
    EXPECT_EQ(value(first), 5);
    EXPECT_EQ(value(second), 3);
    step();
    EXPECT_EQ(batches(q), (Amounts{2}));
    EXPECT_EQ(value(first), 2);
    EXPECT_EQ(value(second), 0);
    step();
    EXPECT_EQ(batches(first_sink), (Amounts{5, 2}));
    EXPECT_EQ(batches(second_sink), (Amounts{3}));
}

TEST_F(Queues, ArrivalsAreInflowTimesDt)
{
    set_run_times(0, 10, 0.25);
    SInt16 q = make('q', "Q");
    SInt16 in = make('f', "in");
    pipe(-1, in, q);
    define(q, "0");
    define(in, "2");
    start();
    // The initial 0 makes no batch, and the flow found at the start arrives only with the first
    // step.
    EXPECT_TRUE(batches(q).empty());
    step();
    step();
    // Each step appends its own batch of 2 * 0.25 = 0.5; arrivals of different steps are not
    // merged.
    EXPECT_EQ(batches(q), (Amounts{0.5, 0.5}));
    EXPECT_EQ(value(q), 1);
}

TEST_F(Queues, BiflowRunningBackwardsAddsABatch)
{
    SInt16 q = make('q', "Q");
    SInt16 back = make('b', "back");
    pipe(q, back, -1);
    define(q, "1");
    // An outflow of -3 brings 3 into the stock it is attached to, and as an arrival it joins
    // behind the initial 1.
    define(back, "-3");
    start();
    step();
    EXPECT_EQ(batches(q), (Amounts{1, 3}));
    EXPECT_EQ(value(q), 4);
}

TEST_F(Queues, PartlyTakenHeadKeepsTheRest)
{
    // A conveyor accepting partial flows with an inflow limit of 2 per step takes 2 of the 5.
    SInt16 q = make('q', "Q");
    SInt16 c = make('l', "C");
    SInt16 feed = make('o', "feed");
    SInt16 exit = make('m', "exit");
    pipe(q, feed, c);
    pipe(c, exit, -1);
    define(q, "5");
    define(c, "0");
    define(exit, "3");
    at(c)->stock_params[kParamInflowLimit] = 2;
    start();
    EXPECT_EQ(value(feed), 2);
    step();
    // The head batch shrinks in place, 5 to 3 to 1, instead of being replaced by new batches.
    EXPECT_EQ(batches(q), (Amounts{3}));
    EXPECT_EQ(value(q), 3);
    EXPECT_EQ(value(feed), 2);
    step();
    EXPECT_EQ(batches(q), (Amounts{1}));
    // After two steps 1 is in the queue and 2 + 2 on the belt, whose transit time of 3 has not yet
    // passed.
    EXPECT_DOUBLE_EQ(value(q) + value(c), 5 - 0); // nothing has left the conveyor yet
}

TEST_F(Queues, BoundedConveyorTakesWholeBatchesWhileTheyFit)
{
    SInt16 q = make('q', "Q");
    SInt16 c = make('l', "C");
    SInt16 feed = make('o', "feed");
    SInt16 exit = make('m', "exit");
    pipe(q, feed, c);
    pipe(c, exit, -1);
    define(q, "1, 1, 1, 1, 1");
    define(c, "0");
    define(exit, "2");
    at(c)->stock_params[kParamInflowLimit] = 3;
    at(c)->stock_params[kParamQueueFeed] = 3;
    // With this flag cleared the conveyor takes a batch whole or not at all, unlike in the test
    // above, where it is left as created.
    at(c)->flags &= SInt16(~kFlagStockKind);
    start();
    EXPECT_EQ(value(feed), 3); // three batches of 1 within the budget of 3, the fourth refused
    step();
    EXPECT_EQ(batches(q), (Amounts{1, 1}));
    EXPECT_EQ(value(feed), 2);
    step();
    EXPECT_TRUE(batches(q).empty());
    // Everything taken in one step shares a slat: the three batches of 1 became a load of 3, the
    // last two a load of 2.
    EXPECT_EQ(batches(c), (Amounts{3, 2}));
    // The exit shows 3 in this step, but that load is still counted on the belt and leaves it at
    // the next intake.
    EXPECT_EQ(value(q) + value(c), 5);
    EXPECT_EQ(value(exit), 3); // the first load reaches the exit
}

TEST_F(Queues, ChainAtTheBatchLimitStopsTheRunInsteadOfDroppingMaterial)
{
    Shell_Recorder shell;
    SInt16 q = make('q', "Q");
    SInt16 in = make('f', "in");
    pipe(-1, in, q);
    define(q, "0");
    define(in, "1");
    start();
    // Forces the batch counter instead of building a full chain, so the next arrival meets the
    // limit at once.
    at(q)->status_bits = kMaxBatchCount; // as if the chain were full
    step();
    EXPECT_TRUE(discrete_run_failed());
    EXPECT_FALSE(shell.alerts.empty());
    // The forced count does not match the real chain, so it is put back before teardown walks it.
    at(q)->status_bits = 0;
}

TEST_F(Queues, BatchThatCannotBeMadeStopsTheRun)
{
    Shell_Recorder shell;
    SInt16 q = make('q', "Q");
    SInt16 in = make('f', "in");
    pipe(-1, in, q);
    define(q, "0");
    define(in, "1");
    start();
    // Does by hand what step() does before the stocks run, except for moving the clock. The intake
    // can then be called alone, with the allocation failure limited to it.
    for (SInt16 e : all)
        at(e)->previous_value = value(e);
    g_run_clock.run_phase = kPhaseStepping;
    // 0 makes the very next allocation fail, and -1 below turns the failure off again. It is
    // switched off before the checks, which may need memory themselves.
    memory_fail_after(0);
    run_queue(q);
    memory_fail_after(-1);
    EXPECT_TRUE(discrete_run_failed());
    EXPECT_TRUE(shell.alerted(741));
}

TEST_F(Conveyors, InflowReachesTheExitAfterTheTransitTime)
{
    SInt16 c = make('l', "C");
    SInt16 in = make('f', "in");
    SInt16 exit = make('m', "exit");
    pipe(-1, in, c);
    pipe(c, exit, -1);
    define(c, "0");
    define(in, "1");
    define(exit, "3");
    start();
    // Three slats because the transit time is 3 and dt is 1. They exist from the start, even when
    // empty, and a new one joins at the tail each step.
    EXPECT_EQ(batches(c), (Amounts{0, 0, 0}));
    // The first unit is on the belt after step 1 and reaches the exit in step 3. From then on 1
    // enters and 1 leaves, so the content stays at 3.
    const double expected_exit[] = {0, 0, 0, 1, 1, 1};
    const double expected_value[] = {0, 1, 2, 3, 3, 3};
    EXPECT_EQ(value(exit), 0);
    for (int i = 1; i < 6; ++i) {
        step();
        EXPECT_EQ(value(exit), expected_exit[i]) << i;
        EXPECT_EQ(value(c), expected_value[i]) << i;
    }
    // Here the count includes all slats, one for each dt of the transit time.
    EXPECT_EQ(at(c)->status_bits, 3);
}

TEST_F(Conveyors, InitialValueIsSpreadOverTheSlats)
{
    SInt16 c = make('l', "C");
    SInt16 exit = make('m', "exit");
    SInt16 load = make('c', "load");
    pipe(c, exit, -1);
    define(load, "10");
    define(exit, "5");
    // This kind is in neither list of the stepper, so its value has to be computed once before the
    // conveyor's initial value refers to it.
    evaluate_equation(load);
    // A lone reference to another variable is one value, as a lone number is.
    for (const char *text : {"10", "load"}) {
        define(c, text);
        start();
        // The transit time of 5 at dt 1 gives five slats of 10 / 5 = 2 each.
        EXPECT_EQ(batches(c), (Amounts{2, 2, 2, 2, 2})) << text;
        EXPECT_EQ(value(c), 10) << text;
        EXPECT_EQ(value(exit), 2) << text;
        step(); // without inflows nothing is appended at the tail
        EXPECT_EQ(batches(c), (Amounts{2, 2, 2, 2})) << text;
        EXPECT_EQ(value(exit), 2) << text;
        // Empties the belt so that the second text starts from nothing.
        finish();
    }
}

TEST_F(Conveyors, TransitTimeBelowDtIsRaisedToDt)
{
    SInt16 c = make('l', "C");
    SInt16 exit = make('m', "exit");
    pipe(c, exit, -1);
    define(c, "4");
    define(exit, "0.25");
    start();
    // A transit of 0.25 would be less than one slat, so it becomes 1. That leaves a single slat,
    // which holds all 4.
    EXPECT_EQ(at(c)->stock_params[kParamTransitTime], 1);
    EXPECT_EQ(batches(c), (Amounts{4}));
}

TEST_F(Conveyors, CapacityCutsACloudInflowAndRefusesAWholeBatch)
{
    SInt16 c = make('l', "C");
    SInt16 q = make('q', "Q");
    SInt16 feed = make('o', "feed");
    SInt16 in = make('f', "in");
    SInt16 exit = make('m', "exit");
    pipe(q, feed, c);
    pipe(-1, in, c);
    pipe(c, exit, -1);
    at(c)->stock_params[kParamTransitTime] = 5;
    // Several numbers are placed one to a slat and not spread. The content is 4, which leaves room
    // for 1 of the capacity of 5, and the empty slat at the exit releases nothing.
    define(c, "0, 1, 1, 1, 1");
    define(q, "2");
    define(in, "2");
    define(exit, "5");
    at(c)->stock_params[kParamCapacity] = 5;
    at(c)->flags &= SInt16(~kFlagStockKind); // takes whole batches only
    start();
    EXPECT_EQ(value(c), 4);
    // The queue's outflow is made first and so evaluated first: its batch of 2 is refused and uses
    // no room. The inflow that follows asks for 2 and gets the remaining 1.
    EXPECT_EQ(at(c)->stock_params[kParamRoom], 0); // the room of 1 went to the cloud inflow
    EXPECT_EQ(value(feed), 0); // the batch of 2 does not fit
    EXPECT_EQ(value(in), 1);   // the cloud's flow is cut to the room
    EXPECT_EQ(batches(q), (Amounts{2}));
}

TEST_F(Conveyors, HaltedConveyorNeitherTakesInNorReleases)
{
    SInt16 c = make('l', "C");
    SInt16 in = make('f', "in");
    SInt16 exit = make('m', "exit");
    SInt16 halt = make('c', "halt");
    pipe(-1, in, c);
    pipe(c, exit, -1);
    define(c, "10");
    define(in, "1");
    define(exit, "5");
    define(halt, "1");
    at(exit)->flags |= kFlagOptionEntityA;
    at(exit)->option_entity_a = halt;
    at(c)->stock_params[kParamCapacity] = 100; // a finite limit makes the inflow pass the halt test
    // Put at the front so that the halt entity has its value before the conveyor reads it; as an
    // auxiliary kind it would otherwise not be evaluated at all.
    stocks.insert(stocks.begin(), halt);
    start();
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_EQ(value(exit), 0) << i;
        EXPECT_EQ(value(in), 0) << i;
        // With dt 1 the 10 units lie as five slats of 2, and a halted belt keeps them in place
        // instead of moving them up.
        EXPECT_EQ(batches(c), (Amounts{2, 2, 2, 2, 2})) << i;
    }
}

TEST_F(Conveyors, LeakTakesItsFractionOverTheTransit)
{
    SInt16 c = make('l', "C");
    // Made before the exit, so that the stepper runs the leak first.
    SInt16 leak = make('k', "leak");
    SInt16 exit = make('m', "exit");
    pipe(c, leak, -1);
    pipe(c, exit, -1);
    // The leak is evaluated before the main outflow, which then sees what leaked from the head.
    define(c, "4");
    define(leak, "0.2");
    define(exit, "4");
    start();
    // Slats of 1 each leak 0.05 of their entry amount per step.
    const double expected_leak[] = {0.2, 0.15, 0.1, 0.05, 0};
    // Each load has leaked once more than the one before when it gets to the exit: 1 - 0.05 =
    // 0.95, then 0.9. Leaks of 0.5 and exits of 3.5 add up to the initial 4.
    const double expected_exit[] = {0.95, 0.9, 0.85, 0.8, 0};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            step();
        EXPECT_NEAR(value(leak), expected_leak[i], 1e-12) << i;
        EXPECT_NEAR(value(exit), expected_exit[i], 1e-12) << i;
    }
}

TEST_F(Conveyors, IntegerLeakageLeaksWholeUnitsAndKeepsTheRest)
{
    SInt16 c = make('l', "C");
    SInt16 in = make('f', "in");
    SInt16 leak = make('k', "leak");
    SInt16 exit = make('m', "exit");
    pipe(-1, in, c);
    pipe(c, leak, -1);
    pipe(c, exit, -1);
    define(c, "0");
    define(in, "3");
    define(leak, "0.3");
    define(exit, "4");
    at(leak)->flags |= kFlagIntegerLeak;
    start();
    // Entered by step i: 3 i; left: the leak and exit of steps before i, taken at each intake.
    double entered = 0, left_before = 0, leaked = 0;
    for (int i = 0; i < 20; ++i) {
        step();
        entered += 3;
        EXPECT_EQ(value(leak), std::floor(value(leak))) << i;
        // The flows of this step leave the belt only at the next intake, so they are added to
        // `left_before` after this check. Added sooner, they would be counted both as gone and as
        // content.
        EXPECT_NEAR(entered, left_before + value(c), 1e-9) << i;
        left_before += value(leak) + value(exit);
        leaked += value(leak);
    }
    EXPECT_GT(leaked, 0);
    EXPECT_NEAR(leaked, std::round(leaked), 1e-9);
}

TEST_F(Ovens, FillsCooksAndUnloads)
{
    SInt16 z = make('z', "Z");
    SInt16 in = make('x', "in");
    SInt16 out = make('y', "out");
    pipe(-1, in, z);
    pipe(z, out, -1);
    define(z, "0");
    define(in, "4");
    define(out, "2");
    at(z)->stock_params[kParamCapacity] = 10;
    start();
    struct Expect {
        double content, inflow, outflow;
        SInt16 state;
    };
    // The third load is cut from 4 to 10 - 8 = 2, which fills the oven; it is then closed in state
    // 1. In step 4 the outflow empties it while new inflow is already accepted, so the content
    // reads 10 there and 4 one step later. The pattern repeats every four steps.
    const Expect expected[] = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 2, 0, 0}, {10, 0, 0, 1},
                               {10, 4, 10, 2}, {4, 4, 0, 0}, {8, 2, 0, 0}, {10, 0, 0, 1}};
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            step();
        EXPECT_EQ(value(z), expected[i].content) << i;
        EXPECT_EQ(value(in), expected[i].inflow) << i;
        EXPECT_EQ(value(out), expected[i].outflow) << i;
        EXPECT_EQ(at(z)->gf_mode, expected[i].state) << i;
    }
}

TEST_F(Ovens, FillTimeClosesTheOven)
{
    struct Case {
        double fill_time, trickle;
        int closing_step;
        double content;
    };
    // The capacity stays infinite, so only the fill time can close the oven. A fill time of 3
    // closes it in step 3 holding 3, and 0 closes it in step 1 with the first unit. With no inflow
    // it never closes, marked by -1.
    for (Case k : {Case{3, 1, 3, 3}, Case{0, 1, 1, 1}, Case{3, 0, -1, 0}}) {
        SInt16 z = make('z', "Z");
        SInt16 in = make('x', "in");
        SInt16 out = make('y', "out");
        pipe(-1, in, z);
        pipe(z, out, -1);
        define(z, "0");
        char text[16];
        std::snprintf(text, sizeof text, "%g", k.trickle);
        define(in, text);
        define(out, "5");
        // For an oven this parameter is the fill time, so it replaces the infinite value that
        // make() stored.
        at(z)->stock_params[kParamRoom] = k.fill_time;
        start();
        for (int i = 1; i <= 5; ++i) {
            step();
            if (i == k.closing_step) {
                EXPECT_EQ(at(z)->gf_mode, 1) << k.fill_time;
                EXPECT_EQ(value(z), k.content) << k.fill_time;
                EXPECT_EQ(value(in), 0) << k.fill_time; // cooking: no inflow
            }
        }
        if (k.closing_step < 0) {
            EXPECT_EQ(at(z)->gf_mode, 0);
            EXPECT_EQ(at(z)->stock_params[kParamStepChange], 0); // an empty oven's fill timer rests
        }
        // The next case should step only its own oven. `all` is kept, because teardown still has
        // to free the batches of the earlier ones.
        stocks.clear();
        flows.clear();
    }
}

TEST_F(Discrete_Queries, BatchCountsAndAmounts)
{
    SInt16 q = make('q', "Q");
    SInt16 c = make('l', "C");
    for (SInt16 e : {q, c})
        for (double a : {5.0, 0.0, 7.0})
            link_batch(at(e), make_batch(a), nullptr);
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(q)}), 2);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(q), 2}), 7);
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(c)}), 3);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(c), 2}), 0);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(c), 3}), 7);
    // Positions count from 1; one past the end and position 0 both give 0 rather than an error.
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(c), 4}), 0);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(c), 0}), 0);
}

TEST_F(Discrete_Queries, OvenStateAndCookTime)
{
    SInt16 z = make('z', "Z");
    SInt16 in = make('x', "in");
    SInt16 out = make('y', "out");
    pipe(-1, in, z);
    pipe(z, out, -1);
    define(z, "0");
    define(in, "4");
    define(out, "2");
    at(z)->stock_params[kParamCapacity] = 10;
    start();
    // The same course as in the filling test: full in step 3, unloading in step 4 and filling
    // again in step 5. The cook time is reported only while the oven is in state 1.
    const double state[] = {0, 0, 0, 1, 2, 0};
    const double cook[] = {0, 0, 0, 2, 0, 0};
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            step();
        EXPECT_EQ(call_builtin(builtin_oven_state, {double(z)}), state[i]) << i;
        EXPECT_EQ(call_builtin(builtin_cook_time, {double(z)}), cook[i]) << i;
    }
    EXPECT_EQ(call_builtin(builtin_capacity, {double(z)}), 10);
}

} // namespace
