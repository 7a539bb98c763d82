// Editing the diagram by hand: the rewrite of equations when a variable is renamed, typing a name
// in place and its commit or refusal, the drag procedures driven through DragGrayRgn by scripted
// mouse moves, nudging by the arrow keys, and dragging a name label around its object. Input is
// scripted through the test driver and checked on the model.
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/entity_names.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/editing/label_drag.h"
#include "diagram/editing/name_editing.h"
#include "diagram/editing/object_drag.h"
#include "diagram/editing/object_moves.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/connector_sets.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/objects/object_utilities.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/lexer.h"
#include "engine/kernel/step.h"
#include "shell/windows/drawing_window.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <string>
#include <vector>

namespace {

// The messages of list 1002 as "<item>:<text>", so that a test sees which rule was named.
void message_strings(StringPtr out, SInt16 list, SInt16 item)
{
    if (list == 1000 && item == 61) {
        const char t[] = "%s_curve";
        out[0] = UInt8(sizeof t - 1);
        std::memcpy(out + 1, t, sizeof t - 1);
        return;
    }
    if (list == 1002 && item >= 60 && item <= 64) {
        std::string t = std::to_string(item) + ":%s";
        out[0] = UInt8(t.size());
        std::memcpy(out + 1, t.data(), t.size());
        return;
    }
    stand_in_strings(out, list, item);
}

class Moves : public DiagramTest {
public:
    SInt16 stock = -1, flow = -1, cloud_in = -1, cloud_out = -1, rate = -1, link = -1, other = -1;
    GWorldPtr world = nullptr;
    TEHandle editor = nullptr;
    GrafPtr saved = nullptr;
    int changes = 0;
    static inline Moves *self = nullptr;
    static inline Rect content{0, 0, 700, 900};
    static inline Point limit{600, 800};

