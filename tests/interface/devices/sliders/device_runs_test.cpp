// Sliders driving a variable of the population example through the real start-up: the value
// replaces the variable's equation only at the last evaluation of a step under each integration
// method, a pulse holds for its time, an inactive slider leaves the equation in charge, typed
// values are pulled into the range, and Restore brings back the variable's constant.
#include "tests/story/play/play_session.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "shell/program/event_loop.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <cmath>
#include <vector>

namespace {

// One answer handed to the run: the run clock's phase and substep are noted beside the value, so a
// test can tell the initial value's ask from those made while stepping.
struct Handed {
    SInt32 phase, substep;
    double value;
};
// At namespace scope because the hook that fills it is a lambda without captures. It grows across
// runs until cleared, so a test that runs more than once clears it itself.
std::vector<Handed> g_handed;

class Device_Runs : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        g_handed.clear();
        // Wraps the real lookup and passes its answer on unchanged, so the run behaves as it would
        // without the log. The clock is read at the moment of the ask.
        device_services().slider_value_in = [](Drawing_Handle d, SInt16 o) {
            const double v = slider_value_in(d, o);
            g_handed.push_back(Handed{g_run_clock.run_phase, g_run_clock.substep, v});
            return v;
        };
        birth_rate = entity_named("birth_rate");
        population = entity_named("Population");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests use these
        // indices without checking them again.
        ASSERT_GE(birth_rate, 0);
        ASSERT_GE(population, 0);
        slider = svc_new_diagram_object('J', Point{300, 300}, kNoIndex, false);
        ASSERT_GE(slider, 0);
    }
    // A test that failed midway can leave a run going; it is stopped before the base class takes
    // the session down.
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        Play_Session::TearDown();
    }

    Slider_Type &record() { return *device_record(slider); }
    double value_of(SInt16 e) { return (*model_entity_handle(current_simulation_model(), e))->value; }
    // Runs the model to its own end. The guard turns a run that never stops into a failure instead
    // of a hang. The ASSERT leaves just this helper: the calling test carries on with its own
    // checks.
    void run()
    {
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
    // The expected Population, integrated independently of the engine in steps of 0.25. At rate
    // 0.05 the first step gives 100 + 0.25 * (5 - 100 / 60), about 100.83. Passing an earlier
    // result as p chains stretches with different rates.
    static double euler(double rate, int steps, double p = 100)
    {
        for (int i = 0; i < steps; ++i)
            p += 0.25 * (p * rate - p / 60);
        return p;
    }

    SInt16 birth_rate = -1, population = -1, slider = -1;
};

TEST_F(Device_Runs, ABoundSliderTakesTheConstantAndDrivesEveryStep)
{
    EXPECT_EQ(bound_variable(record()).container, nullptr) << "a new slider has no variable";
    ASSERT_TRUE(bind_device(slider, birth_rate));
    EXPECT_DOUBLE_EQ(device_value(record()), 0.03);
    EXPECT_EQ(position(record()), 3) << "3 % of a travel of 100 pixels";
    // Set after binding, since binding gives the slider the variable's constant, 0.03, and would
    // overwrite an earlier value.
    set_slider_value(current_drawing_model(), slider, 0.05);
    run();
    EXPECT_NEAR(value_of(population), euler(0.05, 400), 1e-9 * euler(0.05, 400));
}

