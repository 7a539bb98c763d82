// Controls: finding parts, tracking buttons and scroll bars with scripted mouse input.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/backend/backend.h"
#include "toolbox/controls/controls.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

// Exercises window controls from hit testing through mouse tracking to disposal. Input is posted
// ahead of time, a mouse-down is pulled from the event queue, and its position, made local to the
// window, goes to FindControl or straight to TrackControl, which follows the rest of the gesture.
// Tests compare part codes and control values; action procedures and registered definitions count
// their calls in file-level counters, which a test must reset first.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_session();
        Rect r{100, 100, 400, 500};
        Str255 t;
        CopyCToPStr("Controls", t);
        window = NewWindow(nullptr, &r, t, true, documentProc, in_front_of_all(), true, 0);
        SelectWindow(window);
        SetPort(window);
        run_until_idle();
    }
    void TearDown() override
    {
        KillControls(window);
        end_test_session();
    }
    WindowPtr window = nullptr;
};

// Skips other events until a mouse-down arrives. GetNextEvent can return false while input is
// still pending, so the queues are asked as well; if nothing comes, a failure is recorded.
EventRecord take_mouse_down()
{
    EventRecord e;
    while (GetNextEvent(everyEvent, &e) || queued_events_pending() || raw_input_pending()) {
        if (e.what == mouseDown)
            return e;
        // BeginUpdate and EndUpdate clear the update region; without them the window would keep
        // asking for the same update.
        if (e.what == updateEvt) {
            BeginUpdate(event_window(e));
            EndUpdate(event_window(e));
        }
    }
    ADD_FAILURE() << "no mouse-down came";
    return e;
}

// Clicks at a local point of the window and tracks whatever control is there.
SInt16 click_control(WindowPtr w, Point local, ControlHandle *hit, ControlActionProcPtr action = nullptr)
{
    post_click_in(w, local);
    EventRecord e = take_mouse_down();
    Point pt = e.where;
    // GlobalToLocal works on the current port, and both control calls expect local coordinates.
    SetPort(w);
    GlobalToLocal(&pt);
    SInt16 part = FindControl(pt, w, hit);
    // A result of 0 therefore means either that no active control was found or, from TrackControl,
    // that the mouse was released outside the part.
    if (!part)
        return 0;
    return TrackControl(*hit, pt, action);
}

ControlHandle make(WindowPtr w, Rect r, const char *title, SInt16 value, SInt16 min, SInt16 max, SInt16 proc)
{
    Str255 t;
    CopyCToPStr(title, t);
    return NewControl(w, &r, t, true, value, min, max, proc, 0);
}

int page_actions = 0;
// Handles three parts; a click on the up arrow is counted but moves nothing. Results past the
// range are left to SetCtlValue to pin.
void page_by_ten(ControlHandle c, SInt16 part)
{
    page_actions++;
    if (part == inPageDown)
        SetCtlValue(c, SInt16(GetCtlValue(c) + 10));
    else if (part == inPageUp)
        SetCtlValue(c, SInt16(GetCtlValue(c) - 10));
    else if (part == inDownButton)
        SetCtlValue(c, SInt16(GetCtlValue(c) + 1));
}

} // namespace

TEST_F(Controls, ScrollBarPartsAndPageDownMovesByThePage)
{
    // Vertical bar 16 x 200: arrows 16 high at either end, the thumb at the top for value 0.
    ControlHandle bar = make(window, Rect{10, 300, 210, 316}, "", 0, 0, 100, scrollBarProc);
    ASSERT_NE(bar, nullptr);
    // Down the bar, the up arrow covers 10 to 26, the thumb 26 to 42 and the down arrow 194 to
    // 210. The last point misses the bar sideways, at 250 against its left edge of 300.
    struct Case {
        Point pt;
        SInt16 part;
    } cases[] = {
        {{15, 308}, inUpButton}, {{200, 308}, inDownButton}, {{30, 308}, inThumb}, {{150, 308}, inPageDown},
        {{150, 250}, 0},
    };
    for (const Case &c : cases) {
        ControlHandle which;
        EXPECT_EQ(FindControl(c.pt, window, &which), c.part) << c.pt.v << "," << c.pt.h;
    }
    page_actions = 0;
    ControlHandle hit = nullptr;
    EXPECT_EQ(click_control(window, Point{150, 308}, &hit, page_by_ten), inPageDown);
    EXPECT_EQ(hit, bar);
    // The release was already posted with the press, so the action runs once and a single page of
    // 10 is added.
    EXPECT_EQ(page_actions, 1);
    EXPECT_EQ(GetCtlValue(bar), 10);
    // Now the thumb sits lower: a click above it pages up.
    EXPECT_EQ(click_control(window, Point{27, 308}, &hit, page_by_ten), inPageUp);
    // At value 10 the thumb starts near 26 + 152 * 10 / 100 = 41, so the point at 27, on the thumb
    // at value 0, now lies above it.
    EXPECT_EQ(GetCtlValue(bar), 0);
    // The control's own action when asked for it.
    SetCtlAction(bar, page_by_ten);
    EXPECT_EQ(click_control(window, Point{200, 308}, &hit, use_control_action()), inDownButton);
    EXPECT_EQ(GetCtlValue(bar), 1);
    // Values are pinned to the range.
    SetCtlValue(bar, 500);
    EXPECT_EQ(GetCtlValue(bar), 100);
    SetCtlMax(bar, 50);
    EXPECT_EQ(GetCtlValue(bar), 50);
}

