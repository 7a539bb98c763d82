// The allowable and selected lists of the define dialogs in a dialog of the headless layer: rows
// from the entity index, dimmed rows that are never hilited nor kept selected, the double-click
// rule by row and time, selected rows kept by entity number; and the page numbers and icons.
#include "tests/dialogs/listing/listing_fixture.h"

#include "dialogs/kit/define_lists.h"
#include "diagram/tools/tools.h"
#include "store/model/links.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

namespace {

// Opens the allowable and selected lists over two user items of a real dialog, sends them made-up
// clicks and reads back their rows and pixels. SetUp makes the dialog and its port, and open()
// then fills the allowable list from the entity index, so a test must make its variables before it
// calls open(). The page number test at the end needs no dialog and compares texts and icon states
// with a table.
constexpr SInt16 kAllowItem = 1, kSelectItem = 2;
// The fields of a Rect run top, left, bottom, right: the boxes stand side by side, the first over
// columns 10 to 210 and the second over 230 to 430.
constexpr Rect kAllowBox{10, 10, 100, 210}, kSelectBox{10, 230, 100, 430};

bool no_flows(SInt16 entity) { return entity_kind(entity) != 'f'; }

class Define_Lists_Test : public ListingTest {
protected:
    DialogPtr dialog = nullptr;
    Define_Lists lists;
    GrafPtr saved = nullptr;

    void SetUp() override
    {
        ListingTest::SetUp();
        load_tool_cursors();
        start_test_session();
        GetPort(&saved);
        Item_List_Data items;
        // The order of the two additions gives the item numbers, counted from 1, that kAllowItem
        // and kSelectItem name.
        add_item_data(&items, kAllowBox, userItem, "");
        add_item_data(&items, kSelectBox, userItem, "");
        const Rect bounds{40, 40, 160, 500};
        dialog = NewDialog(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), true, 1, in_front_of_all(), false,
                           0, item_list_handle(items));
        // A failure leaves SetUp early but TearDown still runs, which is why TearDown tests the
        // dialog for null.
        ASSERT_NE(dialog, nullptr);
        SetPort(dialog);
    }
    void TearDown() override
    {
        // The lists were opened on the dialog, so they close before it is disposed of.
        close_define_lists(&lists);
        // The earlier port comes back first, so that the current port is not that of a disposed
        // dialog.
        SetPort(saved);
        if (dialog)
            DisposeDialog(dialog);
        set_test_ticks(0);
        end_test_session();
        ListingTest::TearDown();
    }
    void open(bool (*choosable)(SInt16))
    {
        Define_List_Rules rules;
        rules.choosable = choosable;
        // A failed assertion here leaves only this helper, with the list unfilled; the calling
        // test goes on.
        ASSERT_TRUE(open_define_lists(&lists, dialog, kAllowItem, kSelectItem, false, rules));
        fill_allow_list_from_index(&lists);
    }
    // A point 9 pixels below the top of the row, for a list that is not scrolled: row 0 gives v
    // 19, h 60.
    Point row_point(SInt16 row) { return Point{SInt16(kAllowBox.top + row * kDefineRowHeight + 9), 60}; }
    // Answers what click_allow_list does, true for a double-click; the time comes from the event,
    // so a test sets the gap without waiting.
    bool click(SInt16 row, UInt32 when)
    {
        EventRecord e{};
        e.what = mouseDown;
        e.when = when;
        return click_allow_list(&lists, e, row_point(row), true);
    }
    // Whether the blank right part of an allowable row is black (hilited).
    bool row_inverted(SInt16 row) { return GetPixel(SInt16(kAllowBox.right - 30), SInt16(row_point(row).v)); }
};

TEST_F(Define_Lists_Test, RowsFollowTheIndexAndADimmedRowIsNeverSelected)
{
    const SInt16 stock = var('s', "Stock");
    const SInt16 flow = var('f', "Flow");
    open(no_flows);
    const SInt16 rows = list_row_count(lists.allow);
    ASSERT_EQ(rows, 2);
    const SInt16 flow_row = list_row_of(lists.allow, flow);
    const SInt16 stock_row = list_row_of(lists.allow, stock);
    ASSERT_GE(flow_row, 0);
    ASSERT_GE(stock_row, 0);
    EXPECT_EQ(dialog_list_get(flow_row), flow) << "the index's dialog list holds the same rows";

    click(flow_row, 100);
    EXPECT_TRUE(selected_list_rows(lists.allow).empty()) << "a click leaves a dimmed row unselected";
    // Selects the row directly, past the rule that clicks obey, so that the drawing is tested by
    // itself.
    select_list_row(lists.allow, flow_row, true);
    redraw_list(lists.allow);
    EXPECT_FALSE(row_inverted(flow_row)) << "a dimmed row is never drawn hilited";
    // Takes the forced selection back, or the flow row would still count when the stock row is
    // expected alone.
    select_list_row(lists.allow, flow_row, false);

    click(stock_row, 200);
    EXPECT_EQ(selected_list_rows(lists.allow), std::vector<SInt16>{stock_row});
    EXPECT_TRUE(row_inverted(stock_row));
}

