// The hash table under the dictionaries and the typed dictionaries: hash, probes, slot order,
// growth and halving, slot index rules, value kinds and records.
#include "cip_test_support.h"

#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xsequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Pins down the hash table under the typed dictionaries, first through its hash and probe step,
// then through slots, resizing, index errors and type records. size() counts slots and not
// entries, so the tests walk the indexes below it and let keyAt tell live slots from free or
// deleted ones. Two models are run beside the table on the same operations: a std::map checks
// contents, and SlotModel checks the exact slot of each key. Make wraps a new dictionary in a
// handle, which owns the one reference that the count checks expect.
template <class D> xrchandle<D> Make() {
    return xrchandle<D>(D::create());
}

/// The keys in slot order.
template <class D> std::vector<std::string> Walk(D* d) {
    std::vector<std::string> keys;
    for (int i = 0; i < d->size(); ++i) {
        xstring k;
        if (d->keyAt(i, &k)) keys.push_back(k.CastToCString());
    }
    return keys;
}

// Scans the slots instead of using find, so a test of placement does not lean on the probing it
// checks. Returns -1 for a key that is not there.
int SlotOf(xintdictionary* d, const char* key) {
    for (int i = 0; i < d->size(); ++i) {
        xstring k;
        if (d->keyAt(i, &k) && k == key) return i;
    }
    return -1;
}

// The expected hashes follow from doubling the value so far and xoring in the next byte: "ab"
// gives 0x61 * 2 = 0xC2, and 0xC2 ^ 0x62 = 0xA0. A byte above 0x7F enters sign-extended, hence
// 0xF0 ^ 0xFFFFFFE9 = 0xFFFFFF19 for the last key.
TEST(HashTable, HashStepAndProbeSequence) {
    struct Case {
        const char* key;
        uint32_t hash;
        uint32_t step;
        std::vector<uint32_t> probes; // in a table of 32 slots
    } cases[] = {
        {"", 0, 1, {0, 1, 2}},
        {"a", 0x61, 195, {1, 4, 7}},
        {"A", 0x41, 131, {1, 4, 7}},
        {"ab", 0xA0, 195, {0, 3, 6}},
        {"abc", 0x123, 199, {3, 10, 17, 24, 31}},
        {"x\xE9", 0xFFFFFF19, 2 * 'x' + 1, {25, 10}},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(cipbdict::hash(c.key, &length), c.hash) << c.key;
        EXPECT_EQ(length, std::string(c.key).size());
        // The step comes out odd, so in a table whose size is a power of two the probes reach
        // every slot before they repeat. For "a" and "ab" it is twice the first byte plus one, 2 *
        // 97 + 1 = 195.
        uint32_t step = cipbdict::probeStep(c.key, length);
        EXPECT_EQ(step, c.step) << c.key;
        uint32_t h = c.hash;
        for (uint32_t p : c.probes) {
            EXPECT_EQ(h % 32, p) << c.key;
            // The sum may wrap at 32 bits without harm, because 32 divides 2^32: 0xFFFFFF19 + 241
            // wraps to 10, which is the second probe listed.
            h += step;
        }
    }
    // The step of a long key mixes its second, second-to-last and middle-plus-one bytes.
    EXPECT_EQ(cipbdict::probeStep("abcdef", 6), 2u * ('e' ^ 'e' ^ 'b') + 1);
}

TEST(HashTable, KeysLandOnTheirProbeSlotsAndWalkInSlotOrder) {
    auto d = Make<xintdictionary>();
    d->set("a", 1);
    d->set("ab", 2);
    EXPECT_EQ(d->size(), 32);
    EXPECT_EQ(Walk(d.get()), (std::vector<std::string>{"ab", "a"}));
    d->set("A", 3); // first probe slot 1 is taken by "a": the second probe is slot 4
    d->set("abc", 4);
    EXPECT_EQ(SlotOf(d.get(), "A"), 4);
    EXPECT_EQ(SlotOf(d.get(), "abc"), 3);
    EXPECT_EQ(Walk(d.get()), (std::vector<std::string>{"ab", "a", "abc", "A"}));

    // The deleted slot of "a" does not end the search for "A" behind it.
    EXPECT_TRUE(d->remove("a"));
    xint v = 0;
    EXPECT_TRUE(d->find("A", &v));
    EXPECT_EQ(v, 3);
    // A new key takes the deleted slot; an existing key keeps slot and size.
    d->set("a", 5);
    EXPECT_EQ(SlotOf(d.get(), "a"), 1);
    d->set("A", 6);
    EXPECT_EQ(SlotOf(d.get(), "A"), 4);
    EXPECT_EQ(d->size(), 32);
}

