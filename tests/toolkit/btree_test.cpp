// The procedural containers: node pools, the red-black tree against std::map, binary search,
// reordering and sorting of arrays, text arrays and raw memory operations.
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/bin_search.h"
#include "vbase/toolkit/btree.h"
#include "vbase/toolkit/mem_ops.h"
#include "vbase/toolkit/node_pool.h"
#include "vbase/toolkit/sort_array.h"
#include "vbase/toolkit/xar.h"
#include "vbase/toolkit/xar_str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

int compareWords(uintptr_t a, uintptr_t b) {
    // Comparing instead of subtracting matters here: an unsigned difference wraps, and cutting it
    // down to int could give the wrong sign.
    return a < b ? -1 : a > b ? 1 : 0;
}

/// Nodes handed out and not freed: what the chunks handed out less what their free lists hold.
int liveNodes(const node_pool* pool, int nodeSize) {
    int live = 0;
    for (int k = 0; k < xar_count(&pool->chunks); ++k) {
        const node_pool_chunk& c = pool->chunks[k];
        // used counts the slots taken from the chunk so far, freed ones included, so the free list
        // has to be subtracted: two slots used and one freed leave one live node.
        live += c.used;
        for (int32_t i = c.free_head; i >= 0;) {
            --live;
            // A free slot stores the index of the next free slot in its first four bytes, and a
            // negative index ends the list. nodeSize must be the size the pool was created with,
            // or the walk reads the wrong bytes.
            std::memcpy(&i, c.storage + static_cast<size_t>(i) * nodeSize, sizeof i);
        }
    }
    return live;
}

std::vector<int> capacities(const node_pool* pool) {
    // The capacities come in chunk order, oldest first, so a test can compare the whole growth
    // sequence at once.
    std::vector<int> out;
    for (int k = 0; k < xar_count(&pool->chunks); ++k)
        out.push_back(pool->chunks[k].capacity);
    return out;
}

/// Checks links, order and the red-black rules below n; answers the black height (-1 on a fault).
int checkSubtree(const btree_node* n, const btree_node* parent, const uintptr_t* lo, const uintptr_t* hi) {
    // An empty subtree counts as one black level, which keeps a valid height above zero even for
    // an empty tree.
    if (!n) return 1;
    if (n->parent != parent) return -1;
    // The bounds are exclusive and inherited from all ancestors, so a key that is fine beside its
    // parent but misplaced under a grandparent is caught, and so is a duplicate.
    if ((lo && n->data <= *lo) || (hi && n->data >= *hi)) return -1;
    if (n->colour == BTREE_RED &&
        ((n->left && n->left->colour == BTREE_RED) || (n->right && n->right->colour == BTREE_RED)))
        return -1;
    // The node's own key becomes the upper bound on the left and the lower bound on the right,
    // while the other bound passes down unchanged.
    int l = checkSubtree(n->left, n, lo, &n->data);
    int r = checkSubtree(n->right, n, &n->data, hi);
    // Every path down must cross the same number of black nodes. A black root with two red leaves
    // gets 1 from both sides and answers 2.
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (n->colour == BTREE_BLACK ? 1 : 0);
}

bool isValidTree(const btree* tree) {
    // The tree is a node pool whose user word holds the root node's address, with 0 for an empty
    // tree.
    auto* root = reinterpret_cast<const btree_node*>(tree->user);
    if (root && root->colour != BTREE_BLACK) return false;
    return checkSubtree(root, nullptr, nullptr, nullptr) > 0;
}

std::vector<uintptr_t> walk(const btree* tree, int mode) {
    std::vector<uintptr_t> out;
    // A null node asks for the first one in the given direction: mode 0 walks in ascending order,
    // mode 1 in descending order.
    for (btree_node* n = next_btree_node(tree, nullptr, mode); n; n = next_btree_node(tree, n, mode))
        out.push_back(n->data);
    return out;
}