TEST_F(Device_Runs, TheValueReplacesTheEquationOnlyAtTheLastSubstep)
{
    ASSERT_TRUE(bind_device(slider, birth_rate));
    set_slider_value(current_drawing_model(), slider, 0.05);
    // Each method is paired with the substep at which the slider must be asked. Runge-Kutta 4 has
    // to stay last: the Population checked after the loop is the one its run left.
    const std::pair<UInt8, SInt32> methods[] = {{kEuler, 0}, {kRungeKutta2, 2}, {kRungeKutta4, 6}};
    for (auto [method, last] : methods) {
        current_run_specs()->integration_method = method;
        g_handed.clear();
        run();
        size_t stepping = 0;
        for (const Handed &h : g_handed) {
            if (h.phase != kPhaseStepping)
                continue;
            ++stepping;
            EXPECT_EQ(h.substep, last) << "method " << int(method);
        }
        // Nothing changes during the run: the first step's answer is kept for the others.
        EXPECT_EQ(stepping, 1u) << "method " << int(method);
    }
    // Runge-Kutta 4 with the rate held through the stages.
    double p = 100;
    // With the rate held, growth is p * k, where k is the net rate 0.05 - 1/60, about 0.0333, so
    // each stage is one multiplication.
    const double h = 0.25, k = 0.05 - 1.0 / 60;
    for (int i = 0; i < 400; ++i) {
        const double k1 = p * k, k2 = (p + h / 2 * k1) * k, k3 = (p + h / 2 * k2) * k, k4 = (p + h * k3) * k;
        p += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    EXPECT_NEAR(value_of(population), p, 1e-9 * p);
}

TEST_F(Device_Runs, APulseOfOneTimeUnitHoldsFourStepsOfAQuarter)
{
    ASSERT_TRUE(bind_device(slider, birth_rate));
    // Home is the value the slider falls back to once the pulse is spent. Home and mode are both
    // in place before the value that starts the pulse is set.
    home_value(record()) = 0.03;
    pulse_mode(record()) = 1;
    set_slider_value(current_drawing_model(), slider, 0.05);
    run();
    // The inner call grows 100 through the four pulse steps to about 103.38; the outer one takes
    // the remaining 396 of the 400 steps at the home rate.
    const double held_four = euler(0.03, 396, euler(0.05, 4));
    EXPECT_NEAR(value_of(population), held_four, 1e-12 * held_four) << "four steps of 0.25 take the pulse";
    size_t pushed = 0;
    // The ask for the initial value falls outside the stepping phase and is not counted, though it
    // feeds the first integration. The three counted here feed the next three, which makes four
    // steps at 0.05.
    for (const Handed &h : g_handed)
        pushed += h.phase == kPhaseStepping && h.value == 0.05;
    EXPECT_EQ(pushed, 3u) << "the initial value and three steps";
    EXPECT_DOUBLE_EQ(device_value(record()), 0.03) << "the slider is back home";
    EXPECT_EQ(pulse_left(record()), kNoPulse);
}

TEST_F(Device_Runs, AnInactiveSliderLeavesTheEquationInCharge)
{
    ASSERT_TRUE(bind_device(slider, birth_rate));
    set_slider_value(current_drawing_model(), slider, 0.05);
    // The slider still holds 0.05, so a Population grown at 0.03 shows that the equation was used.
    // The log stays empty even for the initial value.
    active(record()) = 0;
    run();
    EXPECT_TRUE(g_handed.empty());
    EXPECT_NEAR(value_of(population), euler(0.03, 400), 1e-9 * euler(0.03, 400));
}

TEST_F(Device_Runs, TypedValuesArePulledIntoTheRangeAndBadOnesKeepTheValue)
{
    ASSERT_TRUE(bind_device(slider, birth_rate));
    max_value(record()) = 3;
    struct Case {
        const char *typed;
        bool stored;
        double value;
    };
    // The order matters, as each case starts from the value the one before left. 5 stops at the
    // maximum 3 and -1 at 0, both counting as stored; the refused entries after them must leave
    // that 0 in place.
    const Case cases[] = {{"2", true, 2}, {"5", true, 3}, {"-1", true, 0}, {"abc", false, 0}, {"1e200", false, 0},
                          {"1e-150", false, 0}};
    for (const Case &c : cases) {
        alerts.clear();
        EXPECT_EQ(commit_device_text(slider, c.typed), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(device_value(record()), c.value) << c.typed;
        // Picks out 1e200 and 1e-150 by their leading 1 and their e. They are refused with an
        // alert, while abc is refused silently. A new out-of-bounds case has to be spelled the
        // same way to be recognised.
        const bool out_of_bounds = std::string(c.typed).find('e') != std::string::npos && c.typed[0] == '1';
        ASSERT_EQ(alerts.size(), out_of_bounds ? 1u : 0u) << c.typed;
        if (out_of_bounds) {
            EXPECT_EQ(alerts[0].id, 741);
            EXPECT_NE(alerts[0].text.find("too large or too small"), std::string::npos);
        }
    }
    // The typed 2 becomes 2 * 10^3 = 2000, and the maximum of 5000 leaves room for it.
    display_exponent(record()) = 3;
    max_value(record()) = 5000;
    EXPECT_TRUE(commit_device_text(slider, "2"));
    EXPECT_DOUBLE_EQ(device_value(record()), 2000) << "typed numbers are scaled by the shown exponent";
}

TEST_F(Device_Runs, RestoreBringsBackTheConstantWithinTheRange)
{
    ASSERT_TRUE(bind_device(slider, birth_rate));
    set_slider_value(current_drawing_model(), slider, 0.5);
    EXPECT_EQ(user_changed(record()), 1);
    // The last argument selects probe mode, which reports whether there is something to restore.
    // The same call with false does the work.
    EXPECT_TRUE(restore_devices_of_drawing(current_drawing_model(), 'J', true)) << "probe mode finds it";
    EXPECT_DOUBLE_EQ(device_value(record()), 0.5) << "probe mode changes nothing";
    EXPECT_TRUE(restore_devices_of_drawing(current_drawing_model(), 'J', false));
    EXPECT_DOUBLE_EQ(device_value(record()), 0.03);
    EXPECT_EQ(user_changed(record()), 0);
    // The constant 0.03 now lies above the maximum, so restoring has to stop at 0.01. It acts
    // although user_changed was just cleared: this call on a single slider does not depend on that
    // flag.
    max_value(record()) = 0.01;
    restore_device_value(slider);
    EXPECT_DOUBLE_EQ(device_value(record()), 0.01) << "clamped to the range";
    EXPECT_EQ(position(record()), thumb_travel()) << "the thumb at the end of its travel";
    // A valid master reference is what marks a group member; the slider's own serves here.
    // user_changed is set again so that the refusal comes from the master and not from an
    // unchanged slider.
    master(record()) = make_ref(current_drawing_model(), slider);
    user_changed(record()) = 1;
    EXPECT_FALSE(restore_devices_of_drawing(current_drawing_model(), 'J', true)) << "group members are skipped";
}

TEST_F(Device_Runs, StocksAndFlowsThatMayNotBeDrivenRefuseTheBinding)
{
    EXPECT_TRUE(kind_refuses_device_link('A', -1));
    EXPECT_TRUE(kind_refuses_device_link('r', -1));
    EXPECT_FALSE(kind_refuses_device_link('c', -1));
    EXPECT_FALSE(kind_refuses_device_link('s', population));
    ASSERT_TRUE(bind_device(slider, birth_rate));
    // The link is held at both ends, in the slider's record and in the variable's device_ref.
    // Unbinding from the variable's side must clear both, hence the two checks.
    unbind_devices_of(birth_rate);
    EXPECT_EQ(bound_variable(record()).container, nullptr) << "the variable's link went with it";
    EXPECT_FALSE(object_ref_valid((*model_entity_handle(current_simulation_model(), birth_rate))->device_ref));
}

} // namespace
