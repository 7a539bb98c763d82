// The graph define dialog, its curve scales and the variable range dialog in the running program on
// examples/epidemic.qrm, driven by scripted item hits: five curves fill a time graph, the axis
// is rounded to DT and checked, a change of kind removes every curve, a user-curve page makes one
// converter, Set followed by Cancel keeps the working range Set wrote, and a user range survives
// the variable range dialog. Also the axis rounding and the scale-mode cycle as tables.
#include "tests/output/output_session.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "output/define/curve_scales.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/graph_define_state.h"
#include "output/define/variable_ranges_dialog.h"
#include "output/graphs/graph_runs.h"
#include "output/pages/graph_pages.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/array_elements.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The typed time is rounded to a whole number of DT steps. For example, 12.125 is 48.5 steps of
// 0.25 from 0, which goes up to 49 steps, 12.25. 19.9 is 79.6 steps and becomes 20.0 as a start,
// but as an end it equals the stop time and is kept.
TEST(Graph_Axis, TheAxisStartsAndEndsOnDtSteps)
{
    struct Case {
        double typed, start, stop, dt, from, to;
    } cases[] = {
        {12.0, 0, 20, 0.25, 12.0, 12.0},
        {12.1, 0, 20, 0.25, 12.0, 12.0},
        {12.125, 0, 20, 0.25, 12.25, 12.25}, // halves go up
        {19.9, 0, 19.9, 0.25, 20.0, 19.9},   // the stop itself stays as typed
        {3.3, 1, 10, 1, 3.0, 3.0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(axis_start_on_dt(c.typed, c.start, c.dt), c.from) << c.typed;
        EXPECT_DOUBLE_EQ(axis_end_on_dt(c.typed, c.start, c.stop, c.dt), c.to) << c.typed;
    }
    // The comparison is exact: the text has to give back the very same double, or a field that was
    // merely shown and read again would change the page.
    for (const double v : {0.1, 1.0 / 3.0, 12.0, 1e-7, 123456.789})
        EXPECT_EQ(std::stod(round_trip_text(v)), v) << "shown so that it reads back";
}

TEST(Scale_Marks, ACycleVisitsTheModesByTheModeAtSelection)
{
    // Lists the start mode and the four modes after it. The mode at selection stays fixed while
    // the current one moves on, since the order depends on both. Selected at 0, the cycle is 0, 2,
    // 1 and leaves out mode 3; selected at 1, it is 1, 0, 2, 3.
    auto cycle = [](SInt16 start, SInt16 at_selection, SInt16 range_mode, bool user_row) {
        std::vector<SInt16> seen{start};
        SInt16 m = start;
        for (int i = 0; i < 4; ++i)
            seen.push_back(m = next_scale_mode(m, at_selection, range_mode, user_row));
        return seen;
    };
    EXPECT_EQ(cycle(0, 0, 0, false), (std::vector<SInt16>{0, 2, 1, 0, 2}));
    EXPECT_EQ(cycle(1, 1, 0, false), (std::vector<SInt16>{1, 0, 2, 3, 1}));
    EXPECT_EQ(cycle(0, 3, 1, false), (std::vector<SInt16>{0, 2, 3, 1, 0})) << "the variable has its own range";
    EXPECT_EQ(cycle(4, 0, 0, false), (std::vector<SInt16>{4, 4, 4, 4, 4})) << "mode 4 stays";
    EXPECT_EQ(cycle(2, 0, 0, true), (std::vector<SInt16>{2, 1, 2, 1, 2})) << "the user curve's row";
    EXPECT_EQ(cycle(0, 0, 0, true), (std::vector<SInt16>{0, 0, 0, 0, 0}));
}

// Fixture with the epidemic example open and a fresh graph pad. The dialog is modal, so a test
// queues its clicks, texts and checks first and then opens the dialog, which works through them in
// order. Checks inside the dialog see the working page; page() shows what OK stored.
class Graph_Define : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        Run_Specs *specs = current_run_specs();
        ASSERT_NE(specs, nullptr);
        // The run's times are set before the pad is made, because a new page takes its shown span
        // from them: here 0 to 20 in steps of 0.25.
        specs->start_time = 0;
        specs->stop_time = 20;
        specs->dt = 0.25;
        pad = new_pad(kGraphPad, 1);
        ASSERT_NE(pad, nullptr);
    }
    // The pad that page() and run_dialog work on. Some tests point it at another pad, after which
    // the helpers follow.
    Handle pad = nullptr;

    Graph_Type &page() { return graph_of(pad_current_page(pad)); }
    // The lists belong to the dialog that is open, so this is for use inside scripted checks, not
    // before or after the dialog.
    static Define_Lists &lists() { return *open_define_lists_pair(); }
    // Selects the allowable rows of the entities (by entity number).
    static void choose(const std::vector<SInt16> &entities)
    {
        // Clears the old selection first, so that Add takes the given variables and no rows left
        // from an earlier step.
        deselect_list(lists().allow);
        for (const SInt16 e : entities)
            select_list_row(lists().allow, list_row_of(lists().allow, e), true);
        // Rows selected by code do not pass through the dialog's click handling, so the buttons
        // are brought up to date by hand.
        update_graph_dialog_controls();
    }
    static bool enabled(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // A contrlHilite of 255 is the Control Manager's mark for an inactive control. An item
        // without a handle counts as disabled.
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    // Variables of the model that any page may show: stocks, flows and converters.
    std::vector<SInt16> variables(size_t n)
    {
        std::vector<SInt16> found;
        // Walks the model in index order, passing over empty entries and arrayed entities, and
        // stops at n. It can return fewer than n, so a test that depends on the number checks it.
        Simulation_Handle sim = current_simulation_model();
        for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim) && found.size() < n;
             e = next_entity_index(sim, e))
            if (Entity_Handle h = entity_handle(sim, e); h && std::strchr("sfc", (*h)->kind) && !is_arrayed_entity(e))
                found.push_back(e);
        return found;
    }
    std::vector<SInt16> curve_variables()
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < graph_curve_count(page()); ++i)
            out.push_back(curve_variable(graph_curve(page(), i)).index);
        return out;
    }
    static int converters_made()
    {
        int n = 0;
        Simulation_Handle sim = current_simulation_model();
        // Counts the helper converters by kind and flag. Tests compare the count before and after
        // a dialog, so converters already in the model do not matter.
        for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
            if (Entity_Handle h = entity_handle(sim, e); h && (*h)->kind == 'h' && ((*h)->flags & kFlagGraphHelper))
                ++n;
        return n;
    }
    void run_dialog()
    {
        // Returns once the dialog has closed. Steps left over mean that it closed earlier than the
        // script expected.
        edit_graph_page(pad);
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    }
};