// Gives each test a fresh empty tree and frees it afterwards, also when an assertion ends the test
// early.
class Tree : public ::testing::Test {
protected:
    void TearDown() override { free_btree(&tree); }
    btree* tree = create_btree(0);
};

} // namespace

TEST(NodePool, RefusesWhatIsNoLiveNode) {
    node_pool* pool = node_pool_create(4, 8, 16, nullptr);
    ASSERT_NE(pool, nullptr);
    int i = -1;
    // The allocator answers the storage of the chunk and writes the slot index to i; the node
    // itself lies at index times node size from there.
    char* storage = static_cast<char*>(node_pool_alloc(pool, 8, 16, &i));
    EXPECT_EQ(i, 0);
    char* a = storage;
    char* b = static_cast<char*>(node_pool_alloc(pool, 8, 16, &i)) + i * 16;
    int local = 0;
    EXPECT_EQ(node_pool_free(pool, a + 1, 16), 0);        // not on a node boundary
    // Offset 32 is slot 2. It lies inside the four-slot chunk and on a boundary, so only the count
    // of slots handed out can rule it out.
    EXPECT_EQ(node_pool_free(pool, storage + 32, 16), 0); // never handed out
    EXPECT_EQ(node_pool_free(pool, &local, 16), 0);       // not the pool's
    EXPECT_EQ(node_pool_free(pool, a, 16), 1);
    EXPECT_EQ(node_pool_free(pool, a, 16), 0); // freed twice
    // Two nodes were handed out and one was freed; the four refused calls must not have changed
    // the count.
    EXPECT_EQ(liveNodes(pool, 16), 1);
    // The freed node comes back first, zero-filled, and the two live nodes stay distinct.
    std::memset(b, 0x5A, 16);
    char* again = static_cast<char*>(node_pool_alloc(pool, 8, 16, &i)) + i * 16;
    EXPECT_EQ(again, a);
    // All 16 bytes must be zero, including the first four, which held the free-list link while the
    // node was free.
    EXPECT_EQ(std::count(again, again + 16, 0), 16);
    node_pool_destroy(&pool);
    EXPECT_EQ(pool, nullptr);
    // The link is a 32-bit index, so a node of two bytes has no room for it.
    EXPECT_EQ(node_pool_create(4, 8, 2, nullptr), nullptr); // too small for the free-list link
    EXPECT_EQ(node_pool_create(4, 0, 16, nullptr), nullptr);
}

TEST(NodePool, ChunksDoubleUpToTheMaximumAndFreeListsAreSearchedFromTheLast) {
    node_pool* pool = node_pool_create(2, 5, 8, nullptr);
    std::vector<char*> nodes;
    // Twelve nodes fill chunks of 2, 4 and 5, and the last one forces a fourth chunk. The third
    // would have doubled to 8 but is held at the maximum of 5.
    for (int n = 0; n < 2 + 4 + 5 + 1; ++n) {
        int i = 0;
        nodes.push_back(static_cast<char*>(node_pool_alloc(pool, 5, 8, &i)) + i * 8);
    }
    EXPECT_EQ(capacities(pool), (std::vector<int>{2, 4, 5, 5}));
    EXPECT_EQ(node_pool_free(pool, nodes[0], 8), 1); // first chunk
    EXPECT_EQ(node_pool_free(pool, nodes[3], 8), 1); // second chunk
    int i = 0;
    EXPECT_EQ(static_cast<char*>(node_pool_alloc(pool, 5, 8, &i)) + i * 8, nodes[3]);
    // The newest chunk still has four unused slots, yet the freed node in the first chunk is
    // taken: free lists are used up before fresh slots.
    EXPECT_EQ(static_cast<char*>(node_pool_alloc(pool, 5, 8, &i)) + i * 8, nodes[0]);
    node_pool_destroy(&pool);
}

