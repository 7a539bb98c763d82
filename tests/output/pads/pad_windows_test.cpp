// Pad windows: a pad's own window with its title and page corner as the program draws it, the
// height from which title and corner show, and a pad window saved with its document and opened
// again at its place.
#include "tests/output/output_session.h"

#include "output/pads/pad_windows.h"
#include "output/tables/table_drawing.h"
#include "shell/windows/window_layer.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_scrolling.h"
#include "output/pages/table_pages.h"
#include "toolbox/windows/windows.h"
#include "shell/program/event_loop.h"
#include "toolbox/quickdraw/port.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class Pad_Windows : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
    }

    // Shows the pad's window at the global top-left with the content size, drawn.
    static WindowPtr show_pad(Handle pad, Point top_left, SInt16 width, SInt16 height)
    {
        WindowPtr w = pad_own_window(pad);
        MoveWindow(w, top_left.h, top_left.v, true);
        SizeWindow(w, width, height, true);
        pad_of(pad).rect = Rect{0, 0, height, width};
        ShowWindow(w);
        inval_pad(pad, false);
        update_pad(pad);
        return w;
    }

    // True when some pixel of the local rectangle differs from the colour at its first pixel.
    static bool marked(WindowPtr w, Rect r)
    {
        const Point origin = window_point(w, Point{r.top, r.left});
        const UInt32 ground = frame_pixel(origin.h, origin.v);
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h) {
                const Point g = window_point(w, Point{v, h});
                if (frame_pixel(g.h, g.v) != ground)
                    return true;
            }
        return false;
    }
};

TEST_F(Pad_Windows, TitleAndCornerShowFromSixtyEightPixelsOn)
{
    Handle pad = new_pad(kTablePad);
    ASSERT_NE(pad, nullptr);
    for (SInt16 height : {SInt16(67), SInt16(68)}) {
        SCOPED_TRACE(height);
        WindowPtr w = show_pad(pad, Point{80, 40}, 420, height);
        // The corner's diagonal and the title line.
        const Rect corner{SInt16(height - 16), 2, SInt16(height - 1), 15};
        const Rect title{2, 152, 12, 260};
        EXPECT_EQ(marked(w, corner), height >= kPadCornerMinHeight);
        EXPECT_EQ(marked(w, title), height >= kPadCornerMinHeight);
    }
}

TEST_F(Pad_Windows, APadWindowShowsItsTitleAndCorner)
{
    Handle pad = new_pad(kTablePad);
    ASSERT_NE(pad, nullptr);
    table_run_stamp(table_of(pad_current_page(pad))) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
    WindowPtr w = show_pad(pad, Point{80, 40}, 420, 200);
    char title[256];
    std::memcpy(title, window_peek(w)->title + 1, window_peek(w)->title[0]);
    title[window_peek(w)->title[0]] = 0;
    EXPECT_STREQ(title, "Table page");
    expect_window_image(w, "pad_window");
}

TEST_F(Pad_Windows, ASavedPadWindowOpensAgainAtItsPlace)
{
    Handle pad = new_pad(kGraphPad, 2);
    ASSERT_NE(pad, nullptr);
    show_pad(pad, Point{130, 90}, 400, 250);
    const Rect place = (*window_peek(pad_own_window(pad))->contRgn)->rgnBBox;
    ASSERT_TRUE(save_document());
    // The smoke test under Xvfb opens this document (tools/smoke/run_pad_smoke.sh).
    if (const char *update = std::getenv("QUOREL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(std::string(QUOREL_FIXTURES) + "/output");
        std::filesystem::copy_file(document, std::string(QUOREL_FIXTURES) + "/output/pad_window.qrm",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    close_open_document();
    ASSERT_TRUE(open_startup_documents({document}));

    Handle reopened = nullptr;
    LIST *pads = pad_list_pads(model_pads());
    for (SInt32 p = list_first(pads); pads && p != list_end(pads); p = list_next(p, pads)) {
        Handle h = nullptr;
        list_get(&h, p, pads);
        if (pad_page_count(h) == 2)
            reopened = h;
    }
    ASSERT_NE(reopened, nullptr);
    WindowPtr w = pad_own_window(reopened);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pad_of_window(w), reopened);
    EXPECT_TRUE(window_peek(w)->visible);
    const Rect now = (*window_peek(w)->contRgn)->rgnBBox;
    EXPECT_EQ(now.top, place.top);
    EXPECT_EQ(now.left, place.left);
    EXPECT_EQ(now.bottom - now.top, 250);
    EXPECT_EQ(pad_page_number(reopened), 1) << "the page current when saved";
}

// A table pad's cell counts as visible only where its window shows it: under another window in
// front it does not, while drawn into another port the whole pad does.
TEST_F(Pad_Windows, ATableCellCoveredByAnotherWindowIsNotVisible)
{
    Handle pad = new_pad(kTablePad);
    Handle front = new_pad(kGraphPad);
    ASSERT_TRUE(pad && front);
    WindowPtr w = show_pad(pad, Point{80, 40}, 420, 200);
    show_pad(front, Point{240, 200}, 300, 200); // over the lower right of the table
    select_window_in_layer(pad_own_window(front));
    run_loop_until_idle();
    Handle page = pad_current_page(pad);
    const SInt16 bottom_row = SInt16(visible_table_rows(page) - 1);
    const SInt16 right_column = SInt16(visible_table_columns(page) - 1);
    Port_Keeper keep(reinterpret_cast<GrafPtr>(w));
    Rect cell;
    EXPECT_TRUE(table_cell_rect(page, 1, 1, &cell)) << "the top left shows";
    EXPECT_FALSE(table_cell_rect(page, right_column, bottom_row, &cell)) << "covered by the window in front";
    const Rect whole = pad_of(pad).rect;
    set_table_draw_target(page, &whole); // as a picture's drawing
    EXPECT_TRUE(table_cell_rect(page, right_column, bottom_row, &cell));
    set_table_draw_target(page, nullptr);
}

// A table pad window reaching below the work area scrolls its rows as a whole redraw shows them:
// no pixel from below the work area is carried up into view.
TEST_F(Pad_Windows, ATableWindowPastTheWorkAreaScrollsAsAWholeRedrawShowsIt)
{
    Handle pad = new_pad(kTablePad);
    ASSERT_NE(pad, nullptr);
    Handle page = pad_current_page(pad);
    Table_Type &t = table_of(page);
    table_time_down(t) = 1;
    table_report_step(t) = 1;
    table_dt(t) = 1;
    table_row_count(t) = 40;
    const Rect work = work_area_rect();
    WindowPtr w = show_pad(pad, Point{SInt16(work.bottom - 150), 40}, 420, 300);
    select_window_in_layer(w);
    run_loop_until_idle();
    ASSERT_GT(window_point(w, Point{299, 0}).v, work.bottom) << "the window reaches past the work area";
    auto visible_pixels = [&] {
        std::vector<UInt32> out;
        for (SInt16 v = 40; v < 300; ++v) {
            const Point g = window_point(w, Point{v, 200});
            if (g.v >= work.bottom)
                break;
            for (SInt16 h = 4; h < 120; ++h)
                out.push_back(frame_pixel(window_point(w, Point{v, h}).h, g.v));
        }
        return out;
    };
    set_table_scroll_page(page);
    scroll_table_rows(4);
    run_loop_until_idle();
    const std::vector<UInt32> scrolled = visible_pixels();
    inval_pad(pad, false);
    update_pad(pad);
    EXPECT_TRUE(scrolled == visible_pixels()) << "the scrolled rows match a whole redraw";
}

} // namespace
