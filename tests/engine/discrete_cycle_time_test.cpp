// Cycle-time mode: time stamps on batches, how they merge and split, the measurements on a flow's
// front batch and the statistics record the batch-age built-ins read.
#include "discrete_fixture.h"
#include "eval_harness.h"

#include "engine/builtins/builtin_services.h"
#include "engine/builtins/builtins.h"
#include "engine/discrete/cycle_statistics.h"
#include "engine/discrete/cycle_time.h"

namespace {

// Drives the item records that batches carry in cycle-time mode, first through the bare stamp,
// merge and split routines and then through whole steps of a stock. Each test either builds
// free-standing batches, or links them to an entity and lets the inherited stepper move them. The
// two kinds have different owners: batches listed in `loose` are freed here, while those on an
// entity's queue are freed by the base teardown, so a batch must belong to just one of them. Time
// is set by writing the run clock directly wherever no step is run.
class Cycle_Time : public Discrete_Model {
protected:
    void SetUp() override
    {
        Discrete_Model::SetUp();
        install_discrete_services();
        // The member steers the fixture's own stepper, while the run flag is what the engine
        // routines test. Both are set here because several tests never call start(), which would
        // otherwise copy one to the other.
        cycle_time = true;
        current_run_specs()->run_flags |= kRunCycleTime;
    }
    void TearDown() override
    {
        for (Handle b : loose)
            free_batch(b);
        reset_builtin_services();
        Discrete_Model::TearDown();
    }
    // Moves the global clock to `time` and leaves it there, so a later measurement in the same
    // test sees the time of the last call. The batch goes on `loose` and must not also be linked
    // to an entity.
    Handle stamped(double amount, double time)
    {
        Handle b = make_batch(amount);
        loose.push_back(b);
        g_run_clock.sim_time = time;
        stamp_items(b, false);
        return b;
    }
    static Batch_Item first(Handle b)
    {
        bool found = false;
        Batch_Item item = first_item(batch_record(b), &found);
        // A missing item is recorded as a failure but does not stop the test, so the caller still
        // gets an item back to compare.
        EXPECT_TRUE(found);
        return item;
    }
    std::vector<Handle> loose;
};

TEST_F(Cycle_Time, StampEnteringAStockDatesOneDtBack)
{
    Handle b = make_batch(2);
    loose.push_back(b);
    g_run_clock.sim_time = 4;
    // With the second argument true the stamp is the clock less one dt: 4 - 1 = 3. With false,
    // further down, it is the clock itself, 4.
    stamp_items(b, true);
    Batch_Item item = first(b);
    EXPECT_EQ(item.mean_entry_by_count, 3);
    EXPECT_EQ(item.mean_entry_by_amount, 3);
    EXPECT_EQ(item.earliest_entry, 3);
    EXPECT_EQ(item.latest_entry, 3);
    EXPECT_EQ(item.amount, 2);
    EXPECT_EQ(item.count, 1);
    stamp_items(b, false); // a fresh stamp replaces the first item
    EXPECT_EQ(first(b).latest_entry, 4);
    EXPECT_EQ(list_count(batch_record(b)->items), 1);
}

TEST_F(Cycle_Time, MergedStampsAverageByCountAndByAmount)
{
    Handle early = stamped(1, 2);
    Handle late = stamped(3, 4);
    // The second batch receives the result. Weighted by amount the mean entry is (1 * 2 + 3 * 4) /
    // 4 = 3.5; weighted by count it is (2 + 4) / 2 = 3. Different amounts are needed, or the two
    // means would agree and a mix-up would go unnoticed.
    merge_items(batch_record(early), batch_record(late));
    Batch_Item m = first(late);
    EXPECT_EQ(m.mean_entry_by_amount, 3.5);
    EXPECT_EQ(m.mean_entry_by_count, 3);
    EXPECT_EQ(m.earliest_entry, 2);
    EXPECT_EQ(m.latest_entry, 4);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.amount, 4);
}

TEST_F(Cycle_Time, SplitGivesEachPartItsOwnAmount)
{
    Handle whole = stamped(4, 1);
    Handle part = make_batch(1);
    loose.push_back(part);
    batch_record(whole)->amount = 3; // what stays
    // The source is also the first part, so its batch amount has to be lowered from 4 to 3 before
    // the call. The items then follow the batch amounts, 3 and 1, and the part taken off keeps the
    // entry time of 1.
    split_items(whole, whole, part);
    EXPECT_EQ(first(whole).amount, 3);
    EXPECT_EQ(first(part).amount, 1);
    EXPECT_EQ(first(part).latest_entry, 1);
}