TEST_F(Tree, MatchesStdMapOnRandomOperations) {
    // The fixed seed repeats the same operations on every run, so a failing step can be
    // reproduced.
    std::mt19937 rng(20261219);
    std::map<uintptr_t, int> model;
    for (int step = 0; step < 6000; ++step) {
        // Just 700 keys for 6000 steps make repeated inserts and successful deletions common.
        uintptr_t key = rng() % 700;
        switch (rng() % 3) {
        case 0:
        case 1: {
            btree_node* n = add_to_btree(tree, key, compareWords);
            // emplace() reports true just when the key was new, and the tree must agree by
            // answering null for a key it already holds.
            EXPECT_EQ(n != nullptr, model.emplace(key, 0).second) << key;
            if (n) {
                EXPECT_EQ(n->data, key);
            }
            break;
        }
        default: {
            // Deletion takes a node and not a key, so the lookup comes first, and it is compared
            // with the model on hits and misses alike.
            btree_node* n = find_in_btree(tree, key, compareWords);
            ASSERT_EQ(n != nullptr, model.count(key) == 1) << key;
            if (n) {
                EXPECT_EQ(delete_from_btree(tree, n), 1);
                model.erase(key);
            }
        }
        }
        // A check visits the whole tree, so it runs every 97th step; a broken rule is still found
        // near the operation that caused it.
        if (step % 97 == 0) {
            ASSERT_TRUE(isValidTree(tree)) << step;
        }
    }
    ASSERT_TRUE(isValidTree(tree));
    std::vector<uintptr_t> keys;
    for (const auto& kv : model)
        keys.push_back(kv.first);
    EXPECT_EQ(walk(tree, 0), keys);
    std::reverse(keys.begin(), keys.end());
    EXPECT_EQ(walk(tree, 1), keys);
    // Matching counts show that deleted nodes went back to the pool and that refused inserts kept
    // none.
    EXPECT_EQ(liveNodes(tree, sizeof(btree_node)), static_cast<int>(model.size()));

    // Deleting everything leaves an empty tree and every node on a free list.
    while (btree_node* n = next_btree_node(tree, nullptr, 0))
        delete_from_btree(tree, n);
    EXPECT_EQ(tree->user, 0u);
    EXPECT_EQ(liveNodes(tree, sizeof(btree_node)), 0);
    EXPECT_EQ(next_btree_node(tree, nullptr, 0), nullptr);
}

TEST_F(Tree, ChunksGrowTo6553AndAnEqualKeyTakesNoNode) {
    // The sizes double from 512 to 4096. The next doubling, 8192, is over the limit, so chunks
    // stay at 6553 from then on. The total of 20786 fills all six exactly.
    const int total = 512 + 1024 + 2048 + 4096 + 6553 + 6553;
    for (int k = 0; k < total; ++k)
        ASSERT_NE(add_to_btree(tree, static_cast<uintptr_t>(k) * 2, compareWords), nullptr);
    EXPECT_EQ(capacities(tree), (std::vector<int>{512, 1024, 2048, 4096, 6553, 6553}));
    // Keys arrived in ascending order, which would turn a tree without rebalancing into one long
    // chain.
    EXPECT_TRUE(isValidTree(tree));
    // The keys are the even numbers from 0, so 40 was inserted as the twenty-first and must be
    // refused.
    EXPECT_EQ(add_to_btree(tree, 40, compareWords), nullptr);
    EXPECT_EQ(liveNodes(tree, sizeof(btree_node)), total);
}

