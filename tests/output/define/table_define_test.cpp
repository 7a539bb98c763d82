// The table define dialog in the running program on examples/epidemic.qrm, driven by scripted item
// hits: the time row adds a time column each time, the 501st column is refused with one message,
// a refused report interval followed by Cancel leaves every report setting, box 10 with OK
// transposes the page, OK without a change leaves the document unchanged, a multi-run page
// takes one variable, and the option boxes and radio buttons stand apart, the chosen radio shown.
#include "tests/output/output_session.h"

#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "engine/compiler/compiler.h"
#include "output/define/table_define_dialog.h"
#include "output/pages/table_pages.h"
#include "shell/documents/open_document.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test works in two phases: the script_ calls queue steps, then run_dialog opens the dialog,
// which takes them in order. Nothing queued has happened before run_dialog, and lambdas that
// capture locals by reference rely on run_dialog returning before the test body ends.
class Table_Define : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        pad = new_pad(kTablePad, 1);
        ASSERT_NE(pad, nullptr);
    }
    Handle pad = nullptr;
    // Looked up anew at each call, so it follows the pad's current page after the dialog has run.
    Table_Type &page() { return table_of(pad_current_page(pad)); }
    static Define_Lists &lists() { return *open_define_lists_pair(); }
    // Takes list row numbers, row 0 being the time row. The old selection is cleared first so that
    // exactly these rows are chosen, and the controls are updated by hand because selecting from
    // code involves no click. Call it only from a check step, while the dialog's lists exist.
    static void choose_rows(const std::vector<SInt16> &rows)
    {
        deselect_list(lists().allow);
        for (const SInt16 row : rows)
            select_list_row(lists().allow, row, true);
        update_table_dialog_controls();
    }
    // The same by entity index: list_row_of finds the row where each variable stands.
    static void choose(const std::vector<SInt16> &entities)
    {
        deselect_list(lists().allow);
        for (const SInt16 e : entities)
            select_list_row(lists().allow, list_row_of(lists().allow, e), true);
        update_table_dialog_controls();
    }
    // Gives the variables in column order; a time column appears as -1.
    std::vector<SInt16> column_variables()
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < table_column_count(page()); ++i)
            out.push_back(column_variable(table_column(page(), i)).index);
        return out;
    }
    // A shift-click on the multi-run box, from inside the dialog.
    static void script_shift_click_on_multi_run_box()
    {
        script_dialog_check([](DialogPtr d) {
            const Rect r = dialog_item_rect(d, kTdMultiRun);
            // Point takes the vertical coordinate first: the click lands halfway down the item, 6
            // pixels in from its left edge.
            post_click_in(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 6)}, shiftKey);
        });
        // A separate step, taken after the click, sets the modifiers back to 0 so that the steps
        // that follow are not shifted too.
        script_dialog_check([](DialogPtr) { post_modifiers(0); });
    }
    void run_dialog()
    {
        edit_table_page(pad);
        // Steps left over mean that the dialog closed sooner than the script expected.
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    }
};

TEST_F(Table_Define, TheOptionsStandApartAndTheChosenRowValuesRadioShowsOn)
{
    script_dialog_check([](DialogPtr d) {
        const SInt16 options[] = {kTdMultiRun, kTdTimeDown, kTdEveryDt, 23, 24, 27, kTdStartOfInterval,
                                  kTdEndOfInterval, 28, kTdFlowsAsTheyAre, kTdFlowsSummed, kTdCalendar,
                                  kTdHideControls, kTdDialogOption};
        for (const SInt16 a : options)
            for (const SInt16 b : options) {
                Rect ra = dialog_item_rect(d, a), rb = dialog_item_rect(d, b), both{};
                // Tests each pair once and skips an item against itself, which would always
                // overlap. Rectangles that merely share an edge pass, since SectRect reports only
                // a non-empty intersection.
                if (a < b) {
                    EXPECT_FALSE(SectRect(&ra, &rb, &both)) << "items " << a << " and " << b << " overlap";
                }
            }
        // The radio that is on shows its dot where the user looks for it.
        const SInt16 on = get_item_control_value(d, kTdStartOfInterval) ? kTdStartOfInterval : kTdEndOfInterval;
        // Fails if neither radio is on, because the choice above falls back to the end-of-interval
        // one without checking it.
        EXPECT_EQ(get_item_control_value(d, on), 1);
        const Rect r = dialog_item_rect(d, on);
        const Point dot = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
        // The right and bottom edges are exclusive, so this is a 3 by 3 square around the dot, and
        // at least 7 of its 9 pixels must be dark.
        EXPECT_GT(dark_pixels(Rect{SInt16(dot.v - 1), SInt16(dot.h - 1), SInt16(dot.v + 2), SInt16(dot.h + 2)}), 6)
            << "radio " << on << " is drawn on";
    });
    script_dialog_click(kTdCancel);
    run_dialog();
}

