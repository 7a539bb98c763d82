// The TREE: an ordered search structure, a red-black tree whose nodes are handles, ordered by a
// caller-given compare callback. Equal keys all stay in the tree, each new one to the right of
// those already there. Insertion balances top-down; removal does not rebalance, and every search
// stays correct afterwards. The object stream keeps its type table and object map in TREEs.
#pragma once

#include "store/containers/blocks.h"

// compare(key, element): negative when the key sorts before the element, 0 when equal, positive
// after. element is the address of the copied bytes (kind 0) or the kept pointer or handle.
using Tree_Compare_Proc = int (*)(const void *key, const void *element);

// The TREE, in a pointer block.
struct TREE {
    Handle root;              // the root node, null when empty
    SInt32 element_size;      // bytes of an element kept in a node (kind 0); an address otherwise
    SInt32 element_kind;      // kElementValue, kElementPointer or kElementHandle
    Tree_Compare_Proc compare;
};

// A node: a handle of kTreeNodeHeaderSize + element_size bytes; the element (the bytes, or an
// address for kinds 1 and 2) follows this header.
struct Tree_Node {
    Handle left;   // smaller keys, or null
    Handle right;  // keys not smaller, or null
    SInt16 colour; // kTreeRed or kTreeBlack
};
enum : SInt16 { kTreeBlack = 0, kTreeRed = 1 };
constexpr Size kTreeNodeHeaderSize = (Size(sizeof(Tree_Node)) + 7) & ~Size(7);

// The node record of a node handle (valid until the handle moves).
inline Tree_Node *tree_node(Handle node) { return reinterpret_cast<Tree_Node *>(*node); }

// Creating and freeing
// An empty TREE; null when compare is null, the element size is bad or memory fails. For kinds 1
// and 2 the element size is an address whatever is given.
TREE *tree_create(Tree_Compare_Proc compare, SInt32 element_size, SInt32 element_kind);
// Frees every node (children before parents) and the TREE block; elements kept by address are not
// freed. Nothing for a null TREE.
void tree_dispose(TREE *tree);

// Changing
// Adds a node for key (a copy of element-size bytes from key for kind 0, key itself for kinds 1
// and 2) with top-down red-black balancing. Answers the new node; null when memory fails, and the
// TREE is then unchanged.
Handle tree_insert(const void *key, TREE *tree);
// Unlinks and frees the first node met on the search path whose element compares equal to key;
// nothing when there is none. Does not rebalance.
void tree_remove(const void *key, TREE *tree);
// Replaces a node's element (copies the bytes, or keeps the new address). The new element must
// compare equal to the old one.
void tree_set_data(const void *element, Handle node, TREE *tree);

// Queries that never fail
// The first node met on the search path whose element compares equal to key, else null.
Handle tree_find(const void *key, const TREE *tree);
// The element of a node: the address of the bytes inside the node (kind 0; valid while the node
// does not move) or the kept pointer or handle. Null for a null node or an empty TREE.
void *tree_data(Handle node, const TREE *tree);
Handle tree_root(const TREE *tree); // null for a null TREE

// Walking
enum : SInt32 { kTreePreOrder = 0, kTreeInOrder = 1, kTreePostOrder = 2 };
// Answers true to stop the walk at this node.
using Tree_Walk_Proc = bool (*)(Handle node, TREE *tree, void *data);
// Visits the subtree under start in the order given (0 node-left-right, 1 left-node-right:
// ascending keys, 2 left-right-node), calling callback(node, tree, data) at each visit; answers the
// node at which the callback first answered true, else null. Null when the TREE, its root or start
// is null. Re-entrant: a callback may start another walk; it must not change the TREE.
Handle tree_walk(SInt32 order, Handle start, TREE *tree, Tree_Walk_Proc callback, void *data);
// Depth of the node being visited by the innermost walk in progress (the start node is 1);
// 0 outside a walk.
SInt32 tree_walk_depth();

// Shape figures of a TREE. Depths count the root as 1; the two smallest depths are the greatest
// depth when no such node exists; every field is 0 for an empty TREE.
struct Tree_Statistics {
    SInt32 node_count;
    SInt32 one_child_count;     // nodes with exactly one child
    SInt32 leaf_count;
    SInt32 min_one_child_depth; // smallest depth of a node with exactly one child
    SInt32 min_leaf_depth;      // smallest depth of a leaf
    SInt32 max_depth;           // greatest depth
};
// Fills stats by a pre-order walk of the TREE.
void tree_statistics(Tree_Statistics *stats, TREE *tree);
