// The model window of an open document, driven through the test driver: the window a document
// opens in, its scroll bars over the drawing's pages, growing, closing, clicks into the diagram,
// the page grid and the alert when the window cannot be made.
#include "tests/shell/shell_session.h"

#include "engine/kernel/step.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/program/frame.h"
#include "shell/windows/generic_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/palettes/run_palette.h"
#include "shell/windows/window_layer.h"
#include "store/document/print_setup.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "shell/windows/modal.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>

namespace {

// Every test here calls open_population first and asserts that the answer is not null before
// touching the window, because the helper reports a failed start only through its return value.
class Model_Window : public Shell_Session {
protected:
    // Starts with population.qrm and answers its model window.
    WindowPtr open_population()
    {
        // A gtest ASSERT cannot stand in a function that returns a value, so a failed start
        // becomes nullptr and the calling test stops on it.
        if (!start_with({copy_example("population.qrm")}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
};

// Filters by kind alone and ignores the visible flag, so a caller that needs a shown window checks
// that flag itself. The order of list_windows is kept.
std::vector<Window_Info> windows_of_kind(SInt16 kind)
{
    std::vector<Window_Info> out;
    for (const Window_Info &w : list_windows())
        if (w.kind == kind)
            out.push_back(w);
    return out;
}

// Gives a point in the window's own coordinates, centred across a vertical bar and measured from
// its ends. With a bar from 0 to 200, inDownButton gives 194 and inPageDown 176. Any other part,
// inPageUp included, falls to the default and gets the up arrow at 6.
Point bar_point(ControlHandle bar, SInt16 part)
{
    const Rect r = (*bar)->contrlRect;
    const SInt16 mid_h = SInt16((r.left + r.right) / 2);
    switch (part) {
    // Standing 24 above the bottom clears the 16-pixel arrow. The point is in the page area only
    // while the thumb is not down there, so use it with the bar near its top.
    case inPageDown: return Point{SInt16(r.bottom - 24), mid_h};
    case inDownButton: return Point{SInt16(r.bottom - 6), mid_h};
    default: return Point{SInt16(r.top + 6), mid_h};
    }
}

TEST_F(Model_Window, TheDocumentOpensInOneModelWindowTitledWithItsName)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    std::vector<Window_Info> models = windows_of_kind(kModelWindowKind);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].title, "population.qrm");
    EXPECT_TRUE(models[0].visible);
    EXPECT_TRUE(models[0].hilited);
    EXPECT_EQ(front_document_window(), window);
    EXPECT_EQ(drawing_window_model(window), current_drawing_model());
    EXPECT_EQ(view_kind_of_window(window), 3);
    EXPECT_EQ(view_mode(), 0);
    // It fills the frame below the menu bar.
    Rect usable;
    // The structure rectangle, title bar and frame included, must match the usable area. The
    // content rectangle would be smaller.
    frame_usable_rect(&usable);
    EXPECT_TRUE(EqualRect(&models[0].structure, &usable));
    ShowHide(control_palette_window(), false); // the image is the window's own, without the palette over it
    run_loop_until_idle();
    expect_window_image(window, "model_window");
}

TEST_F(Model_Window, PageDownMovesTheOriginByAPageLessALine)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Window_Record *rec = window_record_of(window);
    ASSERT_NE(rec, nullptr);
    ASSERT_GT(rec->scroll.v_max, 0);
    const Rect port = window->portRect;
    // Nine tenths of the port height left after the strip and a further 15 pixels, rounded down. A
    // port 437 high with a 22-pixel strip leaves 400, so the page is 360. The product is worked
    // out in int and cannot overflow SInt16 before the cast.
    const SInt16 page = SInt16((port.bottom - port.top - top_strip_height() - 15) * 9 / 10);
    EXPECT_EQ(rec->scroll.v_page, page);
    EXPECT_EQ(rec->scroll.v_line, 8);
    post_click_in(window, bar_point(rec->v_bar, inPageDown));
    run_loop_until_idle();
    // One line of the old view stays in sight after a page click: a page of 360 moves the origin
    // by 352. A drawing with less than that to scroll stops at v_max instead.
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, std::min<SInt16>(SInt16(page - 8), rec->scroll.v_max));
    EXPECT_EQ(GetCtlValue(rec->v_bar), current_draw_specs()->scroll_origin.v);
    post_click_in(window, bar_point(rec->v_bar, inUpButton));
    run_loop_until_idle();
    // The arrow takes one line of 8 off the place the page click reached, so the expected value
    // repeats that capped expression.
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, std::min<SInt16>(SInt16(page - 8), rec->scroll.v_max) - 8);
}

