// Editing the drawing with the pointer and the tools: selecting a sector's or a container's
// contents as a group and dropping them again, dragging the selection with what hangs on it,
// placing and erasing with the tools, and editing pipe routes. Input is scripted through the test
// driver and checked on the model.
#include "diagram/containers/container_access.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/tools/connectors.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/object_moves.h"
#include "diagram/editing/object_drag.h"
#include "diagram/containers/flow_binding.h"
#include "dialogs/definition/entity_inputs.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/flow/flow_join.h"
#include "engine/compiler/compiler.h"
#include "engine/units/units.h"
#include "shell/windows/drawing_window.h"
#include "diagram/editing/route_editing.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/frames/sector_selection.h"
#include "diagram/tools/tool_placement.h"
#include "diagram/tools/tools.h"
#include "diagram/clipboard/undo_delete.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/object_grid.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <cmath>

namespace {

// Fixture for the pointer tests. It draws into an offscreen world instead of a window, installs a
// shared text-edit record and opens a scripted input session. Tests place objects straight into
// the model, call regrid, run one editing call or a scripted gesture, and then read the object
// records, entities and links to see what changed.
class Pointer_Editing : public DiagramTest {
public:
    GWorldPtr world = nullptr;
    // The port that was current before the test. TearDown makes it current again once the
    // offscreen world, which was the current port until then, is gone.
    GrafPtr saved = nullptr;
    TEHandle editor = nullptr;

    void SetUp() override
    {
        // The base fixture comes first because the model and preferences used below belong to it;
        // TearDown undoes the steps in roughly the opposite order and ends with the base.
        DiagramTest::SetUp();
        start_test_session();
        GetPort(&saved);
        // Rect is top, left, bottom, right, so the world is 800 high and 1000 wide. That leaves
        // room for the 700 by 900 window content which the derived fixture reports.
        Rect r{0, 0, 800, 1000};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        Rect none{0, 0, 0, 0};
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = kPrefNoProcessFrames;
        show_labels(false);
    }
    void TearDown() override
    {
        // The shared pointer is cleared before the record is disposed, so nothing can reach a
        // freed text-edit record through it.
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        // Likewise the diagram lets go of the port before the world behind it is disposed.
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        end_test_session();
        DiagramTest::TearDown();
    }
    // Point takes the vertical coordinate first, here and in every literal of these tests, so
    // sector_at(100, 300) would lie 100 down and 300 across.
    SInt16 sector_at(SInt16 v, SInt16 h) { return create_diagram_entity('g', Point{v, h}, kNoIndex, false); }
    // Enters the existing objects into the grid again at their present places. Tests write
    // locations, frames and flags directly into the records, which does not touch the grid, so
    // they call this before code that looks objects up by position. Free slots below
    // object_slot_end are skipped.
    void regrid()
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
};

// --- Group selection ---

TEST_F(Pointer_Editing, SectorContentsAreSelectedAsAGroupAndDroppedAgainDirectSelectionsKept)
{
    const SInt16 sector = sector_at(100, 100); // frame (100, 100, 250, 400)
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    const SInt16 direct = add_entity('c', 200, 300, "rate");
    const SInt16 outside = add_entity('s', 500, 600, "outside");
    const SInt16 cloud = add('d', 220, 150); // a cloud only when carried
    const SInt16 text = add('t', 0, 0);
    // The block's top edge at 95 lies above the sector's top at 100, so the plain frame sticks
    // out. Inset by 8 it becomes (103, 158, 142, 252), which is inside (100, 100, 250, 400).
    rec(text).frame = Rect{95, 150, 150, 260}; // within the frame once inset by 8
    regrid();
    set_sector_holds_contents(sector);
    rec(sector).flag_word |= kFrameOpen;
    // The cloud stands at (220, 150), well inside the frame, so clearing this bit is what must
    // keep it out of the group. The cast brings the complement, an int, back to the width of the
    // flag word.
    rec(cloud).flag_word &= SInt16(~kMemberCarried);
    // Selected by itself before the sector is used, so it already has the edit mark when the group
    // is taken. The later drop has to tell this selection from those made through the sector.
    select_object(direct);
    ASSERT_TRUE(rec(direct).selection_state & kEditMark);

    select_sector_contents(sector);
    EXPECT_TRUE(object_selected(inside));
    EXPECT_EQ(rec(inside).selection_state & kEditMark, 0) << "taken as the sector's contents";
    EXPECT_TRUE(object_selected(text)) << "a carried text block inside the frame";
    EXPECT_FALSE(object_selected(cloud)) << "a cloud that is not carried stays out";
    EXPECT_FALSE(object_selected(outside));
    EXPECT_FALSE(object_selected(sector)) << "the sector itself is not selected";
    // The three are the stock inside, the text block, and the converter selected beforehand, which
    // must not be counted twice although it also lies in the sector.
    EXPECT_EQ(selected_count(), 3);

    deselect_all_but_sectors();
    EXPECT_FALSE(object_selected(inside));
    EXPECT_FALSE(object_selected(text));
    EXPECT_TRUE(object_selected(direct)) << "a direct selection survives";
    EXPECT_EQ(selected_count(), 1);
}

TEST_F(Pointer_Editing, ASectorThatDoesNotHoldItsContentsSelectsNothing)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    regrid();
    // The contents are assigned to the sector, but set_sector_holds_contents is not called as in
    // the test above. A stock lying in the frame is therefore not enough to be selected with it.
    assign_sector_contents(sector);
    select_sector_contents(sector);
    EXPECT_FALSE(object_selected(inside));
    EXPECT_EQ(selected_count(), 0);
}