TEST_F(Controls, ThumbDragFollowsTheMouse)
{
    ControlHandle bar = make(window, Rect{10, 300, 210, 316}, "", 0, 0, 100, scrollBarProc);
    // The track is 168 pixels; the thumb has 152 to move in. Drag it from 26 to the bottom.
    Point from = window_point(window, Point{34, 308});
    // The target is 90 pixels below the bar's end, yet the thumb stops at its limit, giving the
    // maximum of 100.
    Point to = window_point(window, Point{300, 308});
    post_drag(from, to, 6);
    EventRecord e = take_mouse_down();
    Point pt = e.where;
    GlobalToLocal(&pt);
    // With no action procedure, TrackControl itself sets the value when the thumb is released.
    EXPECT_EQ(TrackControl(bar, pt, nullptr), inThumb);
    EXPECT_EQ(GetCtlValue(bar), 100);
}

TEST_F(Controls, RadioGroupAndHiddenOrInactiveControls)
{
    ControlHandle radios[3];
    for (int i = 0; i < 3; i++)
        radios[i] = make(window, Rect{SInt16(10 + 20 * i), 10, SInt16(28 + 20 * i), 150}, "Choice", i == 0, 0, 1,
                         radioButProc);
    ControlHandle button = make(window, Rect{100, 10, 120, 80}, "OK", 0, 0, 1, pushButProc);
    // Clicking the third radio: the caller sets it and clears the others.
    ControlHandle hit = nullptr;
    // Radio buttons share the check box part code, and tracking leaves the value for the caller to
    // change.
    EXPECT_EQ(click_control(window, Point{59, 20}, &hit), inCheckBox);
    ASSERT_EQ(hit, radios[2]);
    for (ControlHandle r : radios)
        SetCtlValue(r, r == hit);
    EXPECT_EQ(GetCtlValue(radios[0]), 0);
    EXPECT_EQ(GetCtlValue(radios[2]), 1);
    // A hidden control is not found; shown again, it is.
    HideControl(radios[1]);
    EXPECT_EQ(FindControl(Point{39, 20}, window, &hit), 0);
    EXPECT_EQ(hit, nullptr);
    ShowControl(radios[1]);
    EXPECT_EQ(FindControl(Point{39, 20}, window, &hit), inCheckBox);
    // An inactive button answers nothing.
    HiliteControl(button, 255);
    EXPECT_EQ(FindControl(Point{110, 40}, window, &hit), 0);
    HiliteControl(button, 0);
    EXPECT_EQ(click_control(window, Point{110, 40}, &hit), inButton);
    // Released outside the button: no part.
    post_drag(window_point(window, Point{110, 40}), window_point(window, Point{200, 200}), 3);
    EventRecord e = take_mouse_down();
    Point pt = e.where;
    GlobalToLocal(&pt);
    EXPECT_EQ(TrackControl(button, pt, nullptr), 0);
    // Disposing takes it out of the window's list.
    DisposeControl(button);
    EXPECT_EQ(FindControl(Point{110, 40}, window, &hit), 0);
}

