// A production line run by the simulation step: a queue, a conveyor, a second queue and an oven,
// with a plain stock collecting what the oven releases. Nothing is lost on the way.
#include "discrete_fixture.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "store/services/shell_recorder.h"

namespace {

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
        define(unload, "3");
        define(staging, "0");
        define(oven, "0");
        define(release, "2");
        define(done, "0");
        at(load)->defined = 1; // queue outflows take what the queue gives; no equation
        at(fill)->defined = 1;
        at(belt)->stock_params[kParamInflowLimit] = 3;
        at(oven)->stock_params[kParamCapacity] = 6;
    }
    double held() { return value(waiting) + value(belt) + value(staging) + value(oven) + value(done); }
    SInt16 in = -1, waiting = -1, load = -1, belt = -1, unload = -1, staging = -1, fill = -1, oven = -1,
           release = -1, done = -1;
};

TEST_F(Production_Line, MaterialIsConservedAlongTheLine)
{
    for (double dt : {1.0, 0.25}) {
        build(dt);
        ASSERT_TRUE(build_run_order(true));
        run_state().state = kRunRunning;
        ASSERT_TRUE(initialise_run());
        int steps = 0;
        bool released = false;
        while (step_model()) {
            ++steps;
            EXPECT_NEAR(held(), 2 * steps * dt, 1e-9) << "dt " << dt << " step " << steps;
            released = released || value(release) > 0;
        }
        EXPECT_TRUE(released) << dt;
        EXPECT_GT(value(done), 0) << dt;
        EXPECT_FALSE(discrete_run_failed());
        finish_run_pass();
        run_state().state = kRunStopped;
        for (SInt16 e : all) {
            EXPECT_EQ(at(e)->queue, nullptr);
            delete_entity(e);
        }
        all.clear();
        stocks.clear();
        flows.clear();
        current_run_specs()->entity_count = 0;
    }
}

TEST_F(Production_Line, RunsHeadlessToTheEnd)
{
    build(0.5);
    Shell_Recorder shell;
    EXPECT_TRUE(run_to_end(nullptr, nullptr)) << run_problem_entity() << " " << shell.last_text();
    EXPECT_FALSE(discrete_run_failed());
    EXPECT_GT(value(done), 0);
}

} // namespace
