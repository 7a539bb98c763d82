// The container tools in the program's window: a click in empty space makes a closed sub-model box
// with its numbered name; opened by a double-click it takes a converter drawn in its frame as a
// member, closes by its arrow, and the saved document opens with the box and its member. The
// stock button's pop-up offers the aggregate.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_status.h"
#include "engine/compiler/compiler.h"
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

class Container_Tool : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_seams();
        reset_tool_tips();
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    Point button_centre(WindowPtr window, SInt16 tool)
    {
        enter_drawing_window(window);
        const Rect r = tool_button(tool).rect;
        leave_drawing_window();
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    void use_tool_at(WindowPtr window, SInt16 tool, Point local)
    {
        post_click(button_centre(window, tool));
        run_loop_until_idle();
        ASSERT_EQ(current_tool(), tool);
        post_click(window_point(window, local));
        run_loop_until_idle();
    }
    // The only sub-model box of the window's drawing; -1 unless there is exactly one.
    SInt16 only_box(WindowPtr window)
    {
        enter_drawing_window(window);
        SInt16 found = -1, count = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'S') {
                found = i;
                ++count;
            }
        leave_drawing_window();
        return count == 1 ? found : SInt16(-1);
    }
    std::string entity_name(SInt16 object)
    {
        Entity_Handle e = entity_at(entity_index_of_object(object));
        return e && (*e)->name ? std::string(*(*e)->name, size_t((*e)->name_length)) : std::string();
    }
};

TEST_F(Container_Tool, ABoxMadeOpenedFilledAndClosedIsSavedWithItsMember)
{
    const std::string path = copy_example("population.qrm");
    ASSERT_TRUE(start_with({path}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);

    alerts.clear();
    // The container tool has no button of its own in the strip: it is chosen as a key would.
    enter_drawing_window(window);
    select_tool(kToolContainer);
    leave_drawing_window();
    post_click(window_point(window, Point{340, 300}));
    run_loop_until_idle();
    const SInt16 box = only_box(window);
    ASSERT_GE(box, 0) << "the container tool made a box";
    EXPECT_TRUE(alerts.empty());
    enter_drawing_window(window);
    EXPECT_EQ(entity_name(box), "Container_1");
    EXPECT_FALSE(is_expanded_container(box)) << "a new box is closed";
    const Point centre = window_point(window, model_to_window_point(object_location(box)));
    leave_drawing_window();
    EXPECT_EQ(document_change_state(), 2);

    advance_ticks(100);
    post_double_click(centre);
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_TRUE(is_expanded_container(box)) << "a double-click opens the box";
    Rect frame = object_record(box)->frame;
    model_to_window_rect(&frame);
    leave_drawing_window();

    const SInt16 before = [&] {
        enter_drawing_window(window);
        const SInt16 end = object_slot_end();
        leave_drawing_window();
        return end;
    }();
    use_tool_at(window, kToolConverter, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    enter_drawing_window(window);
    SInt16 member = -1;
    for (SInt16 i = before; i < object_slot_end(); ++i)
        if (object_kind(i) == 'c')
            member = i;
    ASSERT_GE(member, 0) << "a converter drawn in the open frame";
    EXPECT_EQ(container_of(member), box) << "joins the box";
    // Its definition is typed in the definition dialog elsewhere; here it is given directly.
    const SInt16 entity = entity_index_of_object(member);
    ASSERT_TRUE(set_entity_equation(entity_at(entity), "1", 1));
    set_entity_status_flag(entity, compile_equation("1", entity, nullptr, -1));
    leave_drawing_window();

    // A click on the arrow above the open frame closes the box.
    post_click(window_point(window, Point{SInt16(frame.top - 20), SInt16((frame.left + frame.right) / 2)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_FALSE(is_expanded_container(box)) << "closed again";
    leave_drawing_window();

    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_NE(document_change_state(), 2) << "saved";
    ASSERT_TRUE(close_model_document());
    run_loop_until_idle();
    ASSERT_EQ(open_document_file(path), 0);
    run_loop_until_idle();
    window = model_window();
    ASSERT_NE(window, nullptr);
    const SInt16 reopened = only_box(window);
    ASSERT_GE(reopened, 0);
    enter_drawing_window(window);
    EXPECT_EQ(entity_name(reopened), "Container_1");
    SInt16 members = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        members += object_kind(i) == 'c' && container_of(i) == reopened;
    EXPECT_EQ(members, 1) << "the box keeps its member";
    leave_drawing_window();

    // The reopened model runs to its end with the box and its member.
    alerts.clear();
    post_menu_choice(kRunMenu, kRunItem);
    for (int pass = 0; pass < 200000 && run_state().state != kRunStopped; ++pass) {
        advance_ticks(1);
        event_loop_pass();
    }
    run_loop_until_idle();
    EXPECT_TRUE(alerts.empty()) << "no refusal: " << (alerts.empty() ? std::string() : alerts.front().text);
    EXPECT_GT(current_run_specs()->completed_runs, 0) << "the run completed";
}

// Held, the stock button pops up its variants; the third is the aggregate.
TEST_F(Container_Tool, TheStockPopUpOffersTheAggregate)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    const Point stock = button_centre(window, kToolStock);
    enter_drawing_window(window);
    const Rect button = tool_button(kToolStock).rect;
    leave_drawing_window();
    const Point corner = window_point(window, Point{SInt16(button.top + 1), button.left});
    const Point third{SInt16(corner.v + 60), SInt16(corner.h + 12)};
    post_mouse_down(stock);
    for (int i = 0; i < 12; ++i)
        post_mouse_move(stock);
    post_mouse_move(Point{SInt16(corner.v + 54), SInt16(corner.h + 12)});
    post_mouse_move(third);
    post_mouse_up(third);
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kToolContainerStock);

    post_click(window_point(window, Point{340, 300}));
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 aggregates = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        aggregates += object_kind(i) == 'A';
    leave_drawing_window();
    EXPECT_EQ(aggregates, 1) << "the aggregate tool made an aggregate";
}

} // namespace