TEST_F(Model_Window, ABarWithNothingToScrollIsInactiveAndItsArrowsDoNothing)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Window_Record *rec = window_record_of(window);
    // A page narrower than 153 pixels leaves nothing to scroll across on a one-page drawing.
    auto setup = reinterpret_cast<Print_Setup_Handle>((*reinterpret_cast<Book_Handle>(open_document().book))->print_setup);
    ASSERT_NE(setup, nullptr);
    (*setup)->valid = 1;
    // Rect takes top, left, bottom, right, so this page is 730 high and 140 wide. By the rounding
    // that the page grid test expects of the origin, (140 - 25) / 128 * 128 is 0, and nothing is
    // left to scroll across.
    reinterpret_cast<TPrint *>(*(*setup)->print_record)->prInfo.rPage = Rect{0, 0, 730, 140};
    current_draw_specs()->pages_across = 1;
    current_draw_specs()->content_width = 130; // the drawing fits the one page across
    // The page rectangle, the page count and the content width must all be set before the grid is
    // worked out, and the bars brought up to date after it, or they would still show the old
    // extent.
    setup_page_grid(1);
    update_scroll_bars(window);
    ASSERT_EQ(rec->scroll.h_max, 0);
    // A contrlHilite of 255 marks a control as inactive and 0 as active. Only the width was made
    // small, so the vertical bar has to stay active.
    EXPECT_EQ((*rec->h_bar)->contrlHilite, 255);
    EXPECT_EQ((*rec->v_bar)->contrlHilite, 0);
    const Rect bar = (*rec->h_bar)->contrlRect;
    // Eight pixels in from the right end is the middle of the bar's right arrow, which would
    // scroll across if the bar were active.
    post_click_in(window, Point{SInt16(bar.top + 8), SInt16(bar.right - 8)});
    run_loop_until_idle();
    EXPECT_EQ(current_draw_specs()->scroll_origin.h, 0);
}

TEST_F(Model_Window, GrowingToTwentyByTwentyGivesSeventyBySeventy)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    const Rect content = window_content_rect(window);
    // Four pixels in from the bottom right corner lies in the size box, between the ends of the
    // two bars. The content rectangle is in screen coordinates, as post_drag needs.
    const Point grow{SInt16(content.bottom - 4), SInt16(content.right - 4)};
    // The mouse asks for a size far below what the window allows, so the result shows the lower
    // limit of 70 each way and not the mouse's way.
    post_drag(grow, Point{SInt16(content.top + 20), SInt16(content.left + 20)});
    run_loop_until_idle();
    const Rect port = window->portRect;
    EXPECT_EQ(port.right - port.left, 70);
    EXPECT_EQ(port.bottom - port.top, 70);
    // The bars follow the new size.
    Window_Record *rec = window_record_of(window);
    // The bars reach one pixel past the port, so that their outer border falls under the window's
    // frame line.
    EXPECT_EQ((*rec->v_bar)->contrlRect.right, port.right + 1);
    EXPECT_EQ((*rec->h_bar)->contrlRect.bottom, port.bottom + 1);
}

TEST_F(Model_Window, TheCloseBoxClosesTheDocumentAndAnotherDrawingWindowOnlyHides)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    // A second drawing window over the same drawing hides when closed.
    WindowPtr other = create_drawing_window(kPanelWindowKind, nullptr, current_drawing_model(), true);
    ASSERT_NE(other, nullptr);
    run_loop_until_idle();
    // For this kind, closing only hides: the window stays valid and the document open. The test
    // still owns it and has to dispose of it below, before the document itself is closed.
    close_window(other);
    EXPECT_TRUE(is_window(other));
    EXPECT_FALSE(window_peek(other)->visible);
    EXPECT_TRUE(document_is_open());
    dispose_drawing_window(other);

    const Rect frame = window_structure_rect(window);
    // The close box is in the title bar, outside the port, so the point is taken from the
    // structure rectangle and posted in screen coordinates instead of through post_click_in.
    post_click(Point{SInt16(frame.top + 9), SInt16(frame.left + 13)});
    run_loop_until_idle();
    EXPECT_FALSE(document_is_open());
    EXPECT_TRUE(windows_of_kind(kModelWindowKind).empty());
    EXPECT_EQ(front_document_window(), nullptr);
}

