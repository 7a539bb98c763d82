// Part codes, dragging, growing, closing and zooming windows with scripted mouse input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "toolbox/backend/backend.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

namespace {

// A session is started before and ended after each test, so the tests leave their windows for the
// session to deal with.
class WindowsTracking : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(); }
    void TearDown() override { end_test_session(); }
};

// The rectangle is the content area in global coordinates, in the order top, left, bottom, right.
// The window is made visible and in front of all, so of two ordinary windows the one made later
// starts in front.
WindowPtr make_window(Rect r, SInt16 proc, bool go_away = true)
{
    Str255 t;
    CopyCToPStr("Tracked", t);
    return NewWindow(nullptr, &r, t, true, proc, in_front_of_all(), go_away, 0);
}

// Takes the mouse-down that starts a tracking call, as an event loop would.
EventRecord take_mouse_down()
{
    EventRecord e;
    // GetNextEvent answers false for a null event while scripted input may still be waiting, so
    // the loop goes on until both queues are empty too. It returns at the first mouse-down and
    // leaves the moves and the release for the tracking call.
    while (GetNextEvent(everyEvent, &e) || queued_events_pending() || raw_input_pending()) {
        if (e.what == mouseDown)
            return e;
        // An update event comes back until BeginUpdate empties the window's update region. Without
        // this pair the loop would keep getting the same one.
        if (e.what == updateEvt) {
            BeginUpdate(event_window(e));
            EndUpdate(event_window(e));
        }
    }
    // ADD_FAILURE records the failure without returning, which a function with a result needs; the
    // caller then goes on with the last event read.
    ADD_FAILURE() << "no mouse-down came";
    return e;
}

// Shared by the drag cases through count_action, so each case sets it to zero before its drag.
int drag_actions = 0;
void count_action() { drag_actions++; }

} // namespace

TEST_F(WindowsTracking, FindWindowAnswersEveryPartCode)
{
    // Content (100,100)-(300,400) of a zoomable document with a close box; a palette elsewhere.
    WindowPtr doc = make_window(Rect{100, 100, 300, 400}, zoomDocProc);
    WindowPtr palette = make_window(Rect{100, 600, 180, 660}, floatingPaletteProc);
    WindowPtr plain = make_window(Rect{400, 600, 450, 700}, plainDBox);
    // The plain window was made last. The document has to be selected, because its close, zoom and
    // grow boxes count just while it is active, as the end of this test checks.
    SelectWindow(doc);
    struct Case {
        Point pt;
        SInt16 part;
        WindowPtr window;
    };
    // Points are vertical first. The title bar starts at v 81, above content that starts at 100,
    // so the close box point is v 86, h 112 and the zoom box point v 86, h 388.
    const Case cases[] = {
        {{5, 50}, inMenuBar, nullptr},
        {{500, 50}, inDesk, nullptr},
        {{150, 200}, inContent, doc},
        {{90, 200}, inDrag, doc},            // title bar
        {{295, 395}, inGrow, doc},           // bottom-right box
        {{81 + 5, 100 + 12}, inGoAway, doc}, // close box at the title bar's left
        {{81 + 5, 400 - 12}, inZoomOut, doc},
        {{95, 630}, inDrag, palette},        // the palette's thin drag bar
        {{92, 603}, inGoAway, palette},
        {{150, 630}, inContent, palette},
        {{420, 650}, inContent, plain},
    };
    for (const Case &c : cases) {
        // Starts as a non-null value that is no window, so the nullptr expected for the menu bar
        // and the desktop shows that FindWindow really stored it.
        WindowPtr w = reinterpret_cast<WindowPtr>(1);
        EXPECT_EQ(FindWindow(c.pt, &w), c.part) << "at v " << c.pt.v << " h " << c.pt.h;
        EXPECT_EQ(w, c.window) << "at v " << c.pt.v << " h " << c.pt.h;
    }
    // Zoomed out, the zoom box answers zoom-in.
    ZoomWindow(doc, inZoomOut, false);
    Rect title = window_structure_rect(doc);
    // Taken from the structure rectangle because zooming has moved the title bar away from the
    // points used above.
    Point zoom = {SInt16(title.top + 9), SInt16(title.right - 13)};
    WindowPtr w;
    EXPECT_EQ(FindWindow(zoom, &w), inZoomIn);
    // An inactive window has no boxes: its whole title bar drags.
    SelectWindow(plain);
    // The very point that answered inZoomIn a moment ago now drags, and the bottom-right corner
    // below answers inContent instead of inGrow.
    EXPECT_EQ(FindWindow(zoom, &w), inDrag);
    Rect c = window_content_rect(doc);
    EXPECT_EQ(FindWindow(Point{SInt16(c.bottom - 3), SInt16(c.right - 3)}, &w), inContent);
}