TEST_F(Tree, NearLookupGivesNeighbours) {
    for (uintptr_t k : {10, 20, 30})
        add_to_btree(tree, k, compareWords);
    struct Case {
        uintptr_t key;
        int found;
        uintptr_t node, predecessor, successor; // 0: null
    };
    // Neighbours are reported for a miss alone: 25 lies between 20 and 30, 5 has no predecessor
    // and 35 no successor, while a hit on 20 leaves both null.
    const Case cases[] = {{20, 1, 20, 0, 0}, {25, 0, 0, 20, 30}, {5, 0, 0, 0, 10}, {35, 0, 0, 30, 0}};
    // Null maps to 0, which can't be mistaken for a node because 0 is not among the keys.
    auto dataOf = [](btree_node* n) { return n ? n->data : 0; };
    for (const Case& c : cases) {
        btree_node *node = nullptr, *before = nullptr, *after = nullptr;
        EXPECT_EQ(find_in_btree_near(tree, c.key, compareWords, &node, &before, &after), c.found) << c.key;
        EXPECT_EQ(dataOf(node), c.node) << c.key;
        EXPECT_EQ(dataOf(before), c.predecessor) << c.key;
        EXPECT_EQ(dataOf(after), c.successor) << c.key;
    }
    // Each output pointer may be null when the caller needs just the answer.
    EXPECT_EQ(find_in_btree_near(tree, 25, compareWords, nullptr, nullptr, nullptr), 0);
}

TEST_F(Tree, PrintsSidewaysAndReportsBadModes) {
    for (uintptr_t k : {1, 2, 3})
        add_to_btree(tree, k, compareWords);
    CaptureStdout();
    print_btree(tree, [](uintptr_t d) { dbg_printf("%d", static_cast<int>(d)); });
    EXPECT_EQ(next_btree_node(tree, nullptr, 2), nullptr);
    // The right subtree is printed first and each level is indented by two more spaces, so the
    // tree reads turned on its side. Inserting 1, 2, 3 in order forces a rotation that makes 2 the
    // black root. The bad mode then adds its message and yields null.
    EXPECT_EQ(GetCapturedStdout(), "    [R] 3\n  [B] 2\n    [R] 1\n\n\nUnknown mode in next_btree_node()\n");
}

TEST(BtreeInsert, EqualKeyModes) {
    // Here the caller owns the nodes: the insert links in the one it is given and needs no pool.
    btree_node nodes[4] = {};
    btree_node* root = nullptr;
    // The key is passed separately, but later inserts compare against the data of nodes already in
    // the tree, so the root's must be set by hand.
    nodes[0].data = 5;
    ASSERT_EQ(insert_into_btree(&root, 5, compareWords, BTREE_EQUAL_REFUSE, nullptr, &nodes[0]), 1);
    EXPECT_EQ(root, &nodes[0]);
    EXPECT_EQ(nodes[0].parent, nullptr);
    EXPECT_EQ(insert_into_btree(&root, 5, compareWords, BTREE_EQUAL_REFUSE, nullptr, &nodes[1]), 0);
    // The new key equals the root's, so the mode picks the side. The root has no children there
    // yet, so the unset data of the new nodes is never compared.
    EXPECT_EQ(insert_into_btree(&root, 5, compareWords, BTREE_EQUAL_LEFT, nullptr, &nodes[1]), 1);
    EXPECT_EQ(insert_into_btree(&root, 5, compareWords, BTREE_EQUAL_RIGHT, nullptr, &nodes[2]), 1);
    EXPECT_EQ(nodes[0].left, &nodes[1]);
    EXPECT_EQ(nodes[0].right, &nodes[2]);
    EXPECT_EQ(nodes[2].parent, &nodes[0]);
    CaptureStdout();
    EXPECT_EQ(insert_into_btree(&root, 5, compareWords, 7, nullptr, &nodes[3]), 0);
    EXPECT_EQ(GetCapturedStdout(), "Illegal mode in insert_into_btree().\n");
}

