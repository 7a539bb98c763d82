// Circular paths through connectors and the flow network, and the entity marks.
#include "diagram/objects/object_links.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "engine/kernel/evaluate.h"
#include "engine/startup.h"
#include "store/document/document_file.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/resources.h"

#include <cstring>
#include <vector>

namespace {

using Paths = DiagramTest;

// One connector from A to B is no loop. The second, from B to A, puts both entities on a circular
// path, while C, which has no connectors, stays off it.
TEST_F(Paths, AToBToAIsCircular)
{
    SInt16 a = add_entity('c', 100, 100, "A");
    SInt16 b = add_entity('c', 100, 300, "B");
    SInt16 c = add_entity('c', 300, 300, "C");
    connect(a, b);
    EXPECT_FALSE(entity_on_circular_path(entity_of(a)));
    connect(b, a);
    EXPECT_TRUE(entity_on_circular_path(entity_of(a)));
    EXPECT_TRUE(entity_on_circular_path(entity_of(b)));
    EXPECT_FALSE(entity_on_circular_path(entity_of(c)));
    // Two walks in a row agree: the marks are cleared before and after.
    EXPECT_TRUE(path_reaches_entity_clean(entity_of(a), entity_of(b)));
    EXPECT_TRUE(path_reaches_entity_clean(entity_of(a), entity_of(b)));
    EXPECT_FALSE(path_reaches_entity_clean(entity_of(c), entity_of(a)));
    // The visit mark sits in the entity's own flags word, so the loop also checks C, where the
    // last walk started without arriving at A.
    for (SInt16 o : {a, b, c})
        EXPECT_EQ((*entity_at(entity_of(o)))->flags & kPathVisitMark, 0);
}

TEST_F(Paths, AConnectorOntoAConnectorCountsForItsFinalTarget)
{
    SInt16 a = add_entity('c', 100, 100, "A");
    SInt16 b = add_entity('c', 100, 300, "B");
    SInt16 to_b = connect(a, b);
    SInt16 onto = connect(b, a);
    rec(onto).entity_index = to_b; // drawn onto the connector from A
    // The target is resolved link by link: onto points at to_b, and to_b points at B. The
    // connector leaving B therefore ends at B, which already makes a circular path of one entity.
    EXPECT_EQ(connector_final_target(onto), b);
    EXPECT_TRUE(entity_on_circular_path(entity_of(b)));
    // Connectors that target each other in a ring end nowhere, and the walk ends.
    rec(to_b).entity_index = onto;
    EXPECT_EQ(connector_final_target(onto), -1);
    // The connector leaving A is now part of the ring and has no final target, so A reaches
    // nothing.
    EXPECT_FALSE(entity_on_circular_path(entity_of(a)));
}

TEST_F(Paths, AChainIntoAContainerThroughATwinIsNotFollowed)
{
    SInt16 a = add_entity('c', 100, 100, "A");
    SInt16 box = add_entity('S', 300, 300, "Box");
    SInt16 inside = add_entity('c', 300, 300, "Inside");
    // The membership is written by hand. With the three connectors below it gives the loop A, Box,
    // Inside, A.
    rec(inside).in_container = 1;
    rec(inside).container_index = box;
    connect(inside, a);
    SInt16 out = connect(a, box);
    SInt16 in = connect(box, inside);
    EXPECT_TRUE(entity_on_circular_path(entity_of(a))) << "A reaches the box, the box reaches Inside";
    // Twins name each other, so both records are written.
    rec(out).twin = in;
    rec(in).twin = out;
    EXPECT_FALSE(path_reaches_entity_clean(entity_of(a), entity_of(box))) << "the twin continues the path";
    EXPECT_EQ(outgoing_connector_count(entity_of(a)), 0);
    // Clearing the twin of this one connector is enough for it to count again, although the other
    // record still names it.
    rec(out).twin = kNoIndex;
    EXPECT_EQ(outgoing_connector_count(entity_of(a)), 1);
}

TEST_F(Paths, TheFlowNetworkOfAConveyorLeadsOn)
{
    SInt16 belt = add_entity('l', 100, 100, "Belt");
    SInt16 out = add_entity('m', 100, 200, "out");
    SInt16 leak = add_entity('k', 100, 300, "leak");
    SInt16 e_belt = entity_of(belt), e_out = entity_of(out), e_leak = entity_of(leak);
    // A link is entered at both ends, once as an out link of the belt and once as an in link of
    // its neighbour.
    ASSERT_TRUE(add_out_link(e_belt, e_out) && add_in_link(e_out, e_belt));
    ASSERT_TRUE(add_out_link(e_belt, e_leak) && add_in_link(e_leak, e_belt));
    SInt16 linked = entity_of(add_entity('c', 300, 300, "linked"));
    // The option is put on whichever entity primary_out_link returns, so the test does not depend
    // on which of the two out links is the primary one.
    entity_struct &m = **entity_at(primary_out_link(e_belt));
    m.flags = SInt16(m.flags | 0x800);
    m.option_entity_a = linked;
    LIST *next = flow_network_successors(e_belt);
    std::vector<SInt16> got;
    for (SInt32 p = list_first(next); next && p != list_end(next); p = list_next(p, next))
        got.push_back(*static_cast<SInt16 *>(list_item(p, next)));
    // The list belongs to the caller. The indices were copied into the vector first, so the
    // comparison below does not need it.
    list_dispose(next);
    // Order counts here: the entity named by the option comes before the out link that carries it.
    // The belt has two out links, yet the primary one alone is listed.
    EXPECT_EQ(got, (std::vector<SInt16>{linked, primary_out_link(e_belt)}));
    EXPECT_EQ(flow_network_successors(entity_of(add_entity('q', 1, 1, "Q"))), nullptr) << "a queue leads nowhere";
}

TEST_F(Paths, AnAliasStandsForTheEntityOfWhatItRepeats)
{
    SInt16 c = add_entity('c', 100, 100, "C");
    SInt16 alias = add('c', 200, 200);
    rec(alias).alias_flag = 1;
    // In an alias entity_index holds the index of an object, not of an entity. The lookup
    // therefore takes two steps, from the alias to C and from C to its entity.
    rec(alias).entity_index = c;
    EXPECT_EQ(entity_index_of_object(alias), entity_of(c));
    EXPECT_EQ(entity_index_of_object(add('d', 0, 0)), -1);
}

TEST_F(Paths, EntityMarks)
{
    SInt16 e = entity_of(add_entity('c', 100, 100, "C"));
    set_entity_flag_bit14(e, true);
    set_entity_flag_bit15(e, true);
    EXPECT_TRUE(entity_flag_bit14(e));
    EXPECT_TRUE(entity_flag_bit15(e));
    set_entity_flag_bit14(e, false);
    EXPECT_FALSE(entity_flag_bit14(e));
    EXPECT_TRUE(entity_flag_bit15(e));
    // Index -1 names no entity: the write is ignored and the read below answers false.
    set_entity_flag_bit15(-1, true);
    EXPECT_FALSE(entity_flag_bit15(-1));
    EXPECT_FALSE(entity_flag_bit10(e));
    (*entity_at(e))->flags = SInt16((*entity_at(e))->flags | 0x400);
    EXPECT_TRUE(entity_flag_bit10(e));
    SInt16 alias = add('c', 200, 200);
    rec(alias).alias_flag = 1;
    rec(alias).entity_index = (*entity_at(e))->object_index;
    EXPECT_TRUE(alias_entity_flag_bit10(alias));
    EXPECT_FALSE(alias_entity_flag_bit10((*entity_at(e))->object_index)) << "not an alias";
}

// The compiler, with the program's texts and built-ins, over the store's entities.
class CompilerPaths : public DiagramTest {
protected:
    // A failed assertion in SetUp makes googletest skip the test body, so nothing is compiled
    // without the resource file.
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
        DiagramTest::SetUp();
        set_string_lookup(nullptr);
        start_engine((::testing::TempDir() + "quorel_diagram_paths_settings.ini").c_str()); // never written
        install_compiler_model(store_compiler_model());
        start_diagram();
    }
    void TearDown() override
    {
        DiagramTest::TearDown();
        reset_document_run_hooks();
        reset_evaluator_services();
    }
    // Returns 1 when the equation is accepted and 0 when it is refused. The allowed entities are
    // passed as packed 16-bit indices with their count beside them.
    short compile(SInt16 entity, const char *text, std::vector<SInt16> allowed)
    {
        // Two spare bytes keep the handle from having size zero when the list is empty. One
        // allowed entity gives 4 bytes, of which 2 are filled, and the count passed is 1.
        Handle h = NewHandle(Size(allowed.size() * 2 + 2));
        std::memcpy(*h, allowed.data(), allowed.size() * 2);
        short accepted = compile_equation(text, entity, h, long(allowed.size()));
        DisposeHandle(h);
        return accepted;
    }
};

TEST_F(CompilerPaths, AnEquationClosingALoopIsRefused)
{
    SInt16 belt = add_entity('l', 100, 100, "Belt");
    SInt16 source = add_entity('c', 100, 300, "Source");
    SInt16 between = add_entity('c', 300, 300, "Between");
    SInt16 e_belt = entity_of(belt), e_source = entity_of(source);
    EXPECT_EQ(compile(e_belt, "Source", {e_source}), 1);
    connect(source, between);
    connect(between, belt);
    // The text and the allowed list are the same as in the accepted call above, so the refusal can
    // come just from the path the two connectors have made.
    EXPECT_EQ(compile(e_belt, "Source", {e_source}), 0) << "Source reaches Belt through Between";
    // The refusal leaves its reason in the compiler's state, as a list number and an item within
    // that list.
    EXPECT_EQ(compiler_state().message_list, 2000);
    EXPECT_EQ(compiler_state().message_item, 39);
}

} // namespace