TEST_F(WindowsTracking, DragGrayRgnEndsWhereTheMouseEnded)
{
    RgnHandle rgn = NewRgn();
    Rect r = {100, 100, 150, 200};
    RectRgn(rgn, &r);
    Rect limit = {20, 0, 700, 1000};
    struct Case {
        Point from, to;
        SInt16 axis;
        long expected;
    };
    // The answer packs the vertical distance in the high word and the horizontal one in the low
    // word: from (120,150) to (170,230) is 50 and 80. For -20 and -30 the words are 0xFFEC and
    // 0xFFE2; the UInt16 cast keeps the sign of -30 from spilling into the high word. An axis
    // constraint leaves the other word zero.
    const Case cases[] = {
        {{120, 150}, {170, 230}, noConstraint, (50L << 16) | 80},
        {{120, 150}, {100, 120}, noConstraint, long((UInt32(UInt16(-20)) << 16) | UInt16(-30))},
        {{120, 150}, {170, 230}, hAxisOnly, 80},
        {{120, 150}, {170, 230}, vAxisOnly, 50L << 16},
        {{120, 150}, {750, 230}, noConstraint, kDragOutside}, // released outside the slop
    };
    for (const Case &c : cases) {
        drag_actions = 0;
        post_drag(c.from, c.to, 5);
        // The press must be taken from the queue first, since DragGrayRgn starts with the button
        // already down and follows the rest of the script.
        take_mouse_down();
        long got = DragGrayRgn(rgn, c.from, &limit, &limit, c.axis, count_action);
        EXPECT_EQ(got, c.expected) << "to v " << c.to.v << " h " << c.to.h << " axis " << c.axis;
        EXPECT_GE(drag_actions, 5);
        // The button reads as up once the drag has used the release; draining what is left keeps
        // it out of the next case.
        EXPECT_FALSE(Button());
        run_until_idle();
    }
    DisposeRgn(rgn);
}

TEST_F(WindowsTracking, DragWindowMovesItByTheMouseAndSelectsIt)
{
    WindowPtr a = make_window(Rect{100, 100, 200, 300}, documentProc);
    WindowPtr b = make_window(Rect{150, 150, 250, 350}, documentProc);
    // Deals with the events that making the windows caused before the drag is scripted.
    run_until_idle();
    Point start = {90, 150}; // a's title bar, left uncovered by b
    post_drag(start, Point{140, 330}, 6);
    EventRecord e = take_mouse_down();
    WindowPtr hit;
    ASSERT_EQ(FindWindow(e.where, &hit), inDrag);
    ASSERT_EQ(hit, a);
    // The mouse goes from (90,150) to (140,330), 50 down and 180 right, so the content's top left
    // goes from (100,100) to (150,280). Its size stays, and the window, which was behind b, comes
    // to the front.
    DragWindow(a, e.where, nullptr);
    Rect c = window_content_rect(a);
    EXPECT_EQ(c.top, 150);
    EXPECT_EQ(c.left, 280);
    EXPECT_EQ(c.bottom - c.top, 100);
    EXPECT_EQ(FrontWindow(), a);

    // With command held the window moves but stays behind.
    Point title = {SInt16(window_structure_rect(b).top + 5), SInt16(window_content_rect(b).left + 40)};
    SendBehind(b, nullptr);
    SelectWindow(a);
    run_until_idle();
    // Works out the point from b's present place: h is 150 + 30 = 180, left of a, whose content
    // now starts at 280, so the press lands on b's uncovered title bar.
    title = Point{SInt16(window_structure_rect(b).top + 5), SInt16(window_content_rect(b).left + 30)};
    post_drag(title, Point{SInt16(title.v + 10), SInt16(title.h + 10)}, 3, cmdKey);
    e = take_mouse_down();
    DragWindow(b, e.where, nullptr);
    EXPECT_EQ(window_content_rect(b).top, 160);
    EXPECT_EQ(FrontWindow(), a);
}

TEST_F(WindowsTracking, GrowWindowAnswersTheNewSizeWithinTheLimits)
{
    WindowPtr w = make_window(Rect{100, 100, 200, 300}, documentProc);
    run_until_idle();
    Rect limits = {80, 80, 400, 500}; // min height, min width, max height, max width
    struct Case {
        Point to;
        long expected;
    };
    // The answer is height in the high word, width in the low. The first drag adds 55 each way to
    // 100 x 200, giving 155 x 255. The second takes off 130 and 230, which would leave 25 x 25, so
    // both are held to 80. The last point is not used: an expected zero makes the drag end at its
    // start.
    const Case cases[] = {
        {{250, 350}, (155L << 16) | 255},
        {{120, 120}, (80L << 16) | 80},   // held to the minimum
        {{195, 295}, 0},                  // where it started (100 x 200 plus nothing): no change
    };
    for (const Case &c : cases) {
        // Read again for each case, because the case before may have resized the window and moved
        // its grow box.
        Rect content = window_content_rect(w);
        Point start = {SInt16(content.bottom - 5), SInt16(content.right - 5)};
        Point to = {SInt16(c.to.v), SInt16(c.to.h)};
        if (c.expected == 0)
            to = start;
        post_drag(start, to, 4);
        take_mouse_down();
        long got = GrowWindow(w, start, &limits);
        EXPECT_EQ(got, c.expected);
        // SizeWindow takes the width first, so the low word goes before the high one. Zero means
        // no change and must not be passed on as a size.
        if (got)
            SizeWindow(w, SInt16(got & 0xFFFF), SInt16(got >> 16), true);
        run_until_idle();
    }
    Rect content = window_content_rect(w);
    EXPECT_EQ(content.right - content.left, 80);
}

