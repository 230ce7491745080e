// The memory manager with the threading switch off: blocks, resizing, pools and their pages, size
// classes, statistics, and the reports of corrupted pools.
#include "vbase/toolkit/memmgr.h"

#include "toolkit/memmgr_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using memmgr::PoolPage;
using memmgr::SlotHeader;

// The manager reports on standard output; a death test matches standard error, so the child sends
// the one to the other first.
void reportsToStderr() {
    // Text still buffered from before would otherwise reach standard error after the switch and
    // break the patterns, many of which are anchored with ^ at the start of the output.
    std::fflush(stdout);
    ::dup2(2, 1);
}

// A snapshot of one set's counters. The payload counts rounded block sizes, the total adds the
// headers, and the defaulted comparison lets a test check all three at once.
struct Stats {
    uint64_t payload = 0, total = 0, blocks = 0;
    bool operator==(const Stats&) const = default;
};

Stats statsOf(memmgr_poolset* set) {
    Stats s;
    memmgr_get_statistics(set, &s.payload, &s.total, &s.blocks);
    return s;
}

// Starts the manager on each use, so a test that needs set 0 also works when it is run alone.
memmgr_poolset* set0() {
    memmgr_init();
    return memmgr::SetAt(0);
}

// Stops at the first differing byte; a length of zero counts as a match.
bool allBytes(const void* p, size_t n, unsigned char value) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

// Pools are never destroyed: the tests keep every one reachable, so that the leak check at exit
// (of the test and of each death-test child) stays quiet.
memmgr_pool* keep(memmgr_pool* pool) {
    static auto* pools = new std::vector<memmgr_pool*>; // never destroyed: still reachable at exit
    pools->push_back(pool);
    return pool;
}

// The header lies directly before the payload. This holds only for pool slots, since large blocks
// carry other header types.
SlotHeader* slotHeader(void* p) {
    return static_cast<SlotHeader*>(p) - 1;
}
PoolPage* pageOf(void* p) {
    // A used slot's offset counts units of 8 bytes from the start of its page. The first slot has
    // offset 4, so its header lies 32 bytes in; with a stride of 24 bytes the next one has offset
    // 7, or 56 bytes. A freed slot must not be passed here, because its offset field then serves
    // the free list.
    return reinterpret_cast<PoolPage*>(reinterpret_cast<char*>(slotHeader(p)) - slotHeader(p)->offset * 8);
}