// Both limits are integer percentages. Before a new key, 29 entries in 32 slots are 90 % and fit,
// while 30 are 93 % and double the table. After a removal, 23 entries would fill half of 64 slots
// to 71 % and nothing happens, while 22 would fill it to 68 %, below the limit of 70, and the
// table halves.
TEST(HashTable, GrowsAtTheThirtyFirstKeyAndHalvesAtTwentyTwo) {
    auto d = Make<xintdictionary>();
    std::vector<std::string> keys;
    for (int i = 0; i < 31; ++i)
        keys.push_back("key" + std::to_string(i));
    for (int i = 0; i < 30; ++i)
        d->set(keys[i].c_str(), i);
    EXPECT_EQ(d->size(), 32);
    d->set(keys[0].c_str(), 100); // an existing key never rehashes
    EXPECT_EQ(d->size(), 32);
    d->set(keys[30].c_str(), 30);
    EXPECT_EQ(d->size(), 64);
    EXPECT_EQ(d->entryCount(), 31);
    for (int i = 0; i < 31; ++i) {
        xint v = -1;
        ASSERT_TRUE(d->find(keys[i].c_str(), &v));
        EXPECT_EQ(v, i == 0 ? 100 : i);
    }
    int i = 30;
    for (; d->entryCount() > 23; --i)
        ASSERT_TRUE(d->remove(keys[i].c_str()));
    EXPECT_EQ(d->size(), 64);
    ASSERT_TRUE(d->remove(keys[i].c_str()));
    EXPECT_EQ(d->entryCount(), 22);
    EXPECT_EQ(d->size(), 32);
    EXPECT_EQ(Walk(d.get()).size(), 22u);
    d->clear();
    EXPECT_EQ(d->size(), 0);
    d->set("again", 1);
    EXPECT_EQ(d->size(), 32);
    EXPECT_EQ(d->entryCount(), 1);
}

// Look-ups must find every live key, and only those, whatever mix of insertions, removals by key
// and by slot, growth, halving and clearing came before; keys that share their last characters
// give the fixed hash few distinct values.
TEST(HashTable, LookUpsFollowEveryChange) {
    auto d = Make<xintdictionary>();
    std::map<std::string, xint> model;
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced. 3000
    // possible keys are few enough that insertions also hit existing keys and removals also hit
    // missing ones.
    std::mt19937 rng(7);
    auto key = [&] { return "key/" + std::to_string(rng() % 3000); };
    // A failed ASSERT inside this lambda leaves only the lambda; the rounds go on afterwards.
    auto check = [&] {
        ASSERT_EQ(d->entryCount(), static_cast<int>(model.size()));
        for (const auto& [k, v] : model) {
            xint got = -1;
            ASSERT_TRUE(d->find(k.c_str(), &got)) << k;
            ASSERT_EQ(got, v) << k;
        }
        // The reverse direction: a live slot whose key the model lacks makes at() throw, so
        // leftovers of removed keys show up too.
        for (int i = 0; i < d->size(); ++i) {
            xstring k;
            xint v = -1;
            if (!d->keyAt(i, &k)) continue;
            ASSERT_TRUE(d->valueAt(i, &v));
            ASSERT_EQ(model.at(k.CastToCString()), v);
        }
        for (int i = 0; i < 50; ++i) {
            std::string k = "absent/" + std::to_string(i);
            ASSERT_FALSE(d->find(k.c_str(), nullptr));
        }
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 1500; ++i) { // grows
            std::string k = key();
            d->set(k.c_str(), i);
            model[k] = i;
        }
        check();
        for (int i = 0; i < 1200; ++i) { // removes by key, halves
            std::string k = key();
            EXPECT_EQ(d->remove(k.c_str()), model.erase(k) == 1) << k;
        }
        check();
        // The bound is read on each pass, so the walk stays in range if a removal shrinks the
        // table. The key is copied out first, as it cannot be read from a deleted slot.
        for (int slot = 0; slot < d->size(); slot += 3) { // removes by slot
            xstring k;
            if (d->keyAt(slot, &k) && d->removeAt(slot)) model.erase(k.CastToCString());
        }
        check();
        if (round == 3) {
            d->clear();
            model.clear();
            check();
        }
    }
}

