// The loop search on small hand-made models: which links count as influence, the loops found
// and their order, loops of one variable, the question before a large component, and a cycle of
// 10,000 variables searched without running out of stack.
#include "story/loops/loop_search.h"

#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A model built link by link.
struct Net {
    Simulation_Handle model = new_simulation_model();
    ~Net() { dispose_simulation_model(model); }

    SInt16 add(UInt8 kind)
    {
        auto e = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
        (*e)->kind = kind;
        return add_entity(model, e);
    }
    static void append(Handle &h, SInt16 &count, SInt16 v)
    {
        if (!h)
            h = NewHandle(0);
        SetHandleSize(h, Size((count + 1) * 2));
        std::memcpy(*h + count * 2, &v, 2);
        ++count;
    }
    entity_struct &at(SInt16 i) { return **model_entity_handle(model, i); }
    // `user`'s equation reads `used`.
    void uses(SInt16 user, SInt16 used) { append(at(used).dependents, at(used).dependent_count, user); }
    // A flow from `source` to `target` (-1: a cloud).
    void pipe(SInt16 flow, SInt16 source, SInt16 target)
    {
        if (source >= 0) {
            append(at(flow).in_links, at(flow).in_link_count, source);
            append(at(source).out_links, at(source).out_link_count, flow);
        }
        if (target >= 0) {
            append(at(flow).out_links, at(flow).out_link_count, target);
            append(at(target).in_links, at(target).in_link_count, flow);
        }
    }
    std::vector<std::vector<SInt16>> loops(SInt16 start) { return loops_through_variable(model, start); }
};

using Loops = std::vector<std::vector<SInt16>>;

SInt32 g_asked = 0;
bool g_answer = true;
bool test_ask(SInt32 variables)
{
    g_asked = variables;
    return g_answer;
}

class Loop_Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked = 0;
        g_answer = true;
        set_loop_search_ask(test_ask);
    }
    void TearDown() override { set_loop_search_ask(nullptr); }
};

TEST_F(Loop_Search, AStockAndItsFlowMakeOneLoopOfTwoStartingWhereTheSearchStarts)
{
    // A stock filled from a cloud by a flow that reads the stock and a converter.
    Net n;
    const SInt16 stock = n.add('s'), flow = n.add('f'), rate = n.add('c');
    n.pipe(flow, -1, stock);
    n.uses(flow, stock);
    n.uses(flow, rate);
    EXPECT_EQ(n.loops(stock), (Loops{{stock, flow}}));
    EXPECT_EQ(n.loops(flow), (Loops{{flow, stock}}));
    EXPECT_TRUE(n.loops(rate).empty()) << "a variable on no loop";
    EXPECT_EQ(find_loops(n.model, rate), nullptr) << "no loop gives a null set";
    EXPECT_EQ(g_asked, 0);

    LIST *set = find_loops(n.model, stock);
    ASSERT_EQ(loop_set_count(set), 1);
    LIST *loop = loop_set_at(set, 0);
    EXPECT_TRUE(loop_still_valid(loop));
    EXPECT_EQ(loop_element(loop, 0).container, n.model);
    // The flow no longer reads the stock: the loop is stale.
    n.at(stock).dependent_count = 0;
    EXPECT_FALSE(loop_still_valid(loop));
    dispose_loop_set(set);
}

