// Sets of sensitivity runs: the values of each run in the model, the definitions saved before the
// first run and restored after the last, stop and failed checks, saving while a set is paused.
#include "engine/builtins/builtin_services.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "sensitivity_fixture.h"

#include <cmath>
#include <functional>

namespace {

// Starts the set as the Run command does and drives the runs as the event loop does, until the
// model stays stopped; `each_step` runs after every idle step.
void drive_set(const std::function<void()> &each_step = {})
{
    run_control().pacing_off = true;
    start_sensitivity_runs();
    while (run_state().state != kRunStopped) {
        if (run_state().state == kRunPaused)
            run_model();
        else
            run_idle_step();
        if (each_step)
            each_step();
    }
    run_control().pacing_off = false;
}

// A multi-run page showing every variable: each run keeps its slot. Its assignment also records
// the varied equation as each run starts.
SInt16 g_watched = -1;
SInt32 g_stock = -1; // the stock the set's steps watch
std::vector<std::string> g_run_texts;
void keep_every_run()
{
    Simulation_Handle model = current_simulation_model();
    for (SInt32 e = 0; e < entity_slot_count(model); ++e)
        for (SInt16 s = 0; s < 64; ++s)
            set_run_slot_mark(SInt16(e), s, 1);
}
void note_run_start()
{
    Entity_Handle e = entity_at(g_watched);
    g_run_texts.push_back(e && (*e)->equation ? *(*e)->equation : "");
}

class SenseRuns : public SenseTest {
protected:
    void SetUp() override
    {
        SenseTest::SetUp();
        // growth: a stock S filled by inflow = rate; rate is varied.
        stock = make('s', "S");
        inflow = make('f', "inflow");
        rate = make('c', "rate");
        pipe(-1, inflow, stock);
        define(stock, "0");
        define(rate, "5.0");
        define(inflow, "rate", {rate});
        set_run_times(0, 4, 1);
        current_run_specs()->run_flags |= kRunKeepHistory;
        (*setup)->sense_on = 1;
        g_watched = rate;
        g_stock = stock;
        g_run_texts.clear();
        set_run_referrer_hooks(Run_Referrer_Hooks{nullptr, nullptr, nullptr, note_run_start, nullptr, nullptr, nullptr});
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        set_run_referrer_hooks(Run_Referrer_Hooks{});
        SenseTest::TearDown();
    }
    SInt16 stock = -1, inflow = -1, rate = -1;
};

TEST_F(SenseRuns, ThreeRunsApplyEachValueAndRestoreAfterwards)
{
    select(rate, kSenseEquation, {0, 1, 2});
    Handle original = (*entity_at(rate))->equation;
    set_run_referrer_hooks(Run_Referrer_Hooks{keep_every_run, nullptr, nullptr, note_run_start, nullptr, nullptr, nullptr});
    SInt32 completed = current_run_specs()->completed_runs;

    drive_set();

    EXPECT_EQ(g_run_texts, (std::vector<std::string>{"0", "1", "2"}));
    // The set counts once when its last run ends, not once per run of it.
    EXPECT_EQ(current_run_specs()->completed_runs, completed + 1);
    EXPECT_EQ(sense_next_run(), 0);
    EXPECT_EQ((*setup)->page_due, 1);
    EXPECT_FALSE(sense_definitions_saved());
    // The definition is the very handle and text it was.
    EXPECT_EQ((*entity_at(rate))->equation, original);
    EXPECT_EQ(equation(rate), "5.0");
    EXPECT_EQ((*entity_at(rate))->equation_length, 3);
    EXPECT_TRUE(entity_is_constant_equation(rate));
    EXPECT_EQ(entity_constant_equation_value(rate), 5.0);
    // Each run is kept: the stock holds 0, 4 and 8 at the end of its three runs.
    for (SInt16 e : {stock, inflow, rate})
        EXPECT_EQ((*entity_at(e))->history_count, 3) << e;
    EXPECT_EQ(stored_run_value(stock, 0, 4, false), 0);
    EXPECT_EQ(stored_run_value(stock, 1, 4, false), 4);
    EXPECT_EQ(stored_run_value(stock, 2, 4, false), 8);
    EXPECT_EQ(stored_run_value(rate, 2, 0, false), 2);
}

// Each run of a set leaves its step's values in the compact plan: after a step the stock's record
// lags the point the run stored, until a reader asks for the values; the interpreter's records
// never lag. Both executions store the same points.
TEST_F(SenseRuns, EachRunKeepsItsValuesInThePlanUntilAReaderAsks)
{
    select(rate, kSenseEquation, {1, 2});
    set_run_referrer_hooks(Run_Referrer_Hooks{keep_every_run, nullptr, nullptr, note_run_start, nullptr, nullptr, nullptr});
    std::vector<double> stored[2];
    for (int compact = 0; compact < 2; ++compact) {
        SCOPED_TRACE(compact ? "compact" : "interpreter");
        set_compact_execution(compact == 1);
        const SInt16 first_slot = (*entity_at(stock))->history_count; // the runs before stay kept
        static int lagging, steps, stale_when_asked;
        lagging = steps = stale_when_asked = 0;
        drive_set([] {
            entity_struct *x = *entity_at(SInt16(g_stock));
            const SInt16 slot = x->history_index;
            const SInt32 n = slot >= 0 ? entity_run_count(SInt16(g_stock), slot, false) : 0;
            if (run_state().state != kRunRunning || n < 2)
                return;
            ++steps;
            const double newest = stored_run_value(SInt16(g_stock), slot, n - 1, false);
            lagging += x->value != newest;
            write_run_values_to_records();
            stale_when_asked += (*entity_at(SInt16(g_stock)))->value != newest;
        });
        EXPECT_GE(steps, 4);
        if (compact) // a run's first record writes its values back once
            EXPECT_GT(lagging, steps / 2);
        else
            EXPECT_EQ(lagging, 0);
        EXPECT_EQ(stale_when_asked, 0);
        for (SInt16 slot = first_slot; slot < (*entity_at(stock))->history_count; ++slot)
            for (SInt32 i = 0; i < entity_run_count(stock, slot, false); ++i)
                stored[compact].push_back(stored_run_value(stock, slot, i, false));
    }
    set_compact_execution(true);
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_FALSE(stored[0].empty());
}

TEST_F(SenseRuns, RunValuesAreWrittenExactly)
{
    select(rate, kSenseEquation, {0.1, 2.5, 1.0 / 3.0});
    for (SInt16 run = 0; run < 3; ++run) {
        apply_sensitivity_run_values(run);
        double v = sense_select_value(setup, 0, run);
        EXPECT_EQ(std::strtod(equation(rate).c_str(), nullptr), v);
        EXPECT_EQ(entity_constant_equation_value(rate), v);
        EXPECT_EQ((*entity_at(rate))->equation_length, SInt16(equation(rate).size()));
    }
    EXPECT_EQ(equation(rate), "0.3333333333333333");
    apply_sensitivity_run_values(0);
    EXPECT_EQ(equation(rate), "0.1");
    apply_sensitivity_run_values(3); // the end of the set
    EXPECT_EQ(equation(rate), "5.0");
}

TEST_F(SenseRuns, AnEntryWithoutValuesGetsZero)
{
    select(rate, kSenseEquation, {});
    DisposeHandle(sense_entry(setup, 0)->values);
    sense_entry(setup, 0)->values = nullptr;
    apply_sensitivity_run_values(0);
    EXPECT_EQ(equation(rate), "0");
    restore_sense_definitions();
    EXPECT_EQ(equation(rate), "5.0");
}

TEST_F(SenseRuns, StopInTheSecondRunRestoresAndStartsNoThird)
{
    select(rate, kSenseEquation, {1, 2, 3});
    drive_set([] {
        if (sense_next_run() == 2 && run_state().state == kRunRunning && g_run_clock.sim_time >= 2)
            stop_run_command();
    });
    EXPECT_EQ(g_run_texts, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(sense_next_run(), 0);
    EXPECT_FALSE(sense_definitions_saved());
    EXPECT_EQ(equation(rate), "5.0");
    EXPECT_EQ(value(stock), 4); // the second run, rate 2, stopped at time 2
}

SInt16 g_undefine = -1;
void undefine_during_first_run()
{
    note_run_start();
    if (g_run_texts.size() == 1)
        (*entity_at(g_undefine))->defined = 0;
}

TEST_F(SenseRuns, AFailedCheckRestoresEveryDefinition)
{
    SInt16 other = make('c', "other");
    define(other, "7");
    select(rate, kSenseEquation, {1, 2, 3});
    select(other, kSenseEquation, {10, 20, 30});
    // The readiness check refuses the second run.
    SInt16 loose = make('c', "loose");
    define(loose, "1");
    g_undefine = loose;
    set_run_referrer_hooks(Run_Referrer_Hooks{nullptr, nullptr, nullptr, undefine_during_first_run, nullptr, nullptr, nullptr});
    drive_set();
    EXPECT_EQ(g_run_texts, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(shell.alerted(kStopAlert));
    EXPECT_EQ(sense_next_run(), 0);
    EXPECT_EQ(equation(rate), "5.0");
    EXPECT_EQ(equation(other), "7");
    EXPECT_FALSE(sense_definitions_saved());
}

TEST_F(SenseRuns, ALoopFoundByTheRunOrderGivesTheSetUp)
{
    select(rate, kSenseEquation, {1, 2, 3});
    SInt16 a = make('c', "a");
    SInt16 b = make('c', "b");
    define(a, "b", {b});
    define(b, "a + 1", {a});
    drive_set();
    EXPECT_TRUE(g_run_texts.empty());
    EXPECT_EQ(sense_next_run(), 0);
    EXPECT_FALSE(sense_definitions_saved());
    EXPECT_EQ(equation(rate), "5.0");
}

TEST_F(SenseRuns, SavingWhilePausedSeesTheOriginalDefinitions)
{
    select(rate, kSenseEquation, {1, 2, 3});
    set_run_referrer_hooks(Run_Referrer_Hooks{keep_every_run, nullptr, nullptr, note_run_start, nullptr, nullptr, nullptr});
    run_control().pacing_off = true;
    start_sensitivity_runs();
    ASSERT_EQ(run_state().state, kRunRunning);
    run_idle_step();
    pause_run(false, false);
    ASSERT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(equation(rate), "1");
    EXPECT_EQ(sense_original_equation(rate) ? std::string(*sense_original_equation(rate)) : "", "5.0");
    std::string seen;
    double constant = 0;
    with_original_sense_definitions([&] {
        seen = equation(rate);
        constant = entity_constant_equation_value(rate);
    });
    EXPECT_EQ(seen, "5.0");
    EXPECT_EQ(constant, 5.0);
    EXPECT_EQ(equation(rate), "1"); // the run's value is back
    EXPECT_EQ(entity_constant_equation_value(rate), 1.0);
    // The paused run goes on with its own value.
    run_model();
    while (run_state().state != kRunStopped && sense_next_run() == 1)
        run_idle_step();
    EXPECT_EQ(stored_run_value(stock, 0, 4, false), 4);
    stop_run_command();
    run_control().pacing_off = false;
    EXPECT_EQ(equation(rate), "5.0");
    EXPECT_FALSE(sense_definitions_saved());
}

TEST_F(SenseRuns, ServicesFollowTheSetup)
{
    EXPECT_TRUE(svc_sensitivity_run_on());
    (*setup)->next_run = 2;
    EXPECT_EQ(builtin_services().sensitivity_next_run(), 2);
    (*setup)->next_run = 0;
    (*setup)->sense_on = 0;
    EXPECT_FALSE(svc_sensitivity_run_on());
    (*setup)->next_run = 2;
    EXPECT_EQ(builtin_services().sensitivity_next_run(), 0);
    (*setup)->next_run = 0;
}

TEST_F(SenseRuns, RunCommandSwitchesAnEmptySetupOff)
{
    EXPECT_FALSE(sensitivity_set_wanted());
    EXPECT_EQ((*setup)->sense_on, 0);
    (*setup)->sense_on = 1;
    select(rate, kSenseEquation, {1, 2, 3});
    EXPECT_TRUE(sensitivity_set_wanted());
}

TEST_F(SenseRuns, FreeingThePausedSetupReleasesTheSavedDefinitions)
{
    select(rate, kSenseEquation, {1, 2, 3});
    start_sensitivity_runs();
    ASSERT_TRUE(sense_definitions_saved());
    pause_run(false, false);
    svc_dispose_sense_setup(reinterpret_cast<Handle>(setup));
    (*script)->sense_setup = nullptr;
    setup = nullptr;
    EXPECT_FALSE(sense_definitions_saved());
    EXPECT_EQ(equation(rate), "1"); // the model goes with its document; nothing is written into it
}

class SenseParameters : public SenseTest {};

TEST_F(SenseParameters, DeletingAFlowAParameterSetsEndsThePausedSet)
{
    SInt16 conveyor = make('l', "belt");
    SInt16 out = make('m', "leaving");
    pipe(conveyor, out, -1);
    define(out, "4");
    (*entity_at(conveyor))->stock_params[kParamTransitTime] = 4;
    select(conveyor, kSenseTransitTime, {2, 6, 8});
    apply_sensitivity_run_values(0);
    ASSERT_TRUE(sense_definitions_touch(out));
    drop_entity_from_sense_setup(out); // not selected itself, but its definition is saved
    EXPECT_FALSE(sense_definitions_saved());
    EXPECT_EQ(equation(out), "4");
    EXPECT_EQ((*entity_at(conveyor))->stock_params[kParamTransitTime], 4);
    EXPECT_EQ(sense_select_count(setup), 1); // the selection stays: only the conveyor is in it
}

TEST_F(SenseParameters, TransitTimeAlsoSetsThePrimaryOutflow)
{
    SInt16 conveyor = make('l', "belt");
    SInt16 out = make('m', "leaving");
    pipe(conveyor, out, -1);
    define(out, "4");
    (*entity_at(conveyor))->stock_params[kParamTransitTime] = 4;
    Handle out_text = (*entity_at(out))->equation;
    select(conveyor, kSenseTransitTime, {2, 6, 8});
    apply_sensitivity_run_values(0);
    EXPECT_EQ((*entity_at(conveyor))->stock_params[kParamTransitTime], 2);
    EXPECT_EQ(equation(out), "2");
    apply_sensitivity_run_values(1);
    EXPECT_EQ(equation(out), "6");
    restore_sense_definitions();
    EXPECT_EQ((*entity_at(conveyor))->stock_params[kParamTransitTime], 4);
    EXPECT_EQ((*entity_at(out))->equation, out_text);
    EXPECT_EQ(equation(out), "4");
}

TEST_F(SenseParameters, FieldsOfEachCode)
{
    SInt16 oven = make('z', "oven");
    SInt16 flow = make('f', "converted");
    (*entity_at(flow))->conversion_mode = kConversionConstant;
    (*entity_at(flow))->conversion_value = 1.5;
    const struct {
        SInt16 code;
        double *(*field)(entity_struct *);
    } cases[] = {
        {kSenseCapacity, [](entity_struct *e) { return &e->stock_params[kParamCapacity]; }},
        {kSenseCookTime, [](entity_struct *e) { return &e->stock_params[kParamInflowLimit]; }},
        {kSenseFillTime, [](entity_struct *e) { return &e->stock_params[kParamRoom]; }},
    };
    for (const auto &c : cases) {
        double before = *c.field(*entity_at(oven));
        set_sensitivity_parameter(oven, c.code, 9.25);
        EXPECT_EQ(*c.field(*entity_at(oven)), 9.25) << char(c.code);
        EXPECT_EQ(sensitivity_parameter(oven, c.code), 9.25);
        *c.field(*entity_at(oven)) = before;
    }
    set_sensitivity_parameter(flow, kSenseConversion, 3);
    EXPECT_EQ((*entity_at(flow))->conversion_value, 3);
    // With the factor taken from another entity the value holds an entity index: left alone.
    (*entity_at(flow))->conversion_mode = kConversionEntity;
    (*entity_at(flow))->conversion_value = 2;
    set_sensitivity_parameter(flow, kSenseConversion, 7.5);
    EXPECT_EQ((*entity_at(flow))->conversion_value, 2);
}

TEST_F(SenseParameters, FractionOfALeakFlowIsAPercentageOrAnAmount)
{
    SInt16 conveyor = make('l', "belt");
    SInt16 leak = make('k', "leak");
    SInt16 out = make('m', "leaving");
    pipe(conveyor, leak, -1);
    pipe(conveyor, out, -1);
    define(out, "4");
    (*entity_at(conveyor))->stock_params[kParamTransitTime] = 4;
    (*entity_at(leak))->value_slots[kSlotNoLeak] = 0.3;
    // The primary outflow does not vary: the value is an amount of the transit time.
    double amount = -1;
    EXPECT_FALSE(sense_fraction_in_percent(leak, &amount)) << "typed as an amount";
    EXPECT_EQ(amount, 4) << "up to the transit time";
    select(leak, kSenseFraction, {2, 1, 0});
    apply_sensitivity_run_values(0);
    EXPECT_EQ((*entity_at(leak))->value_slots[kSlotNoLeak], 0.5);
    EXPECT_EQ(sensitivity_parameter(leak, kSenseFraction), 2);
    restore_sense_definitions();
    EXPECT_EQ((*entity_at(leak))->value_slots[kSlotNoLeak], 0.3); // exactly, not 4 * 0.3 / 4
    // A varying primary outflow: a percentage.
    SInt16 rate = make('c', "r");
    define(rate, "TIME");
    define(out, "r", {rate});
    EXPECT_TRUE(sense_fraction_in_percent(leak, &amount)) << "typed as a percentage";
    set_sensitivity_parameter(leak, kSenseFraction, 40);
    EXPECT_DOUBLE_EQ((*entity_at(leak))->value_slots[kSlotNoLeak], 0.4);
    // No transit time to divide by: the fraction stays.
    define(out, "4");
    (*entity_at(conveyor))->stock_params[kParamTransitTime] = 0;
    set_sensitivity_parameter(leak, kSenseFraction, 1);
    EXPECT_DOUBLE_EQ((*entity_at(leak))->value_slots[kSlotNoLeak], 0.4);
}

} // namespace
