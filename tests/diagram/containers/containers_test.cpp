// Container_Rules: membership and its refusals, the read-time repair of member lists, port placement,
// 'S' names, twins and ports of connectors into an 'S', the container status of an aggregate,
// the 'r'-flow questions, the plain-selection item, frame placement, and the flow connection and
// stock-kind rules.
#include "diagram/clipboard/undo_delete.h"
#include "diagram/containers/connection_rules.h"
#include "diagram/tools/connectors.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "engine/compiler/compiler.h"
#include "store/model/deletion.h"
#include "store/model/numbers.h"
#include "tests/diagram/diagram_fixture.h"

#include <cmath>
#include <vector>

namespace {

// Tests the container, port, naming, status and flow connection rules on a small diagram that each
// test builds for itself. The helpers work with two sets of numbers: container and member return
// an object's index, which rec takes, while stock and flow_entity return an entity's index, which
// ent takes; entity_of turns the first into the second and the entity's object_index leads back. A
// typical test makes a box, puts members in it, links flows or inputs by hand, and then asks the
// rule under test. Flow links are written on both ends, because the rules read them from either
// side. Tests that install a shell or window hook clear it before they end.
class Container_Rules : public DiagramTest {
protected:
    // Bit 0 of flag_word marks a compressed container, so an expanded one has that bit cleared.
    // The other bits are left as add_entity set them.
    SInt16 container(UInt8 kind, SInt16 v, SInt16 h, Rect frame, bool expanded)
    {
        SInt16 c = add_entity(kind, v, h, nullptr);
        rec(c).frame = frame;
        rec(c).flag_word = SInt16(expanded ? (rec(c).flag_word & ~0x1) : (rec(c).flag_word | 0x1));
        return c;
    }
    // Makes an object and lists it in box. A refused membership fails the test through EXPECT_TRUE
    // but still returns the object, so the test runs on with an object that is in no container.
    SInt16 member(SInt16 box, UInt8 kind, SInt16 v, SInt16 h, const char *name = nullptr)
    {
        // Kinds outside kEntityKinds are made with the plain add, which takes no name, so a name
        // passed for one of them is dropped.
        SInt16 o = kind_in(kind, kEntityKinds) ? add_entity(kind, v, h, name) : add(kind, v, h);
        EXPECT_TRUE(container_add_member(o, box));
        return o;
    }
    // Counts by walking the list itself and not by reading a stored total, so it shows what a
    // refused add or a repair really left behind. A box without a list counts 0.
    SInt32 member_count(SInt16 box)
    {
        SInt32 n = 0;
        LIST *m = container_members(box);
        for (SInt32 p = list_first(m); m && p != list_end(m); p = list_next(p, m))
            ++n;
        return n;
    }
    // Flow entity `f` runs from `from` to `to` (-1 a cloud).
    void link_flow(SInt16 f, SInt16 from, SInt16 to)
    {
        // Both directions are written for each end: the flow lists its source, and the source
        // lists the flow. With only one of them, rules that start from the stock and rules that
        // start from the flow would see different diagrams.
        if (from >= 0) {
            add_in_link(f, from);
            add_out_link(from, f);
        }
        if (to >= 0) {
            add_out_link(f, to);
            add_in_link(to, f);
        }
    }
    // Takes an entity index, not an object index. The tests fetch the reference anew for each
    // access and do not hold on to it across calls that may add entities.
    entity_struct &ent(SInt16 entity) { return **entity_at(entity); }
    // Placed at a fixed spot, since the tests that use it ask about links and kinds and not about
    // positions. The object index is dropped; ent(...).object_index gives it back.
    SInt16 stock(UInt8 kind, const char *name) { return entity_of(add_entity(kind, 100, 100, name)); }
    SInt16 flow_entity(const char *name) { return entity_of(add_entity('f', 100, 100, name)); }
};

// --- Membership ---

TEST_F(Container_Rules, MembershipRulesAndDepths)
{
    // The nest is outer, then inner, then deep, which gives the depths 0, 1 and 2.
    const SInt16 outer = container('S', 100, 100, Rect{150, 50, 400, 400}, true);
    const SInt16 inner = member(outer, 'S', 200, 100);
    const SInt16 deep = member(inner, 'c', 250, 120, "deep");
    EXPECT_EQ(container_depth(inner), 1);
    EXPECT_EQ(container_depth(deep), 2) << "a member of a member";
    EXPECT_EQ(container_of(deep), inner);
    // container_of answers with the object index of the innermost container, container_model_index
    // with the entity index of that same container.
    EXPECT_EQ(container_model_index(deep), entity_of(inner));

    EXPECT_FALSE(container_add_member(deep, inner)) << "listed already";
    // The refused second add must not leave a duplicate entry in the list either.
    EXPECT_EQ(member_count(inner), 1);
    EXPECT_FALSE(container_add_member(outer, outer)) << "a container never holds itself";
    // inner already lies in outer, so listing outer in inner would close a ring, and a walk up or
    // down the nest would have no end.
    EXPECT_FALSE(container_add_member(outer, inner)) << "nor one of those it holds";
    EXPECT_FALSE(container_add_member(deep, deep)) << "a converter is no container";
    EXPECT_FALSE(container_add_member(kNoIndex, outer));

    // Removal has to undo both sides: the member's depth returns to 0 and the container's list no
    // longer names it.
    container_remove_member(deep, inner);
    EXPECT_EQ(container_depth(deep), 0);
    EXPECT_EQ(container_of(deep), kNoIndex);
    EXPECT_TRUE(not_in_container(deep));
    EXPECT_FALSE(container_has_members(inner));
}

TEST_F(Container_Rules, DepthAbove255IsRefused)
{
    std::vector<SInt16> boxes;
    // 257 boxes are needed to reach the refusal: box 0 is at depth 0, box 255 at depth 255, and
    // box 256 would be at 256.
    for (int i = 0; i < 257; ++i)
        boxes.push_back(add('S', 100, 100));
    int refused_at = -1;
    for (int i = 0; i + 1 < 257 && refused_at < 0; ++i)
        if (!container_add_member(boxes[size_t(i + 1)], boxes[size_t(i)]))
            refused_at = i + 1;
    // boxes[1] goes to depth 1, boxes[2] to depth 2 and so on, so the index of the refused box is
    // also the depth it would have had.
    EXPECT_EQ(refused_at, 256) << "the 255th level is the last";
    EXPECT_EQ(container_depth(boxes[255]), 255);
    // A nest whose bottom would pass 255 cannot go into another container either.
    const SInt16 top = add('S', 100, 100);
    // boxes[0] itself would only go to depth 1, but boxes[255] would move from 255 to 256. The
    // check must therefore look at the deepest member below the added box, and a refusal must
    // leave the box at depth 0.
    EXPECT_FALSE(container_add_member(boxes[0], top));
    EXPECT_EQ(container_depth(boxes[0]), 0);
}

TEST_F(Container_Rules, ReadListsAreRepaired)
{
    const SInt16 a = container('A', 100, 100, Rect{0, 0, 0, 0}, false);
    const SInt16 b = container('S', 100, 300, Rect{0, 0, 0, 0}, false);
    const SInt16 x = add('c', 10, 10), y = add('c', 20, 20);
    // These two adds form the sound part of the diagram: a at depth 0 holds x and b, both at depth
    // 1.
    ASSERT_TRUE(container_add_member(x, a));
    ASSERT_TRUE(container_add_member(b, a));
    // As a damaged document might hold them: x in both lists, a inside b inside a, wrong depths.
    LIST *bm = list_create(nullptr, 60, 2, kElementValue);
    for (SInt16 m : {x, a, y})
        list_insert(&m, list_end(bm), bm);
    // The list is put straight into the record because container_add_member would refuse a as a
    // member of b. For a container, name_or_members holds the member list.
    rec(b).name_or_members = bm;
    // in_container holds the depth. The wrong values 9 and 7 show that the repair works depths out
    // again from the lists and does not keep what was stored.
    rec(y).in_container = 9;
    rec(x).in_container = 7;
    check_container_membership();
    EXPECT_EQ(container_of(x), a) << "a member listed twice stays with the first";
    EXPECT_EQ(container_depth(x), 1);
    EXPECT_EQ(container_of(y), b);
    // a is at 0, b in a is at 1, and so y in b is at 2.
    EXPECT_EQ(container_depth(y), 2) << "depths come from the lists";
    EXPECT_EQ(member_count(b), 1) << "x and the ring back to a leave b's list";
    EXPECT_EQ(container_depth(a), 0);
}

TEST_F(Container_Rules, OpenContainersAreTheTopLevelExpandedOnes)
{
    // Three boxes cover the cases: top is expanded and in no container, nested is expanded but
    // will be a member of top, and the third is compressed.
    const SInt16 top = container('A', 100, 100, Rect{150, 50, 500, 500}, true);
    const SInt16 nested = container('S', 200, 200, Rect{250, 150, 400, 400}, true);
    container('S', 100, 700, Rect{150, 650, 300, 800}, false);
    ASSERT_TRUE(container_add_member(nested, top));
    // The boxes are already expanded here, so it is the mode switch alone that makes the answer
    // null and not an empty list.
    EXPECT_EQ(open_containers(), nullptr) << "the mode is off";
    expand_containers(true);
    LIST *open = open_containers();
    ASSERT_NE(open, nullptr);
    std::vector<SInt16> listed;
    for (SInt32 p = list_first(open); p != list_end(open); p = list_next(p, open))
        listed.push_back(container_member_at(open, p));
    // The list is made for the caller, who has to dispose of it. The indices are copied out first,
    // since the list cannot be read afterwards.
    list_dispose(open);
    EXPECT_EQ(listed, std::vector<SInt16>{top});
    view_mode = 1;
    EXPECT_EQ(open_containers(), nullptr) << "only the model layer";
}

// --- Ports ---

TEST_F(Container_Rules, PortPositions)
{
    // Rect is top, left, bottom, right and Point is v, h. The far sides lose 7 and not 6, as 300 -
    // 7 = 293 and 400 - 7 = 393, because the last point inside lies one before the edge.
    const Rect frame{100, 100, 300, 400}; // inset by 6: (106, 106) to (293, 393)
    const SInt16 k = container('S', 50, 250, frame, true);
    struct Case {
        const char *what;
        Point outside;
        Point expected;
    };
    // Each expected point is the outside point with v held to 106..293 and h held to 106..393. For
    // {250, 600}, v stays 250 and h comes down to 393; for {10, 10} both are raised, which gives
    // the corner.
    const Case cases[] = {
        {"left of the frame", {150, 20}, {150, 106}},
        {"right of the frame", {250, 600}, {250, 393}},
        {"above, left half", {20, 200}, {106, 200}},
        {"below", {500, 300}, {293, 300}},
        {"above the top-left corner", {10, 10}, {106, 106}},
    };
    for (const Case &c : cases) {
        const SInt16 o = add('c', c.outside.v, c.outside.h);
        const Point p = port_position(k, o);
        EXPECT_EQ(p.v, c.expected.v) << c.what;
        EXPECT_EQ(p.h, c.expected.h) << c.what;
    }
    // Ports already there push the next one 11 along the edge, and the corner stops it.
    const SInt16 o = add('c', 120, 20); // left edge, upper half: steps go down
    // The port is wanted at (120, 106), which this member now occupies, so the walk goes one step
    // of 11 down to 131.
    member(k, 'n', 120, 106);
    Point p = port_position(k, o);
    EXPECT_EQ(p.v, 131);
    EXPECT_EQ(p.h, 106);
    const SInt16 low = add('c', 290, 20); // lower half: steps go up... from 290
    (void)low;
    const SInt16 near_corner = add('c', 288, 20);
    member(k, 'n', 288, 106);
    // With ports at 288 and 284 the wanted place is taken close to the corner. Only the limits are
    // checked here: the result stays on the left edge and between 106 and 293.
    member(k, 'n', 284, 106);
    p = port_position(k, near_corner);
    EXPECT_EQ(p.h, 106);
    EXPECT_LE(p.v, 293);
    EXPECT_GE(p.v, 106);
    // Along the bottom edge to the right: the inset frame's corner stops the walk.
    const SInt16 right_half = add('c', 500, 380);
    member(k, 'n', 293, 380);
    // The wanted place is h = 380. The port there forces one step left to 369, while the one at
    // 391 lies on the side the walk does not take.
    member(k, 'n', 293, 391);
    p = port_position(k, right_half);
    EXPECT_EQ(p.v, 293);
    EXPECT_EQ(p.h, 369) << "right half steps left";
    const SInt16 left_half = add('c', 500, 120);
    member(k, 'n', 293, 120);
    // This mirrors the right half: 120 is taken, 109 lies behind the walk, and one step right
    // gives 131.
    member(k, 'n', 293, 109);
    p = port_position(k, left_half);
    EXPECT_EQ(p.h, 131) << "left half steps right";
}

TEST_F(Container_Rules, PortWalkStopsAtTheInsetCorner)
{
    const SInt16 k = container('S', 50, 250, Rect{100, 100, 300, 400}, true);
    const SInt16 o = add('c', 500, 390); // below, right half: steps go left from 390
    // Blocks the first place the walk tries. The loop below then fills 379, 368 and so on down to
    // 115, the last value that is not below 106.
    member(k, 'n', 293, 390);
    // Ports all the way along to the left corner.
    for (SInt16 h = 379; h >= 106; h = SInt16(h - 11))
        member(k, 'n', 293, h);
    // From 115 the next step would be 104, outside the inset frame, so the walk is held at 106
    // even though that is only 9 from the port at 115.
    const Point p = port_position(k, o);
    EXPECT_EQ(p.v, 293);
    EXPECT_EQ(p.h, 106) << "stops on the inset frame's edge";
}

TEST_F(Container_Rules, ConnectorIntoAnSGetsOnePortAndTwoTwins)
{
    // The inset of 6 puts the left port edge at 200 + 6 = 206, which is the h expected of the port
    // below.
    const SInt16 k = container('S', 50, 300, Rect{100, 200, 400, 500}, true);
    expand_containers(true);
    const SInt16 inside = member(k, 'c', 250, 350, "inside");
    const SInt16 outside = add_entity('c', 250, 50, "outside");
    // The call names the two real ends, outside and inside. The split into two pieces is its own
    // work: c runs from outside to the port, and the twin from the port to inside.
    const SInt16 c = new_connector('a', outside, inside, Connector_Geometry{Point{250, 60}, 340, 250, 0});
    ASSERT_GE(c, 0);
    const SInt16 twin = rec(c).twin;
    ASSERT_TRUE(object_exists(twin));
    EXPECT_EQ(rec(twin).twin, c) << "the twins name each other";
    // In a connector's record entity_index holds the object at its far end, and this is an object
    // index in spite of the name. For c that end is the port, not the converter it was drawn to.
    const SInt16 port = rec(c).entity_index;
    ASSERT_EQ(object_kind(port), 'n');
    EXPECT_EQ(container_of(port), k);
    EXPECT_EQ(rec(port).location.h, 206) << "on the frame's left edge, facing the outside end";
    EXPECT_EQ(rec(c).source_index, outside);
    EXPECT_EQ(rec(twin).source_index, port);
    EXPECT_EQ(rec(twin).entity_index, inside);
    // The inner piece is a member of the box, while the outer piece belongs to no container, so
    // each piece goes with the side it is drawn on.
    EXPECT_EQ(container_of(twin), k);
    EXPECT_TRUE(not_in_container(c));
    EXPECT_EQ(twin_connector(c), c >= 0 ? twin : kNoIndex);
    // attachments is a handle to an array of object indices, of which the first attach_count
    // entries count. The lambda looks there because the ends of a connector must list it as well
    // as be named by it.
    auto attached = [&](SInt16 object, SInt16 connector) {
        for (SInt16 i = 0; i < rec(object).attach_count; ++i)
            if (reinterpret_cast<SInt16 *>(*rec(object).attachments)[i] == connector)
                return true;
        return false;
    };
    EXPECT_TRUE(attached(outside, c) && attached(port, c));
    EXPECT_TRUE(attached(port, twin) && attached(inside, twin));
    // inside lists only the twin. If it listed c too, the converter would seem to have two
    // connectors for one link.
    EXPECT_FALSE(attached(inside, c));
    // The port and the twins exist only in the drawing. In the model, inside reads outside
    // directly, as it would without a container.
    EXPECT_TRUE(is_input_of(entity_of(outside), entity_of(inside))) << "the model link stays";
    int ports = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        ports += object_kind(i) == 'n';
    EXPECT_EQ(ports, 1);

    // Deleting one piece has to take the other piece, the port and the model link with it, and the
    // box must stop listing the port and the twin.
    delete_connector(c);
    EXPECT_FALSE(object_exists(c));
    EXPECT_FALSE(object_exists(twin));
    EXPECT_FALSE(object_exists(port));
    EXPECT_FALSE(container_has_members(k) && member_count(k) != 1) << "only the converter is left";
    EXPECT_EQ(member_count(k), 1);
    EXPECT_FALSE(is_input_of(entity_of(outside), entity_of(inside)));
}

// --- 'S' names ---

TEST_F(Container_Rules, SNamesBySerial)
{
    // No name is passed, so each gets the default name built from its serial: serial 2 gives
    // Container_2.
    const SInt16 first = add_entity('S', 100, 100), second = add_entity('S', 100, 300); // named as made
    EXPECT_EQ(rec(first).serial, 1);
    EXPECT_EQ(rec(second).serial, 2);
    auto name = [&](SInt16 o) { return std::string(*ent(entity_of(o)).name); };
    EXPECT_EQ(name(second), "Container_2");
    // The length is passed next to the text, 11 for "container_2". A refusal, here or for the
    // empty name, must leave both the name and the serial as they were.
    EXPECT_FALSE(rename_s_container_to(first, "container_2", 11)) << "another 'S' has it, in any case";
    EXPECT_FALSE(rename_s_container_to(first, "", 0));
    EXPECT_EQ(name(first), "Container_1");
    EXPECT_EQ(rec(first).serial, 1);
    EXPECT_TRUE(rename_s_container_to(first, "Prices", 6));
    EXPECT_EQ(name(first), "Prices");
    EXPECT_EQ(rec(first).serial, 0) << "no longer its default name";
    EXPECT_EQ(find_s_by_name("PRICES"), entity_of(first));
    // The second argument is the entity the name is meant for. Its own present name does not count
    // against it, so the same text is taken for second and free for first.
    EXPECT_FALSE(s_name_unique("Prices", entity_of(second)));
    EXPECT_TRUE(s_name_unique("Prices", entity_of(first)));
    rec(second).selection_state = kSelectedAsContainer;
    // Starts at a value that is no entity's index, so the check below passes only if the call
    // really writes it.
    SInt16 which = -2;
    SInt32 s_count = 0;
    // Three answers come from one call: the return value counts the selected 'S' containers, which
    // receives the entity of the selected one, and s_count counts them all, selected or not.
    EXPECT_EQ(selected_s_containers(&which, &s_count), 1);
    EXPECT_EQ(which, entity_of(second));
    EXPECT_EQ(s_count, 2);
}

// --- Container status ---

TEST_F(Container_Rules, AggregateStatus)
{
    const SInt16 box = container('A', 50, 300, Rect{100, 100, 400, 500}, true);
    const SInt16 c = entity_of(box);
    // No inputs: the members' flows are left as they are.
    const SInt16 feeder_object = member(box, 'r', 250, 150, "feeder"), feeder = entity_of(feeder_object);
    const SInt16 read = stock('s', "read");
    link_entity_input(feeder, read, true);
    // The call returns 0 in each of the cases in this test; what it found is written to
    // status_bits of the container's entity.
    EXPECT_EQ(container_status_flags(box), 0);
    EXPECT_EQ(ent(c).status_bits, kStatusNoInputs);
    EXPECT_FALSE(container_chain_closed(box));
    EXPECT_EQ(r_flow_first_input(feeder), read);
    EXPECT_EQ(ent(feeder).kind, 'r');
    // The feeder has to go before the next cases, so that the chain built later is made up of the
    // members added for it and nothing else.
    ASSERT_TRUE(delete_diagram_object(feeder_object));
    clear_undo_delete(); // the deletion's undo record goes with the test

    // An input outside any chain: the chain is incomplete and the inputs go.
    const SInt16 loose = stock('s', "loose");
    link_entity_input(c, loose, true);
    EXPECT_EQ(container_status_flags(box), 0);
    EXPECT_EQ(ent(c).status_bits, kStatusChainIncomplete);
    EXPECT_EQ(ent(c).input_count, 0);
    // Dropping the inputs clears the list as well as the count, and the link is removed at the
    // other end too, so no entity still names the container.
    EXPECT_EQ(ent(c).inputs, nullptr);
    EXPECT_FALSE(is_input_of(loose, c));
    EXPECT_EQ(ent(loose).dependent_count, 0) << "the input no longer lists the container";

    // A complete chain inside, cloud to cloud, with an undefined member.
    const SInt16 s = entity_of(member(box, 's', 250, 300, "inner"));
    const SInt16 in = entity_of(member(box, 'f', 250, 200, "fill"));
    const SInt16 out = entity_of(member(box, 'f', 250, 400, "drain"));
    link_flow(in, -1, s);
    link_flow(out, s, -1);
    // The container now reads a stock that lies on a complete chain within it, cloud to fill to
    // inner to drain to cloud. The same kind of input from loose was removed because no such chain
    // held it.
    link_entity_input(c, s, true);
    ent(in).defined = 1;
    ent(out).defined = 1;
    // Only the stock is left undefined, so the status can come from nothing but this member.
    ent(s).defined = 0;
    EXPECT_EQ(container_status_flags(box), 0);
    EXPECT_EQ(ent(c).status_bits, kStatusMemberUndefined);
    EXPECT_TRUE(container_status_ok(box)) << "expanded, an undefined member is shown as it is";
    // The same status is accepted while the box is expanded and not once it is compressed.
    set_compressed(box);
    EXPECT_FALSE(container_status_ok(box));
    EXPECT_FALSE(container_members_defined(box));
    ent(s).defined = 1;
    EXPECT_TRUE(container_members_defined(box));
    // All other members are defined by now, so the port alone turns the answer to false.
    member(box, 'n', 100, 200);
    EXPECT_FALSE(container_members_defined(box)) << "a port circle among the members";
}

TEST_F(Container_Rules, RFlowQuestions)
{
    const SInt16 r = entity_of(add_entity('r', 100, 100, "r"));
    const SInt16 x = stock('s', "x");
    EXPECT_EQ(r_flow_first_input(r), kNoIndex);
    link_entity_input(r, x, true);
    EXPECT_EQ(r_flow_first_input(r), x) << "without sources it follows its first input";
    const SInt16 src = stock('A', "agg");
    // The link makes the aggregate the source of r. Its input x is still there, so the source
    // alone changes the answer to kNoIndex.
    link_flow(r, src, -1);
    EXPECT_EQ(r_flow_first_input(r), kNoIndex) << "with a source";
    EXPECT_TRUE(r_flow_from_aggregate(r));

    // A flow outside containers into an 'A' and the source-less 'r' flow among its dependents.
    const SInt16 agg = stock('A', "sink");
    const SInt16 f = flow_entity("into");
    // The flow runs from a cloud into the aggregate, and both ends are outside containers.
    link_flow(f, -1, agg);
    EXPECT_TRUE(flow_fills_aggregate(f));
    EXPECT_EQ(sourceless_r_flow_of_sink(f), kNoIndex);
    const SInt16 r2 = entity_of(add_entity('r', 100, 100, "r2"));
    // Reading agg makes r2 one of its dependents. The search goes from f to its sink agg and on to
    // that dependent, which counts because it has no source of its own.
    link_entity_input(r2, agg, true);
    EXPECT_EQ(sourceless_r_flow_of_sink(f), r2);
}

TEST_F(Container_Rules, ContainerOutflowReadsTheMember)
{
    const SInt16 box = container('A', 50, 300, Rect{100, 100, 400, 500}, true);
    const SInt16 c = entity_of(box);
    const SInt16 m = entity_of(member(box, 'c', 200, 200, "m"));
    const SInt16 o = flow_entity("out");
    // The source is the container's own entity, so this is an outflow of the box as a whole and
    // not of one of its members.
    link_flow(o, c, -1);
    EXPECT_EQ(container_outflow_fed_by(m), kNoIndex);
    link_entity_input(o, m, true);
    EXPECT_EQ(container_outflow_fed_by(m), kNoIndex) << "m now has a dependent";
    // Linking the input had raised the count to 1. Only the count is reset; o still lists m as an
    // input, and that is how the outflow is found.
    ent(m).dependent_count = 0; // as the walk sees a member read only by the outflow
    EXPECT_EQ(container_outflow_fed_by(m), o);
    // An input that serves as the flow's conversion entity is left out, so naming m here takes
    // away the only input that led to o.
    ent(o).conversion_mode = kConversionEntity;
    ent(o).conversion_value = m;
    EXPECT_EQ(container_outflow_fed_by(m), kNoIndex) << "the excluded input does not count";
    // Puts the count back in step with the input that o still holds.
    ent(m).dependent_count = 1;
}

TEST_F(Container_Rules, PlainSelectionItem)
{
    bool enabled = true;
    // The hook's lambda captures nothing, so it reaches the local flag through this static
    // pointer. The pointer is set anew on each run.
    static bool *seen;
    seen = &enabled;
    shell_extras().enable_menu_item = [](SInt16 menu, SInt16 item, bool on) {
        if (menu == 201 && item == 4)
            *seen = on;
    };
    const SInt16 sector = add('g', 100, 100), st = add_entity('s', 300, 300, "s");
    // The selection is written by hand in two places, the state of each object and the count in
    // specs, and both must agree for the question to make sense.
    rec(sector).selection_state = 1;
    specs().selection_count = 1;
    specs().active_object = -1;
    adjust_plain_selection_item();
    EXPECT_FALSE(enabled) << "a sector alone";
    rec(st).selection_state = 1;
    specs().selection_count = 2;
    adjust_plain_selection_item();
    EXPECT_TRUE(enabled) << "a sector and a stock";
    // Both objects still carry selection_state 1, so a count of 0 is enough to turn the item off.
    specs().selection_count = 0;
    adjust_plain_selection_item();
    EXPECT_FALSE(enabled);
    // The hook writes to a local of this test through seen, so it must not outlive the test.
    shell_extras().enable_menu_item = nullptr;
}

// --- Frames ---

TEST_F(Container_Rules, FramePlacement)
{
    // Static for the lambda's sake, which captures nothing. The limit is v = 2000 and h = 3000.
    static Point limit{2000, 3000};
    diagram_window().drawing_limit = [] { return limit; };
    const SInt16 k = container('A', 50, 300, Rect{0, 0, 0, 0}, true);
    // The whole rectangle moves: one step takes the top from 4 to 14 and the bottom from 204 to
    // 214, so the height stays 200. The result goes to the caller's rectangle and to the
    // container's frame.
    Rect r{4, 100, 204, 500};
    EXPECT_TRUE(container_frame_fits(k, &r, Point{0, 0}));
    EXPECT_EQ(r.top, 14) << "moved down in steps of 10 until its top is at least 8";
    EXPECT_EQ(r.left, 100);
    EXPECT_RECT(rec(k).frame, 14, 100, 214, 500);
    Rect left{100, 2, 300, 400}; // too far left: moved right while its left is well left of the box
    EXPECT_TRUE(container_frame_fits(k, &left, Point{0, 0}));
    // One step of 10 takes the left side from 2 to 12. The top is already far enough down and
    // stays.
    EXPECT_EQ(left.left, 12);
    EXPECT_EQ(left.top, 100);
    Rect edge{100, 100, 2000, 400};
    EXPECT_TRUE(container_frame_fits(k, &edge, Point{0, 0})) << "at the limit";
    Rect past{100, 100, 2001, 400};
    EXPECT_FALSE(container_frame_fits(k, &past, Point{0, 0})) << "one past the limit";
    // A frame that does not fit is emptied in both places, so the frame stored by the earlier
    // successful calls is lost as well.
    EXPECT_RECT(past, 0, 0, 0, 0);
    EXPECT_RECT(rec(k).frame, 0, 0, 0, 0);
    diagram_window().drawing_limit = nullptr;
}

// --- Connection rules ---

TEST_F(Container_Rules, FlowConnectionRuleTable)
{
    struct Case {
        const char *what;
        UInt8 source_kind; // 0: a cloud
        int flow_inputs;   // -1: no flow yet
        UInt8 sink_kind;   // 0: a cloud
        // Both limits are set on the sink, first_limit as its capacity and second_limit as its
        // inflow limit. Infinity means no limit, and a cloud as sink has neither.
        double first_limit, second_limit;
        // These flows come on top of the one under test. When a row has a flow, that flow counts
        // too: the refused oven row with one extra outflow has two outflows in all.
        int extra_source_outflows, extra_sink_inflows, extra_source_inflows;
        bool allowed;
    };
    const double inf = plus_infinity();
    const Case cases[] = {
        {"queue into a cloud, outflow of one input", 'q', 1, 0, inf, inf, 0, 0, 0, false},
        {"queue into a stock, outflow of one input", 'q', 1, 's', inf, inf, 0, 0, 0, true},
        {"queue, outflow of two inputs", 'q', 2, 's', inf, inf, 0, 0, 0, false},
        {"queue into a cloud, outflow of no input", 'q', 0, 0, inf, inf, 0, 0, 0, true},
        {"oven with one outflow already", 'z', 0, 's', inf, inf, 1, 0, 0, false},
        {"oven with two inflows", 'z', 0, 's', inf, inf, 0, 0, 2, false},
        {"oven, one in and one out", 'z', 0, 's', inf, inf, 0, 0, 1, true},
        {"into an oven that has an inflow", 's', -1, 'z', inf, inf, 0, 1, 0, false},
        {"into an empty oven", 's', -1, 'z', inf, inf, 0, 0, 0, true},
        {"conveyor with two outflows", 'l', -1, 's', inf, inf, 2, 0, 0, false},
        {"'A' source, finite first limit", 'A', 0, 'l', 5, inf, 0, 0, 0, false},
        {"'l' source, finite first limit", 'l', 0, 'l', 5, inf, 0, 0, 0, false},
        {"'z' source, finite first limit", 'z', 0, 'l', 5, inf, 0, 0, 0, false},
        {"'s' source, finite first limit", 's', 0, 'l', 5, inf, 0, 0, 0, true},
        {"'q' source, finite first limit", 'q', 0, 'l', 5, inf, 0, 0, 0, true},
        {"cloud source, finite first limit", 0, 0, 'l', 5, inf, 0, 0, 0, true},
        {"'l' source, finite second limit", 'l', 0, 'l', inf, 5, 0, 0, 0, false},
        {"'A' source, finite second limit", 'A', 0, 'l', inf, 5, 0, 0, 0, true},
        {"'z' source, finite second limit", 'z', 0, 'l', inf, 5, 0, 0, 0, true},
        {"'A' source, flow of two inputs", 'A', 2, 's', inf, inf, 0, 0, 0, false},
        {"converter source", 'c', 0, 's', inf, inf, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        // Each row makes its own source and sink, so flows linked for earlier rows do not count in
        // later ones.
        const SInt16 source = c.source_kind ? stock(c.source_kind, "src") : SInt16(-1);
        const SInt16 sink = c.sink_kind ? stock(c.sink_kind, "snk") : SInt16(-1);
        if (sink >= 0) {
            ent(sink).stock_params[kParamCapacity] = c.first_limit;
            ent(sink).stock_params[kParamInflowLimit] = c.second_limit;
        }
        SInt16 flow = -1;
        if (c.flow_inputs >= 0) {
            flow = flow_entity("flow");
            // A separate stock is made for each input, so the flow really has that many different
            // inputs.
            for (int i = 0; i < c.flow_inputs; ++i)
                link_entity_input(flow, stock('s', "input"), true);
        }
        if (flow >= 0)
            link_flow(flow, source, sink);
        for (int i = 0; i < c.extra_source_outflows; ++i)
            link_flow(flow_entity("other out"), source, -1);
        for (int i = 0; i < c.extra_source_inflows; ++i)
            link_flow(flow_entity("other in"), -1, source);
        for (int i = 0; i < c.extra_sink_inflows; ++i)
            link_flow(flow_entity("other in"), -1, sink);
        // A flow that exists is linked already and only tested again. Without one, the question is
        // whether a further flow could be added: an inflow when the sink is an oven, an outflow of
        // the source otherwise.
        const SInt16 adding = flow >= 0 ? kRetest : c.sink_kind == 'z' ? kAddingInflow : kAddingOutflow;
        EXPECT_EQ(flow_connection_rule(source, flow, sink, adding), c.allowed) << c.what;
    }
}

TEST_F(Container_Rules, ConveyorSecondOutflow)
{
    const SInt16 conveyor = stock('l', "conveyor");
    const SInt16 main = flow_entity("main"), leak = flow_entity("leak");
    link_flow(main, conveyor, -1);
    // Marks the first flow as the conveyor's main outflow, so that leak is judged as the second
    // one.
    ent(main).kind = 'm';
    link_flow(leak, conveyor, -1);
    EXPECT_TRUE(flow_connection_rule(conveyor, leak, -1, kRetest));
    link_entity_input(main, leak, true); // the leak feeds the main outflow
    EXPECT_FALSE(flow_connection_rule(conveyor, leak, -1, kRetest));
    EXPECT_EQ(ent(leak).kind, 'f') << "kinds set for the test are put back";
    EXPECT_EQ(ent(main).kind, 'm');
    // Takes the link away again, so that the refusal below comes from the ring alone.
    link_entity_input(main, leak, false);
    // The main outflow reads the conveyor's own inflow, which reads the main outflow: circular.
    const SInt16 c1 = entity_of(add_entity('c', 10, 10, "c1"));
    // new_connector takes objects, so the entities are turned back into their object indices. The
    // two connectors, main to c1 and c1 to main, close the ring.
    const SInt16 main_obj = ent(main).object_index, c1_obj = ent(c1).object_index;
    new_connector('a', main_obj, c1_obj, Connector_Geometry{rec(main_obj).location, 10, 10, 0});
    new_connector('a', c1_obj, main_obj, Connector_Geometry{rec(c1_obj).location, 100, 100, 0});
    EXPECT_FALSE(flow_connection_rule(conveyor, leak, -1, kRetest)) << "the main outflow would be circular";
    EXPECT_EQ(ent(leak).kind, 'f');
}

TEST_F(Container_Rules, ArraysAndAggregates)
{
    const SInt16 agg = stock('A', "agg"), arrayed = stock('s', "arr");
    // The refusal holds in both directions, with the arrayed stock as sink and as source. Made
    // plain again, the same pair is allowed, so it is the array kind that decides.
    ent(arrayed).array_kind = kArrayedEntity;
    EXPECT_FALSE(flow_connection_rule(agg, -1, arrayed, kAddingOutflow));
    EXPECT_FALSE(flow_connection_rule(arrayed, -1, agg, kAddingOutflow));
    ent(arrayed).array_kind = kPlainEntity;
    EXPECT_TRUE(flow_connection_rule(agg, -1, arrayed, kAddingOutflow));
}

TEST_F(Container_Rules, PipeAcrossContainerLevelsIsRefused)
{
    const SInt16 box = container('A', 50, 300, Rect{100, 100, 400, 500}, true);
    const SInt16 outside = stock('s', "outside");
    const SInt16 inside = entity_of(member(box, 's', 200, 200, "inside"));
    // outside is at depth 0 and inside at depth 1. The pipe is refused for both values of the last
    // argument, since the ends lie in different containers.
    EXPECT_FALSE(pipe_connection_allowed(outside, -1, inside, false, 0));
    EXPECT_FALSE(pipe_connection_allowed(outside, -1, inside, false, 1));
    EXPECT_TRUE(pipe_connection_allowed(outside, -1, -1, false, 0));
    EXPECT_TRUE(pipe_connection_allowed(-1, -1, inside, false, 1)) << "a cloud counts as the level";
}

TEST_F(Container_Rules, KindChangeRestoresTheEntity)
{
    const SInt16 s = stock('s', "s");
    // The finite limits 3 and 4 are there to be disturbed: a trial of another kind that did not
    // put them back would show up in the checks below.
    ent(s).stock_params[kParamCapacity] = 3;
    ent(s).stock_params[kParamInflowLimit] = 4;
    const SInt16 out1 = flow_entity("o1"), out2 = flow_entity("o2");
    // With two outflows and one inflow the stock cannot become an oven, which takes one outflow at
    // most; the other kinds tried here accept it.
    link_flow(out1, s, -1);
    link_flow(out2, s, -1);
    link_flow(flow_entity("in"), -1, s);
    struct Case {
        UInt8 kind;
        bool allowed;
    };
    // The trials run one after another on the same stock, so a change left behind by one would
    // also falsify the next. '?' tests the kind the stock already has.
    for (Case c : {Case{'?', true}, Case{'q', true}, Case{'z', false}, Case{'l', true}, Case{'A', true}}) {
        EXPECT_EQ(kind_change_allowed(s, c.kind), c.allowed) << char(c.kind);
        EXPECT_EQ(ent(s).kind, 's') << char(c.kind);
        EXPECT_EQ(ent(s).stock_params[kParamCapacity], 3) << char(c.kind);
        EXPECT_EQ(ent(s).stock_params[kParamInflowLimit], 4) << char(c.kind);
    }
    // '?' on a stock whose flows fail: refused, and still nothing changed.
    ent(s).kind = 'z';
    // As an oven the stock breaks the one-outflow rule with o1 and o2, so testing its present kind
    // fails, and the kind must still be 'z' afterwards.
    EXPECT_FALSE(kind_change_allowed(s, '?'));
    EXPECT_EQ(ent(s).kind, 'z');
    ent(s).kind = 's';
    // An aggregate lies outside containers.
    const SInt16 box = container('S', 50, 300, Rect{100, 100, 400, 500}, true);
    const SInt16 inside = entity_of(member(box, 's', 200, 200, "inside"));
    // This stock has no flows, so its place within a box is what rules out 'A'; 'q' is allowed in
    // the same place.
    EXPECT_FALSE(kind_change_allowed(inside, 'A'));
    EXPECT_TRUE(kind_change_allowed(inside, 'q'));
}

} // namespace
