// Material moved between a plain stock and a queue, conveyor or oven by the simulation step under
// every integration method: whatever the plain stock pays, the discrete stock takes, at every
// point of the run, also when a halt is met.
#include "discrete_fixture.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class Discrete_Balance : public Discrete_Model {
protected:
    // Src (100) -> feed -> the discrete stock -> its outflow -> Done; with `halted`, a stock H that
    // is 1 for 4 <= t < 9 halts a conveyor or an oven.
    void build(UInt8 kind, const char *feed_equation, bool halted, double dt, UInt8 method)
    {
        set_run_times(0, 12, dt);
        set_run_integration_method(method);
        src = make('s', "Src");
        feed = make(kind == 'z' ? 'x' : 'f', "feed");
        held = make(kind, "Held");
        out = make(kind == 'q' ? 'o' : kind == 'l' ? 'm' : 'y', "out");
        done = make('s', "Done");
        pipe(src, feed, held);
        pipe(held, out, done);
        define(src, "100");
        define(feed, feed_equation);
        define(held, "0");
        define(done, "0");
        if (kind == 'q')
            at(out)->defined = 1; // a queue's outflow takes what the queue gives
        else
            define(out, kind == 'l' ? "3" : "2"); // transit time, cook time
        if (kind == 'z')
            at(held)->stock_params[kParamCapacity] = 5;
        if (!halted)
            return;
        SInt16 h = make('s', "H");
        SInt16 on = make('f', "on");
        SInt16 off = make('f', "off");
        pipe(-1, on, h);
        pipe(h, off, -1);
        define(h, "0");
        define(on, "PULSE(1, 4 - DT, 0)");
        define(off, "PULSE(1, 9 - DT, 0)");
        at(out)->flags |= kFlagOptionEntityA;
        at(out)->option_entity_a = h;
    }
    double total() { return value(src) + value(held) + value(done); }
    // Runs the built model, expecting the total of 100 at every point; answers the first point
    // that missed it ("" when none) and whether anything reached Done.
    std::string run_balanced(bool *reached)
    {
        std::string first;
        *reached = false;
        if (!build_run_order(true))
            return "no run order";
        run_state().state = kRunRunning;
        if (!initialise_run())
            return "not initialised";
        const bool runge_kutta = current_run_specs()->integration_method != kEuler;
        double before = value(src);
        do {
            const std::string t = "t " + std::to_string(g_run_clock.sim_time);
            if (first.empty() && std::fabs(total() - 100) > 1e-9)
                first = t + ": total " + std::to_string(total());
            // The feed's record is the rate that moved.
            const double rate = at(feed)->stock_params[kParamRkRate];
            if (first.empty() && runge_kutta && g_run_clock.sim_time > 0 &&
                std::fabs(before - value(src) - rate * current_run_specs()->dt) > 1e-9)
                first = t + ": paid " + std::to_string(before - value(src)) + " at rate " + std::to_string(rate);
            before = value(src);
            *reached = *reached || value(done) > 0;
        } while (step_model());
        finish_run_pass();
        run_state().state = kRunStopped;
        return first;
    }
    void clear()
    {
        for (SInt16 e : all)
            delete_entity(e);
        all.clear();
        stocks.clear();
        flows.clear();
        current_run_specs()->entity_count = 0;
    }
    SInt16 src = -1, feed = -1, held = -1, out = -1, done = -1;
};

TEST_F(Discrete_Balance, PlainStockPaysWhatTheDiscreteStockTakes)
{
    struct Case {
        UInt8 kind;
        const char *feed;
        bool halted;
    };
    const Case cases[] = {
        {'q', "1 + TIME", false}, {'l', "1 + TIME", false}, {'z', "1 + TIME", false},
        {'l', "2", true},         {'z', "3", true},          {'l', "1 + TIME", true},
        {'z', "1 + TIME", true},
    };
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4})
        for (double dt : {1.0, 0.25})
            for (const Case &c : cases) {
                const std::string name = std::string(1, char(c.kind)) + " feed " + c.feed + (c.halted ? " halted" : "") +
                                         " method " + std::to_string(method) + " dt " + std::to_string(dt);
                build(c.kind, c.feed, c.halted, dt, method);
                bool reached = false;
                EXPECT_EQ(run_balanced(&reached), "") << name;
                EXPECT_TRUE(reached) << name;
                EXPECT_FALSE(discrete_run_failed()) << name;
                clear();
            }
}

// A constant feed of 5 into a conveyor bounded by an inflow limit or a capacity: the stages of a
// Runge-Kutta step are limited by the step's budget and room without using them up, so every
// method carries what Euler carries.
TEST_F(Discrete_Balance, ConveyorLimitsHoldAlikeUnderEveryMethod)
{
    struct Case {
        int param;
        double bound;
    };
    for (Case c : {Case{kParamInflowLimit, 3}, Case{kParamCapacity, 7}}) {
        std::vector<double> euler;
        for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
            build('l', "5", false, 1, method);
            at(held)->stock_params[c.param] = c.bound;
            ASSERT_TRUE(build_run_order(true));
            run_state().state = kRunRunning;
            ASSERT_TRUE(initialise_run());
            std::vector<double> belt{value(held)};
            while (step_model())
                belt.push_back(value(held));
            finish_run_pass();
            run_state().state = kRunStopped;
            if (method == kEuler)
                euler = belt;
            else
                EXPECT_EQ(belt, euler) << "method " << int(method) << " bound " << c.bound;
            EXPECT_GT(value(done), 20) << "method " << int(method) << " bound " << c.bound;
            clear();
        }
    }
}

// The oven (capacity 5, cook time 2) fed 3 a step and halted for 4 <= t < 9: the intake at
// t = 5 still takes in the 2 that the step before the halt brought, and the load cooks on and
// leaves once the halt is over.
TEST_F(Discrete_Balance, HaltedOvenTakesInWhatArrivedBeforeTheHalt)
{
    build('z', "3", true, 1, kEuler);
    ASSERT_TRUE(build_run_order(true));
    run_state().state = kRunRunning;
    ASSERT_TRUE(initialise_run());
    std::vector<double> oven{value(held)}, shipped{value(done)};
    while (step_model()) {
        oven.push_back(value(held));
        shipped.push_back(value(done));
    }
    finish_run_pass();
    run_state().state = kRunStopped;
    EXPECT_EQ(oven, (std::vector<double>{0, 3, 5, 5, 3, 5, 5, 5, 5, 5, 5, 5, 3}));
    EXPECT_EQ(shipped, (std::vector<double>{0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 10}));
}

} // namespace
