// A link's partner that does not answer: its program comes from the user's settings or from a
// desktop entry that declares the service, never from the document; it is started with the topic
// as its one argument, and without either the partner is reported as not running.
#include "tests/shell/shell_session.h"

#include "shell/documents/settings_file.h"
#include "shell/links/client_links.h"
#include "shell/links/link_server.h"
#include "toolbox/files/profile.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// An environment variable set for the length of a test.
struct Env_Var {
    std::string name, saved;
    // Tells a variable that was unset from one set to an empty string, so the destructor can
    // remove the first and restore the second.
    bool had = false;
    Env_Var(const char *n, const std::string &value) : name(n)
    {
        if (const char *v = std::getenv(n)) {
            had = true;
            // Copied into a string because the setenv below may invalidate the pointer that getenv
            // returned.
            saved = v;
        }
        setenv(n, value.c_str(), 1);
    }
    ~Env_Var()
    {
        if (had)
            setenv(name.c_str(), saved.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

class Partner_Program : public Shell_Session {
protected:
    // Held by pointer so that the overrides can begin in SetUp, once the test folder is known, and
    // end at a chosen point in TearDown.
    std::unique_ptr<Env_Var> runtime, data_home, data_dirs;
    fs::path marker;

    void SetUp() override
    {
        Shell_Session::SetUp();
        fs::create_directories(folder / "run");
        fs::create_directories(folder / "home" / "applications");
        fs::create_directories(folder / "system" / "applications");
        // All three variables must be set before start_with below, so that the program already
        // starts with the test's own directories.
        runtime = std::make_unique<Env_Var>("XDG_RUNTIME_DIR", (folder / "run").string());
        data_home = std::make_unique<Env_Var>("XDG_DATA_HOME", (folder / "home").string());
        data_dirs = std::make_unique<Env_Var>("XDG_DATA_DIRS", (folder / "system").string());
        marker = folder / "started.txt";
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        ASSERT_TRUE(dde_available());
    }
    void TearDown() override
    {
        // The session ends while the variables still point into the test folder; only then do they
        // get their earlier values back.
        Shell_Session::TearDown();
        data_dirs.reset();
        data_home.reset();
        runtime.reset();
    }
    // A program that writes its arguments into the marker file, a line each.
    std::string make_program(const char *name)
    {
        const fs::path path = folder / name;
        // The stream is a temporary, so the script is flushed and closed before chmod and before
        // anything can run it. The redirection covers the whole loop, so even a run without
        // arguments creates the marker, as an empty file.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << marker.string() << "'\n";
        chmod(path.c_str(), 0755);
        return path.string();
    }
    void desktop_entry(const char *file, const std::string &body)
    {
        std::ofstream(folder / "system" / "applications" / file) << "[Desktop Entry]\nType=Application\n" << body;
    }
    // What the started program was given; "<not started>" when nothing ran.
    std::string started_with()
    {
        // The program runs on its own, so the marker is polled up to 50 times, 20 ms apart: about
        // one second at most, which a test expecting no start waits out in full.
        for (int i = 0; i < 50 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(marker);
        if (!in)
            return "<not started>";
        std::string all, line;
        while (std::getline(in, line))
            all += line + "\n";
        return all;
    }
    bool told_not_running() const
    {
        for (const Shown_Alert &a : alerts)
            if (a.text == "Cannot initiate DDE conversation ( No conv established )")
                return true;
        return false;
    }
};

TEST_F(Partner_Program, TheProgramComesFromTheSettingsOrADeclaringDesktopEntry)
{
    const std::string mine = make_program("mine.sh"), entry = make_program("entry.sh");
    EXPECT_EQ(partner_program("Sheet"), "") << "nothing names it";
    // The file name matches the service, but without an X-Quorel-Link-Service line the entry must
    // not count.
    desktop_entry("sheet.desktop", "Exec=" + entry + " %f\n"); // named alike, but declares nothing
    EXPECT_EQ(partner_program("Sheet"), "");
    desktop_entry("tables.desktop", "Exec=" + entry + " %f\nX-Quorel-Link-Service=sheet\n");
    // The result is the bare path: the %f of the Exec line is dropped.
    EXPECT_EQ(partner_program("Sheet"), entry) << "the entry that declares the service, without case";
    desktop_entry("hidden.desktop", "Exec=" + entry + "\nX-Quorel-Link-Service=Other\nHidden=true\n");
    EXPECT_EQ(partner_program("Other"), "");
    // From here both the setting and tables.desktop name a program for Sheet, which puts their
    // precedence to the test.
    ASSERT_TRUE(WritePrivateProfileString("programs", "Sheet", mine.c_str(), settings_file().c_str()));
    EXPECT_EQ(partner_program("Sheet"), mine) << "the user's own setting first";
    ASSERT_TRUE(WritePrivateProfileString("programs", "Missing", (folder / "none").c_str(), settings_file().c_str()));
    EXPECT_EQ(partner_program("Missing"), "") << "a setting that names no program";
    // entry.sh exists and is executable, so the empty result is not due to a missing file.
    EXPECT_EQ(partner_program((folder / "entry.sh").c_str()), "") << "a path as the service names no program";
}

TEST_F(Partner_Program, ASilentPartnerIsStartedWithTheTopicAndStillReportedWhenItNeverAnswers)
{
    const std::string program = make_program("sheet.sh");
    ASSERT_TRUE(WritePrivateProfileString("programs", "Sheet", program.c_str(), settings_file().c_str()));
    // Arranged beforehand, since the alert comes up inside the call that follows.
    script_dialog_click(1);
    EXPECT_EQ(initiate_link_conversation("Sheet", "[Book1]Sheet1", "R1C1"), nullptr);
    // A second argument would add a second line, and a shell could take the square brackets for a
    // file name pattern.
    EXPECT_EQ(started_with(), "[Book1]Sheet1\n") << "the topic as the one argument, no shell between";
    EXPECT_TRUE(told_not_running());
}

TEST_F(Partner_Program, WithoutAKnownProgramNothingStarts)
{
    // The returned path is not needed: the file only has to exist and be executable, so that
    // running it would leave a marker holding "-x".
    make_program("sheet.sh");
    script_dialog_click(1);
    EXPECT_EQ(initiate_link_conversation((folder / "sheet.sh").c_str(), "-x", "R1C1"), nullptr);
    EXPECT_EQ(started_with(), "<not started>") << "the document's service is never a program";
    EXPECT_TRUE(alerts.size() == 1u);
}

} // namespace
