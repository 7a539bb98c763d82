/*
 * Tests how flows join stocks and clouds, and what is worked out from those joins: the kind of a
 * new flow, the primary and secondary outflow, walks over the network and chains of flows. A link
 * is kept on both entities it joins, and the fixture's connect adds the two halves together; a
 * cloud is -1 and has no record to hold a half. Links keep the order in which they were added, and
 * many results depend on it, so the order of the connect calls is part of the test. Services of
 * the engine and the drawing are replaced by small functions where a test needs a fixed answer.
 */
#include "model_fixture.h"

#include "store/model/links.h"

#include <map>
#include <vector>

namespace {

class LinksTest : public ModelTest {
protected:
    // Connects flow f from source s (-1 a cloud) to target t (-1 a cloud).
    void connect(SInt16 s, SInt16 f, SInt16 t)
    {
        // Both halves are needed: the out-link lets a walk go from source to flow, the in-link
        // lets it go back. With a cloud on this side the flow simply has no in-link. A failed
        // assertion here leaves only this helper, not the test that called it.
        if (s >= 0) {
            ASSERT_TRUE(add_out_link(s, f));
            ASSERT_TRUE(add_in_link(f, s));
        }
        if (t >= 0) {
            ASSERT_TRUE(add_in_link(t, f));
            ASSERT_TRUE(add_out_link(f, t));
        }
    }

    // Copies the members into a vector in list order, so that a chain can be compared in one step.
    // The list still belongs to the caller.
    std::vector<SInt16> chain(LIST *list)
    {
        std::vector<SInt16> out;
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
            out.push_back(flow_chain_member(list, p));
        return out;
    }

