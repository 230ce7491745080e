// The traversal: order of the visitor's calls, the codes 2, 3 and 4, cycles, bases, the guard
// around reads, dictionaries, arrays, unions and the walk's bounds.
#include "cipTraverse_test_support.h"

#include "cip/cipTraverse_internal.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xprinter.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Runs one walk with a fresh visitor and returns what it logged. Without an answer function the
// visitor replies 1 to each call, which lets the walk go on normally.
Log Traverse(const xany& v, std::function<int32_t(const std::string&)> answer = nullptr) {
    RecordingVisitor r;
    r.answer = std::move(answer);
    cipTraverse(v, r);
    return r.log;
}

/// Answers `code` for the first line equal to `line`, 1 otherwise.
std::function<int32_t(const std::string&)> On(std::string line, int32_t code) {
    // The done flag lives inside the lambda, which is why it must be mutable. It is spent after
    // one match, so a test needs a new On() for each walk, as the loops below do.
    return [line, code, done = false](const std::string& l) mutable {
        if (done || l != line) return 1;
        done = true;
        return code;
    };
}

// An empty value makes no call at all, while an explicit nil is reported as a simple value. An int
// that carries an enumeration record goes to visitEnum instead of visitSimple.
TEST(Traverse, SimpleValues) {
    EXPECT_EQ(Traverse(xany()), Log{});
    EXPECT_EQ(Traverse(xany(xint(5))), Log{"visitSimple 5"});
    EXPECT_EQ(Traverse(xany(xany::tNil)), Log{"visitSimple nil"});
    EXPECT_EQ(Traverse(xany("ab")), Log{"visitSimple \"ab\""});
    EXPECT_EQ(Traverse(xany(xint(2), tColorRtti())), Log{"visitEnum test::Color 2"});
}

// The inner encounter gives a single alreadyVisited line in place of a beginObject and endObject
// pair, and the attribute around it is still closed.
TEST(Traverse, ObjectHoldingItselfIsReportedNotEntered) {
    xrchandle<tLink> l(new tLink);
    l->next = xany(static_cast<xobject*>(l.get()));
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(l.get()))),
              (Log{"beginObject test::Link", "beginStruct test::Link", "beginAttr test::Link Next",
                   "alreadyVisited test::Link", "endAttr test::Link Next", "endStruct test::Link",
                   "endObject test::Link"}));
    l->next = xany(); // break the reference cycle
    // Only the local handle is left. Without the reset above, the link would keep itself alive
    // after the test.
    EXPECT_EQ(countOf(l.get()), 1);
}

// Shows that the cycle check looks at the path from the root to the current object, not at
// everything seen so far.
TEST(Traverse, LongerCycleEndsAndSharedObjectIsEnteredOncePerPath) {
    xrchandle<tLink> a(new tLink), b(new tLink);
    a->next = xany(static_cast<xobject*>(b.get()));
    b->next = xany(static_cast<xobject*>(a.get()));
    Log log = Traverse(xany(static_cast<xobject*>(a.get())));
    // Both links are entered once; the step from the second back to the first is the single
    // alreadyVisited.
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginObject test::Link"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "alreadyVisited test::Link"), 1);
    b->next = xany();

    xrchandle<tPair> p(new tPair);
    p->first = p->second = xany(xint(7));
    xrchandle<tPair> outer(new tPair);
    outer->first = outer->second = xany(static_cast<xobject*>(p.get()));
    log = Traverse(xany(static_cast<xobject*>(outer.get())));
    // One entry for the outer pair and two for the shared one, once under each attribute. The
    // shared pair is already closed when it is met again, so it does not count as a cycle.
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginObject test::Pair"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "alreadyVisited test::Pair"), 0);
}

// Pins how much each code skips. After 2 from beginObject or beginStruct no further call follows,
// not even endObject. From beginAttr, 2 drops the value and the matching endAttr and moves on to
// the next attribute, while 3 also drops the remaining attributes but still closes the struct and
// the object.
TEST(Traverse, CodesTwoAndThree) {
    xrchandle<tPair> p(new tPair);
    p->first = xany(xint(1));
    p->second = xany(xint(2));
    xany v(static_cast<xobject*>(p.get()));
    struct Case {
        const char* line;
        int32_t code;
        Log expected;
    } cases[] = {
        {"beginObject test::Pair", 2, {"beginObject test::Pair"}},
        {"beginStruct test::Pair", 2, {"beginObject test::Pair", "beginStruct test::Pair"}},
        {"beginAttr test::Pair First",
         2,
         {"beginObject test::Pair", "beginStruct test::Pair", "beginAttr test::Pair First",
          "beginAttr test::Pair Second", "visitSimple 2", "endAttr test::Pair Second", "endStruct test::Pair",
          "endObject test::Pair"}},
        {"beginAttr test::Pair First",
         3,
         {"beginObject test::Pair", "beginStruct test::Pair", "beginAttr test::Pair First",
          "endStruct test::Pair", "endObject test::Pair"}},
        {"endAttr test::Pair First",
         3,
         {"beginObject test::Pair", "beginStruct test::Pair", "beginAttr test::Pair First", "visitSimple 1",
          "endAttr test::Pair First", "endStruct test::Pair", "endObject test::Pair"}},
    };
    // On() is built anew for each case because its answer can be used only once.
    for (const Case& c : cases)
        EXPECT_EQ(Traverse(v, On(c.line, c.code)), c.expected) << c.line << " answering " << c.code;
}

