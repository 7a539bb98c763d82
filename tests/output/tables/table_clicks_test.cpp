// Presses and keys on a table page in its pad's window, through the program's own start-up and
// event loop on examples/epidemic.qrm after a run: selection with anchors, Shift and Command; the
// double click that opens the format dialog on a heading and the define dialog on the values;
// no selection change during a run; the delete tool; the scroll bars and keys; the column-width
// drag (a golden); the format dialog's fields; the page documentation dialog.
#include "tests/output/output_session.h"

#include "diagram/tools/tools.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "output/define/table_define_dialog.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pages/page_doc_dialog.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_clicks.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_format_dialog.h"
#include "output/tables/table_geometry.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/containers/bitset.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

constexpr int kColumns = 6;

class Table_Clicks : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        Handle play = current_parts().play;
        set_report_interval(play, 1);
        set_report_every_dt(play, false);
        run_control().pacing_off = true;
        // With its pad icon, which names the page in the documentation dialog.
        pad = create_pad(model_pads(), kTablePad, model_layer(), new_pad_icon());
        ASSERT_NE(pad, nullptr);
        page = pad_current_page(pad);
        table_time_down(table_of(page)) = 1;
        const SInt16 variables[3] = {first_entity_of("s"), first_entity_of("f"), first_entity_of("c")};
        for (int i = 0; i < kColumns; ++i) {
            ASSERT_TRUE(append_table_column(page));
            Table_Type &t = table_of(page);
            column_variable(table_column(t, SInt16(i))) = make_ref(current_simulation_model(), variables[i % 3]);
        }
        w = pad_own_window(pad);
        show_pad(pad, false);
        size_pad(420, 240);
        run_for(0, 10);
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }
    void size_pad(SInt16 width, SInt16 height)
    {
        const Point origin = window_point(w, Point{0, 0});
        resize_pad(pad, Rect{origin.v, origin.h, SInt16(origin.v + height), SInt16(origin.h + width)});
        inval_pad(pad, false);
        run_loop_until_idle();
    }
    // A run from 0 to `end` with DT 1, one row a step.
    void run_for(double start, double end)
    {
        ASSERT_TRUE(set_run_times(start, end, 1));
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
        run_loop_until_idle();
    }
    Table_Type &table() { return table_of(page); }
    // The centre of grid position (c, r), in global coordinates; with `heading` near the top of
    // the heading row.
    Point at(SInt16 c, SInt16 r)
    {
        SInt16 left, right, top, bottom;
        table_column_span(page, c, &left, &right);
        table_row_span(page, r, &top, &bottom);
        return window_point(w, Point{SInt16((top + bottom) / 2), SInt16((left + right) / 2)});
    }
    // Column i's heading and one of its values, with time down from the first column.
    Point heading(SInt16 i) { return at(SInt16(i - table_first_column(table()) + 2), 0); }
    Point value(SInt16 i) { return at(SInt16(i - table_first_column(table()) + 2), 2); }
    void click(Point where, UInt16 modifiers = 0)
    {
        post_click(where, modifiers);
        run_loop_until_idle();
        advance_ticks(100); // the next press is no double click
    }
    void key(UInt8 ch, UInt16 modifiers = 0)
    {
        post_key(ch, modifiers);
        run_loop_until_idle();
    }
    // The selected columns, -1 for the time column.
    std::vector<SInt16> selected()
    {
        std::vector<SInt16> out;
        if (table_time_selected(table()))
            out.push_back(-1);
        for (SInt16 i = 0; i < table_column_count(table()); ++i)
            if (column_selected(table_column(table(), i)))
                out.push_back(i);
        return out;
    }
    Rect bar_rect(ControlHandle bar) { return (*bar)->contrlRect; }
    // A press on a bar part: the up or left arrow, or the page-down area just before the far arrow.
    void press_bar(ControlHandle bar, bool far)
    {
        const Rect r = bar_rect(bar);
        const bool vertical = r.bottom - r.top > r.right - r.left;
        Point local;
        if (vertical)
            local = Point{SInt16(far ? r.bottom - 24 : r.top + 7), SInt16((r.left + r.right) / 2)};
        else
            local = Point{SInt16((r.top + r.bottom) / 2), SInt16(far ? r.right - 24 : r.left + 7)};
        click(window_point(w, local));
    }

    Handle pad = nullptr, page = nullptr;
    WindowPtr w = nullptr;
};

// --- Selection ---

