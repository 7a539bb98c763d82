// Flows and their ends: the array shape a flow takes from arrayed stocks at its ends, the links
// of each flow element to the stock elements its tuple names, the pairs flag, the end queries
// and clouds, and the pipe that cannot get its links.
#include "diagram/containers/container_rules.h"
#include "diagram/containers/flow_binding.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/tools/pipe_tool.h"
#include "diagram/editing/route_editing.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "engine/compiler/compiler.h"
#include "tests/diagram/diagram_fixture.h"
#include "tests/store/array_fixture.h"

#include <string>
#include <vector>

namespace {

class Flow_Binding : public DiagramTest {
protected:
    Sset_List_Handle sets = nullptr;
    Sset_Handle A = nullptr, B = nullptr, C = nullptr;
    std::vector<SInt16> renamed; // entities whose dependents were to be rewritten
    std::vector<SInt16> dropped; // entities whose controller link was to go
    static Flow_Binding *self;

    void SetUp() override
    {
        DiagramTest::SetUp();
        install_array_store_services();
        sets = reinterpret_cast<Sset_List_Handle>((*model)->subscript_sets);
        A = labelled_set(sets, "A", {"a1", "a2"});
        B = labelled_set(sets, "B", {"b1", "b2", "b3"});
        C = labelled_set(sets, "C", {"c1", "c2"});
        self = this;
        flow_binding_hooks().rename_in_dependents = [](SInt16 e, Subscript_List) { self->renamed.push_back(e); };
        flow_binding_hooks().drop_controller_link = [](SInt16 e) { self->dropped.push_back(e); };
    }
    void TearDown() override
    {
        reset_flow_binding_hooks();
        set_deletion_undo_active(false);
        DiagramTest::TearDown();
    }

