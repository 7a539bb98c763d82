// Material moved between a plain stock and a queue, conveyor or oven by the simulation step under
// every integration method: whatever the plain stock pays, the discrete stock takes, at every
// point of the run, also when a halt is met.
#include "discrete_fixture.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"

#include <cmath>
#include <functional>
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

// --- Models of every kind of discrete stock, run under each method ---

// Runs the model built in the store from its start to its stop time; for every point the values
// of `watch`, in order.
class Discrete_Runs : public Discrete_Balance {
protected:
    using Points = std::vector<std::vector<double>>;
    Points run_watching(const std::vector<SInt16> &watch)
    {
        Points points;
        if (!build_run_order(true))
            return points;
        run_state().state = kRunRunning;
        if (!initialise_run())
            return points;
        auto take = [&] {
            std::vector<double> row;
            for (SInt16 e : watch)
                row.push_back(value(e));
            points.push_back(row);
        };
        take();
        while (step_model())
            take();
        finish_run_pass();
        run_state().state = kRunStopped;
        return points;
    }
    // The first point whose stocks (every column of the row) do not add up to `total`, "" when
    // none.
    static std::string first_miss(const Points &points, double total, double dt)
    {
        for (size_t i = 0; i < points.size(); ++i) {
            double sum = 0;
            for (double v : points[i])
                sum += v;
            if (std::fabs(sum - total) > 1e-9)
                return "t " + std::to_string(double(i) * dt) + ": " + std::to_string(sum);
        }
        return "";
    }
    static std::vector<double> column(const Points &points, size_t c)
    {
        std::vector<double> out;
        for (const std::vector<double> &row : points)
            out.push_back(row[c]);
        return out;
    }
    static bool near(const std::vector<double> &a, const std::vector<double> &b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i] - b[i]) > 1e-9)
                return false;
        return true;
    }
    static std::string shown(const std::vector<double> &v)
    {
        std::string out;
        for (double x : v)
            out += std::to_string(x) + " ";
        return out;
    }

public:
    // Src (100) feeds a conveyor Belt at `feed`; Belt (transit time 4) leaks `leak` (no-leak
    // fraction 0) into Lost and its main outflow drains into Done; a stock H that pulses to 1 at
    // TIME 3 and back to 0 at TIME 6 halts the main outflow. Watched: Src, Belt, Done, Lost.
    std::vector<SInt16> belt_with_leak_and_halt(const char *feed_equation)
    {
        src = make('s', "Src");
        feed = make('f', "feed");
        held = make('l', "Belt");
        out = make('m', "main");
        done = make('s', "Done");
        SInt16 leak = make('k', "leak"), lost = make('s', "Lost");
        pipe(src, feed, held);
        pipe(held, out, done);
        pipe(held, leak, lost);
        define(src, "100");
        define(feed, feed_equation);
        define(held, "0");
        define(done, "0");
        define(lost, "0");
        define(out, "4");
        define(leak, "0.2");
        SInt16 h = make('s', "H"), on = make('f', "on"), off = make('f', "off");
        pipe(-1, on, h);
        pipe(h, off, -1);
        define(h, "0");
        define(on, "PULSE(1, 3 - DT, 0)");
        define(off, "PULSE(1, 6 - DT, 0)");
        at(out)->flags |= kFlagOptionEntityA;
        at(out)->option_entity_a = h;
        return {src, held, done, lost};
    }
    // Src (100) feeds an oven (capacity 5) through `feed`; the oven cooks for 2 and empties into
    // Done. Watched: Src, Oven, Done.
    std::vector<SInt16> oven(const char *feed_equation)
    {
        src = make('s', "Src");
        feed = make('x', "feed");
        held = make('z', "Oven");
        out = make('y', "out");
        done = make('s', "Done");
        pipe(src, feed, held);
        pipe(held, out, done);
        define(src, "100");
        define(feed, feed_equation);
        define(held, "0");
        define(done, "0");
        define(out, "2");
        at(held)->stock_params[kParamCapacity] = 5;
        return {src, held, done};
    }
    // Src (100) feeds a queue Q at `feed`; a biflow joins Q and a plain stock P (10): out of the
    // queue (Q -> P) when `out_of_queue`, else into it (P -> Q). Watched: Src, Q, P.
    std::vector<SInt16> queue_with_biflow(const char *feed_equation, const char *queue_start, bool out_of_queue,
                                          const char *biflow_equation)
    {
        src = make('s', "Src");
        feed = make('f', "feed");
        held = make('q', "Q");
        SInt16 b = make('b', "b"), p = make('s', "P");
        pipe(src, feed, held);
        if (out_of_queue)
            pipe(held, b, p);
        else
            pipe(p, b, held);
        define(src, "100");
        define(feed, feed_equation);
        define(held, queue_start);
        define(p, "10");
        define(b, biflow_equation);
        return {src, held, p};
    }
};

