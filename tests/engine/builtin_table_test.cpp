/*
 * Checks the table of built-in functions against a literal list of flags and argument ranges, then
 * the lookups from entry to name and from name to entry, with keywords numbered separately. The
 * fixture installs a small model before each test and afterwards clears both it and the string
 * list source. Names and the random seed are taken up by init_builtin_functions, so a test that
 * changes the list source or the ticks calls it again before looking. The last test does without
 * the fixture and loads the names from resources.
 */
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Flags (S stateful, W branch warning, N names, F flows, A arrays) and arguments of each entry,
// "any" for no maximum.
const char *const kExpected[kBuiltinCount] = {
    "- 1 any", "- 1 any", "- 1 any", "- 1 any", "- 1 1", "- 1 1", "- 1 1", "- 1 1", "- 1 1", "- 1 1",
    "- 1 1", "- 0 0", "- 1 1", "- 1 1", "- 1 1", "- 1 1", "S 2 2", "S 1 3", "- 1 2", "SW 2 2",
    "- 0 0", "- 0 0", "- 0 0", "- 0 0", "SW 2 3", "- 1 1", "- 2 2", "- 1 2", "S 2 3", "S 2 3",
    "SW 2 3", "SW 2 3", "SW 3 4", "N 1 1", "SW 3 4", "SW 2 3", "SW 2 3", "- 4 4", "- 4 4", "- 4 4",
    "N 1 1", "N 2 2", "- 2 2", "- 2 2", "- 2 2", "N 1 1", "S 1 2", "S 1 2", "S 1 2", "SWN 3 any",
    "SW 3 3", "N 1 1", "N 1 1", "- 0 0", "N 1 1", "S 2 2", "NF 1 3", "SWNF 1 2", "NF 1 3", "NF 1 3",
    "NF 1 3", "NF 1 3", "NF 1 2", "- 1 1", "- 1 1", "- 0 0", "A 1 any", "A 1 any", "A 1 any", "N 1 2",
};

// Writes an entry in the notation of kExpected, so one string comparison covers all its
// properties. The letters are appended in the fixed order S, W, N, F, A: a stateful entry with a
// branch warning and 2 to 3 arguments gives "SW 2 3".
std::string describe(const Builtin_Entry &e)
{
    std::string flags;
    if (e.stateful) flags += 'S';
    if (e.branch_warning) flags += 'W';
    if (e.takes_names) flags += 'N';
    if (e.takes_flows) flags += 'F';
    if (e.takes_arrays) flags += 'A';
    if (flags.empty()) flags = "-";
    std::string max = e.max_args == kUnlimitedArgs ? "any" : std::to_string(e.max_args);
    return flags + " " + std::to_string(e.min_args) + " " + max;
}

class BuiltinTable : public ::testing::Test {
protected:
    void SetUp() override { install_small_model(); }
    void TearDown() override
    {
        clear_small_model();
        // The list source is global; dropping it here keeps the altered names of duplicate_names
        // out of later tests.
        set_string_list_source(nullptr);
    }
};

TEST_F(BuiltinTable, FlagsAndArgumentCountsOfAllSeventyEntries)
{
    for (short n = 0; n < kBuiltinCount; ++n) {
        const Builtin_Entry *e = builtin_entry(n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(describe(*e), kExpected[n]) << "entry " << n;
    }
    // Valid entries run from 0 to 69, so these are the nearest indices outside on either side.
    EXPECT_EQ(builtin_entry(-1), nullptr);
    EXPECT_EQ(builtin_entry(70), nullptr);
}

TEST_F(BuiltinTable, NamesComeFromTheListInEntryOrder)
{
    for (short n = 0; n < kBuiltinCount; ++n) {
        EXPECT_STREQ(builtin_name(n), test_builtin_name(n));
        EXPECT_EQ(builtin_index(test_builtin_name(n)), n);
    }
    EXPECT_EQ(builtin_index("delay"), 24); // letter case is ignored, as for keywords
    EXPECT_EQ(builtin_index("NOSUCH"), -1);
    EXPECT_EQ(keyword_index("then"), 1);
    EXPECT_EQ(keyword_index("NOT"), 5);
    EXPECT_EQ(keyword_index("SUM"), -1);
}

// A list source that changes one name and passes the other requests on. Items count from 1 and
// entries from 0, hence item 31 for entry 30.
bool duplicate_names(short list, short item, Str255 out)
{
    if (list == 14100 && item == 31) { // entry 30 named like entry 4
        CopyCToPStr("ABS", out);
        return true;
    }
    return test_string_list_source(list, item, out);
}

TEST_F(BuiltinTable, ANameListedTwiceResolvesToTheLowerEntry)
{
    set_string_list_source(duplicate_names);
    init_builtin_functions();
    EXPECT_EQ(builtin_index("ABS"), 4);
    EXPECT_STREQ(builtin_name(30), "ABS");
}

TEST_F(BuiltinTable, InitialisationSeedsTheSharedGeneratorFromTheTicks)
{
    set_test_ticks(12345);
    init_builtin_functions();
    EXPECT_EQ(builtin_random_seed(), 12345.0);
    // The mismatch check above does not end the test, so the fixed ticks are removed even when it
    // fails.
    use_real_clock();
}

} // namespace

namespace {

TEST(BuiltinTableResources, NamesAndKeywordsLoadFromTheResourceFile)
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    // Without a source function the names have to come from the resources just opened.
    set_string_list_source(nullptr);
    init_builtin_functions();
    for (short n = 0; n < kBuiltinCount; ++n)
        EXPECT_STREQ(builtin_name(n), test_builtin_name(n)) << "entry " << n;
    EXPECT_EQ(keyword_index("IF"), 0);
    EXPECT_EQ(keyword_index("ELSE"), 2);
    EXPECT_EQ(keyword_index("NOT"), 5);
    char text[140];
    EXPECT_TRUE(get_string_list_text(1000, 1, text, sizeof text));
    EXPECT_NE(std::strstr(text, "%s"), nullptr);
}

} // namespace