TEST_F(Graph_Define, FiveCurvesFillATimeGraphAndReplaceStillWorks)
{
    const std::vector<SInt16> vars = variables(6);
    ASSERT_EQ(vars.size(), 6u) << "the example has six plain variables";
    bool add_after = true, replace_after = false;
    std::vector<SInt16> added;
    script_dialog_check([&](DialogPtr) { choose({vars[0], vars[1], vars[2], vars[3], vars[4]}); });
    script_dialog_click(kGdAdd);
    script_dialog_check([&](DialogPtr d) {
        // The order is read from the working page rather than assumed to be that of vars, since
        // Add may take the rows in list order.
        for (SInt16 i = 0; i < graph_curve_count(working_page()); ++i)
            added.push_back(curve_entity_index(i));
        // Replace needs a row on both sides: the sixth variable among the allowable ones and the
        // first curve among the selected ones.
        choose({vars[5]});
        select_list_row(lists().selected, 0, true);
        update_graph_dialog_controls();
        add_after = enabled(d, kGdAdd);
        replace_after = enabled(d, kGdReplace);
    });
    script_dialog_click(kGdReplace);
    script_dialog_click(kGdOK);
    run_dialog();
    EXPECT_FALSE(add_after) << "five curves: Add disabled";
    EXPECT_TRUE(replace_after);
    ASSERT_EQ(added.size(), 5u);
    added[0] = vars[5]; // the first curve replaced in place
    EXPECT_EQ(curve_variables(), added);
}

