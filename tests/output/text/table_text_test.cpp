/*
 * Checks how a table page is turned into text: numbers, time labels, headings and single cells
 * first, then the whole page or its selection, and last the copy to the clipboard. No model is
 * run. The fixture writes stored runs, columns and the row count straight into the records, so a
 * test knows the values behind each text. The row count must be set by hand after the columns are
 * added, because the labels and cells depend on it.
 */
#include "output/text/table_text.h"

#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/text/value_text.h"
#include "store/containers/bitset.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A table page of its own model: variables with stored runs, columns on them, times from the
// page's start, DT and report step. The run is stopped.
class Table_Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        model = new_simulation_model();
        // The model is made current first, since set_run_times and create_entity take no model and
        // work on the current one.
        set_simulation_model(model);
        set_run_times(0, 10, 1);
        page = NewHandleClear(sizeof(Table_Type));
        init_table_record(table(), nullptr);
        table_time_base(table()) = 6; // years
        table_report_flags(table()) = 0;
    }
    void TearDown() override
    {
        // The columns and the set of selected rows are allocated apart from the page, and the
        // page's record holds the references to them, so they go before it. The model stops being
        // current before it is disposed, which leaves no reference to freed memory.
        if (table_columns(table()))
            DisposeHandle(table_columns(table()));
        if (table_selected_rows(table()))
            bitset_dispose(table_selected_rows(table()));
        DisposeHandle(page);
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
    }
    Table_Type &table() { return table_of(page); }
    // Each inner list becomes one stored run with its own block of doubles. The point count is
    // kept once for the variable, not per run, so the last list decides it: runs of 6 and 3 values
    // leave a count of 3.
    SInt16 add_variable(const char *name, char kind, const std::vector<std::vector<double>> &runs)
    {
        const SInt16 e = create_entity(UInt8(kind), true);
        Entity_Handle h = entity_at(e);
        set_entity_name(h, name, SInt16(std::strlen(name)));
        (*h)->run_histories = NewHandleClear(Size(runs.size() * sizeof(run_handle)));
        (*h)->history_count = SInt16(runs.size());
        (*h)->defined = 1;
        for (size_t r = 0; r < runs.size(); ++r) {
            Handle data = NewHandle(Size(runs[r].size() * sizeof(double)));
            std::memcpy(*data, runs[r].data(), runs[r].size() * sizeof(double));
            reinterpret_cast<run_handle *>(*(*h)->run_histories)[r].data = data;
            (*h)->history_capacity = (*h)->stored_point_count = SInt16(runs[r].size());
        }
        return e;
    }
    // The first column allocates the block and later ones grow it by one record. The reference to
    // the new column is taken after the resize, which may move the block, and init_table_column
    // fills the record because grown memory is not cleared.
    SInt16 add_column(SInt16 entity, SInt16 run, SInt16 values)
    {
        Table_Type &t = table();
        const SInt16 n = table_column_count(t);
        if (!table_columns(t))
            table_columns(t) = NewHandleClear(sizeof(Table_Var_Type));
        else
            SetHandleSize(table_columns(t), Size(n + 1) * Size(sizeof(Table_Var_Type)));
        Table_Var_Type &c = table_column(t, n);
        init_table_column(c);
        column_variable(c) = Model_Index{model, entity};
        column_run(c) = run;
        column_value_count(c) = values;
        column_number_style(c) = 0;
        table_column_count(t) = SInt16(n + 1);
        return n;
    }
    std::string time_text(SInt16 row)
    {
        char text[kValueTextSize] = "";
        table_time_text(text, page, row);
        return text;
    }
    std::string cell(SInt16 column, SInt16 row)
    {
        // The buffer starts with a mark and a refusal is returned as "(none)", so a test can tell
        // a cell without a value from a cell whose text is empty.
        char text[kValueTextSize] = "untouched";
        return table_cell_text(text, page, column, row) ? std::string(text) : std::string("(none)");
    }
    std::string whole(bool everything, bool titles)
    {
        // The length starts at -1 so that a call which does not set it is noticed. The handle must
        // be exactly as long as the text, without a closing zero, and it belongs to the caller,
        // who disposes it.
        SInt32 length = -1;
        Handle h = table_to_text(page, &length, everything, titles);
        EXPECT_NE(h, nullptr);
        if (!h)
            return "(none)";
        std::string s(*h, size_t(length));
        EXPECT_EQ(GetHandleSize(h), length);
        DisposeHandle(h);
        return s;
    }
    // The small fixture: a stock and a converter over three report times, 0, 1 and the end.
    void make_small_table()
    {
        const SInt16 stock = add_variable("Stock_A", 's', {{1, 2.5, 4}});
        const SInt16 ratio = add_variable("Ratio", 'c', {{10, 20, 30}});
        add_column(stock, 0, 3);
        add_column(ratio, 0, 3);
        table_row_count(table()) = 3;
    }
    Simulation_Handle model = nullptr;
    Handle page = nullptr;
};