TEST(BinSearch, FoundOrInsertionPoint) {
    const int values[] = {10, 20, 30};
    auto compare = [](const void* key, const void* element) {
        return *static_cast<const int*>(key) - *static_cast<const int*>(element);
    };
    struct Case {
        int count, key, found, index;
    };
    // A hit gives the element's index, a miss the place where the key would keep the order: 25
    // belongs before 30, at index 2, and 35 at the end, at 3. A zero or negative count acts as an
    // empty array and gives 0.
    const Case cases[] = {{3, 25, 0, 2}, {3, 5, 0, 0},  {3, 35, 0, 3},  {3, 20, 1, 1},
                          {3, 10, 1, 0}, {0, 10, 0, 0}, {-1, 10, 0, 0}, {1, 15, 0, 1}};
    for (const Case& c : cases) {
        // No search can answer -7, so an index left unwritten is noticed.
        int index = -7;
        EXPECT_EQ(bin_search(c.count, compare, sizeof(int), &c.key, values, &index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.count << " " << c.key;
    }
    int calls = 0;
    auto counted = [](const void* key, const void* element, void* context) {
        ++*static_cast<int*>(context);
        return *static_cast<const int*>(key) - *static_cast<const int*>(element);
    };
    int key = 30;
    // The context pointer reaches the comparison unchanged, which lets it count its calls; the
    // index output may be null.
    EXPECT_EQ(bin_search_ctx(3, counted, sizeof(int), &key, values, nullptr, &calls), 1);
    EXPECT_GT(calls, 0);
}

TEST(OrderArray, AppliesThePermutationOrRefusesIt) {
    char a[3] = {'a', 'b', 'c'};
    // Entry i points at the element that should end up in slot i, so c, a, b turns "abc" into
    // "cab". Afterwards the pointers are rewritten to match the new positions.
    void* pointers[3] = {&a[2], &a[0], &a[1]};
    ORDER_ARRAY(3, a, pointers, 1);
    EXPECT_EQ(std::string(a, 3), "cab");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pointers[i], &a[i]);

    struct Case {
        int count, size, p0, p1, p2; // pointer offsets in bytes
        const char* report;
    };
    const Case cases[] = {
        {-1, 1, 0, 1, 2, "ORDER_ARRAY:  invalid input\n"}, {3, 0, 0, 1, 2, "ORDER_ARRAY:  invalid input\n"},
        {3, 1, 2, 2, 0, "ORDER_ARRAY:  invalid data\n"}, // one element named twice
        {3, 1, 1, 0, 3, "ORDER_ARRAY:  invalid data\n"}, // past the end
        {1, 2, 1, 0, 0, "ORDER_ARRAY:  invalid data\n"}, // not an element boundary
    };
    for (const Case& c : cases) {
        // The buffer has one element more than the count of three, so offset 3 is past the array
        // but still a valid address.
        char b[4] = {'x', 'y', 'z', 'w'};
        void* p[3] = {b + c.p0, b + c.p1, b + c.p2};
        CaptureStdout();
        ORDER_ARRAY(c.count, b, p, c.size);
        EXPECT_EQ(GetCapturedStdout(), c.report);
        // A refused call must leave the data as it was: the whole permutation is checked before
        // anything moves.
        EXPECT_EQ(std::string(b, 4), "xyzw");
        EXPECT_EQ(p[0], b + c.p0);
    }
}

TEST(SortArray, SortsSmallAndLargeElementsAndCounts) {
    struct Big {
        int key;
        char payload[600]; // larger than the stack temporary
    };
    auto byKey = [](void* a, void* b, void*) {
        return static_cast<Big*>(a)->key - static_cast<Big*>(b)->key;
    };
    std::mt19937 rng(7);
    for (int count : {5, 12, 13, 200}) {
        std::vector<Big> v(count);
        for (int i = 0; i < count; ++i) {
            v[i].key = static_cast<int>(rng() % 1000);
            // The payload is derived from the key, so an element moved in part shows as a mismatch
            // in its last byte, and the order of equal keys makes no difference.
            std::memset(v[i].payload, v[i].key & 0xFF, sizeof v[i].payload);
        }
        std::vector<int> expected;
        for (const Big& b : v)
            expected.push_back(b.key);
        std::sort(expected.begin(), expected.end());
        sort_array(count, byKey, v.data(), sizeof(Big));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(v[i].key, expected[i]);
            EXPECT_EQ(v[i].payload[599], static_cast<char>(v[i].key & 0xFF)); // moved whole
        }
    }
}