    // Gives the entity a block of its own with two bytes per input, so three inputs take six
    // bytes. It is meant for an entity without inputs, as it replaces the handle without freeing
    // an earlier one.
    void set_inputs(SInt16 entity, std::vector<SInt16> inputs)
    {
        Handle h = NewHandle(Size(inputs.size() * 2));
        std::memcpy(*h, inputs.data(), inputs.size() * 2);
        (*entity_at(entity))->inputs = h;
        (*entity_at(entity))->input_count = SInt16(inputs.size());
    }
};

TEST_F(LinksTest, PipeFlowKindOverTheWholeTableOfKinds)
{
    const char kinds[] = "AdlqszSc"; // targets; 'd' is a cloud
    std::map<char, SInt16> e;
    // One entity for each letter is enough, since nothing is linked and the kinds alone decide the
    // answers. The cloud has no entity and is turned into -1 below.
    for (char k : std::string("Alqsz") + "ScfgE")
        e[k] = create_entity(UInt8(k), false);
    auto index_of = [&](char k) { return k == 'd' ? SInt16(-1) : e[k]; };
    // Every source kind against every target kind, for a new flow (-1); a cloud is 'd'.
    const std::string sources = "AqzlsdScfgE";
    for (char source : sources) {
        // Eight is the number of target letters; the terminator of the string is left out.
        for (size_t i = 0; i < 8; ++i) {
            char target = kinds[i];
            UInt8 got = pipe_flow_kind(index_of(source), -1, index_of(target));
            UInt8 expect;
            // States the rule by source. Targets A, d, l, q and s are treated alike, z stands
            // apart and can only be reached from q, s or a cloud, and S is refused by every
            // source.
            switch (source) {
            case 'A': expect = std::strchr("Adlqs", target) ? 'r' : '?'; break;
            case 'q': expect = std::strchr("Adlqs", target) ? 'o' : target == 'z' ? 'u' : '?'; break;
            case 'z': expect = std::strchr("Adlqs", target) ? 'y' : '?'; break;
            // The answer is m because this 'l' has no outflow yet; with one in place the letter
            // depends on it, as the test of conveyor outflows shows.
            case 'l': expect = std::strchr("Adlqs", target) ? 'm' : '?'; break;
            case 's':
            case 'd': expect = std::strchr("Adlqs", target) ? 'f' : target == 'z' ? 'x' : '?'; break;
            default: expect = '?'; break;
            }
            EXPECT_EQ(char(got), char(expect)) << "source " << source << " target " << target;
        }
    }
}

TEST_F(LinksTest, PipeFlowKindEdgeCases)
{
    SInt16 q = create_entity('q', false), z = create_entity('z', false), z2 = create_entity('z', false);
    EXPECT_EQ(pipe_flow_kind(q, -1, z), 'u');
    EXPECT_EQ(pipe_flow_kind(q, -1, -1), 'o');
    EXPECT_EQ(pipe_flow_kind(z, -1, -1), 'y');
    EXPECT_EQ(pipe_flow_kind(z, -1, z2), '?');

    // A flow from a stock to a cloud keeps kind b, and is f otherwise.
    SInt16 s = create_entity('s', false), b = create_entity('b', false), f = create_entity('f', false);
    // An existing flow of kind b keeps its letter with a cloud at either end, while the same ends
    // give f for a flow of kind f.
    EXPECT_EQ(pipe_flow_kind(s, b, -1), 'b');
    EXPECT_EQ(pipe_flow_kind(s, f, -1), 'f');
    EXPECT_EQ(pipe_flow_kind(-1, b, s), 'b');
    EXPECT_EQ(pipe_flow_kind(s, -1, z), 'x');
}

// For an 'l' source the letter of a further outflow depends on the first one. Each step adds a
// link and asks again, so the checks rely on the links made before them.
TEST_F(LinksTest, ConveyorOutflowsAlternateBetweenMainAndLeak)
{
    SInt16 l = create_entity('l', false), s = create_entity('s', false);
    SInt16 m = create_entity('m', false), k = create_entity('k', false), f = create_entity('f', false);
    EXPECT_EQ(pipe_flow_kind(l, -1, s), 'm');
    connect(l, m, s);
    EXPECT_EQ(pipe_flow_kind(l, -1, s), 'k'); // second outflow after an m
    EXPECT_EQ(pipe_flow_kind(l, m, s), 'm');  // m and k flows keep their kind
    // The k flow is not linked to anything yet, so it is its own kind that decides here and not
    // its place among the outflows.
    EXPECT_EQ(pipe_flow_kind(l, k, -1), 'k');

    SInt16 l2 = create_entity('l', false);
    connect(l2, k, -1);
    EXPECT_EQ(pipe_flow_kind(l2, -1, -1), 'm'); // second outflow after a k
    connect(l2, f, -1);
    // The outflows of l2 are now k and f, in that order. Since f is not the first, it gets the
    // letter that the first one does not have, which is m.
    EXPECT_EQ(pipe_flow_kind(l2, f, s), 'm');   // f is not the first outflow: the other letter

    EXPECT_EQ(primary_out_link(l2), -1);  // first out-link is a k and there is no m
    EXPECT_EQ(secondary_out_link(l2), k);
    SInt16 m2 = create_entity('m', false);
    connect(l2, m2, -1);
    // m2 is the third outflow and is still the primary one, so for an 'l' the kind counts and not
    // the position.
    EXPECT_EQ(primary_out_link(l2), m2);
    // This stock has an inflow only, which must not be mistaken for an outflow.
    EXPECT_EQ(primary_out_link(s), -1);
    SInt16 s2 = create_entity('s', false);
    SInt16 f2 = create_entity('f', false), f3 = create_entity('f', false);
    connect(s2, f2, -1);
    connect(s2, f3, -1);
    // For an ordinary stock the order of linking decides: first is primary, second is secondary.
    EXPECT_EQ(primary_out_link(s2), f2);
    EXPECT_EQ(secondary_out_link(s2), f3);
    EXPECT_EQ(primary_out_link(-1), -1);
}

TEST_F(LinksTest, RemovingLinksClosesTheGapAndFreesAnEmptyList)
{
    SInt16 s = create_entity('s', false);
    SInt16 a = create_entity('f', false), b = create_entity('f', false), c = create_entity('f', false);
    connect(-1, a, s);
    connect(-1, b, s);
    connect(-1, c, s);
    // The answer tells what is left: 1 when the link went and others remain, 0 when it was the
    // last one and the list was freed, -1 when there was no such link. Of a, b and c, taking out b
    // leaves two.
    EXPECT_EQ(remove_in_link(b, s), 1);
    EXPECT_EQ((*entity_at(s))->in_link_count, 2);
    EXPECT_EQ(first_in_link(s), a);
    EXPECT_EQ(remove_in_link(b, s), -1);
    EXPECT_EQ(remove_in_link(c, s), 1);
    EXPECT_EQ(remove_in_link(a, s), 0);
    EXPECT_EQ((*entity_at(s))->in_links, nullptr);
    // The list is already null at this point, and the call must still answer -1.
    EXPECT_EQ(remove_in_link(a, s), -1);
    // Removing an in-link leaves the other half alone: flow a still names s as its target until
    // this call takes that out too.
    EXPECT_EQ(remove_out_link(s, a), 0);  // a's target
    EXPECT_EQ(remove_out_link(s, -1), -1);
}

TEST_F(LinksTest, DefaultNameNumbers)
{
    struct Case {
        const char *name;
        SInt32 number;
    };
    // A number counts only when the whole name is the prefix, in any mix of case, followed by
    // digits up to the end. Leading zeros are accepted, and a value too large is held at the
    // largest 32-bit number instead of wrapping round.
    const Case cases[] = {
        {"Noname 12", 12}, {"NONAME 7", 7}, {"noname 3", 3}, {"Noname 0042", 42},
        {"Noname ", 0},       // only the prefix
        {"Noname 12a", 0},    // digits then a letter
        {"Noname x1", 0},     // no digit right after the prefix
        {"Nonamex 1", 0}, {"Stock 5", 0}, {"", 0},
        {"Noname 99999999999999", 2147483647}, // kept within 32 bits
    };
    // A Pascal string: the first byte is the length, 7, which includes the space. It is in
    // capitals while the names are in mixed case.
    const UInt8 prefix[] = "\x07NONAME ";
    for (const Case &c : cases) {
        Handle name = NewHandle(Size(std::strlen(c.name)) + 1);
        std::memcpy(*name, c.name, std::strlen(c.name) + 1);
        EXPECT_EQ(default_name_number(name, prefix), c.number) << '"' << c.name << '"';
        DisposeHandle(name);
    }
    EXPECT_EQ(default_name_number(nullptr, prefix), 0);

    SInt16 a = create_entity('c', false);
    create_entity('c', false);
    // The second entity is still called Noname 2, so 17 is the larger of the two numbers and comes
    // from the renamed one.
    set_entity_name(entity_at(a), "noname 17", 9);
    EXPECT_EQ(highest_default_name_number(), 17);
    // An array that can be written to, because the call changes it: the nine characters of Stock
    // #%d come back as the seven of STOCK #, in capitals and without the number's place.
    UInt8 format[] = "\x09Stock #%d";
    EXPECT_EQ(highest_name_number_for_prefix(format), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(format + 1), format[0]), "STOCK #");
}

