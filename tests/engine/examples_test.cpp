// The example documents under examples/ stay readable: each opens through the document file, has
// one model-layer object per variable (besides its clouds and connectors), runs headless to its
// stop time, and ends at the values computed here independently of the engine.
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/string_lists.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/startup.h"
#include "store/document/document_file.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_recorder.h"
#include "toolbox/files/files.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Each test opens one document in a newly started engine, checks its run specs and layout, runs it
// and compares the stocks. The current model, the clock and the run state are globals, so SetUp
// and TearDown must frame every test.
class Example_Documents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        settings = ::testing::TempDir() + "quorel_examples_test_settings.ini"; // never written
        start_engine(settings.c_str());
        init_builtin_functions();
        story_services().document_prefs = book_record_prefs;
    }
    // The document is closed first, while the services it was opened with are still in place; only
    // then are the hooks, services, clock and run state put back for the next test.
    void TearDown() override
    {
        close();
        reset_document_run_hooks();
        reset_evaluator_services();
        reset_all_model_services();
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
    }

    // Opens examples/<name> and makes its Model current; false after a failed check.
    void open(const char *name)
    {
        std::string path = std::string(QUOREL_FIXTURES) + "/../../examples/" + name;
        FSSpec spec{};
        ASSERT_EQ(path_to_fsspec(std::filesystem::absolute(path).lexically_normal().string(), &spec), noErr) << path;
        ASSERT_EQ(open_model_document(&spec, &opened), 0) << path << ": " << shell.last_text();
        model = current_parts().model;
        ASSERT_NE(model, nullptr);
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
    }
    // The current pointers are cleared before the book is disposed of, so that none of them is
    // left pointing into it. Without an open book this only clears, and resetting opened keeps a
    // second call from disposing of the book twice.
    void close()
    {
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        if (opened.book)
            dispose_book(opened.book);
        opened = Open_Result{};
    }
    // The live entities by name.
    std::map<std::string, SInt16> variables()
    {
        // Two entities of the same name would share one entry, which the size checks in the tests
        // would bring to light.
        std::map<std::string, SInt16> out;
        Simulation_Handle sim = model_simulation(model);
        for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
            out[std::string(*(*model_entity_handle(sim, i))->name)] = i;
        return out;
    }
    double value(SInt16 e) { return (*entity_at(e))->value; }
    void expect_run(UInt8 method, double start, double stop, double dt)
    {
        const Run_Specs *specs = current_run_specs();
        EXPECT_EQ(specs->integration_method, method);
        EXPECT_EQ(specs->start_time, start);
        EXPECT_EQ(specs->stop_time, stop);
        EXPECT_EQ(specs->dt, dt);
        // The script keeps run specs of its own, and they must agree with the current ones.
        const Run_Specs *script = *(*current_parts().script)->run_specs;
        EXPECT_EQ(script->integration_method, method);
        EXPECT_EQ(script->stop_time, stop);
        EXPECT_EQ(script->dt, dt);
    }
    // Every variable has its object in the model layer, and each object of an entity kind stands for one.
    void expect_one_object_per_variable()
    {
        Drawing_Handle layer = model_layer_drawing(model);
        SInt32 objects = 0;
        for (SInt16 o = first_object_index(layer); o != object_index_end(layer); o = next_object_index(layer, o)) {
            if (!kind_has_entity((*object_handle(layer, o))->kind))
                continue; // clouds and connectors
            ++objects;
            SInt16 e = object_to_entity_index(model, o);
            ASSERT_TRUE(entity_index_valid(e)) << "object " << o;
            // Going to the entity and back must return the same object, so no two objects can
            // stand for one entity. Together with the equal counts below, this leaves no variable
            // without an object.
            EXPECT_EQ(entity_to_object_index(model, e), o);
        }
        EXPECT_EQ(objects, current_run_specs()->entity_count);
    }
    void run()
    {
        ASSERT_TRUE(run_to_end(nullptr, nullptr)) << shell.last_text();
        EXPECT_EQ(run_state().state, kRunStopped);
        EXPECT_TRUE(shell.alerts.empty()) << shell.last_text();
        EXPECT_NEAR(g_run_clock.sim_time, current_run_specs()->stop_time, 1e-9);
    }

    Shell_Recorder shell;
    std::string settings;
    Open_Result opened;
    Model_Handle model = nullptr;
};

