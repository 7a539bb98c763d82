// The program's headless path: documents named (or the default the resource file names) are
// opened, run to their stop time and reported; a document whose sensitivity runs are on reports
// its own run, then each run of the set under its number and varied values; missing and damaged
// files are refused with a message and a failing exit code, and the documents after them still
// run.
#include "shell/documents/batch_run.h"

#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "store/document/document_file.h"
#include "store/model/sense_setup.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string example(const char *name)
{
    // The fixture folder is compiled in as QUOREL_FIXTURES, and two steps up from it stands
    // examples. With a fixture folder of /q/tests/fixtures, the name population.qrm gives
    // /q/examples/population.qrm. The dots are collapsed in the text alone, without a look at the
    // disk, so a misspelled name still gives a path and is noticed only when the document is
    // opened.
    return (fs::path(QUOREL_FIXTURES) / ".." / ".." / "examples" / name).lexically_normal().string();
}

// Everything written to a stream the test hands out.
struct Captured {
    // An unnamed temporary file stands in for stdout or stderr, because the batch code writes to a
    // stdio stream. It goes away when the destructor closes it.
    std::FILE *file = std::tmpfile();
    ~Captured() { std::fclose(file); }
    // Gives everything written so far and may be called again and again, as the failure messages
    // do. The flush must come before the rewind and the reading, and since the loop reads up to
    // end of file, the stream stands at its end again for later writing.
    std::string text()
    {
        std::fflush(file);
        std::rewind(file);
        std::string s;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            s.append(buffer, n);
        return s;
    }
};

// The batch code works on process-wide state: shell services, run hooks, the current document, the
// run clock. Each test therefore starts the engine itself over a scratch folder of its own, and
// TearDown puts the shared state back for the next test in the same process.
class Batch_Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        // The process id and the test name are both part of the folder name, so test processes
        // running side by side do not delete each other's files. What an earlier process with the
        // same id left there is removed before the folder is made.
        folder = fs::path(::testing::TempDir()) /
                 ("quorel_batch_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        install_console_shell(messages.file);
        // The settings path points into the folder that was just emptied, so no settings from an
        // earlier run can change the results. The folder has to exist by now.
        start_batch_engine((folder / "settings.ini").string().c_str());
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        reset_shell_services();
        reset_document_run_hooks();
        reset_evaluator_services();
        reset_all_model_services();
        // The clock and the run state are plain globals, so they are overwritten with fresh
        // values; otherwise the next test would begin with the times and state of this one's last
        // run.
        g_run_clock = Run_Clock{};
        run_state() = Run_State{};
    }
    // Saves the opened document into the scratch folder under the name, then lets it go.
    std::string save_and_close(const Open_Result &opened, const char *name)
    {
        // The order matters: the book is saved while it is still the current document, then the
        // current pointers are cleared, and only then is the book disposed, so that none of them
        // is left pointing into it. A failed save is recorded with EXPECT because an ASSERT cannot
        // return from a function that has a result.
        const std::string path = (folder / name).string();
        FSSpec target{};
        path_to_fsspec(path, &target);
        EXPECT_TRUE(save_document_safely(opened.book, &target, kModelDocumentType));
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        current_parts() = Current_Parts{};
        dispose_book(opened.book);
        return path;
    }
    std::string write_file(const char *name, const std::string &bytes)
    {
        fs::path p = folder / name;
        // The stream is a temporary that closes at the end of the statement, so all the bytes are
        // in the file before its path is handed on. Binary mode keeps them exactly as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string contents(const std::string &path)
    {
        // A file that cannot be opened gives an empty string, which is why the caller checks the
        // size of what it read before using it.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder;
    // The console shell holds messages.file from SetUp on, while out and err are handed to
    // run_documents by the tests. All three are open before SetUp runs, being members.
    Captured messages, out, err;
};

TEST_F(Batch_Run, WithoutDocumentsTheModelTheResourceFileNamesRuns)
{
    std::string path = default_document_path();
    EXPECT_EQ(fs::path(path).filename(), "population.qrm");
    EXPECT_EQ(fs::path(path).parent_path().filename(), "examples");
    ASSERT_TRUE(fs::exists(path)) << path << " (the build copies examples/ beside the program)";
    // An empty list of documents is what makes run_documents fall back on the default path checked
    // above.
    EXPECT_EQ(run_documents({}, out.file, err.file), 0) << err.text();
    std::string report = out.text();
    EXPECT_NE(report.find("population.qrm\n"), std::string::npos) << report;
    EXPECT_NE(report.find("method Euler, from 0 to 100, DT 0.25"), std::string::npos) << report;
    // The number is searched for as the start of the printed value, so further digits after
    // 378.527 do not matter to the test.
    EXPECT_NE(report.find("Population  378.527"), std::string::npos) << report;
    EXPECT_EQ(err.text(), "");
}

TEST_F(Batch_Run, ReportNamesTheMethodTimesAndEveryStockInOrder)
{
    Batch_Report r;
    ASSERT_TRUE(run_document_headless(example("epidemic.qrm"), &r)) << r.error;
    EXPECT_EQ(r.document, "epidemic.qrm");
    EXPECT_STREQ(integration_method_name(r.method), "Runge-Kutta 4");
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.stop, 60);
    EXPECT_EQ(r.dt, 0.125);
    EXPECT_DOUBLE_EQ(r.end_time, 60);
    ASSERT_EQ(r.stocks.size(), 3u);
    EXPECT_EQ(r.stocks[0].name, "Susceptible");
    EXPECT_EQ(r.stocks[1].name, "Infected");
    EXPECT_EQ(r.stocks[2].name, "Recovered");
    // The sum of the three stocks is compared with a tolerance, since each step of the run may
    // round: from 0 to 60 at 0.125 there are 480 steps.
    EXPECT_NEAR(r.stocks[0].value + r.stocks[1].value + r.stocks[2].value, 1000, 1e-9);
    // Each part's time is taken.
    for (const Batch_Report::Phase &p : {r.reading, r.running, r.closing})
        EXPECT_TRUE(p.wall > 0 && p.processor >= 0);
    // The loop above accepts a processor time of zero, as a short phase may end within one tick of
    // the processor clock. The run itself has to show some.
    EXPECT_GT(r.running.processor, 0);
    // Nothing of the document stays open or current.
    EXPECT_EQ(current_simulation_model(), nullptr);
    // The simulation and the book are looked at separately, as they are held in separate globals
    // that both have to be let go.
    EXPECT_EQ(current_parts().book, nullptr);
}

