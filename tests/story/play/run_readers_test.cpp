// A run of the population example in its window, through the real start-up: the compact plan
// keeps the step's values to itself (the records lag when a reader is called), so every reader
// called after a step (the animated diagram, the interface objects of the Act) must find the
// records at that step's values, as the interpreter leaves them.
#include "tests/story/play/play_session.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/event_loop.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/time.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What one reader found in the records, by the step it was called after.
using Seen = std::map<SInt32, std::vector<double>>;
Seen g_diagram, g_objects;
int g_lagging = 0; // steps whose records lagged when the diagram's redraw was called
void (*g_real_diagram)(bool, bool) = nullptr;
void (*g_real_objects)(Handle) = nullptr;

std::vector<double> record_values()
{
    std::vector<double> out;
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i)
        if (Entity_Handle e = entity_at(SInt16(i)))
            out.push_back((*e)->value);
    return out;
}

class Run_Readers : public Play_Session {
protected:
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        set_compact_execution(true);
        use_real_clock();
        Play_Session::TearDown();
    }
    // Runs the open example to its end with both readers watched.
    void run_watched()
    {
        g_diagram.clear();
        g_objects.clear();
        g_lagging = 0;
        g_real_diagram = drawing_services().run_redraw_model_diagram;
        g_real_objects = story_services().refresh_interface_objects;
        ASSERT_NE(g_real_diagram, nullptr);
        ASSERT_NE(g_real_objects, nullptr);
        drawing_services().run_redraw_model_diagram = [](bool first, bool clip) {
            const std::vector<double> before = record_values();
            g_real_diagram(first, clip);
            g_lagging += before != record_values();
            g_diagram[run_state().step_count] = record_values();
            advance_test_ticks(7); // the interface objects are due after every step

        };
        story_services().refresh_interface_objects = [](Handle act) {
            g_real_objects(act);
            g_objects[run_state().step_count] = record_values();
        };
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
        drawing_services().run_redraw_model_diagram = g_real_diagram;
        story_services().refresh_interface_objects = g_real_objects;
    }
};

TEST_F(Run_Readers, EveryReaderAfterAStepFindsTheRecordsAtThatStepsValues)
{
    start_example("population.qrm");
    run_control().pacing_off = true;
    set_test_ticks(1000);
    set_compact_execution(false);
    run_watched();
    const Seen diagram = g_diagram, objects = g_objects;
    ASSERT_GT(diagram.size(), 10u);
    ASSERT_GT(objects.size(), 10u);
    EXPECT_EQ(g_lagging, 0) << "the interpreter's records follow every step";

    set_compact_execution(true);
    run_watched();
    EXPECT_GT(g_lagging, int(g_diagram.size()) / 2) << "the compact plan keeps the step's values to itself";
    EXPECT_EQ(g_diagram.size(), diagram.size());
    EXPECT_EQ(g_objects.size(), objects.size());
    for (const auto &[seen, reference] : {std::pair{&g_diagram, &diagram}, std::pair{&g_objects, &objects}}) {
        int differing = 0;
        SInt32 first = -1;
        for (const auto &[step, values] : *seen) {
            auto it = reference->find(step);
            if (it == reference->end())
                continue;
            if (values.size() != it->second.size() ||
                std::memcmp(values.data(), it->second.data(), values.size() * sizeof(double)) != 0) {
                first = differing++ ? first : step;
            }
        }
        EXPECT_EQ(differing, 0) << (seen == &g_diagram ? "the diagram" : "the interface objects")
                                << " first found other values after step " << first;
    }
}

} // namespace