TEST_F(Pointer_Editing, AContainerInASectorIsListedAndSelectedWithItsMembers)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 box = add_entity('A', 170, 200, "Group");
    rec(box).flag_word |= kCompressedBit;
    // The member stands at (600, 700), far outside the sector's frame. It can join the selection
    // only through its container, so this shows that membership is followed, not position.
    const SInt16 member = add_entity('s', 600, 700, "far");
    ASSERT_TRUE(container_add_member(member, box));
    regrid();
    set_sector_holds_contents(sector);
    rec(sector).flag_word |= kFrameOpen; // a closed sector would cover the container's name
    // The move lists outlive a single test, so entries left from elsewhere would spoil the size
    // check below. They are emptied again at the end for the same reason.
    move_lists().containers.clear();
    select_sector_contents(sector);
    // The whole mask is compared, not just tested for nonzero, so the check also holds the code to
    // setting all bits if the mask has more than one.
    EXPECT_EQ(rec(box).selection_state & kContainerChosen, kContainerChosen);
    EXPECT_TRUE(object_selected(member));
    ASSERT_EQ(move_lists().containers.size(), 1u);
    EXPECT_EQ(move_lists().containers[0], box);

    // Set by hand so that the return to 0 after the deselection is a visible change and not merely
    // the starting value.
    rec(member).story_shown = 1;
    deselect_container_members(box);
    EXPECT_FALSE(object_selected(member));
    EXPECT_EQ(rec(member).story_shown, 0) << "a member of a closed container is hidden again";
    EXPECT_TRUE(object_selected(box));
    move_lists().containers.clear();
}

// Sector membership is recorded in three places: the entity's sector, the object's source_index
// and a flag bit. The test fills all three by hand and expects one release call to clear them
// together; a value left in one of them would still tie the flow to the sector.
TEST_F(Pointer_Editing, AFlowLeavingItsSectorKeepsNoSectorWord)
{
    const SInt16 sector = sector_at(100, 100);
    const SInt16 flow = add_entity('f', 170, 200, "Flow");
    (**entity_at(entity_of(flow))).sector = sector;
    rec(flow).source_index = sector;
    rec(flow).flag_word |= kMemberLeftSector;
    release_object_sector(flow);
    EXPECT_EQ((**entity_at(entity_of(flow))).sector, -1);
    EXPECT_EQ(rec(flow).source_index, -1);
    EXPECT_EQ(rec(flow).flag_word & kMemberLeftSector, 0);
}

TEST_F(Pointer_Editing, SelectAndEditMakesTheObjectTheEditedOne)
{
    const SInt16 stock = add_entity('s', 170, 200, "Stock");
    const SInt16 cloud = add('d', 300, 300);
    select_and_edit_object(stock);
    // Compared for equality, not by mask, so any additional selection bit would fail here as well.
    EXPECT_EQ(rec(stock).selection_state, kSelectBit | kEditMark);
    EXPECT_EQ(active_object(), stock);
    EXPECT_EQ(single_selection(), stock);
    select_and_edit_object(stock); // already selected: nothing
    EXPECT_EQ(selected_count(), 1);
    // Adds to the selection instead of replacing it, which makes the count 2. With two objects
    // selected there is no single selection, and the answer is -1 even though one of them was
    // selected first.
    select_and_edit_object(cloud, false);
    EXPECT_EQ(selected_count(), 2);
    EXPECT_EQ(single_selection(), -1);
}

// --- The drag of the selection and the stock dropped on a cloud ---

// A stock, and a flow between two clouds to its right.
class Drops : public Pointer_Editing {
public:
    SInt16 stock = -1, flow = -1, cloud_in = -1, cloud_out = -1;
    // Static because the lambda below captures nothing and so cannot reach a member of the fixture
    // object.
    static inline Rect content{0, 0, 700, 900};

    void SetUp() override
    {
        Pointer_Editing::SetUp();
        // Without a real window these two hooks supply what the drag asks of it: the visible
        // content rectangle and how far the drawing extends.
        diagram_window().content_rect = [](Rect *r) {
            *r = content;
            return true;
        };
        diagram_window().drawing_limit = [] { return Point{600, 800}; };
        // The flow binding calls the join step through this hook. It is global state, so TearDown
        // resets it and tests outside this fixture do not inherit it.
        flow_binding_hooks().stock_joined_flow = stock_joined_flow;
        stock = add_entity('s', 100, 100, "Stock");
        flow = add_entity('f', 100, 250, "Flow");
        // The route runs across from 180 to 320 with the valve at its middle, 250. The clouds are
        // centred 10 beyond its two ends, at 170 and 330.
        set_points(flow, {{100, 180}, {100, 320}});
        cloud_in = add('d', 100, 170);
        cloud_out = add('d', 100, 330);
        // For a cloud, entity_index holds the object number of its flow, not an entity number, and
        // source_index tells which end it sits on: 0 for the start, 1 for the end. Reversing a
        // flow swaps these values.
        rec(cloud_in).entity_index = flow;
        rec(cloud_in).source_index = 0;
        rec(cloud_out).entity_index = flow;
        rec(cloud_out).source_index = 1;
        // The attachment is recorded in a list besides the two fields above; both have to agree
        // for the cloud to count as hanging on the flow.
        svc_attach_list_add(cloud_in, flow);
        svc_attach_list_add(cloud_out, flow);
        regrid();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion may leave scripted events queued, and the next
        // test would read them as its own input.
        FlushEvents(everyEvent, 0);
        reset_flow_binding_hooks();
        Pointer_Editing::TearDown();
    }
    // Scripted presses are given in window coordinates while objects are stored in model
    // coordinates, so the tests convert at this point.
    Point at(SInt16 o) { return model_to_window_point(object_location(o)); }
    // A press on the object, the mouse moved to `to` and released there, through the drag loop.
    void drag(SInt16 object, Point to)
    {
        const Point from = at(object);
        // The whole gesture is posted before the drag starts, because drag_selection runs its own
        // loop and returns only when the drag is over.
        post_drag(from, to, 6, 0);
        EventRecord down{};
        // The press is taken off the queue here, as an event loop would do, and handed over. The
        // drag loop then finds just the movement and the release.
        ASSERT_TRUE(GetNextEvent(mDownMask, &down));
        drag_selection(object, from, &down);
        FlushEvents(everyEvent, 0);
    }
    // Makes a unit whose single factor is its own name and puts it in the unit registry. The
    // registry owns the result, so tests may compare the handles but must take them out of the
    // entities before the library is disposed.
    static Handle units(const char *name)
    {
        Unit_Handle u = new_unit_record(name, "");
        add_unit_factor(u, false, name);
        return Handle(intern_unit(u));
    }
};