TEST_F(LinksTest, WalkVisitsEachEntityOnceAndHonoursTheVisitor)
{
    // cloud -> f1 -> s1 -> f2 -> s2 -> f3 -> cloud, and s1 -> f4 -> s1 (a loop back).
    SInt16 s1 = create_entity('s', false), s2 = create_entity('s', false);
    SInt16 f1 = create_entity('f', false), f2 = create_entity('f', false);
    SInt16 f3 = create_entity('f', false), f4 = create_entity('f', false);
    connect(-1, f1, s1);
    connect(s1, f2, s2);
    connect(s2, f3, -1);
    connect(s1, f4, s1);

    // The visitor captures nothing, so what it records and what it answers are kept in statics
    // that each part below sets afresh.
    static std::vector<SInt16> seen;
    static SInt16 answer;
    auto visit = [](SInt16 index, void *) -> SInt16 {
        seen.push_back(index);
        return answer;
    };
    seen.clear();
    answer = 1;
    EXPECT_TRUE(walk_flow_network(s1, true, visit, nullptr));
    // From s1 the in-links come first, f1 and then f4, and after them the out-links, f2 with s2
    // and f3 behind it. f4 is also an out-link of s1 but has been visited by then, so the loop
    // adds nothing twice.
    EXPECT_EQ(seen, (std::vector<SInt16>{s1, f1, f4, f2, s2, f3}));

    seen.clear();
    answer = 2; // go on, but not through the links
    // The answer 2 keeps the walk from going past s1 but still counts as success, unlike the 0
    // below, which ends the walk with false.
    EXPECT_TRUE(walk_flow_network(s1, true, visit, nullptr));
    EXPECT_EQ(seen, (std::vector<SInt16>{s1}));

    seen.clear();
    answer = 0;
    EXPECT_FALSE(walk_flow_network(s1, true, visit, nullptr));
    EXPECT_EQ(seen.size(), 1u);

    seen.clear();
    answer = 1;
    // The second argument says whether the marks of earlier walks are cleared. Here they are kept
    // and s1 already has one, so the visitor is not called and the walk still succeeds.
    EXPECT_TRUE(walk_flow_network(s1, false, visit, nullptr)); // marks kept: already visited
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(walk_flow_network(-1, true, visit, nullptr));
    EXPECT_FALSE(walk_flow_network(s1, true, nullptr, nullptr));
}

