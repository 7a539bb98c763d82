// The TREE: a red-black search tree of handle nodes with top-down insertion over 2-3-4 trees
// (4-nodes are split on the way down, so the new leaf never lands below a 4-node), plain
// search-tree removal, and re-entrant walks.
#include "store/containers/tree.h"

#include <climits>
#include <cstring>

#include "toolbox/memory.h"

namespace {

// The reference points into the node's block, so it holds only until memory moves and must be
// fetched again after that.
Handle &left_of(Handle node) { return tree_node(node)->left; }
Handle &right_of(Handle node) { return tree_node(node)->right; }
// A null node counts as black, so callers need no test for a missing child.
bool is_red(Handle node) { return node && tree_node(node)->colour == kTreeRed; }
void paint(Handle node, SInt16 colour) { tree_node(node)->colour = colour; }

char *element_bytes(Handle node) { return *node + kTreeNodeHeaderSize; }

// The element as the compare callback sees it.
const void *element_of(Handle node, const TREE *tree)
{
    if (tree->element_kind == kElementValue)
        return element_bytes(node);
    void *address = nullptr;
    std::memcpy(&address, element_bytes(node), sizeof address);
    return address;
}

// Insertion's descent and its rotations choose sides with this one test. An equal key therefore
// goes right each time, and rotate finds the same path again that the walk took.
bool sorts_before(const void *key, Handle node, const TREE *tree)
{
    return tree->compare(key, element_of(node, tree)) < 0;
}

// The state of one insertion walk: the current node and its three ancestors (null above the root).
struct Insertion {
    TREE *tree;
    const void *key;
    // tree_insert shifts these down one level per step; split rewrites x and p when it rotates.
    Handle x, p, g, gg;
};

// Rotates at y towards the key: the child c of y on the key's side (the root when y is null) is
// replaced by c's child on the key's side, which takes c as its child. Answers the node that came up.
Handle rotate(const Insertion &in, Handle y)
{
    // The nodes to turn are found by comparing the key, not passed in, so the links below y must
    // already follow the key's path.
    Handle c = !y ? in.tree->root : sorts_before(in.key, y, in.tree) ? left_of(y) : right_of(y);
    Handle up;
    if (sorts_before(in.key, c, in.tree)) {
        up = left_of(c);
        left_of(c) = right_of(up);
        right_of(up) = c;
    } else {
        up = right_of(c);
        right_of(c) = left_of(up);
        left_of(up) = c;
    }
    // The key chooses the same side of y as it did above, so the link that held c is the one
    // replaced.
    if (!y)
        in.tree->root = up;
    else if (sorts_before(in.key, y, in.tree))
        left_of(y) = up;
    else
        right_of(y) = up;
    return up;
}

// Splits the 4-node at in.x: x turns red and its children black; a red parent is repaired by one
// or two rotations, and the walk goes on from the node that came up.
void split(Insertion &in)
{
    paint(in.x, kTreeRed);
    // A new leaf also passes through here and has no children, hence the null tests.
    if (left_of(in.x))
        paint(left_of(in.x), kTreeBlack);
    if (right_of(in.x))
        paint(right_of(in.x), kTreeBlack);
    // A red parent cannot be the root, which is kept black, so g is set here. gg may still be
    // null, and rotate then replaces the root.
    if (is_red(in.p)) {
        paint(in.g, kTreeRed);
        // When the key turns one way at g and the other way at p, a first rotation puts the three
        // nodes in line. Inserting 1, 3, 2: the key 2 goes right at 1 and left at 3, so 2 is
        // raised above 3, then above 1, and ends as the black root over red 1 and 3.
        if (sorts_before(in.key, in.g, in.tree) != sorts_before(in.key, in.p, in.tree))
            in.p = rotate(in, in.g);
        in.x = rotate(in, in.gg);
        paint(in.x, kTreeBlack);
    }
    // Splitting a 4-node at the root has just turned the root red; it must be black again, since
    // the repair above relies on a red node having a parent.
    paint(in.tree->root, kTreeBlack);
}

void free_nodes(Handle node)
{
    if (!node)
        return;
    // Children go first because their handles are stored in the node about to be freed.
    free_nodes(left_of(node));
    free_nodes(right_of(node));
    DisposeHandle(node);
}

// The walk in progress: its depth, saved and restored around nested walks.
SInt32 g_walk_depth = 0;

struct Walk {
    SInt32 order;
    TREE *tree;
    Tree_Walk_Proc callback;
    void *data;
};

Handle walk_from(const Walk &walk, Handle node, SInt32 depth)
{
    if (!node)
        return nullptr;
    // The links are copied to locals so that no pointer into the node is held across a callback.
    Handle left = left_of(node);
    Handle right = right_of(node);
    Handle found = nullptr;
    auto visit = [&]() {
        // The depth is set at the visit and not on the way down, because visiting a subtree leaves
        // its own deeper value behind. An in-order walk would otherwise reach the start node with
        // the depth of its left subtree.
        g_walk_depth = depth;
        return walk.callback(node, walk.tree, walk.data);
    };
    switch (walk.order) {
    case kTreePreOrder:
        if (visit())
            return node;
        if ((found = walk_from(walk, left, depth + 1)))
            return found;
        return walk_from(walk, right, depth + 1);
    case kTreeInOrder:
        if ((found = walk_from(walk, left, depth + 1)))
            return found;
        if (visit())
            return node;
        return walk_from(walk, right, depth + 1);
    // An order value other than 0 or 1 is walked as post-order.
    default:
        if ((found = walk_from(walk, left, depth + 1)))
            return found;
        if ((found = walk_from(walk, right, depth + 1)))
            return found;
        return visit() ? node : nullptr;
    }
}

bool gather_statistics(Handle node, TREE *, void *data)
{
    auto *stats = static_cast<Tree_Statistics *>(data);
    SInt32 depth = tree_walk_depth();
    int children = (left_of(node) ? 1 : 0) + (right_of(node) ? 1 : 0);
    stats->node_count += 1;
    if (children == 1) {
        stats->one_child_count += 1;
        if (depth < stats->min_one_child_depth)
            stats->min_one_child_depth = depth;
    } else if (children == 0) {
        stats->leaf_count += 1;
        if (depth < stats->min_leaf_depth)
            stats->min_leaf_depth = depth;
    }
    if (depth > stats->max_depth)
        stats->max_depth = depth;
    return false;
}

} // namespace

