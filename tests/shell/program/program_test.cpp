// The program as its users start it: the exit status and what it prints headless, with a missing
// or damaged resource file, and when start-up runs out of memory (fatal_exit); the frame's title,
// the command line and the settings file's [FRAME] "Maximized".
#include "tests/shell/shell_session.h"

#include "shell/program/frame.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Program_Run {
    // Stays -1 unless the child ended by an exit of its own, so a run killed by a signal matches
    // none of the statuses the tests expect.
    int status = -1;
    std::string out, err;
};

// Linux's link to the running executable gives the test's own folder, and the program is expected
// beside it, so the working directory of the test run does not matter.
std::string program() { return (fs::read_symlink("/proc/self/exe").parent_path() / "quorel").string(); }

// A file that cannot be opened reads as an empty string, so a missing output file shows up as a
// failed text comparison and not as an exception.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with `environment` before it (NAME=value ...) and the arguments.
Program_Run run_program(const std::string &environment, const std::string &arguments)
{
    // The process id keeps test processes that run side by side out of each other's folder. Runs
    // within one process follow one another and may use the same name again.
    const fs::path scratch = fs::path(::testing::TempDir()) / ("quorel_program_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    // Both display variables are removed, so the child is headless even when the tests run on a
    // desktop. The arguments go to the shell unquoted, so the caller quotes a path itself.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " '" + program() + "' " +
                                arguments + " >'" + (scratch / "out").string() + "' 2>'" + (scratch / "err").string() + "'";
    Program_Run r;
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as
    // 256, and WEXITSTATUS turns it back into 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(scratch / "out");
    r.err = slurp(scratch / "err");
    fs::remove_all(scratch);
    return r;
}

std::string example(const char *name)
{
    // The two ".." steps are folded in the text alone: a fixtures folder /q/tests/fixtures gives
    // /q/examples/name.
    return (fs::path(QUOREL_FIXTURES) / ".." / ".." / "examples" / name).lexically_normal().string();
}

TEST(Program, WithoutADisplayItRunsTheDocumentsHeadlessAsBatchDoes)
{
    const std::string doc = "'" + example("epidemic.qrm") + "'";
    Program_Run plain = run_program("", doc);
    Program_Run batch = run_program("", "--batch " + doc);
    Program_Run asked = run_program("QUOREL_HEADLESS=1", doc);
    EXPECT_EQ(plain.status, 0) << plain.err;
    // Searching backwards from position 0 can only match at the very start, so the output must
    // begin with this text.
    EXPECT_EQ(plain.out.rfind("Quorel 8.0.0: headless runs", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("Susceptible"), std::string::npos) << plain.out;
    EXPECT_EQ(batch.out, plain.out);
    EXPECT_EQ(asked.out, plain.out);
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(asked.status, 0);
}

TEST(Program, AMissingOrDamagedResourceFileEndsWithStatus1)
{
    const fs::path folder = fs::path(::testing::TempDir()) / ("quorel_resources_" + std::to_string(getpid()));
    fs::create_directories(folder / "damaged");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program reads it.
    std::ofstream(folder / "damaged" / "VAVIDED.RSR") << "not a resource file";
    // The folder "none" is never created and stands for the missing file. With the two argument
    // forms this makes four runs.
    for (const fs::path &where : {folder / "none", folder / "damaged"}) {
        for (const char *arguments : {"", "--batch"}) {
            Program_Run r = run_program("QUOREL_RESOURCES='" + where.string() + "'", arguments);
            EXPECT_EQ(r.status, 1) << where << " " << arguments;
            EXPECT_NE(r.err.find("VAVIDED.RSR"), std::string::npos) << r.err;
        }
    }
    fs::remove_all(folder);
}

TEST(Frame, TitleCommandLineAndMaximizedSetting)
{
    ASSERT_GT(InitResources(), 0);
    EXPECT_EQ(frame_title(), "Quorel 8.0");

    const char *argv[] = {"quorel", "a.qrm", "--batch", "b qrm"};
    Command_Line line = parse_command_line(4, const_cast<char **>(argv));
    EXPECT_TRUE(line.batch);
    EXPECT_EQ(line.documents, (std::vector<std::string>{"a.qrm", "b qrm"}));
    // With a count of 2 only "quorel" and "a.qrm" are read, and "--batch" lies beyond the end.
    EXPECT_FALSE(parse_command_line(2, const_cast<char **>(argv)).batch);

    const fs::path settings = fs::path(::testing::TempDir()) / ("quorel_frame_" + std::to_string(getpid()) + ".ini");
    EXPECT_FALSE(frame_starts_maximized(settings.string())) << "no settings file: not maximised";
    std::ofstream(settings) << "[FRAME]\nMaximized=1\n";
    EXPECT_TRUE(frame_starts_maximized(settings.string()));
    // Opening the file again truncates it, so this setting replaces the earlier one.
    std::ofstream(settings) << "[FRAME]\nMaximized=0\n";
    EXPECT_FALSE(frame_starts_maximized(settings.string()));
    fs::remove(settings);
}

class Program_Startup : public Shell_Session {};

TEST_F(Program_Startup, NoMemoryForTheManagersOrTheReserveEndsWithStatus1)
{
    // In this style the child process runs the test binary afresh, so each case below counts its
    // memory requests from a new start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The managers' blocks are the first request, the 64 KB reserve the second.
    EXPECT_EXIT(
        {
            memory_fail_after(0);
            start_with({});
        },
        ::testing::ExitedWithCode(1), "");
    // One request is let through, so the managers get their blocks and the reserve is refused.
    EXPECT_EXIT(
        {
            memory_fail_after(1);
            start_with({});
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