TEST(MemmgrBlocks, ZeroFilledRoundedAndInTheCurrentSet) {
    EXPECT_EQ(memmgr_getmem(0), nullptr);
    EXPECT_EQ(memmgr_getsize(nullptr), 0u);
    // The sizes sit around the rounding to multiples of 8: 1 and 8 both give 8, 9 gives 16, and
    // 100 gives 104.
    for (size_t n : {size_t{1}, size_t{8}, size_t{9}, size_t{100}, size_t{4096}, size_t{100000}}) {
        SCOPED_TRACE(n);
        void* p = memmgr_getmem(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(memmgr_getsize(p), (n + 7) / 8 * 8);
        EXPECT_TRUE(allBytes(p, memmgr_getsize(p), 0));
        EXPECT_EQ(memmgr_getset(p), memmgr::CurrentSet());
        // Writes up to the rounded size, all of which is the caller's to use. It also leaves bytes
        // behind that would show in a later round if reused memory were not zeroed.
        std::memset(p, 0x77, memmgr_getsize(p));
        memmgr_freemem(p);
    }
    memmgr_freemem(nullptr);
}

TEST(MemmgrBlocks, BlockOutsideTheMainSetNamesItsSet) {
    memmgr_poolset* s0 = set0();
    ASSERT_NE(s0, memmgr::MainSet());
    void* p = memmgr_getmem_set(s0, 24);
    // Outside the main set the block carries the long header, whose set pointer is how
    // memmgr_getset finds the owner.
    const auto* h = static_cast<const memmgr::LargeHeader16*>(p) - 1;
    EXPECT_EQ(h->set, s0);
    // Rounded sizes are multiples of 8, which leaves the low three bits of the size word free for
    // flags. Here 24 with flag 2 makes 26, and memmgr_getsize has to mask the flag to answer 24.
    EXPECT_EQ(h->size, 24u | 2u);
    EXPECT_EQ(h->hook, 0u);
    EXPECT_EQ(memmgr_getset(p), s0);
    EXPECT_EQ(memmgr_getsize(p), 24u);
    memmgr_freemem(p);
}

TEST(MemmgrBlocks, StatisticsFollowBlocks) {
    memmgr_poolset* s0 = set0();
    // Other tests use set 0 as well, so the counters are compared with this snapshot and not with
    // fixed numbers.
    const Stats before = statsOf(s0);
    void* p = memmgr_getmem_set(s0, 20);
    // 20 rounds up to 24 bytes of payload, and the 16-byte header makes the total 40. After the
    // resizes below the same sum gives 104 + 16 = 120 and 8 + 16 = 24, with the block count
    // unchanged, as a resize replaces the block.
    EXPECT_EQ(statsOf(s0), (Stats{before.payload + 24, before.total + 40, before.blocks + 1}));
    p = memmgr_regetmem(p, 100);
    EXPECT_EQ(statsOf(s0), (Stats{before.payload + 104, before.total + 120, before.blocks + 1}));
    p = memmgr_regetmem(p, 8);
    EXPECT_EQ(statsOf(s0), (Stats{before.payload + 8, before.total + 24, before.blocks + 1}));
    memmgr_freemem(p);
    EXPECT_EQ(statsOf(s0), before);
}

TEST(MemmgrBlocks, ResizeKeepsContentsAndZeroesTheGrownPart) {
    unsigned char* p = static_cast<unsigned char*>(memmgr_getmem(16));
    std::memset(p, 0xAB, 16);
    // 20 rounds up to 24, so the block gains exactly eight bytes, and those must read as zero.
    p = static_cast<unsigned char*>(memmgr_regetmem(p, 20));
    ASSERT_EQ(memmgr_getsize(p), 24u);
    EXPECT_TRUE(allBytes(p, 16, 0xAB));
    EXPECT_TRUE(allBytes(p + 16, 8, 0));
    EXPECT_EQ(memmgr_regetmem(p, 23), p) << "the same rounded size answers the block itself";

    p = static_cast<unsigned char*>(memmgr_regetmem(p, 4000));
    EXPECT_TRUE(allBytes(p, 16, 0xAB));
    EXPECT_TRUE(allBytes(p + 16, 4000 - 16, 0));
    // When shrinking, only the bytes that fit the new rounded size survive: 10 becomes 16, just
    // the part filled with 0xAB.
    p = static_cast<unsigned char*>(memmgr_regetmem(p, 10));
    EXPECT_EQ(memmgr_getsize(p), 16u);
    EXPECT_TRUE(allBytes(p, 16, 0xAB));

    // A resize to zero gives the block up and returns null, so p must not be freed again
    // afterwards.
    EXPECT_EQ(memmgr_regetmem(p, 0), nullptr);
    // With a null block, resizing acts as a fresh request: rounded to 16 and zero-filled.
    void* fresh = memmgr_regetmem(nullptr, 10);
    EXPECT_EQ(memmgr_getsize(fresh), 16u);
    EXPECT_TRUE(allBytes(fresh, 16, 0));
    // Takes the variable's address so that it can set it to null after the free.
    memmgr_freemem_ptr(&fresh);
    EXPECT_EQ(fresh, nullptr);
    memmgr_freemem_ptr(&fresh); // a cleared variable is ignored
}

TEST(MemmgrBlocks, RequestsBeyondTheSizeWordFailCleanly) {
    // Adding 7 to round up would wrap the first two sizes round to a tiny block: SIZE_MAX + 7 is
    // 6, which rounds down to 0. 0xFFFFFFF9 is the smallest size whose rounded value, 0x100000000,
    // no longer fits in 32 bits.
    for (size_t n : {SIZE_MAX, SIZE_MAX - 3, size_t{0xFFFFFFF9}, size_t{1} << 40}) {
        SCOPED_TRACE(n);
        // The internal request reports failure by returning null; the public calls tested below
        // end the process instead.
        EXPECT_EQ(memmgr_getmem_internal(nullptr, n, 1), nullptr);
    }
}

// Anchored at both ends, so the report must be the child's entire output.
const char kOutOfMemory[] = "^ Serious error - out of virtual memory\\.\n$";

TEST(MemmgrDeath, HugeRequestsStopWithTheOutOfMemoryReport) {
    EXPECT_EXIT(
        {
            reportsToStderr();
            memmgr_getmem(SIZE_MAX - 3);
        },
        ::testing::ExitedWithCode(1), kOutOfMemory);
    EXPECT_EXIT(
        {
            reportsToStderr();
            memmgr_regetmem(memmgr_getmem(8), SIZE_MAX);
        },
        ::testing::ExitedWithCode(1), kOutOfMemory);
}

TEST(MemmgrReports, InfoAndFatalTexts) {
    ::testing::internal::CaptureStdout();
    // The name becomes a prefix and a marker is appended; a null name drops the prefix but keeps
    // the marker. The fatal report below has no marker, puts two spaces after the colon and ends
    // the process.
    memmgr_info("xar_append", "slot %d", 7);
    memmgr_info(nullptr, "no name");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "xar_append: slot 7 (MEMMGR_INFO)\nno name (MEMMGR_INFO)\n");
    EXPECT_EXIT(
        {
            reportsToStderr();
            memmgr_fatal("arr_insert", "wrong call.");
        },
        ::testing::ExitedWithCode(1), "^arr_insert:  wrong call\\.\n$");
    EXPECT_EQ(memmgr_nopool_mode(), 0);
}

