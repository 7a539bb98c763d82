// A sector that carries its contents, drawn by hand around two stocks with a flow between them,
// a flow into it and a flow out of it, is dragged by its title bar: the flow inside and the
// connector keep their shapes beside the stocks, the flows that cross the frame are re-routed
// exactly as a drag of the same objects re-routes a copy of the line drawn without a sector, and
// the saved document holds the moved routes.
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
#include "toolbox/events/keys.h"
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
    // Two stocks, the flow "transfer" between them with the converter "rate" on it, "arrivals"
    // from a cloud into the first and "departures" from the second into a cloud; the names end
    // in `suffix`.
    void draw_line(SInt16 v, const std::string &suffix)
    {
        const std::string upstream = "Upstream" + suffix, downstream = "Downstream" + suffix, rate = "rate" + suffix;
        place(kToolStock, v, 230, upstream.c_str());
        place(kToolStock, v, 400, downstream.c_str());
        const struct {
            SInt16 from, to;
            const char *name;
        } flows[] = {{230, 400, "transfer"}, {60, 230, "arrivals"}, {400, 600, "departures"}};
        for (const auto &f : flows) {
            choose_tool(kToolFlow);
            post_drag(at(v, f.from), at(v, f.to), 8);
            run_loop_until_idle();
            name_it((f.name + suffix).c_str());
        }
        place(kToolConverter, SInt16(v + 50), 315, rate.c_str());
        choose_tool(kToolConnector);
        post_drag(where(rate.c_str()), where(("transfer" + suffix).c_str()), 8);
        run_loop_until_idle();
        for (const char *name : {"transfer", "arrivals", "departures", "rate"})
            ASSERT_GE(find_entity_by_name((name + suffix).c_str()), 0) << name << suffix << "\n" << variables();
    }
    // The connectors. arc sets in drawing order.
    std::vector<Connector_Geometry> connectors()
    {
        enter_drawing_window(window);
        std::vector<Connector_Geometry> arcs;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'a') {
                Connector_Geometry g{};
                get_connector_geometry(i, &g);
                arcs.push_back(g);
            }
        leave_drawing_window();
        return arcs;
    }
    static std::string text(const Connector_Geometry &g)
    {
        return std::to_string(g.location.v) + "," + std::to_string(g.location.h) + " " + std::to_string(g.word1) + " " +
               std::to_string(g.word2) + " " + std::to_string(g.word3);
    }
    // Pressed on the point, held until the press drags, and moved by (dv, dh) in eight steps.
    static void held_drag(Point press, SInt16 dv, SInt16 dh)
    {
        advance_ticks(100);
        post_mouse_down(press);
        for (int i = 0; i < 20; ++i)
            post_mouse_move(press);
        for (int i = 1; i <= 8; ++i)
            post_mouse_move(Point{SInt16(press.v + dv * i / 8), SInt16(press.h + dh * i / 8)});
        post_mouse_up(Point{SInt16(press.v + dv), SInt16(press.h + dh)});
        run_loop_until_idle();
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
    constexpr SInt16 kApart = 250; // the second line lies this much lower
    draw_line(200, "");
    draw_line(200 + kApart, "2");

    // The sector around the first line's stocks, the flow between them and the converter.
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

    const std::vector<Point> inside = route("transfer");
    const Point upstream = location("Upstream"), downstream = location("Downstream"), rate = location("rate");
    const std::vector<Connector_Geometry> arcs = connectors();
    ASSERT_EQ(arcs.size(), 2u);
    expect_window_image(window, "sector_before_move");

    // The sector pressed on its bar clear of its buttons and dragged 60 down and 40 right.
    held_drag(at(SInt16((bar_button.top + bar_button.bottom) / 2), SInt16(bar_button.left - 60)), 60, 40);
    const Point moved = location("Upstream");
    const SInt16 dv = SInt16(moved.v - upstream.v), dh = SInt16(moved.h - upstream.h);
    ASSERT_TRUE(dv != 0 || dh != 0) << "the stocks moved with the sector";
    EXPECT_EQ(location("Downstream").v, downstream.v + dv);
    EXPECT_EQ(location("Downstream").h, downstream.h + dh);
    EXPECT_EQ(location("rate").v, rate.v + dv);
    EXPECT_EQ(location("rate").h, rate.h + dh);
    EXPECT_EQ(text(route("transfer")), text(shifted(inside, dv, dh))) << "the flow inside keeps its shape";
    Connector_Geometry arc = arcs[0];
    arc.location = Point{SInt16(arc.location.v + dv), SInt16(arc.location.h + dh)};
    if (arc.word3 == 0) { // a straight connector ends at (word1, word2)
        arc.word1 = SInt16(arc.word1 + dh);
        arc.word2 = SInt16(arc.word2 + dv);
    }
    EXPECT_EQ(text(connectors()[0]), text(arc)) << "the connector keeps its arc";

    // The same objects of the second line selected and dragged by as much.
    choose_tool(kToolPointer);
    advance_ticks(100);
    post_click(where("Upstream2"));
    for (const char *name : {"Downstream2", "rate2", "transfer2"}) {
        advance_ticks(100);
        post_click(where(name), shiftKey);
    }
    run_loop_until_idle();
    held_drag(where("Upstream2"), 60, 40);
    ASSERT_EQ(location("Upstream2").v, moved.v + kApart) << "the drag moved as far as the sector";
    ASSERT_EQ(location("Upstream2").h, moved.h);
    for (const char *name : {"arrivals", "departures", "transfer"})
        EXPECT_EQ(text(shifted(route(name), kApart, 0)), text(route((std::string(name) + "2").c_str())))
            << name << " is re-routed as the drag re-routes its copy";
    advance_ticks(100);
    post_click(at(650, 150)); // clear of everything: the selection ends
    run_loop_until_idle();
    expect_window_image(window, "sector_after_move");

    // Saved and read again, the routes are those drawn.
    const std::vector<Point> in = route("arrivals"), out = route("departures"), carried = route("transfer");
    ASSERT_TRUE(save_and_reopen(document));
    EXPECT_EQ(text(route("arrivals")), text(in));
    EXPECT_EQ(text(route("departures")), text(out));
    EXPECT_EQ(text(route("transfer")), text(carried));
}

} // namespace