// A batch run leaves the step's values in the compact plan, where nothing reads them: the
// records keep older values during the run, as the interpreter's never do, and the report is the
// interpreter's to the bit.
std::vector<double> g_seen;
// The service below is a plain function pointer, so the lambda put there can capture nothing. What
// it records and the entry it replaces are therefore kept in globals.
Shell_Window (*g_front)() = nullptr;

TEST_F(Batch_Run, TheRunKeepsItsValuesInThePlanAndReportsAsTheInterpreterDoes)
{
    // The original entry is kept both to answer the call, so that the run goes on as usual, and to
    // be put back after the two runs.
    g_front = shell_services().front_document_window;
    shell_services().front_document_window = [] { // asked at every idle step of the run
        Simulation_Handle sim = current_simulation_model();
        // Without a current document the index starts at 0 and the condition fails at once, so a
        // call between documents records nothing.
        for (SInt16 i = sim ? first_entity_index(sim) : 0; sim && i != entity_index_end(sim); i = next_entity_index(sim, i))
            if (Entity_Handle e = model_entity_handle(sim, i); std::string(*(*e)->name) == "Population")
                g_seen.push_back((*e)->value);
        return g_front ? g_front() : Shell_Window{};
    };
    // runs[0] is filled by the interpreter and runs[1] by the compact plan: the index is also the
    // switch given to set_compact_execution.
    struct Run {
        std::vector<double> seen;
        Batch_Report report;
    } runs[2];
    for (int compact = 0; compact < 2; ++compact) {
        set_compact_execution(compact == 1);
        g_seen.clear();
        ASSERT_TRUE(run_document_headless(example("population.qrm"), &runs[compact].report)) << runs[compact].report.error;
        runs[compact].seen = g_seen;
    }
    set_compact_execution(true);
    shell_services().front_document_window = g_front;
    const std::vector<double> &interpreted = runs[0].seen, &compact = runs[1].seen;
    ASSERT_EQ(compact.size(), interpreted.size());
    // The example runs from 0 to 100 at DT 0.25, which is 400 steps, so more than 400 samples show
    // that the value was looked at throughout the run and not just at its ends.
    ASSERT_GT(compact.size(), 400u);
    size_t lagging = 0;
    // Samples are compared pairwise, which needs equal counts, hence the check above. A difference
    // at the same place means that the compact run's record had not yet received the value the
    // interpreter had already stored.
    for (size_t i = 0; i < compact.size(); ++i)
        lagging += compact[i] != interpreted[i];
    EXPECT_GT(lagging, compact.size() / 2) << "the records follow the run step by step";
    ASSERT_EQ(runs[1].report.stocks.size(), runs[0].report.stocks.size());
    // memcmp asks for the same bits, where EXPECT_DOUBLE_EQ would let the values differ by a few
    // units in the last place.
    for (size_t i = 0; i < runs[0].report.stocks.size(); ++i)
        EXPECT_EQ(std::memcmp(&runs[1].report.stocks[i].value, &runs[0].report.stocks[i].value, sizeof(double)), 0);
}