    void SetUp() override
    {
        DiagramTest::SetUp();
        self = this;
        set_string_lookup(message_strings);
        start_test_session();
        GetPort(&saved);
        Rect r{0, 0, 800, 1000};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        set_diagram_port(reinterpret_cast<GrafPtr>(world));
        Rect none{0, 0, 0, 0};
        editor = TENew(&none, &none);
        set_shared_text_edit(editor);
        (*reinterpret_cast<Play_Prefs **>(prefs_for_test))->flag_word = 0;
        shell_extras().mark_document_changed = [] { ++self->changes; };
        diagram_window().content_rect = [](Rect *r) {
            *r = content;
            return true;
        };
        diagram_window().drawing_limit = [] { return limit; };
        content = Rect{0, 0, 700, 900};
        limit = Point{600, 800};
        run_state().change_code = 0;
        // The built-in names and the reserved words come from the resource file.
        const SInt16 file = InitResources();
        if (file > 0)
            UseResFile(file);
        init_builtin_functions();
        load_keywords();

        stock = add_entity('s', 100, 100, "Stock");
        flow = add_entity('f', 100, 250, "Flow");
        set_points(flow, {{100, 180}, {100, 320}});
        cloud_in = add('d', 100, 170);
        cloud_out = add('d', 100, 330);
        rec(cloud_in).entity_index = flow;
        rec(cloud_in).source_index = 0;
        rec(cloud_out).entity_index = flow;
        rec(cloud_out).source_index = 1;
        svc_attach_list_add(cloud_in, flow);
        svc_attach_list_add(cloud_out, flow);
        rate = add_entity('c', 250, 100, "Rate");
        link = connect(rate, stock);
        other = add_entity('c', 250, 300, "Other");
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i))
                grid_move_object(i);
    }
    void TearDown() override
    {
        FlushEvents(everyEvent, 0);
        set_active_object(-1);
        set_shared_text_edit(nullptr);
        TEDispose(editor);
        set_diagram_port(nullptr);
        DisposeGWorld(world);
        SetPort(saved);
        end_test_session();
        reset_editing_seams();
        self = nullptr;
        DiagramTest::TearDown();
    }

    Point at(SInt16 o) { return model_to_window_point(object_location(o)); }
    Point at(SInt16 v, SInt16 h) { return model_to_window_point(Point{v, h}); }
    Point loc(SInt16 o) { return object_location(o); }
    std::string equation(SInt16 entity) { return text_of((*entity_at(entity))->equation); }
    void set_equation(SInt16 entity, const char *text) { set_entity_equation(entity_at(entity), text, SInt16(std::strlen(text))); }
    void add_dependent_of(SInt16 of, SInt16 dependent)
    {
        Entity_Handle e = entity_at(of);
        const SInt16 n = (*e)->dependent_count;
        Handle h = (*e)->dependents ? (*e)->dependents : NewHandle(0);
        SetHandleSize(h, Size((n + 1) * 2));
        reinterpret_cast<SInt16 *>(*h)[n] = dependent;
        (*e)->dependents = h;
        (*e)->dependent_count = SInt16(n + 1);
    }

    // A press at a window point followed by mouse moves to `to` and the release, handed to the
    // diagram's click.
    void press(Point where, int steps, Point to, UInt16 modifiers = 0)
    {
        post_drag(where, to, steps, modifiers);
        EventRecord event{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &event));
        diagram_content_click(where, &event);
        FlushEvents(everyEvent, 0);
    }
    // Tracks a drag procedure through DragGrayRgn from `from` to `to` with the drag state set as
    // the drag loop sets it; answers the stored offset in model units.
    Point track(DragGrayRgnProcPtr proc, Point from, Point to, int steps = 6)
    {
        collect_moving_frames();
        begin_drag_state(from);
        collect_container_rects();
        post_drag(from, to, steps);
        EventRecord down{};
        EXPECT_TRUE(GetNextEvent(mDownMask, &down));
        RgnHandle rgn = NewRgn();
        Rect r{0, 0, 10, 10};
        RectRgn(rgn, &r);
        const Rect plane{-32767, -32767, 32767, 32767};
        DragGrayRgn(rgn, from, &plane, &plane, noConstraint, proc);
        DisposeRgn(rgn);
        FlushEvents(everyEvent, 0);
        finish_moving_frames();
        return drag_state().model_offset;
    }
    // A press on the object's name, mouse moves to the points and the release, then the drag.
    bool label_drag(SInt16 object, std::initializer_list<Point> moves, bool constrained)
    {
        const Rect name = object_name_rect(object);
        const Point from{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)};
        post_mouse_down(from);
        Point last = from;
        for (Point p : moves)
            post_mouse_move(last = p);
        post_mouse_up(last);
        EventRecord down{};
        EXPECT_TRUE(GetNextEvent(mDownMask, &down));
        const bool moved = drag_label(object, name, constrained, from);
        FlushEvents(everyEvent, 0);
        return moved;
    }
    Point name_centre(SInt16 object)
    {
        const Rect r = object_name_rect(object);
        return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    }
    void type(const std::string &text)
    {
        for (char c : text) {
            EventRecord key{keyDown, UInt32(UInt8(c)), 0, Point{0, 0}, 0};
            diagram_key(&key, false);
        }
    }
    void shift_return()
    {
        EventRecord key{keyDown, 13, 0, Point{0, 0}, shiftKey};
        diagram_key(&key, true);
    }
    std::string editor_text()
    {
        TEHandle te = shared_text_edit();
        return std::string(*(*te)->hText, std::size_t((*te)->teLength));
    }
};

// --- Renaming ---

