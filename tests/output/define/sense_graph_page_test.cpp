// "OK, then a graph" of the sensitivity dialog, chosen from the Run menu of the epidemic example
// (recovery_rate from 0.1 to 0.3 over 3 runs): the graph page it makes, on the document's graph
// pad or on a pad the user then places with the graph pad tool, opens its define dialog with
// Multi-run on, gathers a curve for each run of the set and is bound to the set's summary page.
#include "tests/output/output_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/tools/tools.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/graph_define_state.h"
#include "output/pages/graph_pages.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/sense_setup.h"
#include "toolbox/controls/controls.h"
#include "toolbox/lists/lists.h"
#include "toolbox/testing/test_driver.h"

#include <vector>

namespace {

class Sense_Graph_Page : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        run_control().pacing_off = true;
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        Output_Session::TearDown();
    }
    // The steps of the graph define dialog that follows: the Multi-run box as it opens, the
    // first stock chosen and added, OK.
    void script_define_one_stock()
    {
        script_dialog_check([this](DialogPtr d) {
            SInt16 type = 0;
            Handle box_handle = nullptr;
            Rect box{};
            GetDItem(d, kGdMultiRun, &type, &box_handle, &box);
            multi_run_box = box_handle ? GetControlValue(reinterpret_cast<ControlHandle>(box_handle)) : SInt16(-1);
            Define_Lists &lists = *open_define_lists_pair();
            deselect_list(lists.allow);
            select_list_row(lists.allow, list_row_of(lists.allow, first_entity_of("s")), true);
            update_graph_dialog_controls();
        });
        script_dialog_click(kGdAdd);
        script_dialog_click(kGdOK);
    }
    // The set's three runs drawn on the page, which the set's summary page documents.
    void expect_runs_gathered(Handle page)
    {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(multi_run_box, 1) << "the define dialog opened with Multi-run on";
        EXPECT_EQ(graph_multi_run(graph_of(page)), 1) << "the page keeps a curve per run";
        run_from_menu();
        EXPECT_EQ(graph_curve_count(graph_of(page)), 3) << "a curve for each run of the set";
        EXPECT_EQ(graph_sense_page(graph_of(page)), 0) << "its page icon opens the set's summary page";
        EXPECT_FALSE(pending_multi_run()) << "taken by the new page";
    }

    WindowPtr window = nullptr;
    SInt16 multi_run_box = -1;
};

TEST_F(Sense_Graph_Page, OkThenAGraphAddsAMultiRunPageToTheGraphPad)
{
    Handle pad = new_pad(kGraphPad);
    ASSERT_NE(pad, nullptr);
    const SInt32 pages = pad_page_count(pad);
    script_recovery_runs(kSenseOKGraph);
    script_define_one_stock();
    post_menu_choice(kRunMenu, kSensitivityItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(pad_page_count(pad), pages + 1) << "a page after the current one";
    expect_runs_gathered(pad_current_page(pad));
}

TEST_F(Sense_Graph_Page, WithoutAGraphPadThePlacedPadsPageIsMultiRun)
{
    ASSERT_EQ(pad_at_cursor(first_pad_page(current_parts().book, kGraphPad, false)), nullptr)
        << "the example has no graph pad";
    script_recovery_runs(kSenseOKGraph);
    post_menu_choice(kRunMenu, kSensitivityItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(current_tool(), kToolGraphPad) << "the graph pad tool is offered to place one";

    script_define_one_stock();
    post_click(window_point(window, Point{300, 600}));
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "placing the pad opened its define dialog";
    Handle pad = pad_at_cursor(first_pad_page(current_parts().book, kGraphPad, false));
    ASSERT_NE(pad, nullptr) << "a graph pad was placed";
    expect_runs_gathered(pad_current_page(pad));
}

} // namespace