TEST_F(Table_Define, TheTimeRowAddsATimeColumnEachTimeAndVariablesFollow)
{
    const SInt16 stock = first_entity_of("s");
    script_dialog_check([](DialogPtr) { choose_rows({0}); });
    script_dialog_click(kTdAdd);
    script_dialog_check([&](DialogPtr) { choose({stock}); });
    script_dialog_click(kTdAdd);
    script_dialog_check([](DialogPtr) { choose_rows({0}); });
    script_dialog_click(kTdAdd);
    script_dialog_click(kTdOK);
    run_dialog();
    // The time row stays choosable after its first use, so time stands on both sides of the stock.
    EXPECT_EQ(column_variables(), (std::vector<SInt16>{-1, stock, -1}));
}

TEST_F(Table_Define, TheFiveHundredAndFirstColumnIsRefusedWithOneMessage)
{
    alerts.clear();
    script_dialog_check([](DialogPtr) {
        // Fills the working table directly to one column short of the limit, so that the time row
        // added next is the last that fits.
        for (int i = 0; i < kMaxTableColumns - 1; ++i)
            working_table_append_column();
        choose_rows({0});
    });
    script_dialog_click(kTdAdd); // the 500th
    script_dialog_check([&](DialogPtr) {
        Define_Lists &l = lists();
        deselect_list(l.allow);
        // Chooses every row that can be added, so that the refused Add has many columns to turn
        // down and a message per row would show up in the alert count.
        for (SInt16 row = 0; row < list_row_count(l.allow); ++row)
            if (define_row_choosable(list_row_value(l.allow, row)))
                select_list_row(l.allow, row, true);
        update_table_dialog_controls();
    });
    script_dialog_click(kTdAdd);
    script_dialog_click(1); // the message
    script_dialog_click(kTdOK);
    run_dialog();
    EXPECT_EQ(table_column_count(page()), kMaxTableColumns);
    ASSERT_EQ(alerts.size(), 1u) << "one message however many rows were chosen";
    EXPECT_NE(alerts.front().text.find("500"), std::string::npos);
}

TEST_F(Table_Define, ARefusedIntervalThenCancelLeavesTheReportSettings)
{
    Handle play = current_parts().play;
    // Known starting values, both the opposite of what the clicks below set, so that settings left
    // behind by Cancel would be seen.
    set_report_every_dt(play, true);
    set_pref_opt_0(play, false);
    const double interval = report_interval(play);
    alerts.clear();
    script_dialog_click(kTdEveryDt);      // off: the interval shows
    script_dialog_click(kTdEndOfInterval);
    script_dialog_text(kTdInterval, "0.0001");
    script_dialog_click(kTdOK);
    script_dialog_click(1); // the message
    // The refused OK leaves the dialog open, so Cancel is still there to be clicked.
    script_dialog_click(kTdCancel);
    run_dialog();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front().text, dialog_string(2000, 70));
    EXPECT_TRUE(report_every_dt(play));
    EXPECT_FALSE(pref_opt_0(play));
    EXPECT_EQ(report_interval(play), interval);
}

TEST_F(Table_Define, TheOrientationBoxTransposesAndOkWithoutChangesMarksNothing)
{
    const SInt16 before = table_time_down(page());
    Handle play = current_parts().play;
    set_report_every_dt(play, false);
    set_report_interval(play, 0.5);
    // A baseline of 1 makes the two outcomes distinct: it stays 1 after a plain OK and becomes 2
    // once the page is transposed.
    set_document_change_state(1);
    script_dialog_click(kTdOK);
    run_dialog();
    EXPECT_EQ(document_change_state(), 1) << "nothing changed";
    EXPECT_EQ(table_time_down(page()), before);

    script_dialog_click(kTdTimeDown);
    script_dialog_click(kTdOK);
    run_dialog();
    // The orientation is 0 or 1, so 1 - before is the other one.
    EXPECT_EQ(table_time_down(page()), 1 - before);
    EXPECT_EQ(document_change_state(), 2);
}

