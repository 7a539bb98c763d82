// The user-defined units go to the settings file and come back from it.
#include "engine/startup.h"
#include "engine/units/units.h"
#include "toolbox/files/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(EngineSettings, UserUnitsRoundTripThroughTheSettingsFile)
{
    // The process id keeps test processes running at the same time from sharing a file.
    std::string path = (std::filesystem::temp_directory_path() / ("quorel_engine_settings_" + std::to_string(getpid()) + ".ini")).string();
    std::remove(path.c_str());
    // A longer earlier list leaves no key behind.
    ASSERT_TRUE(WritePrivateProfileString(kUnitPrefsSection, "units0", "old####x##%END%", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(kUnitPrefsSection, "units1", "older####y##%END%", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(kUnitPrefsSection, "units2", "", path.c_str()));
    // This key lies beyond an empty one, so a cleanup that stopped at the first empty value would
    // miss it.
    ASSERT_TRUE(WritePrivateProfileString(kUnitPrefsSection, "units3", "stale####z##%END%", path.c_str()));
    // Starts from an empty library, so that widget is the unit to be saved.
    dispose_unit_library();
    ASSERT_NE(parse_unit_definition_text("widget##wd##widget##%END%"), nullptr);
    save_engine_settings(path.c_str());
    char value[64];
    // The default "none" comes back only if the key is gone; an emptied key would give an empty
    // string.
    GetPrivateProfileString(kUnitPrefsSection, "units3", "none", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "none");

    // Emptying the library again proves that the widget found later was read from the file.
    dispose_unit_library();
    EXPECT_EQ(find_unit_by_name("widget"), nullptr);
    read_engine_settings(path.c_str());
    Unit_Handle widget = find_unit_by_name("widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(unit_is_user_defined(widget));
    EXPECT_STREQ(unit_shown_text(widget), "wd");
    EXPECT_EQ(find_unit_by_name("old"), nullptr);
    dispose_unit_library();
    std::remove(path.c_str());
}

} // namespace