// Stops the same walk at each of its calls in turn and compares the log with the matching start of
// the full one.
TEST(Traverse, CodeFourStopsFromAnyOperationWithoutException) {
    xrchandle<tPair> p(new tPair);
    p->first = xany(xint(1));
    xrchandle<xintsequence> s(xintsequence::create());
    s->append(9);
    p->second = xany(static_cast<xobject*>(s.get()));
    xany v(static_cast<xobject*>(p.get()));
    // The 16 lines are all different, which the loop relies on: On() reacts to the first equal
    // line, so full[i] has to identify the i-th call.
    const Log full = Traverse(v);
    ASSERT_EQ(full.size(), 16u);
    for (size_t i = 0; i < full.size(); ++i) {
        // The + 1 keeps the stopping call itself, since the visitor logs a line before it answers.
        // For i = 0 the expected log is just the first beginObject.
        Log cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        EXPECT_EQ(Traverse(v, On(full[i], 4)), cut) << full[i];
    }
    // Every handle of the stopped walks was released: ours and the value's, the pair's and ours.
    EXPECT_EQ(countOf(p.get()), 2);
    EXPECT_EQ(countOf(s.get()), 2);
}

// The object is a diamond: test::B has the bases test::L and test::R, and both have test::A.
TEST(Traverse, BasesComeFirstAndADiamondBaseIsWalkedOnce) {
    xrchandle<tB> b(new tB);
    // The value is made from a pointer to the shared base, yet the log must name test::B, so the
    // walk goes by the object's own record and not by the static type.
    Log log = Traverse(xany(static_cast<xobject*>(static_cast<tA*>(b.get()))));
    EXPECT_EQ(log, (Log{"beginObject test::B", "beginStruct test::B", "beginAttr test::A a", "visitSimple 1",
                        "endAttr test::A a", "beginAttr test::L l", "visitSimple 2", "endAttr test::L l",
                        "beginAttr test::R r", "visitSimple 3", "endAttr test::R r", "beginAttr test::B b",
                        "visitSimple 4", "endAttr test::B b", "endStruct test::B", "endObject test::B"}));
    // Code 3 in a base ends the contents of every record not yet visited.
    log = Traverse(xany(static_cast<xobject*>(static_cast<tA*>(b.get()))), On("beginAttr test::L l", 3));
    // The attribute of test::A was finished before the code was given and stays in the log; r and
    // b are missing, and l has no end call.
    EXPECT_EQ(log,
              (Log{"beginObject test::B", "beginStruct test::B", "beginAttr test::A a", "visitSimple 1",
                   "endAttr test::A a", "beginAttr test::L l", "endStruct test::B", "endObject test::B"}));
}

// Between two good attributes stand three whose getters raise a CIP exception, another CIP
// exception and a plain int. Each failure gives one onError between the attribute's begin and end
// calls.
TEST(Traverse, FailedReadsAreReportedAndTheWalkGoesOn) {
    xrchandle<tFaulty> f(new tFaulty);
    Log log = Traverse(xany(static_cast<xobject*>(f.get())));
    EXPECT_EQ(log,
              (Log{"beginObject test::Faulty", "beginStruct test::Faulty", "beginAttr test::Faulty Good",
                   "visitSimple 1", "endAttr test::Faulty Good", "beginAttr test::Faulty Bad",
                   "onError CIP exception ciplib::XNegativeIndex", "endAttr test::Faulty Bad",
                   "beginAttr test::Faulty Plain", "onError CIP exception cipjava::XTimeout",
                   "endAttr test::Faulty Plain", "beginAttr test::Faulty Odd", "onError Unknown exception",
                   "endAttr test::Faulty Odd", "beginAttr test::Faulty After", "visitSimple 2",
                   "endAttr test::Faulty After", "endStruct test::Faulty", "endObject test::Faulty"}));
    // onError's 4 after a failed read is not a stop; a getter that stops the walk stops it.
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(f.get())), On("onError Unknown exception", 4)), log);
}

