/*
 * Tests what deleting and pasting do to the entities of a model and to the objects drawn for them.
 * Entities are linked by index, one is deleted through its diagram object or directly, and the
 * kinds, links and clouds that remain are read back. The paste tests rescale a conveyor's equation
 * and a leak fraction by the transit time and compare the numbers. Hooks in the deletion and
 * engine service tables are shared between tests, and the undo test puts its table back.
 */
#include "array_fixture.h"
#include "store/model/deletion.h"
#include "store/model/diagram_object.h"
#include "store/model/links.h"

#include <cmath>
#include <vector>

namespace {

class DeletionTest : public ArrayTest {
protected:
    // Links source s to flow f to target t, recording each link at both ends. A negative s or t
    // leaves that end of the flow open. The function returns void because the ASSERT macros need
    // it; a failed one leaves connect but not the calling test.
    void connect(SInt16 s, SInt16 f, SInt16 t)
    {
        if (s >= 0) {
            ASSERT_TRUE(add_out_link(s, f));
            ASSERT_TRUE(add_in_link(f, s));
        }
        if (t >= 0) {
            ASSERT_TRUE(add_in_link(t, f));
            ASSERT_TRUE(add_out_link(f, t));
        }
    }

    // Clouds of the drawing: (flow object, end) pairs, end 1 the target end.
    std::vector<std::pair<SInt16, SInt16>> clouds()
    {
        std::vector<std::pair<SInt16, SInt16>> out;
        for (SInt32 i = 0; i < object_slot_count(layer()); ++i) {
            Object_Handle o = object_handle(layer(), SInt16(i));
            // Empty slots give a null handle and are passed over. In a 'd' object, entity_index
            // holds the flow's object index and source_index the end.
            if (o && (*o)->kind == 'd')
                out.push_back({(*o)->entity_index, (*o)->source_index});
        }
        return out;
    }
};

TEST_F(DeletionTest, DeletingTheStockBetweenTwoFlowsRekindsThemAndPutsClouds)
{
    struct Case { UInt8 middle, in_kind, out_kind, in_after, out_after; };
    // The connection rule decides: flows of a queue or an oven become ordinary flows once their
    // stock is gone; a flow already ordinary stays so.
    const Case cases[] = {
        {'q', 'f', 'o', 'f', 'f'},
        {'z', 'x', 'y', 'f', 'f'},
        {'s', 'f', 'f', 'f', 'f'},
    };
    for (const Case &c : cases) {
        SInt16 left = make('s');
        SInt16 middle = make(c.middle);
        SInt16 right = make('s');
        SInt16 in = make(c.in_kind);
        SInt16 out = make(c.out_kind);
        (*entity_at(in))->kind = c.in_kind;
        (*entity_at(out))->kind = c.out_kind;
        // The chain is left, in, middle, out, right, so deleting middle takes the target of in and
        // the source of out.
        connect(left, in, middle);
        connect(middle, out, right);
        SInt16 in_object = entity_diagram_object(in);
        SInt16 out_object = entity_diagram_object(out);
        ASSERT_TRUE(delete_diagram_object(entity_diagram_object(middle)));
        EXPECT_FALSE(entity_index_valid(middle));
        EXPECT_EQ(entity_kind(in), c.in_after) << c.middle;
        EXPECT_EQ(entity_kind(out), c.out_after) << c.middle;
        EXPECT_EQ(first_out_link(in), -1);
        EXPECT_EQ(first_in_link(out), -1);
        EXPECT_EQ(first_in_link(in), left); // the far ends stay linked
        EXPECT_EQ(first_out_link(out), right);
        auto seen = clouds();
        // The flow in lost its target, hence end 1, and out lost its source, hence end 0. The
        // pairs come in slot order, so the cloud of in must have been made first.
        const std::vector<std::pair<SInt16, SInt16>> expected = {{in_object, 1}, {out_object, 0}};
        EXPECT_EQ(seen, expected) << c.middle;
        // Each case starts from an empty model; a leftover cloud would show up in the next case's
        // list.
        for (SInt16 e : {left, right, in, out})
            delete_diagram_object(entity_diagram_object(e));
        // Deleting one object can empty other slots, so each slot is looked up again just before
        // its turn.
        for (SInt32 i = 0; i < object_slot_count(layer()); ++i)
            if (object_handle(layer(), SInt16(i)))
                delete_diagram_object(SInt16(i));
        EXPECT_EQ(specs()->entity_slot_count, 0);
    }
}

TEST_F(DeletionTest, FlowsMarkedByClearAreLeftAlone)
{
    SInt16 stock = make('q');
    SInt16 out = make('o');
    (*entity_at(out))->kind = 'o';
    connect(stock, out, -1);
    (*entity_at(out))->entity_options |= kOptionClearing;
    // The clearing option keeps the flow's kind and prevents a cloud, but the link to the deleted
    // stock is still removed.
    delete_entity_with_links(stock);
    EXPECT_EQ(entity_kind(out), 'o');
    EXPECT_TRUE(clouds().empty());
    EXPECT_EQ(first_in_link(out), -1);
}

TEST_F(DeletionTest, DeletingAGhostKeepsTheEntity)
{
    SInt16 c = make('c');
    SInt16 object = entity_diagram_object(c);
    SInt16 ghost = create_diagram_entity('c', Point{40, 40}, c, false);
    ASSERT_GE(ghost, 0);
    Object_Handle g = object_handle(layer(), ghost);
    ASSERT_NE(g, nullptr);
    // Without an alias flag the object is no ghost, and deleting it would test something else, so
    // the test is skipped.
    if ((*g)->alias_flag == 0)
        GTEST_SKIP() << "ghost objects are made by the diagram editor";
    EXPECT_TRUE(delete_diagram_object(ghost));
    EXPECT_TRUE(entity_index_valid(c));
    EXPECT_NE(object_handle(layer(), object), nullptr);
}

// The undo copy of a deleted converter holds no link to a companion converter.
SInt32 g_link_at_undo = 0;
TEST_F(DeletionTest, AConverterGoesToUndoWithoutItsCompanionLink)
{
    SInt16 c = make('c');
    SInt16 object = entity_diagram_object(c);
    (*object_handle(layer(), object))->link_field = 7;
    Deletion_Services kept = deletion_services();
    // Reads the link at the moment the undo copy is taken. The global starts at 0, so finding -1
    // also proves that the hook ran.
    deletion_services().save_for_undo = [](SInt16 o) { g_link_at_undo = (*object_handle(current_drawing_model(), o))->link_field; };
    EXPECT_TRUE(delete_diagram_object(object));
    deletion_services() = kept;
    EXPECT_EQ(g_link_at_undo, -1);
    EXPECT_FALSE(entity_index_valid(c));
}

} // namespace

