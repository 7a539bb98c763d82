// A registered palette shown as a pop-up menu through the palette menu definition, and the
// three-state buttons drawn by their control definition.
#include "tests/shell/shell_session.h"

#include "shell/palettes/palette_menu.h"
#include "shell/windows/tristate_button.h"
#include "shell/windows/window_layer.h"
#include "toolbox/controls/controls.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <utility>
#include <vector>

namespace {

// Drives a registered palette through the Toolbox pop-up call, then draws a three-state control in
// its eight looks. The fixture pairs a palette window with a menu of the same ID, which is how the
// menu definition gets from one to the other. Mouse events are queued before the pop-up call,
// which tracks them until the button goes up. The palette's highlight callback logs into a shared
// list that the tests read afterwards.
constexpr SInt16 kPaletteId = 30010;
constexpr SInt16 kCell = 20; // a 2 x 2 grid of 20-pixel cells, items 1 to 4

// Item and on/off state in call order. It is global because the palette takes plain callbacks, so
// it outlives a test and SetUp has to empty it.
std::vector<std::pair<SInt16, bool>> g_hilites;

void draw_cells(Rect *area) { EraseRect(area); }

// Row-major numbering from 1, with 0 for a point outside the grid. For v 25, h 5 the row is 25 /
// 20 = 1 and the column 0, giving 1 + 2 + 0 = 3. Negative values are refused first, since -5 / 20
// rounds to 0 and would count as the first row or column.
SInt16 find_cell(Point local)
{
    if (local.h < 0 || local.v < 0 || local.h >= 2 * kCell || local.v >= 2 * kCell)
        return 0;
    return SInt16(1 + (local.v / kCell) * 2 + local.h / kCell);
}

void hilite_cell(Rect *, SInt16 item, bool on) { g_hilites.emplace_back(item, on); }

class Palette_Menu : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        register_menu_definition(kPaletteMenuDefinition, MDEFMAIN);
        Rect bounds{100, 100, SInt16(100 + 2 * kCell + 3), SInt16(100 + 2 * kCell)};
        // The 2 is the current item, the one the tests expect highlighted when the menu opens and
        // again when the mouse leaves it.
        palette = new_palette_window(kPaletteId, &bounds, 2, draw_cells, find_cell, hilite_cell, 0);
        ASSERT_NE(palette, nullptr);
        const unsigned char title[] = "\x07Palette";
        menu = NewMenu(kPaletteId, title);
        set_menu_definition(menu, kPaletteMenuDefinition);
        // hierMenu puts the menu in the part of the menu list that is not drawn in the menu bar;
        // PopUpMenuSelect needs the menu to be in the list.
        InsertMenu(menu, hierMenu);
        g_hilites.clear();
    }
    void TearDown() override
    {
        // The menu goes while its definition is still registered, as the Menu Manager may call on
        // the definition for as long as the menu exists.
        DisposeMenu(menu);
        register_menu_definition(kPaletteMenuDefinition, nullptr);
        Shell_Session::TearDown();
    }

    // The mouse goes down at the menu's top-left, follows the path and goes up at its end; the
    // pop-up opens at (top, left) as a mouse-down handler would open it.
    long pop_up(std::vector<Point> path)
    {
        // The whole gesture is queued up front because PopUpMenuSelect does not return until the
        // button is up. The path must hold at least one point, as its last one is also where the
        // mouse is released.
        post_mouse_down(Point{kTop + 5, kLeft + 5});
        for (Point p : path)
            post_mouse_move(p);
        post_mouse_up(path.back());
        EventRecord down;
        // Takes only the mouse-down off the queue, as an event loop would have done, and leaves
        // the moves and the release for the menu's tracking.
        EXPECT_TRUE(GetNextEvent(mDownMask, &down));
        return PopUpMenuSelect(menu, kTop, kLeft, 2);
    }

    static constexpr SInt16 kTop = 200, kLeft = 300;
    WindowPtr palette = nullptr;
    MenuHandle menu = nullptr;
};

// The centre of an item's cell, global, for the menu at (kTop, kLeft).
Point cell_point(SInt16 item)
{
    // Item 3 is row 1, column 0, so its centre is v 230, h 310. The 200 and 300 repeat kTop and
    // kLeft of the fixture and must change with them.
    const SInt16 row = SInt16((item - 1) / 2), column = SInt16((item - 1) % 2);
    return Point{SInt16(200 + row * kCell + kCell / 2), SInt16(300 + column * kCell + kCell / 2)};
}

TEST_F(Palette_Menu, TheReleasedItemIsChosen)
{
    // The result carries the menu ID in its high word and the item in its low word.
    const long choice = pop_up({cell_point(1), cell_point(3)});
    EXPECT_EQ(choice >> 16, kPaletteId);
    EXPECT_EQ(choice & 0xFFFF, 3);
    // The current item showed highlighted first, then gave way to the items under the mouse.
    ASSERT_FALSE(g_hilites.empty());
    EXPECT_EQ(g_hilites.front(), std::make_pair(SInt16(2), true));
    EXPECT_EQ(g_hilites.back(), std::make_pair(SInt16(3), true));
}

TEST_F(Palette_Menu, LeavingTheMenuShowsTheCurrentItemAgainAndReleasingOutsideChoosesNothing)
{
    // Out by 10 pixels: still within the zone, so the palette stays a menu.
    const Point beside{SInt16(cell_point(4).v), SInt16(300 + 2 * kCell + 10)};
    const long choice = pop_up({cell_point(1), beside});
    EXPECT_EQ(choice & 0xFFFF, 0);
    EXPECT_EQ(g_hilites.back(), std::make_pair(SInt16(2), true));
    // The record's flag has to agree with the logged calls: item 2 is highlighted again once the
    // menu has closed.
    EXPECT_EQ((*palette_record(palette))->item_hilited, 1);
}

