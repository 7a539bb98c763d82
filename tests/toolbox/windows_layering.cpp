// Window order, floating palettes, activation and update events, driven headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/menus/menus.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

class WindowsLayering : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(); }
    void TearDown() override { end_test_session(); }
};

WindowPtr make_doc(SInt16 left, SInt16 top, const char *title, WindowPtr behind = in_front_of_all())
{
    Str255 t;
    CopyCToPStr(title, t);
    Rect r = {top, left, SInt16(top + 150), SInt16(left + 200)};
    return NewWindow(nullptr, &r, t, true, zoomDocProc, behind, true, 0);
}

WindowPtr make_palette(SInt16 left, SInt16 top)
{
    Rect r = {top, left, SInt16(top + 80), SInt16(left + 60)};
    return NewWindow(nullptr, &r, nullptr, true, floatingPaletteProc, in_front_of_all(), true, 0);
}

std::vector<WindowPtr> order()
{
    std::vector<WindowPtr> list;
    for (const Window_Info &info : list_windows())
        list.push_back(info.window);
    return list;
}

struct Event_Counts {
    int activations = 0, deactivations = 0, updates = 0;
    WindowPtr activated = nullptr, deactivated = nullptr;
    std::vector<WindowPtr> updated;
};

Event_Counts count(const std::vector<EventRecord> &events)
{
    Event_Counts c;
    for (const EventRecord &e : events) {
        if (e.what == activateEvt) {
            if (e.modifiers & activeFlag) {
                c.activations++;
                c.activated = event_window(e);
            } else {
                c.deactivations++;
                c.deactivated = event_window(e);
            }
        } else if (e.what == updateEvt) {
            c.updates++;
            c.updated.push_back(event_window(e));
        }
    }
    return c;
}

// The program's own reaction to a click: select a window that is not in front.
void select_on_click(const EventRecord &e, void *context)
{
    auto *events = static_cast<std::vector<EventRecord> *>(context);
    events->push_back(e);
    if (e.what == mouseDown) {
        WindowPtr w;
        SInt16 part = FindWindow(e.where, &w);
        if (w && part == inContent && w != FrontWindow())
            SelectWindow(w);
    } else if (e.what == updateEvt) {
        BeginUpdate(event_window(e));
        EndUpdate(event_window(e));
    }
}

} // namespace

TEST_F(WindowsLayering, WindowMadeBehindVisiblePaletteStaysUnderIt)
{
    WindowPtr palette = make_palette(10, 40);
    WindowPtr doc = make_doc(30, 60, "Doc", palette);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{palette, doc}));

    // Made in front of all, a document still goes under the palette; selecting it keeps it there.
    WindowPtr second = make_doc(80, 90, "Second");
    EXPECT_EQ(order(), (std::vector<WindowPtr>{palette, second, doc}));
    SelectWindow(doc);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{palette, doc, second}));
    BringToFront(second);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{palette, second, doc}));

    // The palette shows over the documents: its pixels win where they overlap.
    EXPECT_EQ(FrontWindow(), palette);
    Point inside_palette = {60, 30};
    WindowPtr hit;
    EXPECT_EQ(FindWindow(inside_palette, &hit), inContent);
    EXPECT_EQ(hit, palette);

    // The palette is never the active window; BringToFront leaves the activation alone.
    EXPECT_EQ(active_window(), doc);
    EXPECT_TRUE(window_peek(palette)->hilited);
}

TEST_F(WindowsLayering, ClickOnBackgroundWindowGivesOneActivatePairAndOneUpdate)
{
    WindowPtr back = make_doc(40, 60, "Back");
    WindowPtr front = make_doc(120, 100, "Front");
    collect_events(); // the creations' own events
    ASSERT_EQ(FrontWindow(), front);

    std::vector<EventRecord> events;
    post_click_in(back, Point{10, 10}); // a part of the back window that the front one leaves
    run_until_idle(select_on_click, &events);

    Event_Counts c = count(events);
    EXPECT_EQ(c.deactivations, 1);
    EXPECT_EQ(c.deactivated, front);
    EXPECT_EQ(c.activations, 1);
    EXPECT_EQ(c.activated, back);
    EXPECT_EQ(c.updates, 1);
    ASSERT_EQ(c.updated.size(), 1u);
    EXPECT_EQ(c.updated[0], back);
    EXPECT_EQ(FrontWindow(), back);
    EXPECT_TRUE(window_peek(back)->hilited);
    EXPECT_FALSE(window_peek(front)->hilited);

    // Deactivation comes before activation.
    int first_activate = -1, first_deactivate = -1;
    for (size_t i = 0; i < events.size(); i++) {
        if (events[i].what != activateEvt)
            continue;
        int &slot = (events[i].modifiers & activeFlag) ? first_activate : first_deactivate;
        if (slot < 0)
            slot = int(i);
    }
    EXPECT_LT(first_deactivate, first_activate);

    // Clicking the window that is already in front changes nothing.
    events.clear();
    post_click_in(back, Point{10, 10});
    run_until_idle(select_on_click, &events);
    c = count(events);
    EXPECT_EQ(c.activations + c.deactivations + c.updates, 0);
}

