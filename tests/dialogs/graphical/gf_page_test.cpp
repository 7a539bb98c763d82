// The graphical-function page driven through the test driver from the converter dialog of a real
// document (the population example): the default table, the range fields and their cycle, drawing
// with the mouse and scrolling while drawing, the step switch, the overview, the point count, copy
// and paste, link updates, the guard while a link feeds the table, Cancel, one image of the page,
// and a graph of time saved and run headless.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/graphical/gf_fields.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_points.h"
#include "dialogs/kit/dialog_entries.h"
#include "shell/documents/batch_run.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/links/client_links.h"
#include "shell/links/link_hooks.h"
#include "shell/links/link_server.h"
#include "shell/links/link_target.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A plain copy of a variable's stored graphical function. Its vectors own their values, so a
// snapshot taken before an edit stays comparable after the variable's handles have been disposed
// and replaced.
struct Table {
    std::vector<double> inputs, outputs;
    double min = 0, max = 0;
    // Holds the variable's gf_mode; 1 is what the step switch leaves there when it is on.
    SInt16 step = 0;
};

// Each test first queues dialog steps with the script functions and then calls
// edit_converter_definition, which opens the dialog and takes the steps in order. Checks queued as
// steps run while the page is open, so they can read gf_page(). Plain statements after the call
// see what was stored in the variable.
class Gf_Page_Test : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    std::string path;
    // The index of birth_rate, the variable the tests edit; -1 until SetUp has found it.
    SInt16 rate = -1;
    // True while the drawing window is entered. TearDown leaves the window on this flag, and a
    // test that leaves it earlier must clear it.
    bool entered = false;

    // The diagram and the dialogs are started before the document opens. A failed ASSERT returns
    // from here at once, and TearDown still runs, which is why the state it undoes is tracked in
    // `entered`.
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        // The tests work on a copy because one of them saves the document back to this path.
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        // Set straight after entering, so that the leave in TearDown still happens if the lookup
        // of the variable below fails.
        entered = true;
        rate = entity_named("birth_rate");
        ASSERT_GE(rate, 0);
        // The floating palettes stay over dialogs; the clicks here are meant for the page.
        for (const Window_Info &w : list_windows())
            if (w.window != window)
                HideWindow(w.window);
    }
    // Undoes SetUp in roughly the reverse order: the window is left before the dialog entries and
    // the page state are reset, the diagram is stopped after that, and the session ends last.
    void TearDown() override
    {
        // A dialog that closes too early leaves steps in the queue without failing any check
        // inside them, so this is where skipped checks show up.
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
        if (entered)
            leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        reset_gf_page_seams();
        reset_link_hooks();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // Reads the table stored in the variable, not the copy the page works on. Calling it from a
    // scripted step therefore shows what the variable holds before OK.
    Table table() const
    {
        Table t;
        Entity_Handle e = entity_at(rate);
        const SInt16 n = (**e).gf_point_count;
        // Without points the vectors stay empty and the handles are not touched, since they may be
        // null then.
        if (n > 0) {
            // The double dereference gives a pointer into a relocatable block. It is used up by
            // the two copies below, before anything could move the block.
            const double *x = reinterpret_cast<const double *>(*(**e).gf_x);
            const double *y = reinterpret_cast<const double *>(*(**e).gf_y);
            t.inputs.assign(x, x + n);
            t.outputs.assign(y, y + n);
        }
        t.min = (**e).gf_y_min;
        t.max = (**e).gf_y_max;
        t.step = (**e).gf_mode;
        return t;
    }
    // A table of `n` points from 0 in steps of `spacing`, outputs from `outputs` (0 beyond).
    void give_table(SInt16 n, double spacing, std::vector<double> outputs = {}, double min = 0, double max = 100)
    {
        // Points that `outputs` does not reach keep the 0 they get here.
        std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n), 0.0);
        for (SInt16 i = 0; i < n; ++i)
            x[size_t(i)] = i * spacing;
        // Stops at the shorter of the two lists, so surplus outputs are ignored and cannot write
        // past the n points.
        for (size_t i = 0; i < outputs.size() && i < y.size(); ++i)
            y[i] = outputs[i];
        Entity_Handle e = entity_at(rate);
        // The old blocks are released before the fields are overwritten, or they would leak. A
        // variable without a table has none to release.
        if ((**e).gf_x)
            DisposeHandle((**e).gf_x);
        if ((**e).gf_y)
            DisposeHandle((**e).gf_y);
        (**e).gf_x = NewHandle(Size(n * sizeof(double)));
        (**e).gf_y = NewHandle(Size(n * sizeof(double)));
        // The byte count equals the size the handle was made with, n doubles. The step mode is
        // left as the variable had it.
        std::memcpy(*(**e).gf_x, x.data(), x.size() * sizeof(double));
        std::memcpy(*(**e).gf_y, y.data(), y.size() * sizeof(double));
        (**e).gf_point_count = n;
        (**e).gf_y_min = min;
        (**e).gf_y_max = max;
    }
    // The converter's equation becomes the time and the graph page opens from its dialog. (A
    // defined variable that has a table opens on the graph page at once.)
    static void go_to_graph_page(const char *equation = "TIME")
    {
        // These two calls just queue steps; the dialog does not exist yet. The text has to come
        // first, because the click leaves the equation page.
        script_dialog_text(kConvEquation, equation);
        script_dialog_click(kConvGraph);
    }
    // Sets the time span from which a default table is made. A run from 0 to 10 gives 11 points
    // one unit apart; the example's own 0 to 100 gives them ten apart.
    static void set_run(double start, double stop)
    {
        current_run_specs()->start_time = start;
        current_run_specs()->stop_time = stop;
    }
    static std::string field(DialogPtr d, SInt16 item)
    {
        // An edit record's text has no closing zero, so its length comes from teLength. An item
        // without an edit record reads as an empty text.
        TEHandle te = dialog_item_edit_record(d, item);
        return te ? std::string(*(**te).hText, size_t((**te).teLength)) : std::string();
    }
    // The dialog record stores the active edit item less one, with -1 for none. Adding one gives
    // the item number, or 0 when no field is active.
    static SInt16 focus_item(DialogPtr d) { return SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1); }
    // The Dialog Manager hides an item by moving its box 16384 pixels to the right, so a left edge
    // below 8192 means the item is in its place.
    static bool visible(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        return box.left < 8192;
    }
    // A point of the graph: point i's column, the pixel height of `value` in a range 0 to 100.
    static Point graph_point(SInt16 i, double value)
    {
        // The graph's last pixel row stands for 0 and its first for 100, which leaves one step
        // fewer than there are rows. At value 100 the formula below gives exactly g.top.
        const Rect g = gf_item_box(kGfGraph);
        const double height = g.bottom - g.top - 1;
        // Columns lie 20 pixels apart, and `i` counts from the left edge, so it equals the point's
        // index just while the graph is not scrolled. The result is in the dialog's own
        // coordinates; post_drag needs it passed through window_point first.
        return Point{SInt16(g.bottom - 1 - value * height / 100), SInt16(g.left + 20 * i)};
    }
    // Aims 7 pixels below the top of the row. Rows count from the top of the list box, so this too
    // expects an unscrolled list.
    static Point row_point(SInt16 row)
    {
        const Rect r = gf_item_box(kGfList);
        return Point{SInt16(r.top + kGfRowHeight * row + 7), SInt16(r.left + 90)};
    }
    static void click_row(SInt16 row, UInt16 modifiers = 0)
    {
        // Queued as a check rather than a click because a row is not a dialog item. The point is
        // worked out when the step runs, with the page open. With cmdKey the row joins the
        // selection instead of replacing it.
        script_dialog_check([row, modifiers](DialogPtr d) { post_click_in(d, row_point(row), modifiers); });
    }
    static void type_count(const char *count)
    {
        // Typing alone leaves the table as it is; Return makes the page take the new count.
        script_dialog_text(kGfCount, count);
        script_dialog_key(kReturnCharCode);
    }
    // The message shown in alert 741 is answered with its OK button.
    static void answer_alert() { script_dialog_click(1); }
    // Returns a copy of the page's working outputs, which differ from table() until OK.
    static std::vector<double> page_outputs() { return gf_page().outputs; }
    // Gives an empty text when nothing was shown, so a missing alert fails a comparison instead of
    // reading from an empty list.
    std::string last_alert() const { return alerts.empty() ? std::string() : alerts.back().text; }
    // Looks the text up by list and item, so that the tests name a message without repeating its
    // wording.
    static std::string message(SInt16 list, SInt16 item) { return gf_list_string(list, item); }
};