TEST_F(Palette_Menu, DraggingFarOutTearsThePaletteOffAndStoresWhereItGoes)
{
    const Point far{400, 600};
    const long choice = pop_up({cell_point(1), Point{300, 500}, far});
    EXPECT_EQ(choice >> 16, kPaletteId);
    // The low word comes back as 0xFFFF; the cast to 16 signed bits makes it the -1 that stands
    // for a torn-off palette.
    EXPECT_EQ(SInt16(choice & 0xFFFF), -1);
    const Point saved = (*palette_record(palette))->saved_position;
    const SInt16 outline_width = SInt16(2 * kCell + 3);
    // With the release at v 400, h 600 and an outline 43 wide, the saved place is v 406 and h 600
    // - 21 + 1 = 580.
    EXPECT_EQ(saved.v, far.v + 6);
    EXPECT_EQ(saved.h, far.h - outline_width / 2 + 1);
    show_palette_at_saved_position(palette);
    EXPECT_EQ(window_content_rect(palette).top, saved.v);
    EXPECT_EQ(window_content_rect(palette).left, saved.h);
}

TEST_F(Palette_Menu, AMenuWithoutAPaletteOrDisabledIsLeftAlone)
{
    // Item 0 stands for the menu as a whole.
    DisableItem(menu, 0);
    const long choice = pop_up({cell_point(1), cell_point(3)});
    EXPECT_EQ(choice & 0xFFFF, 0);
    for (auto [item, on] : g_hilites)
        EXPECT_NE(item, 3);
    Rect r{0, 0, 0, 0};
    // A value the size message would overwrite if it handled the menu; no palette has the ID
    // 30011, so the 5 must survive.
    SInt16 which = 5;
    const unsigned char other_title[] = "\x05Other";
    MenuHandle other = NewMenu(30011, other_title);
    MDEFMAIN(mSizeMsg, other, &r, Point{0, 0}, &which);
    EXPECT_EQ(which, 5);
    EXPECT_EQ((*other)->menuWidth, -1);
    DisposeMenu(other);
}

TEST(Tristate_Button, ValuesZeroOneTwoAndDimmedInBothShapes)
{
    ASSERT_GT(InitResources(), 0);
    start_test_session();
    register_control_definition(kTristateDefinition, tristate_button);
    Rect bounds{100, 100, 160, 500};
    WindowPtr w = NewWindow(nullptr, &bounds, nullptr, true, plainDBox, in_front_of_all(), false, 0);
    ASSERT_NE(w, nullptr);
    SetPort(w);
    struct Box {
        SInt16 proc, value;
        bool dimmed;
        const char *title;
    };
    // Titles are Pascal strings with the length in the first byte. "Dimmed" is a separate literal
    // because D is a hex digit and would otherwise be read as part of the escape.
    const Box boxes[] = {{kTristateProcSquare, 0, false, "\x03Off"}, {kTristateProcSquare, 1, false, "\x02On"},
                         {kTristateProcSquare, 2, false, "\x05Mixed"}, {kTristateProcSquare, 1, true, "\x06" "Dimmed"},
                         {kTristateProcRound, 0, false, "\x03Off"},   {kTristateProcRound, 1, false, "\x02On"},
                         {kTristateProcRound, 2, false, "\x05Mixed"}, {kTristateProcRound, 2, true, "\x06" "Dimmed"}};
    std::vector<ControlHandle> controls;
    for (int i = 0; i < 8; ++i) {
        // Two rows of four. Box 5 is row 1, column 1: top 32, left 102, bottom 52, right 196.
        const Rect r{SInt16(4 + (i / 4) * 28), SInt16(4 + (i % 4) * 98), SInt16(24 + (i / 4) * 28),
                     SInt16(98 + (i % 4) * 98)};
        ControlHandle c = NewControl(w, &r, reinterpret_cast<ConstStringPtr>(boxes[i].title), true, boxes[i].value, 0,
                                     2, boxes[i].proc, 0);
        ASSERT_NE(c, nullptr);
        // 255 is the Control Manager's highlight value for an inactive control.
        if (boxes[i].dimmed)
            HiliteControl(c, 255);
        controls.push_back(c);
    }
    EraseRect(&w->portRect);
    DrawControls(w);
    expect_window_image(w, "tristate_buttons");

    // Hits: the whole rectangle answers the box part, an inactive control nothing.
    const Rect r = (*controls[1])->contrlRect;
    EXPECT_EQ(TestControl(controls[1], Point{SInt16(r.top + 5), SInt16(r.right - 3)}), inCheckBox);
    EXPECT_EQ(TestControl(controls[1], Point{SInt16(r.bottom + 2), r.left}), 0);
    EXPECT_EQ(TestControl(controls[3], Point{SInt16(r.top + 5), SInt16((*controls[3])->contrlRect.left + 5)}), 0);
    // The rectangle is 20 high, so a 14-pixel box set 3 down is centred between top and bottom.
    const Rect box = tristate_box(r);
    EXPECT_EQ(box.left, r.left + 2);
    EXPECT_EQ(box.top, r.top + 3);
    EXPECT_EQ(box.right - box.left, 14);
    EXPECT_EQ(box.bottom - box.top, 14);
    // The controls are disposed of before their definition is unregistered, since disposal still
    // calls it.
    KillControls(w);
    register_control_definition(kTristateDefinition, nullptr);
    end_test_session();
}

} // namespace
