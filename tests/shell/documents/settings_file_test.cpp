// The settings file: created with the defaults when it lacks the probe key, read back key by key
// (values out of range keep the field's value, "1.#INF" is +infinity), written with the units,
// and a failed write reported once.
#include "shell/documents/settings_file.h"

#include "store/services/shell_services.h"
#include "toolbox/files/files.h"
#include "toolbox/files/profile.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test gets a settings file path of its own, made the program's current one before the body
// runs, so reads and saves go through the real code to a file that the test can inspect or fill
// directly with the profile calls. TearDown runs even after a fatal assertion, so a write limit or
// a replaced service does not reach the next test.
class Settings_File : public ::testing::Test {
protected:
    fs::path path;
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0);
        // The process id and the test's name keep test processes running at the same time from
        // sharing a file.
        path = fs::path(::testing::TempDir()) /
               ("quorel_settings_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        fs::remove(path);
        set_settings_file(path.string());
    }
    void TearDown() override
    {
        set_file_write_limit(-1);
        reset_shell_services();
        set_settings_file(std::string());
        fs::remove(path);
    }
    // The fallback text tells an absent key from one present with an empty value, which would
    // otherwise both read as "".
    std::string value(const char *section, const char *key) const
    {
        char buffer[256];
        GetPrivateProfileString(section, key, "(missing)", buffer, sizeof buffer, path.string().c_str());
        return buffer;
    }
};

TEST_F(Settings_File, WithoutAFileReadingCreatesItWithEveryDefault)
{
    Global_Prefs prefs;
    set_global_preference_defaults(&prefs);
    ASSERT_TRUE(read_preferences(&prefs));
    ASSERT_TRUE(fs::exists(path));
    struct Key { const char *section, *key, *text; };
    const Key keys[] = {
        {"stock_flow prefs", "cant_go_neg", "1"},     {"stock_flow prefs", "biflow", "0"},
        {"object prefs", "retain_end_value", "1"},    {"object prefs", "show_name", "0"},
        {"printing prefs", "print_orientation", "0"}, {"model prefs", "var_name_font", "1"},
        {"model prefs", "var_name_size", "9"},        {"model prefs", "anim_stock", "0"},
        {"model prefs", "anim_flow", "0"},            {"model prefs", "anim_conv", "0"},
        {"model prefs", "show_diagram_pages", "0"},   {"model prefs", "link_map_model", "1"},
        {"time specs prefs", "starttime", "0"},       {"time specs prefs", "stoptime", "12"},
        {"time specs prefs", "dt", "0.25"},           {"time specs prefs", "intmethod", "0"},
        {"time specs prefs", "time_base", "0"},       {"time specs prefs", "time_label", "Time"},
        {"time specs prefs", "pause_interval", "1.#INF"}, {"time specs prefs", "dt_as_fraction", "0"},
        {"text block prefs", "tblock_size", "12"},    {"text block prefs", "border", "1"},
        {"text block prefs", "style", "0"},           {"table_graph prefs", "vertical", "1"},
        {"table_graph prefs", "report_options", "16418"}, {"table_graph prefs", "every_dt", "1"},
        {"table_graph prefs", "print_interval", "1"}, {"table_graph prefs", "selected_prefs_item", "1"},
        {"units prefs", "units0", ""},
    };
    for (const Key &k : keys)
        EXPECT_EQ(value(k.section, k.key), k.text) << k.section << " " << k.key;
    // The font's value is not pinned, only that the key was written.
    EXPECT_NE(value("text block prefs", "tblock_font"), "(missing)");
    // With the default units, units0 is written empty and units1 not at all.
    EXPECT_EQ(value("units prefs", "units1"), "(missing)");
}

TEST_F(Settings_File, ValuesReadOverrideTheFieldsUnlessOutOfRange)
{
    struct Case { const char *section, *key, *text; double expected; };
    // Where the text is refused, the expected number is the default set before the read: 0.25 for
    // dt, 12 for tblock_size. The infinity spelling is case-sensitive: "1.#inf" goes through
    // number conversion, which stops at the '#' and gives 1. 70000 does not fit in 16 bits; cut
    // down it would give 4464, so the expected 0 shows that it is refused, not truncated.
    const Case cases[] = {
        {"time specs prefs", "pause_interval", "1.#INF", INFINITY},
        {"time specs prefs", "pause_interval", "5", 5},
        {"time specs prefs", "pause_interval", "1.#inf", 1}, // converted as a number
        {"time specs prefs", "dt", "", 0.25},
        {"time specs prefs", "dt", "0", 0.25},
        {"time specs prefs", "dt", "-1", 0.25},
        {"time specs prefs", "dt", "0.5", 0.5},
        {"time specs prefs", "stoptime", "40", 40},
        {"text block prefs", "tblock_size", "0", 12},
        {"text block prefs", "tblock_size", "14", 14},
        {"model prefs", "anim_flow", "70000", 0},
    };
    for (const Case &c : cases) {
        // Starting without a file keeps the key of one case from carrying over into the next.
        fs::remove(path);
        // With this key present the read takes the file as it stands instead of creating it with
        // the defaults, so the case's own text is what gets read.
        WritePrivateProfileString("model prefs", "var_name_size", "9", path.string().c_str());
        WritePrivateProfileString(c.section, c.key, c.text, path.string().c_str());
        Global_Prefs prefs;
        set_global_preference_defaults(&prefs);
        ASSERT_TRUE(read_preferences(&prefs));
        const std::string key = c.key;
        // A key not named here falls through to anim_flow, so a case for a new key needs its own
        // branch.
        const double got = key == "pause_interval" ? prefs.pause_interval
                           : key == "dt"           ? prefs.dt
                           : key == "stoptime"     ? prefs.stoptime
                           : key == "tblock_size"  ? double(prefs.tblock_size)
                                                   : double(prefs.anim_flow);
        EXPECT_EQ(got, c.expected) << c.key << " = \"" << c.text << "\"";
    }
}

TEST_F(Settings_File, WritingKeepsTheRecordAndAFailureIsReportedOnce)
{
    // save_preferences takes no argument; the values to be written are set in this shared record,
    // which is why the test puts the defaults back at its end.
    Global_Prefs &prefs = global_prefs();
    set_global_preference_defaults(&prefs);
    prefs.dt = 0.125;
    prefs.tblock_size = 18;
    ASSERT_TRUE(save_preferences());
    // A separate record starting from the defaults (0.25 and 12) shows that 0.125 and 18 came from
    // the file.
    Global_Prefs read;
    set_global_preference_defaults(&read);
    ASSERT_TRUE(read_preferences(&read));
    EXPECT_EQ(read.dt, 0.125);
    EXPECT_EQ(read.tblock_size, 18);
    EXPECT_TRUE(std::isinf(read.pause_interval));

    // Being static, the counter can be used by the lambda without a capture; the assignment below
    // clears it when the test is repeated in one process.
    static int told = 0;
    told = 0;
    // Copying the current services replaces the alert alone and leaves the others as they were.
    Shell_Services s = shell_services();
    s.show_message_alert = [](short, ConstStringPtr) {
        ++told;
        return true;
    };
    install_shell_services(s);
    // With a limit of 0 both saves fail and return false, yet the alert is counted once: the
    // second failure is silent.
    set_file_write_limit(0);
    EXPECT_FALSE(save_preferences());
    EXPECT_FALSE(save_preferences());
    set_file_write_limit(-1);
    EXPECT_EQ(told, 1);
    set_global_preference_defaults(&prefs);
}

} // namespace
