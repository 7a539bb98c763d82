// Built-in functions that query another entity: initial and previous-run values, batches of
// queues and conveyors, conveyor and oven parameters, and cycle-time statistics of flows (the
// batches and records come from stand-ins of the discrete stocks).
#include "eval_harness.h"

#include "engine/builtins/builtin_services.h"
#include "engine/builtins/builtins.h"
#include "engine/builtins/call_state.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Indices for the two functions that these tests run inside an equation built from Words; the
// other functions are called directly through call_builtin with a list of doubles.
enum : short { kPreviousRun = 69, kMeanBatchRate = 57 };

// The data is static because the lambdas put into the services capture nothing and read it
// straight from here. A test can therefore change a map or next_run after install and the next
// call sees the change.
struct Discrete_Stand_In {
    static inline std::map<SInt16, std::vector<double>> chains;
    static inline std::map<SInt16, Flow_Cycle_Stats> stats;
    static inline std::map<SInt16, double> front_weight;
    static inline SInt32 next_run = 0;

    // Static data outlives a test, so everything is emptied before the services are connected;
    // otherwise entity numbers that come up again would find the entries of an earlier test.
    static void install()
    {
        chains.clear();
        stats.clear();
        front_weight.clear();
        next_run = 0;
        Builtin_Services &s = builtin_services();
        // Positions here count from 0 and include batches of amount 0. Past the end, or for a
        // stock without a chain, the answer is false and *amount is left as it was.
        s.batch_amount_at = [](SInt16 stock, SInt32 position, double *amount) {
            auto it = chains.find(stock);
            if (it == chains.end() || position >= SInt32(it->second.size()))
                return false;
            *amount = it->second[std::size_t(position)];
            return true;
        };
        // Hands out the address of the map entry itself, so a test that holds a reference to the
        // entry changes what the functions read. A flow without an entry gets null.
        s.flow_cycle_stats = [](SInt16 flow) -> const Flow_Cycle_Stats * {
            auto it = stats.find(flow);
            return it == stats.end() ? nullptr : &it->second;
        };
        // The count check comes first because operator[] would add an entry for a flow that has
        // none; any other selector answers 0.
        s.front_batch_value = [](SInt16 flow, int which) {
            return which == kFrontWeight && front_weight.count(flow) ? front_weight[flow] : 0.0;
        };
        s.sensitivity_next_run = [] { return next_run; };
    }
};

class BuiltinsQuery : public ::testing::Test {
protected:
    void SetUp() override { Discrete_Stand_In::install(); }
    void TearDown() override { reset_builtin_services(); }
};

TEST_F(BuiltinsQuery, InitialValueReadsTheStartValueOrThePlaceholder)
{
    Eval_Run run;
    SInt16 x = run.add_value('c', 3);
    // The 8 expected without flags is this slot's content, not the 3 handed to add_value.
    run.at(x).value_slots[kSlotCurrent] = 8;
    struct Case { SInt16 flags; double expected; };
    // 0xE0 sets all three bits at once; the 0 expected there is the result of 0x20 alone, so that
    // bit wins over 0x40 and 0x80.
    for (Case c : {Case{0, 8}, Case{0x20, 0}, Case{0x40, 1}, Case{0x80, 0.1}, Case{0xE0, 0}}) {
        run.at(x).eval_state = c.flags;
        EXPECT_EQ(call_builtin(builtin_initial_value, {double(x)}), c.expected) << c.flags;
    }
}

TEST_F(BuiltinsQuery, PreviousRunValueAnswersOnceARunHasCompleted)
{
    Eval_Run run;
    SInt16 t = run.add('c', Words().call(23, 0, false));
    // Two arguments are the entity and a default; the next equation leaves the default out, so
    // before any completed run it falls back to t's initial value, 0.
    SInt16 with_default = run.add('c', Words().ent(t).num(-5).call(kPreviousRun, 2, false));
    SInt16 with_initial = run.add('c', Words().ent(t).call(kPreviousRun, 1, false));
    // First run: the default, or the initial value.
    run.initialise();
    EXPECT_EQ(run.value(with_default), -5);
    EXPECT_EQ(run.value(with_initial), 0);
    for (int i = 0; i < 4; ++i)
        run.step();
    run.final_pass(); // t ends at 4
    // The second run already sees the end of the first.
    run.initialise();
    EXPECT_EQ(run.value(with_default), 4);
    EXPECT_EQ(run.value(with_initial), 4);
    run.final_pass();
    // An end value that is not a number gives the default.
    run.at(t).end_value = std::nan("");
    run.initialise();
    EXPECT_EQ(run.value(with_default), -5);
    // During the second run of a set of sensitivity runs of a new model.
    current_run_specs()->completed_runs = 0;
    // With completed_runs at 0 the next-run number alone decides. At 2 one run of the set is
    // already behind, so the 9 is read; at 1 the default -5 comes back although end_value still
    // holds 9.
    run.at(t).end_value = 9;
    Discrete_Stand_In::next_run = 2;
    // Evaluates this one equation again without initialise, so the run specs and end value set
    // just above stay in force.
    evaluate_equation(with_default);
    EXPECT_EQ(run.value(with_default), 9);
    Discrete_Stand_In::next_run = 1;
    evaluate_equation(with_default);
    EXPECT_EQ(run.value(with_default), -5);
}