TEST_F(Moves, RenameRewritesWholeWordsOutsideBracesInAnyCase)
{
    const SInt16 r = entity_of(rate), target = entity_of(other);
    struct Case {
        const char *equation, *new_name, *expected_equation;
    } cases[] = {
        {"Rate*2 + RATE + {Rate} + Rates", "Growth", "Growth*2 + Growth + {Rate} + Rates"},
        {"\"rate\"+Rate", "Growth", "\"Growth\"+Growth"},
        {"MAX(Rate,Ratex)", "New\rName", "MAX(New_Name,Ratex)"},
        {"Stock", "Growth", "Stock"},
    };
    add_dependent_of(r, target);
    add_dependent_of(r, 999); // names no entity: skipped
    for (const Case &c : cases) {
        set_entity_name(entity_at(r), "Rate", 4);
        set_equation(target, c.equation);
        set_equation_view_current(true);
        rename_entity(rate, c.new_name);
        EXPECT_FALSE(equation_view_current()) << "the equation view is laid out again";
        EXPECT_EQ(equation(target), c.expected_equation) << c.equation;
        EXPECT_EQ(entity_name(r), c.new_name); // stored as given, line breaks included
    }
}

TEST_F(Moves, AnArrayedVariablesElementsFollowItsNewName)
{
    install_array_store_services();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    for (const char *label : {"north", "south"})
        insert_sset_label(set, sset_label_count(set), new_text_handle(label));
    append_sset(Sset_List_Handle(model_sset_list(model)), set);
    const SInt16 e = entity_of(rate);
    (*entity_at(e))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(model, 1);
    append_subscript_dimension(list, set);
    (*entity_at(e))->array_info = new_array_info(list);
    ASSERT_TRUE(build_array_elements(e, list, false));
    // The element name is refused as a variable's name, like the set's own name.
    select_object(rate);
    ASSERT_EQ(active_object(), rate);
    type("north");
    shift_return();
    EXPECT_EQ(entity_name(e), "Rate");
    EXPECT_EQ(shell.last_text(), "63:north");
    type("Growth");
    shift_return();
    EXPECT_EQ(entity_name(e), "Growth");
    EXPECT_EQ(entity_name(first_array_element(e)), "Growth[north]");
}

// --- Typing in place ---

TEST_F(Moves, TypedNameIsStoredWithUnderscoresAndShownWithBlanks)
{
    select_object(rate);
    ASSERT_EQ(active_object(), rate);
    EXPECT_EQ(editor_text(), "Rate");
    type("Birth Rate");
    EXPECT_TRUE(name_text_changed());
    EXPECT_EQ(entity_name(entity_of(rate)), "Rate"); // nothing is stored before the commit
    shift_return();
    EXPECT_EQ(entity_name(entity_of(rate)), "Birth_Rate");
    EXPECT_EQ(label_drag_text(rate), "Birth Rate");
    EXPECT_EQ(editor_text(), "Birth Rate");
    EXPECT_FALSE(name_text_changed());
    EXPECT_EQ(run_state().change_code, 2);
    EXPECT_GT(changes, 0);
}

TEST_F(Moves, RefusedNamesBringTheOldNameBackAndSayWhy)
{
    struct Case {
        const char *typed, *message;
    } cases[] = {
        {"2nd", "60:2nd"},
        {"OTHER", "61:OTHER"},
        {"ABS", "62:ABS"},
        {"if", "62:if"},
        {"Region", "63:Region"},
    };
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    append_sset(Sset_List_Handle(model_sset_list(model)), set);
    select_object(rate);
    for (const Case &c : cases) {
        shell.alerts.clear();
        changes = 0;
        type(c.typed);
        shift_return();
        EXPECT_EQ(entity_name(entity_of(rate)), "Rate") << c.typed;
        EXPECT_EQ(editor_text(), "Rate") << c.typed;
        EXPECT_TRUE(shell.alerted(kNoteAlert)) << c.typed;
        EXPECT_EQ(shell.last_text(), c.message);
        EXPECT_EQ(changes, 0) << c.typed;
    }
}

