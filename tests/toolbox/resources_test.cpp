// The resource manager over the program's compiled resource file, extra and damaged resource
// files, and the resource compiler's refusals of bad sources.
#include "toolbox/memory.h"
#include "toolbox/resource_format.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr ResType kStrList = FOUR_CC('S', 'T', 'R', '#');

std::string bin_folder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// A folder of this test program's own, removed when the program ends.
std::string temp_folder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::string pattern = testing::TempDir() + "resources_test_XXXXXX";
            std::vector<char> buf(pattern.begin(), pattern.end());
            buf.push_back(0);
            if (mkdtemp(buf.data()))
                path = buf.data();
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path.empty() ? std::string("/tmp") : folder.path;
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the resource compiler on the sources; answers its exit status and its error output.
int run_rescomp(const std::string &output, const std::vector<std::string> &sources, std::string *errors)
{
    std::string log = temp_folder() + "/rescomp.log";
    std::string command = "'" + bin_folder() + "/rescomp' -o '" + output + "'";
    for (const std::string &s : sources)
        command += " '" + s + "'";
    command += " 2> '" + log + "'";
    int status = std::system(command.c_str());
    if (errors)
        *errors = read_file(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compiles one source text into a resource file in the temporary folder; answers its path.
std::string compile(const std::string &name, const std::string &source)
{
    std::string src = temp_folder() + "/" + name + ".r";
    std::string out = temp_folder() + "/" + name + ".rsr";
    write_file(src, source);
    std::string errors;
    EXPECT_EQ(run_rescomp(out, {src}, &errors), 0) << errors;
    return out;
}

std::string p2s(const unsigned char *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

std::string ind_string(SInt16 list, SInt16 index)
{
    Str255 s;
    GetIndString(s, list, index);
    return p2s(s);
}

UInt16 be16(Handle h, Size at)
{
    auto *p = reinterpret_cast<unsigned char *>(*h);
    return UInt16(p[at] << 8 | p[at + 1]);
}

class Resources : public testing::Test {
protected:
    void SetUp() override
    {
        app = InitResources();
        ASSERT_GT(app, 0) << "VAVIDED.RSR beside the test program, error " << ResError();
        UseResFile(app);
    }
    SInt16 app = -1;
};

// --- The program's resource file ---

TEST_F(Resources, SineTableComesInNativeOrder)
{
    Handle h = GetResource(FOUR_CC('S', 'I', 'N', ' '), 1000);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 720);
    const SInt16 *sine = reinterpret_cast<const SInt16 *>(*h);
    struct { int degree; SInt16 value; } cases[] = {{0, 0}, {1, 175}, {30, 5000}, {45, 7071}, {90, 10000},
                                                   {180, 0}, {210, -5000}, {270, -10000}, {359, -175}};
    for (auto c : cases)
        EXPECT_EQ(sine[c.degree], c.value) << "degree " << c.degree;
}

TEST_F(Resources, PurgedResourceIsReloadedAndSwappedAgain)
{
    Handle h = GetResource(FOUR_CC('S', 'I', 'N', ' '), 1000);
    ASSERT_NE(h, nullptr);
    EmptyHandle(h);
    ASSERT_EQ(*h, nullptr);
    EXPECT_EQ(GetResource(FOUR_CC('S', 'I', 'N', ' '), 1000), h);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(reinterpret_cast<const SInt16 *>(*h)[90], 10000);
}

TEST_F(Resources, BuiltinNamesAndKeywords)
{
    Handle names = GetResource(kStrList, 14100);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(be16(names, 0), 70);
    EXPECT_EQ(ind_string(14100, 1), "SUM");
    EXPECT_EQ(ind_string(14100, 14), "SIN");
    EXPECT_EQ(ind_string(14100, 70), "PREVIOUS");
    EXPECT_EQ(ind_string(14100, 71), "");
    for (int i = 1; i <= 70; ++i) {
        std::string name = ind_string(14100, SInt16(i));
        EXPECT_FALSE(name.empty()) << "built-in " << i - 1;
        for (int j = 1; j < i; ++j)
            EXPECT_NE(name, ind_string(14100, SInt16(j))) << "built-ins " << j - 1 << " and " << i - 1;
        EXPECT_FALSE(ind_string(14000, SInt16(i)).empty()) << "argument message of built-in " << i - 1;
    }
    Handle keywords = GetResource(kStrList, 14150);
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(be16(keywords, 0), 6);
    const char *expected[] = {"IF", "THEN", "ELSE", "AND", "OR", "NOT"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ind_string(14150, SInt16(i + 1)), expected[i]);
        for (int j = 1; j <= 70; ++j)
            EXPECT_NE(ind_string(14100, SInt16(j)), expected[i]) << "a keyword is no built-in name";
    }
}

TEST_F(Resources, VersionAndStartUpModel)
{
    Handle vers = GetResource(FOUR_CC('v', 'e', 'r', 's'), 1);
    ASSERT_NE(vers, nullptr);
    auto *v = reinterpret_cast<const unsigned char *>(*vers);
    EXPECT_EQ(v[0], 0x08); // major
    EXPECT_EQ(v[1], 0x00); // minor and third digit
    EXPECT_EQ(v[2], 0x80); // final
    EXPECT_EQ(v[3], 0x00);
    UInt16 country;
    std::memcpy(&country, v + 4, 2);
    EXPECT_EQ(country, 0);
    EXPECT_EQ(p2s(v + 6), "8.0.0");

    Handle cust = GetResource(FOUR_CC('C', 'U', 'S', 'T'), 1000);
    ASSERT_NE(cust, nullptr);
    ASSERT_GE(GetHandleSize(cust), 5);
    UInt32 kind;
    std::memcpy(&kind, *cust, 4);
    EXPECT_EQ(kind, 3u) << "a model is named for the start";
    EXPECT_STREQ(*cust + 4, "examples/population.qrm");
}

TEST_F(Resources, AlertsHaveTheirItems)
{
    struct { SInt16 id; int buttons; } alerts[] = {{741, 1}, {743, 2}, {911, 1}, {912, 2}, {915, 2}};
    for (auto a : alerts) {
        Handle alrt = GetResource(FOUR_CC('A', 'L', 'R', 'T'), a.id);
        ASSERT_NE(alrt, nullptr) << a.id;
        EXPECT_EQ(be16(alrt, 8), UInt16(a.id)) << "item list of alert " << a.id;
        Handle ditl = GetResource(FOUR_CC('D', 'I', 'T', 'L'), a.id);
        ASSERT_NE(ditl, nullptr) << a.id;
        EXPECT_EQ(be16(ditl, 0) + 1, a.buttons + 1) << "items of alert " << a.id;
        // Walk the items: the buttons first, then the static text "^0".
        Size at = 2;
        for (int item = 1; item <= a.buttons + 1; ++item) {
            unsigned char type = reinterpret_cast<unsigned char *>(*ditl)[at + 12];
            const unsigned char *text = reinterpret_cast<unsigned char *>(*ditl) + at + 13;
            EXPECT_EQ(type & 0x7F, item <= a.buttons ? 4 : 8) << "alert " << a.id << " item " << item;
            if (item > a.buttons) {
                EXPECT_EQ(p2s(text), "^0");
            }
            at += 13 + 1 + text[0];
            at += at & 1;
        }
        EXPECT_EQ(at, GetHandleSize(ditl));
    }
}

TEST_F(Resources, StringListsHoldThePlaceholdersTheirCallersFormat)
{
    std::string default_name = ind_string(1000, 22);
    ASSERT_GE(default_name.size(), 2u);
    EXPECT_EQ(default_name.substr(default_name.size() - 2), "%d");
    struct { SInt16 list, item; const char *placeholder; } cases[] = {
        {1000, 1, "%s"}, {1000, 39, "%s"}, {1000, 68, "%d"}, {1000, 38, "%d.%d"}, {1001, 15, "%s"},
    };
    for (auto c : cases)
        EXPECT_NE(ind_string(c.list, c.item).find(c.placeholder), std::string::npos)
            << "list " << c.list << " item " << c.item << ": " << ind_string(c.list, c.item);
    SInt16 lists[] = {901, 1000, 1001, 1002, 1003, 1006, 1500, 2000, 2001, 2010, 2020, 2468, 2500, 3000, 4000, 6001};
    for (SInt16 list : lists) {
        Handle h = Get1Resource(kStrList, list);
        ASSERT_NE(h, nullptr) << "string list " << list;
        EXPECT_GT(be16(h, 0), 0) << "string list " << list;
    }
}

// --- Fetching and giving back ---

TEST_F(Resources, MissingResourcesAnswerNullAndResNotFound)
{
    EXPECT_EQ(GetResource(kStrList, 31999), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Get1Resource(FOUR_CC('n', 'o', 'n', 'e'), 1), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(GetNamedResource(kStrList, reinterpret_cast<ConstStringPtr>("\x07nothing")), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(GetIndResource(kStrList, 0), nullptr);
    EXPECT_EQ(GetString(31999), nullptr);
    EXPECT_EQ(ind_string(31999, 1), "");
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(ind_string(1000, 0), "");
    EXPECT_EQ(ind_string(1000, 32000), "");
    Handle own = NewHandle(4);
    ReleaseResource(own);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(HomeResFile(own), -1);
    DisposeHandle(own);
}

TEST_F(Resources, SameHandleUntilReleasedOrDetached)
{
    Handle a = GetResource(kStrList, 1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetResource(kStrList, 1000), a);
    EXPECT_EQ(Get1Resource(kStrList, 1000), a);
    EXPECT_TRUE(HGetState(a) & kHandleIsResourceFlag);
    EXPECT_EQ(HomeResFile(a), app);

    DetachResource(a);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_FALSE(HGetState(a) & kHandleIsResourceFlag);
    Handle b = GetResource(kStrList, 1000);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(GetHandleSize(a), GetHandleSize(b));
    EXPECT_EQ(std::memcmp(*a, *b, size_t(GetHandleSize(a))), 0);
    DisposeHandle(a); // the detached copy is ours

    ReleaseResource(b);
    EXPECT_EQ(ResError(), noErr);
    Handle c = GetResource(kStrList, 1000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ind_string(1000, 22).empty(), false);
}

TEST_F(Resources, InformationAndIndexing)
{
    Handle list = GetResource(kStrList, 14100);
    SInt16 id = 0;
    ResType type = 0;
    Str255 name;
    GetResInfo(list, &id, &type, name);
    EXPECT_EQ(id, 14100);
    EXPECT_EQ(type, kStrList);
    EXPECT_EQ(p2s(name), "Built-in function names");
    EXPECT_EQ(GetNamedResource(kStrList, reinterpret_cast<ConstStringPtr>("\x17" "built-in function names")), list);
    EXPECT_EQ(SizeResource(list), GetHandleSize(list));
    EXPECT_EQ(GetResourceSizeOnDisk(list), GetHandleSize(list));

    SInt16 alerts = Count1Resources(FOUR_CC('A', 'L', 'R', 'T'));
    EXPECT_EQ(alerts, 11);
    EXPECT_EQ(CountResources(FOUR_CC('A', 'L', 'R', 'T')), alerts);
    SInt16 previous = -32768;
    for (SInt16 i = 1; i <= alerts; ++i) {
        Handle h = Get1IndResource(FOUR_CC('A', 'L', 'R', 'T'), i);
        ASSERT_NE(h, nullptr);
        GetResInfo(h, &id, nullptr, nullptr);
        EXPECT_GT(id, previous);
        previous = id;
    }
    EXPECT_EQ(Get1IndResource(FOUR_CC('A', 'L', 'R', 'T'), SInt16(alerts + 1)), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
}

TEST_F(Resources, ResLoadOffGivesEmptyHandlesUntilLoaded)
{
    Handle h = GetResource(kStrList, 2468);
    ASSERT_NE(h, nullptr);
    ReleaseResource(h);
    SetResLoad(false);
    h = GetResource(kStrList, 2468);
    SetResLoad(true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, nullptr);
    LoadResource(h);
    ASSERT_NE(*h, nullptr);
    EXPECT_GT(be16(h, 0), 0);
}

// --- Several open files ---

TEST_F(Resources, LaterFilesComeFirstInTheChain)
{
    std::string path = compile("extra", R"(
resource 'STR#' 1000 "override"
    item 1 "first"
    item 3 "third"
end
resource 'STR ' 7 "greeting" purgeable
    pstr "hello"
end
)");
    SInt16 app_lists = Count1Resources(kStrList);
    SInt16 extra = OpenResFilePath(path.c_str());
    ASSERT_GT(extra, 0) << ResError();
    EXPECT_EQ(CurResFile(), extra);
    EXPECT_EQ(ind_string(1000, 1), "first");
    EXPECT_EQ(ind_string(1000, 2), "");
    EXPECT_EQ(ind_string(1000, 3), "third");
    StringHandle s = GetString(7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(p2s(*s), "hello");
    EXPECT_EQ(GetResAttrs(reinterpret_cast<Handle>(s)), 32);
    EXPECT_EQ(HomeResFile(reinterpret_cast<Handle>(s)), extra);
    EXPECT_EQ(Get1Resource(kStrList, 14100), nullptr);                 // not in the extra file
    EXPECT_NE(GetResource(kStrList, 14100), nullptr);                  // found further down
    EXPECT_EQ(Count1Resources(kStrList), 1);
    EXPECT_EQ(CountResources(kStrList), app_lists); // its list 1000 hides the program's
    EXPECT_EQ(OpenResFilePath(path.c_str()), extra); // opening it again answers the same file
    Str255 counted;
    string_to_pstring(path, counted);
    EXPECT_EQ(OpenResFile(counted), extra);

    UseResFile(app);
    EXPECT_NE(ind_string(1000, 1), "first");
    EXPECT_EQ(GetString(7), nullptr);
    UseResFile(extra);
    CloseResFile(extra);
    EXPECT_EQ(CurResFile(), app);
    EXPECT_NE(ind_string(1000, 1), "first");
    UseResFile(extra);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), app);
}

TEST_F(Resources, EnvironmentNamesTheProgramsResourceFile)
{
    std::string path = compile("env", "resource 'STR ' 9\n    pstr \"from the environment\"\nend\n");
    std::string file = temp_folder() + "/VAVIDED.RSR";
    ASSERT_EQ(std::rename(path.c_str(), file.c_str()), 0);
    CloseResFile(app);
    EXPECT_EQ(CurResFile(), -1);
    for (const std::string &value : {file, temp_folder()}) { // the file itself, or its folder
        setenv("QUOREL_RESOURCES", value.c_str(), 1);
        SInt16 ref = InitResources();
        ASSERT_GT(ref, 0) << value;
        StringHandle s = GetString(9);
        ASSERT_NE(s, nullptr) << value;
        EXPECT_EQ(p2s(*s), "from the environment");
        CloseResFile(ref);
    }
    setenv("QUOREL_RESOURCES", (temp_folder() + "/missing").c_str(), 1);
    EXPECT_EQ(InitResources(), -1);
    EXPECT_EQ(ResError(), fnfErr);
    unsetenv("QUOREL_RESOURCES");
    app = InitResources();
    EXPECT_GT(app, 0);
    EXPECT_NE(GetResource(kStrList, 14100), nullptr);
}

// --- Damaged files ---

void put32(std::string &file, size_t at, UInt32 v)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = char(v >> (24 - 8 * i));
}

TEST_F(Resources, DamagedFilesAreRefused)
{
    std::string good = read_file(compile("good", R"(
resource 'STR ' 1 "one"
    pstr "one"
end
resource 'STR ' 2 "two"
    pstr "two"
end
)"));
    ASSERT_EQ(good.size(), 32u + 40u + 8u + 8u); // header, two entries, names, data
    struct Damage {
        const char *what;
        std::string bytes;
    };
    std::vector<Damage> cases;
    for (size_t cut : {size_t(0), size_t(10), size_t(31), size_t(50), size_t(80), good.size() - 1})
        cases.push_back({"truncated", good.substr(0, cut)});
    auto patched = [&](size_t at, UInt32 v) {
        std::string b = good;
        put32(b, at, v);
        return b;
    };
    cases.push_back({"magic", patched(0, FOUR_CC('Q', 'R', 'S', 'X'))});
    cases.push_back({"version", patched(4, 0x00020000)});
    cases.push_back({"count beyond the file", patched(8, 1000)});
    cases.push_back({"count wraps", patched(8, 0xFFFFFFFF)});
    cases.push_back({"index inside the header", patched(12, 4)});
    cases.push_back({"name area beyond the file", patched(20, 0xFFFFFFF0)});
    cases.push_back({"data area beyond the file", patched(28, 13)});
    cases.push_back({"data offset out of range", patched(32 + 12, 12)});
    cases.push_back({"data length out of range", patched(32 + 16, 0xFFFFFFFE)});
    cases.push_back({"name offset out of range", patched(32 + 8, 8)});
    cases.push_back({"name length past its area", patched(32 + 20 + 8, 7)});
    cases.push_back({"duplicate id", [&] {
                         std::string b = good;
                         b[32 + 20 + 5] = 1; // the second entry's id becomes 1
                         return b;
                     }()});
    for (const Damage &d : cases) {
        std::string path = temp_folder() + "/damaged.rsr";
        write_file(path, d.bytes);
        EXPECT_EQ(OpenResFilePath(path.c_str()), -1) << d.what;
        EXPECT_EQ(ResError(), mapReadErr) << d.what;
        EXPECT_EQ(CurResFile(), app) << d.what;
    }
    EXPECT_EQ(OpenResFilePath((temp_folder() + "/no such file.rsr").c_str()), -1);
    EXPECT_EQ(ResError(), fnfErr);

    // The undamaged file opens, and a too-short 'STR#' answers empty items rather than reading on.
    std::string path = compile("short", "resource 'STR#' 5\n    u16 3\n    pstr \"a\"\n    u8 200\nend\n");
    SInt16 ref = OpenResFilePath(path.c_str());
    ASSERT_GT(ref, 0);
    EXPECT_EQ(ind_string(5, 1), "a");
    EXPECT_EQ(ind_string(5, 2), "");
    EXPECT_EQ(ind_string(5, 3), "");
    CloseResFile(ref);
}

// Every single-byte change of a small file either is refused or opens a file whose resources all
// read back within bounds (the sanitizers catch any read past the data).
TEST_F(Resources, NoByteChangeLeadsToAReadOutOfBounds)
{
    std::string good = read_file(compile("flip", R"(
resource 'STR#' 3 "list"
    item 1 "alpha"
    item 2 "beta"
end
resource 'SIN ' 1000
    i16 0 175 349
end
resource 'vers' 1
    u8 8 0 0x80 0
    u16 0
    pstr "8"
end
)"));
    std::string path = temp_folder() + "/flipped.rsr";
    int opened = 0;
    for (size_t at = 0; at < good.size(); ++at)
        for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = char(value);
            write_file(path, bytes);
            SInt16 ref = OpenResFilePath(path.c_str());
            if (ref < 0) {
                EXPECT_EQ(CurResFile(), app);
                continue;
            }
            ++opened;
            for (ResType type : {kStrList, FOUR_CC('S', 'I', 'N', ' '), FOUR_CC('v', 'e', 'r', 's')})
                for (SInt16 i = 1; i <= Count1Resources(type); ++i) {
                    Handle h = Get1IndResource(type, i);
                    ASSERT_NE(h, nullptr);
                    EXPECT_EQ(GetHandleSize(h), SizeResource(h));
                    SInt16 id;
                    GetResInfo(h, &id, nullptr, nullptr);
                    for (SInt16 item = 1; type == kStrList && item <= 3; ++item)
                        ind_string(id, item);
                }
            CloseResFile(ref);
            EXPECT_EQ(CurResFile(), app);
        }
    EXPECT_GT(opened, 0); // changes inside the data still open
}

// --- The resource compiler ---

TEST(Rescomp, RefusesBadSourcesWithTheirLine)
{
    struct Case {
        std::string source;
        int line;
        const char *message;
    } cases[] = {
        {"resource 'STR ' 1\n    pstr \"a\"\n    bogus 3\nend\n", 3, "unknown field 'bogus'"},
        {"resource 'ABC' 1\nend\n", 1, "expected: resource"},
        {"resource 'DATA' 70000\nend\n", 1, "resource id 70000 is outside"},
        {"resource 'DATA' 1\n    i16 40000\nend\n", 2, "i16 value 40000 is outside"},
        {"resource 'DATA' 1\n    u8 -1\nend\n", 2, "u8 value -1"},
        {"resource 'DATA' 1\n    pstr \"open\nend\n", 2, "text not closed"},
        {"resource 'DATA' 1\n    pstr \"bad \\q\"\nend\n", 2, "unknown escape"},
        {"resource 'DATA' 1\n    chars \"\xE2\x82\xAA\"\nend\n", 2, "no Mac Roman form"},
        {"resource 'DATA' 1\n    hex 0a1\nend\n", 2, "even number"},
        {"resource 'DATA' 1\n    rect 1 2 3\nend\n", 2, "rect TOP LEFT BOTTOM RIGHT"},
        {"resource 'DATA' 1\n    list u8\n    u8 1\n    end\nend\n", 3, "must follow an 'entry'"},
        {"resource 'DATA' 1\n    entry\nend\n", 2, "'entry' outside a list"},
        {"resource 'STR#' 1\n    item 1 \"a\"\n    item 1 \"b\"\nend\n", 3, "item 1 given twice"},
        {"resource 'STR#' 1\n    item 0 \"a\"\nend\n", 2, "item number 0"},
        {"resource 'STR ' 1\n    item 1 \"a\"\nend\n", 2, "belong to 'STR#'"},
        {"resource 'DATA' 1 sticky\nend\n", 1, "unknown resource attribute 'sticky'"},
        {"resource 'DATA' 1\n    u8 1\n", 2, "missing 'end'"},
        {"resource 'DATA' 1\nresource 'DATA' 2\nend\n", 2, "missing 'end'"},
        {"u8 1\n", 1, "expected 'resource'"},
        {"resource 'DATA' 1\n    u16 12x\nend\n", 2, "expected a number, not '12x'"},
        {"resource 'DATA' 1\n    list u8 -1\n    end\nend\n", 3, "list count -1"},
        {("resource 'STR#' 1\n    item 1 \"" + std::string(256, 'x') + "\"\nend\n"), 2, "at most 255"},
        {("resource 'DATA' 1\n    pstr \"" + std::string(300, 'x') + "\"\nend\n"), 2, "at most 255"},
        {"resource 'DATA' 1\n    ostype 'abc'\nend\n", 2, "exactly four characters"},
        {"resource 'DATA' 1\n    file \"no such file\"\nend\n", 2, "cannot read"},
        {"resource 'DATA' 1\n    cstr \"a\\0b\"\nend\n", 2, "cannot hold \\0"},
        {"resource 'STR#' 1\n    item 1 \"a\"\n    u8 1\nend\n", 1, "either 'item' lines or fields"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string src = temp_folder() + "/bad" + std::to_string(n++) + ".r";
        std::string out = temp_folder() + "/bad.rsr";
        std::remove(out.c_str());
        write_file(src, c.source);
        std::string errors;
        EXPECT_EQ(run_rescomp(out, {src}, &errors), 1) << c.source;
        std::string where = src + ":" + std::to_string(c.line) + ": error: ";
        EXPECT_NE(errors.find(where), std::string::npos) << "expected " << where << " in: " << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << "expected '" << c.message << "' in: " << errors;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output after an error: " << c.source;
    }
}

TEST(Rescomp, RefusesTheSameTypeAndIdTwiceAcrossSources)
{
    std::string a = temp_folder() + "/dup_a.r", b = temp_folder() + "/dup_b.r";
    write_file(a, "resource 'STR ' 5\n    pstr \"a\"\nend\n");
    write_file(b, "# another file\nresource 'STR ' 5\n    pstr \"b\"\nend\n");
    std::string errors;
    EXPECT_EQ(run_rescomp(temp_folder() + "/dup.rsr", {a, b}, &errors), 1);
    EXPECT_NE(errors.find(b + ":2: error: resource 'STR ' 5 is already defined at " + a + ":1"), std::string::npos)
        << errors;
}

TEST(Rescomp, FieldsAreLaidDownBigEndian)
{
    std::string src = temp_folder() + "/fields2.r";
    write_file(src, "resource 'DATA' -3 \"fields\" locked preload\n"
                    "    i8 -1\n    u8 0x7f\n    i16 -2 258\n    u32 0x01020304\n    ostype 'ab c'\n"
                    "    pstr \"Caf\xC3\xA9 \xE2\x89\xA4\"\n    align 4\n    cstr \"z\"\n    rect 1 2 3 4\n"
                    "    list u16 1\n      entry\n        u8 9\n      entry\n        u8 8\n    end\n"
                    "    hex 00ff 10\nend\n");
    std::string out = temp_folder() + "/fields2.rsr";
    std::string errors;
    ASSERT_EQ(run_rescomp(out, {src}, &errors), 0) << errors;
    SInt16 ref = OpenResFilePath(out.c_str());
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(FOUR_CC('D', 'A', 'T', 'A'), -3);
    ASSERT_NE(h, nullptr);
    const unsigned char expected[] = {0xFF, 0x7F, 0xFF, 0xFE, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 'a', 'b', ' ', 'c',
                                      6, 'C', 'a', 'f', 0x8E, ' ', 0xB2, 0, 0, 0, 'z', 0, 0, 1, 0, 2, 0, 3, 0, 4,
                                      0, 3, 9, 8, 0x00, 0xFF, 0x10};
    ASSERT_EQ(GetHandleSize(h), Size(sizeof expected));
    EXPECT_EQ(std::memcmp(*h, expected, sizeof expected), 0);
    EXPECT_EQ(GetResAttrs(h), resLocked | resPreload);
    CloseResFile(ref);
}

} // namespace
