// Presses on a graph page in its pad's window, through the program's own tables: the pointer on a
// legend item selects that curve alone, the colour tool recolours it, the delete tool released on
// the item deletes it (released elsewhere nothing; a scatter page's pair together), the delete
// tool on a scale label resets that scale, double clicks open the precision dialogs, the page sets
// its menus when its pad is active, Edit Select All and Clear on the page, and a selected label
// printed as it stands unselected.
#include "tests/output/output_session.h"

#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "output/graphs/graph_clicks.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/printing/pad_printing.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/event_loop.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/menus/menus.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/scrap/scrap.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class Graph_Clicks : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        pad = new_pad(kGraphPad);
        ASSERT_NE(pad, nullptr);
        page = pad_current_page(pad);
        Graph_Type &g = graph_of(page);
        graph_curves(g) = NewHandleClear(2 * sizeof(Curve_Type));
        graph_curve_count(g) = 2;
        SInt16 made = 0;
        Simulation_Handle model = current_simulation_model();
        for (SInt16 e = first_entity_index(model); e != entity_index_end(model) && made < 2; e = next_entity_index(model, e)) {
            Entity_Handle h = entity_handle(model, e);
            if (!h || (*h)->kind != 's')
                continue;
            Curve_Type &c = graph_curve(graph_of(page), made);
            init_curve(c);
            curve_variable(c) = Model_Index{model, e};
            curve_colour(c) = SInt16(made + 1);
            ++made;
        }
        ASSERT_EQ(made, 2) << "the example has two stocks";
        graph_run_stamp(graph_of(page)) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30
        w = pad_own_window(pad);
        MoveWindow(w, 40, 80, true);
        SizeWindow(w, 492, 282, true);
        pad_of(pad).rect = Rect{0, 0, 282, 492};
        show_pad(pad, false);
        run_loop_until_idle();
    }
    void TearDown() override
    {
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }
    Point item_centre(SInt16 i)
    {
        Port_Keeper keep(w);
        const Rect r = legend_item_rect(page, i);
        return window_point(w, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    void click_with(SInt16 tool, Point where)
    {
        make_tool_current(tool);
        post_click(where);
        run_loop_until_idle();
    }

    // The window's content against tests/fixtures/graphs/<name>.png.
    void expect_golden(const std::string &name) { expect_window_golden(w, Point{282, 492}, name); }
    std::string item_title(SInt16 menu, SInt16 item)
    {
        Str255 text;
        MenuHandle m = loaded_menu(menu);
        if (!m)
            return "no menu";
        GetItem(m, item, text);
        return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
    }

    Handle pad = nullptr, page = nullptr;
    WindowPtr w = nullptr;
};

TEST_F(Graph_Clicks, ThePointerOnALegendItemSelectsThatCurveAlone)
{
    click_with(kToolPointer, item_centre(1));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 0);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
    EXPECT_EQ(pad_page_selection(pad), 1);
    advance_ticks(100); // not a double click
    click_with(kToolPointer, item_centre(0));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 1);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 0);
}

// A legend click selects its curve alone while the model runs or is paused too; with Shift it
// does the same, even on a curve already selected among others.
TEST_F(Graph_Clicks, ALegendClickSelectsDuringARunAndShiftSelectsTheCurveAlone)
{
    ASSERT_TRUE(set_run_times(0, 500, 1));
    set_seconds_per_time(current_parts().play, 1); // paced: the run goes on as the test clicks
    run_model();
    event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    click_with(kToolPointer, item_centre(1));
    ASSERT_EQ(run_state().state, kRunRunning);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 0);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1) << "selected while running";
    pause_run(true, false);
    ASSERT_EQ(run_state().state, kRunPaused);
    advance_ticks(100);
    click_with(kToolPointer, item_centre(0));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 1) << "selected while paused";
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 0);
    stop_run_command();

    struct Case {
        bool first, second; // selected before the Shift-click on curve 0
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        curve_selected(graph_curve(graph_of(page), 0)) = c.first;
        curve_selected(graph_curve(graph_of(page), 1)) = c.second;
        inval_pad(pad, false);
        run_loop_until_idle();
        advance_ticks(100);
        make_tool_current(kToolPointer);
        post_click(item_centre(0), shiftKey);
        run_loop_until_idle();
        EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 1) << c.first << c.second;
        EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 0) << c.first << c.second;
    }
}

