// The epidemic example built through the definition road alone (objects, pipes and connectors
// drawn, every equation committed as a definition dialog commits it), saved, opened again
// deep-equal, and run headless by the program to the example document's final values.
#include "definition_fixture.h"

#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "tests/store/model_records_fixture.h"
#include "toolbox/files/files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Builds a model in memory, saves it, reads it back, compares the two entity by entity, then
// compares the text of two program runs. new_document must come first, because it sets the current
// parts on which var, pipe, wire and define work. Opening the saved file makes another model
// current, so the built one is kept in a field for the comparison. TearDown closes the opened
// document, clears the current parts and then disposes of the built book.
class EpidemicRoad : public DefinitionTest {
protected:
    // Owned by the fixture; null until new_document runs, which TearDown checks before disposing
    // of it.
    Book_Handle book = nullptr;
    Model_Handle built = nullptr;
    Open_Result opened;

    void TearDown() override
    {
        // The globals are cleared before the book goes, so none of them still names the built
        // model when the base fixture tears down.
        close_document(opened);
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        if (book)
            dispose_book(book);
        DefinitionTest::TearDown();
    }

    // A Book with one Play, its Act and the Manuscript of a new Model, made current.
    void new_document()
    {
        book = new_book();
        ASSERT_NE(book, nullptr);
        (*book)->act = Handle(new_act(Handle(book), true));
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        built = new_model();
        Manuscript_Handle manuscript = new_manuscript(play, built);
        ASSERT_TRUE(act && built && manuscript);
        set_simulation_model(model_simulation(built));
        set_drawing_model(model_layer_drawing(built));
        // Emptied first, so a field not set below keeps nothing from the base fixture.
        current_parts() = Current_Parts{};
        current_parts().book = Handle(book);
        current_parts().play = Handle(play);
        current_parts().act = Handle(act);
        current_parts().script = (*act)->script;
        current_parts().manuscript = Handle(manuscript);
        current_parts().model = built;
        // Times and method must agree with the example's, since the printed runs are compared as
        // text. From 0 to 60 in steps of 0.125 makes 480 steps.
        ASSERT_TRUE(set_run_times(0, 60, 0.125));
        set_run_integration_method(kRungeKutta4);
        // The script holds run specs of its own. They are copied from the current ones, so this
        // must follow the two calls that set those.
        Run_Specs *run = *(*(*act)->script)->run_specs;
        *run = *current_run_specs();
    }

    // Returns the output from "  method" on, or all of it when that marker is absent, so an error
    // text reaches the failure message.
    static std::string program_output(const std::string &document)
    {
        // The program is looked for beside the running test executable, whatever the working
        // directory is.
        std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
        std::string command = "QUOREL_HEADLESS=1 '" + folder + "/quorel' --batch '" + document + "' 2>&1";
        std::string out;
        if (FILE *pipe = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe))
                out += line;
            pclose(pipe);
        }
        // From the run's first line on (the document's name apart).
        std::size_t at = out.find("  method");
        return at == std::string::npos ? out : out.substr(at);
    }
};

TEST_F(EpidemicRoad, BuiltThroughTheRoadItRunsLikeTheExample)
{
    new_document();
    SInt16 s = var('s', "Susceptible", 120, 80), i = var('s', "Infected", 120, 280), r = var('s', "Recovered", 120, 480);
    SInt16 infection = var('f', "infection", 120, 180), recovery = var('f', "recovery", 120, 380);
    SInt16 infection_rate = var('c', "infection_rate", 40, 140), recovery_rate = var('c', "recovery_rate", 40, 420);
    // Susceptible flows through infection to Infected, and from there through recovery to
    // Recovered. The connectors match the names in the flow equations: three for infection, two
    // for recovery.
    pipe(s, infection, i);
    pipe(i, recovery, r);
    wire(s, infection);
    wire(i, infection);
    wire(i, recovery);
    wire(infection_rate, infection);
    wire(recovery_rate, recovery);
    EXPECT_EQ(define(s, "990"), 1);
    EXPECT_EQ(define(i, "10"), 1);
    EXPECT_EQ(define(r, "0"), 1);
    EXPECT_EQ(define(infection_rate, "0.0003"), 1);
    EXPECT_EQ(define(recovery_rate, "0.1"), 1);
    // Five of seven equations are in; the flag may turn only after both flows are defined.
    EXPECT_FALSE(current_run_specs()->all_defined);
    EXPECT_EQ(define(infection, "infection_rate * Susceptible * Infected"), 1) << message();
    EXPECT_EQ(define(recovery, "recovery_rate * Infected"), 1) << message();
    EXPECT_TRUE(current_run_specs()->all_defined);
    EXPECT_EQ(definition_stack_depth(), 0);

    std::string path = ::testing::TempDir() + "epidemic_road.qrm";
    FSSpec spec{};
    // A missing file is accepted here because the save below creates it.
    OSErr e = path_to_fsspec(path, &spec);
    ASSERT_TRUE(e == noErr || e == fnfErr);
    ASSERT_TRUE(save_document_safely(book, &spec, kModelDocumentType));

    ASSERT_EQ(open_model_document(&spec, &opened), 0) << shell.last_text();
    Model_Handle reread = current_parts().model;
    ASSERT_NE(reread, nullptr);
    Simulation_Handle a = model_simulation(built), b = model_simulation(reread);
    // The loop uses the same index in both models, so the slot counts must agree before it starts.
    ASSERT_EQ(entity_slot_count(a), entity_slot_count(b));
    for (SInt16 k = first_entity_index(a); k != entity_index_end(a); k = next_entity_index(a, k))
        expect_same_entity(*entity_handle(a, k), *entity_handle(b, k));
    EXPECT_EQ((*(*b)->run_specs)->all_defined, 1);

    std::string example = std::string(QUOREL_FIXTURES) + "/../../examples/epidemic.qrm";
    std::string expected = program_output(std::filesystem::absolute(example).lexically_normal().string());
    // Without this check, two runs that failed in the same way would compare as equal.
    ASSERT_NE(expected.find("Infected"), std::string::npos) << expected;
    EXPECT_EQ(program_output(path), expected);
    std::remove(path.c_str());
}

} // namespace