TEST_F(Gf_Page_Test, OpensOnADefaultTableOfTimeAndCancelKeepsItButNotThePageEdits)
{
    set_run(0, 10);
    go_to_graph_page();
    // 0 to 10 in 11 points is the default for this run. The focus starts on the input maximum,
    // where the cycle of range fields begins too.
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field(d, kGfCount), "11");
        EXPECT_EQ(field(d, kGfInputMin), "0.000");
        EXPECT_EQ(field(d, kGfInputMax), "10.00");
        EXPECT_EQ(focus_item(d), kGfInputMax);
        EXPECT_TRUE(visible(d, kGfEquation));
        EXPECT_TRUE(visible(d, kGfRemove));
        EXPECT_FALSE(visible(d, kGfOneForAll)) << "no element items for a plain variable";
    });
    // Two edits that Cancel has to drop: the count, and below it the output maximum.
    type_count("21");
    script_dialog_text(kGfOutputMax, "50");
    script_dialog_key(kReturnCharCode);
    script_dialog_check([this](DialogPtr) {
        EXPECT_EQ(gf_page().count, 21);
        EXPECT_EQ(table().inputs.size(), 11u) << "the page works on a copy";
    });
    script_dialog_click(kGfCancel);
    // Everything queued above happens inside this call. It returns 0 when the user cancelled and 1
    // when the definition was accepted.
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
    const Table t = table();
    ASSERT_EQ(t.inputs.size(), 11u) << "the default table made for the page stays";
    for (size_t i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(t.inputs[i], double(i));
    // Still 100: the 50 typed on the page was dropped with the page's copy.
    EXPECT_EQ(t.max, 100);
    // The equation typed before the switch to the graph page is kept, although the graph page was
    // cancelled. The handle's text is zero-terminated, as this conversion needs.
    EXPECT_EQ(std::string(*(**entity_at(rate)).equation), "TIME");
    EXPECT_EQ(open_gf_page(), nullptr);
    EXPECT_FALSE(definition_dialog_open());
}

TEST_F(Gf_Page_Test, TheEquationButtonKeepsTheGraphAndADrawnCurveMarksTheDocumentChanged)
{
    set_run(0, 10);
    // Puts the change state back to a known value, so that a later 2 can come from nothing but the
    // edit under test.
    set_document_change_state(1);
    go_to_graph_page();
    type_count("5");
    script_dialog_click(kGfEquation);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(d, open_converter_dialog()) << "the equation page is back"; });
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ(table().inputs.size(), 5u);
    EXPECT_EQ(std::string(*(**entity_at(rate)).equation), "TIME");

    // The first round was an edit as well, so the state is set back before the curve is drawn.
    set_document_change_state(1);
    // The variable now has an equation and a table, so the dialog opens on the graph page and no
    // switch is scripted. Column 4 is the last of the five points.
    script_dialog_check([](DialogPtr d) { post_click_in(d, graph_point(4, 50)); });
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_DOUBLE_EQ(table().outputs[4], 50);
    EXPECT_EQ(document_change_state(), 2) << "a curve drawn with the mouse is an edit";
}

TEST_F(Gf_Page_Test, CancelOnTheEquationPageGivesBackATableTheRemoveButtonTook)
{
    set_run(0, 10);
    go_to_graph_page();
    type_count("5");
    script_dialog_text(kGfOutputMax, "40");
    script_dialog_key(kReturnCharCode);
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    const Table before = table();
    ASSERT_EQ(before.inputs.size(), 5u);
    ASSERT_EQ(before.max, 40);

    // A defined variable with a table opens on its graph; Remove goes to the equation page.
    script_dialog_click(kGfRemove);
    // Remove takes the table out of the variable at once, not on OK. Cancel therefore has to
    // restore it from what was kept when the dialog opened.
    script_dialog_check([this](DialogPtr d) {
        EXPECT_EQ(d, open_converter_dialog());
        EXPECT_EQ((**entity_at(rate)).gf_point_count, 0) << "removed while the equation page shows";
    });
    script_dialog_click(kConvCancel);
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
    // The values are compared exactly, since a restored table is put back and not recomputed.
    const Table after = table();
    EXPECT_EQ(after.inputs, before.inputs);
    EXPECT_EQ(after.outputs, before.outputs);
    EXPECT_EQ(after.min, before.min);
    EXPECT_EQ(after.max, before.max);

    // Remove and then OK keeps the variable without its graph.
    script_dialog_click(kGfRemove);
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ((**entity_at(rate)).gf_point_count, 0);
}