TEST_F(Model_Window, AClickReachesTheDiagramOnlyWhileStopped)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    // Opening the document may have left calls in the record, so it is emptied before each click
    // to leave only that click's own.
    hooks->calls.clear();
    post_click_in(window, Point{200, 200});
    run_loop_until_idle();
    // The list is compared as a whole: the click must come before the consistency check, and
    // neither may appear twice.
    EXPECT_EQ(hooks->among({"drawing_content_click", "check_drawing_consistency"}),
              (std::vector<std::string>{"drawing_content_click", "check_drawing_consistency"}));
    EXPECT_TRUE(loop_state().content_click);

    // The chrome band takes its clicks before the diagram.
    hooks->calls.clear();
    hooks->chrome_answer = kChromeTaken;
    post_click_in(window, Point{10, 60});
    run_loop_until_idle();
    EXPECT_EQ(hooks->count("drawing_content_click"), 0u);
    // Put back at once, or the next click at 200, 200 would also be answered as taken by the
    // chrome.
    hooks->chrome_answer = kChromeOutside;

    hooks->calls.clear();
    // The state says running for this one call only. The event is built by hand and passed
    // straight to click_window_content, so the event loop never turns while the state is changed.
    run_state().state = kRunRunning;
    EventRecord click{};
    click.what = mouseDown;
    // An event's where is in screen coordinates, so the window's own point has to be converted.
    // The earlier clicks left that to post_click_in.
    click.where = window_point(window, Point{200, 200});
    click_window_content(window, click);
    run_state().state = kRunStopped;
    EXPECT_EQ(hooks->count("drawing_content_click"), 0u);
    // While running, the same point is looked up as a possible button, and the diagram's click
    // handler is not called.
    EXPECT_EQ(hooks->count("button_at_point"), 1u);
    EXPECT_TRUE(loop_state().chrome_mark);
}

TEST_F(Model_Window, DeactivationKeepsTheToolStateAndActivationGivesItBack)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Drawing_Window_Record *rec = drawing_window_record(window);
    // Both flags are set by hand so that the values saved by the deactivation are known.
    loop_state().content_click = true;
    loop_state().chrome_mark = true;
    activate_window(window, false);
    EXPECT_EQ(rec->saved_content_click, 1);
    EXPECT_EQ(rec->saved_chrome_mark, 1);
    EXPECT_EQ(hooks->count("draw_tool_strip inactive"), 1u);
    // Cleared after the deactivation, so that a true flag later can only have come from the
    // window's record.
    loop_state().content_click = false;
    loop_state().chrome_mark = false;
    // Emptied so that the size below counts only what the activation adds.
    hooks->remembered_tools.clear();
    activate_window(window, true);
    EXPECT_TRUE(loop_state().content_click);
    EXPECT_TRUE(loop_state().chrome_mark);
    EXPECT_EQ(hooks->remembered_tools.size(), 1u);
    // A second activation of an active window changes nothing.
    hooks->calls.clear();
    activate_window(window, true);
    EXPECT_TRUE(hooks->calls.empty());
}

TEST_F(Model_Window, ArrowStepsFollowTheZoom)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Window_Record *rec = window_record_of(window);
    struct Case {
        SInt16 zoom, line;
    };
    // The scale is zoom over 128, so 768 is six times full size and 1536 twelve times. The step
    // falls to 4 and then 2, but not in proportion: 256 keeps the 8 of full size, and so does 64.
    for (Case c : {Case{128, 8}, Case{256, 8}, Case{768, 4}, Case{1536, 2}, Case{64, 8}}) {
        current_draw_specs()->zoom = c.zoom;
        // Writing the zoom into the specs does not touch the scroll record. The record takes over
        // the line steps and the scale in this call.
        update_scroll_bars(window);
        EXPECT_EQ(rec->scroll.v_line, c.line) << "zoom " << c.zoom;
        EXPECT_EQ(rec->scroll.h_line, c.line) << "zoom " << c.zoom;
        EXPECT_EQ(rec->scroll.scale_num, c.zoom);
        EXPECT_EQ(rec->scroll.scale_den, 128);
    }
}

