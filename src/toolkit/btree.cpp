// The red-black tree of the procedural code on a node pool.
#include "vbase/toolkit/btree.h"

#include "vbase/toolkit/dbg.h"

#include <cstddef>

namespace {

constexpr int kNodeSize = static_cast<int>(sizeof(btree_node));

// The pool's user field holds the root pointer, so an empty tree is one whose field is zero.
btree_node* rootOf(const btree* tree) {
    return reinterpret_cast<btree_node*>(tree->user);
}

// A missing child counts as black, which lets the fix-ups test children without a null check.
bool isRed(const btree_node* n) {
    return n && n->colour == BTREE_RED;
}

/// The slot that holds the node: its parent's child link or the root.
btree_node** slotOf(btree* tree, btree_node* n) {
    if (!n->parent) return reinterpret_cast<btree_node**>(&tree->user);
    return n->parent->left == n ? &n->parent->left : &n->parent->right;
}

// The two sides of a node; each fix-up case exists once, written for the side it starts from.
enum Side { kLeft, kRight };

Side other(Side s) {
    return s == kLeft ? kRight : kLeft;
}

btree_node*& child(btree_node* n, Side s) {
    return s == kLeft ? n->left : n->right;
}

// The node must have a parent; the root has no side.
Side sideOf(const btree_node* n) {
    return n->parent->left == n ? kLeft : kRight;
}

/// Rotates x down to side s: its child on the other side takes its place, and x becomes that
/// child's child on side s.
void rotate(btree* tree, btree_node* x, Side s) {
    const Side o = other(s);
    btree_node* y = child(x, o);
    child(x, o) = child(y, s);
    if (child(y, s)) child(y, s)->parent = x;
    *slotOf(tree, x) = y;
    // slotOf finds x through its old parent, so x->parent may change only after y has taken over
    // the slot.
    y->parent = x->parent;
    child(y, s) = x;
    x->parent = y;
}

// Restores the rule that no red node has a red parent, after z was linked in red. The grandparent
// g exists whenever the loop runs, because a red parent cannot be the root, which is kept black.
void insertFixup(btree* tree, btree_node* z) {
    while (isRed(z->parent)) {
        btree_node* p = z->parent;
        btree_node* g = p->parent;
        const Side side = sideOf(p);
        btree_node* uncle = child(g, other(side));
        // With a red uncle, recolouring is enough here, but g is now red and may clash with its
        // own parent, so the check moves up two levels.
        if (isRed(uncle)) {
            p->colour = BTREE_BLACK;
            uncle->colour = BTREE_BLACK;
            g->colour = BTREE_RED;
            z = g;
            continue;
        }
        // An inner grandchild is first rotated to the outer side, since the rotation of g below
        // only repairs a red pair that leans one way.
        if (z == child(p, other(side))) {
            z = p;
            rotate(tree, z, side);
        }
        z->parent->colour = BTREE_BLACK;
        g->colour = BTREE_RED;
        rotate(tree, g, other(side));
    }
    rootOf(tree)->colour = BTREE_BLACK;
}

// On entry, paths through x hold one black node fewer than those through its sibling. The loop
// moves that shortage up or settles it by rotation; a red x settles it by turning black at the
// end. The shortage also means that the sibling w is a real node.
void deleteFixup(btree* tree, btree_node* x) {
    while (x->parent && x->colour == BTREE_BLACK) {
        btree_node* p = x->parent;
        const Side side = sideOf(x), far = other(side);
        btree_node* w = child(p, far); // the sibling
        // A red sibling is rotated above p, so that the cases below start from a black sibling.
        // The black counts do not change.
        if (isRed(w)) {
            w->colour = BTREE_BLACK;
            p->colour = BTREE_RED;
            rotate(tree, p, side);
            w = child(p, far);
        }
        // Reddening w takes one black from its side too, so both sides of p agree and the shortage
        // passes to p.
        if (!isRed(w->left) && !isRed(w->right)) {
            w->colour = BTREE_RED;
            x = p;
            continue;
        }
        // Only the near child of w is red, so it is rotated into w's place, which gives the last
        // case its red far child.
        if (!isRed(child(w, far))) {
            child(w, side)->colour = BTREE_BLACK;
            w->colour = BTREE_RED;
            rotate(tree, w, far);
            w = child(p, far);
        }
        w->colour = p->colour;
        p->colour = BTREE_BLACK;
        if (child(w, far)) child(w, far)->colour = BTREE_BLACK;
        rotate(tree, p, side);
        // The shortage is settled, and moving to the root ends the loop.
        x = rootOf(tree);
    }
    x->colour = BTREE_BLACK;
}

btree_node* leftmost(btree_node* n) {
    while (n && n->left)
        n = n->left;
    return n;
}

btree_node* rightmost(btree_node* n) {
    while (n && n->right)
        n = n->right;
    return n;
}

// Prints the tree on its side, the right subtree first, so the greatest entry is on top. Each
// level indents by 3 columns: a node at depth 2 starts after 6.
void printNode(const btree_node* n, int depth, btree_print_fn print) {
    if (!n) return;
    printNode(n->right, depth + 1, print);
    dbg_printf("%*s [%c] ", 3 * depth, " ", n->colour == BTREE_BLACK ? 'B' : 'R');
    if (print) print(n->data);
    dbg_printf("\n");
    printNode(n->left, depth + 1, print);
}

} // namespace