TEST_F(LinksTest, FlowChainsRunFromCloudToCloud)
{
    SInt16 s1 = create_entity('s', false), s2 = create_entity('q', false);
    SInt16 f1 = create_entity('f', false), f2 = create_entity('f', false), f3 = create_entity('o', false);
    connect(-1, f1, s1);
    connect(s1, f2, s2);
    connect(s2, f3, -1);
    struct Case {
        SInt16 mode;
        std::vector<SInt16> members;
    };
    // The full chain comes in the order of a walk from s1. The stock mode also takes in the 'q'
    // entity, and the source and sink modes give the flows that start or end at a cloud.
    for (const Case &c : {Case{kChainAll, {s1, f1, f2, s2, f3}}, Case{kChainStocks, {s1, s2}},
                          Case{kChainSourceFlows, {f1}}, Case{kChainSinkFlows, {f3}}}) {
        LIST *list = flow_chain_list(s1, c.mode);
        ASSERT_NE(list, nullptr) << "mode " << c.mode;
        EXPECT_EQ(chain(list), c.members) << "mode " << c.mode;
        // Each list belongs to the caller and must be disposed of before the next mode is asked
        // for.
        list_dispose(list);
    }
    EXPECT_EQ(flow_chain_list(-1, kChainAll), nullptr);

    // A stock with no outflow spoils the chain.
    SInt16 s3 = create_entity('s', false), f4 = create_entity('f', false);
    connect(-1, f4, s3);
    // The whole chain is refused with null; the part that could be reached is not returned.
    EXPECT_EQ(flow_chain_list(s3, kChainAll), nullptr);
}

TEST_F(LinksTest, FlowChainsForAListPutEachEntityInOneChain)
{
    SInt16 a1 = create_entity('s', false), a2 = create_entity('s', false);
    SInt16 fa = create_entity('f', false), fb = create_entity('f', false), fc = create_entity('f', false);
    connect(-1, fa, a1);
    connect(a1, fb, a2);
    connect(a2, fc, -1);
    SInt16 b1 = create_entity('s', false);
    SInt16 gb = create_entity('f', false), gc = create_entity('f', false);
    connect(-1, gb, b1);
    connect(b1, gc, -1);
    SInt16 lone = create_entity('c', false);

    LIST *indices = list_create(nullptr, 8, 4, kElementValue);
    // Only two chains come from these five entries: a2 is already in the chain of a1, the lone 'c'
    // has no flows, and -1 is no entity.
    for (SInt32 i : {SInt32(a1), SInt32(a2), SInt32(b1), SInt32(lone), SInt32(-1)})
        list_insert(&i, list_end(indices), indices);
    LIST *chains = flow_chains_for_list(indices);
    ASSERT_NE(chains, nullptr);
    ASSERT_EQ(list_count(chains), 2);
    LIST *first = nullptr, *second = nullptr;
    list_get(&first, list_first(chains), chains);
    list_get(&second, list_next(list_first(chains), chains), chains);
    // The chains in the result hold stocks only, without the flows between them.
    EXPECT_EQ(chain(first), (std::vector<SInt16>{a1, a2}));
    EXPECT_EQ(chain(second), (std::vector<SInt16>{b1}));
    dispose_flow_chains(chains);
    list_clear(indices);
    // An empty list of indices gives null and not an empty list of chains, so a caller must test
    // for null.
    EXPECT_EQ(flow_chains_for_list(indices), nullptr);
    list_dispose(indices);
}

