// The run data file and the pre-run checks.
#include "engine/kernel/run_order.h"
#include "engine/run/prerun_checks.h"
#include "engine/run/run_export.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_recorder.h"
#include "store/services/shell_services.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Answers fixed texts for the list and item pairs that these tests expect to see in the data file
// and its name. Any other item of a list numbered 1000 or more comes back as "message list/item",
// so item 42 of list 1000 gives "message 1000/42" and a test can tell which message was raised.
// Lists below 1000 give "0".
void test_texts(StringPtr out, SInt16 list, SInt16 item)
{
    std::string text = "0";
    if (list == 1006 && item == 17)
        text = "Time";
    else if (list == 1006 && item == 32)
        text = "Hours";
    else if (list == 6001 && item == 2)
        text = "Stock";
    else if (list == 6001 && item == 4)
        text = "Flow";
    else if (list == 6001 && item == 6)
        text = "Converter";
    else if (list == 2500 && item == 20)
        text = ".txt";
    else if (list == 3000 && item == 2)
        text = "Untitled";
    else if (list >= 1000)
        text = "message " + std::to_string(list) + "/" + std::to_string(item);
    string_to_pstring(text, out);
}

// Reads in binary, so that the "\r\n" line ends reach the comparison unchanged. A file that can't
// be opened reads as an empty string.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a new current model and an empty model's run specs to fill in. A test that
// exports builds the run order first, then opens the data file, writes its lines and closes it
// before reading it back.
class RunExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_string_lookup(test_texts);
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
        // A folder of its own per test: ctest runs the tests of this fixture at the same time.
        dir = ::testing::TempDir() + "quorel_export_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dir);
    }
    // The pass is finished while the model is still the current one, and the model stops being
    // current before it is disposed of. In another order the store would still refer to a model
    // that is gone.
    void TearDown() override
    {
        if (run_order_state().order_built)
            finish_run_pass();
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        set_string_lookup(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Marks the entity defined at once, because check_run_ready refuses a model with an undefined
    // variable. A test that wants such a variable clears the mark afterwards.
    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        (*entity_at(e))->defined = 1;
        return e;
    }
    Simulation_Handle model = nullptr;
    std::string dir;
};

TEST_F(RunExport, TwoStocksAndAFlowFileIsByteExact)
{
    SInt16 a = make('s', "A");
    SInt16 b = make('s', "B");
    SInt16 f = make('f', "F");
    // Each connection is recorded on both sides, the stock listing the flow and the flow listing
    // the stock. Together the four calls make the pipe A to F to B.
    add_out_link(a, f);
    add_in_link(f, a);
    add_in_link(b, f);
    add_out_link(f, b);
    set_run_times(0, 2, 1);
    set_run_time_base(1);
    current_run_specs()->run_flags |= kRunWriteData;
    ASSERT_TRUE(build_run_order(false));
    ASSERT_TRUE(export_run_data(dir.c_str(), "Model.VKM"));
    // No solver runs here: the values are set by hand and write_run_data_line picks them up from
    // the entities. One third has no finite decimal form, so it shows how many digits a value
    // gets.
    for (int t = 0; t <= 2; ++t) {
        (*entity_at(a))->value = 10 - t;
        (*entity_at(b))->value = t;
        (*entity_at(f))->value = 1.0 / 3;
        write_run_data_line(t);
    }
    EXPECT_TRUE(close_run_data());
    // The names and the kinds fill the first two lines, then come start, stop and DT, then one
    // line for each time written. Blanks, tabs and "\r\n" all count in the comparison.
    EXPECT_EQ(read_all(dir + "Model.txt"), "Time\tA \tB \tF \t\r\n"
                                           "Hours\tStock \tStock \tFlow \t\r\n"
                                           "0 \t 2 \t 1\r\n"
                                           "0 \t10 \t0 \t0.33333333333333\r\n"
                                           "1 \t9 \t1 \t0.33333333333333\r\n"
                                           "2 \t8 \t2 \t0.33333333333333\r\n");
}