// The halted conveyor of the model, under Euler, RK2 and RK4 alike (worked by hand with
// DT 1, transit time 4, so four slats in the leak zone, each leaking 0.2 / 4 = 0.05 of its entry
// amount per step): batches of 2 enter from t 1; the leak is 0.1, 0.2, 0.3 at t 1, 2, 3, so Lost
// is 0.1 at t 2 and 0.3 at t 3. H is 1 from t 3 to 5, so the steps to t 4, 5 and 6 read it and
// stand halted; the intake at t 4 still completes the step before (Belt 5.7 + 2 - 0.3 = 7.4,
// Lost 0.6, Src 92), then nothing moves until t 7. At t 7 the head batch (2 less three leaks of
// 0.1) leaves at 1.7 - 0.1 = 1.6 and four batches leak 0.4, so at t 8 Done is 1.6, Lost 1.0 and
// Src 90. Src + Belt + Done + Lost is 100 at every point.
TEST_F(Discrete_Runs, AHaltedConveyorWithALeakKeepsItsMaterialUnderEveryMethod)
{
    const std::vector<double> lost = {0, 0, 0.1, 0.3, 0.6, 0.6, 0.6, 0.6, 1.0};
    const std::vector<double> done_at = {0, 0, 0, 0, 0, 0, 0, 0, 1.6};
    const std::vector<double> src_at = {100, 98, 96, 94, 92, 92, 92, 92, 90};
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        set_run_times(0, 8, 1);
        set_run_integration_method(method);
        const Points points = run_watching(belt_with_leak_and_halt("2"));
        const std::string name = "method " + std::to_string(method);
        ASSERT_EQ(points.size(), 9u) << name;
        EXPECT_EQ(first_miss(points, 100, 1), "") << name;
        EXPECT_TRUE(near(column(points, 0), src_at)) << name << ": Src " << shown(column(points, 0));
        EXPECT_TRUE(near(column(points, 2), done_at)) << name << ": Done " << shown(column(points, 2));
        EXPECT_TRUE(near(column(points, 3), lost)) << name << ": Lost " << shown(column(points, 3));
        clear();
    }
}

// An oven of capacity 5 fed at 1 + TIME and cooking for 2, by hand with DT 1: the arrivals of 1
// and 2 make 1 and 3; the third (3) is cut to the room of 2, so at t 3 the oven is full and
// closes, its first DT of cooking counted; at t 4 the cook time of 2 is reached: the oven holds 5
// and is ready, its outflow 5 for that step; at t 5 the load is in Done and the oven, its door
// open again, has taken in the 5 the inflow brought (its room was the whole capacity) and closes.
// The same under every method: an oven acts once per step, and no stage may count as cooking.
TEST_F(Discrete_Runs, AnOvenCooksAlikeUnderEveryMethod)
{
    const std::vector<double> oven_at = {0, 1, 3, 5, 5, 5};
    const std::vector<double> done_at = {0, 0, 0, 0, 0, 5};
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
        set_run_times(0, 5, 1);
        set_run_integration_method(method);
        const Points points = run_watching(oven("1 + TIME"));
        const std::string name = "method " + std::to_string(method);
        EXPECT_EQ(first_miss(points, 100, 1), "") << name;
        EXPECT_TRUE(near(column(points, 1), oven_at)) << name << ": Oven " << shown(column(points, 1));
        EXPECT_TRUE(near(column(points, 2), done_at)) << name << ": Done " << shown(column(points, 2));
        clear();
    }
}