TEST_F(LinksTest, RFlowChainIteratesAggregatedInputsDepthFirst)
{
    SInt16 s = create_entity('s', false);
    SInt16 c1 = create_entity('c', false), c2 = create_entity('c', false), c3 = create_entity('c', false);
    SInt16 r1 = create_entity('r', false), r2 = create_entity('r', false);
    connect(s, r1, -1); // r flows with in-links aggregate their inputs
    connect(s, r2, -1);
    // r2 stands among the inputs of r1, and in the result its place is taken by its own input. So
    // c1, r2, c3 is read as c1, c2, c3.
    set_inputs(r1, {c1, r2, c3});
    set_inputs(r2, {c2});
    R_Flow_Iterator *it = new_r_flow_iterator();
    ASSERT_NE(it, nullptr);
    std::vector<SInt16> got;
    // The start is passed on every call while the iterator keeps the position; a negative index
    // marks the end.
    for (SInt16 i = next_in_r_flow_chain(r1, it); i >= 0; i = next_in_r_flow_chain(r1, it))
        got.push_back(i);
    EXPECT_EQ(got, (std::vector<SInt16>{c1, c2, c3}));

    // An exhausted traversal stays exhausted for the same start; a fresh iterator starts over
    // and skips the conversion entity of mode 2.
    EXPECT_EQ(next_in_r_flow_chain(r1, it), -1);
    dispose_r_flow_iterator(it);
    it = new_r_flow_iterator();
    (*entity_at(r1))->conversion_mode = kConversionEntity;
    (*entity_at(r1))->conversion_value = c3;
    got.clear();
    for (SInt16 i = next_in_r_flow_chain(r1, it); i >= 0; i = next_in_r_flow_chain(r1, it))
        got.push_back(i);
    // c3 is missing now because it is named as the conversion entity of r1; the other inputs keep
    // their order.
    EXPECT_EQ(got, (std::vector<SInt16>{c1, c2}));

    // Any other entity is its own chain: once, then -1.
    EXPECT_EQ(next_in_r_flow_chain(c1, it), c1);
    EXPECT_EQ(next_in_r_flow_chain(c1, it), -1);
    EXPECT_EQ(next_in_r_flow_chain(-1, it), -1);
    EXPECT_EQ(next_in_r_flow_chain(c1, nullptr), -1);
    dispose_r_flow_iterator(it);

    EXPECT_TRUE(flow_chain_has_source_kind(r1, 'A'));
    EXPECT_FALSE(flow_chain_has_source_kind(c1, 's'));
}

TEST_F(LinksTest, UpstreamSourcePrefersTheWantedKind)
{
    SInt16 target = create_entity('s', false);
    SInt16 q = create_entity('q', false), s = create_entity('s', false);
    SInt16 fq = create_entity('o', false), fs = create_entity('f', false);
    connect(q, fq, target);
    connect(s, fs, target);
    // q was linked first, yet with true the answer is the 's' source. With false it is q.
    EXPECT_EQ(upstream_source_of_kind(target, true), s);
    EXPECT_EQ(upstream_source_of_kind(target, false), q);
    EXPECT_EQ(upstream_source_of_kind(-1, true), -1);
}

TEST_F(LinksTest, VariesTestsAndDocumentation)
{
    static bool constant;
    // The engine's judgement is replaced by a switch, so each check below can choose whether an
    // equation counts as constant.
    engine_services().is_constant_equation = [](Handle, SInt16) { return constant; };
    SInt16 s = create_entity('s', false), f = create_entity('f', false), o = create_entity('o', false);
    connect(s, f, -1);
    EXPECT_FALSE(entity_varies(f)); // not defined
    (*entity_at(f))->defined = 1;
    (*entity_at(o))->defined = 1;
    constant = false;
    EXPECT_TRUE(entity_varies(f));
    // f is the only outflow of s, so both the first and the primary outflow lead to it.
    EXPECT_TRUE(first_outflow_varies(s));
    EXPECT_TRUE(primary_outflow_varies(s));
    // Defined and not constant, just like f, but an 'o' flow still does not count as varying.
    EXPECT_FALSE(entity_varies(o));
    constant = true;
    EXPECT_FALSE(entity_varies(f));
    EXPECT_FALSE(first_outflow_varies(f));

    // For an array element, object_index holds the index of the arrayed entity. The element has no
    // document itself, so it has one as soon as the arrayed entity does, and the very same handle
    // is returned.
    SInt16 arrayed = create_entity('c', false), element = create_entity('c', false);
    (*entity_at(element))->array_kind = kArrayElement;
    (*entity_at(element))->object_index = arrayed;
    EXPECT_FALSE(entity_has_document(element));
    Handle doc = NewHandle(4);
    std::memcpy(*doc, "why", 4);
    (*entity_at(arrayed))->document = doc;
    (*entity_at(arrayed))->document_length = 3;
    EXPECT_TRUE(entity_has_document(element));
    EXPECT_EQ(entity_document_text(element), doc);
    EXPECT_EQ(entity_document_text(s), nullptr);

    Model_Index ref = make_ref(sim(), f);
    EXPECT_FALSE(flow_subscript_option(ref));
    set_flow_subscript_option(ref, true);
    EXPECT_TRUE(flow_subscript_option(ref));
    // The whole field is compared, so setting the option must not have touched another bit.
    EXPECT_EQ((*entity_at(f))->entity_options, kOptionSubscriptMatch);
    EXPECT_FALSE(flow_subscript_option(ref_none()));
}