// --- pools --------------------------------------------------------------------------------------

/// Pages with free slots come first, full pages after them; the boundary is the last page with free
/// slots; the page count matches the list.
void expectPageOrder(memmgr_pool* pool) {
    // Latches at the first full page; after that, a page with a free slot breaks the order that
    // pool_getmem relies on.
    bool seenFull = false;
    PoolPage* lastFree = nullptr;
    uint32_t pages = 0;
    for (PoolPage* page = pool->first; page; page = page->next) {
        ++pages;
        // Zero can mean "no free slot" because offsets count from the page start, where the page's
        // own header lies; slots begin at offset 4.
        if (page->freeHead == 0) {
            seenFull = true;
        } else {
            EXPECT_FALSE(seenFull) << "a page with free slots after a full page";
            lastFree = page;
        }
    }
    // If every page is full, lastFree is still null, and the pool's boundary must be null too.
    EXPECT_EQ(pool->boundary, lastFree);
    EXPECT_EQ(pool->pageCount, pages);
    // Goes on to check the slot headers and free lists. Damage found there ends the process with a
    // report and not with a failed expectation.
    memmgr::CheckPool(pool);
}

TEST(MemmgrPool, SlotSizeStrideAndDefaultPage) {
    memmgr_pool* pool = keep(pool_create(10, 0, 0));
    EXPECT_EQ(pool->slotSize, 16u);
    // The stride is the rounded slot size plus an 8-byte slot header: 16 + 8 = 24.
    EXPECT_EQ(pool->stride, 24u);
    std::vector<void*> slots;
    for (int i = 0; i < 2726; ++i)
        slots.push_back(pool_getmem(pool));
    EXPECT_EQ(pool->pageCount, 1u) << "65435 / 24 = 2726 slots on the first page";
    // 2726 slots take 65424 of the 65435 bytes; the 11 left over cannot hold another, so this
    // request needs a second page.
    slots.push_back(pool_getmem(pool));
    EXPECT_EQ(pool->pageCount, 2u);
    for (void* p : slots) {
        EXPECT_EQ(memmgr_getsize(p), 16u);
        EXPECT_EQ(memmgr_getset(p), set0());
        EXPECT_TRUE(allBytes(p, 16, 0));
        // Marks each slot before the next is looked at, so slots that overlapped would fail the
        // zero check of a later one.
        std::memset(p, 0x5A, 16);
    }
    expectPageOrder(pool);
    for (void* p : slots)
        memmgr_freemem(p); // the general free hands slots to their pool
    EXPECT_EQ(pool->pageCount, 1u);
    expectPageOrder(pool);
}

