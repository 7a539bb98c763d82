// Table pages filling while the epidemic model runs through the run control: the rows a run
// writes for each reporting rule and method, the provisional row of a pause, the stop's final
// row, clearing; and the same page printed and read over a link.
#include "tests/output/output_session.h"
#include "tests/scratch_folder.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "output/pads/pad_windows.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_printing.h"
#include "output/tables/table_rows.h"
#include "output/text/table_text.h"
#include "output/text/value_text.h"
#include "shell/links/link_hooks.h"
#include "shell/menus/menu_commands.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/containers/bitset.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks table rows against real runs of a small model. SetUp opens the session, sets times 0 to 5
// with DT 0.5 and a report interval of 1, and makes a pad page with columns for a stock, a flow
// and a converter. A test picks its reporting rules, starts the run with run_model and drives it
// by event loop passes, then counts the rows or reads them back as text. Table_Variables builds on
// the same fixture: it edits the model with posted clicks and keys, then looks at the page's
// columns and its pixels on the screen.
class Table_Run : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        stock = first_entity_of("s");
        flow = first_entity_of("f");
        converter = first_entity_of("c");
        ASSERT_GE(stock, 0);
        ASSERT_GE(flow, 0);
        ASSERT_GE(converter, 0);
        ASSERT_TRUE(set_run_times(0, 5, 0.5));
        Handle play = current_parts().play;
        set_report_interval(play, 1);
        set_report_every_dt(play, false);
        run_control().pacing_off = true;
        pad = new_pad(kTablePad);
        ASSERT_NE(pad, nullptr);
        page = pad_current_page(pad);
        table_time_down(table_of(page)) = 1;
        // The order stock, flow, converter fixes the column indexes 0, 1 and 2 that the tests use.
        // The table is looked up again after append_table_column, because growing memory behind a
        // Handle can move it and leave an earlier reference pointing at the old place.
        for (SInt16 e : {stock, flow, converter}) {
            ASSERT_TRUE(append_table_column(page));
            Table_Type &t = table_of(page);
            column_variable(table_column(t, SInt16(t.column_count - 1))) = make_ref(current_simulation_model(), e);
        }
        // The converter is a small constant: automatic precision shows it.
        column_decimals(table_column(table_of(page), 2)) = kPrecisionAuto;
    }
    void TearDown() override
    {
        // A test that ends early on a failed assertion can leave the run going or paused. It is
        // stopped here, before the base class takes the session down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        Output_Session::TearDown();
    }
    // The settings stay in force until the next call, so a test sets them once before run_once and
    // its later runs follow the same rules.
    void rules(bool end_of_interval, bool summed, UInt8 method)
    {
        Handle play = current_parts().play;
        set_pref_opt_0(play, end_of_interval);
        set_pref_opt_1_clear(play, summed);
        set_run_integration_method(method);
    }
    void run_steps(int passes)
    {
        for (int guard = 0; guard < passes && run_state().state == kRunRunning; ++guard)
            event_loop_pass();
    }
    void run_to_stop()
    {
        // The guard limits the wait: a run that is still going or paused after 20000 passes fails
        // the assertion instead of hanging the test. The assertion returns from this helper alone,
        // so the calling test goes on to its own checks.
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
    void run_once()
    {
        run_model();
        run_to_stop();
    }
    SInt16 rows() { return table_row_count(table_of(page)); }
    // Every row: its time label and its three cells, tab-separated.
    std::string table_text()
    {
        std::string s;
        char text[kValueTextSize];
        // A row comes out as label|cell|cell|cell and a newline. A refused cell still writes its
        // bar, so the cells after it keep their places and the gap shows in a comparison.
        for (SInt16 r = 0; r < rows(); ++r) {
            table_time_text(text, page, r);
            s += text;
            for (SInt16 c = 0; c < 3; ++c) {
                s += '|';
                if (table_cell_text(text, page, c, r))
                    s += text;
            }
            s += '\n';
        }
        return s;
    }
    SInt16 stock = -1, flow = -1, converter = -1;
    Handle pad = nullptr, page = nullptr;
};