extern "C" {

btree* create_btree(int n) {
    return node_pool_create(n, BTREE_CHUNK_MAX, kNodeSize, nullptr);
}

void free_btree(btree** tree) {
    node_pool_destroy(tree);
}

btree_node* find_in_btree(const btree* tree, uintptr_t key, btree_compare_fn compare) {
    btree_node* n = tree ? rootOf(tree) : nullptr;
    while (n) {
        int c = compare(key, n->data);
        if (c == 0) return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

// On a miss, the last node where the search turned right is the predecessor and the last where it
// turned left is the successor. With 20 at the root above 10 and 30, key 25 gives 20 and 30. On an
// exact hit both stay null.
int find_in_btree_near(const btree* tree, uintptr_t key, btree_compare_fn compare, btree_node** node,
                       btree_node** predecessor, btree_node** successor) {
    if (node) *node = nullptr;
    if (predecessor) *predecessor = nullptr;
    if (successor) *successor = nullptr;
    btree_node* before = nullptr;
    btree_node* after = nullptr;
    for (btree_node* n = tree ? rootOf(tree) : nullptr; n;) {
        int c = compare(key, n->data);
        if (c == 0) {
            if (node) *node = n;
            return 1;
        }
        if (c < 0) {
            after = n;
            n = n->left;
        } else {
            before = n;
            n = n->right;
        }
    }
    if (predecessor) *predecessor = before;
    if (successor) *successor = after;
    return 0;
}

// Only links the node as a leaf; colour and balance are left to the caller. The parent argument
// matters when the link is empty from the start. Here compare gets the stored entry first, the
// reverse of the find functions, so a positive answer goes left.
int insert_into_btree(btree_node** link, uintptr_t data, btree_compare_fn compare, int mode,
                      btree_node* parent, btree_node* node) {
    while (*link) {
        btree_node* n = *link;
        int c = compare(n->data, data);
        if (c == 0) {
            switch (mode) {
            case BTREE_EQUAL_REFUSE:
                return 0;
            case BTREE_EQUAL_LEFT:
                c = 1;
                break;
            case BTREE_EQUAL_RIGHT:
                c = -1;
                break;
            default:
                dbg_printf("Illegal mode in insert_into_btree().\n");
                return 0;
            }
        }
        parent = n;
        link = c > 0 ? &n->left : &n->right;
    }
    node->parent = parent;
    node->left = nullptr;
    node->right = nullptr;
    *link = node;
    return 1;
}

btree_node* add_to_btree(btree* tree, uintptr_t data, btree_compare_fn compare) {
    int index = 0;
    char* storage = static_cast<char*>(node_pool_alloc(tree, BTREE_CHUNK_MAX, kNodeSize, &index));
    auto* node = reinterpret_cast<btree_node*>(storage + static_cast<size_t>(index) * sizeof(btree_node));
    node->data = data;
    if (!insert_into_btree(reinterpret_cast<btree_node**>(&tree->user), data, compare, BTREE_EQUAL_REFUSE,
                           nullptr, node)) {
        // The node was taken before the search, so a refused duplicate has to hand it back to the
        // pool.
        node_pool_free(tree, node, kNodeSize);
        return nullptr;
    }
    node->colour = BTREE_RED;
    insertFixup(tree, node);
    return node;
}

// With two children, z keeps its node and takes over the data of its successor y, and y's node is
// the one freed. Pointers held to the successor's node are therefore invalid after the call, while
// z stays in the tree.
int delete_from_btree(btree* tree, btree_node* z) {
    if (!tree || !z) return 0;
    btree_node* y = (!z->left || !z->right) ? z : leftmost(z->right);
    btree_node* x = y->left ? y->left : y->right;
    // With no child, a temporary black node stands in for the empty leaf during the fix-up.
    btree_node temp{};
    temp.colour = BTREE_BLACK;
    if (!x) x = &temp;
    x->parent = y->parent;
    *slotOf(tree, y) = x;
    if (y != z) z->data = y->data;
    // Removing a red node leaves the black counts unchanged, so only a black one needs the fix-up.
    if (y->colour == BTREE_BLACK) deleteFixup(tree, x);
    if (x == &temp) *slotOf(tree, &temp) = nullptr;
    node_pool_free(tree, y, kNodeSize);
    return 1;
}

// Mode 0 walks in ascending order and mode 1 in descending order. A null node asks for the first
// one in that order, and null comes back after the last, so passing each result back in visits the
// whole tree.
btree_node* next_btree_node(const btree* tree, btree_node* node, int mode) {
    if (mode != 0 && mode != 1) {
        dbg_printf("Unknown mode in next_btree_node()\n");
        return nullptr;
    }
    if (!node) {
        if (!tree) return nullptr;
        return mode == 0 ? leftmost(rootOf(tree)) : rightmost(rootOf(tree));
    }
    if (mode == 0) {
        if (node->right) return leftmost(node->right);
        // Without a right subtree, the next node is the first ancestor reached from its left side;
        // climbing past the root gives null.
        while (node->parent && node->parent->right == node)
            node = node->parent;
        return node->parent;
    }
    if (node->left) return rightmost(node->left);
    while (node->parent && node->parent->left == node)
        node = node->parent;
    return node->parent;
}

void print_btree(const btree* tree, btree_print_fn print) {
    printNode(tree ? rootOf(tree) : nullptr, 0, print);
    dbg_printf("\n\n");
}

} // extern "C"