TEST_F(Drops, AStockDroppedOnTheEndCloudBecomesTheSinkWithTheKindTheConnectionGives)
{
    const SInt16 s = entity_of(stock), f = entity_of(flow);
    select_object(stock);
    drag(stock, at(cloud_out));
    EXPECT_FALSE(object_exists(cloud_out));
    EXPECT_EQ(first_out_link(f), s);
    // A connection is kept on both entities, as an out-link of the flow and an in-link of the
    // stock. Checking one side alone would miss a half-made connection.
    EXPECT_EQ(first_in_link(s), f);
    // The expected kind is worked out by the same function the program uses, with -1 for the
    // missing source, because the flow still begins at a cloud.
    EXPECT_EQ(entity_kind(f), pipe_flow_kind(-1, f, s));
}

TEST_F(Drops, ACancelledDragMovesNothingAndConnectsNothing)
{
    const SInt16 f = entity_of(flow);
    const Point was = object_location(stock);
    select_object(stock);
    // Dragged over the cloud, then released where the drag is given up.
    const Point from = at(stock);
    post_mouse_down(from);
    // The events are posted one by one because post_drag would release at its target. Passing over
    // the cloud first gives the drag a possible drop, which the cancellation must then discard.
    post_mouse_move(at(cloud_out));
    post_mouse_move(Point{32767, 32767});
    post_mouse_up(Point{32767, 32767});
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    drag_selection(stock, from, &down);
    EXPECT_TRUE(object_exists(cloud_out)) << "the cloud stays";
    EXPECT_EQ(count_out_links(f), 0);
    EXPECT_EQ(object_location(stock).h, was.h);
    EXPECT_EQ(object_location(stock).v, was.v);
}

TEST_F(Drops, TheFlowTakesTheStocksUnitsPerTimeUnlessItWasDefinedAndTheStockIsItsSink)
{
    const SInt16 s = entity_of(stock), f = entity_of(flow);
    (**entity_at(s)).units = units("people");
    Handle own = units("widgets");
    (**entity_at(f)).units = own;
    (**entity_at(f)).defined = 1;
    // Calls the drop directly, without a drag, because only its effect on the units matters here.
    // The stock becomes the sink, and the flow already counts as defined.
    ASSERT_TRUE(drop_stock_on_cloud(stock, cloud_out));
    EXPECT_EQ((**entity_at(f)).units, own) << "a defined flow keeps its units at its sink";

    // An undefined flow that the stock drains takes the stock's units per time unit.
    const SInt16 other = add_entity('s', 300, 100, "Other");
    regrid();
    Handle goods = units("goods");
    (**entity_at(entity_of(other))).units = goods;
    (**entity_at(f)).defined = 0;
    ASSERT_TRUE(drop_stock_on_cloud(other, cloud_in));
    Handle taken = (**entity_at(f)).units;
    // The flow still holds its earlier units before this second drop, so three outcomes are ruled
    // out: the units were left alone, were cleared, or were copied from the stock without the
    // division by time.
    EXPECT_NE(taken, own);
    EXPECT_NE(taken, nullptr);
    EXPECT_NE(taken, goods) << "per time unit, not the stock's own";
    // The units are the registry's: the entities let go of them before the model goes.
    for (SInt16 e : {s, f, entity_of(other)})
        (**entity_at(e)).units = nullptr;
    // The order matters: the entities drop their handles first, then the document's units are
    // purged, and the library itself goes last.
    purge_document_units();
    dispose_unit_library();
}

TEST_F(Drops, AConveyorsOutflowTakesItsTransitTimeAsConstant)
{
    const SInt16 conveyor = add_entity('l', 300, 100, "Belt");
    regrid();
    const SInt16 c = entity_of(conveyor), f = entity_of(flow);
    (**entity_at(c)).stock_params[kParamTransitTime] = 4;
    // The flow starts with the constant 1, so the text \"4\" at the end can only have come from
    // the conveyor's transit time.
    set_entity_constant_equation(f, 1);
    ASSERT_TRUE(drop_stock_on_cloud(conveyor, cloud_in));
    EXPECT_EQ(entity_equation_text(f), "4");
}

// --- Route rules ---

// One case per clause of the route rules. Routes run in model units; the start box is a stock at
// (100, 100) (half sizes 22 by 17), the end box one at (100, 400) or below it.
TEST(Route_Rules, EachClauseKeepsThePointWhereTheRulesSay)
{
    // One proposed move of a route point: the route before it, the index i of the point, the
    // arguments passed on to the rules, the centre of the end box, the place asked for and the
    // place expected.
    struct Case {
        const char *what;
        std::vector<Point> route;
        SInt16 i, mode;
        bool start_fixed, end_fixed;
        Point end_centre;
        Point in, out;
    };
    // With half sizes 22 and 17 this box spans 83 to 117 down and 378 to 422 across, and the start
    // box spans 83 to 117 down and 78 to 122 across. Limits such as 117, 122 and 378 in the cases
    // below are these sides.
    const Point right_stock{100, 400}, low_stock{300, 400};
    const std::vector<Point> four{{100, 122}, {100, 200}, {200, 200}, {200, 378}}; // right, down, right
    const std::vector<Point> three{{100, 122}, {100, 400}, {283, 400}};             // right, down
    const std::vector<Point> two{{100, 122}, {100, 378}};                           // right
    // The results follow from the box sides and a spacing of 10. In the first case 105 is 5 from
    // the neighbour at 100 and is pushed to 110; from 95 it goes to 90 instead. In the third, the
    // next segment must keep 10 before 378, so 375 becomes 368. For the end box at (300, 400), the
    // top side lies at 300 - 17 = 283 and its right corner at 400 + 22 = 422.
    const Case cases[] = {
        {"spacing: stops 10 from the neighbour", four, 2, 1, true, true, right_stock, {105, 200}, {110, 200}},
        {"spacing: 5 past it lands 10 beyond", four, 2, 1, true, true, right_stock, {95, 200}, {90, 200}},
        {"spacing: the segment beyond stays 10 long", four, 1, 1, true, true, right_stock, {100, 375}, {100, 368}},
        {"start clearance: 10 right of the start side", four, 1, 1, true, true, right_stock, {100, 125}, {100, 132}},
        {"end clearance: 10 left of the end side", four, 2, 2, true, true, right_stock, {110, 372}, {110, 368}},
        {"next to the start: kept on the start's side", four, 1, 1, true, true, right_stock, {150, 180}, {117, 180}},
        {"next to the start: free when not fixed", four, 1, 1, false, true, right_stock, {150, 180}, {150, 180}},
        {"three points: also on the end's top side", three, 1, 1, true, true, low_stock, {100, 450}, {100, 422}},
        {"next to the end: on the end's side", four, 2, 1, true, true, right_stock, {200, 300}, {117, 300}},
        {"last point: onto the end side, within 17 of its centre", four, 3, 0, true, true, right_stock, {240, 360}, {117, 378}},
        {"last point: the top side slides 22 either way", three, 2, 0, true, true, low_stock, {250, 440}, {283, 422}},
        {"first point: onto the start side", four, 0, 0, true, true, right_stock, {60, 140}, {83, 122}},
        {"two points: both sides hold the point", two, 1, 0, true, true, right_stock, {130, 378}, {117, 378}},
    };
    for (const Case &c : cases) {
        Route_Anchors a;
        // Box_Size takes the horizontal half first, the reverse of Point's order: 22 across and 17
        // down.
        a.start_half = Box_Size{22, 17};
        a.end_half = Box_Size{22, 17};
        a.start = Point{100, 122};
        const SInt16 last = route_segment_direction(c.route.data(), SInt16(c.route.size()), SInt16(c.route.size() - 1));
        // The end anchor is the middle of the side which the last segment meets. Direction 1 is a
        // segment running right, which meets the left side: for (100, 400) that is (100, 378).
        // Otherwise the route comes from above and meets the top side: for (300, 400) that is
        // (283, 400).
        a.end = last == 1 ? Point{c.end_centre.v, SInt16(c.end_centre.h - 22)}
                          : Point{SInt16(c.end_centre.v - 17), c.end_centre.h};
        // The rules change the point in place, so they get a copy and the table stays constant.
        Point p = c.in;
        constrain_route_point(c.route, c.i, c.mode, c.start_fixed, c.end_fixed, a, &p);
        EXPECT_EQ(p.v, c.out.v) << c.what;
        EXPECT_EQ(p.h, c.out.h) << c.what;
    }
}