// Times that "%g" would round are written with the digits that read back to the same time, so
// that every data line keeps a time of its own; exact times keep their "%g" text.
TEST_F(RunExport, TimesReadBackExactly)
{
    SInt16 a = make('s', "A");
    struct Case {
        double start, dt;
        int lines;
        const char *header; // line 3
    };
    // "%g" keeps six significant digits, so in the first case 2020.015625 and 2020.0234375 would
    // both be written as 2020.02. In the second, 1000.0001 would become 1000.
    for (Case k : {Case{2020, 1.0 / 128, 129, "2020 \t 2021 \t 0.0078125"},
                   Case{1000, 1e-4, 101, "1000 \t 1000.01 \t 0.0001"}}) {
        // The line count includes both ends, so 129 lines are 128 steps of 1/128 and the stop time
        // is 2021.
        const double stop = k.start + (k.lines - 1) * k.dt;
        set_run_times(k.start, stop, k.dt);
        current_run_specs()->run_flags |= kRunWriteData;
        ASSERT_TRUE(build_run_order(false));
        ASSERT_TRUE(export_run_data(dir.c_str(), "Times.VKM"));
        std::vector<double> times;
        for (int i = 0; i < k.lines; ++i) {
            // Each time is worked out from the start, so rounding doesn't add up over the steps.
            // The same double is kept for the comparison with what the file reads back as.
            times.push_back(k.start + i * k.dt);
            (*entity_at(a))->value = i;
            write_run_data_line(times.back());
        }
        EXPECT_TRUE(close_run_data());
        // Ends this case's pass inside the loop, since build_run_order keeps an order that is
        // already built and the next case has its own times.
        finish_run_pass();
        std::istringstream file(read_all(dir + "Times.txt"));
        std::string line;
        // Leaves the third line in `line`. std::getline stops at "\n" and drops it, so the "\r"
        // before it stays and is part of the expected text.
        for (int i = 0; i < 3; ++i)
            std::getline(file, line);
        EXPECT_EQ(line, std::string(k.header) + "\r");
        std::set<double> distinct;
        for (int i = 0; i < k.lines; ++i) {
            ASSERT_TRUE(std::getline(file, line)) << i;
            // strtod stops at the blank after the first number, so only the time column is read.
            double t = std::strtod(line.c_str(), nullptr);
            EXPECT_EQ(t, times[size_t(i)]) << line;
            distinct.insert(t);
        }
        EXPECT_EQ(distinct.size(), size_t(k.lines));
    }
}

