// Menus: building them, choosing with the mouse and with command keys, pop-ups (pressed and
// dragged, or clicked open and chosen with a second click), hierarchical menus and a custom menu
// definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/events/keys.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

class MenusSelect : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(); }
    void TearDown() override
    {
        for (MenuHandle m : made)
            DisposeMenu(m);
        end_test_session();
    }
    MenuHandle make(SInt16 id, const char *title, const char *items)
    {
        Str255 t, i;
        CopyCToPStr(title, t);
        CopyCToPStr(items, i);
        MenuHandle m = NewMenu(id, t);
        AppendMenu(m, i);
        made.push_back(m);
        return m;
    }
    std::vector<MenuHandle> made;
};

std::string item_text(MenuHandle m, SInt16 item)
{
    Str255 s;
    GetItem(m, item, s);
    return pstring_to_string(s);
}

long menu_select_by_script()
{
    EventRecord e;
    while (GetNextEvent(everyEvent, &e))
        if (e.what == mouseDown)
            return MenuSelect(e.where);
    ADD_FAILURE() << "no mouse-down";
    return -1;
}

long choice(SInt16 menu, SInt16 item) { return long((UInt32(UInt16(menu)) << 16) | UInt16(item)); }

} // namespace

TEST_F(MenusSelect, AppendMenuUnderstandsItsMetacharacters)
{
    MenuHandle m = make(128, "File", "New/N;Open.../O;(Close;-;Bold<B;Checked!\x12;Last");
    ASSERT_EQ(CountMItems(m), 7);
    EXPECT_EQ(item_text(m, 1), "New");
    EXPECT_EQ(item_text(m, 2), "Open...");
    SInt16 v;
    GetItemCmd(m, 2, &v);
    EXPECT_EQ(v, 'O');
    EXPECT_FALSE(item_enabled(m, 3));
    EXPECT_TRUE(item_is_separator(m, 4));
    EXPECT_FALSE(item_enabled(m, 4));
    GetItemStyle(m, 5, &v);
    EXPECT_EQ(v, bold);
    GetItemMark(m, 6, &v);
    EXPECT_EQ(v, checkMark);
    EXPECT_TRUE(item_enabled(m, 7));

    // Inserting and deleting keep each item's enable bit with it.
    Str255 s;
    CopyCToPStr("Inserted", s);
    InsMenuItem(m, s, 1);
    EXPECT_EQ(item_text(m, 2), "Inserted");
    EXPECT_TRUE(item_enabled(m, 2));
    EXPECT_FALSE(item_enabled(m, 4)); // Close moved down with its state
    DelMenuItem(m, 2);
    EXPECT_FALSE(item_enabled(m, 3));
    EXPECT_EQ(item_text(m, 3), "Close");

    CheckItem(m, 1, true);
    GetItemMark(m, 1, &v);
    EXPECT_EQ(v, checkMark);
    CheckItem(m, 1, false);
    GetItemMark(m, 1, &v);
    EXPECT_EQ(v, noMark);
    CopyCToPStr("Renamed;not split", s);
    SetItem(m, 1, s);
    EXPECT_EQ(item_text(m, 1), "Renamed;not split");
    EXPECT_EQ(CountMItems(m), 7);

    // Item 0 is the whole menu.
    DisableItem(m, 0);
    EXPECT_FALSE(item_enabled(m, 1));
    EnableItem(m, 0);
    EXPECT_TRUE(item_enabled(m, 1));
}