// A flow that drains a container takes its name from the container; a name under a sector's
// frame is not edited there, and an object wholly under it is also deselected.
TEST_F(Moves, SomeNamesAreNotOpenedInPlace)
{
    const SInt16 box = add_entity('A', 400, 100, "Box");
    add_in_link(entity_of(flow), entity_of(box));
    set_active_object(-1);
    set_active_object(flow);
    EXPECT_EQ(active_object(), -1) << "a container's outflow";
    set_active_object(rate);
    EXPECT_EQ(active_object(), rate);
    set_active_object(-1);

    const SInt16 sector = add('g', 0, 0);
    rec(sector).frame = Rect{200, 200, 400, 400}; // over Other at (250, 300) with its label
    rec(sector).flag_word = 0;
    select_object(other);
    set_active_object(-1);
    set_active_object(other);
    EXPECT_EQ(active_object(), -1);
    EXPECT_FALSE(object_selected(other));
    rec(sector).flag_word = 0x1; // a sector shown open does not cover it
    set_active_object(other);
    EXPECT_EQ(active_object(), other);
}

// A sector's title bar stands above its frame and covers what lies under it too; in the process
// layer a process frame with its title covers the names under it.
TEST_F(Moves, AFramesTitleBarCoversTheNamesUnderIt)
{
    Rect name = object_name_rect(other);
    window_to_model_rect(&name);
    const SInt16 sector = add('g', 0, 0);
    rec(sector).frame = Rect{SInt16(name.top + 2), 200, 400, 400}; // the name's top rows lie above it
    rec(sector).flag_word = 0;
    set_active_object(-1);
    set_active_object(other);
    EXPECT_EQ(active_object(), other) << "the frame alone leaves the name's top out";
    set_active_object(-1);
    rec(sector).flag_word = 0x4; // with its title bar shown
    set_active_object(other);
    EXPECT_EQ(active_object(), -1);

    rec(sector).kind = 'P';
    rec(sector).flag_word = 0;
    view_mode = 1;
    set_active_object(other);
    EXPECT_EQ(active_object(), -1) << "a process frame always has its title";
    rec(sector).frame = Rect{SInt16(name.top + 30), 200, 400, 400};
    set_active_object(other);
    EXPECT_EQ(active_object(), other);
    view_mode = 0;
}

// A committed name reaches what is named after it: the variable's user-curve converter, the
// source-less 'r' flow of the aggregate a flow fills, and the inputs an 'r' flow with a source no
// longer reads.
TEST_F(Moves, ACommittedNameReachesWhatIsNamedAfterIt)
{
    const SInt16 curve = add_entity('h', 400, 100, "Rate_curve");
    (*entity_at(entity_of(curve)))->flags |= kFlagGraphHelper;
    (*entity_at(entity_of(rate)))->flags |= kFlagGraphMark15;
    rec(rate).link_field = curve;
    // A record naming an object that is no user-curve converter is passed over.
    (*entity_at(entity_of(other)))->flags |= kFlagGraphMark15;
    rec(other).link_field = stock;

    static std::vector<std::pair<char, SInt16>> calls;
    calls.clear();
    const Flow_Binding_Hooks saved_hooks = flow_binding_hooks();
    flow_binding_hooks().rename_r_flow = [](SInt16 f) { calls.emplace_back('r', f); };
    flow_binding_hooks().refresh_r_flow_inflows = [](SInt16 f) { calls.emplace_back('i', f); };
    const SInt16 pool = add_entity('A', 450, 450, "Pool");
    add_out_link(entity_of(flow), entity_of(pool));
    const SInt16 fill = add_entity('r', 450, 300, "Fill");
    add_dependent_of(entity_of(pool), entity_of(fill));
    const SInt16 carry = add_entity('r', 300, 500, "Carry");
    add_in_link(entity_of(carry), entity_of(stock));

    auto rename = [&](SInt16 object, const char *name) {
        set_active_object(-1);
        deselect_all();
        select_object(object);
        ASSERT_EQ(active_object(), object);
        type(name);
        shift_return();
        ASSERT_EQ(entity_name(entity_of(object)), name);
    };
    rename(rate, "Growth");
    EXPECT_EQ(entity_name(entity_of(curve)), "Growth_curve");
    rename(other, "Another");
    EXPECT_EQ(entity_name(entity_of(stock)), "Stock");
    EXPECT_TRUE(calls.empty());
    rename(flow, "Intake");
    rename(carry, "Transfer");
    EXPECT_EQ(calls, (std::vector<std::pair<char, SInt16>>{{'r', entity_of(fill)}, {'i', entity_of(carry)}}));
    flow_binding_hooks() = saved_hooks;
}