/// The table's slot rules on their own: the fixed probe walk to the first free slot, growth past
/// 90 % and halving below 35 % before a new key, halving after a removal, live entries reinserted in
/// ascending slot order. Empty strings are free slots, "\1" deleted ones.
struct SlotModel {
    std::vector<std::string> slots;
    size_t count = 0;

    static bool live(const std::string& s) { return !s.empty() && s != "\1"; }
    // Expects a key that is not stored yet and at least one free slot: the walk has no other end,
    // and an empty table would mean a division by zero. A deleted slot counts as free, so the key
    // takes the earliest one on its path.
    void place(const std::string& key) {
        uint32_t length = 0;
        uint32_t h = cipbdict::hash(key.c_str(), &length);
        const uint32_t step = cipbdict::probeStep(key.c_str(), length);
        while (live(slots[h % slots.size()]))
            h += step;
        slots[h % slots.size()] = key;
        ++count;
    }
    // Changes the size by at most one doubling or halving, and returns early when the size fits,
    // which leaves the deleted marks in place. The halving test measures the load the smaller
    // table would have, so 22 entries in 64 slots give 2200 / 32 = 68 and halve.
    void rehash() {
        size_t next = slots.size();
        if (slots.empty())
            next = 32;
        else if (count * 100 / slots.size() > 90)
            next *= 2;
        else if (slots.size() > 32 && count * 100 / (slots.size() / 2) < 70)
            next /= 2;
        else
            return;
        std::vector<std::string> old(next);
        old.swap(slots);
        // place counts each key again, so the count must restart or it would double.
        count = 0;
        for (const std::string& k : old)
            if (live(k)) place(k);
    }
    void set(const std::string& key) {
        // An existing key returns before rehash, so overwriting a value cannot move any key.
        if (std::find(slots.begin(), slots.end(), key) != slots.end()) return;
        rehash();
        place(key);
    }
    void remove(const std::string& key) {
        auto at = std::find(slots.begin(), slots.end(), key);
        if (at == slots.end()) return;
        *at = "\1";
        --count;
        // Runs after the count is lowered, since the halving decision needs the new load.
        rehash();
    }
};

// Keys that share their probe sequences are placed exactly where the plain walk puts them, also
// after removals have freed slots early in those sequences.
TEST(HashTable, PlacementFollowsTheProbeWalk) {
    auto d = Make<xintdictionary>();
    SlotModel model;
    std::mt19937 rng(11);
    for (int i = 0; i < 6000; ++i) {
        std::string k = "key/" + std::to_string(rng() % 2500);
        if (rng() % 3 == 0) {
            d->remove(k.c_str());
            model.remove(k);
        } else {
            d->set(k.c_str(), i);
            model.set(k);
        }
        if (i % 500 != 499) continue;
        ASSERT_EQ(d->size(), static_cast<int>(model.slots.size())) << i;
        for (int slot = 0; slot < d->size(); ++slot) {
            xstring key;
            std::string expected = SlotModel::live(model.slots[slot]) ? model.slots[slot] : "";
            ASSERT_EQ(d->keyAt(slot, &key) ? key.CastToCString() : "", expected) << "slot " << slot;
        }
    }
}