TEST_F(Graph_Define, TheAxisIsRoundedToDtAndAnEmptySpanRefused)
{
    const std::vector<SInt16> vars = variables(1);
    script_dialog_check([&](DialogPtr) { choose(vars); });
    script_dialog_click(kGdAdd);
    script_dialog_text(kGdAxisFrom, "12.1");
    script_dialog_click(kGdOK);
    run_dialog();
    // 12.1 is 48.4 steps of 0.25, which rounds to 48 steps, 12.0.
    EXPECT_DOUBLE_EQ(page().shown_start, 12.0);
    EXPECT_DOUBLE_EQ(page().shown_end, 20.0) << "an end left alone stays";

    alerts.clear();
    script_dialog_text(kGdAxisFrom, "5");
    script_dialog_text(kGdAxisTo, "5");
    script_dialog_click(kGdOK);
    // The refused OK leaves the dialog open, so the script first dismisses the message and then
    // has to cancel the dialog.
    script_dialog_click(1); // the message
    script_dialog_click(kGdCancel);
    run_dialog();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().text, dialog_string(2000, 106));
    EXPECT_DOUBLE_EQ(page().shown_start, 12.0) << "nothing stored";
}

TEST_F(Graph_Define, OkWithoutEditsChangesNothing)
{
    Run_Specs *specs = current_run_specs();
    specs->start_time = 0.1;
    specs->stop_time = 1.0 / 3.0;
    specs->dt = 0.01;
    // A second pad is needed because the one from SetUp took its span from the earlier run times.
    pad = new_pad(kGraphPad, 1);
    ASSERT_EQ(page().shown_start, 0.1);
    script_dialog_click(kGdOK);
    run_dialog();
    // Compared with EXPECT_EQ rather than EXPECT_DOUBLE_EQ, which would let a change of a few
    // units in the last place pass.
    EXPECT_EQ(page().shown_start, 0.1);
    EXPECT_EQ(page().shown_end, 1.0 / 3.0) << "a third, not the six digits of %g";
}

TEST_F(Graph_Define, AChangeOfKindRemovesEveryCurveAndABarGraphDimsFlows)
{
    const SInt16 flow = first_entity_of("f");
    const SInt16 stock = first_entity_of("s");
    ASSERT_GE(flow, 0);
    // These start as the opposite of what is expected, and the count at -1, so the test fails if
    // the scripted check does not run.
    bool flow_on_bar = true, stock_on_bar = false;
    SInt16 curves_after = -1;
    script_dialog_check([&](DialogPtr) { choose({flow, stock}); });
    script_dialog_click(kGdAdd);
    script_dialog_click(kGdBarGraph);
    script_dialog_check([&](DialogPtr) {
        curves_after = graph_curve_count(working_page());
        flow_on_bar = define_row_choosable(flow);
        stock_on_bar = define_row_choosable(stock);
    });
    script_dialog_click(kGdOK);
    run_dialog();
    EXPECT_EQ(curves_after, 0);
    EXPECT_FALSE(flow_on_bar);
    EXPECT_TRUE(stock_on_bar);
    EXPECT_EQ(graph_bar_graph(page()), 1);
}

TEST_F(Graph_Define, AScatterPageNeedsTwoVariables)
{
    const std::vector<SInt16> vars = variables(2);
    alerts.clear();
    script_dialog_click(kGdScatter);
    script_dialog_check([&](DialogPtr) { choose({vars[0]}); });
    script_dialog_click(kGdAdd);
    // The first OK comes with one variable and is refused with a message. The dialog stays open,
    // so the second variable can be added and OK clicked again.
    script_dialog_click(kGdOK);
    script_dialog_click(1); // the message
    script_dialog_check([&](DialogPtr) { choose({vars[1]}); });
    script_dialog_click(kGdAdd);
    script_dialog_click(kGdOK);
    run_dialog();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front().text, dialog_string(1006, 7));
    EXPECT_EQ(graph_scatter(page()), 1);
    EXPECT_EQ(graph_curve_count(page()), 2);
}