TEST_F(Gf_Page_Test, RangeFieldsRefuseBadTextsAndCycleWithReturnAndTab)
{
    set_run(0, 10);
    // An empty minimum and an empty maximum have different messages, 30 and 32. A bound equal to
    // its partner gives 31: the input minimum 10 against the maximum 10, or the output maximum 0
    // against the minimum 0. A text that is not a number gives 14.
    struct Case {
        SInt16 item;
        const char *text;
        SInt16 message; // of list 2000
    } cases[] = {
        {kGfInputMin, "", 30}, {kGfInputMax, "", 32}, {kGfOutputMin, "", 30}, {kGfOutputMax, "", 32},
        {kGfInputMin, "10", 31}, {kGfOutputMax, "0", 31}, {kGfInputMin, "abc", 14},
    };
    go_to_graph_page();
    for (const Case &c : cases) {
        // The clearing is a step of its own because it must happen between two cases in the
        // running dialog. A direct call here would run before the dialog opens.
        script_dialog_check([](DialogPtr) { alerts.clear(); });
        script_dialog_text(c.item, c.text);
        script_dialog_key(kReturnCharCode);
        answer_alert();
        // The case is captured by value, as this check runs long after the loop has moved on.
        script_dialog_check([c](DialogPtr d) {
            ASSERT_FALSE(alerts.empty()) << "item " << c.item << " \"" << c.text << "\"";
            EXPECT_EQ(alerts.back().text, message(2000, c.message)) << "item " << c.item;
            EXPECT_EQ(focus_item(d), c.item) << "the refused field keeps the focus";
            TEHandle te = dialog_item_edit_record(d, c.item);
            // The whole text is selected, so the next typing replaces the refused one.
            EXPECT_EQ((**te).selStart, 0);
            EXPECT_EQ((**te).selEnd, (**te).teLength);
        });
        // Back to a valid text before the next case.
        script_dialog_text(c.item, c.item == kGfInputMin || c.item == kGfOutputMin ? "0" : c.item == kGfInputMax ? "10" : "100");
        script_dialog_key(kReturnCharCode);
    }
    // The cycle 9, 4, 6, 8, 9 with Return and with Tab.
    script_dialog_check([](DialogPtr d) { SelIText(d, kGfInputMax, 0, 32767), gf_page().focus = kGfInputMax; });
    // Starting from the input maximum, Return leads to the output maximum, Tab to the output
    // minimum, and two Returns to the input minimum and back to the start. Mixing the keys shows
    // that both walk the same cycle.
    for (SInt16 expected : {kGfOutputMax, kGfOutputMin, kGfInputMin, kGfInputMax}) {
        script_dialog_key(expected == kGfOutputMin ? kTabCharCode : kReturnCharCode);
        script_dialog_check([expected](DialogPtr d) { EXPECT_EQ(focus_item(d), expected); });
    }
    // A minimum above its maximum is taken by the field and refused on OK, focus on the minimum.
    script_dialog_check([](DialogPtr) { alerts.clear(); });
    // 20 lies above the maximum of 10. Unlike an equal bound it passes the field, so that a user
    // can change both bounds one after the other.
    script_dialog_text(kGfInputMin, "20");
    script_dialog_key(kReturnCharCode);
    script_dialog_check([](DialogPtr) { EXPECT_TRUE(alerts.empty()); });
    script_dialog_click(kGfOk);
    answer_alert();
    script_dialog_check([](DialogPtr d) {
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back().text, message(2000, 36));
        EXPECT_EQ(focus_item(d), kGfInputMin);
    });
    // No Return follows: OK itself takes the text still in the field, which the inputs checked
    // below prove.
    script_dialog_text(kGfInputMin, "2");
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    const Table t = table();
    ASSERT_EQ(t.inputs.size(), 11u);
    EXPECT_DOUBLE_EQ(t.inputs[0], 2);
    // The range 2 to 10 is split into 10 intervals of 0.8, so the second input is 2.8. 0.8 has no
    // exact binary form, hence the tolerance.
    EXPECT_NEAR(t.inputs[1], 2.8, 1e-12);
    EXPECT_DOUBLE_EQ(t.inputs[10], 10);
}

TEST_F(Gf_Page_Test, OkWithoutEditsKeepsBoundsThatTheFieldsShowRounded)
{
    give_table(11, 0.0123456, {1, 2, 3}, 0.5, 99.123456); // inputs up to 0.123456, shown as 0.123
    const Table before = table();
    // The field shows four digits of 99.123456. If OK read the bounds back from the fields, the
    // maximum would become 99.12 and the inputs would be spaced anew up to 0.123.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kGfOutputMax), "99.12"); });
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    const Table after = table();
    // Exact equality is intended: even a tiny change in an input would mean that the table had
    // been recomputed.
    EXPECT_EQ(after.inputs, before.inputs);
    EXPECT_EQ(after.outputs, before.outputs);
    EXPECT_EQ(after.max, 99.123456);
}

TEST_F(Gf_Page_Test, AFastDragFillsThePointsBetweenOnAWholePixelSlope)
{
    set_run(0, 10);
    go_to_graph_page();
    // Both points start at the height of value 10; the second is then lifted by 103 pixels. The
    // single sample makes the pointer jump from point 2 to point 7, so the page has to fill in the
    // points between.
    script_dialog_check([](DialogPtr d) {
        Point from = graph_point(2, 10);
        Point to = graph_point(7, 10);
        to.v = SInt16(from.v - 103); // 103 pixels over 5 points: 20 a point in whole pixels
        to.h = SInt16(to.h + 1);
        post_drag(window_point(d, from), window_point(d, to), 1);
    });
    script_dialog_check([](DialogPtr d) {
        const std::vector<double> out = page_outputs();
        // 20 pixels are worth 10 units here, so the points climb 10, 20, 30 and so on. Point 7
        // ends at 60 on the whole-pixel slope, not at the 61.5 under the pointer. The points
        // outside the drag stay 0.
        const double expected[] = {0, 0, 10, 20, 30, 40, 50, 60, 0, 0, 0};
        for (size_t i = 0; i < 11; ++i)
            EXPECT_DOUBLE_EQ(out[i], expected[i]) << "point " << i;
        // A cell is addressed as row, then column; column 1 holds the outputs. The list must show
        // the drawn value too.
        EXPECT_EQ(get_gf_cell_text(Cell{7, 1}), "60.00");
        EXPECT_TRUE(gf_page().curve_edited);
        DrawDialog(d);
        expect_window_image(d, "gf_page_curve");
    });
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_DOUBLE_EQ(table().outputs[5], 40);
}