namespace {
int custom_draws = 0;
// Serves as a control definition: the message selects the job, and the return value carries a
// result only for testCntl, where 77 is the part hit and 0 a miss.
long diamond_definition(SInt16, ControlHandle c, SInt16 message, long param)
{
    Rect r = (*c)->contrlRect;
    switch (message) {
    case drawCntl:
        custom_draws++;
        FrameOval(&r);
        return 0;
    case testCntl: {
        // param packs the point with vertical in the high word and horizontal in the low word.
        Point pt{SInt16(param >> 16), SInt16(param & 0xFFFF)};
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // A point is inside when its horizontal and vertical distances from the centre add up to
        // at most half the width. For the test's 40-pixel box the limit is 20, so (52, 52) with 18
        // + 18 = 36 misses.
        return std::abs(pt.h - cx) + std::abs(pt.v - cy) <= (r.right - r.left) / 2 ? 77 : 0;
    }
    case calcCRgns:
        RectRgn(reinterpret_cast<RgnHandle>(param), &r);
        return 0;
    default:
        return 0;
    }
}
} // namespace

TEST_F(Controls, RegisteredDefinitionDrawsAndTests)
{
    register_control_definition(300, diamond_definition);
    custom_draws = 0;
    // A procedure ID is the definition's number times 16 plus a variation code, here 0.
    ControlHandle c = make(window, Rect{50, 50, 90, 90}, "", 0, 0, 1, 300 * 16);
    EXPECT_GT(custom_draws, 0);
    ControlHandle hit;
    EXPECT_EQ(FindControl(Point{70, 70}, window, &hit), 77);
    EXPECT_EQ(FindControl(Point{52, 52}, window, &hit), 0); // a corner outside the diamond
    EXPECT_EQ(click_control(window, Point{70, 70}, &hit), 77);
    DisposeControl(c);
    register_control_definition(300, nullptr);
}

namespace {

int disposals = 0;
// Every message gets 0, so these controls draw nothing and are never hit; only disposals are
// counted.
long counting_definition(SInt16, ControlHandle, SInt16 message, long)
{
    if (message == dispCntl)
        ++disposals;
    return 0;
}

} // namespace

// Closing or disposing a window disposes of its controls once, also after its owner killed them.
TEST_F(Controls, AWindowDisposesOfItsControlsOnce)
{
    register_control_definition(301, counting_definition);
    const Rect bounds{20, 20, 200, 300};
    struct Case {
        bool kill_first; // the owner calls KillControls before
        bool storage;    // the caller's storage: CloseWindow
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kill_first ? "killed first, " : "") + (c.storage ? "CloseWindow" : "DisposeWindow"));
        WindowRecord record;
        WindowPtr w = NewWindow(c.storage ? &record : nullptr, &bounds, nullptr, true, documentProc, in_front_of_all(),
                                false, 0);
        ASSERT_NE(w, nullptr);
        disposals = 0;
        for (SInt16 i = 0; i < 3; ++i)
            make(w, Rect{SInt16(10 + 30 * i), 10, SInt16(30 + 30 * i), 90}, "", 0, 0, 1, 301 * 16);
        make(w, Rect{10, 100, 110, 116}, "", 0, 0, 10, scrollBarProc);
        if (c.kill_first)
            KillControls(w);
        if (c.storage)
            CloseWindow(w);
        else
            DisposeWindow(w);
        // The scroll bar has another definition and is not counted. Disposing again after
        // KillControls would give 6.
        EXPECT_EQ(disposals, 3);
    }
    register_control_definition(301, nullptr);
}

TEST_F(Controls, PopUpMenuTakesItsMenuAndItemRange)
{
    Str255 title, items;
    CopyCToPStr("Method", title);
    MenuHandle menu = NewMenu(200, title);
    CopyCToPStr("Euler;Runge-Kutta 2;Runge-Kutta 4", items);
    AppendMenu(menu, items);
    InsertMenu(menu, hierMenu);
    // For a pop-up, the minimum argument carries the menu ID, 200, and the maximum the title
    // width; once made, the control's range is 1 to the number of items, 3.
    ControlHandle pop = make(window, Rect{150, 10, 170, 160}, "", 0, 200, 0, popupMenuProc);
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(GetCtlMin(pop), 1);
    EXPECT_EQ(GetCtlMax(pop), 3);
    EXPECT_EQ(GetCtlValue(pop), 1);
    SetCtlValue(pop, 3);
    EXPECT_EQ(GetCtlValue(pop), 3);
    ControlHandle hit;
    EXPECT_EQ(FindControl(Point{160, 50}, window, &hit), inButton);
    EXPECT_EQ(hit, pop);
    // The control goes first, while the menu it refers to still exists.
    DisposeControl(pop);
    DeleteMenu(200);
    DisposeMenu(menu);
}