// --- Creating and freeing ---

TREE *tree_create(Tree_Compare_Proc compare, SInt32 element_size, SInt32 element_kind)
{
    if (element_kind == kElementPointer || element_kind == kElementHandle)
        element_size = kElementAddressSize;
    else if (element_kind != kElementValue)
        return nullptr;
    // The upper bound keeps header plus element within INT32_MAX when tree_insert adds them. Size
    // 0 is accepted for kind 0.
    if (!compare || element_size < 0 || element_size > INT32_MAX - kTreeNodeHeaderSize)
        return nullptr;
    auto *tree = reinterpret_cast<TREE *>(NewPtrClear(Size(sizeof(TREE))));
    if (!tree)
        return nullptr;
    tree->root = nullptr;
    tree->element_size = element_size;
    tree->element_kind = element_kind;
    tree->compare = compare;
    return tree;
}

void tree_dispose(TREE *tree)
{
    if (!tree)
        return;
    free_nodes(tree->root);
    dispose_ptr(tree);
}

// --- Changing ---

Handle tree_insert(const void *key, TREE *tree)
{
    // A null key is refused only for kind 0, which has to copy bytes from it. For the other kinds
    // null is kept as the element and is passed to compare like any address.
    if (!tree || (!key && tree->element_kind == kElementValue))
        return nullptr;
    // The node is allocated before the walk because the walk itself recolours and rotates, which a
    // later failure would leave half done.
    Handle node = NewHandleClear(kTreeNodeHeaderSize + tree->element_size);
    if (!node)
        return nullptr;
    if (tree->element_kind == kElementValue)
        BlockMove(key, element_bytes(node), tree->element_size);
    else
        std::memcpy(element_bytes(node), &key, sizeof key);
    paint(node, kTreeBlack);
    if (!tree->root) {
        tree->root = node;
        return node;
    }

    Insertion in{tree, key, tree->root, nullptr, nullptr, nullptr};
    while (in.x) {
        // split may set x to a node higher up; the shift below then carries on from there down the
        // key's side.
        if (is_red(left_of(in.x)) && is_red(right_of(in.x)))
            split(in);
        in.gg = in.g;
        in.g = in.p;
        in.p = in.x;
        in.x = sorts_before(key, in.x, tree) ? left_of(in.x) : right_of(in.x);
    }
    // x ran out, so p is the last node passed and its link on the key's side is empty. The leaf
    // must be linked before split runs, because rotate reaches it through that link.
    if (sorts_before(key, in.p, tree))
        left_of(in.p) = node;
    else
        right_of(in.p) = node;
    in.x = node;
    split(in);
    paint(tree->root, kTreeBlack);
    return node;
}