// "a.b" loses its ".b" because the dot lies in the last four characters. "Model.data.txt" loses
// only ".txt", which is then added again, and its earlier dot stays. An empty name falls back to
// "Untitled", item 2 of list 3000.
TEST(RunDataName, ExtensionIsCutOnlyInTheLastFourCharacters)
{
    set_string_lookup(test_texts);
    const struct {
        const char *document;
        const char *file;
    } cases[] = {
        {"Model.VKM", "Model.txt"}, {"Model.data.txt", "Model.data.txt"}, {"ab", "ab.txt"}, {"", "Untitled.txt"},
        {"a.b", "a.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_data_file_name(c.document), c.file) << c.document;
    set_string_lookup(nullptr);
}

TEST_F(RunExport, NeverWritesOverTheDocumentOrAForeignFile)
{
    Shell_Recorder shell;
    make('c', "c");
    current_run_specs()->run_flags |= kRunWriteData;
    ASSERT_TRUE(build_run_order(false));
    // A document whose data file name would be its own name.
    { std::ofstream(dir + "Data.txt", std::ios::binary) << "the document"; }
    // Cutting ".txt" and adding it again gives back the document's own name, so the export must
    // refuse before it opens the file for writing.
    EXPECT_FALSE(export_run_data(dir.c_str(), "Data.txt"));
    EXPECT_EQ(read_all(dir + "Data.txt"), "the document");
    EXPECT_TRUE(shell.alerted(kStopAlert));
    // A file that is not an earlier run data file stays as it is.
    { std::ofstream(dir + "Notes.txt", std::ios::binary) << "my notes"; }
    EXPECT_FALSE(export_run_data(dir.c_str(), "Notes.VKM"));
    EXPECT_EQ(read_all(dir + "Notes.txt"), "my notes");
    // An earlier run data file is replaced.
    { std::ofstream(dir + "Run.txt", std::ios::binary) << "Time\tc \t\r\nold"; }
    // The old file starts with the heading that this model's run would write. The word after it
    // must be gone later, which shows that the file is rewritten and not appended to.
    EXPECT_TRUE(export_run_data(dir.c_str(), "Run.VKM"));
    EXPECT_TRUE(close_run_data());
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the file begins with this heading.
    EXPECT_EQ(read_all(dir + "Run.txt").rfind("Time\tc \t\r\n", 0), 0u);
    EXPECT_EQ(read_all(dir + "Run.txt").find("old"), std::string::npos);
}

TEST_F(RunExport, PreRunTimeChecks)
{
    make('c', "c");
    const double nan = std::nan("");
    // The message of each refusal comes from string list 1000: 70 DT, 71 stop before start,
    // 72 a start or stop time that is not a finite number, 42 too many points.
    const struct {
        // From 0 to 32766 by 1 there are 32767 points, counting the start, and one more is
        // refused. The row with DT 0.1 has the same number of steps with a DT that has no exact
        // binary form. A stop time of minus infinity lies before the start yet gives message 72,
        // so the check for finite times comes before the check of their order.
        double start, stop, dt;
        const char *message; // null: the times are accepted
    } cases[] = {
        {0, 32766, 1, nullptr},
        {0, 32767, 1, "message 1000/42"},
        {0, 3276.6, 0.1, nullptr},
        {0, 10, 0, "message 1000/70"},
        {0, 10, -1, "message 1000/70"},
        {0, 10, nan, "message 1000/70"},
        {0, 10, INFINITY, "message 1000/70"},
        {5, 1, 1, "message 1000/71"},
        {0, INFINITY, 1, "message 1000/72"},
        {0, nan, 1, "message 1000/72"},
        {-INFINITY, 10, 1, "message 1000/72"},
        {nan, 10, 1, "message 1000/72"},
        {INFINITY, 10, 1, "message 1000/72"},
        {0, -INFINITY, 1, "message 1000/72"},
    };
    for (const auto &c : cases) {
        // A recorder for each row, so that the alert count below belongs to this row alone.
        Shell_Recorder shell;
        Run_Specs *specs = current_run_specs();
        specs->start_time = c.start;
        specs->stop_time = c.stop;
        specs->dt = c.dt;
        EXPECT_EQ(check_run_times(), c.message == nullptr) << c.start << " " << c.stop << " " << c.dt;
        ASSERT_EQ(shell.alerts.size(), c.message ? 1u : 0u) << c.start << " " << c.stop << " " << c.dt;
        if (c.message) {
            EXPECT_EQ(shell.last_text(), c.message) << c.start << " " << c.stop << " " << c.dt;
        }
    }
    Shell_Recorder shell;
    current_run_specs()->start_time = 0;
    current_run_specs()->stop_time = 32767;
    current_run_specs()->dt = 1;
    check_run_times();
    EXPECT_EQ(shell.last_text(), "message 1000/42");
}

TEST_F(RunExport, UndefinedOrMissingVariablesAreNotReady)
{
    Shell_Recorder shell;
    // Starts at 0 so that the -1 expected at the end must have been written by the check. An
    // entity index is never negative, so -1 can stand for no problem.
    SInt16 problem = 0;
    EXPECT_FALSE(check_run_ready(&problem)); // no variables
    EXPECT_EQ(shell.last_text(), "message 1001/1");
    make('c', "a");
    SInt16 b = make('c', "b");
    (*entity_at(b))->defined = 0;
    EXPECT_FALSE(check_run_ready(&problem));
    // The answer names the undefined variable b, although a was made before it.
    EXPECT_EQ(problem, b);
    (*entity_at(b))->defined = 1;
    EXPECT_TRUE(check_run_ready(&problem));
    EXPECT_EQ(problem, -1);
}

} // namespace