TEST_F(Graph_Define, AUserCurvePageMakesOneConverterAndOkAgainOnlyRenewsIt)
{
    const SInt16 stock = first_entity_of("s");
    const int before = converters_made();
    script_dialog_click(kGdUserCurve);
    script_dialog_check([&](DialogPtr) { choose({stock}); });
    script_dialog_click(kGdAdd);
    script_dialog_text(kGdScaleMin, "0");
    script_dialog_text(kGdScaleMax, "100");
    script_dialog_click(kGdSet);
    script_dialog_click(kGdOK);
    run_dialog();
    EXPECT_EQ(converters_made(), before + 1);
    // The page now holds the stock's own curve at index 0 and the converter's drawn curve at index
    // 1.
    ASSERT_EQ(graph_curve_count(page()), 2);
    const SInt16 converter = curve_variable(graph_curve(page(), 1)).index;
    ASSERT_GE(converter, 0);
    const std::string stock_name = entity_display_name(stock);
    // rfind with position 0 can match only at the very start, so a result of 0 means the
    // converter's name begins with the stock's.
    EXPECT_EQ(std::string(entity_display_name(converter)).rfind(stock_name, 0), 0u) << "named after its variable";
    EXPECT_TRUE((*entity_at(stock))->flags & kFlagGraphMark15);

    script_dialog_click(kGdOK);
    run_dialog();
    EXPECT_EQ(converters_made(), before + 1) << "the second OK made no new converter";
    EXPECT_EQ(curve_variable(graph_curve(page(), 1)).index, converter);
}

// Scripts the dialog to make a user-curve page of the stock, with its converter.
void script_user_curve_page(SInt16 stock)
{
    // These calls just queue the steps; the caller opens the dialog afterwards.
    script_dialog_click(kGdUserCurve);
    // The stock is captured by value because the lambda runs after this function has returned. The
    // selection is spelled out here because choose is a protected member of the fixture, out of
    // reach for a free function.
    script_dialog_check([stock](DialogPtr) {
        deselect_list(open_define_lists_pair()->allow);
        select_list_row(open_define_lists_pair()->allow, list_row_of(open_define_lists_pair()->allow, stock), true);
        update_graph_dialog_controls();
    });
    script_dialog_click(kGdAdd);
    script_dialog_text(kGdScaleMin, "0");
    script_dialog_text(kGdScaleMax, "100");
    script_dialog_click(kGdSet);
    script_dialog_click(kGdOK);
}

// The converter box opens on when a curve's variable has a user-curve converter, even one this
// page does not hold.
TEST_F(Graph_Define, TheConverterBoxOpensOnForAVariableThatHasAConverter)
{
    const SInt16 stock = first_entity_of("s");
    script_user_curve_page(stock);
    run_dialog();
    ASSERT_EQ(graph_curve_count(page()), 2);
    ASSERT_TRUE(entity_flag_bit15(stock));
    // The page's second curve is pointed at no variable while the stock keeps its flag. The box
    // can then come on only through the stock, not through a converter found on the page.
    curve_variable(graph_curve(page(), 1)) = make_ref(current_simulation_model(), -1);
    SInt16 box = -1;
    script_dialog_check([&](DialogPtr d) { box = get_item_control_value(d, kGdMakeConverter); });
    script_dialog_click(kGdCancel);
    run_dialog();
    EXPECT_EQ(box, 1);
}

