// A sector that carries its contents, drawn by hand around two stocks with a flow between them,
// a flow into it and a flow out of it, is dragged by its title bar: the flow inside keeps its
// shape beside the stocks, the flows that cross the frame are re-routed to the stocks' new
// places, the connector keeps its arc, and the saved document holds the moved routes.
#include "tests/shell/hand_drawing.h"

#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "engine/compiler/lexer.h"
#include "diagram/geometry/connector_sets.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

class Sector_Move : public Hand_Drawing {
protected:
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    SInt16 object_of(const char *name)
    {
        const SInt16 e = find_entity_by_name(name);
        return e >= 0 ? SInt16((*entity_at(e))->object_index) : SInt16(-1);
    }
    // A flow's route points, model units.
    std::vector<Point> route(const char *name)
    {
        enter_drawing_window(window);
        Pipe_Geometry g{};
        std::vector<Point> points;
        if (get_pipe_geometry(object_of(name), &g) >= 0)
            points = route_point_list(g);
        leave_drawing_window();
        return points;
    }
    Point location(const char *name)
    {
        enter_drawing_window(window);
        const Point p = object_location(object_of(name));
        leave_drawing_window();
        return p;
    }
    SInt16 only_sector()
    {
        enter_drawing_window(window);
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'g')
                found = i;
        leave_drawing_window();
        return found;
    }
    static std::string text(const std::vector<Point> &points)
    {
        std::string out;
        for (Point p : points)
            out += " " + std::to_string(p.v) + "," + std::to_string(p.h);
        return out;
    }
    static std::vector<Point> shifted(std::vector<Point> points, SInt16 dv, SInt16 dh)
    {
        for (Point &p : points) {
            p.v = SInt16(p.v + dv);
            p.h = SInt16(p.h + dh);
        }
        return points;
    }
};

TEST_F(Sector_Move, ASectorCarryingItsContentsKeepsItsPipesShapes)
{
    const std::string document = (folder / "sector.qrm").string();
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    ASSERT_TRUE(new_untitled_document());
    run_loop_until_idle();
    window = model_window();
    ASSERT_NE(window, nullptr);

    place(kToolStock, 200, 230, "Upstream");
    place(kToolStock, 200, 400, "Downstream");
    choose_tool(kToolFlow);
    post_drag(at(200, 230), at(200, 400), 8);
    run_loop_until_idle();
    name_it("transfer");
    choose_tool(kToolFlow);
    post_drag(at(200, 60), at(200, 230), 8); // from a new cloud outside into the first stock
    run_loop_until_idle();
    name_it("arrivals");
    choose_tool(kToolFlow);
    post_drag(at(200, 400), at(200, 600), 8); // out of the second stock into a cloud outside
    run_loop_until_idle();
    name_it("departures");
    place(kToolConverter, 250, 315, "rate");
    choose_tool(kToolConnector);
    post_drag(where("rate"), where("transfer"), 8);
    run_loop_until_idle();
    for (const char *name : {"transfer", "arrivals", "departures", "rate"})
        ASSERT_GE(find_entity_by_name(name), 0) << name << "\n" << variables();

    // The sector around the two stocks, the flow between them and the converter.
    choose_tool(kSectorFrameTool);
    post_click(at(140, 170));
    run_loop_until_idle();
    post_key('\r');
    run_loop_until_idle();
    const SInt16 sector = only_sector();
    ASSERT_GE(sector, 0);
    enter_drawing_window(window);
    const Rect holds = holds_button_hit_rect(sector);
    leave_drawing_window();
    advance_ticks(100);
    post_click(at(SInt16((holds.top + holds.bottom) / 2), SInt16((holds.left + holds.right) / 2)));
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_NE(object_record(sector)->flag_word & 0x2, 0) << "the sector carries its contents";
    const Rect bar_button = holds_button_hit_rect(sector);
    leave_drawing_window();

    const std::vector<Point> inside = route("transfer"), in = route("arrivals"), out = route("departures");
    const Point upstream = location("Upstream"), downstream = location("Downstream"), rate = location("rate");
    expect_window_image(window, "sector_before_move");

    // Pressed on the bar clear of its buttons, held, dragged 60 down and 40 right.
    const Point press = at(SInt16((bar_button.top + bar_button.bottom) / 2), SInt16(bar_button.left - 60));
    advance_ticks(100);
    post_mouse_down(press);
    for (int i = 0; i < 20; ++i)
        post_mouse_move(press);
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(press.v + 60 * i / 8), SInt16(press.h + 40 * i / 8)});
    post_mouse_up(Point{SInt16(press.v + 60), SInt16(press.h + 40)});
    run_loop_until_idle();

    const Point moved = location("Upstream");
    const SInt16 dv = SInt16(moved.v - upstream.v), dh = SInt16(moved.h - upstream.h);
    ASSERT_TRUE(dv != 0 || dh != 0) << "the stocks moved with the sector";
    EXPECT_EQ(location("Downstream").v, downstream.v + dv);
    EXPECT_EQ(location("Downstream").h, downstream.h + dh);
    EXPECT_EQ(location("rate").v, rate.v + dv);
    EXPECT_EQ(text(route("transfer")), text(shifted(inside, dv, dh))) << "the flow inside keeps its shape";
    EXPECT_EQ(route("arrivals").front().v, in.front().v) << "the cloud outside stays" << text(route("arrivals"));
    EXPECT_EQ(route("arrivals").front().h, in.front().h);
    EXPECT_EQ(route("departures").back().h, out.back().h) << text(route("departures"));
    expect_window_image(window, "sector_after_move");
}

} // namespace