// The graph's bottom line is the output minimum; a pointer dragged above the graph gives the
// maximum and below it the minimum.
TEST_F(Gf_Page_Test, HeightsOutsideTheGraphGiveTheOutputBounds)
{
    // The range is -50 to 50 while graph_point measures from 0 to 100, so its 0 means -50 here and
    // its 50 means 0.
    give_table(11, 10, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, -50, 50);
    script_dialog_check([](DialogPtr d) { post_click_in(d, graph_point(1, 0)); }); // the bottom line
    // Two drags of one column each: from point 2 up to 8 pixels above the graph at point 3, and
    // from point 5 down to 8 pixels below it at point 6.
    for (const SInt16 from : {SInt16(2), SInt16(5)}) {
        script_dialog_check([from](DialogPtr d) {
            const Rect g = gf_item_box(kGfGraph);
            Point to = graph_point(SInt16(from + 1), 0);
            to.v = SInt16(from == 2 ? g.top - 8 : g.bottom + 8);
            post_drag(window_point(d, graph_point(from, 50)), window_point(d, to), 1);
        });
    }
    script_dialog_check([](DialogPtr) {
        const std::vector<double> out = page_outputs();
        EXPECT_DOUBLE_EQ(out[1], -50);
        // A point's height is cut to a whole pixel, so the middle can be off by a fraction of a
        // unit.
        EXPECT_NEAR(out[2], 0, 0.5) << "the middle of the graph";
        EXPECT_DOUBLE_EQ(out[3], 50);
        EXPECT_DOUBLE_EQ(out[6], -50);
        // Point 7 lies beyond both drags and keeps its 5.
        EXPECT_DOUBLE_EQ(out[7], 5);
    });
    script_dialog_click(kGfCancel);
    edit_converter_definition(rate, 0);
}

TEST_F(Gf_Page_Test, DraggingPastTheRightEdgeScrollsOnePointASample)
{
    set_run(0, 100);
    go_to_graph_page();
    // More points than fit in the graph, or there would be nothing to scroll.
    type_count("40");
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(gf_page().count, 40);
        const Rect g = gf_item_box(kGfGraph);
        // Used just for its height; the drag itself starts 28 pixels inside the right edge.
        Point from = graph_point(11, 50);
        Point to{from.v, SInt16(g.right + 5 + 8 * 4)}; // the last 4 of 8 samples lie past the edge
        post_drag(window_point(d, Point{from.v, SInt16(g.right - 28)}), window_point(d, to), 8);
    });
    // The graph shows 13 points at a time. Scrolled by 4 it shows points 4 to 16, so 13 to 16 came
    // into view during the drag and took its height, while 17 was not reached.
    script_dialog_check([](DialogPtr) {
        const Gf_Page &p = gf_page();
        EXPECT_EQ(p.first_visible, 4);
        EXPECT_EQ(GetCtlValue(p.scroll_bar), 4);
        EXPECT_EQ(gf_list_top_row(), 4) << "the list scrolls with the graph";
        for (SInt16 i = 13; i <= 16; ++i)
            EXPECT_DOUBLE_EQ(p.outputs[size_t(i)], 50) << "exposed point " << i;
        EXPECT_DOUBLE_EQ(p.outputs[17], 0);
    });
    script_dialog_click(kGfCancel);
    edit_converter_definition(rate, 0);
}

TEST_F(Gf_Page_Test, TheStepSwitchLevelsTheLastPointAndGivesItBack)
{
    // The last output, 42, differs clearly from its neighbour's 9, so levelling it and giving it
    // back can be told apart.
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42});
    script_dialog_click(kGfSwitch);
    // With steps, the last point takes the output of the one before it. The list has to show the
    // same text in both rows.
    script_dialog_check([](DialogPtr) {
        EXPECT_TRUE(gf_page().step);
        EXPECT_DOUBLE_EQ(page_outputs()[10], 9);
        EXPECT_EQ(get_gf_cell_text(Cell{10, 1}), get_gf_cell_text(Cell{9, 1}));
    });
    script_dialog_click(kGfSwitch);
    // The old last output was remembered while steps were on, so nothing is lost by trying the
    // switch.
    script_dialog_check([](DialogPtr) {
        EXPECT_FALSE(gf_page().step);
        EXPECT_DOUBLE_EQ(page_outputs()[10], 42);
    });
    // Steps again, and a drawn bar keeps the levelled last point.
    script_dialog_click(kGfSwitch);
    // The click lands 5 pixels right of column 9, inside the bar that runs from point 9 to point
    // 10.
    script_dialog_check([](DialogPtr d) {
        const Point at = graph_point(9, 30);
        post_click_in(d, Point{at.v, SInt16(at.h + 5)});
    });
    script_dialog_click(kGfSwitch);
    // After drawing, the remembered 42 is no longer given back: point 10 keeps the 30 it was
    // levelled to.
    script_dialog_check([](DialogPtr) {
        EXPECT_DOUBLE_EQ(page_outputs()[9], 30);
        EXPECT_DOUBLE_EQ(page_outputs()[10], 30);
    });
    // The fifth click on the switch, so steps are on when OK is taken.
    script_dialog_click(kGfSwitch);
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(table().step, 1);
    EXPECT_DOUBLE_EQ(table().outputs[10], table().outputs[9]);
}

TEST_F(Gf_Page_Test, TheOptionKeyShowsEveryPointOnlyAboveThirteen)
{
    for (SInt16 n : {SInt16(13), SInt16(14)}) {
        give_table(n, 10);
            script_dialog_check([n](DialogPtr d) {
            // Pressing a modifier key alone makes no event of its own. The page has to notice it
            // in the modifiers of a null event, so the filter is called directly with one.
            EventRecord e{};
            e.what = nullEvent;
            e.modifiers = optionKey;
            SInt16 item = 0;
            graphical_filter_proc(d, &e, &item);
            // 13 points fit into the graph, so an overview has nothing more to show; 14 is the
            // first count where it does.
            EXPECT_EQ(gf_page().overview, n > 13) << n << " points";
            e.modifiers = 0;
            graphical_filter_proc(d, &e, &item);
            EXPECT_FALSE(gf_page().overview);
        });
        // Each count gets a dialog of its own, because the table is given to the variable before
        // the page copies it.
        script_dialog_click(kGfCancel);
        edit_converter_definition(rate, 0);
    }
}

