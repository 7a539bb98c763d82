// The settings file engine: lookups with defaults and any case, edits that keep the rest of the
// file, deletion of keys and sections, and the folder the settings file lives in.
#include "tests/scratch_folder.h"
#include "toolbox/files/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Temp_Ini {
    Scratch_Folder scratch{"quorel_ini"};
    std::string folder = scratch.path.string(), path = folder + "/varnok.ini";
    void put(const std::string &text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string text() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string get(const char *section, const char *key, const char *def = "DEF") const
    {
        char buffer[64];
        GetPrivateProfileString(section, key, def, buffer, sizeof buffer, path.c_str());
        return buffer;
    }
};

const char *kSample = "; preferences\n"
                      "[model prefs]\n"
                      "var_name_size = 9 \n"
                      "var_name_font=1\n"
                      "odd line without equals\n"
                      "\n"
                      "[time specs prefs]\n"
                      "dt=0.25\n"
                      "empty=\n"
                      "time_label=Months of year\n";

TEST(Profile, LookupsWithDefaultsAndAnyCase)
{
    Temp_Ini ini;
    ini.put(kSample);
    struct Case {
        const char *section, *key, *want;
    } cases[] = {
        {"model prefs", "var_name_size", "9"}, {"MODEL PREFS", "Var_Name_Font", "1"},
        {"time specs prefs", "time_label", "Months of year"}, {"time specs prefs", "empty", ""},
        {"time specs prefs", "var_name_size", "DEF"}, {"no such", "dt", "DEF"},
        {"model prefs", "odd line without equals", "DEF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.get(c.section, c.key), c.want) << c.section << "/" << c.key;

    EXPECT_EQ(GetPrivateProfileInt("model prefs", "var_name_size", 0, ini.path.c_str()), 9);
    EXPECT_EQ(GetPrivateProfileInt("model prefs", "missing", 42, ini.path.c_str()), 42);
    EXPECT_EQ(GetPrivateProfileInt("time specs prefs", "empty", 7, ini.path.c_str()), 7);
    EXPECT_EQ(GetPrivateProfileInt("time specs prefs", "dt", 7, ini.path.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("x", "y", 5, (ini.folder + "/missing.ini").c_str()), 5);

    // Cut to the buffer; the answer counts the bytes copied.
    char small[5];
    EXPECT_EQ(GetPrivateProfileString("time specs prefs", "time_label", "", small, 5, ini.path.c_str()), 4u);
    EXPECT_STREQ(small, "Mont");

    // Lists of sections and keys, each name ended by a zero, the list by a second.
    char list[64];
    UInt32 n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, ini.path.c_str());
    EXPECT_EQ(std::string(list, n), std::string("model prefs\0time specs prefs\0", 29));
    EXPECT_EQ(list[n], '\0');
    n = GetPrivateProfileString("model prefs", nullptr, "", list, sizeof list, ini.path.c_str());
    EXPECT_EQ(std::string(list, n), std::string("var_name_size\0var_name_font\0", 28));
}

// A list that does not fit is cut short inside the buffer, whatever its size: the names that fit,
// then two zeros, and the answer size - 2. Each buffer is exactly `size` bytes on the heap, so a
// byte written past it is caught.
TEST(Profile, ListsCutShortStayInsideTheBuffer)
{
    Temp_Ini ini;
    ini.put("[abcdefgh]\n[xyz]\nk=1\nlonger_key=2\n");
    struct Case {
        const char *section;
        std::string whole; // the list when it fits, its last zero included
    } cases[] = {
        {nullptr, std::string("abcdefgh\0xyz\0\0", 14)},
        {"xyz", std::string("k\0longer_key\0\0", 14)},
    };
    for (const Case &c : cases)
        for (UInt32 size = 1; size <= UInt32(c.whole.size()) + 2; ++size) {
            std::vector<char> buffer(size, 'X');
            UInt32 n = GetPrivateProfileString(c.section, nullptr, "", buffer.data(), size, ini.path.c_str());
            if (size >= c.whole.size()) {
                EXPECT_EQ(n, c.whole.size() - 1) << size;
                EXPECT_EQ(std::string(buffer.data(), c.whole.size()), c.whole) << size;
            } else if (size < 2) {
                EXPECT_EQ(n, 0u);
                EXPECT_EQ(buffer[0], '\0');
            } else {
                EXPECT_EQ(n, size - 2) << size;
                EXPECT_EQ(std::string(buffer.data(), size - 2), c.whole.substr(0, size - 2)) << size;
                EXPECT_EQ(buffer[size - 2], '\0') << size;
                EXPECT_EQ(buffer[size - 1], '\0') << size;
            }
        }
}

// A zero byte in a damaged file ends the name or value it stands in, so that an answer is the
// length of the text the caller reads.
TEST(Profile, ZeroByteEndsAValueOrAName)
{
    Temp_Ini ini;
    ini.put(std::string("[s]\nk=ab\0cd\n[one\0two]\n", 22));
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, ini.path.c_str()), 2u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, ini.path.c_str()), 6u);
    EXPECT_EQ(std::string(buffer, 7), std::string("s\0one\0\0", 7));
}