TEST_F(Moves, TypingStopsAtTheLengthLimit)
{
    select_object(rate);
    type("a+b[c]"); // operators and brackets are never typed into a name
    EXPECT_EQ(editor_text(), "abc");
    TESetSelect(0, 32767, shared_text_edit());
    type(std::string(80, 'x'));
    EXPECT_EQ(editor_text().size(), std::size_t(kTypedNameLimit));
    TEHandle te = shared_text_edit();
    TESetSelect(0, 3, te); // a selection may be replaced up to 70 characters
    type("y");
    EXPECT_EQ(editor_text().size(), std::size_t(kTypedNameLimit - 2));
}

TEST_F(Moves, UnsavedTypingKeepsTheEditorOnItsObject)
{
    select_object(rate);
    type("Speed");
    // A click on another object commits the typing and leaves the editor where it was.
    press(at(other), 1, at(other));
    EXPECT_EQ(active_object(), rate);
    EXPECT_EQ(entity_name(entity_of(rate)), "Speed");
    set_active_object(other);
    type("Pace");
    set_active_object(rate); // refused while typing is unsaved
    EXPECT_NE(active_object(), rate);
}

// --- Drag procedures ---

TEST_F(Moves, GroupStopsAtTheDrawingLimitAndAtOne)
{
    select_object(rate);
    select_object(other);
    const Point from = at(rate);
    Point d = track(general_drag_proc, from, at(2000, 2000));
    Rect group = drag_state().group;
    EXPECT_EQ(group.right + d.h, limit.h);
    EXPECT_EQ(group.bottom + d.v, limit.v);
    d = track(general_drag_proc, from, Point{-400, -400});
    EXPECT_EQ(group.left + d.h, 1);
    EXPECT_EQ(group.top + d.v, 1);
}

TEST_F(Moves, ProcessFrameCannotPassOverAnUnselectedOne)
{
    view_mode = 1;
    const SInt16 a = add('P', 100, 100), b = add('P', 100, 400);
    rec(a).frame = Rect{50, 50, 150, 150};
    rec(b).frame = Rect{50, 400, 150, 500};
    grid_move_object(a);
    grid_move_object(b);
    select_object(a);
    const Point from = at(100, 100);
    const Point d = track(general_drag_proc, from, at(100, 300), 4); // still clear of b at 300
    EXPECT_EQ(d.h, 200);
    const Point held = track(general_drag_proc, from, at(100, 460), 1); // straight onto b
    EXPECT_LT(held.h, 250) << "the outline stayed before the unselected frame";
}

TEST_F(Moves, SectorsCannotOverlap)
{
    const SInt16 a = add('g', 100, 100), b = add('g', 100, 400);
    rec(a).frame = Rect{50, 50, 150, 150};
    rec(b).frame = Rect{50, 400, 150, 500};
    specs().sector_count = 2;
    select_object(a);
    Point d = track(sector_drag_proc, at(100, 100), at(100, 300), 4);
    EXPECT_EQ(d.h, 200);
    d = track(sector_drag_proc, at(100, 100), at(100, 400), 1);
    EXPECT_EQ(d.h, 0) << "no step was stored over the other sector";
}