TEST_F(Define_Lists_Test, ADoubleClickIsTheSameRowWithinTheDoubleClickTime)
{
    var('s', "Alpha");
    var('s', "Beta");
    const SInt16 flow = var('f', "Gamma");
    open(no_flows);
    const SInt16 flow_row = list_row_of(lists.allow, flow);
    // One tick beyond the double-click time: if that were 30, the late click would come at 1031
    // after a first one at 1000.
    const UInt32 t = 1000, late = GetDblTime() + 1;
    struct Case {
        const char *what;
        SInt16 first_row, second_row;
        UInt32 gap;
        bool twice;
    } cases[] = {
        {"same row in time", 0, 0, 1, true},
        {"same row too late", 0, 0, late, false},
        {"another row", 0, 1, 1, false},
        {"a dimmed row", flow_row, flow_row, 1, false},
    };
    for (const Case &c : cases) {
        // Forgets the click of the previous case; otherwise a first click on the same row could
        // pair with it and count as the second.
        lists.last_click_row = -1;
        EXPECT_FALSE(click(c.first_row, t)) << c.what;
        EXPECT_EQ(click(c.second_row, t + c.gap), c.twice) << c.what;
        deselect_list(lists.allow);
    }
}

TEST_F(Define_Lists_Test, SelectedRowsKeepTheirEntityAndText)
{
    const SInt16 stock = var('s', "Stock");
    open(nullptr);
    insert_list_row(lists.selected, 0, stock);
    // A row that stands for no entity has the value -1 and carries its own text.
    insert_list_row(lists.selected, 1, -1, "Stock curve");
    insert_list_row(lists.selected, 0, stock); // in front
    EXPECT_EQ(list_row_count(lists.selected), 3);
    EXPECT_EQ(list_row_value(lists.selected, 2), -1);
    EXPECT_EQ(list_row_text(lists.selected, 2), "Stock curve");
    // The same entity may fill two rows, and the look-up answers the front one.
    EXPECT_EQ(list_row_of(lists.selected, stock, 3), 0);
    EXPECT_EQ(list_row_of(lists.selected, SInt16(stock + 1)), -1);
    // With the front row gone, its duplicate moves up to row 0.
    delete_list_row(lists.selected, 0);
    EXPECT_EQ(list_row_value(lists.selected, 0), stock);
    EXPECT_EQ(open_selected_list(), lists.selected);
    close_define_lists(&lists);
    EXPECT_EQ(open_selected_list(), nullptr) << "no define dialog open";
}

// Pages count from 0 but show from 1, padded with blanks to three characters. A new page not yet
// stored shows one number higher: page 2 of 3 gives 3 as current, but 4 with the new page state,
// and 3 becomes the previous one.
TEST(Define_Page_Numbers, NumbersAndIconsFollowThePageAndTheNewPageState)
{
    struct Case {
        SInt16 page;
        SInt32 count;
        bool new_page;
        const char *current, *next, *previous;
    } cases[] = {
        {0, 1, false, "1  ", "End", ""},
        {0, 3, false, "1  ", "2  ", ""},
        {1, 3, false, "2  ", "3  ", "1  "},
        {2, 3, true, "4  ", "End", "3  "},  // past the last page
        {0, 1, true, "2  ", "End", "1  "},
        {9, 12, false, "10 ", "11 ", "9  "},
    };
    for (const Case &c : cases) {
        const Page_Number_Texts t = page_number_texts(c.page, c.count, c.new_page, "End");
        EXPECT_EQ(t.current, c.current) << c.page << "/" << c.count;
        EXPECT_EQ(t.next, c.next) << c.page << "/" << c.count;
        EXPECT_EQ(t.previous, c.previous) << c.page << "/" << c.count;
    }
    // The next icon dims only when both hold, the last page and nothing selected; the two calls
    // after this one each change one of them.
    EXPECT_TRUE(next_page_icon_dimmed(2, 3, true)) << "last page, nothing selected";
    EXPECT_FALSE(next_page_icon_dimmed(2, 3, false));
    EXPECT_FALSE(next_page_icon_dimmed(1, 3, true));
    EXPECT_TRUE(previous_page_icon_dimmed(0, true));
    EXPECT_FALSE(previous_page_icon_dimmed(0, false)) << "a new page can go back to the first";
}

} // namespace