TEST_F(Cycle_Time, BatchesWithoutStampsAndRunsOutsideTheModeMeasureZero)
{
    SInt16 f = make('f', "f");
    // The batch is owned by the flow's queue, so it is not put on `loose`; the base teardown frees
    // the chain.
    link_batch(at(f), make_batch(5), nullptr); // carries no items
    g_run_clock.sim_time = 7;
    const Builtin_Services &services = builtin_services();
    for (int which : {kFrontElapsed, kFrontStageElapsed, kFrontFirstAge, kFrontSecondAge, kFrontWeight})
        EXPECT_EQ(services.front_batch_value(f, which), 0) << which;
    // Stamped at 2 and measured at 7, the front batch is 5 old. Its weight is also 5, but that is
    // the batch amount.
    g_run_clock.sim_time = 2;
    stamp_items(at(f)->queue, false);
    g_run_clock.sim_time = 7;
    EXPECT_EQ(services.front_batch_value(f, kFrontElapsed), 5);
    EXPECT_EQ(services.front_batch_value(f, kFrontWeight), 5);
    // The batch still carries its stamp, so the zeros that follow come from the mode being off and
    // not from a lack of data.
    current_run_specs()->run_flags &= ~kRunCycleTime;
    for (int which : {kFrontElapsed, kFrontStageElapsed, kFrontFirstAge, kFrontSecondAge, kFrontWeight})
        EXPECT_EQ(services.front_batch_value(f, which), 0) << which;
    EXPECT_EQ(services.flow_cycle_stats(f), nullptr);
}

TEST_F(Cycle_Time, StockOutflowMeasuresTheAgeOfWhatLeaves)
{
    SInt16 s = make('s', "S");
    SInt16 in = make('f', "in");
    SInt16 out = make('f', "out");
    pipe(-1, in, s);
    pipe(s, out, -1);
    define(s, "3");
    define(in, "1");
    define(out, "1");
    at(in)->flags |= kFlagRestamp; // arrivals are stamped as they enter S
    // The outflow needs a record before start() for its measurements to have somewhere to go. The
    // fixture's teardown disposes of it through `run_work`.
    at(out)->run_work = new_cycle_statistics_record();
    start();
    // The unstamped 3 leaves first (ages 0, weights 0); then each arrival waits three steps.
    const double age[] = {0, 0, 0, 3, 3, 3};
    // Pass 0 looks at the state start() leaves; the later passes step first. At t = 3 the age is
    // 3, so the first arrival counts as having entered at 0.
    for (int t = 0; t < 6; ++t) {
        if (t > 0)
            step();
        EXPECT_EQ(value(out), 1) << t;
        EXPECT_EQ(value(s), 3) << t; // what leaves is replaced by what arrives
        const Flow_Cycle_Stats *r = builtin_services().flow_cycle_stats(out);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->elapsed, age[t]) << t;
        // Batches of weight 0 are not samples, so counting begins with the first stamped arrival:
        // 1 at t = 3, 2 at t = 4 and 3 at t = 5.
        EXPECT_EQ(r->samples, t < 3 ? 0 : t - 2) << t;
    }
    // Three equal samples of 3 make the mean, the least and the greatest coincide and the
    // deviation 0.
    EXPECT_EQ(call_builtin(builtin_batch_age, {double(out)}), 3);
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {double(out)}), 3);
    EXPECT_EQ(call_builtin(builtin_batch_age_deviation, {double(out)}), 0);
    EXPECT_EQ(call_builtin(builtin_least_batch_age, {double(out)}), 3);
    EXPECT_EQ(call_builtin(builtin_greatest_batch_age, {double(out)}), 3);
    EXPECT_EQ(call_builtin(builtin_batch_rate, {double(out)}), 1);
    // The final pass must leave no batch on the stock or on the flow, since both hold chains in
    // this mode.
    finish();
    EXPECT_EQ(at(s)->queue, nullptr);
    EXPECT_EQ(at(out)->queue, nullptr);
}

TEST_F(Cycle_Time, EmptyRecordGivesTheDefaultsInEachFunctionsOrder)
{
    SInt16 f = make('f', "f");
    at(f)->run_work = new_cycle_statistics_record();
    // The default is the third argument here and the second in the calls below. The 1 in the other
    // position would show up as the result if the order were confused.
    EXPECT_EQ(call_builtin(builtin_batch_age, {double(f), 1, 9}), 9);
    EXPECT_EQ(call_builtin(builtin_mean_batch_age, {double(f), 9, 1}), 9);
    EXPECT_EQ(call_builtin(builtin_least_batch_age, {double(f), 9}), 9);
    EXPECT_EQ(call_builtin(builtin_greatest_batch_age, {double(f), 9}), 9);
}

} // namespace