TEST_F(Gf_Page_Test, TheCountGrowsAndShrinksKeepingTheFirstOutputsAndRefusesBadCounts)
{
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    type_count("21");
    // The input range stays 0 to 100 and is divided anew: 20 intervals of 5. Outputs keep their
    // index, not their input, so output 1 now belongs to input 5.
    script_dialog_check([](DialogPtr) {
        const Gf_Page &p = gf_page();
        ASSERT_EQ(p.count, 21);
        EXPECT_DOUBLE_EQ(p.inputs[20], 100);
        EXPECT_DOUBLE_EQ(p.inputs[1], 5);
        EXPECT_DOUBLE_EQ(p.outputs[20], 10) << "new points take the old last output";
        EXPECT_EQ(get_gf_cell_text(Cell{20, 0}), "100.00");
    });
    // Shrinking drops the points at the end. The first 11 outputs are the ones the table began
    // with, so the final check can compare them with the start.
    type_count("11");
    // Too few points and a blank text share message 28, and 1501 points give 29. A trailing letter
    // or a second number gives 14, so the whole text must be one number.
    struct Bad {
        const char *text;
        SInt16 message;
    } bad[] = {{"1", 28}, {"1501", 29}, {"12a", 14}, {"1 2", 14}, {"  ", 28}};
    for (const Bad &b : bad) {
        type_count(b.text);
        answer_alert();
        script_dialog_check([b](DialogPtr d) {
            EXPECT_EQ(alerts.back().text, message(2000, b.message)) << b.text;
            EXPECT_EQ(focus_item(d), kGfCount);
        });
    }
    // Blanks around a number are accepted, while the blank inside "1 2" was not.
    type_count(" 11 ");
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    const Table t = table();
    EXPECT_EQ(t.outputs, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_DOUBLE_EQ(t.inputs[10], 100);
}

TEST_F(Gf_Page_Test, TheCellEditorSetsTheSelectedRowsAndMovesDownFromASingleOne)
{
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Rows 3 and 5 are chosen with a gap between them, so that a value spilling into row 4 would
    // be seen.
    click_row(3);
    click_row(5, cmdKey);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(focus_item(d), kGfCell); });
    script_dialog_text(kGfCell, "7");
    script_dialog_key(kReturnCharCode);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(page_outputs(), (std::vector<double>{0, 1, 2, 7, 4, 7, 6, 7, 8, 9, 10}));
        EXPECT_EQ(gf_selected_rows(), (std::vector<SInt16>{3, 5})) << "the editor stays";
    });
    // A plain click drops the earlier selection, and the editor shows this row's output.
    click_row(2);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kGfCell), "2.000"); });
    script_dialog_text(kGfCell, "70");
    script_dialog_key(kReturnCharCode);
    // From a single row, Return sets the value and goes one row down. Row 3 still holds the 7 set
    // before, which the editor now shows.
    script_dialog_check([](DialogPtr d) {
        EXPECT_DOUBLE_EQ(page_outputs()[2], 70);
        EXPECT_EQ(gf_selected_rows(), (std::vector<SInt16>{3})) << "the editor moved down a row";
        EXPECT_EQ(field(d, kGfCell), "7.000");
    });
    script_dialog_text(kGfCell, "x");
    script_dialog_key(kReturnCharCode);
    answer_alert();
    // A refused text keeps the focus in the cell editor, like the range fields do.
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(alerts.back().text, message(2000, 14));
        EXPECT_EQ(focus_item(d), kGfCell);
    });
    // An empty editor is no obstacle to OK: no alert is scripted here, and the edits made before
    // are stored.
    script_dialog_text(kGfCell, "");
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_DOUBLE_EQ(table().outputs[2], 70);
    EXPECT_DOUBLE_EQ(table().outputs[5], 7);
}

TEST_F(Gf_Page_Test, CopyAndPasteTheOutputColumnAsText)
{
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    script_dialog_click(kGfOutputTitle); // the whole output column
    script_dialog_check([](DialogPtr) { post_menu_choice(kEditMenu, 4); }); // Copy, from the menu bar
    script_dialog_check([](DialogPtr) {
        // GetScrap resizes the handle to fit the text and returns its length, or a negative number
        // when there is no text. The length is tested before a string is built from it.
        Handle h = NewHandle(0);
        SInt32 offset = 0;
        const SInt32 n = GetScrap(h, FOUR_CC('T', 'E', 'X', 'T'), &offset);
        ASSERT_GT(n, 0);
        const std::string text(*h, size_t(n));
        DisposeHandle(h);
        EXPECT_EQ(text, "0.000\n1.000\n2.000\n3.000\n4.000\n5.000\n6.000\n7.000\n8.000\n9.000\n10.00\n")
            << "LF-separated, without a closing zero";
        // PutScrap adds to what the scrap holds, so it is cleared first. The first argument is the
        // length in bytes: "1, 2, 3" has 7.
        ZeroScrap();
        PutScrap(7, FOUR_CC('T', 'E', 'X', 'T'), "1, 2, 3");
    });
    // Two rows selected: the count must match.
    click_row(3);
    click_row(5, cmdKey);
    // Three numbers for two rows: the paste is refused as a whole, and the count stays 11.
    script_dialog_key('v', cmdKey);
    answer_alert();
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(alerts.back().text, message(2001, 104));
        EXPECT_EQ(gf_page().count, 11);
    });
    // Rows 3 and 5 take "7 8" in order; the other rows keep their values.
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(gf_selected_rows(), (std::vector<SInt16>{3, 5}));
        ZeroScrap();
        PutScrap(3, FOUR_CC('T', 'E', 'X', 'T'), "7 8");
    });
    script_dialog_key('v', cmdKey);
    script_dialog_check([](DialogPtr) {
        const std::vector<double> out = page_outputs();
        EXPECT_DOUBLE_EQ(out[3], 7);
        EXPECT_DOUBLE_EQ(out[4], 4) << "row 4 was not selected";
        EXPECT_DOUBLE_EQ(out[5], 8);
        ZeroScrap();
        PutScrap(7, FOUR_CC('T', 'E', 'X', 'T'), "1, 2, 3");
    });
    // Every row selected: the table takes the count of the pasted numbers.
    script_dialog_click(kGfOutputTitle);
    script_dialog_key('v', cmdKey);
    script_dialog_check([](DialogPtr d) {
        const Gf_Page &p = gf_page();
        ASSERT_EQ(p.count, 3);
        EXPECT_EQ(page_outputs(), (std::vector<double>{1, 2, 3}));
        // Three points over 0 to 100 lie 50 apart.
        EXPECT_DOUBLE_EQ(p.inputs[1], 50) << "re-spaced over the unchanged input range";
        EXPECT_EQ(focus_item(d), kGfCount);
        ZeroScrap();
        PutScrap(9, FOUR_CC('T', 'E', 'X', 'T'), "1, abc, 3");
    });
    // One bad entry refuses the whole text; the numbers around it are not taken.
    script_dialog_click(kGfOutputTitle);
    script_dialog_key('v', cmdKey);
    answer_alert();
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(alerts.back().text, message(2000, 33));
        EXPECT_EQ(gf_page().count, 3);
    });
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(table().outputs, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(link_target().variable, -2) << "the page's OK withdrew the table as the link target";
}