TEST_F(Table_Text, NumbersInAColumnsFormat)
{
    const SInt16 e = add_variable("Cash", 'c', {{0}});
    const SInt16 c = add_column(e, 0, 1);
    Table_Var_Type &column = table_column(table(), c);
    // Style 2 adds a percent sign without multiplying, so 12.5 gives 12.50%. With code 3 a small
    // value such as 0.005 goes to exponent form, while 0 is written plainly. An infinite value
    // gives a question mark.
    struct Case {
        SInt16 decimals, style;
        double value;
        const char *expected;
    } cases[] = {
        {2, 0, 12.5, "12.50"},
        {2, 2, 12.5, "12.50%"},
        {2, 3, 1234567.891, "1,234,567.89"},
        {0, 1, 42, "$42"},
        {3, 0, 0.005, "5.000000e-03"},
        {3, 0, 0, "0.000000"},
        {2, 3, 1.0 / 0.0, "?"},
        {9, 0, 3, "3.00"}, // other codes write two decimals
    };
    for (const Case &k : cases) {
        column_decimals(column) = k.decimals;
        column_number_style(column) = k.style;
        char text[kValueTextSize];
        // The value is handed in directly; the column supplies just the format, so its stored run
        // of a single 0 plays no part.
        table_number_text(text, page, c, k.value);
        EXPECT_STREQ(text, k.expected) << k.value << " decimals " << k.decimals << " style " << k.style;
    }
}

TEST_F(Table_Text, TimeDecimalsComeFromDt)
{
    // The label is row times DT, with as many decimals as DT needs and no zero before the point: 2
    // times 0.25 is .50, and 4 times 0.25 is 1.00.
    struct Case {
        double dt;
        SInt16 row;
        const char *expected;
    } cases[] = {
        {0.25, 1, ".25"}, {0.25, 2, ".50"}, {0.25, 4, "1.00"}, {0.25, 0, ".00"},
        {0.5, 3, "1.5"},  {1, 3, "3"},      {0.1, 7, ".7"},    {0.00001, 1, ".00001"},
        {1e-7, 5, "0"}, // 1 - 1e-7 prints as "1": never a negative count of decimals
    };
    for (const Case &c : cases) {
        table_dt(table()) = c.dt;
        // A hundred rows keep the tested ones away from the last row, which would read End.
        table_row_count(table()) = 100;
        EXPECT_EQ(time_text(c.row), c.expected) << "dt " << c.dt << " row " << c.row;
    }
}

TEST_F(Table_Text, EndOfIntervalLabels)
{
    table_report_flags(table()) = kReportEndOfInterval;
    table_dt(table()) = 0.5;
    table_row_count(table()) = 5;
    // Row 0 is the start and a later row is named by the interval it closes. With DT 0.5, row 3
    // ends at 1.5 and lies in interval 1, and row 4 ends that interval.
    const std::vector<std::string> by_dt = {"Start", "0: .5", "0:  end", "1: .5", "1:  end"};
    for (SInt16 r = 0; r < 5; ++r)
        EXPECT_EQ(time_text(r), by_dt[size_t(r)]) << "row " << r;
    // With a row for two steps of 0.5, a row closes a whole interval, so the interval's number is
    // enough and the part after the colon goes.
    table_report_step(table()) = 2;
    const std::vector<std::string> by_two = {"Start", "0", "1", "2"};
    for (SInt16 r = 0; r < 4; ++r)
        EXPECT_EQ(time_text(r), by_two[size_t(r)]) << "row " << r << ", report step 2";

    table_report_flags(table()) = 0; // the last row of a finished run is the end
    table_report_step(table()) = 1;
    table_dt(table()) = 1;
    EXPECT_EQ(time_text(3), "3");
    EXPECT_EQ(time_text(4), "End");
}

