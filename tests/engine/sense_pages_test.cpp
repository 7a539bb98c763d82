// The summary pages' scrolling arithmetic and the clearing of the graphs and tables bound to a
// page.
#include "engine/sensitivity/sense_pages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The last three arguments are the line step 12, the page step 40 and the largest offset 100. A
// button or page moves the offset by its step and the result is held within 0 to 100: 30 - 12
// gives 18, 95 + 12 gives 107 and stops at 100, 10 + 40 gives 50. The thumb part leaves the offset
// as it is.
TEST(SensePages, ScrollOffsetsStayWithinTheBar)
{
    struct Case {
        SInt16 offset, part, expected;
    } cases[] = {
        {0, inUpButton, 0},     {12, inUpButton, 0},       {30, inUpButton, 18},
        {30, inDownButton, 42}, {95, inDownButton, 100},   {100, inDownButton, 100},
        {30, inPageUp, 0},      {80, inPageUp, 40},        {10, inPageDown, 50},
        {90, inPageDown, 100},  {30, inThumb, 30},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sense_scroll_offset(c.offset, c.part, 12, 40, 100), c.expected) << c.offset << " part " << c.part;
    // 5 + 20 would exceed the maximum of -3, yet the result is 0, so the lower bound wins over a
    // negative maximum.
    EXPECT_EQ(sense_scroll_offset(5, inDownButton, 20, 40, -3), 0) << "a bar without range keeps the view at 0";
}

TEST(SensePages, ClearingAPageReachesGraphsThenTables)
{
    // Static storage lets the captureless lambdas below name the list; it outlives the test body,
    // so it is emptied before use.
    static std::vector<std::pair<char, SInt16>> calls;
    calls.clear();
    sense_page_hooks().clear_graph_sensitivity_runs = [](SInt16 page) { calls.push_back({'g', page}); };
    sense_page_hooks().clear_table_sensitivity_runs = [](SInt16 page) { calls.push_back({'t', page}); };
    clear_sense_graphs_and_tables(2);
    // The hooks are emptied before the second call, so page 3 must leave no entry in the list and
    // the recording lambdas do not stay installed for later tests.
    sense_page_hooks() = Sense_Page_Hooks{};
    clear_sense_graphs_and_tables(3); // nothing to reach: nothing happens
    EXPECT_EQ(calls, (std::vector<std::pair<char, SInt16>>{{'g', 2}, {'t', 2}}));
}

} // namespace
