// Dragging in the program's own drawing window: a stock of the population example is pressed,
// dragged and released through the event loop; its flows follow, the window looks as stored, and
// the document saved and opened again holds the dragged drawing.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/lexer.h"
#include "diagram/geometry/pipe_geometry.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Pointer_Drag : public Shell_Session {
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
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // Every object's kind and place, and every route's points.
    static std::string drawing_summary()
    {
        std::string out;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            const diagram_struct *o = object_kind(i) ? object_record(i) : nullptr;
            if (!o)
                continue;
            out += std::to_string(i) + char(o->kind) + "@" + std::to_string(o->location.v) + "," +
                   std::to_string(o->location.h);
            Pipe_Geometry g{};
            if (kind_in(o->kind, kPipeKinds) && get_pipe_geometry(i, &g) >= 0)
                for (Point p : route_point_list(g))
                    out += " " + std::to_string(p.v) + "," + std::to_string(p.h);
            out += "\n";
        }
        return out;
    }
};

TEST_F(Pointer_Drag, AStockDraggedWithItsFlowsIsSavedAsDragged)
{
    const std::string document = copy_example("population.qrm");
    ASSERT_TRUE(start_with({document}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    const SInt16 entity = find_entity_by_name("Population");
    ASSERT_GE(entity, 0);
    enter_drawing_window(window);
    const SInt16 stock = (*entity_at(entity))->object_index;
    const Point before = object_location(stock);
    const Point press = window_point(window, model_to_window_point(before));
    ASSERT_GT(count_in_links(entity) + count_out_links(entity), 0) << "the stock has flows";
    leave_drawing_window();

    // A press held in place long enough to drag, then the move and the release.
    post_mouse_down(press);
    for (int i = 0; i < 20; ++i)
        post_mouse_move(press);
    const Point to{SInt16(press.v + 40), SInt16(press.h + 30)};
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(press.v + 40 * i / 8), SInt16(press.h + 30 * i / 8)});
    post_mouse_up(to);
    run_loop_until_idle();
    enter_drawing_window(window);
    const Point after = object_location(stock);
    EXPECT_EQ(after.v, before.v + 40);
    EXPECT_EQ(after.h, before.h + 30);
    // Each flow still ends on the stock's box.
    for (SInt16 k = 0, n = count_in_links(entity); k < n; ++k) {
        Pipe_Geometry g{};
        ASSERT_GE(get_pipe_geometry((*entity_at(in_link_at(entity, k)))->object_index, &g), 0);
        const Point end = route_point_list(g).back();
        EXPECT_LE(std::abs(end.v - after.v), 17);
        EXPECT_LE(std::abs(end.h - after.h), 22);
    }
    const std::string dragged = drawing_summary();
    leave_drawing_window();
    EXPECT_EQ(open_document().change_state, 2) << "a drag is a change";
    expect_window_image(window, "population_dragged");

    post_key('s', cmdKey); // File > Save
    run_loop_until_idle();
    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(document), 0);
    set_quit_flag(false);
    run_loop_until_idle();
    window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    EXPECT_EQ(drawing_summary(), dragged);
    leave_drawing_window();
    shut_down();
}

// An expanded container dragged so that its area overlaps another expanded container's closes
// that one. A shown container refuses the drop over its frame, so the other one is hidden (as a
// story step hides it).
TEST_F(Pointer_Drag, AnExpandedContainerDroppedOverAnotherClosesIt)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const SInt16 moved = create_diagram_entity('S', Point{400, 200}, kNoIndex, false);
    const SInt16 other = create_diagram_entity('S', Point{400, 700}, kNoIndex, false);
    ASSERT_GE(moved, 0);
    ASSERT_GE(other, 0);
    expand_container(moved);
    expand_container(other);
    ASSERT_TRUE(is_expanded_container(moved));
    ASSERT_TRUE(is_expanded_container(other));
    const Rect box = container_icon_rect(moved);
    const Point press = window_point(window, Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
    const Rect other_box = container_icon_rect(other);
    // Dropped a little short of the other container: the two areas overlap.
    const Point to = window_point(window, Point{SInt16((other_box.top + other_box.bottom) / 2), SInt16(other_box.left - 20)});
    object_record(other)->story_shown = 0;
    leave_drawing_window();

    post_click(press); // the first click chooses the container, a later press drags it
    run_loop_until_idle();
    advance_ticks(2 * GetDblTime());
    post_mouse_down(press);
    for (int i = 0; i < 20; ++i)
        post_mouse_move(press);
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{press.v, SInt16(press.h + (to.h - press.h) * i / 8)});
    post_mouse_up(to);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_GT(object_location(moved).h, 400) << "the container moved";
    EXPECT_LT(object_location(moved).h, 700);
    EXPECT_TRUE(is_expanded_container(moved));
    EXPECT_FALSE(is_expanded_container(other)) << "the one under its area closed";
    leave_drawing_window();
    shut_down();
}

} // namespace