// Deleting the variable a user curve continues takes the drawn curve's converter with it;
// deleting the converter itself leaves the variable's curve. Either way each goes once.
TEST_F(Graph_Define, AUserCurvesConverterGoesWithItsVariableOnce)
{
    std::vector<SInt16> stocks;
    Simulation_Handle sim = current_simulation_model();
    for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
        if (Entity_Handle h = entity_handle(sim, e); h && (*h)->kind == 's')
            stocks.push_back(e);
    ASSERT_GE(stocks.size(), 2u);
    const int before = converters_made();

    // The first stock deleted on the diagram by the user.
    script_user_curve_page(stocks[0]);
    run_dialog();
    ASSERT_EQ(graph_curve_count(page()), 2);
    // The index is kept from before the deletion, because the page no longer has the curve to read
    // it from afterwards.
    const SInt16 first = curve_variable(graph_curve(page(), 1)).index;
    ASSERT_GE(first, 0);
    ASSERT_EQ(converters_made(), before + 1);
    WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    SelectWindow(window);
    enter_drawing_window(window);
    const SInt16 object = entity_diagram_object(stocks[0]);
    ASSERT_GE(object, 0);
    // The object's model position becomes a window point and then a screen point for the click.
    // The conversion is done between entering and leaving the drawing window, whose drawing state
    // it relies on.
    const Point on_stock = window_point(window, model_to_window_point(object_location(object)));
    leave_drawing_window();
    run_loop_until_idle();
    post_click(on_stock);
    run_loop_until_idle();
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    EXPECT_EQ(entity_at(stocks[0]), nullptr) << "Edit > Clear took the stock";
    EXPECT_EQ(entity_at(first), nullptr) << "its user curve's converter went with it";
    EXPECT_EQ(converters_made(), before);
    // Both curves are gone, the stock's and the one drawn for its converter, although just the
    // stock was cleared.
    EXPECT_EQ(graph_curve_count(page()), 0);

    // The second stock's converter deleted as the define dialog deletes it: the stock's curve stays.
    Handle other = new_pad(kGraphPad, 1);
    ASSERT_NE(other, nullptr);
    Graph_Type &second_page = graph_of(pad_current_page(other));
    script_user_curve_page(stocks[1]);
    edit_graph_page(other);
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(graph_curve_count(second_page), 2);
    const SInt16 second = curve_variable(graph_curve(second_page, 1)).index;
    ASSERT_GE(second, 0);
    // The deletion works on the current drawing model, so the model layer is made current around
    // it and the previous one is put back by the pop.
    ASSERT_TRUE(push_drawing_model(model_layer()));
    ASSERT_TRUE(delete_diagram_object(entity_diagram_object(second)));
    pop_drawing_model();
    EXPECT_EQ(entity_at(second), nullptr);
    ASSERT_EQ(graph_curve_count(second_page), 1) << "the drawn curve went with its converter";
    EXPECT_EQ(curve_variable(graph_curve(second_page, 0)).index, stocks[1]);
    ASSERT_NE(entity_at(stocks[1]), nullptr) << "the stock stays";
    EXPECT_FALSE((*entity_at(stocks[1]))->flags & kFlagGraphMark15) << "it has no converter any more";
    EXPECT_EQ(converters_made(), before);
}

// When the run's settings change the points of a user curve, the converter's graph follows:
// as many points as the page, at the new run's times, all 0 with the curve reset.
TEST_F(Graph_Define, NewRunSettingsGiveTheUserCurvesConverterTheNewPoints)
{
    script_user_curve_page(first_entity_of("s"));
    run_dialog();
    ASSERT_EQ(graph_curve_count(page()), 2);
    const SInt16 converter = curve_variable(graph_curve(page(), 1)).index;
    ASSERT_NE(entity_at(converter), nullptr);
    Run_Specs &specs = *current_run_specs();
    specs.start_time = 2;
    specs.stop_time = 4;
    specs.dt = 0.5;
    ASSERT_TRUE(prepare_graphs_for_run(kPrepareSettings));
    // From 2 to 4 in steps of 0.5 there are 2 / 0.5 + 1 = 5 points: 2, 2.5, 3, 3.5 and 4. These
    // are exact in binary, so the times below can be compared without a tolerance.
    ASSERT_EQ(graph_x_count(page()), 5);
    const entity_struct &c = **entity_at(converter);
    ASSERT_EQ(c.gf_point_count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reinterpret_cast<const double *>(*c.gf_x)[i], 2 + 0.5 * i) << i;
        EXPECT_EQ(reinterpret_cast<const double *>(*c.gf_y)[i], 0.0) << i;
    }
}