TEST_F(Graph_Clicks, TheColourToolRecoloursTheCurveOfItsLegendItem)
{
    set_tool_color_index(current_parts().play, kToolColour, 6);
    ASSERT_EQ(tool_color_index(current_parts().play, kToolColour), 6);
    click_with(kToolColour, item_centre(0));
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 0)), 6);
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 1)), 2);
    expect_golden("graph_page_recoloured");
}

TEST_F(Graph_Clicks, TheDeleteToolReleasedOnALegendItemDeletesItsCurve)
{
    const Point on = item_centre(0);
    make_tool_current(kToolDelete);
    post_drag(on, Point{SInt16(on.v + 60), on.h}, 3); // let go elsewhere: nothing goes
    run_loop_until_idle();
    EXPECT_EQ(graph_curve_count(graph_of(page)), 2);
    click_with(kToolDelete, on);
    ASSERT_EQ(graph_curve_count(graph_of(page)), 1);
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 0)), 2) << "the other curve stays";
    expect_golden("graph_page_curve_deleted");
}

TEST_F(Graph_Clicks, TheDeleteToolOnAScatterLegendDeletesThePair)
{
    graph_scatter(graph_of(page)) = 1;
    inval_pad(pad, false);
    run_loop_until_idle();
    click_with(kToolDelete, item_centre(0));
    EXPECT_EQ(graph_curve_count(graph_of(page)), 0);
}

TEST_F(Graph_Clicks, TheDeleteToolOnAScaleLabelResetsThatScale)
{
    // Curve 1's labels are the second box of the stack under the legend.
    curve_scale_mode(graph_curve(graph_of(page), 1)) = kScaleUser;
    curve_scale_mode(graph_curve(graph_of(page), 0)) = kScaleAuto;
    const Point box{SInt16(25 - 4 + 9 + 4), 40};
    click_with(kToolDelete, window_point(w, Point{SInt16(box.v - 9), box.h}));
    EXPECT_EQ(curve_scale_mode(graph_curve(graph_of(page), 0)), kScaleAuto) << "an automatic scale has no box";
    EXPECT_EQ(graph_curve_count(graph_of(page)), 2) << "the page is not cleared";
    click_with(kToolDelete, window_point(w, box));
    EXPECT_EQ(curve_scale_mode(graph_curve(graph_of(page), 1)), kScaleAutoOverUser);
    EXPECT_EQ(graph_curve_count(graph_of(page)), 2);
}

TEST_F(Graph_Clicks, DoubleClicksOpenThePrecisionDialogsOfTheTimeLabelAndTheSelectedCurve)
{
    Rect label;
    {
        Port_Keeper keep(w);
        label = time_label_rect(page);
    }
    script_dialog_click(6); // one decimal
    script_dialog_click(1);
    advance_ticks(100);
    post_double_click(window_point(w, Point{SInt16((label.top + label.bottom) / 2), SInt16((label.left + label.right) / 2)}));
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(graph_time_precision(graph_of(page)), 1);

    advance_ticks(100);
    click_with(kToolPointer, item_centre(1));
    ASSERT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
    script_dialog_click(7); // two decimals
    script_dialog_click(1);
    advance_ticks(100);
    post_double_click(item_centre(1));
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(curve_precision(graph_curve(graph_of(page), 1)), 2);
    EXPECT_NE(curve_precision(graph_curve(graph_of(page), 0)), 2);
}

// A pad window that goes behind another shows its selected legend item without the highlight;
// the curve stays selected.
TEST_F(Graph_Clicks, ADeactivatedPadShowsItsSelectedLegendItemPlain)
{
    SelectWindow(w);
    run_loop_until_idle();
    click_with(kToolPointer, item_centre(1));
    ASSERT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
    run_loop_until_idle();
    const Rect item = [&] {
        Port_Keeper keep(w);
        return legend_item_rect(page, 1);
    }();
    // The share of the item's pixels in the highlight colour.
    auto lit_share = [&] {
        int lit = 0, all = 0;
        for (SInt16 v = item.top; v < item.bottom; ++v)
            for (SInt16 h = item.left; h < item.right; ++h, ++all) {
                const Point at = window_point(w, Point{v, h});
                lit += (frame_pixel(at.h, at.v) & 0xFFFFFF) == 0x99CCFF;
            }
        return double(lit) / all;
    };
    EXPECT_GT(lit_share(), 0.5) << "highlighted while the pad is in front";
    Handle second = new_pad(kGraphPad);
    ASSERT_NE(second, nullptr);
    WindowPtr other = pad_own_window(second);
    MoveWindow(other, 600, 420, true);
    SizeWindow(other, 300, 200, true);
    pad_of(second).rect = Rect{0, 0, 200, 300};
    show_pad(second, false);
    SelectWindow(other);
    run_loop_until_idle();
    EXPECT_LT(lit_share(), 0.5) << "plain behind the other window";
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
}