// Binary mode keeps the line ends as stored, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string, which the caller sees as a mismatch.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Table_Run, EachRuleAndMethodGivesTheRowsOfTheStoredTable)
{
    struct Case {
        bool end_of_interval, summed;
        UInt8 method;
        const char *name;
    } cases[] = {
        {true, false, kEuler, "end, single, Euler"},  {true, true, kEuler, "end, summed, Euler"},
        {false, false, kEuler, "start, single, Euler"}, {false, true, kEuler, "start, summed, Euler"},
        {true, false, kRungeKutta4, "end, single, RK4"}, {true, true, kRungeKutta4, "end, summed, RK4"},
        {false, false, kRungeKutta4, "start, single, RK4"}, {false, true, kRungeKutta4, "start, summed, RK4"},
    };
    std::string got;
    // The eight cases run one after the other on the same page, so they also show that a new run
    // replaces the rows of the run before: the count stays at 6.
    for (const Case &c : cases) {
        rules(c.end_of_interval, c.summed, c.method);
        run_once();
        const Table_Type &t = table_of(page);
        EXPECT_EQ(table_report_step(const_cast<Table_Type &>(t)), 2) << c.name << ": interval 1 over DT 0.5";
        // Ten steps of 0.5 lead from 0 to 5, and a row for two steps gives five rows. The row of
        // the start, or of the end under the other rule, makes the sixth.
        EXPECT_EQ(rows(), 6) << c.name;
        got += std::string("# ") + c.name + "\n" + table_text();
    }
    const fs::path golden = fs::path(QUOREL_FIXTURES) / "output" / "table_rows.txt";
    // With the variable set to exactly 1 the stored table is rewritten and the test returns
    // without comparing. The checks of step and row count above have been made by then.
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << got;
        return;
    }
    EXPECT_EQ(got, read_file(golden)) << "the stored table is " << golden;
}

TEST_F(Table_Run, APauseShowsAProvisionalRowThatGoesWhenTheRunGoesOn)
{
    rules(false, false, kEuler);
    // An unbroken run under the same rules gives the text that the paused and continued run must
    // match at the end.
    run_once();
    const std::string whole = table_text();

    run_model();
    // Passes are made one at a time until two rows are stored, so the pause falls early in the
    // run. The condition on the state ends the loop if the run stops by itself, and the assertion
    // after it then tells why the test cannot go on.
    for (int guard = 0; guard < 20000 && rows() < 2 && run_state().state == kRunRunning; ++guard)
        event_loop_pass();
    ASSERT_EQ(rows(), 2);
    pause_run(true, true); // as the Pause command does
    ASSERT_EQ(run_state().state, kRunPaused);
    EXPECT_EQ(rows(), 3) << "the row of the pause's time";
    char text[kValueTextSize];
    // Rows 0 and 1 are real, so the provisional row is row 2; column 0 is the stock.
    ASSERT_TRUE(table_cell_text(text, page, 0, 2));
    EXPECT_STRNE(text, "") << "the provisional row shows the stock";
    // On a paused run this call continues it. No event loop pass is made before the two checks, so
    // the drop from 3 rows to 2 is the work of the call itself and not of a later step.
    run_model();
    EXPECT_EQ(run_state().state, kRunRunning);
    EXPECT_EQ(rows(), 2) << "going on takes the provisional row back";
    run_to_stop();
    EXPECT_EQ(table_text(), whole) << "no real row was lost";
}

// A run stopped by an invalid value shows no more rows after it: the stop's final row is left
// out as the steps' display updates are.
TEST_F(Table_Run, ARunStoppedByAnInvalidValueAddsNoFinalRow)
{
    rules(false, false, kEuler);
    // TIME goes 0, 0.5, 1, 1.5, 2, 2.5, values that a double holds exactly, so after five steps
    // the divisor is exactly 0 and the converter has no finite value.
    const char equation[] = "1 / (TIME - 2.5)";
    set_entity_equation(entity_at(converter), equation, SInt16(std::strlen(equation)));
    // Setting the equation stores its text; it has to be compiled as well before the run can use
    // it, and a failure here would make the row count below meaningless.
    ASSERT_EQ(compile_equation(equation, converter, nullptr, -1), 1);
    // Emptied just before the run, so that an alert found afterwards comes from the run and not
    // from the setup.
    alerts.clear();
    run_once();
    EXPECT_FALSE(alerts.empty()) << "the invalid value was told";
    EXPECT_EQ(rows(), 2) << "the rows of 0 and 1, and none at the stop";
}

TEST_F(Table_Run, TheReportIntervalGivesWholeStepsAndNeverNone)
{
    struct Case {
        double stop, dt;
        SInt16 step;
    } cases[] = {{10, 1, 3}, {40, 10, 1}};
    // The interval of 2.5 is held while DT changes. Over DT 1 it is 2.5 steps and becomes 3; over
    // DT 10 it is a quarter of a step and becomes 1, because a step of 0 would give no rows to
    // advance by.
    set_report_interval(current_parts().play, 2.5);
    for (const Case &c : cases) {
        ASSERT_TRUE(set_run_times(0, c.stop, c.dt));
        run_once();
        EXPECT_EQ(table_report_step(table_of(page)), c.step) << "DT " << c.dt;
    }
    set_report_every_dt(current_parts().play, true);
    run_once();
    EXPECT_EQ(table_report_step(table_of(page)), 1) << "a row every DT";
}