// What Set wrote into the variable's working range stays after Cancel; its mark for OK goes with
// the dropped working page, so no user range comes of it, and the page is as it was.
TEST_F(Graph_Define, SetThenCancelKeepsTheWorkingRangeSetGave)
{
    const SInt16 stock = first_entity_of("s");
    entity_struct &v = **entity_at(stock);
    // The user range 1 to 7 and the working range 2 to 3 have different ends, so the checks can
    // tell which of the two a step wrote to.
    v.range_mode = 0;
    v.stat_values[kStatUserHigh] = 7;
    v.stat_values[kStatUserLow] = 1;
    v.stat_values[kStatAnimHigh] = 3;
    v.stat_values[kStatAnimLow] = 2;
    script_dialog_check([&](DialogPtr) { choose({stock}); });
    script_dialog_click(kGdAdd);
    script_dialog_check([&](DialogPtr) {
        // Moves the selection from the variables to the curve just added, so that the scale icon
        // and the Min and Max fields act on that curve.
        deselect_list(lists().allow);
        select_list_row(lists().selected, 0, true);
        update_graph_dialog_controls();
    });
    script_dialog_click(kGdFirstScaleIcon); // 0 -> 2
    script_dialog_click(kGdFirstScaleIcon); // 2 -> 1
    script_dialog_text(kGdScaleMin, "-5");
    script_dialog_text(kGdScaleMax, "50");
    script_dialog_click(kGdSet);
    SInt16 word_after_set = 0;
    // Read while the dialog is still open, because Cancel takes the mark away again.
    script_dialog_check([&](DialogPtr) { word_after_set = (*entity_at(stock))->range_mode; });
    script_dialog_click(kGdCancel);
    run_dialog();
    EXPECT_EQ(word_after_set, 0x100) << "Set marked the working range";
    EXPECT_EQ(graph_curve_count(page()), 0) << "the page is unchanged";
    entity_struct &after = **entity_at(stock);
    EXPECT_EQ(after.range_mode, 0) << "the mark went with the working page";
    EXPECT_EQ(after.stat_values[kStatAnimHigh], 50) << "the working range Set gave stays";
    EXPECT_EQ(after.stat_values[kStatAnimLow], -5);

    // Another page that shows the variable: its OK keeps the user range.
    Handle other = new_pad(kGraphPad, 1);
    script_dialog_check([&](DialogPtr) { choose({stock}); });
    script_dialog_click(kGdAdd);
    script_dialog_click(kGdOK);
    edit_graph_page(other);
    // Had the mark outlived the cancelled dialog, this OK could have turned -5 to 50 into the user
    // range. The ends 1 and 7 show that it did not.
    entity_struct &last = **entity_at(stock);
    EXPECT_EQ(last.range_mode, 0);
    EXPECT_EQ(last.stat_values[kStatUserHigh], 7);
    EXPECT_EQ(last.stat_values[kStatUserLow], 1);
}

// A chosen row of the variables shows in the highlight colour on a colour screen, not inverted.
TEST_F(Graph_Define, AChosenVariableRowShowsInTheHighlightColour)
{
    const SInt16 stock = first_entity_of("s");
    double lit = 0, dark = 0;
    script_dialog_check([&](DialogPtr d) {
        choose({stock});
        // The new selection has to be drawn before its pixels are read.
        run_loop_until_idle();
        Rect cell{};
        // LRect gives the cell's rectangle in the dialog's coordinates and returns false when the
        // cell is not in view.
        ASSERT_TRUE(LRect(&cell, Cell{list_row_of(lists().allow, stock), 0}, lists().allow));
        int all = 0;
        for (SInt16 v = cell.top; v < cell.bottom; ++v)
            for (SInt16 h = cell.left; h < cell.right; ++h, ++all) {
                const Point at = window_point(d, Point{v, h});
                const UInt32 pixel = frame_pixel(at.h, at.v) & 0xFFFFFF;
                lit += pixel == 0x99CCFF;
                dark += pixel == 0;
            }
        // Turns the pixel counts into shares of the cell. More than half must be highlight colour,
        // while black may take up to 0.3, which leaves room for the row's text.
        lit /= all;
        dark /= all;
    });
    script_dialog_click(kGdCancel);
    run_dialog();
    EXPECT_GT(lit, 0.5);
    EXPECT_LT(dark, 0.3) << "not inverted";
}