TEST(Dictionaries, SlotIndexRules) {
    auto d = Make<xintdictionary>();
    EXPECT_EQ(d->size(), 0);
    EXPECT_FALSE(d->find("a", nullptr));
    EXPECT_FALSE(d->keyAt(0, nullptr));
    EXPECT_FALSE(d->valueAt(0, nullptr));
    auto x = Raised<cipXInvalidDictIndex>([&] { d->removeAt(0); });
    ASSERT_FALSE(x.isNull());
    EXPECT_EQ(x->getIndex(), 0);
    EXPECT_TRUE(x->getDescription() == "Dictionary index is out of range");
    EXPECT_EQ(x->getCipObject().toObject(), static_cast<xobject*>(d.get()));
    // The exception holds the dictionary, so it must go before the count can be back at 1.
    x = nullptr;
    EXPECT_EQ(countOf(d.get()), 1);

    d->set("a", 1);
    xintdictionary* p = d.get();
    // Negative indexes raise cipXNegativeIndex in reads and writes alike. Past the end the two
    // part: writes and removals raise cipXInvalidDictIndex, while reads return false, as checked
    // below the loop.
    struct Case {
        const char* op;
        std::function<void()> call;
        int index;
        bool negative;
    } cases[] = {
        {"keyAt", [&] { p->keyAt(-1, nullptr); }, -1, true},
        {"valueAt", [&] { p->valueAt(INT_MIN, nullptr); }, INT_MIN, true},
        {"setValueAt", [&] { p->setValueAt(-2, 0); }, -2, true},
        {"removeAt", [&] { p->removeAt(-3); }, -3, true},
        {"setValueAt", [&] { p->setValueAt(32, 0); }, 32, false},
        {"removeAt", [&] { p->removeAt(INT_MAX); }, INT_MAX, false},
    };
    for (const Case& c : cases) {
        int got = c.negative ? Raised<cipXNegativeIndex>(c.call)->getIndex()
                             : Raised<cipXInvalidDictIndex>(c.call)->getIndex();
        EXPECT_EQ(got, c.index) << c.op;
    }
    EXPECT_FALSE(d->keyAt(32, nullptr));
    EXPECT_FALSE(d->valueAt(INT_MAX, nullptr));
    EXPECT_EQ(d->entryCount(), 1);
    EXPECT_EQ(countOf(d.get()), 1);

    EXPECT_FALSE(d->setValueAt(0, 9)); // slot 0 is empty: nothing stored
    EXPECT_EQ(d->entryCount(), 1);
    EXPECT_TRUE(d->setValueAt(1, 9));
    xint v = 0;
    EXPECT_TRUE(d->valueAt(1, &v));
    EXPECT_EQ(v, 9);
    EXPECT_FALSE(d->remove("missing"));
    EXPECT_TRUE(d->removeAt(1));
    EXPECT_FALSE(d->removeAt(1)); // a deleted slot
}

TEST(Dictionaries, KeysAreCopiedAndNullKeysIgnored) {
    auto d = Make<xstringdictionary>();
    {
        std::string key = "shared";
        d->set(key.c_str(), xstring("v"));
    } // the caller's key is gone
    std::string other = "shared";
    xstring v;
    EXPECT_TRUE(d->find(other.c_str(), &v));
    EXPECT_TRUE(v == "v");
    d->set(nullptr, xstring("ignored"));
    EXPECT_FALSE(d->find(nullptr, nullptr));
    EXPECT_FALSE(d->remove(nullptr));
    EXPECT_EQ(d->entryCount(), 1);
    xstring keep("held elsewhere");
    d->set("k2", keep);
    d->clear();
    EXPECT_EQ(d->size(), 0);
    EXPECT_TRUE(keep == "held elsewhere");
}