TEST_F(WindowsLayering, UpdatesCoverExactlyWhatCameIntoView)
{
    WindowPtr back = make_doc(40, 60, "Back");
    WindowPtr front = make_doc(120, 100, "Front");
    collect_events();

    HideWindow(front);
    // The back window gets its uncovered part, the front one nothing.
    EXPECT_TRUE(EmptyRgn(window_peek(front)->updateRgn));
    Rect b = window_content_rect(back);
    Rect f = window_structure_rect(front);
    Rect overlap;
    ASSERT_TRUE(SectRect(&b, &f, &overlap));
    RgnHandle expected = NewRgn();
    RectRgn(expected, &overlap);
    EXPECT_TRUE(EqualRgn(window_peek(back)->updateRgn, expected));
    DisposeRgn(expected);

    Event_Counts c = count(collect_events());
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(c.activations, 1); // the back window becomes the active one
    EXPECT_EQ(c.activated, back);

    // A window shown again over nothing new: only its own content is updated.
    ShowWindow(front);
    c = count(collect_events());
    EXPECT_EQ(c.updates, 1);
    ASSERT_EQ(c.updated.size(), 1u);
    EXPECT_EQ(c.updated[0], front);

    // Moving a window updates it and what it uncovered.
    MoveWindow(front, 300, 300, false);
    c = count(collect_events());
    EXPECT_EQ(c.updates, 2);
    EXPECT_EQ(c.activations + c.deactivations, 0);

    // No change, no event.
    SelectWindow(front);
    collect_events();
    SelectWindow(front);
    EXPECT_TRUE(collect_events().empty());
}

TEST_F(WindowsLayering, BeginUpdateLimitsDrawingToTheUpdateRegion)
{
    WindowPtr w = make_doc(40, 60, "W");
    collect_events();
    SetPort(w);
    Rect part = {10, 10, 30, 40};
    InvalRect(&part);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    ASSERT_EQ(e.what, updateEvt);
    ASSERT_EQ(event_window(e), w);
    BeginUpdate(w);
    Rect vis = (**w->visRgn).rgnBBox;
    EXPECT_TRUE(EqualRect(&vis, &part));
    // Painting the whole port only reaches the update region.
    PaintRect(&w->portRect);
    EndUpdate(w);
    Point inside = window_point(w, Point{20, 20}), outside = window_point(w, Point{50, 100});
    EXPECT_EQ(frame_pixel(inside.h, inside.v), 0xFF000000u);
    EXPECT_EQ(frame_pixel(outside.h, outside.v), 0xFFFFFFFFu);
    Rect full = (**w->visRgn).rgnBBox;
    EXPECT_TRUE(EqualRect(&full, &w->portRect));
    EXPECT_FALSE(GetNextEvent(updateMask, &e));

    // ValidRect takes back what InvalRect asked.
    InvalRect(&part);
    ValidRect(&part);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));
}

TEST_F(WindowsLayering, SendBehindAndDisposeMoveActivationToTheNextWindow)
{
    WindowPtr a = make_doc(40, 60, "A");
    WindowPtr b = make_doc(80, 90, "B");
    collect_events();
    SendBehind(b, nullptr);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{a, b}));
    EXPECT_EQ(active_window(), a);
    DisposeWindow(a);
    EXPECT_EQ(active_window(), b);
    Event_Counts c = count(collect_events());
    EXPECT_EQ(c.activated, b);
    // b was deactivated and then activated again before the events were taken: only the
    // activation is reported, and nothing for the disposed a.
    EXPECT_EQ(c.deactivations, 0);
    EXPECT_EQ(c.activations, 1);
}