TEST(MemmgrPool, EmptiedPageBecomesTheSpareAndIsReused) {
    memmgr_poolset* s0 = set0();
    memmgr_pool* pool = keep(pool_create(8, 32, 0)); // two slots per page
    // Taken after pool_create, which has already obtained the first page. Each page counts as one
    // block of the set, so the third slot below adds exactly one.
    const uint64_t blocks = statsOf(s0).blocks;
    void* a = pool_getmem(pool);
    void* b = pool_getmem(pool);
    void* c = pool_getmem(pool);
    EXPECT_EQ(pool->pageCount, 2u);
    EXPECT_EQ(statsOf(s0).blocks, blocks + 1);

    // c is alone on the second page, so freeing it empties that page while the full first page
    // stays in the list.
    pool_freemem(c);
    EXPECT_EQ(pool->pageCount, 1u);
    EXPECT_NE(pool->spare, nullptr);
    EXPECT_EQ(statsOf(s0).blocks, blocks + 1) << "the emptied page is kept as the spare";

    c = pool_getmem(pool);
    EXPECT_EQ(pool->spare, nullptr);
    EXPECT_EQ(statsOf(s0).blocks, blocks + 1) << "the spare serves the next page request";
    expectPageOrder(pool);

    pool_freemem(a);
    expectPageOrder(pool);
    // Empties the first page while c still occupies the other one, so it leaves the list and
    // becomes the spare.
    pool_freemem(b);
    expectPageOrder(pool);
    pool_freemem(c);
    EXPECT_EQ(pool->pageCount, 1u) << "the only page stays";
    EXPECT_EQ(pool->spare, nullptr);
    EXPECT_EQ(statsOf(s0).blocks, blocks) << "and the spare goes instead";
}

TEST(MemmgrPool, ResetLeavesOneFreshPage) {
    memmgr_poolset* s0 = set0();
    memmgr_pool* pool = keep(pool_create(8, 32, 0));
    const uint64_t blocks = statsOf(s0).blocks;
    // Seven slots at two per page need four pages. The 0xEE fill makes the zero checks after the
    // reset meaningful.
    for (int i = 0; i < 7; ++i)
        std::memset(pool_getmem(pool), 0xEE, 8);
    EXPECT_EQ(pool->pageCount, 4u);
    pool_reset(pool);
    EXPECT_EQ(pool->pageCount, 1u);
    // Back at the count from just after pool_create: the reset returned the extra pages to the set
    // without keeping a spare.
    EXPECT_EQ(statsOf(s0).blocks, blocks);
    void* p = pool_getmem(pool);
    void* q = pool_getmem(pool);
    EXPECT_TRUE(allBytes(p, 8, 0));
    EXPECT_TRUE(allBytes(q, 8, 0));
    EXPECT_EQ(pool->pageCount, 1u);
    pool_getmem(pool);
    EXPECT_EQ(pool->pageCount, 2u);
    expectPageOrder(pool);
}