TEST_F(Graph_Define, TheDialogWithThreeCurves)
{
    const std::vector<SInt16> vars = variables(3);
    script_dialog_check([&](DialogPtr) { choose(vars); });
    script_dialog_click(kGdAdd);
    script_dialog_check([](DialogPtr d) {
        run_loop_until_idle();
        expect_window_image(d, "graph_define_three_curves");
    });
    script_dialog_click(kGdCancel);
    run_dialog();
    EXPECT_EQ(graph_curve_count(page()), 0) << "Cancel drops the curves";
}

TEST_F(Graph_Define, AUserRangeSurvivesTheRangeSpecsDialog)
{
    const SInt16 stock = first_entity_of("s");
    entity_struct &v = **entity_at(stock);
    // Bit 0 says that the variable has its own range and 0x100 is the mark that Set leaves. Both
    // have to survive an OK without edits.
    v.range_mode = 0x101;
    v.stat_values[kStatUserHigh] = 9;
    v.stat_values[kStatUserLow] = -9;
    script_dialog_click(kRsOK);
    post_menu_choice(kRunMenu, kRangeSpecsItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the Run menu opened the dialog";
    entity_struct &after = **entity_at(stock);
    EXPECT_EQ(after.range_mode, 0x101);
    EXPECT_EQ(after.stat_values[kStatUserHigh], 9);
    EXPECT_EQ(after.stat_values[kStatUserLow], -9);
}

// Default takes a variable back to its default range and keeps its own range's ends for later;
// Cancel after a Set writes nothing and leaves the document's change state as it was.
TEST_F(Graph_Define, RangeSpecsDefaultKeepsTheUserEndsAndCancelWritesNothing)
{
    const SInt16 stock = first_entity_of("s");
    entity_struct &v = **entity_at(stock);
    v.range_mode = 1;
    v.stat_values[kStatUserHigh] = 9;
    v.stat_values[kStatUserLow] = -9;
    auto select_stock = [](DialogPtr d) { // every row that may be chosen, the stock's among them
        Define_Lists &l = lists();
        for (SInt16 row = 0; row < list_row_count(l.allow); ++row)
            if (define_row_choosable(list_row_value(l.allow, row)))
                select_list_row(l.allow, row, true);
        // The rows were selected by code, so the fields and buttons that a click would bring up
        // are shown and enabled by hand.
        ShowDItem(d, kRsMin);
        ShowDItem(d, kRsMax);
        enable_item_control(d, kRsSet, true); // as a click in the list does
        enable_item_control(d, kRsDefault, true);
    };
    // Started from 0 so that the 2 after OK, and the 0 that remains after Cancel, come from the
    // dialog.
    set_document_change_state(0);
    script_dialog_check(select_stock);
    script_dialog_click(kRsDefault);
    script_dialog_click(kRsOK);
    variable_ranges_dialog();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ((*entity_at(stock))->range_mode, 0) << "the default range is in force";
    EXPECT_EQ((*entity_at(stock))->stat_values[kStatUserHigh], 9) << "the user range's ends stay";
    EXPECT_EQ((*entity_at(stock))->stat_values[kStatUserLow], -9);
    EXPECT_EQ(document_change_state(), 2);

    set_document_change_state(0);
    // The lambda is queued again because the second dialog opens with fresh lists and none of the
    // first one's selection.
    script_dialog_check(select_stock);
    script_dialog_text(kRsMin, "1");
    script_dialog_text(kRsMax, "2");
    script_dialog_click(kRsSet);
    script_dialog_click(kRsCancel);
    variable_ranges_dialog();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ((*entity_at(stock))->range_mode, 0);
    EXPECT_EQ((*entity_at(stock))->stat_values[kStatUserHigh], 9);
    EXPECT_EQ(document_change_state(), 0);
}

TEST_F(Graph_Define, RangeSpecsSetsEqualEndsOnTheSelectedRows)
{
    Simulation_Handle sim = current_simulation_model();
    // Clears the range mode across the model, so that the count at the end finds just the
    // variables this dialog gave a range.
    for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
        if (Entity_Handle h = entity_handle(sim, e))
            (*h)->range_mode = 0;
    std::vector<SInt16> chosen;
    script_dialog_check([&](DialogPtr d) {
        Define_Lists &l = lists();
        for (SInt16 row = 0; row < list_row_count(l.allow) && chosen.size() < 2; ++row)
            if (define_row_choosable(list_row_value(l.allow, row))) {
                select_list_row(l.allow, row, true);
                chosen.push_back(row);
            }
        ShowDItem(d, kRsMin);
        ShowDItem(d, kRsMax);
        enable_item_control(d, kRsSet, true); // as a click in the list does
    });
    script_dialog_text(kRsMin, "4");
    script_dialog_text(kRsMax, "4");
    script_dialog_click(kRsSet);
    script_dialog_click(kRsOK);
    variable_ranges_dialog();
    EXPECT_EQ(dialog_script_left(), 0u);
    // A refusal of equal ends would show a message; its text is put into the failure.
    for (const Shown_Alert &a : alerts)
        ADD_FAILURE() << "alert " << a.id << ": " << a.text;
    ASSERT_EQ(chosen.size(), 2u);
    int set = 0;
    for (SInt16 e = first_entity_index(sim); e != entity_index_end(sim); e = next_entity_index(sim, e))
        if (Entity_Handle h = entity_handle(sim, e);
            h && (*h)->range_mode == 1 && (*h)->stat_values[kStatUserHigh] == 4 && (*h)->stat_values[kStatUserLow] == 4)
            ++set;
    EXPECT_EQ(set, 2) << "Min equal to Max is taken, for both selected rows";
}

TEST_F(Graph_Define, TheSensitivityDialogsNewGraphPageGoesAfterTheCurrentOne)
{
    Handle book = current_parts().book;
    // Uses the document's own first graph pad instead of the one from SetUp, and points pad at it
    // so that page() and curve_variables() read the page that the hook adds.
    Handle first = pad_at_cursor(first_pad_page(book, kGraphPad, false));
    ASSERT_NE(first, nullptr);
    pad = first;
    const SInt32 pages = pad_page_count(pad);
    const std::vector<SInt16> vars = variables(1);
    script_dialog_check([&](DialogPtr) { choose(vars); });
    script_dialog_click(kGdAdd);
    script_dialog_click(kGdOK);
    ASSERT_NE(sense_pad_hooks().open_new_graph_page, nullptr) << "installed by the program's start-up";
    // The hook opens the define dialog for the new page itself, so the steps are queued above and
    // run_dialog is not used.
    sense_pad_hooks().open_new_graph_page();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(pad_page_count(pad), pages + 1);
    EXPECT_EQ(curve_variables(), vars) << "the new page is the current one";
}

TEST(Range_Text, InfinitiesNumbersAndNoNumber)
{
    // Not-a-number gives a question mark. For the infinities just the first character is checked,
    // a plus sign for the positive one alone.
    EXPECT_EQ(range_text(NAN), "?");
    EXPECT_EQ(range_text(INFINITY).front(), '+');
    EXPECT_NE(range_text(-INFINITY).front(), '+');
    EXPECT_FALSE(range_text(2.5).empty());
}

} // namespace