TEST_F(Table_Clicks, ShiftExtendsFromTheAnchorAndCommandTogglesAndClearsIt)
{
    size_pad(520, 240);
    ASSERT_GE(table_row_count(table()), 5);
    select_all_pad_page(pad);
    EXPECT_EQ(selected(), (std::vector<SInt16>{-1, 0, 1, 2, 3, 4, 5}));
    click(value(1)); // an already selected column: a plain click changes nothing
    EXPECT_EQ(selected().size(), 7u);
    click(heading(4), cmdKey);
    EXPECT_EQ(selected(), (std::vector<SInt16>{-1, 0, 1, 2, 3, 5}));
    EXPECT_EQ(table_anchors().anchor, -2) << "Command on a selected column clears the anchor";
    // Without an anchor each Shift-click selects its column alone and sets no anchor.
    click(value(2), shiftKey);
    EXPECT_EQ(selected(), (std::vector<SInt16>{2}));
    click(value(3), shiftKey);
    EXPECT_EQ(selected(), (std::vector<SInt16>{3}));
    EXPECT_EQ(table_anchors().anchor, -2);

    click(value(4)); // plain: this one alone
    EXPECT_EQ(selected(), (std::vector<SInt16>{4}));
    click(value(1), shiftKey);
    EXPECT_EQ(selected(), (std::vector<SInt16>{1, 2, 3, 4}));
    click(heading(0));
    click(value(2));
    click(value(5), shiftKey);
    EXPECT_EQ(selected(), (std::vector<SInt16>{2, 3, 4, 5})) << "the time column and the rest deselected";
    EXPECT_EQ(table_anchors().anchor, 2);
    EXPECT_EQ(pad_page_selection(pad), 1);
    EXPECT_EQ(table_selection_state(page), 1);
    EXPECT_EQ(single_selected_table_variable(page).index, -1) << "four columns, not one";

    // A time label selects its report row and deselects the columns.
    click(at(0, 3));
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(bitset_test(table_first_row(table()) + 1 + 1, table_selected_rows(table())));
    EXPECT_EQ(table_selection_state(page), -1);
    // A press on the page outside every cell deselects everything.
    click(window_point(w, Point{SInt16(pad_window_rect(pad).top + 8), SInt16(pad_window_rect(pad).left + 5)}));
    EXPECT_TRUE(bitset_is_empty(table_selected_rows(table())));
}

TEST_F(Table_Clicks, ADoubleClickOpensTheFormatDialogOnAHeadingAndTheDefineDialogOnValues)
{
    SInt16 format_items = 0, define_items = 0;
    script_dialog_check([&](DialogPtr d) { format_items = CountDITL(d); });
    script_dialog_click(kTfCancel);
    post_double_click(heading(1));
    run_loop_until_idle();
    EXPECT_EQ(format_items, kTfScalingGroup) << "the format dialog";
    EXPECT_EQ(selected(), (std::vector<SInt16>{1}));

    advance_ticks(100);
    script_dialog_check([&](DialogPtr d) { define_items = CountDITL(d); });
    script_dialog_click(kTdCancel);
    post_double_click(value(3));
    run_loop_until_idle();
    EXPECT_EQ(define_items, kTdDialogOption) << "the define dialog";
    EXPECT_TRUE(selected().empty()) << "the define dialog opens on a page with nothing selected";
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Table_Clicks, DuringARunClicksChangeNoSelection)
{
    click(value(0));
    ASSERT_TRUE(set_run_times(0, 200, 1));
    run_model();
    event_loop_pass();
    pause_run(true, false);
    ASSERT_NE(run_state().state, kRunStopped);
    const std::vector<SInt16> before = selected();
    click(value(2));
    click(value(3), shiftKey);
    click(value(4), cmdKey);
    EXPECT_EQ(selected(), before);
    stop_run_command();
}

TEST_F(Table_Clicks, TheDeleteToolDeletesAColumnByItsHeadingAndClearsByTheData)
{
    make_tool_current(kToolDelete);
    click(heading(2));
    EXPECT_EQ(table_column_count(table()), kColumns - 1);
    ASSERT_EQ(table_row_count(table()), 11);
    make_tool_current(kToolDelete);
    click(value(1));
    EXPECT_EQ(table_row_count(table()), 11) << "a press on a column's values is no press on its heading";
    make_tool_current(kToolDelete);
    click(at(0, 3));
    EXPECT_EQ(table_row_count(table()), 0) << "a press on the data clears the page";
    EXPECT_EQ(table_column_count(table()), kColumns - 1);

    // On a multi-run page the run columns are never deleted one by one.
    table_multi_run(table()) = 1;
    table_variable(table()) = column_variable(table_column(table(), 0));
    run_for(0, 10);
    const SInt16 columns = table_column_count(table());
    make_tool_current(kToolDelete);
    click(heading(0));
    EXPECT_EQ(table_column_count(table()), columns);
}

// --- Scrolling ---