// Edit > Cut, Copy and Paste, and their Command keys, on the page: the text of the field that has
// the focus while no row is selected, the selected rows' outputs otherwise.
TEST_F(Gf_Page_Test, CutCopyAndPasteServeTheFocusedFieldAndTheSelectedRows)
{
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Static, because the scripted checks run inside the dialog and use it without capturing
    // anything. The helper below is static for the same reason.
    static std::string max_text;
    static auto scrap_text = [] {
        Handle h = NewHandle(0);
        SInt32 offset = 0;
        const SInt32 n = GetScrap(h, FOUR_CC('T', 'E', 'X', 'T'), &offset);
        std::string text = n > 0 ? std::string(*h, size_t(n)) : std::string();
        DisposeHandle(h);
        return text;
    };
    const struct {
        const char *how;
        bool menu;
    } ways[] = {{"the Edit menu", true}, {"the Command keys", false}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        const bool menu = way.menu;
        // Queues one edit command in the way under test: the menu item by number, or the letter
        // with the Command key. The same steps then serve both rounds.
        auto edit = [menu](SInt16 item, char key) {
            if (menu)
                script_dialog_check([item](DialogPtr) { post_menu_choice(kEditMenu, item); });
            else
                script_dialog_key(UInt8(key), cmdKey);
        };
        // The scrap is emptied first, so that a text found there later must come from the copy.
        // The expected text is read from the field instead of being written out here.
        script_dialog_check([](DialogPtr d) {
            ZeroScrap();
            max_text = field(d, kGfOutputMax);
            SelIText(d, kGfOutputMax, 0, 32767);
        });
        edit(kCopyItem, 'c');
        script_dialog_check([](DialogPtr) { EXPECT_EQ(scrap_text(), max_text) << "copied from the field"; });
        edit(kCutItem, 'x');
        script_dialog_check([](DialogPtr d) {
            EXPECT_EQ(field(d, kGfOutputMax), "") << "cut from the field";
            EXPECT_EQ(scrap_text(), max_text);
        });
        edit(kPasteItem, 'v');
        script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kGfOutputMax), max_text) << "pasted back"; });
        // Selecting rows turns the same commands from the field to the list.
        click_row(2);
        click_row(4, cmdKey);
        edit(kCopyItem, 'c');
        script_dialog_check([](DialogPtr) {
            EXPECT_EQ(scrap_text(), "2.000\n4.000\n") << "the rows' outputs";
            ZeroScrap();
            PutScrap(3, FOUR_CC('T', 'E', 'X', 'T'), "6 7");
        });
        edit(kPasteItem, 'v');
        script_dialog_check([](DialogPtr) {
            EXPECT_DOUBLE_EQ(page_outputs()[2], 6) << "pasted into the rows";
            EXPECT_DOUBLE_EQ(page_outputs()[4], 7);
        });
        // Cancel drops the pasted outputs, so the second round starts from the same table as the
        // first.
        script_dialog_click(kGfCancel);
        edit_converter_definition(rate, 0);
        // Leftover steps are reported within this round's trace and then removed; otherwise they
        // would run in the next round's dialog.
        EXPECT_EQ(dialog_script_left(), 0u);
        clear_dialog_script();
    }
    // The text is read just when the check fails, which means that the list has a first alert.
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
}

TEST_F(Gf_Page_Test, LinkUpdatesSetTheTableAndWidenItsRange)
{
    give_table(11, 10, {}, 0, 100);
    // A table needs two points, so a single number is used for both ends of the existing input
    // range.
    EXPECT_TRUE(set_gf_table_from_text(rate, "5"));
    Table t = table();
    EXPECT_EQ(t.outputs, (std::vector<double>{5, 5}));
    EXPECT_EQ(t.inputs, (std::vector<double>{0, 100}));

    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "1\n";
    // 2000 numbers are too many for a table. The update is refused and the earlier two points stay
    // as they were.
    EXPECT_FALSE(set_gf_table_from_text(rate, many));
    EXPECT_EQ(last_alert(), message(2000, 34));
    EXPECT_EQ(table().outputs, (std::vector<double>{5, 5}));

    // The link's text mixes a tab with a line end of two characters; both count as separators. The
    // values -3 and 250 lie outside 0 to 100, so both bounds move out to them.
    EXPECT_TRUE(set_graph_points_from_link(rate, "1\t250\r\n-3"));
    t = table();
    EXPECT_EQ(t.outputs, (std::vector<double>{1, 250, -3}));
    EXPECT_EQ(t.max, 250);
    EXPECT_EQ(t.min, -3);

    // A variable without a table spaces its inputs like the default table.
    Entity_Handle e = entity_at(rate);
    DisposeHandle((**e).gf_x), DisposeHandle((**e).gf_y);
    (**e).gf_x = (**e).gf_y = nullptr;
    (**e).gf_point_count = 0;
    // Without an old range to fill, the inputs take the default spacing of the 0 to 100 run, 10
    // apart. They are not stretched over the whole run as an existing range would be.
    EXPECT_TRUE(set_gf_table_from_text(rate, "1 2 3"));
    EXPECT_EQ(table().inputs, (std::vector<double>{0, 10, 20}));

    // While the page shows the variable, the update goes to the page.
    give_table(11, 10);
    // The number of points shows where the update went: 4 on the page, still 11 in the variable.
    // The updated rows come out selected.
    script_dialog_check([this](DialogPtr) {
        EXPECT_TRUE(set_graph_points_from_link(rate, "4 5 6 7"));
        EXPECT_EQ(gf_page().count, 4);
        EXPECT_EQ(table().outputs.size(), 11u) << "the variable waits for OK";
        EXPECT_EQ(gf_selected_rows().size(), 4u);
    });
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(table().outputs, (std::vector<double>{4, 5, 6, 7}));
}