// --- Dragging, nudging, tidying and reversing routes ---

// A flow from a stock at (100, 100) to a stock at (100, 400), or from a cloud.
class Routes : public Drops {
public:
    SInt16 left = -1, right = -1, pipe = -1;
    // Builds two linked stocks with a straight pipe between their facing sides. At the default
    // height it lies on top of the stock and flow from the base fixture, which does no harm where
    // calls name the object; a test that finds its object by a click passes another v.
    void make_stock_flow(SInt16 v = 100)
    {
        left = add_entity('s', v, 100, "Left");
        right = add_entity('s', v, 400, "Right");
        pipe = add_entity('f', v, 250, "Between");
        // The ends touch the stocks' sides: 100 + 22 = 122 on the left stock and 400 - 22 = 378 on
        // the right one.
        set_points(pipe, {{v, 122}, {v, 378}});
        const SInt16 f = entity_of(pipe), a = entity_of(left), b = entity_of(right);
        // Each connection is entered twice, once on the flow and once on the stock. Code that
        // starts from a stock and code that starts from the flow must find the same connection.
        add_in_link(f, a);
        add_out_link(a, f);
        add_out_link(f, b);
        add_in_link(b, f);
        regrid();
    }
    // Returns a fresh copy of the route, so a test can keep one from before an edit and compare
    // it; a copy does not follow later changes and has to be read again.
    std::vector<Point> route(SInt16 object)
    {
        Pipe_Geometry g{};
        get_pipe_geometry(object, &g);
        return route_point_list(g);
    }
    // A held press at a window point, the mouse moved to `to` and released, given to the route drag.
    void press_pipe(SInt16 object, Point from, Point to)
    {
        post_drag(from, to, 4, 0);
        EventRecord down{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &down));
        Point at = from;
        drag_pipe_segment(object, &at, false);
        FlushEvents(everyEvent, 0);
    }
};

TEST_F(Routes, TheValveOfAStraightFlowMovesItWithinTheFacingSides)
{
    make_stock_flow();
    select_object(pipe);
    const Point valve = model_to_window_point(object_location(pipe));
    press_pipe(pipe, valve, Point{SInt16(valve.v + 10), valve.h});
    std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].v, 110);
    EXPECT_EQ(r[1].v, 110) << "the whole pipe moved down";
    EXPECT_EQ(r[1].h, 378);
    // The press begins at the valve's new place, but the target is 80 below its first one, at
    // model height 180. The stocks reach down to 100 + 17 = 117, and the pipe stops there.
    press_pipe(pipe, model_to_window_point(object_location(pipe)), Point{SInt16(valve.v + 80), valve.h});
    r = route(pipe);
    EXPECT_EQ(r[0].v, 117) << "never past the stocks' corners";
}

TEST_F(Routes, APointIsGrabbedFromZoom43)
{
    make_stock_flow();
    // The valve's straight pipe is replaced by one with a step in it. The corner at index 2, (160,
    // 250), shares its horizontal position with index 1, since a vertical segment joins them.
    set_points(pipe, {{100, 122}, {100, 250}, {160, 250}, {160, 300}, {100, 300}, {100, 378}});
    select_object(pipe);
    specs().zoom = 42;
    Point corner = model_to_window_point(Point{160, 250});
    press_pipe(pipe, corner, Point{SInt16(corner.v), SInt16(corner.h - 20)});
    EXPECT_EQ(route(pipe)[2].h, 250) << "at zoom 42 nothing moves";
    specs().zoom = 43;
    // The same model point lies elsewhere in the window once the zoom has changed, so it is
    // converted again.
    corner = model_to_window_point(Point{160, 250});
    press_pipe(pipe, corner, Point{SInt16(corner.v), SInt16(corner.h - 10)});
    const std::vector<Point> r = route(pipe);
    // Only the direction is checked, because 10 window units are not 10 model units at this zoom.
    EXPECT_LT(r[2].h, 250) << "at zoom 43 the point follows";
    EXPECT_EQ(r[1].h, r[2].h) << "its neighbour follows across";
}

