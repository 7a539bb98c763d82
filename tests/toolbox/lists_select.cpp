// Lists: cells, custom definitions (in a window and in a dialog), scrolling, and selection by
// scripted clicks and drags under each selection flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/dialogs/dialogs.h"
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

namespace {

// Row r of the one-column list below, at its middle (local to the window).
Point row_point(int row) { return Point{SInt16(10 + row * 20 + 10), 50}; }

// Plays one gesture on the list: "c5" click row 5, "s5" shift-click, "k5" command-click, "d2-5"
// a drag over rows 2 to 5 (and on, "d2-5-3"), "S" and "K" the same drags with shift or command.
void play(WindowPtr w, ListHandle lh, const std::string &gesture)
{
    char kind = gesture[0];
    UInt16 mods = (kind == 's' || kind == 'S') ? shiftKey : (kind == 'k' || kind == 'K') ? cmdKey : 0;
    std::vector<int> rows;
    size_t at = 1;
    while (at < gesture.size()) {
        size_t end = gesture.find('-', at);
        rows.push_back(std::stoi(gesture.substr(at, end - at)));
        at = end == std::string::npos ? gesture.size() : end + 1;
    }
    post_mouse_down(window_point(w, row_point(rows[0])), mods);
    for (size_t i = 1; i < rows.size(); i++) {
        int from = rows[i - 1], to = rows[i], step = to > from ? 1 : -1;
        for (int r = from + step; r != to + step; r += step)
            post_mouse_move(window_point(w, row_point(r)), mods);
    }
    post_mouse_up(window_point(w, row_point(rows.back())), mods);
    EventRecord e = take_mouse_down();
    Point pt = e.where;
    GlobalToLocal(&pt);
    LClick(pt, e.modifiers, lh);
    advance_ticks(100); // no double clicks
}

std::string selected_rows(ListHandle lh)
{
    std::string out;
    Cell c{0, 0};
    while (LGetSelect(true, &c, lh)) {
        out += (out.empty() ? "" : " ") + std::to_string(c.v);
        c.v++;
    }
    return out;
}

} // namespace