TEST_F(WindowsTracking, TrackGoAwayAndTrackBoxAnswerWhereTheButtonWentUp)
{
    WindowPtr w = make_window(Rect{100, 100, 300, 400}, zoomDocProc);
    run_until_idle();
    Point close = {86, 112}, zoom = {86, 388};
    // Released inside the close box; then pressed there but released outside.
    post_click(close);
    take_mouse_down();
    EXPECT_TRUE(TrackGoAway(w, close));
    // The press is in the close box but the release is in the content, so the same call must now
    // answer false.
    post_drag(close, Point{200, 200}, 2);
    take_mouse_down();
    EXPECT_FALSE(TrackGoAway(w, close));
    run_until_idle();

    post_click(zoom);
    EventRecord e = take_mouse_down();
    WindowPtr hit;
    SInt16 part = FindWindow(e.where, &hit);
    ASSERT_EQ(part, inZoomOut);
    ASSERT_TRUE(TrackBox(w, e.where, part));
    Rect std_state = {40, 10, 500, 900};
    // Kept before zooming out, as the rectangle that zooming in must bring back.
    Rect user = window_content_rect(w);
    set_zoom_states(w, nullptr, &std_state);
    // The part is still inZoomOut from FindWindow, so the window goes to the standard state set
    // just above.
    ZoomWindow(w, part, false);
    Rect now = window_content_rect(w);
    EXPECT_TRUE(EqualRect(&now, &std_state));
    ZoomWindow(w, inZoomIn, false);
    now = window_content_rect(w);
    EXPECT_TRUE(EqualRect(&now, &user));
}

TEST_F(WindowsTracking, GetNewWindowReadsItsTemplate)
{
    ASSERT_GT(InitResources(), 0);
    WindowPtr w = GetNewWindow(30000, nullptr, in_front_of_all());
    // Stops the test here on failure, since the lines below use the window.
    ASSERT_NE(w, nullptr);
    Rect c = window_content_rect(w);
    EXPECT_EQ(c.top, 60);
    EXPECT_EQ(c.left, 40);
    EXPECT_EQ(c.bottom, 260);
    EXPECT_EQ(c.right, 340);
    EXPECT_TRUE(window_peek(w)->visible);
    EXPECT_TRUE(window_peek(w)->goAwayFlag);
    EXPECT_EQ(window_peek(w)->procID, zoomDocProc);
    EXPECT_EQ(GetWRefCon(w), 0x1234);
    Str255 title;
    GetWTitle(w, title);
    EXPECT_EQ(pstring_to_string(title), "From a resource");
    // An ID without a template must answer nullptr, not a default window.
    EXPECT_EQ(GetNewWindow(30999, nullptr, in_front_of_all()), nullptr);
}

TEST_F(WindowsTracking, FrameAndWindowPicturesShowTheFrames)
{
    WindowPtr w = make_window(Rect{100, 100, 200, 300}, documentProc);
    // Lets the window draw its frame and erase its content before the pictures are taken.
    run_until_idle();
    std::string dir = ::testing::TempDir();
    std::string frame_path = dir + "/windows_frame.png", window_path = dir + "/windows_one.png";
    ASSERT_EQ(write_frame_png(frame_path), noErr);
    ASSERT_EQ(write_window_png(w, window_path), noErr);
    Png_Image frame, one;
    ASSERT_EQ(read_png(frame_path, &frame), noErr);
    ASSERT_EQ(read_png(window_path, &one), noErr);
    Rect s = window_structure_rect(w);
    // The window's picture covers its whole structure, frame and title bar included, not just the
    // content.
    EXPECT_EQ(one.width, s.right - s.left);
    EXPECT_EQ(one.height, s.bottom - s.top);
    // Takes h before v, unlike Point, and finds the pixel at v * width + h, as rows are stored one
    // after another.
    auto at = [&](const Png_Image &img, int h, int v) { return img.pixels[size_t(v) * size_t(img.width) + size_t(h)]; };
    EXPECT_EQ(at(frame, 5, 500), 0xFF808080u);           // the desktop
    EXPECT_EQ(at(frame, 150, 150), 0xFFFFFFFFu);         // erased content
    // The content starts at h 100, so the frame's line is the pixel column just left of it.
    EXPECT_EQ(at(frame, 99, 150), 0xFF000000u);          // the frame's left edge
    EXPECT_EQ(at(frame, 150, kMenuBarHeight - 1), 0xFF000000u); // the menu bar's bottom line
    EXPECT_EQ(at(one, 0, 0), 0xFF000000u);
    std::remove(frame_path.c_str());
    std::remove(window_path.c_str());
}