TEST_F(Model_Window, ThePageGridKeepsPagesAndOriginWithinTheLimit)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    setup_page_grid(0);
    // A reference, so the checks after the second setup_page_grid see the new extent without
    // asking again.
    const Page_Grid &grid = page_grid();
    EXPECT_EQ(grid.page_width, 552);
    EXPECT_EQ(grid.page_height, 730);
    // The limits are whole numbers of pages: 28 * 552 = 15456 across and 21 * 730 = 15330 down,
    // both well within SInt16.
    EXPECT_EQ(grid.limit_width / grid.page_width, 28);
    EXPECT_EQ(grid.limit_height / grid.page_height, 21);
    EXPECT_EQ(grid.limit_width, 28 * 552);
    EXPECT_EQ(grid.limit_height, 21 * 730);

    // Counts and an origin read from a document beyond the limit are lowered to it.
    Draw_Specs *specs = current_draw_specs();
    specs->pages_across = 100;
    specs->pages_down = 5;
    // Past both limits and past the extent the page counts will give, so both coordinates have to
    // be pulled back.
    specs->scroll_origin = Point{30000, 30000};
    setup_page_grid(0);
    // Fetched again so that the checks read the specs that are current after the setup.
    specs = current_draw_specs();
    // Each count is limited on its own: 100 across drops to 28, while 5 down is under 21 and
    // stays.
    EXPECT_EQ(specs->pages_across, 28);
    EXPECT_EQ(specs->pages_down, 5);
    EXPECT_EQ(grid.extent.right, 28 * 552);
    EXPECT_EQ(grid.extent.bottom, 5 * 730);
    // The origin ends on a multiple of 128, at least 25 short of the extent. Across, 15456 - 25 =
    // 15431 rounds down to 120 * 128 = 15360; down, 3650 - 25 = 3625 gives 28 * 128 = 3584.
    EXPECT_EQ(specs->scroll_origin.h, (28 * 552 - 25) / 128 * 128);
    EXPECT_EQ(specs->scroll_origin.v, (5 * 730 - 25) / 128 * 128);

    // Page sizes from the print record; one below 10 pixels is taken for the default.
    struct Case {
        Rect page;
        bool valid;
        SInt16 width, height;
    };
    // Height and width are judged separately: a page 5 high and 400 wide keeps its width and gets
    // only the default height of 730. A record that is not valid gets both defaults, however good
    // its rectangle, and so does one with a zero height and a negative width.
    for (Case c : {Case{{0, 0, 730, 552}, true, 552, 730}, Case{{0, 0, 500, 400}, true, 400, 500},
                   Case{{0, 0, 5, 400}, true, 400, 730}, Case{{0, 0, 500, 400}, false, 552, 730},
                   Case{{0, 0, 0, -20}, true, 552, 730}}) {
        SInt16 w = 0, h = 0;
        page_size_of(c.page, c.valid, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(Model_Window, AWindowThatCannotBeMadeIsReportedNamingTheDocument)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    // Memory failing at any point of the making leaves nothing behind.
    for (long n = 0; n < 40; ++n) {
        memory_fail_after(n);
        WindowPtr made = create_drawing_window(kModelWindowKind, nullptr, current_drawing_model(), true);
        // Turned off before anything else runs, so that the cleanup and the next steps have memory
        // again.
        memory_fail_after(-1);
        if (made)
            dispose_drawing_window(made);
    }
    // The one window left is the document's own. A half-made window still in the list would raise
    // the count.
    EXPECT_EQ(windows_of_kind(kModelWindowKind).size(), 1u);

    // A Book whose first Play has nothing to show is refused with the document's name.
    Book_Handle empty = new_book();
    ASSERT_NE(new_play(empty), nullptr);
    alerts.clear();
    EXPECT_NE(open_document_windows(empty), noErr);
    // A refused Book still belongs to the caller, so the test disposes of it.
    dispose_book(empty);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 741);
    // The Book passed in was never given a name here, so the name in the alert is that of the
    // document already open.
    EXPECT_NE(alerts[0].text.find("population.qrm"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(windows_of_kind(kModelWindowKind).size(), 1u);
}

TEST_F(Model_Window, ALockedPresentationShowsNoTopStripInTheModelLayer)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(top_strip_height(), 22);
    set_pref_flag_12(current_parts().play, true);
    EXPECT_EQ(top_strip_height(), 0);
    // The flag is still set here: it takes the strip away only in view mode 0, and mode 1 shows
    // its 22 pixels regardless.
    set_view_mode_value(1);
    EXPECT_EQ(top_strip_height(), 22);
    set_view_mode_value(0);
    set_pref_flag_12(current_parts().play, false);
}

TEST_F(Model_Window, ThePageKeysScrollAndADragStaysWithinTheDragBounds)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Window_Record *rec = window_record_of(window);
    post_key_code(kPageDownKeyCode);
    run_loop_until_idle();
    const SInt16 moved = current_draw_specs()->scroll_origin.v;
    EXPECT_EQ(moved, std::min<SInt16>(SInt16(rec->scroll.v_page - rec->scroll.v_line), rec->scroll.v_max));
    // The page down started from 0, so one page up returns exactly there, even where the way down
    // was cut short by v_max.
    post_key_code(kPageUpKeyCode);
    run_loop_until_idle();
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, 0);
    // With command alone the keys go across.
    post_key_code(kPageDownKeyCode, cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(current_draw_specs()->scroll_origin.v, 0);
    EXPECT_EQ(current_draw_specs()->scroll_origin.h,
              std::min<SInt16>(SInt16(rec->scroll.h_page - rec->scroll.h_line), rec->scroll.h_max));

    // A drag moves the window by the mouse's way; released outside the drag bounds it stays.
    resize_window(window, Point{300, 400});
    const Rect before = window_content_rect(window);
    // Nine pixels above the content is inside the title bar, and 60 from the left is clear of the
    // close box.
    const Point title{SInt16(before.top - 9), SInt16(before.left + 60)};
    post_drag(title, Point{SInt16(title.v + 100), SInt16(title.h + 200)});
    run_loop_until_idle();
    Rect after = window_content_rect(window);
    EXPECT_EQ(after.top - before.top, 100);
    EXPECT_EQ(after.left - before.left, 200);
    const Point moved_title{SInt16(after.top - 9), SInt16(after.left + 60)};
    // The release point is 50 below the bounds but only 10 to the side. The whole move is dropped,
    // the sideways part as well.
    post_drag(moved_title, Point{SInt16(rec->drag_bounds.bottom + 50), SInt16(moved_title.h + 10)});
    run_loop_until_idle();
    const Rect kept = window_content_rect(window);
    EXPECT_TRUE(EqualRect(&kept, &after));
}