TEST_F(Routes, TheValveCarriesTheCloudAtTheEndOfItsSegment)
{
    // Down out of the stock, then right into a cloud: the valve sits on the last segment.
    left = add_entity('s', 100, 100, "Left");
    pipe = add_entity('f', 200, 175, "Out");
    // The pipe leaves the stock's bottom side at 100 + 17 = 117 and turns at (200, 100). Its last
    // segment runs from 100 to 250 across, with the valve at the middle, 175. Moving that segment
    // down by 30 lengthens the first one, and both of its own points go from 200 to 230.
    set_points(pipe, {{117, 100}, {200, 100}, {200, 250}});
    const SInt16 cloud = add('d', 200, 258);
    rec(cloud).entity_index = pipe;
    rec(cloud).source_index = 1;
    svc_attach_list_add(cloud, pipe);
    add_in_link(entity_of(pipe), entity_of(left));
    add_out_link(entity_of(left), entity_of(pipe));
    regrid();
    select_object(pipe);
    const Point valve = model_to_window_point(object_location(pipe));
    press_pipe(pipe, valve, Point{SInt16(valve.v + 30), valve.h});
    const std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].v, 230);
    EXPECT_EQ(r[2].v, 230);
    EXPECT_EQ(object_location(cloud).v, 230) << "the cloud came along";
    EXPECT_EQ(rec(cloud).story_shown, 1) << "shown again at the end";
}

TEST_F(Routes, ArrowKeysMoveTheValveSegmentAcrossNeverAlong)
{
    make_stock_flow();
    select_object(pipe);
    // The pipe is horizontal, so this key points along the segment and is ignored: moving that way
    // would shift the pipe's ends off the stocks' sides.
    nudge_pipe_segment(pipe, 29, false); // right, along the valve's segment
    EXPECT_EQ(route(pipe)[1].h, 378);
    EXPECT_EQ(route(pipe)[1].v, 100);
    nudge_pipe_segment(pipe, 31, false); // down, across it
    EXPECT_EQ(route(pipe)[0].v, 101);
    EXPECT_EQ(route(pipe)[1].v, 101);
    // The segment is at 101 after the single step, so the large step takes it to 111.
    nudge_pipe_segment(pipe, 31, true);
    EXPECT_EQ(route(pipe)[1].v, 111) << "10 with the large step";
}

TEST_F(Routes, TidyingMakesAnLOfTwoPointsAndTwoOfThree)
{
    make_stock_flow();
    // The right stock now spans 233 to 267 down and the left one 83 to 117. No horizontal line
    // touches both, so a straight pipe is impossible and a corner is needed.
    rec(right).location = Point{250, 400}; // no longer facing the left stock
    regrid();
    normalize_pipe_route(pipe, 1);
    std::vector<Point> r = route(pipe);
    ASSERT_EQ(r.size(), 3u) << "an L";
    EXPECT_EQ(r[2].v, 233) << "ends on the top side of the moved stock";
    EXPECT_EQ(r[1].v, 100);

    // Facing again: the three points become a straight line.
    rec(right).location = Point{105, 400};
    regrid();
    set_points(pipe, {{100, 122}, {100, 250}, {105, 250}});
    // With the right stock at 105 its sides span 88 to 122, which overlaps the left stock's 83 to
    // 117. A straight line fits again, and the middle point can be removed.
    simplify_pipe_route(pipe, 1);
    r = route(pipe);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].v, r[1].v) << "the horizontal segment remains";
}

TEST_F(Routes, TidyingEndsForWhatIsNoPipe)
{
    // True is the answer that ends the tidying, so an object which is not a pipe, or no object at
    // all, leaves nothing to repeat.
    EXPECT_TRUE(simplify_pipe_route(stock, 1));
    EXPECT_TRUE(simplify_pipe_route(-1, 0));
    normalize_pipe_route(stock, 0); // nothing happens
}

TEST_F(Routes, AReversedFlowSwapsItsCloudsAndLinks)
{
    const SInt16 f = entity_of(flow), s = entity_of(stock);
    ASSERT_TRUE(drop_stock_on_cloud(stock, cloud_in)); // the stock drains the flow
    const std::vector<Point> before = route(flow);
    // The route's points, the links on both entities and the cloud's end number all have to be
    // turned round together; the checks below take them in turn.
    reverse_flow(flow);
    const std::vector<Point> after = route(flow);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front().h, before.back().h);
    EXPECT_EQ(first_out_link(f), s) << "the stock is now the sink";
    // The other end is a cloud, and a cloud is not a linked entity, so the flow has no source in
    // its links.
    EXPECT_EQ(first_in_link(f), -1);
    EXPECT_EQ(first_in_link(s), f);
    EXPECT_EQ(count_out_links(s), 0);
    EXPECT_EQ(rec(cloud_out).source_index, 0) << "the end cloud now starts the flow";
}

TEST_F(Routes, ACommandClickOnTheArrowEndReversesTheFlowAndReleasesItsProcessTwin)
{
    make_stock_flow(400); // left -> pipe -> right, clear of the fixture's flow
    const SInt16 f = entity_of(pipe);
    // Its twin in the process layer hangs on the flow alone.
    Drawing_Handle process = process_layer_drawing(model);
    // Objects are created in whichever drawing is on top of the stack. The process layer is pushed
    // so that the twin is made there, and popped before the pipe's record is changed, because
    // object numbers belong to one drawing.
    ASSERT_TRUE(push_drawing_model(process));
    const SInt16 twin = add('F', 400, 250);
    svc_attach_list_add(pipe, twin);
    pop_drawing_model();
    rec(pipe).partner = twin;
    current_parts().model = model;

    EventRecord plain{};
    plain.what = mouseDown;
    plain.when = TickCount();
    const Point valve = model_to_window_point(object_location(pipe));
    // The plain click comes first to show that the place alone does not reverse the flow: the
    // second click is on the same point and differs only in the modifier and the time.
    diagram_mouse_down(valve, &plain);
    EXPECT_EQ(first_in_link(f), entity_of(left)) << "a click without Command only selects";
    EventRecord command = plain;
    command.modifiers = cmdKey;
    command.when = plain.when + 100; // no double-click
    diagram_mouse_down(valve, &command);
    EXPECT_EQ(first_in_link(f), entity_of(right)) << "reversed: the right stock is the source";
    EXPECT_EQ(first_out_link(f), entity_of(left));
    // The route used to begin at the left stock's side, 122. Its first point is now the one at the
    // right stock, 378.
    EXPECT_EQ(route(pipe).front().h, 378);
    EXPECT_EQ(rec(pipe).partner, -1);
    // The twin's number means something only in the process layer, so that drawing is made current
    // again for the check.
    ASSERT_TRUE(push_drawing_model(process));
    EXPECT_FALSE(object_exists(twin)) << "a twin left with nothing attached goes";
    pop_drawing_model();
}