TEST_F(Moves, StockOverACloudIsHighlightedOnlyWhenItMayJoin)
{
    select_object(stock);
    collect_moving_frames();
    begin_drag_state(at(stock));
    const Point over_cloud = at(cloud_in);
    drop_target_step(over_cloud, 70, 0);
    EXPECT_EQ(drag_state().target, cloud_in);
    EXPECT_TRUE(rec(cloud_in).selection_state & kHoverMark);
    drop_target_step(at(400, 500), 0, 0); // leaving it
    EXPECT_EQ(drag_state().target, -1);
    EXPECT_FALSE(rec(cloud_in).selection_state & kHoverMark);
    // A flow the stock already drains may not join it again.
    add_out_link(entity_of(flow), entity_of(stock));
    add_in_link(entity_of(stock), entity_of(flow));
    drop_target_step(over_cloud, 70, 0);
    EXPECT_EQ(drag_state().target, -1);
    finish_moving_frames();
}

// Dropped on the cloud at a flow's start, the stock becomes the flow's source and the cloud goes;
// dropped where the rules refuse, nothing changes.
TEST_F(Moves, StockDroppedOnACloudBecomesThatEndOfTheFlow)
{
    const SInt16 s = entity_of(stock), f = entity_of(flow);
    ASSERT_TRUE(drop_stock_on_cloud(stock, cloud_in));
    EXPECT_FALSE(object_exists(cloud_in));
    EXPECT_EQ(first_in_link(f), s);
    EXPECT_EQ(first_out_link(s), f);
    EXPECT_EQ(count_in_links(s), 0);
    EXPECT_TRUE(rec(stock).flag_word & 0x80);
    EXPECT_EQ(pipe_end_object(flow, 0), stock);
    EXPECT_EQ(pipe_end_object(flow, 1), cloud_out);
    // The stock the flow already drains may not also fill it; a converter is no stock.
    EXPECT_FALSE(drop_stock_on_cloud(stock, cloud_out));
    EXPECT_FALSE(drop_stock_on_cloud(other, cloud_out));
    EXPECT_TRUE(object_exists(cloud_out));
    EXPECT_EQ(count_out_links(f), 0);
}

TEST_F(Moves, PipeWithBothEndsSelectedIsNotRerouted)
{
    static int tidied;
    tidied = 0;
    editing_services().normalize_pipe_route = [](SInt16, SInt16) { ++tidied; };
    select_object(cloud_in);
    select_object(flow);
    select_object(cloud_out);
    reroute_pipe(flow, true, 5, 0, false);
    EXPECT_EQ(tidied, 0);
    deselect_object(cloud_out);
    reroute_pipe(flow, true, 5, 0, false);
    EXPECT_EQ(tidied, 1);
}

TEST_F(Moves, MovingAStockCarriesItsConnectorAndPipeEnds)
{
    set_entity_name(entity_at(entity_of(flow)), "Flow", 4);
    add_in_link(entity_of(stock), entity_of(flow));  // the flow fills the stock
    add_out_link(entity_of(flow), entity_of(stock));
    Connector_Geometry before{};
    get_connector_geometry(link, &before);
    move_object(0, 30, stock, 0, 30);
    EXPECT_EQ(loc(stock).v, 130);
    Connector_Geometry after{};
    get_connector_geometry(link, &after);
    EXPECT_FALSE(before.word1 == after.word1 && before.word2 == after.word2 && before.location.v == after.location.v)
        << "the connector follows its target";
    SInt16 count = 0;
    Handle points = nullptr;
    flow_pipe_points(flow, &count, &points);
    // The stock went below the flow's line: the route is tidied into an L that ends on the top
    // side of the moved stock (centre 130, 100; half sizes 22 by 17).
    ASSERT_EQ(count, 3);
    const Point end = reinterpret_cast<Point *>(*points)[2];
    EXPECT_EQ(end.v, 113) << "the sink end followed the stock";
    EXPECT_LE(end.h, 122);
    EXPECT_GE(end.h, 78);
}

// --- Nudges ---

