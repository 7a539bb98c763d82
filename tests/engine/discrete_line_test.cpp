// A production line run by the simulation step: a queue, a conveyor, a second queue and an oven,
// with a plain stock collecting what the oven releases. Nothing is lost on the way.
#include "discrete_fixture.h"

#include "engine/discrete/cycle_time.h"
#include "engine/kernel/step.h"

#include <algorithm>
#include "engine/run/run_control.h"
#include "store/services/shell_recorder.h"

namespace {

// Runs small production models through the real simulation step and run control rather than
// through the inherited stepper, and checks that material is neither lost nor created. The stepped
// tests build the run order, mark the run as running, initialise it and then call the step until
// it reports the end. The others hand all of that to the headless runner. A test that loops over
// several cases deletes its entities and empties the inherited lists after each one, so that the
// next model starts fresh.
class Production_Line : public Discrete_Model {
protected:
    void build(double dt)
    {
        set_run_times(0, 30, dt);
        in = make('f', "arrivals");
        waiting = make('q', "Waiting");
        load = make('o', "load");
        belt = make('l', "Belt");
        unload = make('m', "unload");
        staging = make('q', "Staging");
        fill = make('u', "fill");
        oven = make('z', "Oven");
        release = make('y', "release");
        done = make('s', "Done");
        pipe(-1, in, waiting);
        pipe(waiting, load, belt);
        pipe(belt, unload, staging);
        pipe(staging, fill, oven);
        pipe(oven, release, done);
        define(in, "2");
        define(waiting, "0");
        define(belt, "0");
        // The equation of a conveyor's outflow is its transit time and that of an oven's outflow
        // its cook time, so these are 3 and 2 time units, not rates.
        define(unload, "3");
        define(staging, "0");
        define(oven, "0");
        define(release, "2");
        define(done, "0");
        at(load)->defined = 1; // queue outflows take what the queue gives; no equation
        at(fill)->defined = 1;
        // At most 3 go onto the belt and 6 into the oven, so the staging queue has to hold
        // material while the oven is closed.
        at(belt)->stock_params[kParamInflowLimit] = 3;
        at(oven)->stock_params[kParamCapacity] = 6;
    }
    // Counts stocks only. Material shown by a flow still belongs to the stock it leaves, so adding
    // flows would count it twice.
    double held() { return value(waiting) + value(belt) + value(staging) + value(oven) + value(done); }
    SInt16 in = -1, waiting = -1, load = -1, belt = -1, unload = -1, staging = -1, fill = -1, oven = -1,
           release = -1, done = -1;
};

TEST_F(Production_Line, MaterialIsConservedAlongTheLine)
{
    struct Case {
        double dt;
        bool cycle_time;
    };
    // Both modes move material along different paths, so each is run with a whole and a fractional
    // dt.
    for (Case k : {Case{1, false}, Case{0.25, false}, Case{1, true}, Case{0.25, true}}) {
        const double dt = k.dt;
        build(dt);
        if (k.cycle_time) {
            // The run flag is enough here; the fixture's own `cycle_time` member matters only to
            // its stepper, which this test does not use.
            current_run_specs()->run_flags |= kRunCycleTime;
            at(in)->flags |= kFlagRestamp;
        }
        // The order must exist before the run is initialised, and the state is set to running
        // between the two.
        ASSERT_TRUE(build_run_order(true));
        run_state().state = kRunRunning;
        ASSERT_TRUE(initialise_run());
        int steps = 0;
        bool released = false;
        double oldest = 0;
        while (step_model()) {
            ++steps;
            // The only source is the inflow of 2 per time unit. With dt 0.25, ten steps must have
            // brought in 2 * 10 * 0.25 = 5.
            EXPECT_NEAR(held(), 2 * steps * dt, 1e-9) << "dt " << dt << " step " << steps << " " << k.cycle_time;
            // The oven releases in bursts, so the sign of a release is kept once seen instead of
            // being tested after the last step.
            released = released || value(release) > 0;
            if (k.cycle_time && value(release) > 0)
                oldest = std::max(oldest, oldest_age(release));
        }
        EXPECT_TRUE(released) << dt;
        if (k.cycle_time) { // stamped on arrival: a queue, 3 time units on the belt, the oven
            // The belt alone accounts for 3, and cooking adds to it, so an oldest age of 3 or less
            // would mean that a stamp was lost or renewed on the way.
            EXPECT_GT(oldest, 3) << dt;
        }
        EXPECT_GT(value(done), 0) << dt;
        EXPECT_FALSE(discrete_run_failed());
        // The closing pass has to empty the chains before the entities are deleted, which the
        // check in the loop below confirms.
        finish_run_pass();
        run_state().state = kRunStopped;
        for (SInt16 e : all) {
            EXPECT_EQ(at(e)->queue, nullptr);
            delete_entity(e);
        }
        all.clear();
        stocks.clear();
        flows.clear();
        // The next case builds its entities from a count of zero again.
        current_run_specs()->entity_count = 0;
        current_run_specs()->run_flags &= ~kRunCycleTime;
    }
}

TEST_F(Production_Line, RunsHeadlessToTheEnd)
{
    build(0.5);
    Shell_Recorder shell;
    // No run order is built and no state set beforehand: the runner does both. The entity and the
    // shell text are printed only if it fails.
    EXPECT_TRUE(run_to_end(nullptr, nullptr)) << run_problem_entity() << " " << shell.last_text();
    EXPECT_FALSE(discrete_run_failed());
    EXPECT_GT(value(done), 0);
}

TEST_F(Production_Line, QueueReachingTheBatchLimitStopsTheRunWithAMessage)
{
    Shell_Recorder shell;
    // These services link a failure in the discrete routines to the run control, which is what
    // ends the run. They are taken out again at the end of the test.
    install_run_control_services();
    SInt16 q = make('q', "Pile");
    SInt16 arrivals = make('f', "arrivals");
    SInt16 returns = make('f', "returns");
    pipe(-1, arrivals, q);
    pipe(-1, returns, q);
    define(q, "0");
    define(arrivals, "1");
    define(returns, "1");
    set_run_times(0, 20000, 1); // two batches a step and none leaves
    run_to_end(nullptr, nullptr);
    EXPECT_TRUE(discrete_run_failed()) << shell.last_text() << " " << g_run_clock.sim_time;
    EXPECT_FALSE(shell.alerts.empty());
    // Without the stop the clock would reach 20000. Two batches a step make 16400 steps worth
    // 32800 batches, so the limit has to take effect before that many.
    EXPECT_LT(g_run_clock.sim_time, 16400);
    EXPECT_EQ(run_state().state, kRunStopped);
    reset_evaluator_services();
}


// A conveyor fed from a plain stock and halted for a while by a stock: whatever the source pays
// is on the belt or past it at every step, before, through and after the halt.
TEST_F(Production_Line, HaltedConveyorKeepsEveryUnit)
{
    for (double dt : {1.0, 0.25}) {
        set_run_times(0, 12, dt);
        SInt16 src = make('s', "Src");
        SInt16 feed = make('f', "feed");
        SInt16 belt = make('l', "Belt");
        SInt16 exit = make('m', "exit");
        SInt16 done = make('s', "Done");
        SInt16 halt = make('s', "H");
        SInt16 on = make('f', "on");
        SInt16 off = make('f', "off");
        pipe(src, feed, belt);
        pipe(belt, exit, done);
        pipe(-1, on, halt);
        pipe(halt, off, -1);
        define(src, "100");
        define(feed, "2");
        define(belt, "0");
        define(exit, "3");
        define(done, "0");
        define(halt, "0");
        // Fires one dt early because a flow at t changes its stock at t + dt. With dt 0.25 the
        // pulse at 2.75 makes H equal to 1 from t = 3, and the second pulse brings it back to 0 at
        // t = 5.
        define(on, "PULSE(1, 3 - DT, 0)");
        define(off, "PULSE(1, 5 - DT, 0)");
        // The flag says that the option entity is in use; the conveyor is halted while that entity
        // is not zero.
        at(exit)->flags |= kFlagOptionEntityA;
        at(exit)->option_entity_a = halt;
        ASSERT_TRUE(build_run_order(true));
        run_state().state = kRunRunning;
        ASSERT_TRUE(initialise_run());
        bool halted = false;
        while (step_model()) {
            const double t = g_run_clock.sim_time;
            halted = halted || value(halt) != 0;
            // The small margin moves both edges slightly down, so that a clock a rounding error
            // below 3 or 5 counts as having reached it.
            EXPECT_EQ(value(halt), t >= 3 - 1e-9 && t < 5 - 1e-9 ? 1 : 0) << "dt " << dt << " t " << t;
            // During the halt the belt refuses the feed, so the source must stop paying as well.
            // If it went on, the sum would fall by 2 per time unit.
            EXPECT_NEAR(value(src) + value(belt) + value(done), 100, 1e-9) << "dt " << dt << " t " << t;
        }
        EXPECT_TRUE(halted);
        EXPECT_GT(value(done), 0);
        finish_run_pass();
        run_state().state = kRunStopped;
        // Entities and lists go together: the lists would otherwise still name deleted entities
        // when the next pass adds its own.
        for (SInt16 e : all)
            delete_entity(e);
        all.clear();
        stocks.clear();
        flows.clear();
    }
}

} // namespace