TEST_F(LinksTest, ClearingAConversionRecompilesOnlyEntityFactors)
{
    static int compiles;
    compiles = 0;
    // Counts the calls and reports success, which makes it possible to tell which of the clears
    // below led to a recompile.
    engine_services().recompile_entity = [](SInt16) -> SInt16 { ++compiles; return 1; };
    SInt16 f = make('f');
    SInt16 o = make('o');
    (*entity_at(f))->conversion_mode = kConversionEntity;
    (*entity_at(o))->conversion_mode = kConversionEntity;
    clear_flow_conversion(f);
    clear_flow_conversion(o);
    // Both flows had an entity as their conversion, but only the 'f' was recompiled and ends up
    // defined; the 'o' stays undefined.
    EXPECT_EQ(compiles, 1);
    EXPECT_EQ((*entity_at(f))->defined, 1);
    EXPECT_EQ((*entity_at(o))->defined, 0);
    EXPECT_EQ((*entity_at(f))->conversion_mode, 0);
    EXPECT_EQ((*entity_at(f))->conversion_value, 0.0);
    (*entity_at(f))->conversion_mode = kConversionConstant;
    clear_flow_conversion(f);
    // The count is still 1, since a constant factor is cleared without a recompile.
    EXPECT_EQ(compiles, 1);
}

TEST_F(LinksTest, EndCloudSitsEightUnitsOffThePipeEnd)
{
    SInt16 flow = create_diagram_entity('f', Point{0, 0}, kNoIndex, false);
    Object_Handle o = object_handle(layer(), flow);
    Handle points = NewHandle(2 * sizeof(Point));
    // Points list v first, so this pipe runs level at 100 from 50 on the left to 150 on the right.
    reinterpret_cast<Point *>(*points)[0] = Point{100, 50};
    reinterpret_cast<Point *>(*points)[1] = Point{100, 150};
    (*o)->pipe_points = points;
    (*o)->pipe_point_count = 2;
    drawing_services().object_segment_direction = [](SInt16, SInt16) -> SInt16 { return 1; }; // rightwards
    // The cloud at the target is moved on along the direction of the pipe, 150 + 8 = 158. The one
    // at the source is moved back against it, 50 - 8 = 42. The vertical place stays that of the
    // pipe.
    SInt16 at_target = make_end_cloud(flow, true);
    SInt16 at_source = make_end_cloud(flow, false);
    ASSERT_GE(at_target, 0);
    ASSERT_GE(at_source, 0);
    const diagram_struct *t = *object_handle(layer(), at_target);
    const diagram_struct *s = *object_handle(layer(), at_source);
    EXPECT_EQ(t->kind, 'd');
    EXPECT_EQ(t->location.v, 100);
    EXPECT_EQ(t->location.h, 158);
    EXPECT_EQ(s->location.h, 42); // direction 1 at the source end moves left
    EXPECT_EQ(t->entity_index, flow); // a cloud names its flow where other objects name their entity
    EXPECT_EQ(s->entity_index, flow);
    EXPECT_EQ(t->source_index, 1);    // and which end it closes: 1 the sink end
    EXPECT_EQ(s->source_index, 0);
    // Each cloud was also attached to the flow, so the flow can find both of its ends.
    EXPECT_EQ((*object_handle(layer(), flow))->attach_count, 2);
    EXPECT_EQ(make_end_cloud(-1, true), -1);
}

} // namespace