TEST_F(BuiltinsQuery, BatchesOfQueuesSkipEmptyOnesAndConveyorsCountThem)
{
    Eval_Run run;
    SInt16 queue = run.add_value('q', 12);
    SInt16 conveyor = run.add_value('l', 12);
    SInt16 stock = run.add_value('s', 12);
    for (SInt16 e : {queue, conveyor, stock}) {
        run.at(e).status_bits = 3;
        // The same chain, with an empty batch in the middle, goes to all three kinds, so differing
        // answers come from the kind and not from the data.
        Discrete_Stand_In::chains[e] = {5, 0, 7};
    }
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(queue)}), 2);
    // A queue's positions count from 1 and pass over the 0: position 1 is the 5 and position 2 is
    // the 7, which is third in the chain.
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(queue), 2}), 7);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(queue), 1.9}), 5); // truncated
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(conveyor)}), 3);
    // On a conveyor the empty batch keeps its position, so position 2 answers its amount 0 and the
    // 7 is at position 3.
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(conveyor), 2}), 0);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(conveyor), 3}), 7);
    // Positions below 1 or beyond the last batch answer 0, with no error.
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(conveyor), 0}), 0);
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(conveyor), 4}), 0);
    // A plain stock holds batches only in cycle-time mode.
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(stock)}), 0);
    // Nothing about the stock changes here, so the count moving from 0 to 3 shows that the flag is
    // looked up when the function is called.
    current_run_specs()->run_flags |= kRunCycleTime;
    EXPECT_EQ(call_builtin(builtin_batch_count, {double(stock)}), 3);
    // A queue whose chain ends early.
    Discrete_Stand_In::chains[queue] = {5};
    EXPECT_EQ(call_builtin(builtin_batch_amount, {double(queue), 2}), 0);
}

TEST_F(BuiltinsQuery, ConveyorAndOvenParameters)
{
    Eval_Run run;
    SInt16 oven = run.add_value('z', 0);
    SInt16 conveyor = run.add_value('l', 0);
    run.at(oven).stock_params[kParamCapacity] = 6;
    run.at(oven).stock_params[kParamInflowLimit] = 2.5; // cook time
    run.at(conveyor).stock_params[kParamTransitTime] = 4;
    run.at(conveyor).stock_params[kParamCapacity] = std::numeric_limits<double>::infinity();
    struct Case { SInt16 mode; double state; double cook; };
    // The state is the oven's gf_mode, while the cook time of 2.5 appears in mode 1 and reads 0 in
    // modes 0 and 2.
    for (Case c : {Case{0, 0, 0}, Case{1, 1, 2.5}, Case{2, 2, 0}}) {
        run.at(oven).gf_mode = c.mode;
        EXPECT_EQ(call_builtin(builtin_oven_state, {double(oven)}), c.state);
        EXPECT_EQ(call_builtin(builtin_cook_time, {double(oven)}), c.cook);
    }
    // The conveyor gets the mode that gave the oven state 1 and still answers 0, so the entity's
    // kind is checked as well as its mode.
    run.at(conveyor).gf_mode = 1;
    EXPECT_EQ(call_builtin(builtin_oven_state, {double(conveyor)}), 0);
    EXPECT_EQ(call_builtin(builtin_capacity, {double(oven)}), 6);
    EXPECT_EQ(call_builtin(builtin_transit_time, {double(conveyor)}), 4);
    EXPECT_TRUE(std::isinf(call_builtin(builtin_capacity, {double(conveyor)})));
}

