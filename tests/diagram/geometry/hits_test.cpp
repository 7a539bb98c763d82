// Which object a window point hits: the whole drawing with its single selection tried first, one
// object by its kind, and the routes of flows and process-layer pipes.
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_hits.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "tests/diagram/diagram_fixture.h"
#include "tests/diagram/seam_recorder.h"

#include <memory>

namespace {

// A drawing of a few objects (model units, v before h):
//   a stock at (200, 200) with a cloud over its right edge, two converters left and right of it
//   joined by a connector that crosses the stock, a flow whose route turns three times, a text
//   block, and a picture frame holding a second stock.
class Hits : public DiagramTest {
public:
    SInt16 stock = -1, cloud = -1, left = -1, right = -1, connector = -1, flow = -1, text = -1, frame = -1,
           inner = -1;
    std::unique_ptr<Seam_Recorder> seams;

    void SetUp() override
    {
        DiagramTest::SetUp();
        seams = std::make_unique<Seam_Recorder>();
        stock = add_entity('s', 200, 200, "Stock");
        cloud = add('d', 210, 216);
        left = add_entity('c', 200, 60, "Left");
        right = add_entity('c', 200, 340, "Right");
        connector = connect(right, left);
        flow = add_entity('f', 340, 250, "Flow");
        set_points(flow, {{300, 100}, {300, 250}, {380, 250}, {380, 420}});
        text = add('t', 500, 100);
        rec(text).text_option = 1;
        frame = add('H', 600, 500);
        rec(frame).frame = Rect{600, 500, 800, 800};
        inner = add_entity('s', 700, 650, "Inner");
        // Routes and arcs are filed once they are laid out, as the tools do.
        for (SInt16 o : {connector, flow, frame})
            grid_move_object(o);
        for (SInt16 o : {connector, flow})
            grid_insert_object(o);
    }
    void TearDown() override
    {
        seams.reset();
        DiagramTest::TearDown();
    }
    void select(SInt16 o)
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                rec(i).selection_state = 0;
        specs().selection_count = o >= 0 ? 1 : 0;
        specs().last_selected = o;
        if (o >= 0)
            rec(o).selection_state = 1;
    }
    Point at(SInt16 v, SInt16 h) { return model_to_window_point(Point{v, h}); }
};

struct Hit_Case {
    const char *what;
    const char *selected;           // the object selected first, "" none
    SInt16 v, h;                    // model point
    const char *at_42, *at_43, *at_128; // the object hit, "" none
};

TEST_F(Hits, TheDrawingAnswersTheObjectMeant)
{
    const Hit_Case cases[] = {
        {"the stock's body", "", 215, 185, "stock", "stock", "stock"},
        {"a connector over the selected stock", "stock", 200, 190, "connector", "connector", "connector"},
        {"the middle of the selected converter its connector leaves", "right", 200, 340, "right", "right", "right"},
        {"the middle of a converter its connector leaves", "", 200, 340, "right", "right", "right"},
        {"the connector beside the selected converter", "right", 200, 320, "connector", "connector", "connector"},
        {"the cloud over the selected stock", "stock", 215, 218, "cloud", "cloud", "cloud"},
        {"a route point of the selected flow", "flow", 380, 420, "", "flow", "flow"},
        {"a route point of a flow not selected", "", 380, 420, "", "flow", "flow"},
        {"the middle of a long segment", "flow", 380, 340, "", "", ""},
        {"the border band of a picture frame", "", 605, 650, "frame", "frame", "frame"},
        {"inside a picture frame", "", 700, 600, "", "", ""},
        {"a stock inside a picture frame", "", 700, 650, "inner", "inner", "inner"},
        {"inside the selected picture frame", "frame", 700, 652, "inner", "inner", "inner"},
        {"the border of the selected picture frame", "frame", 798, 700, "frame", "frame", "frame"},
        {"empty paper", "", 100, 700, "", "", ""},
    };
    auto named = [&](const char *name) -> SInt16 {
        std::string n = name;
        return n == "stock" ? stock : n == "cloud" ? cloud : n == "connector" ? connector : n == "flow" ? flow
             : n == "frame" ? frame : n == "right" ? right : n == "inner" ? inner : n == "text" ? text : SInt16(-1);
    };
    for (const Hit_Case &c : cases) {
        for (SInt16 zoom : {SInt16(42), SInt16(43), SInt16(128)}) {
            SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
            specs().zoom = zoom;
            set_diagram_font();
            select(named(c.selected));
            const char *expected = zoom == 42 ? c.at_42 : zoom == 43 ? c.at_43 : c.at_128;
            EXPECT_EQ(hit_test_objects(at(c.v, c.h), true, true), named(expected));
        }
    }
}

