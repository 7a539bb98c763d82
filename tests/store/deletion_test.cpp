#include "array_fixture.h"
#include "store/model/deletion.h"
#include "store/model/diagram_object.h"
#include "store/model/links.h"

#include <vector>

namespace {

class DeletionTest : public ArrayTest {
protected:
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
            if (o && (*o)->kind == 'd')
                out.push_back({(*o)->source_index, (*o)->field_24});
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
        const std::vector<std::pair<SInt16, SInt16>> expected = {{in_object, 1}, {out_object, 0}};
        EXPECT_EQ(seen, expected) << c.middle;
        for (SInt16 e : {left, right, in, out})
            delete_diagram_object(entity_diagram_object(e));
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
    if ((*g)->alias_flag == 0)
        GTEST_SKIP() << "ghost objects are made by the diagram editor";
    EXPECT_TRUE(delete_diagram_object(ghost));
    EXPECT_TRUE(entity_index_valid(c));
    EXPECT_NE(object_handle(layer(), object), nullptr);
}

} // namespace