TEST_F(Table_Clicks, TheArrowsStopAtTheEndsAndAPageMovesByWhatTheHeightHolds)
{
    run_for(0, 40);
    ControlHandle v = pad_v_scroll(pad);
    ASSERT_NE(v, nullptr);
    key('s'); // the run followed its rows; back to the first
    press_bar(v, false);
    EXPECT_EQ(table_first_row(table()), 1) << "the up arrow on the first row";
    size_pad(420, 15 + 18 * 5);
    press_bar(v, true);
    EXPECT_EQ(table_first_row(table()), 3) << "a page down on five lines moves two rows";
    EXPECT_EQ(GetCtlValue(v), 3);

    // The last row: the down arrow stays there.
    table_first_row(table()) = table_row_count(table());
    set_table_scroll_ranges(page);
    const Rect r = bar_rect(v);
    click(window_point(w, Point{SInt16(r.bottom - 7), SInt16((r.left + r.right) / 2)}));
    EXPECT_EQ(table_first_row(table()), table_row_count(table()));

    // Time across: the lines are the variables, and a page moves three.
    table_first_row(table()) = 1;
    transpose_table(page);
    run_loop_until_idle();
    ASSERT_EQ(table_time_down(table()), 0);
    press_bar(v, true);
    EXPECT_EQ(table_first_row(table()), 4);
}

TEST_F(Table_Clicks, TheKeysScrollToTheEndsAndByPages)
{
    size_pad(420, 15 + 18 * 10);
    run_for(0, 4);
    ASSERT_EQ(GetCtlMax(pad_v_scroll(pad)), 5);
    key('w');
    EXPECT_EQ(table_first_row(table()), 1) << "an end before the first row stays at the first row";
    run_for(0, 39);
    ASSERT_EQ(GetCtlMax(pad_v_scroll(pad)), 40);
    key('w');
    EXPECT_EQ(table_first_row(table()), 33);
    key('t');
    EXPECT_EQ(table_first_row(table()), 33 - (10 - 3));
    key('s');
    EXPECT_EQ(table_first_row(table()), 1);
    EXPECT_EQ(GetCtlValue(pad_v_scroll(pad)), 1);
    size_pad(300, 15 + 18 * 10);
    // The shell keeps Command keys for the menus; the pad's key handling pages across with them.
    EXPECT_TRUE(pad_key_down(pad, 'y', cmdKey));
    EXPECT_EQ(table_first_column(table()), 1 + (300 - 100 - 15) / 60) << "Command pages across";
    key('y');
    EXPECT_EQ(table_first_row(table()), 1 + 7);
}

// --- Column widths ---

TEST_F(Table_Clicks, AHeldDragOnABoundarySetsTheWidthsAndAShortPressDoesNot)
{
    const Rect p = pad_window_rect(pad);
    const SInt16 v = SInt16(p.top + 60);
    const Point label_edge = window_point(w, Point{v, SInt16(p.left + 100)});
    click(label_edge);
    EXPECT_EQ(table_label_width(table()), 100) << "a short press is no drag";

    auto held_drag = [&](Point from, Point to) {
        post_mouse_down(from);
        for (int i = 0; i < 12; ++i)
            post_mouse_move(from);
        for (int i = 1; i <= 6; ++i)
            post_mouse_move(Point{SInt16(from.v + (to.v - from.v) * i / 6), SInt16(from.h + (to.h - from.h) * i / 6)});
        post_mouse_up(to);
        run_loop_until_idle();
        advance_ticks(100);
    };
    // The label column stops at 50 pixels.
    held_drag(label_edge, window_point(w, Point{v, SInt16(p.left + 10)}));
    EXPECT_EQ(table_label_width(table()), 50);
    held_drag(window_point(w, Point{v, SInt16(p.left + 50)}), window_point(w, Point{v, SInt16(p.left + 120)}));
    EXPECT_EQ(table_label_width(table()), 120);
    // The edge of the second value column: every value column takes the new width.
    const SInt16 edge = SInt16(p.left + 120 + 2 * 60);
    held_drag(window_point(w, Point{v, edge}), window_point(w, Point{v, SInt16(edge + 20)}));
    EXPECT_EQ(table_column_width(table()), 80) << "the dragged column's new width";
    EXPECT_EQ(document_change_state(), 2);
    table_run_stamp(table()) = SInt32(UInt32(3880276200u)); // 16 December 2026, 14:30: a fixed stamp
    inval_pad(pad, false);
    run_loop_until_idle();
    expect_window_image(w, "table_column_drag");
}

// --- The format dialog ---