TEST_F(Table_Run, ClearingEmptiesUnlockedPagesAndALockedPageKeepsItsRows)
{
    rules(true, false, kEuler);
    run_once();
    Handle other = pad_current_page(new_pad(kTablePad));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(append_table_column(other));
    column_variable(table_column(table_of(other), 0)) = make_ref(current_simulation_model(), stock);
    run_once();
    ASSERT_EQ(table_row_count(table_of(other)), 6);
    const std::string kept = table_text();
    // The lock is set after the second run, so the rows to be kept are those of 0 to 5. The stamp
    // is an arbitrary mark: if a run or the clearing touched the locked page's record, the number
    // would be replaced.
    table_locked(table_of(page)) = 1;
    table_run_stamp(table_of(page)) = 12345;
    // Times 0 to 2 make four steps of 0.5, two rows of two steps and the row of the start: 3 rows,
    // which cannot be confused with the 6 of the longer run.
    ASSERT_TRUE(set_run_times(0, 2, 0.5));
    run_once();
    EXPECT_EQ(table_row_count(table_of(other)), 3) << "the unlocked page follows the new run";
    EXPECT_EQ(table_text(), kept) << "the locked page keeps the rows it was locked with";
    EXPECT_EQ(table_run_stamp(table_of(page)), 12345);

    // Clearing takes the rows from the unlocked page and also sets its column's run to -1, so the
    // column no longer refers to a stored run. The column itself and its variable stay.
    clear_all_tables(current_parts().book);
    EXPECT_EQ(rows(), 6) << "clearing skips a locked page";
    EXPECT_EQ(table_row_count(table_of(other)), 0);
    EXPECT_EQ(column_run(table_column(table_of(other), 0)), -1);
    EXPECT_FALSE(any_multi_run_table_in_use());
}

TEST_F(Table_Run, ARunStartsWithNothingSelectedAndEndsWithAnEmptyRowSelection)
{
    rules(true, false, kEuler);
    // The first run is needed to give the page its set of selected rows. A row, a column and the
    // time column are then marked, one for each kind of selection that the next run must drop.
    run_once();
    ASSERT_NE(table_selected_rows(table_of(page)), nullptr);
    bitset_set(2, table_selected_rows(table_of(page)));
    column_selected(table_column(table_of(page), 1)) = 1;
    table_time_selected(table_of(page)) = 1;
    run_once();
    Table_Type &t = table_of(page);
    EXPECT_EQ(column_selected(table_column(t, 1)), 0);
    EXPECT_EQ(table_time_selected(t), 0);
    ASSERT_NE(table_selected_rows(t), nullptr);
    // Row r has bit r + 1, so six rows use bits 1 to 6. The loop goes from 0 to 7 to cover the
    // bits on both sides of them too.
    for (SInt32 b = 0; b <= rows() + 1; ++b)
        EXPECT_FALSE(bitset_test(b, table_selected_rows(t))) << "row bit " << b;
}

// The time bar's maximum goes back to 1 at a run's start, under sensitivity runs only in mode 1
// (other modes keep the rows of the runs before in reach): a multi-run page of stored runs, which
// a start does not redraw.
TEST_F(Table_Run, ARunStartResetsTheTimeBarUnlessSensitivityRunsKeepTheRows)
{
    rules(true, false, kEuler);
    Handle runs_pad = new_pad(kTablePad);
    ASSERT_NE(runs_pad, nullptr);
    Handle runs = pad_current_page(runs_pad);
    Table_Type &t = table_of(runs);
    table_time_down(t) = 1;
    table_multi_run(t) = 1;
    table_variable(t) = make_ref(current_simulation_model(), stock);
    ASSERT_TRUE(append_table_column(runs));
    // The page's own variable is copied into the column, through a fresh table_of because the
    // append came in between. After the run the column must hold a run number of 0 or more, which
    // makes it a page of stored runs.
    column_variable(table_column(table_of(runs), 0)) = table_variable(table_of(runs));
    run_once();
    ASSERT_GE(column_run(table_column(table_of(runs), 0)), 0);
    ShowWindow(pad_own_window(runs_pad));
    run_loop_until_idle();
    ControlHandle bar = pad_v_scroll(runs_pad);
    ASSERT_NE(bar, nullptr);
    Script_Handle script = current_script();
    ASSERT_NE(script, nullptr);
    // A script without a sensitivity setup gets a new one; an existing one is kept. The setup is
    // then read through current_sense_setup, the route by which other code reaches it.
    if (!(*script)->sense_setup)
        (*script)->sense_setup = Handle(new_sense_setup());
    auto setup = reinterpret_cast<Sense_Setup_Handle>(current_sense_setup());
    ASSERT_NE(setup, nullptr);
    const struct {
        bool sensitivity;
        SInt16 mode;
        SInt16 max;
    } cases[] = {{false, 0, 1}, {true, 1, 1}, {true, 2, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity << " mode " << c.mode);
        set_sensitivity_on(setup, c.sensitivity);
        (*setup)->mode_word = c.mode;
        // The maximum is put back to 40 for each case. Otherwise the 1 left by the first case
        // would let the second pass without a reset, and the third could not show that 40 was left
        // alone.
        SetCtlMax(bar, 40);
        // Called directly and not through a run, so that the bar is read right after the
        // preparation, before steps or redrawing could change it.
        prepare_tables_for_run();
        EXPECT_EQ(GetCtlMax(bar), c.max);
    }
    set_sensitivity_on(setup, false);
}