// Copy puts a picture of the page on the clipboard drawn as for paper: the legend is there, the
// print and clear icons of the screen are not.
TEST_F(Graph_Clicks, CopyPutsThePageWithoutItsScreenIcons)
{
    copy_pad_page(pad);
    Handle data = NewHandle(0);
    SInt32 offset = 0;
    ASSERT_GT(GetScrap(data, kScrapPicture, &offset), 0);
    Port_Keeper keep(w);
    const Rect whole = pad_window_rect(pad);
    EraseRect(&whole);
    DrawPicture(reinterpret_cast<PicHandle>(data), &whole);
    DisposeHandle(data);
    auto dark_in = [&](const Rect &r) {
        int dark = 0;
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h) {
                const Point at = window_point(w, Point{v, h});
                dark += (frame_pixel(at.h, at.v) & 0xFF) < 0x80;
            }
        return dark;
    };
    EXPECT_GT(dark_in(legend_item_rect(page, 0)), 0) << "the legend is drawn";
    EXPECT_EQ(dark_in(footer_icon_rect(page, 6)), 0) << "no print icon";
    EXPECT_EQ(dark_in(footer_icon_rect(page, 7)), 0) << "no clear icon";
}

// The clear icon clears the page, but not with the no-clear flag of the Play nor under a document
// lock whose mask grants exactly every bit; a lock that withholds some bits leaves it working.
TEST_F(Graph_Clicks, TheClearIconIsWithheldByTheNoClearFlagAndAFullyGrantingLock)
{
    auto prefs = reinterpret_cast<Play_Prefs_Handle>(document_prefs(current_parts().play));
    auto book_prefs = reinterpret_cast<Book_Prefs_Handle>(document_prefs(current_parts().book));
    ASSERT_TRUE(prefs && book_prefs);
    const Point icon = [&] {
        Port_Keeper keep(w);
        const Rect r = footer_icon_rect(page, 7);
        return window_point(w, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }();
    struct Case {
        UInt32 flags, mask;
        bool cleared;
    } cases[] = {{0, kAllLockBits, true},
                 {kPrefDocumentLock, 1, true},
                 {kPrefDocumentLock, kAllLockBits, false},
                 {kPrefPadsLocked, kAllLockBits, false}};
    for (const Case &c : cases) {
        graph_x_count(graph_of(page)) = 5;
        for (SInt16 i = 0; i < 2; ++i)
            curve_run(graph_curve(graph_of(page), i)) = 0;
        (*prefs)->flag_word = c.flags;
        (*book_prefs)->permission_mask = c.mask;
        advance_ticks(100);
        click_with(kToolPointer, icon);
        EXPECT_EQ(curve_run(graph_curve(graph_of(page), 0)), c.cleared ? -1 : 0)
            << "flags " << c.flags << ", mask " << c.mask;
    }
    (*prefs)->flag_word = 0;
}

TEST_F(Graph_Clicks, AnActiveGraphPadSetsItsMenuItems)
{
    SelectWindow(w);
    run_loop_until_idle();
    EXPECT_EQ(item_title(402, 13), "Print Graph\xC9");
    EXPECT_EQ(item_title(402, 9), "Save Graph Picture\xC9");
    EXPECT_EQ(item_title(404, 5), "Graph Specs\xC9");
    EXPECT_EQ(item_title(404, 7), "Show Diagram");
}

TEST_F(Graph_Clicks, EditSelectAllAndClearRemoveEveryCurve)
{
    select_all_pad_page(pad);
    EXPECT_EQ(pad_page_selection(pad), 1);
    clear_pad_page(pad);
    EXPECT_EQ(graph_curve_count(graph_of(page)), 0);
}

// File > Print of the page: a legend item or the time label selected on the screen (drawn
// inverted there) prints as it does unselected.
class Graph_Print : public Graph_Clicks {
protected:
    void SetUp() override
    {
        Graph_Clicks::SetUp();
        sheets = folder / "sheets";
        print_services().find_print_command = [] { return std::string(); };
    }
    void TearDown() override
    {
        set_print_png_folder("");
        reset_print_services();
        Graph_Clicks::TearDown();
    }
    Point centre_of(const Rect &r) const
    {
        return window_point(w, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // The dark pixels of the window's local rectangle on the screen.
    // The window's pixels over r, row by row.
    std::vector<UInt32> shown(const Rect &r) const
    {
        std::vector<UInt32> pixels;
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h) {
                const Point g = window_point(w, Point{v, h});
                pixels.push_back(UInt32(frame_pixel(g.h, g.v)));
            }
        return pixels;
    }
    static int changed(const std::vector<UInt32> &a, const std::vector<UInt32> &b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    // File > Print of the pad in front; the sheet.
    Png_Image print_sheet()
    {
        std::filesystem::remove_all(sheets);
        std::filesystem::create_directories(sheets);
        set_print_png_folder(sheets.string());
        script_dialog_click(1); // Print
        post_menu_choice(kFileMenu, kPrintItem);
        run_loop_until_idle();
        clear_dialog_script();
        Png_Image sheet;
        EXPECT_EQ(read_png((sheets / "page-1.png").string(), &sheet), noErr) << "a sheet was printed";
        return sheet;
    }
    // How many pixels of the label, a rectangle of the pad, differ between the two sheets (the
    // page lies kPadMargin right of and below the printable area's corner).
    static int differing(const Png_Image &a, const Png_Image &b, const Rect &label)
    {
        if (a.width != b.width || a.height != b.height)
            return -1;
        int n = 0;
        on_sheet(label, [&](size_t at) { n += a.pixels[at] != b.pixels[at] ? 1 : 0; });
        return n;
    }
    // The black pixels of the label on the sheet (its text).
    static int ink(const Png_Image &sheet, const Rect &label)
    {
        int n = 0;
        on_sheet(label, [&](size_t at) { n += (sheet.pixels[at] & 0xFFFFFF) == 0 ? 1 : 0; });
        return n;
    }
    template <typename Visit> static void on_sheet(const Rect &label, Visit visit)
    {
        const Rect paper = (*print_record_handle(current_print_setup()))->rPaper;
        const int dh = kPadMargin - paper.left, dv = kPadMargin - paper.top;
        const int width = paper.right - paper.left;
        for (int v = label.top + dv; v < label.bottom + dv; ++v)
            for (int h = label.left + dh; h < label.right + dh; ++h)
                visit(size_t(v) * width + h);
    }

    std::filesystem::path sheets;
};

TEST_F(Graph_Print, ASelectedLabelPrintsUnselected)
{
    const Png_Image plain = print_sheet();
    ASSERT_FALSE(plain.pixels.empty());
    struct Case {
        const char *name;
        std::function<Rect()> label;
        std::function<bool()> selected;
    };
    const Case cases[] = {
        {"a legend item", [&] { return legend_item_rect(page, 0); },
         [&] { return curve_selected(graph_curve(graph_of(page), 0)) != 0; }},
        {"the time label", [&] { return time_label_rect(page); },
         [&] { return graph_time_selected(graph_of(page)) != 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rect label{};
        {
            Port_Keeper keep(w);
            label = c.label();
        }
        ASSERT_FALSE(EmptyRect(&label));
        ASSERT_GT(ink(plain, label), 8) << "the label's text on the sheet";
        const std::vector<UInt32> before = shown(label);
        advance_ticks(100); // not a double click
        post_click(centre_of(label));
        run_loop_until_idle();
        ASSERT_TRUE(c.selected());
        EXPECT_GT(changed(shown(label), before), (label.right - label.left) * (label.bottom - label.top) / 3)
            << "highlighted on the screen";
        const Png_Image sheet = print_sheet();
        EXPECT_EQ(differing(sheet, plain, label), 0) << "the label prints as it does unselected";
        EXPECT_TRUE(c.selected()) << "and the selection stays";
    }
}

} // namespace