// Switches the pretended link on and off. It lives outside the test so that the hook below needs
// no capture, and with false the hook reports no link.
bool g_linked = false;

TEST_F(Gf_Page_Test, WhileALinkFeedsTheTableTheGraphCountAndPasteRefuseEdits)
{
    give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    g_linked = true;
    // Reports a link for whichever entity is asked about, but for key 1 alone.
    shell_services().entity_has_dde_link = [](short, short key) { return g_linked && key == 1; };
    // The drag at height 80 would change point 4 if it were let through. The single number is kept
    // ready for the paste tried below.
    script_dialog_check([](DialogPtr d) {
        post_drag(window_point(d, graph_point(3, 80)), window_point(d, graph_point(6, 80)), 3);
        ZeroScrap();
        PutScrap(1, FOUR_CC('T', 'E', 'X', 'T'), "9");
    });
    script_dialog_click(kGfCount);
    script_dialog_check([](DialogPtr d) { EXPECT_NE(focus_item(d), kGfCount) << "the click was swallowed"; });
    script_dialog_click(kGfOutputTitle);
    script_dialog_key('v', cmdKey);
    // The guard covers edits, not selection. The count is still 11 and point 4 still 4, although
    // the title click selected the rows.
    script_dialog_check([](DialogPtr) {
        const Gf_Page &p = gf_page();
        EXPECT_EQ(p.count, 11);
        EXPECT_DOUBLE_EQ(p.outputs[4], 4) << "the graph took no drawing";
        EXPECT_EQ(gf_selected_rows().size(), 11u) << "the list can still select";
    });
    script_dialog_click(kGfCancel);
    edit_converter_definition(rate, 0);
    g_linked = false;
    EXPECT_EQ(table().outputs.size(), 11u);
}

