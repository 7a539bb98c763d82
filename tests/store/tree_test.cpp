// The TREE: shapes after top-down insertion, equal keys, removal, walks and statistics.
#include "store/containers/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "toolbox/memory.h"

namespace {

// The search key comes first and the stored element second. Comparing instead of subtracting
// avoids overflow when the two values are far apart.
int compare_int(const void *key, const void *element)
{
    int a = *static_cast<const int *>(key);
    int b = *static_cast<const int *>(element);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Reads an int at the start of the element, so it also suits a larger struct whose first field is
// the int key.
int key_of(Handle node, const TREE *tree) { return *static_cast<const int *>(tree_data(node, tree)); }

// The shape as text: key, colour (r or b), then the children in brackets; "." for none.
std::string shape(Handle node, const TREE *tree)
{
    if (!node)
        return ".";
    std::string s = std::to_string(key_of(node, tree)) + (tree_node(node)->colour == kTreeRed ? "r" : "b");
    // A leaf prints without brackets. A node with one child prints "." on the empty side, so 6b(.
    // 7r) shows that 7 hangs on the right.
    if (!tree_node(node)->left && !tree_node(node)->right)
        return s;
    return s + "(" + shape(tree_node(node)->left, tree) + " " + shape(tree_node(node)->right, tree) + ")";
}

// The black height of the subtree, or -1 when a red node has a red child or heights differ.
int black_height(Handle node)
{
    // An empty subtree counts as 1, which makes a valid tree's result positive; a single black
    // node gives 2.
    if (!node)
        return 1;
    Tree_Node *n = tree_node(node);
    if (n->colour == kTreeRed && ((n->left && tree_node(n->left)->colour == kTreeRed) ||
                                  (n->right && tree_node(n->right)->colour == kTreeRed)))
        return -1;
    int left = black_height(n->left);
    int right = black_height(n->right);
    // A -1 from the right needs no test of its own: it either differs from a valid left height or
    // meets a left that is already negative.
    if (left < 0 || left != right)
        return -1;
    return left + (n->colour == kTreeBlack ? 1 : 0);
}

// Returning false lets the walk go on to the next node; `data` must point to a vector of int.
bool collect(Handle node, TREE *tree, void *data)
{
    static_cast<std::vector<int> *>(data)->push_back(key_of(node, tree));
    return false;
}

std::vector<int> walk(SInt32 order, TREE *tree)
{
    std::vector<int> keys;
    tree_walk(order, tree_root(tree), tree, collect, &keys);
    return keys;
}

// Elements are stored by value, so passing the address of the loop variable is enough. The caller
// disposes of the tree.
TREE *tree_of(std::vector<int> keys)
{
    TREE *tree = tree_create(compare_int, sizeof(int), kElementValue);
    for (int k : keys)
        EXPECT_NE(tree_insert(&k, tree), nullptr);
    return tree;
}

} // namespace

// Full nodes are split on the way down. Inserting 6 finds 4 with two red children, so 4 turns red
// and 3 and 5 black; 7 then lands below 6, and a rotation lifts 6 over 5.
TEST(Tree, AscendingKeysOneToSevenGiveTheTopDownShape)
{
    TREE *tree = tree_of({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(shape(tree_root(tree), tree), "2b(1b 4r(3b 6b(5r 7r)))");
    EXPECT_EQ(walk(kTreeInOrder, tree), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(walk(kTreePreOrder, tree), (std::vector<int>{2, 1, 4, 3, 6, 5, 7}));
    EXPECT_EQ(walk(kTreePostOrder, tree), (std::vector<int>{1, 3, 5, 7, 6, 4, 2}));
    tree_dispose(tree);
}

// An equal key goes to the right. The third 5 therefore makes a red chain on the right, and the
// rotation lifts the second node above the first and third.
TEST(Tree, EqualKeysAllStayAndTheSecondBecomesTheRoot)
{
    struct Tagged {
        int key;
        int order;
    };
    TREE *tree = tree_create(compare_int, sizeof(Tagged), kElementValue);
    Handle nodes[3];
    for (int i = 0; i < 3; ++i) {
        Tagged t{5, i};
        nodes[i] = tree_insert(&t, tree);
    }
    Handle root = tree_root(tree);
    EXPECT_EQ(root, nodes[1]);
    EXPECT_EQ(tree_node(root)->colour, kTreeBlack);
    EXPECT_EQ(tree_node(root)->left, nodes[0]);
    EXPECT_EQ(tree_node(root)->right, nodes[2]);
    EXPECT_EQ(tree_node(nodes[0])->colour, kTreeRed);
    EXPECT_EQ(tree_node(nodes[2])->colour, kTreeRed);
    int key = 5;
    // The search ends at the first equal key on its way down, which is the root, and not at the
    // element inserted first.
    EXPECT_EQ(tree_find(&key, tree), root);
    std::vector<int> keys;
    tree_walk(kTreeInOrder, root, tree, collect, &keys);
    EXPECT_EQ(keys.size(), 3u);
    tree_dispose(tree);
}

// The fixed seed repeats the same sequence on each run. With 2000 keys from 500 values, equal keys
// end up on both sides of a node after rotations.
TEST(Tree, RandomInsertionsKeepTheRedBlackRules)
{
    std::mt19937 random(12345);
    TREE *tree = tree_create(compare_int, sizeof(int), kElementValue);
    std::vector<int> keys;
    for (int i = 0; i < 2000; ++i) {
        int k = int(random() % 500); // many equal keys
        keys.push_back(k);
        tree_insert(&k, tree);
        // The check visits the whole tree, so it runs only on every 97th insertion and once more
        // after the loop.
        if (i % 97 == 0) {
            ASSERT_GT(black_height(tree_root(tree)), 0) << "after " << i + 1 << " inserts";
        }
    }
    EXPECT_GT(black_height(tree_root(tree)), 0);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(walk(kTreeInOrder, tree), keys);
    Tree_Statistics stats;
    tree_statistics(&stats, tree);
    EXPECT_EQ(stats.node_count, 2000);
    // The base-2 logarithm of 2001 is just under 11, and a red-black tree is at most twice that
    // deep; the bound adds one level.
    EXPECT_LE(stats.max_depth, 2 * 11 + 1) << "depth stays within twice the log";
    tree_dispose(tree);
}

// Removal relinks nodes and passes on the colour but does not even out the black heights, so exact
// shapes are compared here and `black_height` is not used.
TEST(Tree, RemovalPutsTheSuccessorInPlaceWithTheRemovedColour)
{
    TREE *tree = tree_of({1, 2, 3, 4, 5, 6, 7}); // 2b(1b 4r(3b 6b(5r 7r)))
    int key = 4;
    tree_remove(&key, tree);
    EXPECT_EQ(shape(tree_root(tree), tree), "2b(1b 5r(3b 6b(. 7r)))");
    key = 2; // the successor 3 is the leftmost node of the right subtree
    tree_remove(&key, tree);
    EXPECT_EQ(shape(tree_root(tree), tree), "3b(1b 5r(. 6b(. 7r)))");
    key = 6; // one child: it takes the place and the colour
    tree_remove(&key, tree);
    EXPECT_EQ(shape(tree_root(tree), tree), "3b(1b 5r(. 7b))");
    // The key 42 is not in the tree, so the removal changes nothing, as the walk confirms.
    key = 42;
    tree_remove(&key, tree);
    EXPECT_EQ(walk(kTreeInOrder, tree), (std::vector<int>{1, 3, 5, 7}));
    for (int k : {1, 3, 5, 7}) {
        EXPECT_NE(tree_find(&k, tree), nullptr) << k;
        tree_remove(&k, tree);
        EXPECT_EQ(tree_find(&k, tree), nullptr) << k;
    }
    EXPECT_EQ(tree_root(tree), nullptr);
    int one = 1;
    tree_insert(&one, tree);
    tree_remove(&one, tree);
    EXPECT_EQ(tree_root(tree), nullptr) << "removing the root of a one-node TREE empties it";
    tree_dispose(tree);
}

// The successor 3 is the root's own right child. It moves up, turns black like the removed root
// and takes over 1 as its left child.
TEST(Tree, RemovingTheRootWithTwoChildrenUsesTheRightChildWhenItHasNoLeft)
{
    TREE *tree = tree_of({2, 1, 3}); // 2b(1r 3r)
    int key = 2;
    tree_remove(&key, tree);
    EXPECT_EQ(shape(tree_root(tree), tree), "3b(1r .)");
    tree_dispose(tree);
}

// The walk returns the node at which the callback gave true, so 6 and 7 are not visited. A null
// start node or a null tree gives null.
TEST(Tree, WalkStopsAtTheFirstTrue)
{
    TREE *tree = tree_of({1, 2, 3, 4, 5, 6, 7});
    struct Seen {
        std::vector<int> keys;
    } seen;
    auto stop_at_five = [](Handle node, TREE *t, void *data) {
        int k = key_of(node, t);
        static_cast<Seen *>(data)->keys.push_back(k);
        return k == 5;
    };
    Handle found = tree_walk(kTreeInOrder, tree_root(tree), tree, stop_at_five, &seen);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(key_of(found, tree), 5);
    EXPECT_EQ(seen.keys, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tree_walk(kTreeInOrder, nullptr, tree, stop_at_five, &seen), nullptr);
    EXPECT_EQ(tree_walk(kTreeInOrder, tree_root(tree), nullptr, stop_at_five, &seen), nullptr);
    tree_dispose(tree);
}

TEST(Tree, WalksNestAndKeepTheirDepths)
{
    TREE *outer = tree_of({1, 2, 3});
    // Static, so that the lambda below can use it without a capture and still serve as a plain
    // callback; `visits` is static for the same reason.
    static TREE *inner;
    inner = tree_of({10, 20, 30, 40});
    struct Visit {
        int key;
        SInt32 depth_before, depth_after;
    };
    static std::vector<Visit> visits;
    visits.clear();
    auto nested = [](Handle node, TREE *t, void *) {
        // The depth is read without naming a walk, so it is state shared by all walks. The inner
        // walk must put it back before the outer one goes on.
        SInt32 before = tree_walk_depth();
        std::vector<int> inner_keys;
        tree_walk(kTreeInOrder, tree_root(inner), inner, collect, &inner_keys);
        EXPECT_EQ(inner_keys, (std::vector<int>{10, 20, 30, 40}));
        visits.push_back({key_of(node, t), before, tree_walk_depth()});
        return false;
    };
    tree_walk(kTreePreOrder, tree_root(outer), outer, nested, nullptr);
    ASSERT_EQ(visits.size(), 3u);
    // Pre-order visits 2, 1 and 3. The root has depth 1 and its children depth 2; outside a walk
    // the depth is 0.
    EXPECT_EQ(visits[0].key, 2);
    EXPECT_EQ(visits[0].depth_before, 1);
    EXPECT_EQ(visits[1].depth_before, 2);
    for (const Visit &v : visits)
        EXPECT_EQ(v.depth_before, v.depth_after) << "the inner walk restores the depth";
    EXPECT_EQ(tree_walk_depth(), 0);
    tree_dispose(inner);
    tree_dispose(outer);
}

// When no node has exactly one child, the smallest one-child depth equals the maximum depth: 1 for
// a single key and 4 for the seven keys.
TEST(Tree, StatisticsDescribeTheShape)
{
    struct {
        std::vector<int> keys;
        Tree_Statistics expected;
    } const cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{1}, {1, 0, 1, 1, 1, 1}},
        {{1, 2}, {2, 1, 1, 1, 2, 2}},
        {{1, 2, 3, 4, 5, 6, 7}, {7, 0, 4, 4, 2, 4}}, // 2b(1b 4r(3b 6b(5r 7r)))
    };
    for (const auto &c : cases) {
        TREE *tree = tree_of(c.keys);
        Tree_Statistics s;
        tree_statistics(&s, tree);
        EXPECT_EQ(s.node_count, c.expected.node_count);
        EXPECT_EQ(s.one_child_count, c.expected.one_child_count);
        EXPECT_EQ(s.leaf_count, c.expected.leaf_count);
        EXPECT_EQ(s.min_one_child_depth, c.expected.min_one_child_depth) << c.keys.size() << " keys";
        EXPECT_EQ(s.min_leaf_depth, c.expected.min_leaf_depth);
        EXPECT_EQ(s.max_depth, c.expected.max_depth);
        tree_dispose(tree);
    }
}

// The nodes hold addresses, not copies, so the element size is 0 and the strings must outlive the
// tree.
TEST(Tree, PointerElementsAreKeptByAddress)
{
    auto by_text = [](const void *key, const void *element) {
        return std::string(static_cast<const char *>(key)).compare(static_cast<const char *>(element));
    };
    TREE *tree = tree_create(by_text, 0, kElementPointer);
    ASSERT_NE(tree, nullptr);
    static char beta[] = "beta", alpha[] = "alpha", gamma[] = "gamma", other_beta[] = "beta";
    for (char *name : {beta, alpha, gamma})
        tree_insert(name, tree);
    Handle node = tree_find("beta", tree);
    ASSERT_NE(node, nullptr);
    // This compares addresses, not text, which is how `beta` and `other_beta` can be told apart.
    // The two spell the same word, so the swap keeps the order valid.
    EXPECT_EQ(tree_data(node, tree), beta);
    tree_set_data(other_beta, node, tree);
    EXPECT_EQ(tree_data(node, tree), other_beta);
    EXPECT_EQ(tree_find("delta", tree), nullptr);
    tree_dispose(tree);
}

TEST(Tree, FailuresLeaveTheTreeUnchanged)
{
    EXPECT_EQ(tree_create(nullptr, 4, kElementValue), nullptr);
    TREE *tree = tree_of({1, 2, 3});
    std::string before = shape(tree_root(tree), tree);
    int k = 4;
    // With 0 the very next allocation fails, and -1 ends the forced failures. The shape is taken
    // beforehand because the test's own strings and tree must be built normally.
    memory_fail_after(0);
    EXPECT_EQ(tree_insert(&k, tree), nullptr);
    EXPECT_EQ(tree_create(compare_int, 4, kElementValue), nullptr);
    memory_fail_after(-1);
    EXPECT_EQ(shape(tree_root(tree), tree), before);
    EXPECT_EQ(tree_data(nullptr, tree), nullptr);
    // Null trees and nodes are answered with null, and disposing of a null tree does nothing.
    EXPECT_EQ(tree_root(nullptr), nullptr);
    EXPECT_EQ(tree_find(&k, nullptr), nullptr);
    tree_dispose(tree);
    tree_dispose(nullptr);
}