TEST(MemmgrPool, RandomUseAgainstAShadow) {
    memmgr_pool* pool = keep(pool_create(20, 24 * 5, 0)); // stride 32: three slots per page
    // The fixed seed repeats the same sequence of operations on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t*, uint32_t>> live;
    for (int step = 0; step < 4000; ++step) {
        // Slots are taken in about 55 of 100 steps and freed in the rest, so the number in use
        // grows by roughly 400 over the run and spreads over many pages.
        if (live.empty() || rng() % 100 < 55) {
            auto* p = static_cast<uint32_t*>(pool_getmem(pool));
            ASSERT_TRUE(allBytes(p, 24, 0));
            const uint32_t tag = static_cast<uint32_t>(rng());
            for (int k = 0; k < 6; ++k)
                p[k] = tag;
            live.emplace_back(p, tag);
        } else {
            const size_t i = rng() % live.size();
            auto [p, tag] = live[i];
            // Six words cover the whole 24-byte payload, so any write into this slot through
            // another one shows up here.
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(p[k], tag);
            // Alternates between the two ways of freeing; the general one has to recognise a pool
            // slot by its header and reach the same pool.
            if (step % 2)
                pool_freemem(p);
            else
                memmgr_freemem(p);
            // Fills the gap with the last element, so removal needs no shifting. The order of live
            // does not matter, and p and tag were copied out before.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 97 == 0) expectPageOrder(pool);
    }
    expectPageOrder(pool);
    for (auto [p, tag] : live)
        pool_freemem(p);
    EXPECT_EQ(pool->pageCount, 1u);
}

// Every slot size has its own fills: a slot is handed out zeroed and given back as 0xFF over exactly
// its payload (the next slot's header stays whole), also on pages that came back from the heap with
// the last round's bytes in them.
TEST(MemmgrPool, SlotFillsCoverExactlyThePayload) {
    for (size_t size : {8, 16, 24, 40, 64, 120, 128, 136, 256, 264, 504, 512, 520, 1000}) {
        SCOPED_TRACE(size);
        memmgr_pool* pool = keep(pool_create(size, 3 * (size + 8), 0)); // three slots per page
        for (int round = 0; round < 2; ++round) {
            std::vector<void*> slots;
            // Nine slots fill three pages, with indexes 2, 5 and 8 each being the third slot of
            // its page.
            for (int i = 0; i < 9; ++i) {
                void* p = pool_getmem(pool);
                ASSERT_TRUE(allBytes(p, size, 0));
                std::memset(p, 0x77, size);
                slots.push_back(p);
            }
            for (int i = 0; i < 9; ++i) {
                if (i % 3 == 2) continue; // the page keeps a used slot, so its freed slots can be read
                pool_freemem(slots[i]);
                // The whole payload can be 0xFF because the free list's link is kept in the slot
                // header and not in the payload.
                EXPECT_TRUE(allBytes(slots[i], size, 0xFF));
            }
            expectPageOrder(pool); // checks every slot header
            // Freeing the slots held back empties the pages one after another, which brings the
            // pool down to a single page before the next round.
            for (int i = 2; i < 9; i += 3)
                pool_freemem(slots[i]);
        }
        EXPECT_EQ(pool->pageCount, 1u);
    }
}

// Both kinds of slot fill, for every size a pool may have, write their byte over exactly the size.
TEST(MemmgrPool, FillsWriteExactlyTheirSize) {
    const bool canWide = __builtin_cpu_supports("avx2");
    std::vector<uint32_t> sizes;
    for (uint32_t size = 8; size <= 520; size += 8)
        sizes.push_back(size);
    sizes.push_back(1000);
    for (bool wide : {false, true}) {
        // The wide fills are tried only where the processor reports AVX2; elsewhere their
        // instructions would stop the test.
        if (wide && !canWide) continue;
        for (uint32_t size : sizes) {
            for (int byte : {0, 0xFF}) {
                // Leaves 16 guard bytes on each side of the fill. Their 0x5A differs from both
                // fill bytes, so a write even one byte too far is seen.
                std::vector<unsigned char> buf(size + 32, 0x5A);
                // slotFillFor returns the function picked for this size, byte and width, which is
                // then called on the area between the guards.
                memmgr::slotFillFor(size, byte == 0xFF, wide)(buf.data() + 16, size);
                EXPECT_TRUE(allBytes(buf.data(), 16, 0x5A)) << size << (wide ? " wide" : "");
                EXPECT_TRUE(allBytes(buf.data() + 16, size, static_cast<unsigned char>(byte))) << size;
                EXPECT_TRUE(allBytes(buf.data() + 16 + size, 16, 0x5A)) << size << (wide ? " wide" : "");
            }
        }
    }
}

TEST(MemmgrPool, NoClearPoolLeavesContents) {
    memmgr_pool* pool = keep(pool_create(16, 0, MEMMGR_NOCLEAR));
    void* p = pool_getmem(pool);
    // 0x42 is neither the zero of a new slot nor the 0xFF of a freed one, so finding it again
    // shows that both fills were skipped.
    std::memset(p, 0x42, 16);
    pool_freemem(p);
    void* q = pool_getmem(pool);
    ASSERT_EQ(q, p) << "the slot just freed heads the free list";
    EXPECT_TRUE(allBytes(q, 16, 0x42));
    pool_freemem(q);
}

TEST(MemmgrPoolDeath, CreateRefusesPagesThatCannotHoldItsSlots) {
    struct Case {
        size_t slot, page;
        const char* report;
    };
    // Each page must hold at least one slot with its 8-byte header: 16 + 8 does not fit in 16, and
    // 65500 + 8 does not fit in the default 65435. The middle row breaks the upper limit, as
    // 600000 is more than a page may hold.
    const Case cases[] = {
        {16, 16, "^pool_create: invalid page data size 16 for slots of 16 bytes \\(MEMMGR_INFO\\)\n$"},
        {8, 600000, "^pool_create: invalid page data size 600000 for slots of 8 bytes \\(MEMMGR_INFO\\)\n$"},
        {65500, 0,
         "^pool_create: invalid page data size 65435 for slots of 65500 bytes \\(MEMMGR_INFO\\)\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                reportsToStderr();
                keep(pool_create(c.slot, c.page, 0));
            },
            ::testing::ExitedWithCode(1), c.report);
    }
    // The largest page whose slot offsets fit 16 bits is accepted.
    memmgr_pool* big = keep(pool_create(8, memmgr::kMaxPageData, 0));
    void* last = nullptr;
    // Takes every slot, so the highest offset a page can have is really stored, and then used to
    // find the page again when the last slot is freed.
    for (uint32_t i = 0; i < big->slotsPerPage; ++i)
        last = pool_getmem(big);
    EXPECT_EQ(big->pageCount, 1u);
    memmgr::CheckPool(big);
    pool_freemem(last);
}