TEST_F(Model_Window, TheZoomBoxTogglesBetweenTheTwoSizes)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    resize_window(window, Point{300, 400});
    const Rect small = window_content_rect(window);
    // Only the small size is given, and it is the present one, so the second click must return to
    // exactly this rectangle. The large size is only required to exceed 400 by 300.
    set_zoom_states(window, &small, nullptr);
    const Rect frame = window_structure_rect(window);
    const Point zoom_box{SInt16(frame.top + 9), SInt16(frame.right - 13)};
    post_click(zoom_box);
    run_loop_until_idle();
    const Rect big = window_content_rect(window);
    EXPECT_GT(big.right - big.left, 400);
    EXPECT_GT(big.bottom - big.top, 300);
    Window_Record *rec = window_record_of(window);
    EXPECT_EQ((*rec->v_bar)->contrlRect.right, window->portRect.right + 1);
    // The frame has grown, so the zoom box has moved with its right edge and its place is worked
    // out again.
    post_click(Point{SInt16(window_structure_rect(window).top + 9), SInt16(window_structure_rect(window).right - 13)});
    run_loop_until_idle();
    const Rect back = window_content_rect(window);
    EXPECT_TRUE(EqualRect(&back, &small));
}

void draw_nothing(Rect *) {}
SInt16 find_nothing(Point) { return 0; }
void hilite_nothing(Rect *, SInt16, bool) {}

TEST_F(Model_Window, PalettesGoForModalWorkAndComeBackAfterIt)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Rect bounds{100, 100, 150, 150};
    WindowPtr palette = new_palette_window(30020, &bounds, 1, draw_nothing, find_nothing, hilite_nothing, 0);
    move_and_show_palette(palette, Point{100, 100});
    run_loop_until_idle();
    ASSERT_TRUE(window_peek(palette)->visible);
    EXPECT_EQ(front_document_window(), window);
    shell_begin_modal();
    // Checked without running the loop: hiding the palette and deactivating the document must be
    // done when shell_begin_modal returns.
    EXPECT_FALSE(window_peek(palette)->visible);
    EXPECT_EQ(window_record_of(window)->active, 0);
    // Modal work nests. This second begin is matched by the end that follows, so the palette stays
    // hidden until the outermost end.
    shell_begin_modal();
    shell_end_modal();
    EXPECT_FALSE(window_peek(palette)->visible);
    shell_end_modal();
    EXPECT_TRUE(window_peek(palette)->visible);
    // The palette is back as soon as the last end returns, but the document's activation is
    // checked only after the loop has run.
    run_loop_until_idle();
    EXPECT_EQ(window_record_of(window)->active, 1);
    EXPECT_EQ(GetWindowList(), palette);
}

} // namespace