// Sets two ways of leaving the walk side by side: a stop from inside a getter ends it quietly,
// while an exception thrown by the visitor reaches the caller.
TEST(Traverse, GetterThatStopsEndsTheWalkAndVisitorExceptionsPassThrough) {
    xrchandle<tStopper> st(new tStopper);
    xany v(static_cast<xobject*>(st.get()));
    // The log ends at beginAttr: no onError, no end calls, and the After attribute that follows
    // Stop is not reached.
    EXPECT_EQ(Traverse(v), (Log{"beginObject test::Stopper", "beginStruct test::Stopper",
                                "beginAttr test::Stopper Stop"}));
    RecordingVisitor r;
    r.answer = [](const std::string& l) -> int32_t {
        // Throws from the call before the getter runs, so the exception is surely the visitor's
        // and not one of a failed read.
        if (l == "beginAttr test::Stopper Stop") throw std::runtime_error("visitor");
        return 1;
    };
    EXPECT_THROW(cipTraverse(v, r), std::runtime_error);
    EXPECT_EQ(countOf(st.get()), 2); // the walk's handles are released on the way out
}

// For a container, code 2 from a begin call skips that one element together with its end call, and
// the next element follows as usual.
TEST(Traverse, SequenceAndDictionarySlots) {
    xrchandle<xintsequence> s(xintsequence::create());
    s->append(7);
    s->append(8);
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(s.get())), On("beginElement 0", 2)),
              (Log{"beginObject intseq", "beginSequence intseq", "beginElement 0", "beginElement 1",
                   "visitSimple 8", "endElement 1", "endSequence intseq", "endObject intseq"}));

    xrchandle<xintdictionary> d(xintdictionary::create());
    d->set("a", 1);
    d->set("b", 2);
    // size() counts slots, not entries: two keys sit in a table of 32.
    ASSERT_EQ(d->size(), 32);
    // The expected lines are built from the dictionary's own slots, so the test does not depend on
    // where the two keys were placed.
    Log expected{"beginObject intdict", "beginDictionary intdict"};
    for (int i = 0; i < d->size(); ++i) {
        xstring k;
        xint v = 0;
        // keyAt() answers false for an unused slot, and the walk must not report such a slot
        // either.
        if (!d->keyAt(i, &k)) continue;
        d->valueAt(i, &v);
        std::string key = k.CastToCString();
        expected.insert(expected.end(),
                        {"beginEntry " + key, "visitSimple " + std::to_string(v), "endEntry " + key});
    }
    expected.insert(expected.end(), {"endDictionary intdict", "endObject intdict"});
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(d.get()))), expected);
}

// Arrays are reported by index lists, with the first index varying slowest. An array with one
// dimension makes no beginDimension or endDimension calls.
TEST(Traverse, ArraysShareOneIndexList) {
    xrchandle<tPoint3> p(new tPoint3);
    p->v[1] = 2.5;
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(p.get()))),
              (Log{"beginObject test::Point3D", "beginArray test::Point3D", "beginArrayElement [0]",
                   "visitSimple 0", "endArrayElement [0]", "beginArrayElement [1]", "visitSimple 2.5",
                   "endArrayElement [1]", "beginArrayElement [2]", "visitSimple 0", "endArrayElement [2]",
                   "endArray test::Point3D", "endObject test::Point3D"}));
    xrchandle<tMat2> m(new tMat2);
    // The list is not reset between rows: after the element [0,1] the second row opens with [1,1],
    // and the inner index returns to 0 only for the element that follows.
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(m.get()))),
              (Log{"beginObject test::Mat2",  "beginArray test::Mat2",  "beginDimension 0 [0,0]",
                   "beginArrayElement [0,0]", "visitSimple 0",          "endArrayElement [0,0]",
                   "beginArrayElement [0,1]", "visitSimple 1",          "endArrayElement [0,1]",
                   "endDimension 0 [0,1]",    "beginDimension 0 [1,1]", "beginArrayElement [1,0]",
                   "visitSimple 10",          "endArrayElement [1,0]",  "beginArrayElement [1,1]",
                   "visitSimple 11",          "endArrayElement [1,1]",  "endDimension 0 [1,1]",
                   "endArray test::Mat2",     "endObject test::Mat2"}));
    // Code 3 from an outer dimension ends the whole array.
    EXPECT_EQ(Traverse(xany(static_cast<xobject*>(m.get())), On("endDimension 0 [0,1]", 3)).size(), 12u);
}