namespace {

// Returns the record behind the handle, or null for an index without an entity. The pointer holds
// only while the handle's block stays where it is.
entity_struct *live_record(SInt16 index, void *)
{
    Entity_Handle e = entity_at(index);
    return e ? *e : nullptr;
}

TEST_F(DeletionTest, CopiedConveyorTravelsPerTransitTimeAndComesBack)
{
    engine_services().recompile_entity = [](SInt16) -> SInt16 { return 1; };
    struct Case { double transit; const char *equation, *copied, *pasted; };
    const Case cases[] = {
        {4, "12", "3", "12"},
        {0, "12", "12", "12"},             // no division by a transit time of 0, so none back
        {INFINITY, "12", "12", "12"},      // nor by an infinite one
        {2, "1, 2, 3", "1, 2, 3", "1, 2, 3"}, // value lists stay as they are
    };
    for (const Case &c : cases) {
        SInt16 l = make('l');
        Entity_Handle e = entity_at(l);
        (*e)->stock_params[kParamTransitTime] = c.transit;
        set_entity_equation(e, c.equation, SInt16(std::strlen(c.equation)));
        (*entity_at(l))->defined = 1;
        // Divides the equation by the transit time: 12 over 4 becomes 3.
        scale_pasted_conveyor(l, live_record, nullptr, false);
        EXPECT_EQ(text_of((*entity_at(l))->equation), c.copied) << c.transit;
        EXPECT_EQ((*entity_at(l))->defined, 1);
        // Multiplies it back by the transit time: 3 times 4 is 12 again.
        reset_pasted_entities(false, true);
        EXPECT_EQ(text_of((*entity_at(l))->equation), c.pasted) << c.transit;
        delete_entity_with_links(l);
    }
}

TEST_F(DeletionTest, LeakFractionIsGuardedAgainstAZeroTransitTime)
{
    SInt16 l = make('l');
    SInt16 k = make('k');
    (*entity_at(k))->kind = 'k';
    connect(l, k, -1);
    (*entity_at(k))->stock_params[kParamInflowLimit] = 0.5;
    (*entity_at(l))->stock_params[kParamTransitTime] = 0;
    // With a transit time of 0 the division is left out, so 0.5 stays and is the starting value
    // for the second call, where 0.5 / 4 gives 0.125.
    reset_pasted_entities(false, true);
    EXPECT_EQ((*entity_at(k))->stock_params[kParamInflowLimit], 0.5);
    (*entity_at(l))->stock_params[kParamTransitTime] = 4;
    reset_pasted_entities(false, true);
    EXPECT_EQ((*entity_at(k))->stock_params[kParamInflowLimit], 0.125);
}

} // namespace