TEST_F(Routes, ReversalIsRefusedIntoAConveyorAndWithAUnitConversion)
{
    const SInt16 belt = add_entity('l', 100, 400, "Belt");
    regrid();
    const SInt16 f = entity_of(flow), b = entity_of(belt);
    ASSERT_TRUE(drop_stock_on_cloud(belt, cloud_out));
    (**entity_at(f)).kind = 'f';
    const std::vector<Point> before = route(flow);
    reverse_flow(flow);
    EXPECT_EQ(first_out_link(f), b) << "an 'f' into a conveyor keeps its direction";
    EXPECT_EQ(route(flow).front().h, before.front().h);

    (**entity_at(f)).kind = 'm';
    (**entity_at(f)).conversion_mode = 1;
    // The kind was changed from 'f' first, so the refusal here comes from the unit conversion and
    // not from the rule tested above.
    reverse_flow(flow);
    EXPECT_EQ(first_out_link(f), b) << "a flow with a unit conversion keeps its direction";
}

// --- Placing and erasing with the tools ---

class Placing : public Drops {
public:
    // A click (press and release) or a press held while the mouse goes to `to`.
    EventRecord click_at(Point where)
    {
        post_mouse_down(where);
        post_mouse_up(where);
        EventRecord down{};
        // EXPECT and not ASSERT, because the fatal form needs a function returning void and this
        // one returns the event.
        EXPECT_TRUE(GetNextEvent(mDownMask, &down));
        return down;
    }
    EventRecord hold_to(Point where, Point to)
    {
        post_drag(where, to, 12, 0);
        EventRecord down{};
        EXPECT_TRUE(GetNextEvent(mDownMask, &down));
        return down;
    }
};

TEST_F(Placing, AConverterClickedStaysWhereItWasPlacedAndAHeldOneIsDragged)
{
    const Point here = model_to_window_point(Point{300, 300});
    const SInt16 placed = place_converter(click_at(here), kToolConverter, false);
    FlushEvents(everyEvent, 0);
    // A negative number means nothing was placed. The assertion stops the test before that number
    // is used as an index into the records.
    ASSERT_GE(placed, 0);
    EXPECT_EQ(rec(placed).kind, 'c');
    EXPECT_EQ(object_location(placed).v, 300);
    EXPECT_EQ(object_location(placed).h, 300);
    EXPECT_TRUE(object_selected(placed));

    const Point there = model_to_window_point(Point{400, 300});
    // The mouse ends 60 to the right of the press, so if the object stayed at 300 across, the drag
    // did not take place. The test asks only for movement to the right, not for an exact distance.
    const SInt16 held = place_converter(hold_to(there, Point{there.v, SInt16(there.h + 60)}), kToolConverterE, false);
    FlushEvents(everyEvent, 0);
    ASSERT_GE(held, 0);
    EXPECT_EQ(rec(held).kind, 'E');
    EXPECT_GT(object_location(held).h, 300) << "held past the hold time, it followed the mouse";
}

TEST_F(Placing, AStockStandsAtLeast15FromTheLeftEdgeAndAConveyorHasOpenLimits)
{
    // The click is at 3 across, closer to the edge than a stock may stand, so the position is
    // moved to 15 instead of the placement being refused.
    const SInt16 placed = place_stock(click_at(model_to_window_point(Point{300, 3})), kToolStockL, false);
    FlushEvents(everyEvent, 0);
    ASSERT_GE(placed, 0);
    EXPECT_EQ(rec(placed).kind, 'l');
    EXPECT_EQ(object_location(placed).h, 15);
    Entity_Handle e = entity_at(entity_of(placed));
    // Infinity stands for no limit: a new conveyor accepts any content and any inflow until values
    // are entered.
    EXPECT_TRUE(std::isinf((**e).stock_params[kParamCapacity]));
    EXPECT_TRUE(std::isinf((**e).stock_params[kParamInflowLimit]));
}

TEST_F(Placing, APickedFlowGivesOneAliasOfItsKind)
{
    // The pick returns the object number of the flow but remembers its entity number, which
    // alias_source gives back. The next placement uses that entity in place of a new one and then
    // clears it to -1.
    ASSERT_EQ(pick_alias_source(click_at(model_to_window_point(object_location(flow)))), flow);
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(alias_source(), entity_of(flow));
    const SInt16 alias = place_converter(click_at(model_to_window_point(Point{400, 400})), kToolConverter, false);
    FlushEvents(everyEvent, 0);
    ASSERT_GE(alias, 0);
    EXPECT_EQ(rec(alias).kind, rec(flow).kind) << "the flow's own kind, though the converter tool placed it";
    EXPECT_NE(rec(alias).alias_flag, 0);
    EXPECT_EQ(alias_source(), -1) << "the pick served one placement";
    // A second placement with the same tool and no new pick must give an ordinary converter; an
    // alias here would mean that the pick was still in force.
    const SInt16 plain = place_converter(click_at(model_to_window_point(Point{450, 450})), kToolConverter, false);
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(rec(plain).alias_flag, 0);
}

TEST_F(Placing, TheEraserTakesAStockButNeverACloudAnExcludedObjectOrEmptySpace)
{
    // False means that nothing was erased. The three refusals come before the successful erasure,
    // so the tool is seen to leave each object standing while it still works on a stock.
    EXPECT_FALSE(erase_tool_click(click_at(model_to_window_point(Point{500, 700}))));
    FlushEvents(everyEvent, 0);
    EXPECT_FALSE(erase_tool_click(click_at(model_to_window_point(object_location(cloud_in)))));
    FlushEvents(everyEvent, 0);
    EXPECT_TRUE(object_exists(cloud_in));
    const SInt16 fixed = add_entity('c', 400, 400, "Fixed");
    rec(fixed).flag_word |= kClickExcluded;
    regrid();
    EXPECT_FALSE(erase_tool_click(click_at(model_to_window_point(Point{400, 400}))));
    FlushEvents(everyEvent, 0);
    EXPECT_TRUE(object_exists(fixed));
    EXPECT_TRUE(erase_tool_click(click_at(model_to_window_point(object_location(stock)))));
    FlushEvents(everyEvent, 0);
    EXPECT_FALSE(object_exists(stock));
    clear_undo_delete(); // the deletion could be undone; its record goes with the test
}