TEST_F(Moves, ArrowKeysNudgeBySteps)
{
    nudge_selection(29, true);
    EXPECT_EQ(changes, 0) << "nothing selected: nothing moves";
    select_object(link); // a connector: nothing becomes active
    select_object(rate);
    set_active_object(-1);
    struct Case {
        UInt8 key;
        bool shift;
        SInt16 dv, dh;
    } cases[] = {{29, true, 0, 10}, {28, false, 0, -1}, {31, true, 10, 0}, {30, false, -1, 0}};
    for (const Case &c : cases) {
        const Point was = loc(rate);
        nudge_selection(c.key, c.shift);
        EXPECT_EQ(loc(rate).h - was.h, c.dh);
        EXPECT_EQ(loc(rate).v - was.v, c.dv);
    }
    EXPECT_EQ(run_state().change_code, 2);
    // A step that would leave the visible area is not taken.
    Rect r;
    object_drag_rect(rate, &r);
    content.left = SInt16(r.left - 5);
    const Point was = loc(rate);
    nudge_selection(28, true);
    EXPECT_EQ(loc(rate).h, was.h);
    nudge_selection(28, false);
    EXPECT_EQ(loc(rate).h, was.h - 1);
}

// --- Label drags ---

TEST_F(Moves, LabelDragsStoreThePlaceAndOffsets)
{
    rec(stock).label_place = -3;
    rec(stock).label_dh = 3;
    rec(stock).label_dv = 30;
    // Released without moving: nothing changes.
    EXPECT_FALSE(label_drag(stock, {}, false));
    EXPECT_EQ(rec(stock).label_place, -3);
    EXPECT_EQ(rec(stock).label_dh, 3);
    EXPECT_EQ(rec(stock).label_dv, 30);
    EXPECT_EQ(changes, 0);
    // Dropped within 10 units of the centre: centred on the stock.
    const Point centre = at(stock);
    EXPECT_TRUE(label_drag(stock, {Point{SInt16(centre.v + 3), SInt16(centre.h + 2)}}, false));
    EXPECT_EQ(rec(stock).label_place, -5);
    EXPECT_EQ(run_state().change_code, 2);
    EXPECT_GT(changes, 0);
    // With Command the label snaps to the middle of the side; without, it slides along it.
    const Point low_right{SInt16(centre.v + 15), SInt16(centre.h + 80)};
    label_drag(stock, {low_right}, true);
    EXPECT_EQ(rec(stock).label_place, -4);
    EXPECT_NEAR(name_centre(stock).v, centre.v, 2);
    EXPECT_GT(name_centre(stock).h, centre.h + 22);
    label_drag(stock, {Point{SInt16(name_centre(stock).v + 12), SInt16(name_centre(stock).h + 2)}}, false);
    EXPECT_EQ(rec(stock).label_place, -4);
    EXPECT_GT(name_centre(stock).v, centre.v + 8);
    // Above, to the left and below.
    label_drag(stock, {Point{SInt16(centre.v - 60), SInt16(centre.h + 5)}}, true);
    EXPECT_EQ(rec(stock).label_place, -1);
    EXPECT_LT(object_name_rect(stock).bottom, centre.v - 17);
    label_drag(stock, {Point{SInt16(centre.v + 2), SInt16(centre.h - 90)}}, true);
    EXPECT_EQ(rec(stock).label_place, -2);
    EXPECT_LT(object_name_rect(stock).right, centre.h - 22);
    label_drag(stock, {Point{SInt16(centre.v + 60), SInt16(centre.h + 5)}}, true);
    EXPECT_EQ(rec(stock).label_place, -3);
    EXPECT_GT(object_name_rect(stock).top, centre.v + 17);
}

TEST_F(Moves, AConvertersLabelIsNeverCentred)
{
    const Point centre = at(rate);
    label_drag(rate, {Point{SInt16(centre.v + 1), SInt16(centre.h + 2)}}, false);
    EXPECT_NE(rec(rate).label_place, -5);
}

TEST_F(Moves, ASlidersLabelIsItsVariablesName)
{
    const SInt16 slider = add('J', 400, 400);
    device_services().slider_entity_ref = [](Handle) { return Model_Index{current_simulation_model(), self->entity_of(self->rate)}; };
    EXPECT_EQ(label_drag_text(slider), "Rate");
}

} // namespace