TEST_F(Batch_Run, MissingAndDamagedDocumentsAreRefusedAndTheRestStillRun)
{
    std::string good = contents(example("population.qrm"));
    ASSERT_GT(good.size(), 200u);
    std::string flipped = good;
    // Every third byte from 128 on is inverted and the first 128 stay as they are, so this file
    // begins like a good document and has to be refused for what comes later. The size check above
    // makes sure there is something to invert.
    for (size_t i = 128; i < flipped.size(); i += 3)
        flipped[i] = char(~flipped[i]);
    struct Case { std::string path; const char *says; };
    // The second case is the scratch folder itself, a path that exists but is no file, so its
    // message differs from the one for an absent path.
    const Case cases[] = {
        {(folder / "absent.qrm").string(), "does not exist"},
        {folder.string(), "not a file"},
        {write_file("empty.qrm", ""), "damaged"},
        {write_file("cut.qrm", good.substr(0, good.size() / 2)), "damaged"},
        {write_file("text.qrm", "a letter, not a model\n"), "damaged"},
        {write_file("flipped.qrm", flipped), "damaged"},
    };
    for (const Case &c : cases) {
        // Each case gets streams of its own; with shared ones, the text of an earlier case could
        // satisfy the searches of a later one.
        Captured o, e;
        // The bad path comes first and the good one second. The result stays 1 although the last
        // document ran, so one refusal decides the exit code of the whole call.
        EXPECT_EQ(run_documents({c.path, example("population.qrm")}, o.file, e.file), 1) << c.path;
        std::string refusal = e.text();
        EXPECT_NE(refusal.find(c.path + ": "), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        EXPECT_NE(o.text().find("Population  378.527"), std::string::npos) << c.path;
        EXPECT_EQ(current_simulation_model(), nullptr) << c.path;
        EXPECT_EQ(current_parts().book, nullptr) << c.path;
    }
}

TEST_F(Batch_Run, WithSensitivityRunsOnTheOwnRunComesFirstThenEachRunUnderItsNumber)
{
    // The population example with a set of three runs of its birth rate, saved as its own document.
    FSSpec spec{};
    ASSERT_EQ(path_to_fsspec(example("population.qrm"), &spec), noErr);
    Open_Result opened;
    ASSERT_EQ(open_model_document(&spec, &opened), 0);
    // The sensitivity setup hangs from the document's script and may not be there yet. It is made
    // when missing, since current_setup is expected to give a setup from here on.
    Script_Handle script = reinterpret_cast<Script_Handle>(current_parts().script);
    ASSERT_NE(script, nullptr);
    if (!(*script)->sense_setup)
        (*script)->sense_setup = reinterpret_cast<Handle>(new_sense_setup());
    Sense_Setup_Handle setup = current_setup();
    ASSERT_NE(setup, nullptr);
    // The search is a lambda called on the spot so that its result can be const. The -1 is cast
    // because both returns must have the type SInt16 for the return type to be deduced.
    const SInt16 rate = [] {
        Simulation_Handle sim = current_simulation_model();
        for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
            if (Entity_Handle e = model_entity_handle(sim, i); e && std::string(*(*e)->name) == "birth_rate")
                return i;
        return SInt16(-1);
    }();
    ASSERT_GE(rate, 0);
    // The birth rate is put on the allow list and then entered as row 0 of the chosen variables,
    // the row that the next lines fill in.
    ASSERT_TRUE(add_sense_allow_row(setup, rate, kSenseEquation, false));
    ASSERT_TRUE(add_sense_entry(setup, rate, kSenseEquation, 0));
    sense_entry(setup, 0)->variation = kVariationTyped;
    const double rates[] = {0.01, 0.02, 0.05};
    // Three doubles are written straight into the entry's value block. Nothing here sets the
    // number of runs, so the writing relies on a new setup holding three, which the headings "of
    // 3" searched for below bear out.
    Handle values = sense_entry_values(setup, 0);
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 3; ++i)
        reinterpret_cast<double *>(*values)[i] = rates[i];
    (*setup)->is_reset = 0;
    set_sensitivity_on(setup, true);
    // The copy keeps the file name of the example because the report begins with that name: only
    // then can the two reports be compared as text from their first character.
    const std::string path = save_and_close(opened, "population.qrm");

    Captured own;
    // The untouched example is reported first to have the text the other report must begin with.
    ASSERT_EQ(run_documents({example("population.qrm")}, own.file, err.file), 0) << err.text();
    ASSERT_EQ(run_documents({path}, out.file, err.file), 0) << err.text();
    const std::string report = out.text(), plain = own.text();
    EXPECT_EQ(report.substr(0, plain.size()), plain) << "the model's own run, reported as without the set";
    const std::string rest = report.substr(plain.size());
    std::vector<std::string> populations;
    size_t at = 0;
    // Each search starts where the last one ended, so the headings must come in the order of the
    // runs and each Population line must follow its own heading. For run 2 the heading is
    // "sensitivity run 2 of 3: birth_rate = 0.02".
    for (int run = 1; run <= 3; ++run) {
        char heading[80];
        std::snprintf(heading, sizeof heading, "\n  sensitivity run %d of 3: birth_rate = %g\n", run, rates[run - 1]);
        const size_t found = rest.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading << " in\n" << rest;
        at = found + std::strlen(heading);
        const size_t line = rest.find("  Population  ", at);
        ASSERT_NE(line, std::string::npos) << rest;
        populations.push_back(rest.substr(line, rest.find('\n', line) - line));
    }
    // "  Population  " is 2 + 10 + 2 = 14 characters long, so the number begins at offset 14 or
    // after further blanks, which strtod skips.
    EXPECT_LT(std::strtod(populations[0].c_str() + 14, nullptr), std::strtod(populations[2].c_str() + 14, nullptr))
        << "a higher birth rate gives more population";
    // The same number of characters is taken from the own run's Population line. The two would
    // agree if the last rate of the set, 0.05, had been used for the model's own run.
    EXPECT_NE(populations[2], plain.substr(plain.find("  Population  "), populations[2].size()))
        << "the own run is not the last run of the set";
}

TEST_F(Batch_Run, AModelThatCannotRunIsRefusedWithTheVariableAtFault)
{
    // The population example with its birth rate undefined, saved as a document of its own.
    FSSpec spec{};
    ASSERT_EQ(path_to_fsspec(example("population.qrm"), &spec), noErr);
    Open_Result opened;
    ASSERT_EQ(open_model_document(&spec, &opened), 0);
    Simulation_Handle sim = model_simulation(current_parts().model);
    bool found = false;
    // Only the flag that says the variable is defined is cleared, while its equation stays. The
    // refusal must therefore come from the flag, as it was saved with the document and read back.
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        if (std::string(*(*e)->name) == "birth_rate") {
            (*e)->defined = 0;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    const std::string path = save_and_close(opened, "undefined.qrm");

    EXPECT_EQ(run_documents({path}, out.file, err.file), 1);
    EXPECT_NE(err.text().find(path + ": the model cannot run: look at birth_rate."), std::string::npos) << err.text();
    // The refusal goes to the error stream alone: not even the document's name is written to the
    // report.
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(current_simulation_model(), nullptr);
}

} // namespace
