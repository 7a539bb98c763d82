// The places of a table page's parts, the number formats that tables and value displays share,
// and the report step a run gives a page.
#include "diagram/drawing/number_text.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_rows.h"
#include "output/text/table_text.h"
#include "output/text/value_text.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every side has to match exactly, so two empty rectangles at different places count as different.
bool same(const Rect &a, const Rect &b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Prints top, left, bottom, right, the order the Rect initialisers below use, so a failure message
// can be held directly against the expected value.
std::string text_of(const Rect &r)
{
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}

// A page without a pad, laid out in a 400 x 300 rectangle at (10, 20).
class Table_Layout : public ::testing::Test {
protected:
    // The defaults from init_table_record carry the expectations below, among them a label width
    // of 100 and a column width of 60. The time_down flag is set after them: 1 makes the report
    // rows run down and the variables across, and a test that wants the other direction sets it to
    // 0 itself.
    void SetUp() override
    {
        page = NewHandleClear(sizeof(Table_Type));
        init_table_record(table(), nullptr);
        table_time_down(table()) = 1;
        set_table_draw_target(page, &pad);
    }
    void TearDown() override
    {
        set_table_draw_target(page, nullptr);
        // The column handle hangs from the record inside the page, so it has to go before the page
        // does. Tests that add no columns leave it null.
        if (table_columns(table()))
            DisposeHandle(table_columns(table()));
        DisposeHandle(page);
    }
    Table_Type &table() { return table_of(page); }
    // Call this once per test: it overwrites the column handle without disposing of an earlier
    // one. The count is set last, when the records it covers are initialised.
    void add_columns(SInt16 n)
    {
        table_columns(table()) = NewHandleClear(Size(n) * Size(sizeof(Table_Var_Type)));
        for (SInt16 i = 0; i < n; ++i)
            init_table_column(table_column(table(), i));
        table_column_count(table()) = n;
    }
    const Rect pad{10, 20, 310, 420};
    Handle page = nullptr;
};

TEST_F(Table_Layout, LinesAndColumnsShareOneGridWithTheFrame)
{
    add_columns(6);
    // With 30 rows a column reaches from the top of the heading line, 28, to 46 + 30 * 18 = 586.
    // That is below the page's bottom of 310, so the unclipped places show the full grid. The
    // clipped ones stop 15 pixels inside the page, at 405 across and 295 down.
    table_row_count(table()) = 30;
    // label_width 100, column_width 60; the body starts under the 18-pixel strip.
    struct Case {
        const char *what;
        Rect got, want;
    } cases[] = {
        {"heading line", table_line_rect(page, -1, false), Rect{28, 20, 46, 20 + 100 + 6 * 60}},
        {"first line shown", table_line_rect(page, 0, false), Rect{46, 20, 64, 480}},
        {"third line", table_line_rect(page, 2, false), Rect{82, 20, 100, 480}},
        {"third line clipped", table_line_rect(page, 2, true), Rect{82, 20, 100, 405}},
        {"label column", table_column_rect(page, -1, false), Rect{28, 20, 64 + 29 * 18, 120}},
        {"first column", table_column_rect(page, 0, false), Rect{28, 120, 586, 180}},
        {"second column clipped", table_column_rect(page, 1, true), Rect{28, 180, 295, 240}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(same(c.got, c.want)) << c.what << ": " << text_of(c.got) << " wanted " << text_of(c.want);

    // Scrolled to the third column and the fifth row: they take the first places.
    table_first_column(table()) = 3;
    table_first_row(table()) = 5;
    EXPECT_TRUE(same(table_column_rect(page, 2, false), Rect{28, 120, 586 - 4 * 18, 180}));
    EXPECT_TRUE(same(table_column_rect(page, 3, false), Rect{28, 180, 514, 240}));
    // Only the width is checked: a column to the left of the first one shown collapses to nothing,
    // whereas a line scrolled away gets the place of the heading line.
    EXPECT_EQ(table_column_rect(page, 1, false).right, table_column_rect(page, 1, false).left) << "scrolled away";
    EXPECT_TRUE(same(table_line_rect(page, 4, false), Rect{46, 20, 64, 20 + 100 + 4 * 60}));
    EXPECT_TRUE(same(table_line_rect(page, 1, false), table_line_rect(page, -1, false))) << "a line scrolled away";

    // Across, the lines are the variables and the columns the report rows; both still count from
    // first_row and first_column.
    table_time_down(table()) = 0;
    // The first column, 3, now skips report rows: 30 - 3 + 1 = 28 of them remain, so the line ends
    // at 120 + 28 * 60 = 1800.
    EXPECT_TRUE(same(table_line_rect(page, 4, false), Rect{46, 20, 64, SInt16(20 + 100 + (30 - 3 + 1) * 60)}));
    // The first row, 5, now skips variables. Two of the six remain, and with the heading line the
    // column is three lines high, from 28 to 82.
    EXPECT_TRUE(same(table_column_rect(page, 2, false), Rect{28, 120, SInt16(28 + 18 * (6 - 5 + 1) + 18), 180}));
    table_time_down(table()) = 1;

    // A cell is the meeting of its column and its line.
    Rect cell;
    // Cell positions are places on the screen, with 0 for the labels and headings. They ignore the
    // scroll still in force here: position 2 across and 1 down is the second column shown in the
    // first line shown.
    ASSERT_TRUE(table_cell_rect(page, 2, 1, &cell));
    EXPECT_TRUE(same(cell, Rect{46, 180, 64, 240}));
}

TEST_F(Table_Layout, VisibleCountsButtonsAndTheSmallestPage)
{
    // The quotient is cut to a whole number before the addition: 266 / 18 gives 14, so 15 rows.
    EXPECT_EQ(visible_table_rows(page), (300 - 34) / 18 + 1);
    // Here 284 / 60 gives 4, so 6 columns, which leaves room for ones that are only partly in
    // view.
    EXPECT_EQ(visible_table_columns(page), (400 - 16 - 100) / 60 + 2);
    struct Case {
        // The buttons keep their distance from the right edge of the page, here 420. Buttons 6 and
        // 1 share one place, and a number without a place on this page, such as 3, gives an empty
        // rectangle.
        SInt16 button;
        Rect want;
    } cases[] = {
        {2, Rect{11, 420 - 85, 27, 420 - 69}},
        {7, Rect{11, 420 - 50, 27, 420 - 34}},
        {6, Rect{11, 420 - 32, 27, 420 - 16}},
        {1, Rect{11, 420 - 32, 27, 420 - 16}},
        {5, Rect{16, 420 - 68, 26, 420 - 52}},
        {3, Rect{0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(same(table_button_rect(page, c.button), c.want)) << "button " << c.button;

    EXPECT_TRUE(table_page_big_enough(page));
    // The right edge is 196, so the width is 176 where 100 + 60 + 17 = 177 is the least that
    // passes.
    const Rect narrow{10, 20, 310, SInt16(20 + 100 + 60 + 17 - 1)};
    set_table_draw_target(page, &narrow);
    EXPECT_FALSE(table_page_big_enough(page)) << "one pixel narrower than label + column + 17";
    // The width is ample again and the height is 99 - 10 = 89, so only the height can fail the
    // page.
    const Rect low{10, 20, 99, 420};
    set_table_draw_target(page, &low);
    EXPECT_FALSE(table_page_big_enough(page)) << "under 90 pixels high";
}

TEST_F(Table_Layout, ScrollRangesPullTheFirstColumnBack)
{
    add_columns(4);
    table_row_count(table()) = 1;
    table_first_column(table()) = 7;
    // Setting the ranges also corrects the stored position: 7 is past the last of four columns and
    // is pulled back to 4.
    set_table_scroll_ranges(page);
    EXPECT_EQ(table_first_column(table()), 4);

    // Turning the table swaps the roles, so now the first row is limited by the number of columns,
    // four, and not by the row count of 1.
    table_time_down(table()) = 0;
    table_first_row(table()) = 9;
    set_table_scroll_ranges(page);
    EXPECT_EQ(table_first_row(table()), 4) << "across, the variables run down";
}

TEST_F(Table_Layout, ClearingColumnsTakesTheSelectedOnesExceptOnAMultiRunPage)
{
    add_columns(3);
    // The selected columns lie on either side of the unselected one, so the survivor has to move
    // from index 1 to index 0 when they go.
    column_selected(table_column(table(), 0)) = 1;
    column_selected(table_column(table(), 2)) = 1;
    table_multi_run(table()) = 1;
    clear_table_columns(page);
    EXPECT_EQ(table_column_count(table()), 3) << "a multi-run page keeps its columns";
    table_multi_run(table()) = 0;
    // A value of 1 identifies the survivor after the move; the count alone would not show which
    // column was kept.
    column_decimals(table_column(table(), 1)) = 1; // marks the unselected column
    clear_table_columns(page);
    ASSERT_EQ(table_column_count(table()), 1);
    EXPECT_EQ(column_decimals(table_column(table(), 0)), 1);
}

TEST_F(Table_Layout, PrecisionCodeThreeIsSixDecimalsForCellsAndFromDtForTimes)
{
    ASSERT_GT(InitResources(), 0);
    add_columns(1);
    column_decimals(table_column(table(), 0)) = kPrecisionAuto;
    column_number_style(table_column(table(), 0)) = 0;
    table_time_decimals(table()) = kPrecisionAuto;
    // A step of 0.25 needs two decimals, and the automatic precision of the time labels takes its
    // number of decimals from that. The value cell ignores the step and gets six.
    table_dt(table()) = 0.25;
    char text[kValueTextSize];
    table_number_text(text, page, 0, 12.5);
    EXPECT_STREQ(text, "12.500000");
    // Column -1 asks for a time label. A time below one is written without a leading zero.
    table_number_text(text, page, -1, 0.25);
    EXPECT_STREQ(text, ".25");
    table_number_text(text, page, -1, 3.5);
    EXPECT_STREQ(text, "3.50");
}

// --- Number formats ---

class Number_Formats : public ::testing::Test {
protected:
    // The number format is shared by the whole program, so the default goes back after each test;
    // otherwise the marks of one test would change the texts of the next.
    void TearDown() override { set_number_format(Number_Format{}); }
    static std::string grouped(std::string s)
    {
        // The text is changed in place, and the parameter is a copy, so the caller's string stays
        // as it was.
        group_thousands(&s);
        return s;
    }
    static std::string currency(std::string s, size_t *answer = nullptr)
    {
        // The returned count is handed out only on request, since most checks look at the text
        // alone.
        const size_t n = format_currency(&s);
        if (answer)
            *answer = n;
        return s;
    }
};

TEST_F(Number_Formats, ThousandsSeparatorsGoIntoTheWholePartOnly)
{
    // Grouping counts digits back from the end of the whole part. A minus sign is no digit, so
    // "-12" stays as it is, and the exponent form has a single digit before its point and passes
    // unchanged.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"999", "999"},         {"-12", "-12"},           {"1000", "1,000"},
        {"12345.678", "12,345.678"}, {"-1234567.5", "-1,234,567.5"}, {"1.234560e+05", "1.234560e+05"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grouped(c.in), c.out) << c.in;
    // The comma in "1234567,5" ends the whole part just as a point would, so the digit after it is
    // not counted into a group.
    Number_Format dots;
    dots.thousands = '.';
    set_number_format(dots);
    EXPECT_EQ(grouped("1234567,5"), "1.234.567,5");
}

TEST_F(Number_Formats, CurrencyFollowsTheRecordsSymbolPlaceAndSign)
{
    size_t answer = 99;
    EXPECT_EQ(currency("", &answer), "");
    EXPECT_EQ(answer, 0u) << "an empty text";

    Number_Format dm;
    dm.thousands = ',';
    dm.currency[0] = 'D';
    dm.currency[1] = 'M';
    dm.currency[2] = 0;
    dm.currency_format = 0; // trailing, parentheses for negatives
    set_number_format(dm);
    EXPECT_EQ(currency("5", &answer), "5DM");
    // "5DM" has three characters, so the answer is 4; an empty text is the exception and gives 0,
    // not 1.
    EXPECT_EQ(answer, 4u) << "the length plus one";
    EXPECT_EQ(currency("-1234.50"), "(1,234.50DM)") << "the thousands are grouped first";

    Number_Format dollar;
    // The symbol is left at the default, a dollar sign. With the minus flag the sign stands before
    // the symbol, and no parentheses are used.
    dollar.currency_format = kCurrencyLeads | kCurrencyMinusSign;
    set_number_format(dollar);
    EXPECT_EQ(currency("-5"), "-$5");
    EXPECT_EQ(currency("1234.5"), "$1,234.5");
}

TEST_F(Number_Formats, TableCellsGroupCurrencyAndAddPercent)
{
    Handle page = NewHandleClear(sizeof(Table_Type));
    init_table_record(table_of(page), nullptr);
    table_columns(table_of(page)) = NewHandleClear(sizeof(Table_Var_Type));
    table_column_count(table_of(page)) = 1;
    Table_Var_Type &c = table_column(table_of(page), 0);
    init_table_column(c);
    Number_Format dollar;
    dollar.currency_format = kCurrencyLeads; // parentheses for negatives
    set_number_format(dollar);
    struct Case {
        // Style 1 is currency, 2 percent, 3 thousands groups and 0 plain digits. Percent only
        // appends the sign and does not multiply by 100: 12.5 becomes "12.50%". The two decimals
        // in every text come from the column's default precision.
        SInt16 style;
        double value;
        const char *text;
    } cases[] = {
        {1, -1234.5, "($1,234.50)"}, {1, 5, "$5.00"}, {2, 12.5, "12.50%"}, {3, -1234567.5, "-1,234,567.50"}, {0, 1234.5, "1234.50"},
    };
    for (const Case &k : cases) {
        column_number_style(table_column(table_of(page), 0)) = k.style;
        char text[kValueTextSize];
        table_number_text(text, page, 0, k.value);
        EXPECT_STREQ(text, k.text) << "style " << k.style;
    }
    DisposeHandle(table_columns(table_of(page)));
    DisposeHandle(page);
}

TEST(Report_Step, ComesFromTheIntervalOverDtAndStaysInRange)
{
    // 2.5 / 1 gives 3 where cutting off would give 2. Results below one are raised to 1, as for
    // 2.5 / 10 or an interval of 0, and 1e9 / 0.001 is held at 32767, the largest SInt16, instead
    // of overflowing.
    struct Case {
        double interval, dt;
        SInt16 step;
    } cases[] = {
        {2.5, 1, 3}, {2.5, 10, 1}, {1, 0.5, 2}, {1, 1, 1}, {1e9, 0.001, 32767}, {0, 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(table_report_step_for(c.interval, c.dt), c.step) << c.interval << " / " << c.dt;
}

} // namespace
