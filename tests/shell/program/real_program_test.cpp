// The program as main starts it, with no stand-in for any subsystem: the diagram and the dialogs
// started, then start_application on the population example. Ctrl+Q while a name is typed
// commits the name before the quit's question, the tool rules of the shell change the diagram's
// own tool state bytes, and the name editor follows a zoom.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/listing/entity_index.h"
#include "engine/kernel/step.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/event_loop.h"
#include "shell/printing/page_grid.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Real_Program : public Shell_Session {
protected:
    WindowPtr window = nullptr;

    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
    // The global point of the first object of the kind, a little right of its centre.
    Point first_of(UInt8 kind)
    {
        enter_drawing_window(window);
        Point local{0, 0};
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind) {
                local = model_to_window_point(object_location(i));
                break;
            }
        leave_drawing_window();
        return window_point(window, Point{local.v, SInt16(local.h + 12)});
    }
};

TEST_F(Real_Program, CtrlQWhileANameIsTypedCommitsItBeforeTheQuitAsks)
{
    ASSERT_NE(diagram_hooks().name_edit_active, nullptr) << "the diagram answers it";
    post_click(first_of('s'));
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_GE(active_object(), 0) << "the clicked stock's name opens in place";
    leave_drawing_window();
    EXPECT_FALSE(hook_name_edit_active()) << "nothing typed yet";

    post_typed_text("Folk");
    run_loop_until_idle();
    EXPECT_TRUE(hook_name_edit_active()) << "typed, not yet committed";
    EXPECT_GE(entity_named("Population"), 0) << "each key is typed, not committed";

    script_dialog_click(kSaveChangesCancel);
    post_key('q', cmdKey);
    run_loop_until_idle(50);
    EXPECT_LT(entity_named("Population"), 0);
    EXPECT_GE(entity_named("Folk"), 0) << "the typed name was committed";
    size_t asked = 0;
    for (const Shown_Alert &a : alerts)
        asked += a.id == kSaveChangesAlert;
    EXPECT_EQ(asked, 1u) << "the quit then found the document changed by the rename";
    EXPECT_FALSE(quit_flag()) << "Cancel keeps the program";
}

TEST_F(Real_Program, TheToolRulesChangeTheDiagramsToolStates)
{
    ASSERT_EQ(hook_tool_states(), tool_states()) << "the shell's rules reach the diagram's own bytes";
    for (SInt16 t = 0; t < kToolCount; ++t)
        tool_state(t) = 0x3;
    tool_rule_view_1(true);
    // View kind 1: tool 0 cleared, 6 released, 15 marked.
    EXPECT_EQ(tool_state(0) & 0x3, 0);
    EXPECT_EQ(tool_state(6) & 0x1, 0);
    EXPECT_EQ(tool_state(15) & 0x2, 0x2);
    EXPECT_EQ(tool_state(9) & 0x1, 0x1) << "the pointer, untouched by the rule";
}

TEST_F(Real_Program, TheNameEditorFollowsTheZoomAndStepsAsideWhenNamesAreTooSmall)
{
    post_click(first_of('s'));
    run_loop_until_idle();
    enter_drawing_window(window);
    const SInt16 stock = active_object();
    ASSERT_GE(stock, 0);
    auto editor_at_label = [&] {
        Rect label{};
        name_edit_rect(stock, &label);
        InsetRect(&label, 0, 1);
        const Rect view = (*shared_text_edit())->viewRect;
        return view.top == label.top && view.left == label.left && view.bottom == label.bottom &&
               view.right == label.right;
    };
    EXPECT_TRUE(editor_at_label());
    leave_drawing_window();

    post_key('=', cmdKey);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(active_object(), stock);
    EXPECT_TRUE(editor_at_label()) << "loaded again where the label lies at the new zoom";
    leave_drawing_window();

    for (int i = 0; i < 8; ++i) {
        post_key('-', cmdKey);
        run_loop_until_idle();
    }
    enter_drawing_window(window);
    const Rect view = (*shared_text_edit())->viewRect;
    EXPECT_TRUE(EmptyRect(&view)) << "names too small to draw: the editor stands aside";
    leave_drawing_window();
}

// The drawing window tells the drawing limit, the page grid's: a variable created beyond it
// lands 25 units inside it on both axes.
TEST_F(Real_Program, TheDrawingLimitKeepsANewVariableInsideTheDrawing)
{
    enter_drawing_window(window);
    const Point limit = drawing_limit();
    EXPECT_EQ(limit.v, page_grid().limit_height);
    EXPECT_EQ(limit.h, page_grid().limit_width);
    const SInt16 stock = create_diagram_entity('s', Point{SInt16(limit.v + 400), SInt16(limit.h + 400)}, kNoIndex, false);
    ASSERT_GE(stock, 0);
    EXPECT_EQ(object_location(stock).v, limit.v - 25);
    EXPECT_EQ(object_location(stock).h, limit.h - 25);
    leave_drawing_window();
}

// A sector run marks the variables it leaves out (twin word 0, else -1), which animation reads;
// a connector's twin is its own.
TEST_F(Real_Program, TheInRunMarkIsKeptOnVariablesOnly)
{
    ASSERT_NE(drawing_services().set_object_in_run_mark, nullptr);
    enter_drawing_window(window);
    SInt16 stock = -1, wire = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (stock < 0 && object_kind(i) == 's')
            stock = i;
        if (wire < 0 && object_kind(i) == 'a')
            wire = i;
    }
    ASSERT_GE(stock, 0);
    ASSERT_GE(wire, 0);
    drawing_services().set_object_in_run_mark(stock, false);
    EXPECT_EQ(object_record(stock)->twin, 0);
    drawing_services().set_object_in_run_mark(stock, true);
    EXPECT_EQ(object_record(stock)->twin, -1);
    const SInt16 wire_twin = object_record(wire)->twin;
    drawing_services().set_object_in_run_mark(wire, false);
    EXPECT_EQ(object_record(wire)->twin, wire_twin);
    leave_drawing_window();
}

// The run step reads the stocks and containers of the entity index's groups; the population
// model has stocks at the top level and no containers.
TEST_F(Real_Program, TheRunStepReadsTheGroupsOfTheEntityIndex)
{
    const std::vector<SInt16> *top = group_stock_list(kTopLevelGroup);
    ASSERT_NE(top, nullptr);
    Handle stocks = step_services().sector_stock_list(kTopLevelGroup);
    ASSERT_NE(stocks, nullptr);
    ASSERT_EQ(GetHandleSize(stocks), Size(top->size() * 2));
    std::vector<SInt16> read(top->size());
    std::memcpy(read.data(), *stocks, read.size() * 2);
    EXPECT_EQ(read, *top);
    EXPECT_EQ(step_services().sector_container_list(kTopLevelGroup), nullptr) << "no containers";
    EXPECT_EQ(settings_services().unsectored_container_count(), 0);
    EXPECT_EQ(step_services().sector_stock_list(4321), nullptr) << "no such group";
}

} // namespace