TEST_F(WindowsLayering, WindowListWalkAndKindsAndTitles)
{
    WindowPtr a = make_doc(40, 60, "Alpha");
    WindowPtr b = make_doc(80, 90, "Beta");
    SetWRefCon(a, 77);
    SetWindowKind(b, 9);
    Str255 t;
    CopyCToPStr("Renamed", t);
    SetWTitle(a, t);
    std::vector<Window_Info> list = list_windows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].window, b);
    EXPECT_EQ(list[0].kind, 9);
    EXPECT_EQ(list[1].title, "Renamed");
    EXPECT_EQ(GetWRefCon(a), 77);
    Str255 back;
    GetWTitle(a, back);
    EXPECT_EQ(pstring_to_string(back), "Renamed");
    EXPECT_EQ(list[1].content.left, 40);
    EXPECT_EQ(list[1].content.top, 60);
    EXPECT_EQ(list[1].structure.top, 60 - kTitleBarHeight);
    EXPECT_EQ(next_window(b), a);
    EXPECT_EQ(next_window(a), nullptr);
}

TEST_F(WindowsLayering, ResizedFrameRedrawsAndUpdatesEveryVisibleWindow)
{
    WindowPtr a = make_doc(40, 60, "A");
    WindowPtr hidden = make_doc(300, 300, "Hidden");
    HideWindow(hidden);
    collect_events();
    resize_frame_image(800, 600);
    Rect work = work_area_rect();
    EXPECT_EQ(work.right, 800);
    EXPECT_EQ(work.bottom, 600);
    EXPECT_EQ(work.top, kMenuBarHeight);
    Event_Counts c = count(collect_events());
    EXPECT_EQ(c.updates, 1);
    ASSERT_EQ(c.updated.size(), 1u);
    EXPECT_EQ(c.updated[0], a);
    // Drawing into the window still lands in the new image at the window's place.
    SetPort(a);
    Rect block = {0, 0, 10, 10};
    PaintRect(&block);
    EXPECT_EQ(frame_pixel(45, 65), 0xFF000000u);
    EXPECT_EQ(frame_pixel(700, 500), 0xFF808080u);
    resize_frame_image(1024, 768);
    collect_events();
}

TEST_F(WindowsLayering, ShowHideAndHiliteWindowLeaveActivationAlone)
{
    WindowPtr a = make_doc(40, 60, "A");
    WindowPtr b = make_doc(80, 90, "B");
    collect_events();
    ShowHide(b, false);
    EXPECT_EQ(active_window(), b);
    ShowHide(b, true);
    HiliteWindow(a, true);
    EXPECT_TRUE(window_peek(a)->hilited);
    Event_Counts c = count(collect_events());
    EXPECT_EQ(c.activations + c.deactivations, 0);
    // a for what b uncovered while hidden, b for its content shown again.
    EXPECT_EQ(c.updates, 2);
}

namespace {

// The status a fresh process ends with after starting the managers with the memory failing from
// its k-th request on: 0 when the work area is the screen below the menu bar all the same and,
// once memory is back, a window can be made and disposed.
int first_start_with_memory_failing(long k)
{
    force_headless_backend();
    memory_fail_after(k);
    InitWindows();
    InitMenus();
    InitCursor();
    const Rect work = work_area_rect();
    memory_fail_after(-1);
    const Rect screen = (**GetMainDevice()).gdRect;
    if (work.top != kMenuBarHeight || work.left != screen.left || work.bottom != screen.bottom ||
        work.right != screen.right)
        return 2;
    Rect r{100, 100, 200, 300};
    WindowPtr w = NewWindow(nullptr, &r, nullptr, true, documentProc, in_front_of_all(), true, 0);
    if (!w)
        return 3;
    DisposeWindow(w);
    return 0;
}

} // namespace

// Each case runs in a fresh process, where the window manager has not started yet.
TEST(WindowManagerStart, MemoryFailingAtTheFirstStartStillGivesTheWorkArea)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (long k = 0; k < 20; ++k)
        EXPECT_EXIT(std::exit(first_start_with_memory_failing(k)), ::testing::ExitedWithCode(0), "")
            << "memory failing after " << k << " requests";
}
