// List input devices and graphical input devices on the population example: the geometry and
// queries of a list input device, a value typed into a row and its pulse during a run, a run
// driven by a graphical input's own table and its Restore, the link dialog in both modes, and
// how the two devices look.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/tools.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/define_lists.h"
#include "engine/compiler/tokens.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/link_dialog.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "interface/devices/inputs/list_inputs.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/document/document_tree.h"
#include "story/play/list_input_walks.h"
#include "store/model/entity.h"
#include "engine/run/history.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <vector>

namespace {

// List inputs and graphical inputs are set up on the population example, worked by posted clicks
// and keys or by direct calls, and then checked in their records, in the results of a run and on
// the screen. The fixture builds list devices by writing their page and row records itself, so a
// test picks the variables and then adjusts single rows. Records are read between
// enter_drawing_window and leave_drawing_window, and the window is left before the event loop or a
// run goes on. The function below steps the population by itself, which gives an expected value to
// compare with the run's.
double euler(double rate, int steps, double p = 100)
{
    // Each step of 0.25 adds p * rate and takes off p / 60. From 100 with a rate of 0.03 the first
    // step gives 100 + 0.25 * (3 - 1.6667), about 100.333.
    for (int i = 0; i < steps; ++i)
        p += 0.25 * (p * rate - p / 60);
    return p;
}

// Copies the numbers into a new handle. The caller owns it and either disposes it or hands it to a
// device's record.
Handle doubles(std::initializer_list<double> values)
{
    Handle h = NewHandle(Size(values.size() * sizeof(double)));
    std::memcpy(*h, values.begin(), values.size() * sizeof(double));
    return h;
}

// Fixture with the example's window and the two variables the tests bind: birth_rate, a constant
// converter, and Population, which the run accumulates.
class Input_Devices : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // window, birth_rate and population again.
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        birth_rate = entity_named("birth_rate");
        population = entity_named("Population");
        ASSERT_GE(birth_rate, 0);
        ASSERT_GE(population, 0);
    }
    void TearDown() override
    {
        // A test that stopped early can leave a run going or a device tool chosen. Both are put
        // back so that the next test starts from the pointer.
        if (run_state().state != kRunStopped)
            stop_run_command();
        make_tool_current(kToolPointer);
        Play_Session::TearDown();
    }

    // A list input device at the model point whose pages list the entities given (rows of range
    // 0 to 3, active); the current drawing is the window's while the test looks at it.
    // A list input whose one row drives birth rate, and the centre of that row's value cell.
    bool birth_rate_row(SInt16 *lid, Point *cell)
    {
        enter_drawing_window(window);
        *lid = make_lid(Point{300, 300}, {{birth_rate}});
        if (*lid >= 0) {
            // make_lid fills in the row but does not tie the variable to the device, so the link
            // is added here. Tests that call make_lid directly add it themselves where they need
            // it.
            presentation_support_hooks().add_entity_object_link(birth_rate, *lid);
            *cell = centre(lid_value_cell_rect(*lid, 0));
        }
        // The window is left and drawn before the caller posts a click at the cell.
        leave_drawing_window();
        run_loop_until_idle();
        return *lid >= 0;
    }
    // Builds a device with one page for each inner list and returns its object index, or kNoIndex
    // if creation failed. At least one page is needed, because the size cleared below is computed
    // from the count less one.
    SInt16 make_lid(Point at, const std::vector<std::vector<SInt16>> &pages)
    {
        const SInt16 object = svc_new_diagram_object('L', at, kNoIndex, false);
        diagram_struct *o = object_record(object);
        if (!o || !o->kind_record)
            return kNoIndex;
        // The pages lie one after the other in a single block, which creation sized for its own
        // needs. Resizing may move the block, so the record is fetched again before it is used.
        SetHandleSize(o->kind_record, Size(pages.size() * sizeof(Lid_Info)));
        o = object_record(object);
        auto *info = reinterpret_cast<Lid_Info *>(*o->kind_record);
        // The first page keeps what creation gave it and only the added ones are cleared.
        std::memset(info + 1, 0, (pages.size() - 1) * sizeof(Lid_Info));
        o->link_field = SInt32(pages.size());
        for (size_t p = 0; p < pages.size(); ++p) {
            // Allocations in the previous round can move blocks, so the page pointer is fetched
            // anew each time round.
            info = reinterpret_cast<Lid_Info *>(*object_record(object)->kind_record);
            Lid_Info &page = info[p];
            divider(page) = kLidDefaultDivider;
            focus_row(page) = -1;
            if (p > 0)
                set_default_page_title(page);
            Handle rows_h = NewHandleClear(Size(pages[p].size() * sizeof(Slider_Type)));
            for (size_t r = 0; r < pages[p].size(); ++r) {
                Slider_Type &row = reinterpret_cast<Slider_Type *>(*rows_h)[r];
                // The defaults go in first, and the range, variable, active mark and value then
                // replace their part of them.
                slider_defaults(&row);
                min_value(row) = 0;
                max_value(row) = 3;
                row.variable = make_ref(current_simulation_model(), pages[p][r]);
                active(row) = 1;
                // The row starts at the variable's present value, so it changes nothing until a
                // test edits it.
                device_value(row) = entity_current_value(current_simulation_model(), pages[p][r]);
            }
            // Allocating the rows may have moved the page block, so the pointer taken before is
            // not used to store them.
            info = reinterpret_cast<Lid_Info *>(*object_record(object)->kind_record);
            rows(info[p]) = rows_h;
            info[p].row_count = SInt16(pages[p].size());
        }
        return object;
    }
    // Gives a reference straight into the row block. Use it at once, since a call that moves
    // memory can make it stale, and page and row must exist because neither is checked.
    Slider_Type &row(SInt16 object, SInt32 page, SInt16 r)
    {
        return lid_rows_of(lid_pages_of(object_record(object)) + page)[r];
    }
    // Starts a run and passes the event loop until it stops. The guard bounds the wait, and the
    // assertion ends only this helper, so the caller goes on after a failure.
    void run()
    {
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
    double value_of(SInt16 e) { return (*model_entity_handle(current_simulation_model(), e))->value; }
    Point centre(Rect r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
    // Converts two opposite corners, giving the screen area that frame_pixel and the image
    // comparison use.
    Rect global(Rect r)
    {
        const Point a = window_point(window, Point{r.top, r.left});
        const Point b = window_point(window, Point{r.bottom, r.right});
        return Rect{a.v, a.h, b.v, b.h};
    }

    WindowPtr window = nullptr;
    SInt16 birth_rate = -1, population = -1;
};

TEST_F(Input_Devices, ListInputGeometryAndQueries)
{
    enter_drawing_window(window);
    set_zoom(128);
    // birth_rate is on the second and third page, so the search has a choice to make. Its answer
    // packs the zero-based page above bit 16 and the row below it: page 1, row 0 gives 65536.
    const SInt16 lid = make_lid(Point{300, 300}, {{population}, {birth_rate}, {birth_rate, population}});
    ASSERT_GE(lid, 0);
    diagram_struct *o = object_record(lid);
    EXPECT_EQ(o->frame.right - o->frame.left, 230) << "the new device's width";
    EXPECT_EQ(o->frame.bottom - o->frame.top, 97) << "and height";

    // A variable on pages 2 and 3 is found on page 2; one not listed has no row.
    EXPECT_EQ(lid_row_of_variable(current_drawing_model(), lid, make_ref(current_simulation_model(), birth_rate)),
              (1u << 16) | 0u);
    // 999 is listed on no page and must give the separate "none" value, since 0 would mean the
    // first row of the first page.
    EXPECT_EQ(lid_row_of_variable(current_drawing_model(), lid, make_ref(current_simulation_model(), 999)), kNoLidRow);

    struct Case {
        const char *what;
        SInt16 height;     // frame height, units
        SInt16 rows;       // rows of the current page
        SInt16 first;      // first visible row
        SInt16 part;       // scroll part
        SInt16 visible;    // rows shown
        SInt16 first_after;
    };
    // A height is 29 + 10 units besides the rows, and a row takes 19. So 76 units show four rows
    // and 18 show none. Ten rows with four visible can start at 6 at the latest, and a page is
    // three rows: from 0 to 3, from 6 back to 3, and from 5 only to 6 instead of 8.
    const Case cases[] = {
        {"rows area under 19 units", 29 + 10 + 18, 3, 0, 22, 0, 0},
        {"4 visible, first 6: down arrow", 29 + 10 + 76, 10, 6, 21, 4, 6},
        {"4 visible, first 6: page up", 29 + 10 + 76, 10, 6, 22, 4, 3},
        {"4 visible, first 6: up arrow", 29 + 10 + 76, 10, 6, 20, 4, 5},
        {"4 visible, first 0: page down", 29 + 10 + 76, 10, 0, 23, 4, 3},
        {"4 visible, first 5: page down stops at 6", 29 + 10 + 76, 10, 5, 23, 4, 6},
    };
    for (const Case &c : cases) {
        // The record is fetched again in each round because the allocations of the round before
        // may have moved it.
        o = object_record(lid);
        o->frame.bottom = SInt16(o->frame.top + c.height);
        lid_page_index(o) = 0;
        Lid_Info &page = lid_pages_of(o)[0];
        // Blank rows are enough here, as the scroll functions need only their count.
        Handle rows_h = NewHandleClear(Size(c.rows) * Size(sizeof(Slider_Type)));
        DisposeHandle(rows(lid_pages_of(object_record(lid))[0]));
        rows(lid_pages_of(object_record(lid))[0]) = rows_h;
        page.row_count = c.rows;
        first_visible(lid_pages_of(object_record(lid))[0]) = c.first;
        EXPECT_EQ(lid_visible_row_count(lid), c.visible) << c.what;
        // The part is first turned into a number of rows and then applied. The expected value is
        // thus the limited position, not the distance asked for.
        shift_lid_first_visible(lid, lid_scroll_rows_for_part(lid, c.part));
        EXPECT_EQ(first_visible(lid_pages_of(object_record(lid))[0]), c.first_after) << c.what;
    }

    // Resizing: the bottom moved by 30 grows the frame by one row; the name column keeps 45 units.
    const Rect old{100, 100, 197, 330};
    Rect moved = old;
    moved.bottom = SInt16(old.bottom + 30);
    // 30 units hold one whole row of 19, and the remaining 11 are dropped.
    snap_height_to_rows(&moved, old, kLidRowHeight);
    EXPECT_EQ(moved.bottom - old.bottom, 19);
    o = object_record(lid);
    o->frame = old;
    // With the default divider of 100 the rule for the name column would allow 230 - 100 + 45 =
    // 175, so 183 shows that a second, larger limit applies.
    EXPECT_EQ(lid_min_width(lid), 183);
    divider(lid_pages_of(o)[0]) = 20;
    // A divider at 20 leaves 210 units to its right. Adding the 45 kept for the names gives 255,
    // which is now above the other limit.
    EXPECT_EQ(lid_min_width(lid), 230 - 20 + 45);
    Rect narrow = old;
    narrow.right = SInt16(old.left + 100);
    // The width of 100 asked for becomes 255, wider even than the old frame of 230, because the
    // limit follows the divider and not the former width.
    limit_lid_frame(lid, &narrow, old);
    EXPECT_EQ(narrow.right - narrow.left, 255);

    // A page title in the page menu loses the menu's special characters.
    Lid_Info &second = lid_pages_of(object_record(lid))[1];
    DisposeHandle(second.title);
    // The seven characters and their terminating zero are copied. The brackets, the slash and the
    // semicolon must then be missing from the menu title.
    second.title = NewHandle(9);
    std::memcpy(*second.title, "A(b)/c;", 8);
    EXPECT_EQ(lid_menu_title(lid_pages_of(object_record(lid))[1]), "Abc");

    // Below 100 % no page box is drawn: a press there is a press on the body, which drags.
    const Point page_box = centre(lid_page_box_rect(lid));
    // At this zoom the page box takes the press, so the same point does not count as the body.
    EXPECT_FALSE(lid_body_hit(lid, page_box));
    set_zoom(64);
    // The box is computed again because its place depends on the zoom.
    EXPECT_TRUE(lid_body_hit(lid, centre(lid_page_box_rect(lid))));
    set_zoom(128);

    // A current page out of range answers "none" everywhere.
    lid_page_index(object_record(lid)) = 7;
    // The device has three pages, so index 7 names none of them. Each query must notice this
    // before it reaches for a page record.
    EXPECT_EQ(lid_row_count(lid), 0);
    EXPECT_FALSE(lid_row_valid(0, lid));
    EXPECT_EQ(lid_absolute_row(lid, 0), -1);
    EXPECT_EQ(lid_row_at_point(lid, centre(lid_rows_rect(lid))), -1);
    EXPECT_EQ(lid_focus_variable(current_drawing_model(), lid).container, nullptr);
    EXPECT_EQ(lid_scroll_rows_for_part(lid, 22), 0);
    // A valid page is put back before the window is left, as a later redraw would use the index.
    lid_page_index(object_record(lid)) = 0;
    leave_drawing_window();
}

// A list input device's scroll bar shows inactive (no arrows, no thumb) while a dialog holds its
// window inactive, and active again when the dialog has gone.
TEST_F(Input_Devices, AListInputsScrollBarIsInactiveWhileItsWindowIs)
{
    enter_drawing_window(window);
    std::vector<SInt16> many;
    // Ten rows are more than the device shows, which is needed for a scroll bar with arrows and
    // thumb. The same variable may fill several rows.
    for (int i = 0; i < 10; ++i)
        many.push_back(i % 2 ? birth_rate : population);
    const SInt16 lid = make_lid(Point{460, 300}, {many}); // below where the dialog shows
    ASSERT_GE(lid, 0);
    const Rect rows_area = lid_rows_rect(lid);
    ASSERT_GT(10, lid_visible_row_count(lid)) << "the rows scroll";
    // The scroll bar is the right-hand 16 units of the rows area. Taking 2 pixels off each side
    // then keeps its border out of the count.
    Rect bar = global(Rect{rows_area.top, SInt16(rows_area.right - 16), rows_area.bottom, rows_area.right});
    InsetRect(&bar, 2, 2);
    inval_diagram_window();
    leave_drawing_window();
    run_loop_until_idle();
    // Counts the pixels in the bar that are not pure white. The mask drops the top byte, which is
    // not part of the colour.
    auto marks = [bar] {
        int dark = 0;
        for (SInt16 v = bar.top; v < bar.bottom; ++v)
            for (SInt16 h = bar.left; h < bar.right; ++h)
                dark += (frame_pixel(h, v) & 0xFFFFFF) != 0xFFFFFF;
        return dark;
    };
    EXPECT_GT(marks(), 0) << "arrows and thumb while the window is active";
    // Starting at -1 keeps the test from passing when the dialog never comes up, because 0 is the
    // count hoped for.
    int in_dialog = -1;
    // The pixels are counted from inside the dialog's script, the only moment at which the window
    // is held inactive.
    script_dialog_check([&](DialogPtr) { in_dialog = marks(); });
    script_dialog_click(2); // Cancel
    post_menu_choice(406, 8); // the run specifications
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(in_dialog, 0) << "a plain bar while a dialog holds the window inactive";
    EXPECT_GT(marks(), 0) << "active again after the dialog";
}

// Typing into a row works at the insertion point, which the arrows move.
TEST_F(Input_Devices, ARowsFieldEditsAtTheInsertionPoint)
{
    SInt16 lid = -1;
    Point cell{};
    ASSERT_TRUE(birth_rate_row(&lid, &cell));
    post_click_in(window, cell);
    run_loop_until_idle();
    // The steps build on one another in a single open field. Left arrow and 5 turn "12" into
    // "152", and forward delete removes the 2. Up goes to the start, where delete takes the 1, and
    // down goes to the end, where 0 makes "50". The literal "\x1C" "5" is split because the 5
    // would otherwise be read as part of the hex code.
    const std::pair<const char *, const char *> steps[] = {
        {"12", "12"}, {"\x1C" "5", "152"}, {"\x7F", "15"}, {"\x1E\x7F", "5"}, {"\x1F" "0", "50"}};
    for (auto [keys, shown] : steps) {
        for (const char *k = keys; *k; ++k)
            post_key(UInt8(*k));
        run_loop_until_idle();
        ASSERT_NE(lid_edit_text(), nullptr) << keys;
        EXPECT_EQ(*lid_edit_text(), shown) << "after " << keys;
    }
    enter_drawing_window(window);
    // The open field is closed before the test ends, with its window entered.
    end_lid_value_edit();
    leave_drawing_window();
}

TEST_F(Input_Devices, ATypedValueIsPulledIntoTheRowsRangeAndDrivesTheRun)
{
    SInt16 lid = -1;
    Point cell{};
    ASSERT_TRUE(birth_rate_row(&lid, &cell));

    // A click in the value cell opens the row; 5 is above the range and Return commits it.
    post_click_in(window, cell);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_TRUE(lid_value_editing(lid));
    leave_drawing_window();
    // The answer to the alert has to be scripted before the keys are handled, since Return brings
    // the alert up while the event loop is running.
    script_dialog_click(1); // the alert's OK
    post_key('5');
    post_key('\r');
    run_loop_until_idle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 741);
    enter_drawing_window(window);
    // make_lid gave the row the range 0 to 3, so the 5 is cut to the upper bound. The open field
    // shows the corrected number as well.
    EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), 3) << "the crossed bound replaces the value";
    ASSERT_NE(lid_edit_text(), nullptr);
    EXPECT_EQ(*lid_edit_text(), "3");
    // The row is marked as changed by the user, the mark that Restore clears further down.
    EXPECT_EQ(user_changed(row(lid, 0, 0)), 1);
    end_lid_value_edit();
    leave_drawing_window();
    run();
    EXPECT_DOUBLE_EQ(value_of(birth_rate), 3) << "the row drives the variable";

    // A text that is not a number leaves the value; one DT of pulse, then home again.
    enter_drawing_window(window);
    // Here the text is committed by a direct call, without keys or an alert, so the result code
    // can be checked.
    EXPECT_EQ(commit_lid_text(lid, 0, "abc"), Lid_Commit::not_a_number);
    EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), 3);
    // In this mode the typed 0.05 holds for one DT, after which the row falls back to its home
    // value of 0.03.
    pulse_mode(row(lid, 0, 0)) = 2;
    home_value(row(lid, 0, 0)) = 0.03;
    EXPECT_EQ(commit_lid_text(lid, 0, "0.05"), Lid_Commit::stored);
    leave_drawing_window();
    run();
    // The inner call takes the one step at 0.05, from 100 to about 100.833, and the outer one the
    // other 399 at 0.03. Together they are the run's 400 steps.
    const double one_step = euler(0.03, 399, euler(0.05, 1));
    EXPECT_NEAR(value_of(population), one_step, 1e-9 * one_step);
    enter_drawing_window(window);
    EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), 0.03) << "the row is back home";

    // Restore gives the row the variable's constant again.
    device_value(row(lid, 0, 0)) = 2;
    user_changed(row(lid, 0, 0)) = 1;
    // With true as its second argument the call only tells whether there is something to restore,
    // and with false it does the work.
    EXPECT_TRUE(restore_lids_of_drawing(current_drawing_model(), true));
    EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), 2) << "probing changes nothing";
    restore_lids_of_drawing(current_drawing_model(), false);
    EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), 0.03);
    EXPECT_EQ(user_changed(row(lid, 0, 0)), 0);
    leave_drawing_window();
}