// Another program's cells on the clipboard, pasted into the whole output column: the numbers are
// taken, the user is asked whether to link instead, and the link made is the table's.
TEST_F(Gf_Page_Test, PasteLinkFromAnotherProgramFeedsTheTable)
{
    give_table(11, 10);
    // The link names three cells in one column, matching the three numbers offered as plain text
    // beside it.
    const std::string block = make_link_block("Sheet", "[Book1]Sheet1", "R1C1:R3C1");
    const std::string numbers = "1\n2\n3\n";
    other_program_copies({Scrap_Offer{"application/x-quorel-link", std::vector<UInt8>(block.begin(), block.end())},
                          Scrap_Offer{"UTF8_STRING", std::vector<UInt8>(numbers.begin(), numbers.end())}});
    LoadScrap();
    script_dialog_click(kGfOutputTitle); // every row
    // Selecting the whole column makes the table the link target, which pasting a link relies on.
    // Earlier alerts are cleared so that the search below sees just those of the paste.
    script_dialog_check([this](DialogPtr) {
        EXPECT_EQ(link_target().kind, kLinkToGraph);
        EXPECT_EQ(link_target().variable, rate);
        alerts.clear();
    });
    // The key opens the question whether to link; the next two clicks choose the link and confirm.
    // The alert answered after them reports the failed conversation.
    script_dialog_key('v', cmdKey);
    script_dialog_click(kPasteSpecialLink);
    script_dialog_click(kPasteSpecialOk);
    answer_alert();
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(gf_page().count, 3) << "the numbers were pasted first";
        // No such program runs here: the link was tried at once, and the user is told.
        bool told = false;
        for (const Shown_Alert &a : alerts)
            told = told || a.text.find("Cannot initiate DDE conversation") != std::string::npos;
        EXPECT_TRUE(told);
    });
    script_dialog_click(kGfOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(table().outputs, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(link_target().variable, -2) << "the page's OK withdrew the table as the link target";
}

// The program's road: a converter defined as a graph of time, saved, reopened and run headless,
// looks up its value at every step.
TEST_F(Gf_Page_Test, AGraphOfTimeIsSavedAndRunsWithItsLookedUpValues)
{
    ZeroScrap();
    const char *values = "0.01 0.02 0.03 0.04 0.05 0.06 0.07 0.08 0.09 0.10 0.11";
    // The length leaves out the closing zero of the C string.
    PutScrap(SInt32(std::strlen(values)), FOUR_CC('T', 'E', 'X', 'T'), values);
    go_to_graph_page();
    // The default table already has as many points as there are values, so pasting them leaves the
    // inputs at 0 to 100 in tens.
    script_dialog_check([](DialogPtr) { EXPECT_EQ(gf_page().count, 11); });
    script_dialog_click(kGfOutputTitle);
    script_dialog_key('v', cmdKey);
    script_dialog_click(kGfOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    // Copied by value, because the specs are used after the program has been shut down.
    const Run_Specs specs = *current_run_specs();
    ASSERT_TRUE(save_document());
    // The window is left before the shutdown, and the flag is cleared so that TearDown does not
    // leave it a second time.
    leave_drawing_window();
    entered = false;
    shut_down();
    Batch_Report report;
    // The run starts from the file alone, so a right result needs the table and the equation to
    // have been saved.
    ASSERT_TRUE(run_document_headless(path, &report)) << report.error;
    ASSERT_FALSE(report.stocks.empty());
    // Written out by hand and not read from the variable, so that an error in storing the table
    // cannot hide in the expected result.
    const Table t{{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.10, 0.11}};
    // Linear interpolation between neighbouring points, held at the end values outside the range.
    // For 25 the loop stops at input 30, and the result is 0.03 + 5 * 0.01 / 10 = 0.035.
    auto lookup = [&t](double v) {
        if (v <= t.inputs.front())
            return t.outputs.front();
        if (v >= t.inputs.back())
            return t.outputs.back();
        size_t i = 1;
        // Ends inside the table, because a value at or beyond the last input has already returned.
        while (t.inputs[i] <= v)
            ++i;
        return t.outputs[i - 1] + (v - t.inputs[i - 1]) * (t.outputs[i] - t.outputs[i - 1]) / (t.inputs[i] - t.inputs[i - 1]);
    };
    ASSERT_DOUBLE_EQ(specs.start_time, 0);
    ASSERT_DOUBLE_EQ(specs.stop_time, 100);
    double population = 100;
    // Rounded, since dividing by dt can come out just below a whole number and a plain cast would
    // then lose a step.
    const int steps = int(std::lround((specs.stop_time - specs.start_time) / specs.dt));
    for (int step = 0; step < steps; ++step) {
        // Worked out from the step number instead of added up, so that rounding errors do not
        // build up over the run.
        const double time = specs.start_time + step * specs.dt;
        // One Euler step: both flows use the population and the time at the start of the step. At
        // time 0 the net rate is 100 * 0.01 - 100 / 60, about -0.667.
        population += specs.dt * (population * lookup(time) - population / 60);
    }
    EXPECT_NEAR(report.stocks[0].value, population, 1e-6 * population);
}

} // namespace

namespace {

// The dialog's pixels as the frame shows them.
std::vector<UInt32> dialog_pixels(DialogPtr d)
{
    // Filled row by row from the top left; the comparison below turns an index back into a
    // position on this order.
    std::vector<UInt32> out;
    const Rect r = d->portRect;
    for (SInt16 v = r.top; v < r.bottom; ++v)
        for (SInt16 h = r.left; h < r.right; ++h) {
            // The dialog's own coordinates are mapped to the frame's, so what is read is the
            // picture on screen.
            const Point g = window_point(d, Point{v, h});
            out.push_back(frame_pixel(g.h, g.v));
        }
    return out;
}

// Carries the pixels from one scripted step to the next.
std::vector<UInt32> g_shown;

// Keeps what the dialog shows, redraws it whole, and expects the same pixels.
void expect_as_a_full_redraw(const char *after)
{
    // The first step keeps the pixels and marks the whole dialog for updating. The redraw takes
    // place before the next step runs, which is why the comparison needs a step of its own.
    script_dialog_check([](DialogPtr d) {
        g_shown = dialog_pixels(d);
        SetPort(d);
        InvalRect(&d->portRect);
    });
    script_dialog_check([after](DialogPtr d) {
        const std::vector<UInt32> redrawn = dialog_pixels(d);
        ASSERT_EQ(redrawn.size(), g_shown.size());
        size_t stale = 0;
        Point first{-1, -1};
        const SInt16 width = SInt16(d->portRect.right - d->portRect.left);
        for (size_t i = 0; i < redrawn.size(); ++i)
            if (redrawn[i] != g_shown[i]) {
                // True for the first differing pixel alone; the later ones are just counted. With
                // the width, its index gives the row and the column.
                if (!stale++)
                    first = Point{SInt16(i / size_t(width)), SInt16(i % size_t(width))};
                }
        EXPECT_EQ(stale, 0u) << "pixels only a full redraw puts right after " << after << ", the first at v "
                             << first.v << " h " << first.h;
    });
}

// Each column of the point list keeps its own place: an input wider than its half is cut at the
// divider, so that it does not run into the output beside it ("123456.781234.57").
TEST_F(Gf_Page_Test, AWideInputStaysInItsColumn)
{
    // From row 1 on the inputs have at least six digits before the point, too wide for half of the
    // list.
    give_table(11, 123456.78, {0.5, 1234.5678, 99999.99, -1234.5678});
    (**entity_at(rate)).defined = 1; // a defined variable with a table opens on its graph
    script_dialog_check([](DialogPtr d) {
        // GetCPixel reads from the current port, so the dialog has to be made current first.
        SetPort(d);
        const Rect list = gf_item_box(kGfList);
        const SInt16 output_half = SInt16(list.left + (list.right - list.left - 16) / 2);
        // Tells whether a rectangle holds a dark pixel, one whose red is below half of the full
        // value. The right and bottom edges are not part of it.
        auto inked = [](SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
            for (SInt16 v = top; v < bottom; ++v)
                for (SInt16 h = left; h < right; ++h) {
                    RGBColor c;
                    GetCPixel(h, v, &c);
                    if (c.red < 0x8000)
                        return true;
                }
            return false;
        };
        // Row 0 is left out because its input is 0 and thus short. In the other rows the input, a
        // 4-pixel gap and the output are tested separately, and ink in the gap means the input ran
        // over.
        for (SInt16 row = 1; row < 11; ++row) {
            const SInt16 top = SInt16(list.top + kGfRowHeight * row), bottom = SInt16(top + kGfRowHeight);
            EXPECT_TRUE(inked(SInt16(list.left + 3), top, SInt16(output_half - 1), bottom)) << "the input, row " << row;
            EXPECT_FALSE(inked(output_half, top, SInt16(output_half + 4), bottom)) << "the gap before the output, row " << row;
            EXPECT_TRUE(inked(SInt16(output_half + 4), top, list.right, bottom)) << "the output, row " << row;
        }
    });
    script_dialog_click(kGfCancel);
    edit_converter_definition(rate, 0);
}

} // namespace

// Return in the input maximum moves the focus on and lays the point list out again: what the page
// shows then is what a full redraw draws (no highlight left on the field, the list's outline whole).
TEST_F(Gf_Page_Test, ReturnInTheInputMaximumLeavesThePageAsAFullRedrawDrawsIt)
{
    // The input maximum starts at 10, so the 20 typed below is a real change that spaces the
    // inputs anew.
    set_run(0, 10);
    go_to_graph_page();
    // The page keeps its own record of the focus beside the dialog's, and both have to name the
    // same field before the key is sent.
    script_dialog_check([](DialogPtr d) { SelIText(d, kGfInputMax, 0, 32767), gf_page().focus = kGfInputMax; });
    script_dialog_text(kGfInputMax, "20");
    script_dialog_key(kReturnCharCode);
    expect_as_a_full_redraw("Return in the input maximum");
    script_dialog_click(kGfCancel);
    edit_converter_definition(rate, 0);
}

// A value typed into a row's cell editor, taken with Return or left as typed, then a curve drawn
// across the graph: the page shows what a full redraw draws, the editor holding no old text.
TEST_F(Gf_Page_Test, DrawingAfterTheCellEditorLeavesNoOldText)
{
    // With Return the editor has moved on to row 4 when the drawing starts; without it the editor
    // is still on row 3 with a text not yet taken.
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken with Return" : "left as typed");
        give_table(11, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        click_row(3);
        script_dialog_text(kGfCell, "55");
        if (taken)
            script_dialog_key(kReturnCharCode);
        script_dialog_check([](DialogPtr d) {
            // The drag runs from column 1 to column 6, so it changes the outputs of rows 3 and 4
            // and with them whichever row the editor is on.
            post_drag(window_point(d, graph_point(1, 20)), window_point(d, graph_point(6, 70)), 6);
        });
        expect_as_a_full_redraw("drawing on the graph");
        script_dialog_click(kGfCancel);
        edit_converter_definition(rate, 0);
    }
}