TEST(XarStr, CopiesReplaceAndFree) {
    // The array starts as null; the first copy creates it.
    char** strings = nullptr;
    const char* first[] = {"alpha", nullptr, "gamma"};
    EXPECT_EQ(xar_str_copy(first, 3, &strings), 0);
    ASSERT_EQ(xar_count(&strings), 3);
    EXPECT_STREQ(strings[0], "alpha");
    // A different address shows that the text was duplicated; a null entry stays null.
    EXPECT_NE(strings[0], first[0]);
    EXPECT_EQ(strings[1], nullptr);
    const char* second[] = {"delta"};
    // Copying into a filled array replaces its contents, so the count falls from 3 to 1 instead of
    // rising to 4.
    xar_str_copy(second, 1, &strings);
    ASSERT_EQ(xar_count(&strings), 1);
    EXPECT_STREQ(strings[0], "delta");

    wchar_t** wide = nullptr;
    const wchar_t* texts[] = {L"\u00e9t\u00e9", L"\U0001F600"};
    xar_wstr_copy(texts, 2, &wide);
    ASSERT_EQ(xar_count(&wide), 2);
    EXPECT_EQ(std::wstring(wide[0]), texts[0]);
    EXPECT_EQ(std::wstring(wide[1]), texts[1]);

    // Static storage lets the lambda use the list without a capture; it is cleared first because
    // it outlives a single run of the test.
    static std::vector<void*> seen;
    seen.clear();
    auto release = [](void* element) {
        seen.push_back(element);
        memmgr_freemem_ptr(element);
    };
    // The array's address is saved because freeing sets wide to null; afterwards it serves for
    // comparing addresses and is not read through.
    wchar_t** wideAt = wide;
    xar_str_free(&wide, release);
    EXPECT_EQ(wide, nullptr);
    // The callback receives the address of each array slot, not the string pointer in it, and in
    // index order.
    EXPECT_EQ(seen, (std::vector<void*>{&wideAt[0], &wideAt[1]}));
    xar_str_free(&strings, release);
    xar_str_free(&strings, release); // already null: nothing

    dbgSettings saved = dbg_settings();
    dbg_settings().fatalLog = 1;
    CaptureStderr();
    // A null handle is an error and is reported, unlike a handle to an array that is already null,
    // which is ignored.
    xar_str_free(nullptr, release);
    EXPECT_EQ(GetCapturedStderr(), "\n*** FATAL ERROR in xar_str_free : ***\n\tbad parameter: xar\n");
    // The settings are shared by the whole program, so the saved copy is put back for the tests
    // that follow.
    dbg_settings() = saved;
}

TEST(MemOps, CopyZeroFill) {
    std::vector<unsigned char> buf(70000, 1);
    // The fill takes a full run of 65535 bytes and a second one of 4464. The last byte of the
    // buffer is left out to show an overrun.
    mem_fill(buf.data(), 69999, 0xAB); // more than one run of 65,535
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xAB), 69999);
    EXPECT_EQ(buf.back(), 1);
    // Zero and negative counts do nothing, so the first byte keeps its 0xAB.
    mem_fill(buf.data(), 0, 0);
    mem_fill(buf.data(), -5, 0);
    EXPECT_EQ(buf[0], 0xAB);
    mem_zero(buf.data() + 1, 2);
    EXPECT_EQ(buf[1] + buf[2], 0);
    unsigned char dst[4] = {};
    EXPECT_EQ(mem_copy(dst, "wxyz", 4), dst);
    EXPECT_EQ(std::memcmp(dst, "wxyz", 4), 0);
}