    // A stock object at (v, h), arrayed over the sets given (plain without any).
    SInt16 stock(SInt16 v, SInt16 h, const char *name, std::initializer_list<Sset_Handle> dims)
    {
        if (dims.size() == 0)
            return add_entity('s', v, h, name);
        const SInt16 o = entity_diagram_object(arrayed_entity(model, 's', name, dims));
        rec(o).location = Point{v, h};
        rec(o).twin = kNoIndex;
        return o;
    }
    // A straight route from one object to another (-1: to 100 units beyond); the caller frees it.
    Pipe_Geometry route(SInt16 from, SInt16 to)
    {
        Pipe_Geometry g{};
        g.points = NewHandle(2 * sizeof(Point));
        g.point_count = 2;
        Point *p = reinterpret_cast<Point *>(*g.points);
        p[0] = Point{rec(from).location.v, SInt16(rec(from).location.h + 22)};
        p[1] = Point{p[0].v, SInt16(to >= 0 ? rec(to).location.h - 22 : p[0].h + 100)};
        place_pipe_valve(&g);
        return g;
    }
    // The pipe of a straight flow from one object to another (-1: a cloud at that end).
    SInt16 pipe(SInt16 from, SInt16 to)
    {
        if (from < 0)
            from = add('d', 100, 20);
        Pipe_Geometry g = route(from, to);
        const SInt16 made = create_pipe_from_route(g, to, from, 'f');
        DisposeHandle(g.points);
        return made;
    }
    // The flow's sink becomes another stock object.
    void retarget(SInt16 flow, SInt16 to)
    {
        const SInt16 old = first_out_link(flow), sink = entity_of(to);
        remove_in_link(flow, old);
        remove_out_link(old, flow);
        add_out_link(flow, sink);
        add_in_link(sink, flow);
        rebind_flow_ends(flow);
    }
    std::string shape(SInt16 entity)
    {
        if (!is_arrayed_entity(entity))
            return "none";
        char text[64];
        format_subscript_list(text, sizeof text, entity_subscript_list(entity), 0);
        return text;
    }
    bool pairs(SInt16 flow) { return flow_subscript_option(make_ref(current_simulation_model(), flow)); }
    void set_pairs(SInt16 flow, bool on) { set_flow_subscript_option(make_ref(current_simulation_model(), flow), on); }
    // The element of an arrayed entity at the given values of its own dimensions.
    SInt16 element(SInt16 entity, std::initializer_list<SInt32> values)
    {
        Subscript_List t = copy_entity_subscript_list(entity);
        SInt32 i = 0;
        for (SInt32 v : values)
            set_subscript_value(t, i++, v);
        const SInt16 x = array_element_for_tuple(entity, t);
        dispose_subscript_list(t);
        return x;
    }
};
Flow_Binding *Flow_Binding::self = nullptr;

TEST_F(Flow_Binding, ShapesFromTheEnds)
{
    struct Case {
        const char *what;
        std::vector<int> source, sink; // set numbers: 0 A, 1 B, 2 C; an empty source is a cloud
        bool pairs_before;
        std::string shape;
        bool pairs_after;
    };
    const Case cases[] = {
        {"cloud into [A]", {}, {0}, false, "[A]", false},
        {"[A] into [B]", {0}, {1}, false, "[A,B]", false},
        {"[A] into [A]", {0}, {0}, false, "[A]", false},
        {"[A] into [A] with pairs", {0}, {0}, true, "[A,A]", true},
        {"[A,B] into [A]", {0, 1}, {0}, false, "[A,B]", false},
        {"[A,B] into [A] with pairs", {0, 1}, {0}, true, "[A,B]", false},
        {"[A,B] into [C]", {0, 1}, {2}, false, "none", false},
        {"[A,B] into [B,A]", {0, 1}, {1, 0}, false, "none", false},
        {"[A,B] into [A,B]", {0, 1}, {0, 1}, false, "[A,B]", false},
    };
    const Sset_Handle by_number[] = {A, B, C};
    SInt16 row = 0;
    for (const Case &c : cases) {
        auto dims = [&](const std::vector<int> &n) {
            std::vector<Sset_Handle> out;
            for (int i : n)
                out.push_back(by_number[i]);
            return out;
        };
        auto make = [&](const std::vector<int> &n, SInt16 h, const char *name) -> SInt16 {
            if (n.empty())
                return kNoIndex;
            const std::vector<Sset_Handle> d = dims(n);
            return d.size() == 1 ? stock(SInt16(60 + 80 * row), h, name, {d[0]}) : stock(SInt16(60 + 80 * row), h, name, {d[0], d[1]});
        };
        const std::string tag = std::to_string(row);
        const SInt16 from = make(c.source, 100, ("S" + tag).c_str());
        const SInt16 to = make(c.sink, 300, ("T" + tag).c_str());
        const SInt16 p = pipe(from, to);
        ASSERT_GE(p, 0) << c.what;
        const SInt16 flow = entity_of(p);
        if (c.pairs_before) { // the flow dialog's way: the flag, then a re-binding
            set_pairs(flow, true);
            rebind_flow_ends(flow);
        }
        EXPECT_EQ(shape(flow), c.shape) << c.what;
        EXPECT_EQ(pairs(flow), c.pairs_after) << c.what;
        if (c.shape == "none" && !c.source.empty()) {
            EXPECT_EQ((*entity_at(flow))->defined, 0) << c.what;
        }
        ++row;
    }
}

TEST_F(Flow_Binding, ElementsJoinTheElementsTheirTuplesName)
{
    const SInt16 a = stock(100, 100, "Src", {A}), b = stock(100, 300, "Dst", {B});
    const SInt16 flow = entity_of(pipe(a, b));
    ASSERT_EQ(shape(flow), "[A,B]");
    const SInt16 x = element(flow, {1, 2}); // (a2, b3)
    ASSERT_GE(x, 0);
    EXPECT_EQ(first_in_link(x), element(entity_of(a), {1}));
    EXPECT_EQ(first_out_link(x), element(entity_of(b), {2}));
    EXPECT_EQ(count_out_links(x), 1);

    // [A, B] into [A]: (a2, b1) delivers to a2.
    const SInt16 s2 = stock(300, 100, "Src2", {A, B}), t2 = stock(300, 300, "Dst2", {A});
    const SInt16 f2 = entity_of(pipe(s2, t2));
    const SInt16 y = element(f2, {1, 0});
    EXPECT_EQ(first_out_link(y), element(entity_of(t2), {1}));
    EXPECT_EQ(first_in_link(y), element(entity_of(s2), {1, 0}));

    // Cloud into [A]: a1 flows into a1, and the stock element lists the flow element.
    const SInt16 t3 = stock(500, 300, "Dst3", {A});
    const SInt16 f3 = entity_of(pipe(-1, t3));
    const SInt16 z = element(f3, {0});
    const SInt16 sink_element = element(entity_of(t3), {0});
    EXPECT_EQ(first_out_link(z), sink_element);
    EXPECT_EQ(count_in_links(z), 0);
    EXPECT_EQ(first_in_link(sink_element), z);
}

TEST_F(Flow_Binding, AReversedArrayedFlowSwapsTheLinksOfEachElement)
{
    const SInt16 a = stock(100, 100, "Src", {A});
    const SInt16 p = pipe(a, -1);
    const SInt16 flow = entity_of(p);
    ASSERT_EQ(shape(flow), "[A]");
    reverse_flow(p);
    EXPECT_EQ(first_out_link(flow), entity_of(a)) << "the stock is now the sink";
    for (SInt32 i : {0, 1}) {
        const SInt16 x = element(flow, {i}), stock_element = element(entity_of(a), {i});
        ASSERT_GE(x, 0);
        EXPECT_EQ(count_in_links(x), 0) << "element " << i;
        EXPECT_EQ(first_out_link(x), stock_element) << "element " << i;
        EXPECT_EQ(first_in_link(stock_element), x) << "element " << i;
        EXPECT_EQ(count_out_links(stock_element), 0) << "element " << i;
    }
}

TEST_F(Flow_Binding, AnUnchangedShapeChangesNothing)
{
    const SInt16 a = stock(100, 100, "Src", {A}), b = stock(100, 300, "Dst", {A});
    const SInt16 flow = entity_of(pipe(a, b));
    const SInt16 first = element(flow, {0});
    svc_set_entity_status_flag(flow, 1);
    renamed.clear();
    rebind_flow_ends(flow);
    EXPECT_EQ(element(flow, {0}), first);
    EXPECT_EQ((*entity_at(flow))->defined, 1);
    EXPECT_TRUE(renamed.empty());
}

// The controller link goes whenever a flow becomes arrayed; the dependents' equations are kept
// while a deletion is being undone.
TEST_F(Flow_Binding, DependentsAreRewrittenUnlessADeletionIsBeingUndone)
{
    const SInt16 a = stock(100, 100, "Src", {A});
    const SInt16 f1 = entity_of(pipe(a, -1));
    EXPECT_EQ(renamed, std::vector<SInt16>{f1});
    EXPECT_EQ(dropped, std::vector<SInt16>{f1});

    renamed.clear();
    dropped.clear();
    set_deletion_undo_active(true);
    const SInt16 f2 = entity_of(pipe(stock(300, 100, "Src2", {A}), -1));
    EXPECT_EQ(shape(f2), "[A]");
    EXPECT_TRUE(renamed.empty());
    EXPECT_EQ(dropped, std::vector<SInt16>{f2});
    dropped.clear();
    rebind_flow_ends(f2); // the same shape: nothing goes
    EXPECT_TRUE(dropped.empty());
}

TEST_F(Flow_Binding, EndCloudsAndInvalidIndexes)
{
    const SInt16 s = stock(100, 100, "Src", {});
    const SInt16 p = pipe(s, -1);
    const SInt16 end = pipe_end_cloud(p, 1);
    ASSERT_GE(end, 0);
    // A cloud attached at the start does not count while the flow has a source.
    const SInt16 stray = add('d', 100, 60);
    rec(stray).source_index = 0;
    svc_attach_list_add(stray, p);
    EXPECT_EQ(pipe_end_cloud(p, 0), kNoIndex);
    // Two clouds at one end: the one attached last.
    const SInt16 second = add('d', 100, 260);
    rec(second).source_index = 1;
    svc_attach_list_add(second, p);
    EXPECT_EQ(pipe_end_cloud(p, 1), second);
    EXPECT_EQ(pipe_end_cloud(p, 2), kNoIndex);

    for (SInt16 bad : {SInt16(-1), SInt16(999)}) {
        EXPECT_EQ(pipe_source_object(bad), kNoIndex);
        EXPECT_EQ(pipe_sink_object(bad), kNoIndex);
        EXPECT_EQ(pipe_end_cloud(bad, 0), kNoIndex);
        rebind_flow_ends(bad);
        relink_flow_elements(bad, -1);
        unlink_entity_partners(bad);
        refresh_link_names(bad);
        unlink_and_rename_input(bad, bad);
    }
    // An 's' stock shares no array mode.
    const SInt16 e = entity_of(s);
    const SInt16 options = (*entity_at(e))->entity_options;
    share_array_mode_with_outflows(make_ref(current_simulation_model(), e), true);
    EXPECT_EQ((*entity_at(e))->entity_options, options);
}

// Whatever allocation fails while the pipe is made, either the whole pipe stands or nothing of
// it is left: no half-linked flow, no stray cloud.
TEST_F(Flow_Binding, APipeThatCannotGetItsLinksLeavesNothing)
{
    const SInt16 a = stock(100, 100, "Src", {}), b = stock(100, 300, "Dst", {});
    const SInt16 ea = entity_of(a), eb = entity_of(b);
    for (long n = 0; n < 40; ++n) {
        const SInt16 before = count_out_links(ea);
        Pipe_Geometry g = route(a, b);
        memory_fail_after(n);
        const SInt16 p = create_pipe_from_route(g, b, a, 'f');
        memory_fail_after(-1);
        DisposeHandle(g.points);
        if (p >= 0) {
            EXPECT_GT(n, 0);
            EXPECT_EQ(first_out_link(entity_of(p)), eb) << n;
            EXPECT_EQ(count_out_links(ea), before + 1) << n;
            break;
        }
        EXPECT_EQ(count_out_links(ea), before) << n;
        EXPECT_EQ(count_in_links(eb), before) << n;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            EXPECT_NE(object_kind(i), 'f') << "a half-made pipe after failure " << n;
        for (SInt16 i = 0; i < 64; ++i)
            EXPECT_NE(entity_kind(i), 'f') << "a half-made flow after failure " << n;
    }
}

// A source-less 'r' flow that follows an input lets go of it when it gains a link: the input
// leaves the flow's inputs (the tie detach_r_flow_from_entity cuts) and the flow is not defined.
TEST_F(Flow_Binding, ALinkCutsTheTieOfASourcelessContainerFlow)
{
    static std::vector<SInt16> detached;
    detached.clear();
    container_rule_hooks().unlink_and_rename_flow = [](SInt16 flow) { detached.push_back(flow); };
    const SInt16 r = entity_of(add_entity('r', 100, 200, "r"));
    const SInt16 input = entity_of(add_entity('c', 50, 200, "c"));
    const SInt16 sink = entity_of(stock(100, 300, "Dst", {}));
    link_entity_input(r, input, true);
    svc_set_entity_status_flag(r, 1);
    ASSERT_TRUE(add_out_link(r, sink));
    EXPECT_EQ(detached, std::vector<SInt16>{r});
    EXPECT_EQ((*entity_at(r))->defined, 0);
    // A plain flow keeps its ties.
    detached.clear();
    const SInt16 f = entity_of(add_entity('f', 200, 200, "f"));
    svc_set_entity_status_flag(f, 1);
    ASSERT_TRUE(add_out_link(f, sink));
    EXPECT_TRUE(detached.empty());
    EXPECT_EQ((*entity_at(f))->defined, 1);
    reset_container_rule_hooks();
}

} // namespace