TEST_F(Hits, LayersHiddenObjectsAndNames)
{
    Point on_stock = at(215, 185);
    rec(stock).story_shown = 0;
    EXPECT_EQ(hit_test_object(on_stock, stock, false), -1) << "a hidden object";
    set_node_drag_hits(true);
    EXPECT_EQ(hit_test_object(on_stock, stock, false), stock) << "while a process node is dragged";
    set_node_drag_hits(false);
    rec(stock).story_shown = 1;

    expand_containers(true);
    EXPECT_EQ(hit_test_object(on_stock, stock, false), -1) << "outside containers while they are expanded";
    SInt16 box = add_entity('A', 100, 500, "Box");
    rec(box).flag_word = 1;
    EXPECT_EQ(hit_test_object(at(100, 500), box, false), box) << "containers are always hit";
    expand_containers(false);

    Rect name = object_name_rect(stock);
    Point on_name{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)};
    ASSERT_FALSE(EmptyRect(&name));
    EXPECT_EQ(hit_test_object(on_name, stock, true), stock);
    EXPECT_EQ(hit_test_object(on_name, stock, false), -1);
    show_labels(false);
    EXPECT_EQ(hit_test_object(on_name, stock, true), -1) << "names below 3 pixels are not hit";

    EXPECT_EQ(hit_test_object(on_stock, -1, true), -1);
    EXPECT_EQ(hit_test_object(on_stock, 900, true), -1);
    EXPECT_FALSE(hit_test_pipe(on_stock, 900));
    EXPECT_EQ(pipe_point_at(900, on_stock), -1);
}

TEST_F(Hits, LinkedDevicesAreNeverHitThemselves)
{
    device_geometry().device_frame_rect = [](SInt16 o, SInt16 width, SInt16 height) {
        Point w = model_to_window_point(object_location(o));
        return Rect{w.v, w.h, SInt16(w.v + height), SInt16(w.h + width)};
    };
    SInt16 slider = add('J', 400, 600);
    Rect r = object_rect_with_label(slider);
    ASSERT_FALSE(EmptyRect(&r));
    Point on{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    EXPECT_EQ(hit_test_object(on, slider, false), slider);
    seams->linked_device = stock;
    EXPECT_EQ(hit_test_object(on, slider, false), -1);
}

TEST_F(Hits, RoutesOfFlowsAndProcessPipes)
{
    // A model flow's route is hit only near its points.
    EXPECT_TRUE(hit_test_pipe(at(300, 102), flow));
    EXPECT_FALSE(hit_test_pipe(at(300, 175), flow));
    EXPECT_EQ(pipe_point_at(flow, at(381, 251)), 2);
    EXPECT_EQ(pipe_point_at(flow, at(300, 175)), -1);

    // A process-layer pipe's segment is hit along its length, the tolerance reaching past both
    // ends; one going left from (100, 400) to (100, 200):
    SInt16 pipe = add('F', 100, 300);
    set_points(pipe, {{100, 400}, {100, 200}});
    SInt16 t = pipe_hit_tolerance();
    EXPECT_TRUE(hit_test_pipe(at(100, 300), pipe));
    // (Rectangles hold their top and left edges, not their bottom and right ones.)
    EXPECT_TRUE(hit_test_pipe(at(SInt16(100 + t - 1), 300), pipe));
    EXPECT_FALSE(hit_test_pipe(at(SInt16(100 + t), 300), pipe));
    EXPECT_TRUE(hit_test_pipe(at(100, SInt16(400 + t - 1)), pipe));
    EXPECT_FALSE(hit_test_pipe(at(100, SInt16(400 + t)), pipe));
    EXPECT_TRUE(hit_test_pipe(at(100, SInt16(200 - t)), pipe));
    EXPECT_FALSE(hit_test_pipe(at(100, SInt16(200 - t - 1)), pipe));
    // A segment without a direction (both ends in one place) is skipped without an alert.
    set_points(pipe, {{100, 400}, {100, 400}, {100, 200}});
    EXPECT_TRUE(hit_test_pipe(at(100, 300), pipe));
    EXPECT_TRUE(shell.alerts.empty());
    rec(pipe).story_shown = 0;
    EXPECT_FALSE(hit_test_pipe(at(100, 300), pipe));
}

TEST_F(Hits, TextBlocksTakeClicksOnTheirBorderAndText)
{
    rec(text).frame = Rect{500, 100, 600, 400};
    Rect text_rect = tblock_text_rect(text);
    EXPECT_RECT(text_rect, 505, 130, 595, 420);
    EXPECT_EQ(hit_test_object(at(550, 250), text, false), text) << "in the text";
    Rect bounds = object_bounds(text);
    EXPECT_EQ(hit_test_object(Point{SInt16(bounds.top + 1), SInt16(bounds.left + 1)}, text, false), text)
        << "the border band";
    rec(text).text_option = 3; // a wide frame: its blank inside lies between frame and margin
    RgnHandle live = tblock_hit_region(text, bounds);
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(PtInRgn(at(501, 250), live)) << "within 9 of the frame";
    DisposeRgn(live);
    rec(text).has_scroll_bar = 1;
    Rect bar = tblock_scroll_bar_rect(text);
    EXPECT_RECT(bar, 500, 409, 600, 425);
    EXPECT_EQ(hit_test_object(Point{550, 417}, text, false), text) << "the scroll bar";
}

} // namespace