TEST_F(Table_Run, APagePrintsInBlocksAndALinkReadsItsColumns)
{
    rules(true, false, kEuler);
    run_once();
    // Printing: the job's sheets as images.
    const Scratch_Folder folder("table_sheets");
    const fs::path sheets = folder.path;
    set_print_png_folder(sheets.string());
    print_services().find_print_command = [] { return std::string(); };
    // The answer to the print dialog is lined up before the call, since the dialog comes up inside
    // print_table_page and there is no chance to click during it.
    script_dialog_click(1);
    EXPECT_EQ(print_table_page(page), noErr);
    set_print_png_folder("");
    Png_Image sheet;
    ASSERT_EQ(read_png((sheets / "page-1.png").string(), &sheet), noErr);
    EXPECT_FALSE(fs::exists(sheets / "page-2.png")) << "six rows fit one block";
    size_t ink = 0;
    // The mask drops the top byte, so a pixel counts as ink when its red, green or blue differs
    // from white.
    for (UInt32 p : sheet.pixels)
        ink += (p & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 2000u) << "the grid, the headings and the cells";

    // A link of the time and the stock.
    EXPECT_TRUE(link_table_exists(page));
    EXPECT_EQ(link_table_column_count(page), 3);
    SInt16 number = 0, count = 0;
    link_table_page(page, &number, &count);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(count, 1);
    // The set starts at -1 because the time column has that index; 0 is the first variable column.
    // The three columns counted above do not include the time. The test owns the set and disposes
    // it once the text is made.
    SET *columns = bitset_create(nullptr, -1, 4, 4);
    bitset_set(-1, columns);
    bitset_set(0, columns);
    const std::string text = link_table_text(page, columns);
    bitset_dispose(columns);
    char label[kValueTextSize], cell[kValueTextSize];
    table_time_text(label, page, 1);
    ASSERT_TRUE(table_cell_text(cell, page, 0, 1));
    // Row 1 is searched for with a line end on both sides, so a third field in the line would
    // spoil the match. Row 0 has no line end before it and is compared with the start of the text
    // instead.
    EXPECT_NE(text.find("\r\n" + std::string(label) + "\t" + cell + "\r\n"), std::string::npos) << text;
    table_time_text(label, page, 0);
    ASSERT_TRUE(table_cell_text(cell, page, 0, 0));
    EXPECT_EQ(text.substr(0, text.find('\r')), std::string(label) + "\t" + cell) << "two fields a line";
    EXPECT_FALSE(column_selected(table_column(table_of(page), 0))) << "the page's own selection is kept";
}

} // namespace

// --- Variables deleted and renamed in the drawing window ---