TEST_F(Lists, ClicksAndDragsFollowTheSelectionFlags)
{
    struct Case {
        SInt8 flags;
        const char *gestures; // separated by blanks
        const char *selected;
    } cases[] = {
        // One cell at a time, whatever the keys (the dialogs' 0x208C).
        {selection_flags_of_word(0x208C), "c2", "2"},
        {kOneCellSelection, "c2 s5", "5"},
        {kOneCellSelection, "c2 k5", "5"},
        {kOneCellSelection, "d2-6", "6"},
        {kOneCellSelection, "d2-6-3", "3"},
        // Several cells (the dialogs' 0x204C): a drag paints the rows it passes, shift and command
        // add or take away one row by the clicked row's state.
        {selection_flags_of_word(0x204C), "c2", "2"},
        {kSeveralCellsSelection, "c2 s5", "2 5"},
        {kSeveralCellsSelection, "c2 s5 s2", "5"},
        {kSeveralCellsSelection, "c2 k5 k2", "5"},
        {kSeveralCellsSelection, "d2-5", "2 3 4 5"},
        {kSeveralCellsSelection, "d5-2", "2 3 4 5"},
        {kSeveralCellsSelection, "d2-5-3", "2 3 4 5"},
        {kSeveralCellsSelection, "c7 d2-4", "2 3 4"},
        {kSeveralCellsSelection, "c2 S4-6", "2 4 5 6"},
        {kSeveralCellsSelection, "d2-5 S3-4", "2 5"},
        // No flags: shift spans from the far corner of the selection, command toggles, a drag
        // moves the one cell, a shift-drag's rectangle shrinks back.
        {0, "c2 s5", "2 3 4 5"},
        {0, "c5 s2", "2 3 4 5"},
        {0, "c2 k5", "2 5"},
        {0, "c2 k5 k2", "5"},
        {0, "c2 k5 s7", "2 3 4 5 6 7"},
        {0, "c4 k6 s1", "1 2 3 4 5 6"},
        {0, "d2-5", "5"},
        {0, "c2 S6-4", "2 3 4"},
        {0, "c2 K4-6", "2 4 5 6"},
        {0, "c2 s2", "2"},
        // One flag at a time.
        {lExtendDrag, "d2-5", "2 3 4 5"},
        {lExtendDrag, "d2-5-3", "2 3"},
        {SInt8(lExtendDrag | lNoRect), "d2-5-3", "2 3 4 5"},
        {lNoExtend, "c2 k8 s5", "5 6 7 8"},
        {lNoDisjoint, "c2 k5", "5"},
        {lNoRect, "c2 S4-6", "2 4 5 6"},
        {lUseSense, "c2 k3 k4 s3", "4"}, // shift on a selected cell deselects its rectangle
        {lNoNilHilite, "c9", ""},
        {lNoNilHilite, "c2 s9", "2 3 4 5 6 7 8"},
    };
    Rect view{10, 10, 210, 110};
    Rect bounds{0, 0, 10, 1};
    for (const Case &c : cases) {
        ListHandle lh = LNew(&view, &bounds, Point{20, 100}, 0, window, true, false, false, false);
        ASSERT_NE(lh, nullptr);
        for (SInt16 row = 0; row < 9; row++) { // row 9 stays empty
            std::string s = "row " + std::to_string(row);
            LSetCell(s.data(), SInt16(s.size()), Cell{row, 0}, lh);
        }
        (*lh)->selFlags = c.flags;
        std::string gestures = c.gestures;
        for (size_t at = 0; at < gestures.size();) {
            size_t end = gestures.find(' ', at);
            if (end == std::string::npos)
                end = gestures.size();
            play(window, lh, gestures.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(selected_rows(lh), c.selected) << "flags 0x" << std::hex << (c.flags & 0xFF) << ": " << c.gestures;
        LDispose(lh);
    }
}

TEST_F(Lists, SelectingACellInAOneCellListDeselectsTheOthers)
{
    struct Case {
        SInt8 flags;
        const char *selected; // after selecting rows 2, 5 and 7 in turn
    } cases[] = {
        {kOneCellSelection, "7"},
        {lOnlyOne, "7"},
        {kSeveralCellsSelection, "2 5 7"},
        {0, "2 5 7"},
    };
    Rect view{10, 10, 210, 110};
    Rect bounds{0, 0, 10, 1};
    for (const Case &c : cases) {
        ListHandle lh = LNew(&view, &bounds, Point{20, 100}, 500, window, true, false, false, false);
        ASSERT_NE(lh, nullptr);
        (*lh)->selFlags = c.flags;
        for (SInt16 row : {2, 5, 7})
            LSetSelect(true, Cell{row, 0}, lh);
        EXPECT_EQ(selected_rows(lh), c.selected) << "flags 0x" << std::hex << (c.flags & 0xFF);
        // Deselecting never selects another cell.
        LSetSelect(false, Cell{7, 0}, lh);
        LSetSelect(true, Cell{7, 0}, lh);
        EXPECT_EQ(selected_rows(lh), c.selected) << "flags 0x" << std::hex << (c.flags & 0xFF);
        LDispose(lh);
    }
}

namespace {

// A definition that draws names and refuses row 1, deselecting it when it is hilited.
std::vector<std::pair<SInt16, int>> def_calls; // message, row
void refusing_definition(SInt16 message, Boolean selected, Rect *r, Cell cell, SInt16, SInt16, ListHandle lh)
{
    def_calls.push_back({message, cell.v});
    if (message == lDrawMsg || message == lHiliteMsg) {
        EraseRect(r);
        if (selected && cell.v == 1)
            LSetSelect(false, cell, lh);
        else if (selected)
            InvertRect(r);
    }
}

ListHandle dialog_list = nullptr;
void draw_dialog_list(DialogPtr, SInt16)
{
    if (dialog_list)
        LUpdate(nullptr, dialog_list);
}

EventRecord last_down;
Boolean keep_mouse_down(DialogPtr, EventRecord *e, SInt16 *)
{
    if (e->what == mouseDown)
        last_down = *e;
    return false;
}

} // namespace

TEST_F(Lists, DialogListUsesTheDefinitionRegisteredForItsId)
{
    Item_List_Data b;
    add_item_data(&b, Rect{150, 200, 170, 270}, ctrlItem | btnCtrl, "OK");
    add_item_data(&b, Rect{10, 10, 100, 160}, userItem, "");
    Rect bounds{120, 120, 300, 420};
    DialogPtr d = NewDialog(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), true, dBoxProc,
                            in_front_of_all(), false, 0, item_list_handle(b));
    ASSERT_NE(d, nullptr);
    SetPort(d);
    SetDItem(d, 2, userItem, reinterpret_cast<Handle>(draw_dialog_list), nullptr);
    // Made before its definition is registered: the definition is found when a message is sent.
    Rect view{11, 11, 99, 143};
    Rect data{0, 0, 4, 1};
    dialog_list = LNew(&view, &data, Point{18, 132}, 45, d, true, false, false, true);
    ASSERT_NE(dialog_list, nullptr);
    (*dialog_list)->selFlags = selection_flags_of_word(0x208C);
    register_list_definition(45, refusing_definition);
    def_calls.clear();
    DrawDialog(d);
    int drawn = 0;
    for (auto [message, row] : def_calls)
        drawn += message == lDrawMsg;
    EXPECT_EQ(drawn, 4);

    // A click on row 2 through the dialog: the definition hilites it.
    for (int row : {2, 1}) {
        def_calls.clear();
        post_click_in(d, Point{SInt16(11 + row * 18 + 9), 60});
        SInt16 item = 0;
        ModalDialog(keep_mouse_down, &item);
        ASSERT_EQ(item, 2);
        Point pt = last_down.where;
        GlobalToLocal(&pt);
        LClick(pt, last_down.modifiers, dialog_list);
        EXPECT_NE(std::find(def_calls.begin(), def_calls.end(), std::make_pair(SInt16(lHiliteMsg), row)),
                  def_calls.end())
            << "row " << row;
        advance_ticks(100);
    }
    // Row 1 was refused by its definition: nothing stays selected.
    EXPECT_EQ(selected_rows(dialog_list), "");
    LDispose(dialog_list);
    dialog_list = nullptr;
    register_list_definition(45, nullptr);
    DisposeDialog(d);
}