TEST_F(BuiltinsQuery, CycleTimeStatisticsOfAFlow)
{
    Eval_Run run;
    SInt16 f = run.add_value('f', 0);
    SInt16 bare = run.add_value('f', 0); // no record
    double flow = f;
    // References to std::map elements stay valid when others are added, so s keeps naming the
    // record that the service returns for f.
    Flow_Cycle_Stats &s = Discrete_Stand_In::stats[f];
    s = Flow_Cycle_Stats{};
    // No samples yet: the defaults, each in its own position.
    EXPECT_EQ(call_builtin(builtin_batch_age, {flow, 1, 9}), 9);
    // The order of arguments differs between the functions: here the default comes second and the
    // selector third, while batch age and deviation take the selector second and the default
    // third.
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {flow, 9, 1}), 9);
    EXPECT_EQ(call_builtin(builtin_batch_age_deviation, {flow, 1, 9}), 9);
    EXPECT_EQ(call_builtin(builtin_least_batch_age, {flow, 9}), 9);
    EXPECT_EQ(call_builtin(builtin_greatest_batch_age, {flow, 9}), 9);
    EXPECT_EQ(call_builtin(builtin_batch_rate, {flow, 9}), 9);
    // Without a record the answer is 0 and the default 9 is ignored; the default belongs to a
    // record that has no samples yet.
    EXPECT_EQ(call_builtin(builtin_batch_age, {double(bare), 1, 9}), 0);
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {double(bare), 9}), 0);

    // Two batches of weight 1 with elapsed times 1 and 3, stage times 2 and 4.
    s.elapsed = 3; s.stage_elapsed = 4; s.first_age = 0.5; s.second_age = 6; s.weight = 1;
    // With weights of 1 the sums are 1 + 3 = 4, 1 + 9 = 10, 2 + 4 = 6 and 4 + 16 = 20.
    s.sum_elapsed = 4; s.sum_sq_elapsed = 10; s.sum_stage = 6; s.sum_sq_stage = 20;
    s.min_first_age = 0.25; s.max_second_age = 7; s.sum_weights = 2; s.samples = 2;
    // The age is that of the last batch, 3, and not the mean; selector 1 switches from the elapsed
    // to the stage time, 4.
    EXPECT_EQ(call_builtin(builtin_batch_age, {flow}), 3);
    EXPECT_EQ(call_builtin(builtin_batch_age, {flow, 1}), 4);
    // 4 / 2 = 2 for the elapsed times and, with selector 1, 6 / 2 = 3 for the stage times.
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {flow}), 2);
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {flow, 0, 1}), 3);
    EXPECT_EQ(call_builtin(builtin_batch_age_deviation, {flow}), 1); // sqrt(10/2 - 2^2)
    EXPECT_EQ(call_builtin(builtin_batch_age_deviation, {flow, 1}), 1); // sqrt(20/2 - 3^2)
    // Without a selector the extreme over all samples is read, 0.25; selector 1 takes the last
    // batch's own value, 0.5. The greatest age works the same way with 7 and 6.
    EXPECT_EQ(call_builtin(builtin_least_batch_age, {flow}), 0.25);
    EXPECT_EQ(call_builtin(builtin_least_batch_age, {flow, 0, 1}), 0.5);
    EXPECT_EQ(call_builtin(builtin_greatest_batch_age, {flow}), 7);
    EXPECT_EQ(call_builtin(builtin_greatest_batch_age, {flow, 0, 1}), 6);
    EXPECT_EQ(call_builtin(builtin_batch_rate, {flow}), 1);
    // Weights of 0 with samples: the mean is 0 and so is the deviation.
    s.sum_weights = 0;
    // The default 9 is passed but not returned, since samples is still 2; a weight sum of 0 must
    // not become a division by 0.
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {flow, 9}), 0);
    EXPECT_EQ(call_builtin(builtin_batch_age_deviation, {flow, 0, 9}), 0);
}

TEST_F(BuiltinsQuery, MeanBatchRateAccumulatesWhatPassed)
{
    Eval_Run run;
    SInt16 f = run.add_value('f', 0);
    SInt16 rate = run.add('c', Words().ent(f).num(-1).call(kMeanBatchRate, 2, true));
    run.initialise();
    EXPECT_EQ(run.value(rate), -1); // nothing has passed yet
    Discrete_Stand_In::front_weight[f] = 4;
    run.step();
    // A running mean over the steps: 4 / 1 = 4 after the first, then (4 + 0) / 2 = 2 after a step
    // in which nothing passed.
    EXPECT_EQ(run.value(rate), 4);
    Discrete_Stand_In::front_weight[f] = 0;
    run.step();
    EXPECT_EQ(run.value(rate), 2);
    // The sum has to last from step to step, so the call keeps one state of its own; the final
    // pass must release it, or states would pile up from run to run.
    EXPECT_EQ(live_call_state_count(), 1);
    run.final_pass();
    EXPECT_EQ(live_call_state_count(), 0);
}

} // namespace