TEST_F(MenusSelect, MenuSelectAnswersTheItemTheScriptChose)
{
    MenuHandle file = make(128, "File", "New/N;Open/O;(Disabled;Save/S");
    MenuHandle edit = make(129, "Edit", "Undo/Z;-;Cut/X;Copy/C");
    InsertMenu(file, 0);
    InsertMenu(edit, 0);
    DrawMenuBar();
    struct Case {
        SInt16 menu, item;
        long expected;
    };
    const Case cases[] = {
        {128, 1, choice(128, 1)},
        {128, 4, choice(128, 4)},
        {129, 3, choice(129, 3)},
        {128, 3, 0}, // disabled item
        {129, 2, 0}, // separator
        {129, 9, 0}, // below the menu
    };
    for (const Case &c : cases) {
        post_menu_choice(c.menu, c.item);
        EXPECT_EQ(menu_select_by_script(), c.expected) << "menu " << c.menu << " item " << c.item;
        HiliteMenu(0);
    }
    // The title stays highlighted after a choice until HiliteMenu(0).
    post_menu_choice(129, 4);
    ASSERT_EQ(menu_select_by_script(), choice(129, 4));
    Rect title = menu_title_rect(129);
    EXPECT_EQ(frame_pixel(SInt16(title.left + 1), 3), 0xFF000000u);
    HiliteMenu(0);
    EXPECT_EQ(frame_pixel(SInt16(title.left + 1), 3), 0xFFFFFFFFu);

    // A whole menu disabled chooses nothing; moving from one title to the other opens the second.
    DisableItem(file, 0);
    post_menu_choice(128, 1);
    EXPECT_EQ(menu_select_by_script(), 0);
    EnableItem(file, 0);
    Rect t1 = menu_title_rect(128), t2 = menu_title_rect(129);
    Point on1 = {10, SInt16(t1.left + 5)}, on2 = {10, SInt16(t2.left + 5)};
    Point item1 = {SInt16(kMenuBarHeight + kMenuItemHeight / 2), SInt16(t2.left + 20)};
    post_mouse_down(on1);
    post_mouse_move(on2);
    post_mouse_move(item1);
    post_mouse_up(item1);
    EXPECT_EQ(menu_select_by_script(), choice(129, 1));
    HiliteMenu(0);
    // The screen under the menus comes back.
    EXPECT_EQ(frame_pixel(SInt16(t2.left + 20), 30), 0xFF808080u);
}

// A click on a title leaves its menu open; the next click chooses, or closes it. A line right
// after another line takes no room, so that Quit sits one row below the single line.
TEST_F(MenusSelect, AClickOnATitleLeavesTheMenuOpenUntilTheNextClick)
{
    MenuHandle file = make(128, "File", "New/N;Open/O;-;-;Quit/Q");
    MenuHandle edit = make(129, "Edit", "Undo/Z;Cut/X");
    InsertMenu(file, 0);
    InsertMenu(edit, 0);
    DrawMenuBar();
    CalcMenuSize(file);
    EXPECT_EQ((*file)->menuHeight, 4 * kMenuItemHeight);
    EXPECT_EQ(menu_item_offset(file, 5), 3 * kMenuItemHeight);
    auto title = [](SInt16 id) {
        const Rect t = menu_title_rect(id);
        return Point{SInt16((t.top + t.bottom) / 2), SInt16((t.left + t.right) / 2)};
    };
    auto item = [](MenuHandle m, SInt16 n) {
        const Rect t = menu_title_rect((*m)->menuID);
        return Point{SInt16(kMenuBarHeight + menu_item_offset(m, n) + kMenuItemHeight / 2), SInt16(t.left + 20)};
    };
    struct Case {
        const char *name;
        std::vector<Point> clicks; // after the click on File's title
        bool escape;
        long expected;
    };
    const Point outside{300, 400};
    const Case cases[] = {
        {"an item", {item(file, 2)}, false, choice(128, 2)},
        {"the item after two lines", {item(file, 5)}, false, choice(128, 5)},
        {"outside every menu", {outside}, false, 0},
        {"its own title again", {title(128)}, false, 0},
        {"Escape", {}, true, 0},
        {"another title, then its item", {title(129), item(edit, 2)}, false, choice(129, 2)},
    };
    for (const Case &c : cases) {
        post_click(title(128));
        post_mouse_move(item(file, 1));
        for (Point p : c.clicks)
            post_click(p);
        if (c.escape)
            post_key_code(kEscapeKeyCode);
        EXPECT_EQ(menu_select_by_script(), c.expected) << c.name;
        HiliteMenu(0);
        FlushEvents(everyEvent, 0);
        EXPECT_EQ(frame_pixel(SInt16(menu_title_rect(128).left + 20), 30), 0xFF808080u) << c.name << ": the menu closed";
    }
    // Pressing, dragging and releasing on an item still chooses it.
    post_menu_choice(128, 5);
    EXPECT_EQ(menu_select_by_script(), choice(128, 5));
    HiliteMenu(0);
}

