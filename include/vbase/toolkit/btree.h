/// \file
/// The red-black tree of the procedural code, on a node pool.
///
/// A `btree` is a node pool (node_pool.h) whose header's user word is the root. Each node carries
/// one pointer-width data word that the tree never looks into: the order comes from the caller's
/// comparison function, and the data is usually a pointer to the caller's record. Compared to
/// btkMap, which keeps sorted entries in an array and owns its values through a free callback, the
/// tree never moves or frees the data and its nodes stay where they are while others are added.
/// Chunks hold 512 nodes when created with 0, then twice as many each time, at most 6553.
///
/// A tree is used by one thread at a time; nothing locks.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/node_pool.h"

#include <stdint.h>

/// The largest number of nodes in one chunk of a tree's pool.
#define BTREE_CHUNK_MAX 6553

/// Node colours.
enum { BTREE_RED = 0, BTREE_BLACK = 1 };

/// Modes of insert_into_btree for a key equal to one present: refuse, go left, go right.
enum { BTREE_EQUAL_REFUSE = 0, BTREE_EQUAL_LEFT = 1, BTREE_EQUAL_RIGHT = 2 };

/// A node of the tree.
typedef struct btree_node {
    struct btree_node* parent;
    struct btree_node* left;
    struct btree_node* right;
    uintptr_t data; ///< the caller's value or pointer
    int colour;     ///< BTREE_RED or BTREE_BLACK
} btree_node;

/// A tree: a node pool of btree_node whose user word is the root.
typedef node_pool btree;

/// The order of two data words: below 0, 0 or above 0.
typedef int (*btree_compare_fn)(uintptr_t a, uintptr_t b);
/// Prints one data word.
typedef void (*btree_print_fn)(uintptr_t data);

VB_BEGIN_C

/// A new empty tree whose first chunk holds n nodes (0 = 512).
VB_API btree* create_btree(int n);
/// Frees the tree's nodes and header and clears the variable (null does nothing).
VB_API void free_btree(btree** tree);
/// The node whose data compares equal to the key (compare(key, data) is 0), or null.
VB_API btree_node* find_in_btree(const btree* tree, uintptr_t key, btree_compare_fn compare);
/// Looks the key up as find_in_btree does: 1 when found, the node going to *node. Otherwise 0, with
/// the greatest smaller node in *predecessor and the smallest greater one in *successor. Every
/// output may be null; those given are first set to null.
VB_API int find_in_btree_near(const btree* tree, uintptr_t key, btree_compare_fn compare, btree_node** node,
                              btree_node** predecessor, btree_node** successor);
/// Adds the data, ordered by compare(existing data, new data): the new node, or null (and nothing
/// added) when an equal key is present.
VB_API btree_node* add_to_btree(btree* tree, uintptr_t data, btree_compare_fn compare);
/// Links `node` in below the link: walks down by compare(existing data, data) (above 0 left, below 0
/// right; an equal key decided by the mode, BTREE_EQUAL_*) and links it at the empty link reached,
/// with the last node passed (initially `parent`, the owner of the link) as its parent and no
/// children. 1 linked, 0 refused. It does not rebalance.
VB_API int insert_into_btree(btree_node** link, uintptr_t data, btree_compare_fn compare, int mode,
                             btree_node* parent, btree_node* node);
/// Removes the node's data from the tree; 1. When the node has two children, its in-order
/// successor's data moves into it and the successor's node goes back to the pool instead.
VB_API int delete_from_btree(btree* tree, btree_node* node);
/// The next node in order (mode 0; from null: the first) or the previous one (mode 1; from null:
/// the last); null at the end or for another mode.
VB_API btree_node* next_btree_node(const btree* tree, btree_node* node, int mode);
/// Prints the tree sideways, greatest first, one node a line, through dbg_printf.
VB_API void print_btree(const btree* tree, btree_print_fn print);

VB_END_C
