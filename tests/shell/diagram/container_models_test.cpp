// Containers as a modeller makes them: chosen from the stock button's pop-up, placed, opened by a
// double-click and filled; the run is refused with a message naming the members not yet defined,
// and goes to its end once they are. An open container stock's icon opens its definition, where
// the network of its members is chosen.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "engine/compiler/lexer.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_dialog.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

// Drives the program with posted menu choices, clicks, drags and scripted dialogs, then reads the
// model to see what came of them. Both tests open a copy of the population model, place a
// container from the stock button's variants, open it and fill it at points worked out from its
// frame. The drawing window is entered just to read diagram data and left again before more events
// are posted. Dialog answers are queued before the action that opens the dialog.
class Container_Models : public Hand_Drawing {
protected:
    void open_population()
    {
        open_copy_of("population.qrm");
        ASSERT_NE(window, nullptr);
    }
    // Runs the model from the Run menu to its end or its refusal; true when it completed.
    bool run_model()
    {
        // Old alerts are cleared, so that any found afterwards belong to this run.
        alerts.clear();
        const SInt32 before = current_run_specs()->completed_runs;
        post_menu_choice(kRunMenu, kRunItem);
        for (int pass = 0; pass < 200000; ++pass) {
            advance_ticks(1);
            event_loop_pass();
            // The run is already stopped before the menu choice has been handled, so passes 0 to 2
            // are not judged. A refused run leaves the loop at pass 3 at the earliest.
            if (run_state().state == kRunStopped && pass > 2)
                break;
        }
        run_loop_until_idle();
        // The state reads stopped after a refusal as well as after a full run, so the count of
        // completed runs tells them apart.
        return current_run_specs()->completed_runs > before;
    }
};

TEST_F(Container_Models, ASubModelBoxFromTheStripRunsOnceItsMembersAreDefined)
{
    open_population();
    choose_stock_variant(4);
    ASSERT_EQ(current_tool(), kToolContainer) << "the stock button's fourth variant";
    post_click(at(380, 300));
    run_loop_until_idle();
    const SInt16 box = only('S');
    ASSERT_GE(box, 0) << "the container tool made a box";
    open_container(box);
    const Rect frame = frame_of(box);
    // With a frame from 200 to 400 the middle is 300, and members placed on that line lie inside
    // the box.
    const SInt16 middle = SInt16((frame.top + frame.bottom) / 2);
    place(kToolConverter, middle, SInt16(frame.left + 60), "share");
    place(kToolConverter, middle, SInt16(frame.left + 160), "weight");
    for (const char *name : {"share", "weight"}) {
        const SInt16 entity = find_entity_by_name(name);
        ASSERT_GE(entity, 0) << name << "\n" << variables();
        enter_drawing_window(window);
        EXPECT_EQ(container_of((*entity_at(entity))->object_index), box) << name << " is a member";
        leave_drawing_window();
    }

    EXPECT_FALSE(run_model()) << "refused while its members are undefined";
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.front().text.find("share"), std::string::npos) << alerts.front().text;
    EXPECT_NE(alerts.front().text.find("weight"), std::string::npos) << alerts.front().text;

    // The steps are used up in the order queued, so the equation is typed before OK closes the
    // dialog.
    script_dialog_text(kConvEquation, "0.5");
    script_dialog_click(kConvOk);
    define("share", 6);
    script_dialog_text(kConvEquation, "2");
    script_dialog_click(kConvOk);
    define("weight", 6);
    EXPECT_TRUE(run_model()) << (alerts.empty() ? std::string() : alerts.front().text);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Container_Models, AnOpenContainerStocksIconOpensItsDefinition)
{
    open_population();
    choose_stock_variant(3);
    ASSERT_EQ(current_tool(), kToolContainerStock);
    post_click(at(380, 300));
    run_loop_until_idle();
    const SInt16 box = only('A');
    ASSERT_GE(box, 0);
    open_container(box);
    const Rect frame = frame_of(box);
    const SInt16 middle = SInt16((frame.top + frame.bottom) / 2);
    place(kToolStock, middle, SInt16(frame.left + 80), "held");
    choose_tool(kToolFlow);
    // The drag ends on the stock placed at left + 80, which makes this flow its inflow. The second
    // drag starts there and ends on open ground inside the frame, as its outflow.
    post_drag(at(middle, SInt16(frame.left + 20)), at(middle, SInt16(frame.left + 80)), 8);
    run_loop_until_idle();
    name_it("filling");
    choose_tool(kToolFlow);
    post_drag(at(middle, SInt16(frame.left + 80)), at(middle, SInt16(frame.left + 200)), 8);
    run_loop_until_idle();
    name_it("emptying");
    ASSERT_GE(find_entity_by_name("emptying"), 0) << variables();

    // A double-click on the open container's icon opens the stock dialog on its network page.
    SInt16 rows = -1;
    // Since rows starts at -1, a dialog that never opened can be told from one with an empty list.
    // The captured variable is filled while the event loop runs below.
    script_dialog_check([&](DialogPtr) { rows = SInt16(stock_dialog_list_rows().size()); });
    script_dialog_check([](DialogPtr d) {
        // The click falls 8 down and 20 across from the item's corner, to pick the network; the
        // equation checked at the end depends on that choice.
        const Rect r = dialog_item_rect(d, kStockPageFirst);
        post_click_in(d, Point{SInt16(r.top + 8), SInt16(r.left + 20)});
    });
    script_dialog_click(kStockOk);
    choose_tool(kToolPointer);
    advance_ticks(100);
    post_double_click(centre_of(box));
    run_loop_until_idle();
    EXPECT_EQ(rows, 1) << "the dialog offered the container's network";
    // Nothing left in the script means that the dialog opened and all three queued steps ran.
    EXPECT_EQ(dialog_script_left(), 0u);
    enter_drawing_window(window);
    Entity_Handle aggregate = entity_at(entity_index_of_object(box));
    leave_drawing_window();
    ASSERT_NE(aggregate, nullptr);
    ASSERT_NE((*aggregate)->equation, nullptr);
    // The two flows are members too, but the sum names just the stock.
    EXPECT_STREQ(*(*aggregate)->equation, "held") << "the container stock is the sum of its network";
}

} // namespace