TEST(MemmgrPoolDeath, CorruptedSlotsAndPagesStopWithTheirReport) {
    // The first free marks the slot as freed, and the second recognises that mark through the
    // general call.
    EXPECT_EXIT(
        {
            reportsToStderr();
            void* p = pool_getmem(keep(pool_create(16, 0, 0)));
            pool_freemem(p);
            memmgr_freemem(p);
        },
        ::testing::ExitedWithCode(1), "^pool_freemem:  invalid password found in freed slot\n$");
    EXPECT_EXIT(
        {
            reportsToStderr();
            void* p = pool_getmem(keep(pool_create(16, 0, 0)));
            pageOf(p)->tag = 0;
            pool_freemem(p);
        },
        ::testing::ExitedWithCode(1), "^pool_freemem:  invalid page password\n$");
    // Both pages are full when the second one is given a made-up free slot. The request finds the
    // first page full and a seemingly free one behind it, which the page order forbids.
    EXPECT_EXIT(
        {
            reportsToStderr();
            memmgr_pool* pool = keep(pool_create(8, 32, 0));
            void* p[4];
            for (void*& s : p)
                s = pool_getmem(pool); // two full pages
            pool->first->next->freeHead = 4;
            pool_getmem(pool);
        },
        ::testing::ExitedWithCode(1), "^pool_getmem:  should never have empty slots after full pages\n$");
}