TEST_F(Loop_Search, InfluenceFollowsDependentsOutflowRolesAndFlowEndsButNeverAnInitialValue)
{
    struct Case {
        const char *name;
        void (*build)(Net &, std::vector<SInt16> &);
        Loops expected; // by the positions of the variables made
    };
    const Case cases[] = {
        {"a converter that reads itself is a loop of one",
         [](Net &n, std::vector<SInt16> &v) {
             v = {n.add('c')};
             n.uses(v[0], v[0]);
         },
         {{0}}},
        {"a stock's initial value naming a converter downstream closes no loop",
         [](Net &n, std::vector<SInt16> &v) {
             v = {n.add('s'), n.add('c')};
             n.uses(v[1], v[0]); // the converter reads the stock
             n.uses(v[0], v[1]); // the stock's initial value reads the converter
         },
         {}},
        {"two paths back to the start are two loops, in the order of the links",
         [](Net &n, std::vector<SInt16> &v) {
             v = {n.add('c'), n.add('c'), n.add('c'), n.add('c')}; // x, a, b, y
             n.uses(v[1], v[0]);
             n.uses(v[2], v[0]);
             n.uses(v[3], v[1]);
             n.uses(v[3], v[2]);
             n.uses(v[0], v[3]);
         },
         {{0, 1, 3}, {0, 2, 3}}},
        {"a queue reaches its outflow by its out-links, which comes back to it",
         [](Net &n, std::vector<SInt16> &v) {
             v = {n.add('q'), n.add('f')};
             n.pipe(v[1], v[0], -1);
         },
         {{0, 1}}},
        {"a flow's source stock closes the loop through the flow",
         [](Net &n, std::vector<SInt16> &v) {
             v = {n.add('s'), n.add('f')};
             n.pipe(v[1], v[0], -1); // the flow drains the stock
             n.uses(v[1], v[0]);
         },
         {{0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Net n;
        std::vector<SInt16> v;
        c.build(n, v);
        Loops expected;
        for (const auto &loop : c.expected) {
            expected.emplace_back();
            for (int p : loop)
                expected.back().push_back(v[size_t(p)]);
        }
        EXPECT_EQ(n.loops(v[0]), expected);
    }
    // The queue's out-link counts as influence, the plain stock's does not.
    Net n;
    const SInt16 queue = n.add('q'), out = n.add('f'), plain = n.add('s'), drain = n.add('f');
    n.pipe(out, queue, -1);
    n.pipe(drain, plain, -1);
    EXPECT_TRUE(influences(n.model, queue, out));
    EXPECT_FALSE(influences(n.model, plain, drain));
    EXPECT_TRUE(influences(n.model, drain, plain)) << "a flow reaches the stock at its end";
}

TEST_F(Loop_Search, LoopsCompareByTheirIndexesAlone)
{
    Net a, b;
    for (Net *n : {&a, &b}) {
        const SInt16 x = n->add('c'), y = n->add('c');
        n->uses(y, x);
        n->uses(x, y);
    }
    LIST *la = find_loops(a.model, 0), *lb = find_loops(b.model, 0), *other = find_loops(b.model, 1);
    EXPECT_TRUE(loops_equal(loop_set_at(la, 0), loop_set_at(lb, 0))) << "models are not compared";
    EXPECT_FALSE(loops_equal(loop_set_at(la, 0), loop_set_at(other, 0))) << "the same ring from another start";
    EXPECT_FALSE(loops_equal(loop_set_at(la, 0), nullptr));
    EXPECT_FALSE(loops_equal(nullptr, nullptr));
    LIST *copy = copy_loop(loop_set_at(la, 0));
    EXPECT_TRUE(loops_equal(copy, loop_set_at(la, 0)));
    list_dispose(copy);
    for (LIST *set : {la, lb, other})
        dispose_loop_set(set);
}

TEST_F(Loop_Search, ALargeComponentIsSearchedOnlyWhenTheUserGoesOnAndNeedsNoDeepCallStack)
{
    // One ring of 10,000 converters, each reading the one before; a tail outside the ring.
    constexpr int kRing = 10000;
    Net n;
    std::vector<SInt16> ring;
    for (int i = 0; i < kRing; ++i)
        ring.push_back(n.add('c'));
    for (int i = 0; i < kRing; ++i)
        n.uses(ring[size_t((i + 1) % kRing)], ring[size_t(i)]);
    const SInt16 tail = n.add('c');
    n.uses(tail, ring[0]);
    EXPECT_EQ(loop_component(n.model, ring[0]).size(), size_t(kRing));

    g_answer = false;
    EXPECT_EQ(find_loops(n.model, ring[0]), nullptr) << "declined: no loops";
    EXPECT_EQ(g_asked, kRing);

    g_answer = true;
    const Loops loops = n.loops(ring[0]);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), size_t(kRing));
    EXPECT_EQ(loops[0].front(), ring[0]);
    EXPECT_EQ(loops[0].back(), ring[kRing - 1]);

    // A component of 100 asks nothing.
    Net small;
    std::vector<SInt16> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(small.add('c'));
    for (int i = 0; i < 100; ++i)
        small.uses(hundred[size_t((i + 1) % 100)], hundred[size_t(i)]);
    g_asked = 0;
    EXPECT_EQ(small.loops(hundred[0]).size(), 1u);
    EXPECT_EQ(g_asked, 0);
}

} // namespace