// Biflows next to a queue move only what the queue gives, by hand with DT 1:
// - Q -> P at 3 while Src feeds Q 2 a step: each step's batch of 2 passes on whole (the limit 3
//   takes it), so Q stays empty and P = 10 + 2t;
// - P -> Q at -1, Q starting with batches 1, 1, 1: running backwards the flow takes one batch of 1
//   a step out of the queue into P, so Q = 3, 2, 1, 0 and P = 10, 11, 12, 13, and then nothing is
//   left to take (no feed).
TEST_F(Discrete_Runs, BiflowsNextToAQueueMoveOnlyWhatItGives)
{
    struct Case {
        const char *feed, *queue_start;
        bool out_of_queue;
        const char *biflow;
        std::vector<double> q, p;
    };
    const Case cases[] = {
        {"2", "0", true, "3", {0, 0, 0, 0, 0, 0}, {10, 12, 14, 16, 18, 20}},
        {"0", "1, 1, 1", false, "-1", {3, 2, 1, 0, 0, 0}, {10, 11, 12, 13, 13, 13}},
    };
    for (const Case &c : cases)
        for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4}) {
            set_run_times(0, 5, 1);
            set_run_integration_method(method);
            const Points points = run_watching(queue_with_biflow(c.feed, c.queue_start, c.out_of_queue, c.biflow));
            const std::string name = std::string(c.biflow) + " method " + std::to_string(method);
            EXPECT_EQ(first_miss(points, c.out_of_queue ? 110 : 113, 1), "") << name;
            EXPECT_TRUE(near(column(points, 1), c.q)) << name << ": Q " << shown(column(points, 1));
            EXPECT_TRUE(near(column(points, 2), c.p)) << name << ": P " << shown(column(points, 2));
            clear();
        }
}

// In cycle-time mode every stock holds batches; a biflow between two of them takes what it
// moves from the batches of the stock that gives, forwards and backwards (by hand, DT 1): S1 (10)
// -> S2 (4) at 2 moves 2 a step, S1 = 10 - 2t; at -1 it moves 1 a step back out of S2, S2 = 4 - t
// until S2 is empty.
TEST_F(Discrete_Runs, ACycleTimeBiflowMovesTheBatchesItTakes)
{
    struct Case {
        const char *biflow;
        std::vector<double> s1, s2;
    };
    const Case cases[] = {
        {"2", {10, 8, 6, 4, 2, 0, 0}, {4, 6, 8, 10, 12, 14, 14}},
        {"-1", {10, 11, 12, 13, 14, 14, 14}, {4, 3, 2, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        set_run_times(0, 6, 1);
        current_run_specs()->run_flags |= kRunCycleTime;
        SInt16 s1 = make('s', "S1"), b = make('b', "b"), s2 = make('s', "S2");
        pipe(s1, b, s2);
        define(s1, "10");
        define(s2, "4");
        define(b, c.biflow);
        const Points points = run_watching({s1, s2});
        current_run_specs()->run_flags &= ~kRunCycleTime;
        EXPECT_EQ(first_miss(points, 14, 1), "") << c.biflow;
        EXPECT_TRUE(near(column(points, 0), c.s1)) << c.biflow << ": S1 " << shown(column(points, 0));
        EXPECT_TRUE(near(column(points, 1), c.s2)) << c.biflow << ": S2 " << shown(column(points, 1));
        EXPECT_FALSE(discrete_run_failed()) << c.biflow;
        clear();
    }
}

// Material is conserved at every point by Euler, RK2 and RK4, with DT 1 and 0.25, in a model of
// each kind: a queue with a biflow out of it and one into it, a conveyor with a leak and a halt,
// an oven, each fed at a rate that changes within a step.
TEST_F(Discrete_Runs, EveryMethodConservesMaterialAtEveryPoint)
{
    struct Case {
        const char *name;
        std::function<std::vector<SInt16>(Discrete_Runs &)> build;
    };
    const Case cases[] = {
        {"queue, biflow out", [](Discrete_Runs &m) { return m.queue_with_biflow("1 + TIME", "2, 5", true, "3 - TIME / 2"); }},
        {"queue, biflow in", [](Discrete_Runs &m) { return m.queue_with_biflow("1 + TIME", "4", false, "2 - TIME / 2"); }},
        {"conveyor with leak and halt", [](Discrete_Runs &m) { return m.belt_with_leak_and_halt("1 + TIME / 2"); }},
        {"oven", [](Discrete_Runs &m) { return m.oven("1 + TIME"); }},
    };
    for (UInt8 method : {kEuler, kRungeKutta2, kRungeKutta4})
        for (double dt : {1.0, 0.25})
            for (const Case &c : cases) {
                set_run_times(0, 12, dt);
                set_run_integration_method(method);
                const Points points = run_watching(c.build(*this));
                const std::string name =
                    std::string(c.name) + " method " + std::to_string(method) + " dt " + std::to_string(dt);
                ASSERT_FALSE(points.empty()) << name;
                double total = 0;
                for (double v : points[0])
                    total += v;
                EXPECT_EQ(first_miss(points, total, dt), "") << name;
                EXPECT_FALSE(discrete_run_failed()) << name;
                clear();
            }
}

} // namespace