TEST_F(MenusSelect, HierarchicalMenuItemsAreChosenThroughTheirParent)
{
    MenuHandle top = make(130, "Format", "Plain;Size;Last");
    MenuHandle sizes = make(200, "Size", "9;10;12");
    SetItemCmd(top, 2, hMenuCmd);
    SetItemMark(top, 2, 200);
    InsertMenu(top, 0);
    InsertMenu(sizes, hierMenu);
    DrawMenuBar();
    EXPECT_EQ(item_submenu(top, 2), 200);
    EXPECT_EQ(GetMenuHandle(200), sizes);

    Rect title = menu_title_rect(130);
    Point on_title = {10, SInt16(title.left + 5)};
    Point on_parent = {SInt16(kMenuBarHeight + kMenuItemHeight + 8), SInt16(title.left + 20)};
    post_mouse_down(on_title);
    post_mouse_move(on_parent);
    // Into the submenu, which opens at the parent item's height to the right of the menu.
    CalcMenuSize(top);
    SInt16 right = SInt16(title.left + (*top)->menuWidth);
    Point on_sub3 = {SInt16(on_parent.v + 2 * kMenuItemHeight), SInt16(right + 10)};
    post_mouse_move(Point{on_parent.v, SInt16(right + 10)});
    post_mouse_move(on_sub3);
    post_mouse_up(on_sub3);
    EXPECT_EQ(menu_select_by_script(), choice(200, 3));
    HiliteMenu(0);

    // Released on the parent item itself: nothing.
    post_mouse_down(on_title);
    post_mouse_move(on_parent);
    post_mouse_up(on_parent);
    EXPECT_EQ(menu_select_by_script(), 0);
}

TEST_F(MenusSelect, PopUpMenuSelectPlacesTheItemUnderTheMouseAndAnswersTheChoice)
{
    MenuHandle m = make(300, "", "Red;Green;Blue;Black");
    InsertMenu(m, hierMenu);
    Point press = {300, 400};
    // Item 2 is shown at the press; the script moves down to item 4 and lets go.
    Point on_four = {SInt16(press.v + 2 * kMenuItemHeight + 3), SInt16(press.h + 10)};
    post_mouse_down(press);
    post_mouse_move(on_four);
    post_mouse_up(on_four);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(PopUpMenuSelect(m, SInt16(press.v + 2), press.h, 2), choice(300, 4));

    // A click (let go where it was pressed) leaves the menu open: a second click chooses, or,
    // outside the menu, closes it; Escape closes it too.
    const Point on_one = {SInt16(press.v - 4 - 2 * kMenuItemHeight + 3), SInt16(press.h + 10)};
    const struct {
        const char *name;
        Point second; // {0, 0}: Escape
        long expected;
    } clicks[] = {
        {"an item", on_one, choice(300, 1)},
        {"the item shown at the press", press, choice(300, 3)},
        {"outside the menu", Point{50, 50}, 0},
        {"Escape", Point{0, 0}, 0},
    };
    for (const auto &c : clicks) {
        post_click(press);
        if (c.second.v == 0)
            post_key_code(kEscapeKeyCode);
        else
            post_click(c.second);
        ASSERT_TRUE(GetNextEvent(mDownMask, &e)) << c.name;
        EXPECT_EQ(PopUpMenuSelect(m, SInt16(press.v - 4), press.h, 3), c.expected) << c.name;
        FlushEvents(everyEvent, 0);
    }

    // Outside the menu: nothing.
    post_mouse_down(press);
    post_mouse_up(Point{50, 50});
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(PopUpMenuSelect(m, press.v, press.h, 1), 0);
}

TEST_F(MenusSelect, MenuKeyMapsCommandKeys)
{
    MenuHandle file = make(128, "File", "New/N;Open/O;Close/W;Save/S");
    MenuHandle edit = make(129, "Edit", "Undo/Z;-;Cut/X;Copy/C;Paste/V");
    InsertMenu(file, 0);
    InsertMenu(edit, 0);
    DisableItem(file, 3);
    struct Case {
        char ch;
        long expected;
    };
    const Case cases[] = {
        {'s', choice(128, 4)}, {'S', choice(128, 4)}, {'c', choice(129, 4)},
        {'v', choice(129, 5)}, {'w', 0},              {'q', 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MenuKey(c.ch), c.expected) << "key " << c.ch;
        HiliteMenu(0);
    }
    DisableItem(edit, 0);
    EXPECT_EQ(MenuKey('c'), 0);

    // Menu commands numbered by position and item index from 0.
    EXPECT_EQ(menu_command_choice(0x0000), choice(128, 1));
    EXPECT_EQ(menu_command_choice(0x0104), choice(129, 5));
    EXPECT_EQ(menu_command_choice(0x0105), 0);
    EXPECT_EQ(menu_command_choice(0x0200), 0);
    EXPECT_EQ(menu_command_choice(0xFFFF), 0);

    // Ctrl+S on the desktop arrives as a command-key event with 's'.
    post_key('s', cmdKey);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
    ASSERT_TRUE(e.modifiers & cmdKey);
    EXPECT_EQ(MenuKey(SInt16(e.message & charCodeMask)), choice(128, 4));
    HiliteMenu(0);
}