// --- What follows a drag of the selection ---

TEST_F(Routes, AStockDraggedAloneReroutesItsInflowAtItsEndAndItsOutflowAtItsStart)
{
    make_stock_flow(); // left -> pipe -> right
    const SInt16 out = add_entity('f', 100, 500, "Out");
    // The outflow starts on the right side of the stock at 400 + 22 = 422 and ends at a cloud
    // centred 8 beyond its last point.
    set_points(out, {{100, 422}, {100, 600}});
    const SInt16 far = add('d', 100, 608);
    rec(far).entity_index = out;
    rec(far).source_index = 1;
    svc_attach_list_add(far, out);
    add_in_link(entity_of(out), entity_of(right));
    add_out_link(entity_of(right), entity_of(out));
    regrid();
    select_object(right);
    // The stock goes from 100 to 110 and then spans 93 to 127 down. The inflow must meet its left
    // side at 378, and the outflow must start on its right side somewhere within that span.
    drag(right, model_to_window_point(Point{110, 400}));
    ASSERT_EQ(object_location(right).v, 110);
    const std::vector<Point> in = route(pipe), o = route(out);
    EXPECT_EQ(in.front().v, 100) << "the inflow keeps its start";
    EXPECT_EQ(in.back().h, 378);
    // Equal heights of the last two points mean that the final segment is horizontal, so the pipe
    // still enters through the left side.
    EXPECT_EQ(in.back().v, in[in.size() - 2].v);
    EXPECT_EQ(o.front().h, 422) << "the outflow leaves the moved stock's side";
    EXPECT_GE(o.front().v, 93);
    EXPECT_LE(o.front().v, 127);
}

TEST_F(Routes, AStockDraggedWithBothEndsOfAFlowMovesTheRouteUnchanged)
{
    make_stock_flow();
    select_object(left);
    select_object(right);
    // Selecting the pipe along with both stocks makes the whole piece move as one. All points then
    // shift by the same 50 and no route is worked out again, so a shape chosen by the user would
    // be kept.
    select_object(pipe);
    const std::vector<Point> before = route(pipe);
    drag(left, model_to_window_point(Point{150, 100}));
    const std::vector<Point> after = route(pipe);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].v, before[i].v + 50);
        EXPECT_EQ(after[i].h, before[i].h);
    }
}

TEST_F(Routes, AConnectorBetweenTwoSelectedObjectsMovesOnce)
{
    const SInt16 a = add_entity('c', 300, 200, "A"), b = add_entity('c', 300, 400, "B");
    const SInt16 link = connect(a, b);
    regrid();
    select_object(a);
    select_object(b);
    Connector_Geometry before{};
    get_connector_geometry(link, &before);
    // The connector hangs on both moved converters, so the drag can reach it twice. Moving it each
    // time would shift it by 80 instead of 40.
    drag(a, model_to_window_point(Point{340, 200}));
    Connector_Geometry after{};
    get_connector_geometry(link, &after);
    EXPECT_EQ(after.location.v, before.location.v + 40);
    EXPECT_EQ(after.word2, before.word2 + 40) << "its end moved once, not twice";
}

TEST_F(Routes, AConnectorToASelectedFlowWhoseEndsStayIsReanchoredNotMoved)
{
    make_stock_flow();
    const SInt16 rate = add_entity('c', 300, 250, "Rate");
    const SInt16 link = connect(rate, pipe);
    regrid();
    select_object(rate);
    select_object(pipe); // selected, but its stocks are not: the pipe stays where it is
    drag(rate, model_to_window_point(Point{340, 250}));
    ASSERT_EQ(object_location(rate).v, 340);
    EXPECT_EQ(route(pipe)[0].v, 100) << "the flow did not move";
    Point start{}, end{}, sd{}, ed{};
    ASSERT_TRUE(arc_end_points(link, &start, &end, &sd, &ed));
    // The valve is at height 100 and the converter moves by 40. A connector carried along with the
    // selection would end near 140, outside the tolerance of 25; the tolerance allows for the end
    // lying on the valve's edge and not at its centre.
    EXPECT_LT(std::abs(end.v - 100), 25) << "it still ends at the flow's valve";
    EXPECT_GT(start.v, 300) << "and leaves the moved converter";
}

TEST_F(Routes, AConnectorsLooseEndJoinsWhereItIsDroppedOrGoesBackWhenRefused)
{
    const SInt16 a = add_entity('c', 300, 200, "A"), b = add_entity('c', 300, 400, "B");
    const SInt16 c = add_entity('c', 450, 200, "C");
    ASSERT_GE(new_connector('a', a, b, Connector_Geometry{Point{300, 215}, 385, 300, 0}), 0); // B uses A
    const SInt16 loose = add('n', 200, 500);
    const SInt16 link = new_connector('a', b, loose, Connector_Geometry{Point{290, 410}, 495, 205, 0});
    ASSERT_GE(link, 0);
    regrid();
    // Onto A: A would use B, which uses A. Refused with an alert, the end goes back.
    select_object(loose);
    // The answer to the alert is scripted before the drag, because the alert appears inside it and
    // waits for a click before the drag returns.
    script_dialog_click(1);
    drag(loose, model_to_window_point(object_location(a)));
    ASSERT_TRUE(object_exists(loose));
    EXPECT_EQ(object_location(loose).v, 200);
    EXPECT_EQ(object_location(loose).h, 500);
    EXPECT_FALSE(is_input_of(entity_of(b), entity_of(a)));

    // Onto C: joined, C uses B and the loose end is gone; the process layer is told of the new
    // connector.
    static int told;
    // A static keeps its value if the test runs again in the same process, so the count starts
    // from 0 here.
    told = 0;
    presentation_services().build_process_frames = [] { ++told; };
    select_object(loose);
    drag(loose, model_to_window_point(object_location(c)));
    // The hook is removed before the checks, so it is gone even if one of them fails, and later
    // tests do not raise this count.
    presentation_services().build_process_frames = nullptr;
    EXPECT_FALSE(object_exists(loose));
    EXPECT_TRUE(is_input_of(entity_of(b), entity_of(c)));
    EXPECT_EQ(told, 1);
}