TEST_F(Table_Text, CalendarLabelsNameTheMonths)
{
    set_run_time_base(4);
    table_report_flags(table()) = kReportCalendarTime;
    // Row 0 is time 1, which is January. Row 11 is time 12, and row 12 is time 13, which wraps
    // round to January.
    table_start_time(table()) = 1;
    table_row_count(table()) = 30;
    EXPECT_EQ(time_text(0), "Jan");
    EXPECT_EQ(time_text(11), "Dec");
    EXPECT_EQ(time_text(12), "Jan");
    set_run_time_base(0);
}

TEST_F(Table_Text, HeadingsAndCells)
{
    // The underscore and the return character in the name both become spaces in the heading.
    const SInt16 e = add_variable("Birth_rate\rnow", 'c', {{1000, 2000}});
    const SInt16 c = add_column(e, 0, 2);
    add_column(-1, 0, 0);
    add_column(e, 3, 2); // no such run
    table_row_count(table()) = 2;
    char text[kValueTextSize] = "untouched";
    ASSERT_TRUE(table_column_title(text, page, c));
    EXPECT_STREQ(text, "Birth rate now");
    // The scale works on both parts: the heading gets its unit, and the stored 2000 is shown as
    // 2.00.
    column_scale(table_column(table(), c)) = 1;
    ASSERT_TRUE(table_column_title(text, page, c));
    EXPECT_STREQ(text, "Birth rate now (thousands)");
    EXPECT_EQ(cell(c, 1), "2.00") << "scaled by a thousand";
    ASSERT_TRUE(table_column_title(text, page, 1));
    EXPECT_STREQ(text, "") << "a column without a variable has an empty heading";
    EXPECT_EQ(cell(1, 0), "");
    // Even a column without a variable has limits: rows 0 and 1 exist and are empty, row 2 is past
    // the row count and is refused.
    EXPECT_EQ(cell(1, 2), "(none)");
    EXPECT_EQ(cell(2, 0), "(none)");
    // No entity has index 50. The heading and the cell are both refused, and the caller's buffer
    // is left as it was.
    column_variable(table_column(table(), c)).index = 50; // the variable is gone
    std::strcpy(text, "untouched");
    EXPECT_FALSE(table_column_title(text, page, c));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(cell(c, 0), "(none)");
}

TEST_F(Table_Text, MultiRunRowsOfAnOlderLongerRun)
{
    // The older run has six values and the newer one three. The row count of 3 follows the newer
    // run, yet row 4 of the older one can still be read, up to its own column's count of 6.
    const SInt16 e = add_variable("Level", 'c', {{1, 2, 3, 4, 5, 6}, {7, 8, 9}});
    table_multi_run(table()) = 1;
    add_column(e, 0, 6);
    add_column(e, 1, 3);
    table_row_count(table()) = 3;
    char text[kValueTextSize];
    ASSERT_TRUE(table_column_title(text, page, 1));
    // Runs are counted from 0 in the column and from 1 in the heading, so run 1 reads as 2.
    EXPECT_STREQ(text, "2: Level");
    EXPECT_EQ(cell(0, 4), "5.00");
    EXPECT_EQ(cell(1, 4), "(none)") << "the last column ends with its run";
    EXPECT_EQ(cell(0, 6), "(none)");
}

TEST_F(Table_Text, WholeTableByteExact)
{
    make_small_table();
    // With time going down, line ends stand between the lines and the last line has none; with
    // time going across, the last line has one too. Leaving out the titles drops the names but
    // keeps the time labels. With nothing selected there is still a handle, of length 0.
    struct Case {
        SInt16 time_down;
        bool everything, titles;
        const char *expected;
    } cases[] = {
        {1, true, true, "Years\tStock A\tRatio\r\n0\t1.00\t10.00\r\n1\t2.50\t20.00\r\nEnd\t4.00\t30.00"},
        {1, true, false, "0\t1.00\t10.00\r\n1\t2.50\t20.00\r\nEnd\t4.00\t30.00"},
        {0, true, true, "Years\t0\t1\tEnd\r\nStock A\t1.00\t2.50\t4.00\r\nRatio\t10.00\t20.00\t30.00\r\n"},
        {0, true, false, "0\t1\tEnd\r\n1.00\t2.50\t4.00\r\n10.00\t20.00\t30.00\r\n"},
        {1, false, true, ""}, // nothing selected
        {0, false, false, ""},
    };
    for (const Case &c : cases) {
        table_time_down(table()) = c.time_down;
        EXPECT_EQ(whole(c.everything, c.titles), c.expected)
            << "time down " << c.time_down << ", everything " << c.everything << ", titles " << c.titles;
    }
}