TEST(MemmgrPoolDeath, PoolCheckReportsEachKindOfDamage) {
    // The damage functions capture nothing, so they convert to plain function pointers. Each gets
    // the payload of the one used slot in a new pool, whose free list starts at slot 7, and breaks
    // a single rule.
    struct Case {
        void (*damage)(void* used);
        const char* report;
    };
    // A pool of 16-byte slots (stride 24): the used slot is at offset 4, the next ones at 7, 10, ...
    const Case cases[] = {
        {[](void* p) { slotHeader(p)->offset = 99; },
         "^pool slot_statistics: invalid slot id 99 found in used slot 4 \\(MEMMGR_INFO\\)\n$"},
        {[](void* p) { slotHeader(static_cast<char*>(p) + 24)->kind = 0x11; },
         "^memmgr_pool_visit_slots: invalid password found in slot 7 \\(MEMMGR_INFO\\)\n$"},
        {[](void* p) {
             // Gives slot 7 the used tag and its own correct offset, so that it passes as a used
             // slot. The free list still starts there, and it is that walk which finds the wrong
             // tag.
             SlotHeader* next = slotHeader(static_cast<char*>(p) + 24);
             next->kind = memmgr::kUsedSlotTag;
             next->offset = 7;
         },
         "^pool statistics: slot id 7 is on free list with bad password \\(MEMMGR_INFO\\)\n$"},
        {[](void* p) { pageOf(p)->freeHead = 2; },
         "^pool statistics: invalid slot id 2 found in free slot \\(MEMMGR_INFO\\)\n$"},
        {[](void* p) { slotHeader(static_cast<char*>(p) + 24)->offset = 7; },
         "^pool statistics: invalid slot id 7 found in free slot \\(MEMMGR_INFO\\)\n$"},
    };
    // Each case damages a pool of its own inside a child process, so the damage does not carry
    // over to the next case or to this process.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                reportsToStderr();
                memmgr_pool* pool = keep(pool_create(16, 0, 0));
                void* p = pool_getmem(pool);
                c.damage(p);
                memmgr::CheckPool(pool);
            },
            ::testing::ExitedWithCode(1), c.report);
    }
}

// --- sets and size classes ----------------------------------------------------------------------

TEST(MemmgrSizeClass, RegisteredSetServesItsClassesFromPools) {
    EXPECT_EQ(memmgr_init(), 0); // no set before the manager has started
    memmgr_poolset* set = memmgr_register_thread();
    ASSERT_NE(set, nullptr);
    // Classes are indexed by the rounded size divided by 8: 20 becomes 24 and class 3, and 60000
    // becomes class 7500.
    memmgr::AddSizeClass(set, 20);
    memmgr::AddSizeClass(set, 60000);
    ASSERT_GT(set->classCount, 7500u);
    EXPECT_EQ(set->classes[3]->slotSize, 24u);
    // The page data is 128 times the slot size until that passes the cap, as it does for 60000
    // bytes.
    EXPECT_EQ(set->classes[3]->pageDataSize, 128u * 24u);
    EXPECT_EQ(set->classes[7500]->pageDataSize, 60008u) << "at most 65500 bytes, but room for one slot";
    EXPECT_EQ(set->classes[7500]->slotsPerPage, 1u);

    // 17 rounds up to 24 and so falls into class 3, which has a pool. The 40 requested further
    // down belongs to class 5, where none was added, and gets a block of its own.
    void* slot = memmgr_getmem_set(set, 17);
    EXPECT_EQ(static_cast<unsigned char*>(slot)[-4], memmgr::kUsedSlotTag);
    EXPECT_EQ(memmgr_getsize(slot), 24u);
    EXPECT_EQ(memmgr_getset(slot), set);
    std::memset(slot, 0x31, 24);

    void* large = memmgr_getmem_set(set, 40);
    EXPECT_NE(static_cast<unsigned char*>(large)[-4], memmgr::kUsedSlotTag);
    EXPECT_EQ(memmgr_getset(large), set);

    // Also checks the class pools, as the death test below shows, so it must get through with a
    // slot in use.
    memmgr_print_statistics();
    // Moves the data from a pool slot to a separate block, since class 13 for 104 bytes has no
    // pool. The 24 old bytes come along and the 80 new ones are zero.
    slot = memmgr_regetmem(slot, 100);
    EXPECT_EQ(memmgr_getsize(slot), 104u);
    EXPECT_EQ(memmgr_getset(slot), set);
    EXPECT_TRUE(allBytes(slot, 24, 0x31));
    EXPECT_TRUE(allBytes(static_cast<char*>(slot) + 24, 80, 0));
    slot = memmgr_regetmem(slot, 24);
    EXPECT_EQ(static_cast<unsigned char*>(slot)[-4], memmgr::kUsedSlotTag) << "back into the class pool";
    EXPECT_TRUE(allBytes(slot, 24, 0x31));
    memmgr_freemem(slot);
    memmgr_freemem(large);
    memmgr_print_statistics();
}