TEST_F(Routes, ASectorMovedPastTheCornerStopsAt1)
{
    const SInt16 sector = create_diagram_entity('g', Point{100, 100}, kNoIndex, false);
    regrid();
    const Rect was = object_frame_rect(sector);
    // Both offsets are larger than the 100 between the frame and the drawing's edges, so each
    // direction has to be limited. The limit shifts the whole frame and must not cut it smaller.
    move_sector_frame(sector, -500, -300); // the move the drag makes with its final offset
    const Rect now = object_frame_rect(sector);
    EXPECT_EQ(now.left, 1);
    EXPECT_EQ(now.top, 1);
    EXPECT_EQ(now.right - now.left, was.right - was.left) << "it keeps its size";
    EXPECT_EQ(now.bottom - now.top, was.bottom - was.top);

    // Dragged there with the pointer, the frame's left side and its title bar's top (not its
    // handles) meet the corner: the bar stays in the drawing, where it can be reached.
    move_sector_frame(sector, 100, 100);
    select_object(sector);
    drag(sector, Point{2, 2});
    const Rect dragged = object_frame_rect(sector);
    EXPECT_EQ(dragged.left, 1);
    // The direct move above puts the frame's own top at 1. In a drag the title bar, which lies
    // higher than the frame, is what stops at 1, so the frame's top ends up below that.
    EXPECT_EQ(frame_title_rect(sector).top, 1);
    EXPECT_GT(dragged.top, 1);
    EXPECT_EQ(dragged.right - dragged.left, was.right - was.left);
}

TEST_F(Routes, AnEndWithoutAnObjectStaysWhereItIs)
{
    make_stock_flow();
    // The sink's links go (a damaged drawing): the pipe's end has no object and no cloud.
    remove_out_link(entity_of(right), entity_of(pipe));
    remove_in_link(entity_of(pipe), entity_of(right));
    rec(left).location = Point{120, 100};
    regrid();
    // The left stock at 120 spans 103 to 137, so a start at height 100 no longer touches it and is
    // moved to 103. The other end has no object to hold it: it takes the same height to keep the
    // pipe straight, but keeps its place across at 378.
    normalize_pipe_route(pipe, 0);
    const std::vector<Point> r = route(pipe);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().h, 378) << "not pulled to the origin";
    EXPECT_EQ(r.back().v, r.front().v) << "the free end follows its neighbour";
    EXPECT_EQ(r.front().v, 103) << "the start end stays on the moved stock's side";
}

TEST(Offset_Rect_Inside, AWiderRectAlignsTheRightEdges)
{
    struct Case { Rect rect, frame; Point moved; };
    // The frame is 200 wide and 100 high. The first rectangle is 300 wide and cannot fit, so its
    // right edge goes from 300 to 250, a shift of -50, and its left side hangs out. Of those that
    // fit, one at 20 across moves 30 to reach 50, and one ending at 120 down moves -20 to end at
    // 100.
    const Case cases[] = {
        {{10, 0, 20, 300}, {0, 50, 100, 250}, {0, -50}},   // wider: right edges meet
        {{10, 20, 20, 60}, {0, 50, 100, 250}, {0, 30}},    // left of the frame
        {{-5, 60, 20, 90}, {0, 50, 100, 250}, {5, 0}},     // above it
        {{90, 60, 120, 90}, {0, 50, 100, 250}, {-20, 0}},  // below it
        {{10, 60, 20, 90}, {0, 50, 100, 250}, {0, 0}},     // inside
    };
    for (const Case &c : cases) {
        // Starting from (0, 0) makes the result the shift itself.
        Point p{0, 0};
        offset_rect_inside(&p, c.rect, c.frame);
        EXPECT_EQ(p.v, c.moved.v);
        EXPECT_EQ(p.h, c.moved.h);
    }
}

} // namespace

namespace {

// The entity whose definition was asked for last, or -1 when none was since the last reset.
SInt16 g_opened_entity = -1;
// Takes the place of the definition dialog in the seam and just notes the entity. Returning true
// reports it as opened, so the double-click ends without a dialog waiting for input.
bool record_opened(SInt16 entity)
{
    g_opened_entity = entity;
    return true;
}

} // namespace

// A double-click at a selected converter's middle opens the converter, even where the start of a
// connector leaving it lies under the point; the connector is still taken where it is drawn.
TEST_F(Pointer_Editing, ADoubleClickOnAConverterOpensItOverTheConnectorLeavingIt)
{
    const SInt16 a = add_entity('c', 200, 200, "a"), b = add_entity('c', 200, 260, "b");
    const SInt16 link = new_connector('a', a, b, connector_arc_between(a, b));
    ASSERT_GE(link, 0);
    regrid();
    editing_seams().open_variable_definition = record_opened;
    for (SInt16 zoom : {SInt16(8), SInt16(16), SInt16(128)}) { // the smallest zooms put the start there
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        specs().zoom = zoom;
        // The font is set after the zoom and before the grid is rebuilt, so the grid is built
        // under the settings in force when the clicks come. The middle is converted later still,
        // since it depends on the zoom.
        set_diagram_font();
        regrid();
        // Every round begins with nothing selected, so the first press has to select the converter
        // and the second has to open it.
        deselect_all();
        g_opened_entity = -1;
        const Point middle = model_to_window_point(object_location(a));
        // Moves the clock on so that the first press of this round is not taken as a continuation
        // of the double-click from the round before.
        advance_ticks(100);
        post_double_click(middle);
        for (int press = 0; press < 2; ++press) {
            // Both presses go through the ordinary mouse-down entry one after the other, since the
            // double-click is recognised there and not by the test driver.
            EventRecord down{};
            ASSERT_TRUE(GetNextEvent(mDownMask, &down));
            diagram_mouse_down(down.where, &down);
        }
        FlushEvents(everyEvent, 0);
        EXPECT_EQ(g_opened_entity, entity_of(a));
    }
    // With the converter selected, a click on the drawn connector still takes the connector.
    select_object(a);
    EventRecord press{};
    press.what = mouseDown;
    press.when = TickCount() + 100;
    // This point is halfway between the converters at 200 and 260 across, away from both centres,
    // so it meets the drawn line. Taking the connector must also drop the converter from the
    // selection.
    diagram_mouse_down(model_to_window_point(Point{200, 230}), &press);
    EXPECT_TRUE(object_selected(link));
    EXPECT_FALSE(object_selected(a));
    editing_seams().open_variable_definition = nullptr;
}