TEST_F(Table_Text, SelectedColumnsAndRows)
{
    make_small_table();
    column_selected(table_column(table(), 1)) = 1;
    table_time_down(table()) = 1;
    // A selected column comes without the time labels; these are added when the time column is
    // selected too.
    EXPECT_EQ(whole(false, true), "Ratio\r\n10.00\r\n20.00\r\n30.00");
    table_time_selected(table()) = 1;
    EXPECT_EQ(whole(false, false), "0\t10.00\r\n1\t20.00\r\nEnd\t30.00");
    table_time_down(table()) = 0;
    EXPECT_EQ(whole(false, true), "Years\t0\t1\tEnd\r\nRatio\t10.00\t20.00\t30.00\r\n");

    // A selected row: its label and every cell.
    column_selected(table_column(table(), 1)) = 0;
    table_time_selected(table()) = 0;
    table_selected_rows(table()) = bitset_create(nullptr, 0, 8, 8);
    // Bit 0 is not a row, so row 1 has bit 2.
    bitset_set(2, table_selected_rows(table())); // row 1
    table_time_down(table()) = 1;
    // A selected row brings its time label with it and ends with a line end. No headings are
    // written, although titles were asked for.
    EXPECT_EQ(whole(false, true), "1\t2.50\t20.00\r\n");
    table_time_down(table()) = 0;
    // With time going across, the same row is a column on the page, so its label and its two cells
    // stand on a line each.
    EXPECT_EQ(whole(false, true), "1\r\n2.50\r\n20.00\r\n");
}

TEST_F(Table_Text, TextLongerThanItsFirstBlockGrows)
{
    std::vector<double> values;
    for (int i = 0; i < 400; ++i)
        values.push_back(i * 1.5);
    const SInt16 e = add_variable("Level", 'c', {values});
    add_column(e, 0, 400);
    table_row_count(table()) = 400;
    table_time_down(table()) = 1;
    const std::string text = whole(true, false);
    EXPECT_GT(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 9), "0\t0.00\r\n1");
    // The last value is 399 times 1.5, or 598.5, and its row is labelled End.
    EXPECT_EQ(text.substr(text.size() - 10), "End\t598.50");
}

TEST_F(Table_Text, OutOfMemoryGivesNoTextAndCopyLeavesTheClipboard)
{
    std::vector<double> values(300, 1.0);
    const SInt16 e = add_variable("Level", 'c', {values});
    add_column(e, 0, 300);
    table_row_count(table()) = 300;
    // The copy takes the selection, so a column must be selected; the text it should equal is made
    // below with everything and titles both off.
    column_selected(table_column(table(), 0)) = 1;

    copy_table_text(page);
    Handle clip = NewHandle(0);
    SInt32 offset = 0;
    const SInt32 copied = GetScrap(clip, FOUR_CC('T', 'E', 'X', 'T'), &offset);
    SInt32 length = 0;
    Handle text = table_to_text(page, &length, false, false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(copied, length);
    EXPECT_EQ(std::string(*clip, size_t(copied)), std::string(*text, size_t(length)));
    DisposeHandle(text);

    ZeroScrap();
    PutScrap(4, FOUR_CC('T', 'E', 'X', 'T'), "kept");
    // Three hundred rows need more than the first block, so the failure comes while the text
    // grows. The half-made text must be given up and a null handle returned.
    memory_fail_after(1); // the first block, then no growth
    EXPECT_EQ(table_to_text(page, &length, true, true), nullptr);
    // The limit is set again because the call before used it up.
    memory_fail_after(1);
    copy_table_text(page);
    // Allocation works again from here, since GetScrap needs memory to fill the handle. The four
    // bytes put in before must still be there.
    memory_fail_after(-1);
    offset = 0;
    ASSERT_EQ(GetScrap(clip, FOUR_CC('T', 'E', 'X', 'T'), &offset), 4);
    EXPECT_EQ(std::string(*clip, 4), "kept");
    DisposeHandle(clip);
}

} // namespace