// The tolerance scales with the expected value: 1e-12 of 1000 allows 1e-9. An expected 0 would
// allow no difference at all.
void expect_close(double got, double want, double relative)
{
    EXPECT_NEAR(got, want, std::fabs(want) * relative) << "got " << got << ", expected " << want;
}

TEST_F(Example_Documents, PopulationGrowsByEulerSteps)
{
    open("population.qrm");
    expect_run(kEuler, 0, 100, 0.25);
    expect_one_object_per_variable();
    auto v = variables();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(entity_kind(v["Population"]), 's');
    EXPECT_EQ(entity_kind(v["births"]), 'f');
    run();
    double p = 100;
    // 400 steps of 0.25 make up the 100 time units. Both flows use the level from the start of the
    // step, as Euler's method does: 100 first gains 0.25 * (3 - 1.667), about 0.333.
    for (int step = 0; step < 400; ++step)
        p += 0.25 * (p * 0.03 - p / 60);
    expect_close(value(v["Population"]), p, 1e-12);
}

TEST_F(Example_Documents, EpidemicFollowsRungeKutta4)
{
    open("epidemic.qrm");
    expect_run(kRungeKutta4, 0, 60, 0.125);
    expect_one_object_per_variable();
    auto v = variables();
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(entity_kind(v["infection_rate"]), 'c');
    run();
    using State = std::array<double, 3>;
    // The state holds susceptible, infected and recovered, in that order. At the start infection
    // is 0.0003 * 990 * 10 = 2.97 and recovery is 1, so the rates are -2.97, 1.97 and 1; they add
    // up to 0, which keeps the total at 1000.
    auto rates = [](const State &x) {
        double infection = 0.0003 * x[0] * x[1], recovery = 0.1 * x[1];
        return State{-infection, infection - recovery, recovery};
    };
    auto plus = [](const State &x, const State &k, double h) {
        return State{x[0] + h * k[0], x[1] + h * k[1], x[2] + h * k[2]};
    };
    State x{990, 10, 0};
    const double h = 0.125;
    for (int step = 0; step < 480; ++step) {
        // Declarators in one statement are evaluated from left to right, so each k may use the one
        // before it: k2 and k3 are taken half a step ahead, k4 a full step. The loop runs 60 /
        // 0.125 = 480 times.
        State k1 = rates(x), k2 = rates(plus(x, k1, h / 2)), k3 = rates(plus(x, k2, h / 2)), k4 = rates(plus(x, k3, h));
        for (int i = 0; i < 3; ++i)
            x[size_t(i)] += h / 6 * (k1[size_t(i)] + 2 * k2[size_t(i)] + 2 * k3[size_t(i)] + k4[size_t(i)]);
    }
    expect_close(value(v["Susceptible"]), x[0], 1e-9);
    expect_close(value(v["Infected"]), x[1], 1e-9);
    expect_close(value(v["Recovered"]), x[2], 1e-9);
    EXPECT_NEAR(value(v["Susceptible"]) + value(v["Infected"]) + value(v["Recovered"]), 1000, 1e-9);
}

TEST_F(Example_Documents, ProductionLineShipsWholeOvenLoadsAndLosesNothing)
{
    open("production_line.qrm");
    expect_run(kEuler, 0, 40, 0.25);
    expect_one_object_per_variable();
    auto v = variables();
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(entity_kind(v["Waiting"]), 'q');
    EXPECT_EQ(entity_kind(v["Belt"]), 'l');
    EXPECT_EQ(entity_kind(v["Oven"]), 'z');
    EXPECT_EQ((*entity_at(v["Oven"]))->stock_params[kParamCapacity], 6);
    run();
    // 2 parts a time unit for 40 time units, all of them somewhere on the line.
    double held = 0;
    for (const char *stock : {"Waiting", "Belt", "Staging", "Oven", "Shipped"})
        held += value(v[stock]);
    EXPECT_NEAR(held, 80, 1e-9);
    const double shipped = value(v["Shipped"]);
    // Nothing shipped would also leave no remainder, so the check for full loads below means
    // something only once this one holds.
    EXPECT_GT(shipped, 0);
    EXPECT_EQ(std::fmod(shipped, 6), 0) << shipped; // the oven releases full loads
}

} // namespace