TEST(Dictionaries, RemovedObjectValueIsReleasedOnce) {
    Tally::reset();
    {
        auto d = Make<xanydictionary>();
        xrchandle<tCounted> o(new tCounted);
        // The temporary value is gone after the call, so the two references left are the handle's
        // and the dictionary's.
        d->set("a", xany(static_cast<xobject*>(o.get())));
        EXPECT_EQ(countOf(o.get()), 2);
        for (int i = 0; i < 40; ++i) // growth moves the value without changing its count
            d->set(("k" + std::to_string(i)).c_str(), xany(xint(i)));
        EXPECT_EQ(countOf(o.get()), 2);
        EXPECT_TRUE(d->remove("a"));
        EXPECT_EQ(countOf(o.get()), 1);
        for (int i = 0; i < 40; ++i)
            d->remove(("k" + std::to_string(i)).c_str());
        d->set("A", xany(xint(3))); // lands behind the freed slot of "a" or in it
        xany v;
        EXPECT_TRUE(d->find("A", &v));
        EXPECT_EQ(v.toInt(), 3);
        EXPECT_EQ(countOf(o.get()), 1);
        // At the end of the block o goes before d, so the dictionary holds the last reference and
        // its destruction deletes the object.
        d->set("b", xany(static_cast<xobject*>(o.get())));
        EXPECT_EQ(countOf(o.get()), 2);
    } // the dictionary's destruction releases the value it still holds
    EXPECT_EQ(Tally::live, 0);
    EXPECT_EQ(Tally::deletes, 1);
}

TEST(Dictionaries, PlainKinds) {
    auto b = Make<xbooldictionary>();
    b->set("on", 1);
    xbool bv = 0;
    EXPECT_TRUE(b->find("on", &bv));
    EXPECT_EQ(bv, 1);
    auto r = Make<xrealdictionary>();
    r->set("pi", 3.25);
    xreal rv = 0;
    EXPECT_TRUE(r->valueAt(static_cast<int>(cipbdict::hash("pi") % 32), &rv));
    EXPECT_EQ(rv, 3.25);
}

TEST(DictionaryRecords, ReachedThroughTheTypeMap) {
    struct Case {
        const char* name;
        xrtti* value;
    } cases[] = {{"booleandict", cipGetRtti_bool()},
                 {"intdict", cipGetRtti_int()},
                 {"realdict", cipGetRtti_real()},
                 {"stringdict", cipGetRtti_string()},
                 {"anydict", cipGetRtti_any()}};
    for (const Case& c : cases) {
        auto* r = xrttidictionary::softcast(cipRttiGetFromMap(c.name));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->getElemType(), c.value) << c.name;
        EXPECT_TRUE(r->isRefCountable());
    }
    auto* rec = xrttidictionary::cast(cipRttiGetFromMap("intdict"));
    auto d = Make<xintdictionary>();
    d->set("a", 7);
    // A stored nil is still an entry: the look-up below returns true with a nil value, unlike a
    // missing key, which returns false.
    d->set("n", kXintNil);
    xany v;
    EXPECT_TRUE(rec->findValue(d.get(), "a", &v));
    EXPECT_EQ(v.toInt(), 7);
    EXPECT_TRUE(rec->findValue(d.get(), "n", &v));
    EXPECT_TRUE(v.isNil());
    EXPECT_FALSE(rec->findValue(d.get(), "missing", &v));
    EXPECT_EQ(rec->getSize(d.get()), 32);
    xstring k;
    EXPECT_TRUE(rec->getKeyAt(d.get(), 1, &k));
    EXPECT_TRUE(k == "a");
    EXPECT_TRUE(rec->getValueAt(d.get(), 1, &v));
    EXPECT_EQ(v.toInt(), 7);
    EXPECT_FALSE(rec->getValueAt(d.get(), 0, &v));
    EXPECT_EQ(countOf(d.get()), 1);

    xrchandle<xintsequence> s(xintsequence::create());
    // The record accepts only objects of its own type: a sequence is refused, and the exception
    // names the type that was expected.
    auto x = Raised<cipXTypeMismatch>([&] { rec->getSize(s.get()); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "intdict");
    EXPECT_TRUE(d->getCipTypeName() == "intdict");
}

} // namespace