TEST(MemmgrSizeClassDeath, StatisticsCheckFindsDamageInClassPools) {
    // The set is registered and damaged in the child only. Offset 5 contradicts the slot's real
    // position 4, and the statistics call has to notice it.
    EXPECT_EXIT(
        {
            reportsToStderr();
            memmgr_init();
            memmgr_poolset* set = memmgr_register_thread();
            memmgr::AddSizeClass(set, 16);
            void* p = memmgr_getmem_set(set, 16);
            slotHeader(p)->offset = 5;
            memmgr_print_statistics();
        },
        ::testing::ExitedWithCode(1),
        "^pool slot_statistics: invalid slot id 5 found in used slot 4 \\(MEMMGR_INFO\\)\n$");
}

TEST(MemmgrSets, AtMostSixtyFourSets) {
    // Runs in a child because it uses up every place for a set, after which other tests here could
    // not register a thread. The exit code carries the result: 0 if the limit was reached and a
    // further request was refused.
    EXPECT_EXIT(
        {
            memmgr_init();
            while (memmgr_register_thread())
                ;
            std::exit(memmgr::SetCount() == memmgr::kMaxSets && !memmgr_register_thread() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MemmgrSets, RegistrationKeepsEachThreadsSetInItsSlot) {
    memmgr_init();
    // Starts out non-null, so the null expected later must have been written by the new thread.
    memmgr_poolset* before = set0();
    memmgr_poolset* made = nullptr;
    memmgr_poolset* seen = nullptr;
    // The join comes before the results are read, so the captured variables need no lock.
    std::thread([&] {
        before = memmgr::ThreadSet();
        made = memmgr_register_thread();
        seen = memmgr::ThreadSet();
    }).join();
    EXPECT_EQ(before, nullptr) << "a thread that never registered has no set";
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(seen, made);
    EXPECT_NE(memmgr::ThreadSet(), made) << "each thread sees the set it registered";
}

TEST(MemmgrSets, LockSwitchMovesTheCurrentSet) {
    memmgr_poolset* s0 = set0();
    memmgr_poolset* mainSet = memmgr::MainSet();
    ASSERT_NE(mainSet, nullptr) << "the starting (main) thread registers the main set";
    memmgr_lock_switch(1);
    EXPECT_EQ(memmgr::CurrentSet(), s0);
    // Back to 0, which makes the main set current again for the rest of this test and for those
    // after it.
    memmgr_lock_switch(0);
    EXPECT_EQ(memmgr::CurrentSet(), mainSet);
    // With the main set current, blocks carry the short header and belong to the main set.
    void* p = memmgr_getmem(30);
    EXPECT_EQ(memmgr_getset(p), mainSet);
    EXPECT_EQ(memmgr_getsize(p), 32u);
    // The short header needs no set pointer, as its absence means the main set. The size word is a
    // plain 32 without the flag that blocks of other sets carry.
    EXPECT_EQ(static_cast<const memmgr::LargeHeader8*>(p)[-1].size, 32u);
    // The resize has to read the short header correctly and keep the new block in the main set.
    p = memmgr_regetmem(p, 64);
    EXPECT_EQ(memmgr_getset(p), mainSet);
    memmgr_freemem(p);
}

} // namespace