TEST_F(Table_Define, AMultiRunPageTakesOneVariableAndDimsTheTimeRow)
{
    const SInt16 stock = first_entity_of("s");
    (*entity_at(stock))->flags |= 0x200; // its columns' run option: a plain variable does not bring it
    // Both start true, so the expectations of false below also prove that the check step ran.
    bool time_row = true, own_row = true;
    script_dialog_click(kTdMultiRun);
    script_dialog_check([&](DialogPtr) { choose({stock}); });
    script_dialog_click(kTdAdd);
    script_dialog_check([&](DialogPtr) {
        // Asked after the Add with the dialog still open: the page has its one variable, so
        // neither the time row nor that variable may be chosen again.
        time_row = define_row_choosable(list_row_value(lists().allow, 0));
        own_row = define_row_choosable(stock);
    });
    script_dialog_click(kTdOK);
    run_dialog();
    EXPECT_FALSE(time_row);
    EXPECT_FALSE(own_row);
    EXPECT_EQ(table_multi_run(page()), 1);
    EXPECT_EQ(table_variable(page()).index, stock);
    // Stays 0 although the stock's 0x200 flag was set above.
    EXPECT_EQ(table_multi_run_option(page()), 0);
}

TEST_F(Table_Define, ShiftWithTheMultiRunBoxFillsPagesOfFiveHundredColumns)
{
    Simulation_Handle sim = current_simulation_model();
    SInt16 plain = 0;
    // Counts the entities that already get a column: those that are not arrayed and whose kind is
    // neither S nor g. strchr also matches the terminating zero, so a kind of 0 is left out as
    // well.
    for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
        if (Entity_Handle h = entity_handle(sim, e); h && !std::strchr("Sg", (*h)->kind) && !is_arrayed_entity(e))
            ++plain;
    // Tops the model up to 1200 such variables whatever the example holds: with 40 present, it
    // creates 1160, named v40 to v1199.
    for (int i = plain; i < 1200; ++i) {
        const SInt16 e = create_entity('c', true);
        ASSERT_GE(e, 0);
        const std::string name = "v" + std::to_string(i);
        set_entity_name(entity_at(e), name.c_str(), SInt16(name.size()));
    }
    script_shift_click_on_multi_run_box();
    script_dialog_click(kTdOK);
    run_dialog();
    std::vector<SInt16> counts;
    LIST *l = pad_of(pad).pages;
    // Walks the pad's pages in list order; list_get copies each page's handle into h.
    for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l)) {
        Handle h = nullptr;
        list_get(&h, p, l);
        counts.push_back(table_column_count(table_of(h)));
        EXPECT_EQ(table_time_down(table_of(h)), 1);
        // Column 0 may be read only if the page has a column.
        if (table_column_count(table_of(h)) > 0) {
            EXPECT_EQ(column_decimals(table_column(table_of(h), 0)), 3) << "free format";
        }
    }
    // 1200 variables fill two pages of 500 and leave 200 for the third.
    EXPECT_EQ(counts, (std::vector<SInt16>{500, 500, 200}));
}

// A converter that reads only a flow gets the run option when it is added; adding every variable
// keeps it on its column, and OK records it in the variable's flag bit 9.
TEST_F(Table_Define, AddingEveryVariableKeepsTheRunOptionOfAllFlowConverters)
{
    const SInt16 flow = first_entity_of("f");
    ASSERT_GE(flow, 0);
    const SInt16 sum = create_entity('c', true);
    ASSERT_GE(sum, 0);
    set_entity_name(entity_at(sum), "flow_sum", 8);
    // The compiler is given the variables the equation may use as a block of 2-byte indices with
    // their count, here the single flow.
    Handle allowed = NewHandle(2);
    std::memcpy(*allowed, &flow, 2);
    // The equation is just the flow's name, so the converter reads nothing else.
    const std::string text(*(*entity_at(flow))->name);
    ASSERT_EQ(compile_equation(text.c_str(), sum, allowed, 1), 1) << text;
    DisposeHandle(allowed);
    (*entity_at(sum))->defined = 1;
    // The flag must be clear beforehand, or the last expectation would not show that OK set it.
    ASSERT_EQ((*entity_at(sum))->flags & 0x200, 0);
    script_shift_click_on_multi_run_box();
    script_dialog_click(kTdOK);
    run_dialog();
    // Stays -1 if the converter has no column on the page, which tells a missing column from an
    // option of 0.
    SInt16 option = -1;
    for (SInt16 i = 0; i < table_column_count(page()); ++i)
        if (column_variable(table_column(page(), i)).index == sum)
            option = column_run_option(table_column(page(), i));
    EXPECT_EQ(option, 1) << "the option stays as adding set it";
    EXPECT_NE((*entity_at(sum))->flags & 0x200, 0) << "OK records it on the variable";
}

} // namespace