void tree_remove(const void *key, TREE *tree)
{
    if (!tree)
        return;
    Handle parent = nullptr;
    Handle n = tree->root;
    while (n) {
        int order = tree->compare(key, element_of(n, tree));
        if (order == 0)
            break;
        parent = n;
        n = order < 0 ? left_of(n) : right_of(n);
    }
    if (!n)
        return;

    Handle replacement;
    // A node with one child or none is replaced by that child or null. With two, the leftmost node
    // of the right subtree takes its place, as it is the next in order.
    if (!right_of(n)) {
        replacement = left_of(n);
    } else if (!left_of(n)) {
        replacement = right_of(n);
    } else {
        Handle successor_parent = n;
        replacement = right_of(n);
        while (left_of(replacement)) {
            successor_parent = replacement;
            replacement = left_of(replacement);
        }
        // Take n = 5 with children 3 and 9, where 9 has left child 7 and 7 has right child 8: 8
        // moves under 9, and 7 takes 9 and 3 as children. When the successor is n's own right
        // child this step must be skipped, or the successor would become its own child.
        if (successor_parent != n) {
            left_of(successor_parent) = right_of(replacement);
            right_of(replacement) = right_of(n);
        }
        left_of(replacement) = left_of(n);
    }
    // Taking over n's colour leaves this place in the tree coloured as before, so a replaced root
    // stays black.
    if (replacement)
        paint(replacement, tree_node(n)->colour);
    if (!parent)
        tree->root = replacement;
    else if (left_of(parent) == n)
        left_of(parent) = replacement;
    else
        right_of(parent) = replacement;
    // Freed last, since its links and colour were read up to here.
    DisposeHandle(n);
}

void tree_set_data(const void *element, Handle node, TREE *tree)
{
    if (!node || !tree)
        return;
    if (tree->element_kind == kElementValue)
        BlockMove(element, element_bytes(node), tree->element_size);
    else
        std::memcpy(element_bytes(node), &element, sizeof element);
}

// --- Queries ---

Handle tree_find(const void *key, const TREE *tree)
{
    if (!tree)
        return nullptr;
    Handle n = tree->root;
    while (n) {
        int order = tree->compare(key, element_of(n, tree));
        if (order == 0)
            return n;
        n = order < 0 ? left_of(n) : right_of(n);
    }
    return nullptr;
}

void *tree_data(Handle node, const TREE *tree)
{
    if (!node || !tree || !tree->root)
        return nullptr;
    return const_cast<void *>(element_of(node, tree));
}

Handle tree_root(const TREE *tree) { return tree ? tree->root : nullptr; }

// --- Walking ---

Handle tree_walk(SInt32 order, Handle start, TREE *tree, Tree_Walk_Proc callback, void *data)
{
    if (!tree || !tree->root || !start || !callback)
        return nullptr;
    // A callback may start another walk, which overwrites the shared depth. Restoring it lets the
    // outer callback still ask for its own depth, and brings back 0 after the outermost walk.
    SInt32 saved_depth = g_walk_depth;
    Handle found = walk_from(Walk{order, tree, callback, data}, start, 1);
    g_walk_depth = saved_depth;
    return found;
}

SInt32 tree_walk_depth() { return g_walk_depth; }

void tree_statistics(Tree_Statistics *stats, TREE *tree)
{
    if (!stats)
        return;
    *stats = Tree_Statistics{};
    if (!tree || !tree->root)
        return;
    // INT32_MAX lets the first matching node set the minimum and marks a kind of node that was not
    // met. For 2 over 1 and 3 no node has exactly one child, so min_one_child_depth ends as
    // max_depth, which is 2.
    stats->min_one_child_depth = INT32_MAX;
    stats->min_leaf_depth = INT32_MAX;
    tree_walk(kTreePreOrder, tree->root, tree, gather_statistics, stats);
    if (stats->min_one_child_depth == INT32_MAX)
        stats->min_one_child_depth = stats->max_depth;
    if (stats->min_leaf_depth == INT32_MAX)
        stats->min_leaf_depth = stats->max_depth;
}