// The writer answers false, and leaves the file as it was, for a name it could never find again;
// a name it accepts reads back.
TEST(Profile, NamesThatCouldNotBeReadBackAreRefused)
{
    Temp_Ini ini;
    ini.put(kSample);
    struct Case {
        const char *section, *key;
    } refused[] = {
        {"", "k"},           {" lead", "k"},   {"trail ", "k"}, {"tab\t", "k"}, {"ctl\x01x", "k"},
        {"line\nbreak", "k"}, {"a]b", "k"},     {"del\x7F", "k"}, {"s", ""},       {"s", " k"},
        {"s", "k "},         {"s", "a=b"},     {"s", ";k"},     {"s", "#k"},     {"s", "[k"},
        {"s", "k\rx"},
    };
    for (const Case &c : refused) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, "v", ini.path.c_str()))
            << "[" << c.section << "] " << c.key;
        EXPECT_EQ(ini.text(), kSample) << "[" << c.section << "] " << c.key;
    }
    for (const Case &c : {Case{"odd [name", "key;with#marks"}, Case{"x=y", "k]"}}) {
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, "v", ini.path.c_str())) << c.section;
        EXPECT_EQ(ini.get(c.section, c.key), "v") << c.section;
    }
}

TEST(Profile, WritingKeepsCommentsAndUnknownLines)
{
    Temp_Ini ini;
    ini.put(kSample);
    ASSERT_TRUE(WritePrivateProfileString("Model Prefs", "VAR_NAME_SIZE", "12\n", ini.path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("model prefs", "anim_flow", "0", ini.path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("units prefs", "units0", "", ini.path.c_str()));
    EXPECT_EQ(ini.text(), "; preferences\n"
                          "[model prefs]\n"
                          "var_name_size=12\n"
                          "var_name_font=1\n"
                          "anim_flow=0\n"
                          "odd line without equals\n"
                          "\n"
                          "[time specs prefs]\n"
                          "dt=0.25\n"
                          "empty=\n"
                          "time_label=Months of year\n"
                          "\n"
                          "[units prefs]\n"
                          "units0=\n");

    // Deleting a key, then a whole section.
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "empty", nullptr, ini.path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("model prefs", nullptr, nullptr, ini.path.c_str()));
    EXPECT_EQ(ini.text(), "; preferences\n"
                          "[time specs prefs]\n"
                          "dt=0.25\n"
                          "time_label=Months of year\n"
                          "\n"
                          "[units prefs]\n"
                          "units0=\n");
    EXPECT_TRUE(WritePrivateProfileString("none", "none", nullptr, ini.path.c_str()));
}

TEST(Profile, RoundTripOfANewFileAndItsLineEndings)
{
    Temp_Ini ini;
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"stock_flow prefs", "cant_go_neg", "1"}, {"time specs prefs", "pause_interval", "1.#INF"},
        {"time specs prefs", "time_label", "  spaced  "}, {"units prefs", "units0", "a = b"},
        {"units prefs", "units1", "two\nlines"},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, ini.path.c_str()));
    EXPECT_EQ(ini.get("stock_flow prefs", "cant_go_neg"), "1");
    EXPECT_EQ(ini.get("time specs prefs", "pause_interval"), "1.#INF");
    EXPECT_EQ(ini.get("time specs prefs", "time_label"), "spaced");
    EXPECT_EQ(ini.get("units prefs", "units0"), "a = b");
    EXPECT_EQ(ini.get("units prefs", "units1"), "two lines");

    // A file with CR LF line ends keeps them.
    ini.put("[a]\r\nk=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "j", "2", ini.path.c_str()));
    EXPECT_EQ(ini.text(), "[a]\r\nk=1\r\nj=2\r\n");
    EXPECT_EQ(ini.get("a", "k"), "1");

    // Mac Roman texts are UTF-8 in the file.
    ASSERT_TRUE(WritePrivateProfileString("a", "label", "caf\x8E", ini.path.c_str()));
    EXPECT_NE(ini.text().find("label=caf\xC3\xA9"), std::string::npos);
    EXPECT_EQ(ini.get("a", "label"), "caf\x8E");

    // A file in a missing folder cannot be written.
    EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", (ini.folder + "/no/such.ini").c_str()));
}

TEST(Profile, SettingsFolderFallsBackToTheUserConfiguration)
{
    Temp_Ini ini;
    EXPECT_EQ(settings_folder(ini.folder), ini.folder);

    const char *old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (ini.folder + "/config").c_str(), 1);
    EXPECT_EQ(settings_folder(ini.folder + "/missing"), ini.folder + "/config/quorel");
    EXPECT_TRUE(std::filesystem::is_directory(ini.folder + "/config/quorel"));
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