class Table_Variables : public Table_Run {
protected:
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // A window point of the entity's object (its centre, or the middle of its name).
    Point point_of(SInt16 entity, bool on_name)
    {
        WindowPtr w = model_window();
        // The name's rectangle and the conversion from model to window are asked for while the
        // drawing window is entered. The rectangle is used as it comes, but the object's location
        // is a model point and must be converted. window_point then gives the place on the screen
        // that a posted click needs.
        enter_drawing_window(w);
        const SInt16 object = (*entity_at(entity))->object_index;
        const Rect name = object_name_rect(object);
        const Point at = on_name ? Point{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)}
                                 : model_to_window_point(object_location(object));
        leave_drawing_window();
        return window_point(w, at);
    }
    std::vector<UInt32> pad_pixels()
    {
        // Waiting events are handled first, so pending updates are drawn. The pixels come from the
        // screen and not from the pad itself, so a window lying over the pad's top left 300 by 120
        // would be in the picture.
        run_loop_until_idle();
        WindowPtr w = pad_own_window(pad);
        const Point top_left = window_point(w, Point{0, 0});
        const Rect area{top_left.v, top_left.h, SInt16(top_left.v + 120), SInt16(top_left.h + 300)};
        return image_of_bits(&window_manager_port()->portBits, &area).pixels;
    }
    std::vector<SInt16> column_entities()
    {
        std::vector<SInt16> out;
        const Table_Type &t = table_of(page);
        for (SInt16 i = 0; i < t.column_count; ++i)
            out.push_back(column_variable(table_column(const_cast<Table_Type &>(t), i)).index);
        return out;
    }
};

// Deleted after a run, the converter's column goes with it (the page kept its run histories); a
// new converter that takes its slot is not shown in the old column, and the page reads and frees
// only live histories.
TEST_F(Table_Variables, ADeletedVariableLeavesItsColumnAndItsSlotsNextOwnerIsNotShown)
{
    ASSERT_NE(pad_own_window(pad), nullptr);
    run_once();
    ASSERT_GT(rows(), 2);

    MoveWindow(pad_own_window(pad), 540, 420, false); // the converter shows beside the pad
    // The first click only serves to bring the window forward; the second one selects the
    // converter, which Clear then deletes.
    post_click(point_of(converter, false));           // the drawing comes forward
    run_loop_until_idle();
    advance_ticks(120); // no double click
    post_click(point_of(converter, false));
    run_loop_until_idle();
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    ASSERT_FALSE(entity_index_valid(converter)) << "Edit > Clear deleted the converter";
    EXPECT_EQ(column_entities(), (std::vector<SInt16>{stock, flow}));

    // A new converter, placed with its tool.
    const Rect button = tool_button(kToolConverter).rect;
    post_click(window_point(model_window(), Point{SInt16((button.top + button.bottom) / 2),
                                                  SInt16((button.left + button.right) / 2)}));
    run_loop_until_idle();
    enter_drawing_window(model_window());
    // A Point holds the vertical coordinate first, so this is 300 down and 250 across in the
    // model.
    const Point empty = model_to_window_point(Point{300, 250});
    leave_drawing_window();
    post_click(window_point(model_window(), empty));
    run_loop_until_idle();
    post_key('\r');
    run_loop_until_idle();
    // The checks after this line mean something only if the new converter has the old index: a
    // column still holding that index would now show the wrong variable.
    ASSERT_TRUE(entity_index_valid(converter)) << "the new converter takes the freed slot";
    EXPECT_EQ(column_entities(), (std::vector<SInt16>{stock, flow}));
    char text[kValueTextSize];
    for (SInt16 r = 0; r < rows(); ++r)
        for (SInt16 c = 0; c < table_of(page).column_count; ++c)
            EXPECT_TRUE(table_cell_text(text, page, c, r)) << "row " << r << ", column " << c;
    pad_pixels(); // the page drawn with its columns
}

// A variable renamed in place is shown by its new name in the table beside the drawing: what the
// page shows after the rename is what it draws when drawn whole.
TEST_F(Table_Variables, ARenamedVariableIsShownRenamedInItsTable)
{
    ASSERT_NE(pad_own_window(pad), nullptr);
    run_once();
    // The drawing ends at 520 and the pad begins at 540, so the drawing does not cover the pixels
    // that are compared.
    SizeWindow(model_window(), 520, 700, true); // the drawing and the pad side by side
    MoveWindow(pad_own_window(pad), 540, 420, false);
    ShowWindow(pad_own_window(pad)); // as its 'D' object shows it
    const std::vector<UInt32> before = pad_pixels();
    post_click(point_of(stock, true));
    run_loop_until_idle();
    post_typed_text("Patients");
    post_key(13, shiftKey);
    run_loop_until_idle();
    // The same index under the new name shows that the edit was accepted as a rename and did not
    // make another entity.
    ASSERT_EQ(entity_named("Patients"), stock);
    const std::vector<UInt32> shown = pad_pixels();
    EXPECT_NE(shown, before) << "the heading changed";
    // InvalRect works on the current port, so the pad's window must be set first. Redrawing the
    // whole page must then change nothing; a difference would mean that the update after the
    // rename left old pixels behind.
    SetPort(pad_own_window(pad));
    InvalRect(&pad_own_window(pad)->portRect);
    EXPECT_EQ(pad_pixels(), shown) << "the page drawn whole shows what it showed";
}
