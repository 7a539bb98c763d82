// Lists: cells, a custom definition, scrolling and selection by scripted clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/lists/lists.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

std::vector<SInt16> messages;
int drawn_cells = 0;

void two_column_definition(SInt16 message, Boolean selected, Rect *r, Cell cell, SInt16, SInt16 len, ListHandle lh)
{
    messages.push_back(message);
    if (message == lDrawMsg || message == lHiliteMsg) {
        drawn_cells++;
        EraseRect(r);
        if (selected)
            InvertRect(r);
    }
}

class Lists : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_session();
        Rect r{100, 100, 400, 500};
        Str255 t;
        CopyCToPStr("List", t);
        window = NewWindow(nullptr, &r, t, true, documentProc, in_front_of_all(), true, 0);
        SelectWindow(window);
        SetPort(window);
        run_until_idle();
        register_list_definition(500, two_column_definition);
    }
    void TearDown() override
    {
        register_list_definition(500, nullptr);
        end_test_session();
    }
    WindowPtr window = nullptr;
};

EventRecord take_mouse_down()
{
    EventRecord e;
    while (GetNextEvent(everyEvent, &e) || queued_events_pending() || raw_input_pending()) {
        if (e.what == mouseDown)
            return e;
        if (e.what == updateEvt) {
            BeginUpdate(event_window(e));
            EndUpdate(event_window(e));
        }
    }
    ADD_FAILURE() << "no mouse-down came";
    return e;
}

Boolean click_list(WindowPtr w, ListHandle lh, Point local, UInt16 modifiers = 0, bool twice = false)
{
    if (twice)
        post_double_click(window_point(w, local), modifiers);
    else
        post_click_in(w, local, modifiers);
    Boolean dbl = false;
    for (int i = 0; i < (twice ? 2 : 1); i++) {
        EventRecord e = take_mouse_down();
        Point pt = e.where;
        GlobalToLocal(&pt);
        dbl = LClick(pt, e.modifiers, lh);
    }
    return dbl;
}

} // namespace

TEST_F(Lists, TwoColumnCustomListScrollsAndReportsItsSelection)
{
    // 2 columns of 100 x 20 cells, 5 rows shown, 20 rows of data.
    Rect view{10, 10, 110, 210};
    Rect bounds{0, 0, 0, 2};
    messages.clear();
    ListHandle lh = LNew(&view, &bounds, Point{20, 100}, 500, window, true, false, false, true);
    ASSERT_NE(lh, nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), lInitMsg);
    EXPECT_EQ(LAddRow(20, 0, lh), 0);
    EXPECT_EQ((*lh)->dataBounds.bottom, 20);
    for (SInt16 row = 0; row < 20; row++)
        for (SInt16 col = 0; col < 2; col++) {
            std::string s = "r" + std::to_string(row) + "c" + std::to_string(col);
            LSetCell(s.data(), SInt16(s.size()), Cell{row, col}, lh);
        }
    char buf[32];
    SInt16 len = sizeof buf;
    LGetCell(buf, &len, Cell{7, 1}, lh);
    EXPECT_EQ(std::string(buf, size_t(len)), "r7c1");

    // Scroll down 3 rows: row 3 is at the top; the scroll bar follows.
    drawn_cells = 0;
    LScroll(0, 3, lh);
    EXPECT_EQ((*lh)->visible.top, 3);
    EXPECT_GT(drawn_cells, 0);
    EXPECT_EQ(GetCtlValue((*lh)->vScroll), 3);
    // Scrolling past the end stops at the last full page.
    LScroll(0, 100, lh);
    EXPECT_EQ((*lh)->visible.top, 15);
    // A page-down click in the scroll bar at the top scrolls by a page.
    LScroll(0, -100, lh);
    EXPECT_FALSE(click_list(window, lh, Point{70, 218}));
    EXPECT_EQ((*lh)->visible.top, 4);

    // Click row 1 (screen row 1 + 4), column 1: that cell alone is selected.
    EXPECT_FALSE(click_list(window, lh, Point{35, 150}));
    Cell c{0, 0};
    ASSERT_TRUE(LGetSelect(true, &c, lh));
    EXPECT_EQ(c.v, 5);
    EXPECT_EQ(c.h, 1);
    EXPECT_EQ(LLastClick(lh).v, 5);
    // Shift-click two rows down extends to a rectangle of cells.
    advance_ticks(100);
    click_list(window, lh, Point{75, 50}, shiftKey);
    std::vector<std::pair<int, int>> selected;
    c = Cell{0, 0};
    while (LGetSelect(true, &c, lh)) {
        selected.push_back({c.v, c.h});
        if (!LNextCell(true, true, &c, lh))
            break;
    }
    std::vector<std::pair<int, int>> want{{5, 0}, {5, 1}, {6, 0}, {6, 1}, {7, 0}, {7, 1}};
    EXPECT_EQ(selected, want);
    // Only-one lists: a double click on a cell is reported and leaves it alone selected.
    (*lh)->selFlags = lOnlyOne;
    advance_ticks(100);
    EXPECT_TRUE(click_list(window, lh, Point{15, 50}, 0, true));
    c = Cell{0, 0};
    ASSERT_TRUE(LGetSelect(true, &c, lh));
    EXPECT_EQ(c.v, 4);
    EXPECT_EQ(c.h, 0);
    EXPECT_FALSE(LNextCell(true, true, &c, lh) && LGetSelect(true, &c, lh));
    // Auto-scroll brings a selected row below the view into sight.
    LSetSelect(false, Cell{4, 0}, lh);
    LSetSelect(true, Cell{18, 1}, lh);
    LAutoScroll(lh);
    EXPECT_LE((*lh)->visible.top, 18);
    EXPECT_GT((*lh)->visible.top + 5, 18);
    // Deleting rows moves the data and the selection up.
    LDelRow(10, 0, lh);
    EXPECT_EQ((*lh)->dataBounds.bottom, 10);
    c = Cell{0, 0};
    ASSERT_TRUE(LGetSelect(true, &c, lh));
    EXPECT_EQ(c.v, 8);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{0, 0}, lh);
    EXPECT_EQ(std::string(buf, size_t(len)), "r10c0");
    LAddColumn(1, 1, lh);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{0, 2}, lh);
    EXPECT_EQ(std::string(buf, size_t(len)), "r10c1");
    messages.clear();
    LDispose(lh);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), lCloseMsg);
}