// The discriminator is reported first and then the member it selects. Skipping the discriminator
// with code 2 hides its value from the visitor but does not change which member is chosen.
TEST(Traverse, UnionDiscriminatorAndMember) {
    xrchandle<tChoice> c(new tChoice);
    c->which = 1;
    c->s = "x";
    xany v(static_cast<xobject*>(c.get()));
    EXPECT_EQ(Traverse(v),
              (Log{"beginObject test::Choice", "beginUnion test::Choice", "beginDiscriminator Which",
                   "visitSimple 1", "endDiscriminator Which", "beginMember S", "visitSimple \"x\"",
                   "endMember S", "endUnion test::Choice", "endObject test::Choice"}));
    EXPECT_EQ(Traverse(v, On("beginDiscriminator Which", 2)),
              (Log{"beginObject test::Choice", "beginUnion test::Choice", "beginDiscriminator Which",
                   "beginMember S", "visitSimple \"x\"", "endMember S", "endUnion test::Choice",
                   "endObject test::Choice"}));
    // No member belongs to 5. The visitor still gets beginMember, with a null attribute, but no
    // value and no endMember, so a visitor must be ready for that null.
    c->which = 5;
    EXPECT_EQ(Traverse(v), (Log{"beginObject test::Choice", "beginUnion test::Choice",
                                "beginDiscriminator Which", "visitSimple 5", "endDiscriminator Which",
                                "beginMember (null)", "endUnion test::Choice", "endObject test::Choice"}));
}

/// A chain of n links, the last holding the int 0.
xrchandle<tLink> Chain(int n) {
    // Built from the inside out: head starts as the last link and is wrapped n - 1 times. Any n
    // below 1 still gives one link.
    xrchandle<tLink> head(new tLink);
    head->next = xany(xint(0));
    for (int i = 1; i < n; ++i) {
        xrchandle<tLink> l(new tLink);
        // The new link takes its reference before head moves on, which keeps the older part of the
        // chain alive.
        l->next = xany(static_cast<xobject*>(head.get()));
        head = l;
    }
    return head;
}

/// Releases a chain link by link, so that no destructor recursion runs as deep as the chain.
void Unchain(xrchandle<tLink> head) {
    while (!head.isNull()) {
        // The next link must be held before the reference to it is cleared, otherwise clearing
        // would destroy the whole rest of the chain recursively. At the last link the value is an
        // int, so next becomes null and the loop ends.
        xrchandle<tLink> next(head->next.getTag() == xany::tObject ? tLink::cast(head->next.toObject())
                                                                   : nullptr);
        head->next = xany();
        head = next;
    }
}

// The chain is 500 links longer than the limit. The walk enters exactly the permitted number,
// reports the cut once and still closes what it had opened, down to the outermost object.
TEST(Traverse, DeepChainIsCutAtTheDepthLimit) {
    xrchandle<tLink> head = Chain(kCipTraverseMaxDepth + 500);
    Log log = Traverse(xany(static_cast<xobject*>(head.get())));
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginObject test::Link"), kCipTraverseMaxDepth);
    EXPECT_EQ(std::count(log.begin(), log.end(), "onError Depth limit exceeded"), 1);
    EXPECT_EQ(log.back(), "endObject test::Link");
    Unchain(head);
}

/// Counts the objects entered and keeps the last error; prints nothing.
struct CountingVisitor : xprinter {
    std::ostringstream sink;
    int64_t entered = 0;
    std::string lastError;
    // With badbit set, the stream drops all output, so a long walk does not fill memory with text.
    CountingVisitor() : xprinter(sink, 0) { sink.setstate(std::ios::badbit); }
    // The comma expression counts the object and then answers 1, so the walk continues into it.
    int32_t beginObject(xrttiobject*, xrcunihandle<xobject>) override { return ++entered, 1; }
    int32_t onError(const char* message, xrcunihandle<xthrowable>) override { return lastError = message, 1; }
};

TEST(Traverse, ChainOfDiamondsStopsAtTheRevisitLimit) {
    // Each pair holds the next pair twice: 2^30 paths, but only 31 objects.
    xrchandle<tPair> head(new tPair);
    // Keeps a handle on each pair, the innermost first, so that the reference count can be checked
    // after head has moved on.
    std::vector<xrchandle<tPair>> all{head};
    for (int i = 0; i < 30; ++i) {
        xrchandle<tPair> p(new tPair);
        p->first = p->second = xany(static_cast<xobject*>(head.get()));
        head = p;
        all.push_back(p);
    }
    CountingVisitor r;
    // The last argument lowers the limit on repeated entries to 1000, which keeps the test short.
    cipTraverseWithLimits(xany(static_cast<xobject*>(head.get())), r, kCipTraverseMaxDepth, 1000);
    // The first entry of each of the 31 objects is free; only entering an object again uses up the
    // limit of 1000.
    EXPECT_EQ(r.entered, 31 + 1000);
    EXPECT_EQ(r.lastError, "Visit limit exceeded");
    // The innermost pair is held by the vector and by both attributes of the pair around it; a
    // larger count would be a reference left behind by the cut walk.
    EXPECT_EQ(countOf(all.front().get()), 3);
}

} // namespace