TEST_F(Table_Clicks, TheFormatDialogOnTheTimeColumnAloneSetsOnlyItsHeading)
{
    table_time_selected(table()) = 1;
    table_time_face(table()) = 1; // bold
    bool units_dimmed = false, scaling_dimmed = false;
    script_dialog_check([&](DialogPtr d) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kTfCurrency, &type, &h, &box);
        units_dimmed = (*reinterpret_cast<ControlHandle>(h))->contrlHilite == 255;
        GetDItem(d, kTfMillions, &type, &h, &box);
        scaling_dimmed = (*reinterpret_cast<ControlHandle>(h))->contrlHilite == 255;
    });
    script_dialog_click(kTfItalic);
    script_dialog_click(kTfRight);
    script_dialog_click(kTfTwoDecimals);
    script_dialog_click(kTfOK);
    Table_Var_Type before = table_column(table(), 0);
    show_table_format_dialog(page);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(units_dimmed);
    EXPECT_TRUE(scaling_dimmed);
    EXPECT_EQ(table_time_face(table()), 2) << "italic added, bold taken away: the dialog has no bold box";
    EXPECT_EQ(table_time_justify(table()), kCellRight);
    EXPECT_EQ(table_time_decimals(table()), 2);
    EXPECT_EQ(column_face(table_column(table(), 0)), column_face(before));
    EXPECT_EQ(column_decimals(table_column(table(), 0)), column_decimals(before));
}

TEST_F(Table_Clicks, PercentClearsTheScaleAndMixedSettingsStayAsTheyWere)
{
    for (SInt16 i : {1, 2}) {
        column_selected(table_column(table(), i)) = 1;
        column_scale(table_column(table(), i)) = 2;
    }
    column_face(table_column(table(), 1)) = 2; // italic on one of the two: the box starts mixed
    column_decimals(table_column(table(), 1)) = 0;
    column_decimals(table_column(table(), 2)) = 1; // two precisions: no button chosen
    SInt16 italic_box = -1, chosen_precision = -1;
    script_dialog_check([&](DialogPtr d) {
        italic_box = get_item_control_value(d, kTfItalic);
        chosen_precision = find_checked_radio(d, kTfNoDecimals, 4);
    });
    script_dialog_click(kTfPercent);
    script_dialog_click(kTfUnderline);
    script_dialog_click(kTfOK);
    show_table_format_dialog(page);
    EXPECT_EQ(italic_box, 2);
    EXPECT_EQ(chosen_precision, 0);
    for (SInt16 i : {1, 2}) {
        Table_Var_Type &c = table_column(table(), i);
        EXPECT_EQ(column_number_style(c), 2) << i;
        EXPECT_EQ(column_scale(c), 0) << "percent takes no scaling";
        EXPECT_TRUE(column_face(c) & 4) << "underline on both";
    }
    EXPECT_EQ(column_face(table_column(table(), 1)) & 2, 2) << "the mixed italic box changed nothing";
    EXPECT_EQ(column_face(table_column(table(), 2)) & 2, 0);
    EXPECT_EQ(column_decimals(table_column(table(), 1)), 0);
    EXPECT_EQ(column_decimals(table_column(table(), 2)), 1);
}

// --- The page documentation dialog ---

TEST_F(Table_Clicks, TheSensitivityIconEditsThePagesDocumentationWithinItsLimit)
{
    const Rect icon = table_button_rect(page, 2);
    const Point on_icon = window_point(w, Point{SInt16((icon.top + icon.bottom) / 2), SInt16((icon.left + icon.right) / 2)});
    script_dialog_text(kPdText, "Rows of the\rfirst run");
    script_dialog_click(kPdOK);
    click(on_icon);
    ASSERT_EQ(table_doc_length(table()), 21);
    EXPECT_EQ(std::string(*table_doc_text(table()), 21), "Rows of the\rfirst run");
    EXPECT_EQ(document_change_state(), 2);

    // Too long: refused with the message, and the dialog keeps the text until Cancel.
    alerts.clear();
    size_t kept = 0;
    script_dialog_check([](DialogPtr d) { set_field_text(d, kPdText, std::string(kPageDocLimit + 1, 'x')); });
    script_dialog_click(kPdOK);
    script_dialog_click(1); // the message
    script_dialog_check([&](DialogPtr d) { kept = field_text(d, kPdText).size(); });
    script_dialog_click(kPdCancel);
    click(on_icon);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front().text, dialog_string(2000, 9));
    EXPECT_EQ(kept, kPageDocLimit + 1);
    EXPECT_EQ(table_doc_length(table()), 21);

    // An empty text leaves the page with none.
    script_dialog_text(kPdText, "");
    script_dialog_click(kPdOK);
    click(on_icon);
    EXPECT_EQ(table_doc_length(table()), 0);
    EXPECT_EQ(table_doc_text(table()), nullptr);
    EXPECT_EQ(dialog_script_left(), 0u);
}

} // namespace
