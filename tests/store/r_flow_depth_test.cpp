/*
 * Builds 'r' flows that take other 'r' flows as inputs and walks them with the R-flow iterator,
 * which returns one input per call and a negative index at the end. One test nests the flows to
 * several depths and expects every leaf back in order; the other makes two flows feed each other
 * and expects the walk to end.
 */
#include "model_fixture.h"
#include "store/model/links.h"

#include <vector>

namespace {

class RFlowDepthTest : public ModelTest {
protected:
    // Stores the inputs as a packed array of 16-bit indices, two bytes each. The count must match
    // the array, so both are set together.
    void set_inputs(SInt16 entity, std::vector<SInt16> inputs)
    {
        Handle h = NewHandle(Size(inputs.size() * 2));
        std::memcpy(*h, inputs.data(), inputs.size() * 2);
        (*entity_at(entity))->inputs = h;
        (*entity_at(entity))->input_count = SInt16(inputs.size());
    }
};

// Aggregating flows nested far deeper than the iterator's first stack: no input is lost.
TEST_F(RFlowDepthTest, DeepChainsYieldEveryInput)
{
    // The depths lie just around ten, with one far beyond it.
    const int levels[] = {1, 9, 10, 11, 40};
    for (int depth : levels) {
        SInt16 s = create_entity('s', false);
        std::vector<SInt16> flows, leaves;
        for (int k = 0; k < depth; ++k) {
            SInt16 r = create_entity('r', false);
            ASSERT_TRUE(add_in_link(r, s));
            ASSERT_TRUE(add_out_link(s, r));
            flows.push_back(r);
            leaves.push_back(create_entity('c', false));
        }
        // Flow k reads leaf k and flow k + 1; the last reads its leaf only.
        for (int k = 0; k < depth; ++k)
            set_inputs(flows[std::size_t(k)], k + 1 < depth ? std::vector<SInt16>{leaves[std::size_t(k)], flows[std::size_t(k + 1)]}
                                                             : std::vector<SInt16>{leaves[std::size_t(k)]});
        R_Flow_Iterator *it = new_r_flow_iterator();
        ASSERT_NE(it, nullptr);
        std::vector<SInt16> got;
        // The position lives in the iterator, so every call passes the same starting flow.
        for (SInt16 i = next_in_r_flow_chain(flows[0], it); i >= 0; i = next_in_r_flow_chain(flows[0], it))
            got.push_back(i);
        dispose_r_flow_iterator(it);
        // At depth 3 the walk gives leaf 0, enters flow 1 for leaf 1, then flow 2 for leaf 2,
        // which is the order of creation.
        EXPECT_EQ(got, leaves) << depth;
    }
}

TEST_F(RFlowDepthTest, ALoopOfAggregatingFlowsEnds)
{
    SInt16 s = create_entity('s', false);
    SInt16 a = create_entity('r', false), b = create_entity('r', false), c = create_entity('c', false);
    for (SInt16 r : {a, b}) {
        ASSERT_TRUE(add_in_link(r, s));
        ASSERT_TRUE(add_out_link(s, r));
    }
    set_inputs(a, {b});
    set_inputs(b, {a, c});
    R_Flow_Iterator *it = new_r_flow_iterator();
    int count = 0;
    // The cap turns an endless walk into a failed expectation instead of a hanging test.
    for (SInt16 i = next_in_r_flow_chain(a, it); i >= 0 && count < 10000; i = next_in_r_flow_chain(a, it))
        ++count;
    dispose_r_flow_iterator(it);
    EXPECT_LT(count, 10000);
}

} // namespace