TEST_F(MenusSelect, GetMenuReadsItsResource)
{
    ASSERT_GT(InitResources(), 0);
    MenuHandle m = GetMenu(30000);
    ASSERT_NE(m, nullptr);
    made.push_back(m);
    EXPECT_EQ((*m)->menuID, 30000);
    EXPECT_EQ(pstring_to_string((*m)->menuData), "Test");
    ASSERT_EQ(CountMItems(m), 3);
    EXPECT_EQ(item_text(m, 3), "Third");
    EXPECT_TRUE(item_enabled(m, 1));
    EXPECT_FALSE(item_enabled(m, 2));
    SInt16 v;
    GetItemCmd(m, 1, &v);
    EXPECT_EQ(v, 'F');
    GetItemMark(m, 3, &v);
    EXPECT_EQ(v, checkMark);
    GetItemStyle(m, 3, &v);
    EXPECT_EQ(v, bold);
    EXPECT_EQ(GetMenu(30999), nullptr);
}

// --- A custom definition: a 3 x 2 grid of 20-pixel cells ---

namespace {

struct Mdef_Log {
    int draws = 0, sizes = 0, chooses = 0, popups = 0;
    UInt32 painted_pixel = 0;
};
Mdef_Log mdef_log;

void grid_mdef(SInt16 message, MenuHandle menu, Rect *r, Point hit, SInt16 *which)
{
    switch (message) {
    case mSizeMsg:
        mdef_log.sizes++;
        (*menu)->menuWidth = 60;
        (*menu)->menuHeight = 40;
        break;
    case mDrawMsg: {
        mdef_log.draws++;
        PaintRect(r);
        GrafPtr port;
        GetPort(&port);
        mdef_log.painted_pixel = frame_pixel(SInt16(r->left + 5), SInt16(r->top + 5));
        break;
    }
    case mChooseMsg:
        mdef_log.chooses++;
        if (PtInRect(hit, r))
            *which = SInt16((hit.v - r->top) / 20 * 3 + (hit.h - r->left) / 20 + 1);
        else if (hit.v > r->bottom + 100)
            *which = -1; // dragged far below: torn off
        else
            *which = 0;
        break;
    case mPopUpMsg:
        mdef_log.popups++;
        *r = Rect{hit.h, hit.v, SInt16(hit.h + 40), SInt16(hit.v + 60)};
        break;
    default:
        break;
    }
}

} // namespace

TEST_F(MenusSelect, CustomMenuDefinitionDrawsAndChooses)
{
    register_menu_definition(128, grid_mdef);
    MenuHandle m = make(2200, "Grid", "");
    set_menu_definition(m, 128);
    InsertMenu(m, 0);
    DrawMenuBar();
    mdef_log = {};

    Rect title = menu_title_rect(2200);
    Point on_title = {10, SInt16(title.left + 5)};
    Point cell5 = {SInt16(kMenuBarHeight + 25), SInt16(title.left + 25)}; // row 1, column 1
    post_mouse_down(on_title);
    post_mouse_move(cell5);
    post_mouse_up(cell5);
    EXPECT_EQ(menu_select_by_script(), choice(2200, 5));
    HiliteMenu(0);
    EXPECT_GE(mdef_log.sizes, 1);
    EXPECT_EQ(mdef_log.draws, 1);
    EXPECT_GE(mdef_log.chooses, 2);
    EXPECT_EQ(mdef_log.painted_pixel, 0xFF000000u);
    // What the definition drew is gone once the menu closes.
    EXPECT_NE(frame_pixel(SInt16(title.left + 5), SInt16(kMenuBarHeight + 5)), 0xFF000000u);

    // As a pop-up: the definition places it; the top comes in the point's h and the left in v.
    mdef_log = {};
    Point press = {200, 300};
    Point cell3 = {SInt16(press.v + 5), SInt16(press.h + 45)};
    post_mouse_down(press);
    post_mouse_move(cell3);
    post_mouse_up(cell3);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EXPECT_EQ(PopUpMenuSelect(m, press.v, press.h, 0), choice(2200, 3));
    EXPECT_EQ(mdef_log.popups, 1);

    // A definition that answers -1 (a palette torn off) gives item 0xFFFF of its menu.
    post_mouse_down(on_title);
    post_mouse_move(cell5);
    post_mouse_move(Point{500, SInt16(title.left + 25)});
    post_mouse_up(Point{500, SInt16(title.left + 25)});
    EXPECT_EQ(menu_select_by_script(), choice(2200, -1));
    HiliteMenu(0);
    register_menu_definition(128, nullptr);
}
