// A multi-run graph page through a sensitivity set-up of the epidemic example (recovery_rate
// from 0.1 to 0.3 over 3 runs, confirmed in the sensitivity dialog): it gathers a curve per run
// and is bound to the summary page recorded for the set-up; a changed set-up replaces that page
// until the graph page is locked, after which it adds one; disposing the graph's pad gives its
// page up. Accepting the set-up with its entries removed unbinds the page that holds the runs.
#include "tests/output/output_session.h"

#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "output/pages/graph_pages.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/sense_setup.h"
#include "toolbox/lists/lists.h"
#include "toolbox/testing/test_driver.h"

namespace {

class Graph_Sense : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        run_control().pacing_off = true;
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        leave_drawing_window();
        Output_Session::TearDown();
    }

    // In the dialog: recovery_rate evenly from 0.1 to 0.3 over 3 runs, switched on, then OK.
    static void confirm_recovery_runs()
    {
        script_recovery_runs(kSenseOK);
        ASSERT_TRUE(sense_dialog());
        ASSERT_EQ(dialog_script_left(), 0u);
    }
    static void confirm_run_count(const char *count)
    {
        script_dialog_text(kSenseRunCount, count);
        script_dialog_click(kSenseOK);
        ASSERT_TRUE(sense_dialog());
        ASSERT_EQ(dialog_script_left(), 0u);
    }
    void run_the_set()
    {
        leave_drawing_window();
        run_from_menu();
        enter_drawing_window(window);
    }

    // A multi-run graph page of the first stock.
    Handle multi_run_page()
    {
        Handle pad = new_pad(kGraphPad);
        Handle page = pad ? pad_current_page(pad) : nullptr;
        if (!page)
            return nullptr;
        load_working_graph(page);
        append_working_curve();
        store_working_graph(page);
        discard_working_graph();
        graph_multi_run(graph_of(page)) = 1;
        curve_variable(graph_curve(graph_of(page), 0)) = make_ref(current_simulation_model(), first_entity_of("s"));
        return page;
    }

    WindowPtr window = nullptr;
};

TEST_F(Graph_Sense, OkWithTheEntriesRemovedUnbindsTheGraphHoldingTheRuns)
{
    Handle page = multi_run_page();
    ASSERT_NE(page, nullptr);
    confirm_recovery_runs();
    run_the_set();
    ASSERT_EQ(graph_sense_page(graph_of(page)), 0);
    ASSERT_TRUE(sense_pad_hooks().any_multi_run_pad_in_use());

    script_dialog_check([](DialogPtr d) {
        LSetSelect(true, Cell{0, 0}, sense_dialog_list(kSenseSelectedList));
        enable_item_control(d, kSenseRemove, true);
    });
    script_dialog_click(kSenseRemove);
    script_dialog_click(kSenseOK);
    ASSERT_TRUE(sense_dialog());
    ASSERT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(sense_select_count(current_setup()), 0);
    EXPECT_EQ(graph_sense_page(graph_of(page)), -1);
    EXPECT_EQ(graph_sense_linked(graph_of(page)), 0);
    EXPECT_EQ(graph_curve_count(graph_of(page)), 3) << "an unbound page keeps the runs it shows";
}

TEST_F(Graph_Sense, TheSetsRunsFillAMultiRunPageBoundToItsSummaryPage)
{
    Handle pad = new_pad(kGraphPad);
    ASSERT_NE(pad, nullptr);
    Handle page = pad_current_page(pad);
    load_working_graph(page);
    append_working_curve();
    store_working_graph(page);
    discard_working_graph();
    graph_multi_run(graph_of(page)) = 1;
    curve_variable(graph_curve(graph_of(page), 0)) = make_ref(current_simulation_model(), first_entity_of("s"));

    confirm_recovery_runs();
    Sense_Setup_Handle setup = current_setup();
    ASSERT_EQ(sense_last_page(setup), 0);
    run_the_set();
    EXPECT_EQ(graph_curve_count(graph_of(page)), 3) << "a curve per run of the set";
    EXPECT_EQ(graph_sense_linked(graph_of(page)), 1);
    EXPECT_EQ(graph_sense_page(graph_of(page)), 0) << "bound to the recorded page";

    confirm_run_count("4");
    EXPECT_EQ(sense_last_page(setup), 0) << "an unlocked page lets the set-up's page be replaced";

    graph_locked(graph_of(page)) = 1;
    confirm_run_count("5");
    ASSERT_EQ(sense_last_page(setup), 1) << "the locked page keeps its summary page";
    EXPECT_NE(sense_page_picture(setup, 0), nullptr);
    EXPECT_NE(sense_page_picture(setup, 1), nullptr);

    // The pad goes: nothing else refers to page 0, so the current page moves down into it.
    dispose_pad(pad);
    EXPECT_EQ(sense_last_page(setup), 0);
    EXPECT_NE(sense_page_picture(setup, 0), nullptr);
    EXPECT_EQ(sense_page_picture(setup, 1), nullptr);
}

} // namespace