TEST_F(Input_Devices, TheCornerHandleResizesInWholeRowsAndKeepsTheNameColumn)
{
    enter_drawing_window(window);
    set_zoom(128);
    const SInt16 lid = make_lid(Point{100, 300}, {{population, birth_rate}});
    ASSERT_GE(lid, 0);
    deselect_all();
    // The handle positions are computed for a selected object, so the selection comes before the
    // lookup.
    select_object(lid);
    const Rect before = object_record(lid)->frame;
    const Rect nub = compute_object_nubs(lid).nub[1]; // bottom-right
    const Point from = centre(nub);
    leave_drawing_window();
    advance_ticks(120); // no double click with a press of an earlier test
    // Down by 30 pixels and far to the left: one more row, and no narrower than the limit.
    post_drag(window_point(window, from), window_point(window, Point{SInt16(from.v + 30), SInt16(from.h - 150)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    const Rect after = object_record(lid)->frame;
    EXPECT_EQ(after.bottom - before.bottom, 19);
    // The drag asks for 230 - 150 = 80 units, and the limit holds the frame at 183.
    EXPECT_EQ(after.right - after.left, 183);
    // The 47 units lost in width come off the name column, whose divider goes from 100 to 53. The
    // values keep 230 - 100 = 183 - 53 = 130 units.
    EXPECT_EQ(divider(lid_pages_of(object_record(lid))[0]), 100 - (230 - 183)) << "the value column keeps its width";
    leave_drawing_window();
}

TEST_F(Input_Devices, TheSectorRunStateReachesListRowsAndGraphicalInputs)
{
    enter_drawing_window(window);
    const SInt16 lid = make_lid(Point{300, 300}, {{population, birth_rate}});
    ASSERT_GE(lid, 0);
    // The state is worked out for the variable's linked device, so without this link the row would
    // not be reached.
    presentation_support_hooks().add_entity_object_link(birth_rate, lid);
    disabled(row(lid, 0, 1)) = 1; // left from a sector run
    ASSERT_FALSE(sector_runs_on());
    // The result tells whether something changed. The second call, with nothing left to change,
    // must therefore answer false.
    EXPECT_TRUE(recompute_entity_device_state(birth_rate, false, false)) << "the row's state changed";
    EXPECT_EQ(disabled(row(lid, 0, 1)), 0) << "no sector run: every row is enabled";
    EXPECT_FALSE(recompute_entity_device_state(birth_rate, false, false));

    const SInt16 device = svc_new_diagram_object('G', Point{330, 560}, kNoIndex, false);
    ASSERT_GE(device, 0);
    // The link to the list is taken away first, so that the variable leads to the graphical input
    // alone.
    story_services().remove_entity_object_link(current_parts().act, birth_rate);
    presentation_support_hooks().add_entity_object_link(birth_rate, device);
    // Set by hand, as after a sector run, because creation is not assumed to leave the device
    // disabled.
    set_gf_disabled(*gf_input_info(device), true);
    EXPECT_TRUE(recompute_entity_device_state(birth_rate, false, false));
    EXPECT_FALSE(gf_disabled(*gf_input_info(device)));
    leave_drawing_window();
}

TEST_F(Input_Devices, UnlinkingAVariableShownTwiceRemovesOnlyItsFirstRow)
{
    enter_drawing_window(window);
    // birth_rate fills rows 1 and 2. After the removal one of them must remain, moved up behind
    // population.
    const SInt16 lid = make_lid(Point{300, 300}, {{population, birth_rate, birth_rate}});
    ASSERT_GE(lid, 0);
    presentation_support_hooks().add_entity_object_link(birth_rate, lid);
    // The link goes first and then the row, so the removal is tested on a list that is no longer
    // linked to the variable.
    story_services().remove_entity_object_link(current_parts().act, birth_rate);
    const Model_Index v = make_ref(current_simulation_model(), birth_rate);
    remove_lid_row_for_entity(current_drawing_model(), lid, v);
    Lid_Info &page = lid_pages_of(object_record(lid))[0];
    ASSERT_EQ(page.row_count, 2);
    EXPECT_EQ(row(lid, 0, 0).variable.index, population);
    EXPECT_EQ(row(lid, 0, 1).variable.index, birth_rate);
    leave_drawing_window();
}

TEST_F(Input_Devices, AGraphicalInputDrivesTheRunWithItsOwnTableUntilRestored)
{
    // birth_rate's constant passes through its own table: 0.03 gives 0.003.
    Handle xs = doubles({0, 1}), ys = doubles({0, 0.1});
    // The two points make the line y = 0.1 x, so the constant 0.03 comes out as 0.003.
    ASSERT_TRUE(set_gf_table(birth_rate, 2, xs, ys)); // the table takes copies
    DisposeHandle(xs);
    DisposeHandle(ys);
    const std::vector<SInt16> offered = gf_link_eligible(kLinkDeviceMode);
    ASSERT_NE(std::find(offered.begin(), offered.end(), birth_rate), offered.end());

    make_tool_current(20);
    post_click_in(window, Point{200, 500});
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    SInt16 device = -1;
    // The tool's click gives no index back, so the device is found as the last slot of kind 'G'.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'G')
            device = i;
    ASSERT_GE(device, 0);
    EXPECT_DOUBLE_EQ(gf_y_max(*gf_input_info(device)), 100) << "the new device's output scale";
    const Point at = centre(gf_input_rect(device));
    leave_drawing_window();

    // A double click opens the link dialog of a device without a variable: birth_rate is chosen.
    const SInt16 wanted = birth_rate;
    // These steps are queued before the double click because the dialog runs inside the event
    // loop. The first selects the variable's row and the two clicks after it bind the row and
    // press OK. A failed assertion in the check ends only the check.
    script_dialog_check([wanted](DialogPtr) {
        Define_Lists *lists = open_define_lists_pair();
        ASSERT_NE(lists, nullptr);
        const SInt16 r = list_row_of(lists->allow, wanted);
        ASSERT_GE(r, 0);
        select_list_row(lists->allow, r, true);
    });
    script_dialog_click(5);
    script_dialog_click(1);
    post_double_click(window_point(window, at));
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);

    enter_drawing_window(window);
    // The link must also be found starting from the variable, since the run asks by variable.
    const Model_Index linked = story_services().linked_object_ref(current_parts().act, birth_rate);
    EXPECT_EQ(linked.container, current_drawing_model()) << "the Act's map holds the device";
    EXPECT_EQ(linked.index, device);
    Gf_Type *g = gf_input_info(device);
    ASSERT_EQ(g->point_count, 2) << "the variable's table was copied";
    EXPECT_DOUBLE_EQ(reinterpret_cast<double *>(*g->y_points)[1], 0.1);
    // The user's own curve: the output follows the input.
    reinterpret_cast<double *>(*g->y_points)[1] = 1;
    // The curve is now y = x, different from the variable's own table, and the mark records that
    // the user made it so.
    gf_user_changed(*g) = 1;
    leave_drawing_window();
    run();
    // The input 0.03 comes out as 0.03 through the device's curve. The variable's own table would
    // have given 0.003, so the two sources cannot be confused.
    EXPECT_NEAR(value_of(birth_rate), 0.03, 1e-12) << "the device's curve";
    EXPECT_NEAR(value_of(population), euler(0.03, 400), 1e-9 * euler(0.03, 400));

    enter_drawing_window(window);
    // Asked with true, the call reports work to do and changes nothing. The call with false then
    // copies the variable's table back.
    EXPECT_TRUE(restore_gf_inputs_of_drawing(current_drawing_model(), true));
    restore_gf_inputs_of_drawing(current_drawing_model(), false);
    // The record is fetched again, as restoring may have moved it.
    g = gf_input_info(device);
    EXPECT_DOUBLE_EQ(reinterpret_cast<double *>(*g->y_points)[1], 0.1) << "Restore brings the variable's table back";
    EXPECT_EQ(gf_user_changed(*g), 0);
    // A second question answers false: the changed mark is gone, so nothing is left to restore.
    EXPECT_FALSE(restore_gf_inputs_of_drawing(current_drawing_model(), true));
    leave_drawing_window();
    run();
    EXPECT_NEAR(value_of(birth_rate), 0.003, 1e-12);

    // A variable that lost its table keeps the device's copy but hands nothing to the run.
    dispose_gf_table(birth_rate);
    const double *x = nullptr, *y = nullptr;
    SInt16 n = 0, mode = 0;
    // The device still has its points, but without a table on the variable the function must
    // refuse.
    EXPECT_FALSE(device_graphical_function(birth_rate, &x, &y, &n, &mode));
}

TEST_F(Input_Devices, TheConverterModeOffersOnlyPlainConstantConverters)
{
    const std::vector<SInt16> offered = gf_link_eligible(kLinkButtonMode);
    ASSERT_FALSE(offered.empty());
    // The list may hold a converter only if it is plain, not an array, and has a constant as its
    // equation. Population fails the first of these.
    for (SInt16 e : offered) {
        Entity_Handle h = entity_at(e);
        EXPECT_EQ((*h)->kind, 'c');
        EXPECT_EQ((*h)->array_kind, kPlainEntity);
        EXPECT_TRUE(is_constant_equation((*h)->tokens, (*h)->token_count));
    }
    EXPECT_EQ(std::find(offered.begin(), offered.end(), population), offered.end());

    const SInt16 wanted = birth_rate;
    size_t rows_seen = 0;
    // The check counts the dialog's rows as well as choosing one, which ties what the user sees to
    // the list computed above.
    script_dialog_check([&rows_seen, wanted](DialogPtr) {
        Define_Lists *lists = open_define_lists_pair();
        ASSERT_NE(lists, nullptr);
        rows_seen = size_t(list_row_count(lists->allow));
        select_list_row(lists->allow, list_row_of(lists->allow, wanted), true);
    });
    script_dialog_click(5);
    script_dialog_click(1);
    const Model_Index chosen = choose_controlled_converter(ref_none());
    EXPECT_EQ(rows_seen, offered.size());
    EXPECT_EQ(chosen.index, birth_rate);
    EXPECT_EQ(chosen.container, current_simulation_model());

    script_dialog_click(2);
    // The earlier choice is passed in, so an empty answer shows that Cancel does not hand the
    // starting value back.
    EXPECT_EQ(choose_controlled_converter(chosen).container, nullptr) << "Cancel chooses nothing";
}

TEST_F(Input_Devices, ATwoPageListAndADiagonalCurve)
{
    enter_drawing_window(window);
    set_zoom(128);
    const SInt16 lid = make_lid(Point{400, 60}, {{population, birth_rate}, {birth_rate}});
    ASSERT_GE(lid, 0);
    const SInt16 device = svc_new_diagram_object('G', Point{330, 560}, kNoIndex, false);
    ASSERT_GE(device, 0);
    init_gf_input_record(device);
    Gf_Type *g = gf_input_info(device);
    // The record takes over both handles, so unlike the ones given to set_gf_table they are not
    // disposed here.
    g->x_points = doubles({0, 10});
    g->y_points = doubles({0, 100});
    g->point_count = 2;
    g->variable = make_ref(current_simulation_model(), birth_rate);
    set_object_lock(device, true); // unlocked: the go-to triangle shows
    set_object_lock(lid, true);
    deselect_all();
    // The areas are converted while the window is entered and compared after it has been left and
    // redrawn.
    const Rect list_area = global(lid_frame_rect(lid)), graph_area = global(gf_input_rect(device));
    svc_inval_diagram_window();
    leave_drawing_window();
    run_loop_until_idle();
    expect_area_image(list_area, "list_input_two_pages");
    expect_area_image(graph_area, "graphical_input_diagonal");
}

TEST_F(Input_Devices, DuringARunTheRefreshMovesAGraphicalInputsMarkerExceptInSensitivityModeOne)
{
    enter_drawing_window(window);
    set_zoom(128);
    const SInt16 device = svc_new_diagram_object('G', Point{330, 560}, kNoIndex, false);
    ASSERT_GE(device, 0);
    init_gf_input_record(device);
    Gf_Type *g = gf_input_info(device);
    g->x_points = doubles({0, 10});
    g->y_points = doubles({0, 100});
    g->point_count = 2;
    // The marker follows Population here, whose value the test sets itself, on an output scale
    // that the curve runs through from 0 to 100.
    g->variable = make_ref(current_simulation_model(), population);
    deselect_all();
    const Rect graph = gf_input_graph_rect(device);
    leave_drawing_window();
    svc_inval_diagram_window();
    run_loop_until_idle();
    Script_Handle script = current_script();
    ASSERT_NE(script, nullptr);
    // The example may come without a sensitivity setup. One is made so that its mode can be
    // changed later in the test.
    if (!(*script)->sense_setup)
        (*script)->sense_setup = Handle(new_sense_setup());
    auto setup = reinterpret_cast<Sense_Setup_Handle>(current_sense_setup());
    ASSERT_NE(setup, nullptr);

    // The marker's middle row: the white triangle in the black strip left of the graph.
    auto marker_row = [&]() -> int {
        const SInt16 h = SInt16(graph.left - 7);
        int sum = 0, count = 0;
        // The mean of the white rows is the marker's middle, and -1 means no marker was found.
        // Rows count downwards, so a marker that rises gives a smaller number.
        for (SInt16 v = graph.top; v < graph.bottom; ++v) {
            const Point at = window_point(window, Point{v, h});
            if ((frame_pixel(at.h, at.v) & 0xFFFFFF) == 0xFFFFFF) {
                sum += v;
                ++count;
            }
        }
        return count ? sum / count : -1;
    };
    auto refresh_at = [&](double population_value) {
        flush_run_histories(); // the records hold the run's values, so the one set here is kept
        (*model_entity_handle(current_simulation_model(), population))->value = population_value;
        story_services().refresh_interface_objects(current_parts().act);
    };

    run_control().pacing_off = true;
    run_model();
    // A few passes get the run going without letting it finish. The assertion that follows makes
    // sure it is still running, which the refresh is meant to be tested under.
    for (int i = 0; i < 3 && run_state().state != kRunStopped; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    refresh_at(25);
    // The values 25 and 75 lie far enough apart on the scale for the two marker rows to differ
    // clearly.
    const int low = marker_row();
    refresh_at(75);
    const int high = marker_row();
    ASSERT_GE(low, 0);
    EXPECT_LT(high, low) << "the marker rose with the variable's value";

    (*setup)->mode_word = 1; // sensitivity mode 1: the marker stays where it is
    // Going back to 25 would lower the marker again, so finding it at the old high row proves that
    // the mode held it.
    refresh_at(25);
    EXPECT_EQ(marker_row(), high);
    (*setup)->mode_word = 0;
}

// A value typed outside the row's range: the message names the bound it crossed, and that bound
// becomes the value.
TEST_F(Input_Devices, AValueOutsideTheRangeIsToldByTheBoundItCrossed)
{
    enter_drawing_window(window);
    const SInt16 lid = make_lid(Point{300, 300}, {{birth_rate}});
    ASSERT_GE(lid, 0);
    // This replaces the 0 to 3 of make_lid. A lower bound above zero lets a plain positive number
    // cross it.
    min_value(row(lid, 0, 0)) = 99;
    max_value(row(lid, 0, 0)) = 200;
    const Point cell = centre(lid_value_cell_rect(lid, 0));
    leave_drawing_window();
    run_loop_until_idle();
    const struct {
        const char *typed, *told;
        double value;
    } cases[] = {{"50", "lowest", 99}, {"500", "highest", 200}};
    post_click_in(window, cell);
    run_loop_until_idle();
    for (const auto &c : cases) { // the field stays open on the row, its text all selected
        // Alerts pile up over a test, so the list is emptied for the count to cover this case
        // alone.
        alerts.clear();
        script_dialog_click(1); // the alert's OK
        // Backspace deletes the selected text, so the new number replaces the old one instead of
        // being added to it.
        post_key(8);
        post_typed_text(c.typed);
        post_key('\r');
        run_loop_until_idle();
        ASSERT_EQ(alerts.size(), 1u) << c.typed;
        // Only the word that tells the two bounds apart is looked for, which leaves the rest of
        // the message free to change.
        EXPECT_NE(alerts[0].text.find(c.told), std::string::npos) << c.typed << ": " << alerts[0].text;
        enter_drawing_window(window);
        // 50 is below 99 and becomes 99, and 500 is above 200 and becomes 200.
        EXPECT_DOUBLE_EQ(device_value(row(lid, 0, 0)), c.value) << c.typed;
        leave_drawing_window();
    }
    enter_drawing_window(window);
    end_lid_value_edit();
    leave_drawing_window();
}

} // namespace
