// Journal records: the text of every printer kind, the comma and sequence rules, names and their
// counters, nesting, caught exceptions, and records that must write nothing.
#include "journal/journal_fixture.h"

#include "journal/kkJournalNames.h"
#include "support/support.h"
#include "toolkit/dbg_settings.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/journal/KXException_j.h"
#include "vbase/kernelapi/KComposite.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"

#include <functional>
#include <string>

namespace {

/// The name the next twin of the short type name gets: counters are process-wide and never reset.
std::string nextName(const char* shortName, int ahead = 0) {
    dsStringMap& counts = kkJournalNameCounts();
    // The map holds the last number given out, and a name not yet in it starts at 0. With 4 stored
    // for "Obj" the result is "Obj5", with ahead 1 "Obj6", and with ahead -1 "Obj4", the name
    // given last. Nothing is counted up here, so a test has to predict its names before the
    // records that give them.
    long long next = counts.Contains(shortName) ? static_cast<long long>(counts.Lookup(shortName)) + 1 : 0;
    return shortName + std::to_string(next + ahead);
}

/// The journal name a twin holds, or "" for none.
std::string nameOf(xobject* twin) {
    // The twin must be one of a KCommon object; the name sits in its journal base and is null
    // until a record has named the twin.
    const char* name = KCommon::cast(twin)->_CastToImpl()->GetJournalBase()->GetJournalName();
    return name ? name : "";
}

// Adds a helper that isolates the text of a single record. The journal has to be started first, as
// a record made while it is off writes no block.
class RecordTest : public JournalTest {
protected:
    /// The text one record of the free function "F" writes when `print` fills it.
    std::string block(const std::function<void(kkJournal&)>& print) {
        // Drops the text of earlier records, so the result is this record's alone.
        stream->data.clear();
        {
            // The record writes its block when it is destroyed, so the inner scope has to end
            // before the stream is read.
            kkJournal rec("F");
            print(rec);
        }
        return stream->data;
    }
};

TEST_F(RecordTest, EachPrinterKindGivesItsText) {
    startClean();
    xrchandle<KPoint3D> point = KCreatePoint3D(0.1, 2, 1e-7);
    xrchandle<KVector3D> vector = KCreateVector3D(-1, 0.5, 1e20);
    xrchandle<KColorRGB> colour = KCreateColorRGB(1, 0, 0.25);
    // The third shows the two precisions: a coordinate prints as 0.333333 with six digits, while
    // the plain double in the table prints as 0.333333333333333 with fifteen.
    xrchandle<KPointUV> uv = KCreatePointUV(0.5, 1.0 / 3);
    xrchandle<KVectorUV> duv = KCreateVectorUV(0, -2);
    xrchandle<KMatrix3D> matrix = KCreateMatrix3D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5);
    xrchandle<KBoxUV> boxUV = KBoxUV::Create(KCreatePointUV(0, 0), KCreatePointUV(1, 2));
    xrchandle<KBox3D> box = KBox3D::Create(KCreatePoint3D(0, 0, 0), KCreatePoint3D(1, 2, 3));
    // The direction is given with length 2 but printed as [0, 0, 1], as the ray keeps a unit
    // vector.
    xrchandle<KRay> ray = KRay::Create(KCreatePoint3D(1, 1, 1), KCreateVector3D(0, 0, 2));
    xrchandle<KSingularity> singularity = kkSingularity::Create(true, 0.5, 1e-3);
    const double p[3] = {1, 2, 3}, d1[3] = {0, 1, 0}, d2[3] = {0, 0, 1};
    xrchandle<KCurveEvalData> curve = kkCurveEvalData::Create(0.25, p, d1, d2);
    const double suv[2] = {0.5, 0.75}, firsts[2][3] = {{1, 0, 0}, {0, 1, 0}},
                 seconds[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, normal[3] = {0, 0, 1};
    xrchandle<KSurfaceEvalData> surface = kkSurfaceEvalData::Create(suv, p, firsts, seconds, normal);
    xrchandle<KCsys> csys =
        KCsys::Create(KCreatePoint3D(1, 2, 3), KCreateVector3D(1, 0, 0), KCreateVector3D(0, 1, 0));
    unsigned char hello[] = "hello";
    KByteBuffer five(hello, 5, 5);
    // 25 letters, more than the ten bytes the short form shows: the text is cut after "j" while
    // the count still says 25. The five bytes of "hello" are shown whole.
    unsigned char abc[] = "abcdefghijklmnopqrstuvwxy";
    KByteBuffer twentyFive(abc, 25, 25);
    KByteBuffer empty(nullptr, 0, 0);

    struct Row {
        const char* what;
        std::function<void(kkJournal&)> print;
        const char* text;
    };
    // The printers that use the values above capture them by reference, so the table must not
    // outlive this scope.
    const Row table[] = {
        {"bool", [](kkJournal& r) { r << static_cast<unsigned char>(2) << false; }, "true, false"},
        {"int", [](kkJournal& r) { r << -42 << 0; }, "-42, 0"},
        {"double", [](kkJournal& r) { r << 0.1 << 1e-7 << 1.0 / 3 << 1e300; },
         "0.1, 1e-07, 0.333333333333333, 1e+300"},
        {"text",
         [](kkJournal& r) {
             // Quotes inside a text are written as they are, without an escape.
             r << "say \"hi\""
               << "";
         },
         "\"say \"hi\"\", \"\""},
        {"no text",
         [](kkJournal& r) {
             // The pointer values 0, 1 and 2 all stand for no text and must not be read through.
             r << static_cast<const char*>(nullptr) << reinterpret_cast<const char*>(1)
               << reinterpret_cast<const char*>(2);
         },
         "NULL, NULL, NULL"},
        {"xstring", [](kkJournal& r) { r << xstring("abc") << xstring(); }, "\"abc\", NULL"},
        {"xany", [](kkJournal& r) { r << xany(xint{5}) << xany(xany::tNil); }, "5, nil"},
        {"enums",
         [](kkJournal& r) {
             // An enum prints as its type name with the number in brackets, not as the
             // enumerator's name.
             r << KSTATE_ACTIVE << KITEM_MISC << KTRAVERSAL_REVERSED << KPIConvert_SURFACES_AS_BSPL_SURFACES;
         },
         "KObjState(0), KItemType(11), KTraversal(1), KPIConvertSurfaceType(2)"},
        {"point", [&](kkJournal& r) { r << point.get(); }, "KPoint3D[0.1, 2, 1e-07]"},
        {"vector, colour", [&](kkJournal& r) { r << vector.get() << colour.get(); },
         "KVector3D[-1, 0.5, 1e+20], KColorRGB[1, 0, 0.25]"},
        {"uv values", [&](kkJournal& r) { r << uv.get() << duv.get(); },
         "KPointUV[0.5, 0.333333], KVectorUV[0, -2]"},
        {"null values leave no separator",
         [](kkJournal& r) {
             // A null value object or byte buffer adds neither text nor comma, so 1 and 2 stand
             // next to each other as if nothing had been passed between them.
             r << 1 << static_cast<KPoint3D*>(nullptr) << static_cast<KByteBuffer*>(nullptr) << 2;
         },
         "1, 2"},
        {"matrix", [&](kkJournal& r) { r << matrix.get(); },
         "KMatrix3D[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5]"},
        {"boxes", [&](kkJournal& r) { r << boxUV.get() << box.get(); },
         "KBoxUV[KPointUV[0, 0], KPointUV[1, 2]], KBox3D[KPoint3D[0, 0, 0], KPoint3D[1, 2, 3]]"},
        {"ray", [&](kkJournal& r) { r << ray.get(); }, "KRay[KPoint3D[1, 1, 1], KVector3D[0, 0, 1]]"},
        {"singularity", [&](kkJournal& r) { r << singularity.get(); }, "KSingularity[1, 0.5, 0.001]"},
        {"curve", [&](kkJournal& r) { r << curve.get(); },
         "KCurveEvalData[0.25, KPoint3D[1, 2, 3], KVector3D[0, 1, 0], KVector3D[0, 0, 1]]"},
        {"surface", [&](kkJournal& r) { r << surface.get(); },
         "KSurfaceEvalData[KPointUV[0.5, 0.75], KPoint3D[1, 2, 3], KVector3D[1, 0, 0], KVector3D[0, 1, 0], "
         "KVector3D[2, 0, 0], KVector3D[0, 2, 0], KVector3D[0, 0, 2], KVector3D[0, 0, 1]]"},
        {"csys", [&](kkJournal& r) { r << csys.get(); },
         "KCsys[KPoint3D[1, 2, 3], KVector3D[1, 0, 0], KVector3D[0, 1, 0]]"},
        {"bytes", [&](kkJournal& r) { r << &five << &twentyFive << &empty; },
         "KByteBuffer[hello - 5Bytes], KByteBuffer[abcdefghij - 25Bytes], KByteBuffer[]"},
        {"null objects",
         [](kkJournal& r) {
             // Null kernel objects, unlike null value objects, hold their place in the argument
             // list with NULL.
             r << static_cast<KCommon*>(nullptr) << static_cast<KCCommon*>(nullptr)
               << static_cast<xobject*>(nullptr);
         },
         "NULL, NULL, NULL"},
        {"solid part", [](kkJournal& r) { r << 1 << static_cast<sld_part*>(nullptr); }, "1"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // The rows give just the argument text; the call line around it and the blank line that
        // ends a block are the same for each.
        EXPECT_EQ(block(row.print), std::string("CALL   :  F(") + row.text + ")\n\n");
    }

    // The full journal shows every byte and no count, with any value of the variable.
    vbtest::EnvGuard full("VELMORA_FULL_JOURNAL", "");
    // The same buffer has already been printed in short form in this process, so the variable must
    // take effect on later records and not be settled at first use.
    EXPECT_EQ(block([&](kkJournal& r) { r << &twentyFive << &empty; }),
              "CALL   :  F(KByteBuffer[abcdefghijklmnopqrstuvwxy], KByteBuffer[])\n\n");
}

TEST_F(RecordTest, AZeroByteIsWrittenAndDoesNotCutTheText) {
    startClean();
    unsigned char bytes[] = {'a', 0, 'b'};
    KByteBuffer buffer(bytes, 3, 3);
    // An array, not a pointer, so that sizeof counts past the zero byte; one is taken off for the
    // closing terminator. A string built from a plain pointer would end after "a".
    const char expected[] = "CALL   :  F(KByteBuffer[a\0b - 3Bytes])\n\n";
    EXPECT_EQ(block([&](kkJournal& r) { r << &buffer; }), std::string(expected, sizeof expected - 1));
}

TEST_F(RecordTest, ResultsCommasAndSequences) {
    startClean();
    struct Row {
        const char* what;
        std::function<void(kkJournal&)> print;
        const char* text;
    };
    const Row table[] = {
        {"no arguments, no result", [](kkJournal&) {}, "CALL   :  F()\n\n"},
        {"result",
         [](kkJournal& r) {
             r << 1;
             // Return starts a new list: its first value gets no comma, though the call already
             // had an argument.
             r.Return() << true << 2.5;
         },
         "CALL   :  F(1)\nRETURN :  true, 2.5\n\n"},
        {"sequence",
         [](kkJournal& r) {
             // A whole sequence counts as one argument: a comma goes before it and before the 3
             // that follows, while its own first element has none.
             r << 0;
             r.StartSequence("int");
             r << 1 << 2;
             r.EndSequence();
             r << 3;
         },
         "CALL   :  F(0, sequence<int>(1, 2), 3)\n\n"},
        {"nested and extra type",
         [](kkJournal& r) {
             // Each level keeps its own comma state. After the inner sequences close, the 2 still
             // gets a comma, and the empty sequence gets one before it although it has no
             // elements.
             r.StartSequence("seq", "x");
             r.StartSequence("int");
             r << 1;
             r.EndSequence();
             r.StartSequence("int");
             r.EndSequence();
             r << 2;
             r.EndSequence();
         },
         "CALL   :  F(sequence<seq,x>(sequence<int>(1), sequence<int>(), 2))\n\n"},
        {"sequence result",
         [](kkJournal& r) {
             // Return hands back the record itself, so a sequence can be opened on it directly.
             r.Return().StartSequence("real");
             r << 0.5;
             r.EndSequence();
         },
         "CALL   :  F()\nRETURN :  sequence<real>(0.5)\n\n"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(block(row.print), row.text);
    }
}

TEST_F(RecordTest, FlushWritesTheCallLineOnceAndThenEmptyTexts) {
    startClean();
    {
        // The first flush writes the call line without the blank line that ends a block. A later
        // flush still reaches the stream, with no text, so the write count goes up by one while
        // the data stays the same. The end of the record then adds just the result and the blank
        // line.
        kkJournal rec("F");
        rec << 7;
        rec.Flush();
        EXPECT_EQ(stream->data, "CALL   :  F(7)\n");
        int writes = stream->writes;
        rec.Flush();
        EXPECT_EQ(stream->writes, writes + 1); // an empty text
        EXPECT_EQ(stream->data, "CALL   :  F(7)\n");
        rec.Return() << 1;
    }
    EXPECT_EQ(stream->data, "CALL   :  F(7)\nRETURN :  1\n\n");
}

TEST_F(RecordTest, TargetsArgumentsAndResultsAreNamedOnce) {
    startClean();
    auto* a = new tObj(KSTATE_ACTIVE);
    auto* b = new tObj(KSTATE_ACTIVE);
    auto* c = new tObj(KSTATE_ACTIVE);
    // These handles hold the implementations, which do not count references to their twins; the
    // twins live through the handles on the next line.
    xrchandle<KObj> ha(a), hb(b), hc(c);
    xrchandle<xobject> ta(a->GetWrapper()), tb(b->GetWrapper()), tc(c->GetWrapper());
    // Names are given at first mention, in the order target, argument, result, so they are
    // predicted as the next three before any record runs.
    const std::string na = nextName("Obj"), nb = nextName("Obj", 1), nc = nextName("Obj", 2);
    {
        kkJournal rec("Use", ta.get());
        rec << KCommon::cast(tb.get());
        rec.Return() << KCommon::cast(tc.get());
    }
    {
        kkJournal rec("Use", ta.get());
        // Must find the name that the KCommon printer gave in the first record, not hand out
        // another.
        rec << tb.get(); // through the xobject printer
        rec.Return() << KCommon::cast(tc.get());
    }
    // "Unknown" marks a target or argument that the journal has not named before. A result is
    // introduced by its own line and never carries the mark. In the second record all three names
    // are known.
    EXPECT_EQ(stream->data, "CALL   :  Unknown " + na + ".Use(Unknown " + nb + ")\nRETURN :  " + nc + "\n\n" +
                                "CALL   :  " + na + ".Use(" + nb + ")\nRETURN :  " + nc + "\n\n");
    EXPECT_EQ(nameOf(tc.get()), nc);

    // A twin made later continues the count, also in a journal started afresh.
    kkJournal::Stop();
    startClean();
    auto* d = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> hd(d);
    xrchandle<xobject> td(d->GetWrapper());
    { kkJournal("Get", td.get()); }
    // The name has been given by now, so -1 asks for the last one handed out.
    EXPECT_EQ(stream->data, "CALL   :  Unknown " + nextName("Obj", -1) + ".Get()\n\n");
    // Cutting the three letters of "Obj" leaves the number: if the third twin was Obj2, this one
    // has to be Obj3, as stopping the journal does not reset the counter.
    EXPECT_EQ(nextName("Obj", -1), "Obj" + std::to_string(std::stoll(nc.substr(3)) + 1));
}

TEST_F(RecordTest, CallbackTargetsAreNotNamedButArgumentsAre) {
    startClean();
    auto* callback = new tKernelCallback;
    xrchandle<KCCommon> hold(callback);
    xrchandle<xobject> twin(callback->GetWrapper());
    // Predicted before the first record, which must not use up a number: a nameless callback
    // target is left out of its call line. Take then names the twin as an argument, and the last
    // Run shows it as a target.
    const std::string name = nextName("CCommon");
    { kkJournal rec("Run", twin.get()); }
    {
        kkJournal rec("Take");
        rec << KCCommon::cast(twin.get());
    }
    { kkJournal rec("Run", twin.get()); }
    EXPECT_EQ(stream->data,
              "CALL   :  Run()\n\nCALL   :  Take(Unknown " + name + ")\n\nCALL   :  " + name + ".Run()\n\n");
}

TEST_F(RecordTest, ObjectsThatAreNoTwinsShowTheirTypeNameAndKeepNone) {
    startClean();
    auto* impl = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> hold(impl);
    // The printers meet the implementation itself, not a twin. Both the KCommon and the xobject
    // route write the bare type name, with no number and no "Unknown" mark.
    EXPECT_EQ(block([&](kkJournal& r) {
                  r << static_cast<KCommon*>(impl) << static_cast<xobject*>(static_cast<KCommon*>(impl))
                    << static_cast<xobject*>(nullptr);
              }),
              "CALL   :  F(Obj, Obj, NULL)\n\n");
}

TEST_F(RecordTest, TheObjectPrinterRaisesForAnObjectThatIsNoKernelObjectEvenWhileOff) {
    xobject* notKernel = cipGetRtti_int(); // a type record: an object, but no kernel object
    // The recording pass comes first and stops the journal at its end, which leaves it off for the
    // second pass.
    for (bool recording : {true, false}) {
        SCOPED_TRACE(recording);
        if (recording) startClean();
        stream->data.clear();
        {
            kkJournal rec("F");
            // The type check comes before the test for a recording journal, so a wrong object
            // raises even when nothing would be written.
            auto mismatch = Raised<cipXTypeMismatch>([&] { rec << notKernel; });
            EXPECT_FALSE(mismatch.isNull());
            // The failed value must leave no text and no comma behind: the line reads F(1).
            rec << 1; // the record goes on
        }
        EXPECT_EQ(stream->data, recording ? "CALL   :  F(1)\n\n" : "");
        kkJournal::Stop();
    }
}

TEST_F(RecordTest, NestedRecordsAreIndentedAndOrderedByTheirFlushes) {
    startClean();
    {
        kkJournal outer("Outer");
        outer << 1;
        // Puts the call line out before the nested blocks. Inner is not flushed, so Deepest's
        // whole block precedes it, and each open outer record adds one "\t> " to the indent.
        outer.Flush();
        {
            kkJournal inner("Inner");
            { kkJournal deepest("Deepest"); }
            inner.Return() << 2;
        }
        outer.Return() << 3;
    }
    {
        kkJournal outer("Late"); // no flush: the nested block comes first
        { kkJournal inner("Inner"); }
    }
    EXPECT_EQ(stream->data, "CALL   :  Outer(1)\n"
                            "\t> \t> CALL   :  Deepest()\n\n"
                            "\t> CALL   :  Inner()\n\t> RETURN :  2\n\n"
                            "RETURN :  3\n\n"
                            "\t> CALL   :  Inner()\n\n"
                            "CALL   :  Late()\n\n");
    // Each record has taken back its level; a depth left over would indent the records of later
    // tests.
    EXPECT_EQ(kkJournal::m_shared.depth, 0);
}

TEST_F(RecordTest, ACaughtExceptionEndsTheBlockWithItsCatchLine) {
    startClean();
    // Every call raises a new exception and returns its twin, which keeps the exception alive
    // after the local handle is gone.
    auto catchTwin = [] {
        xrchandle<KXException> caught = Raised<KXException>([] { ThrowKernelError(5); });
        return xrchandle<xobject>(caught->_CastToImpl()->GetWrapper());
    };
    xrchandle<xobject> first = catchTwin(), second = catchTwin();
    // No record has named the twins yet. The first gets the next number when Fail prints it and
    // the second the one after, when Inner does.
    const std::string n1 = nextName("XKernelError"), n2 = nextName("XKernelError", 1);
    {
        kkJournal rec("Fail");
        rec << 1 << 2;
        // The catch line follows the call line at once and takes the place of the result and the
        // closing blank line.
        rec.Exception() << KXException::cast(first.get());
    }
    {
        kkJournal outer("Outer");
        outer << 3;
        outer.Flush();
        {
            kkJournal inner("Inner");
            // The call line of this nested record is indented, but its catch line is not.
            inner.Exception() << KXException::cast(second.get());
        }
        // The same exception passes through the outer record too and keeps its name. Outer's call
        // line was flushed before, so only the catch line is added.
        outer.Exception() << KXException::cast(second.get());
    }
    EXPECT_EQ(stream->data, "CALL   :  Fail(1, 2)\nCATCH   : " + n1 + "\n" + "CALL   :  Outer(3)\n" +
                                "\t> CALL   :  Inner()\nCATCH   : " + n2 + "\nCATCH   : " + n2 + "\n");

    // In the other modes the exception prints nothing.
    EXPECT_EQ(block([&](kkJournal& r) { r << KXException::cast(first.get()); }), "CALL   :  F()\n\n");
}

TEST_F(RecordTest, RecordsOffOrPausedWriteNothingButALateCatchLine) {
    xrchandle<KXException> caught = Raised<KXException>([] { ThrowKernelError(5); });
    xrchandle<xobject> twin(caught->_CastToImpl()->GetWrapper());
    const std::string name = nextName("XKernelError");
    {
        // Whether a record writes its block is settled when it is made. Starting the journal in
        // the middle does not wake it, not even for a flush.
        kkJournal rec("MadeOff"); // started during the call: still nothing at its end
        rec << 1;
        startClean();
        rec << 2;
        rec.Return() << 3;
        rec.Flush();
    }
    EXPECT_EQ(stream->data, "");
    kkJournal::Stop();
    {
        kkJournal rec("MadeOff");
        startClean();
        // The catch line is the exception to that rule: it depends on the journal recording now,
        // so it appears without a call line.
        rec.Exception() << KXException::cast(twin.get());
    }
    EXPECT_EQ(stream->data, "CATCH   : " + name + "\n");

    stream->data.clear();
    // The writes are counted as well as the text, since a write of nothing would leave the data
    // unchanged.
    int writes = stream->writes;
    ASSERT_TRUE(kkJournal::Pause());
    {
        // Made while paused, so it stays silent although the journal resumes before its first
        // value.
        kkJournal rec("MadePaused", nullptr);
        kkJournal::Resume();
        rec << 1;
    }
    {
        kkJournal rec("PausedDuring");
        // Made while recording, but the journal is paused when the record ends, so its block is
        // dropped.
        kkJournal::Pause();
    }
    ASSERT_TRUE(kkJournal::Resume());
    {
        kkJournal rec("StoppedDuring");
        // Stopping has the same effect as pausing: the open record has nowhere to write at its
        // end.
        kkJournal::Stop();
    }
    EXPECT_EQ(stream->data, "");
    EXPECT_EQ(stream->writes, writes);
}

TEST_F(RecordTest, DestroyLineOnlyForANamedTwinAndNeverIndented) {
    startClean();
    auto* named = new tObj(KSTATE_ACTIVE);
    auto* unnamed = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> h1(named), h2(unnamed);
    // The second twin stays alive while the first dies; otherwise that death would be the last one
    // and stop the journal while Outer is still open.
    xrchandle<xobject> t1(named->GetWrapper()), t2(unnamed->GetWrapper());
    const std::string name = nextName("Obj");
    {
        kkJournal outer("Outer");
        outer.Flush();
        {
            kkJournal inner("Inner", t1.get());
            inner.Flush();
        }
        // The line goes out at once, between Outer's call line and the blank line that ends its
        // block, which is why two newlines follow the name in the expected text.
        t1 = nullptr; // named, dies while a record is open
    }
    t2 = nullptr; // dies nameless, as the last twin: the journal stops after it
    EXPECT_EQ(stream->data, "CALL   :  Outer()\n\t> CALL   :  Unknown " + name + ".Inner()\n\n" +
                                "DESTROY:  " + name + "\n\n");
    EXPECT_FALSE(kkJournal::m_shared.recording);
}

// The placement rules refuse to place a value after the exception was written: the fatal stop, here
// cancelled by the hook so that the test sees where it came from.
struct AbortSeen {
    std::string file;
    int line = 0;
};
AbortSeen g_abort;
int noteAbort(const char*, const char* file, int line) {
    // The file may be null, which a std::string cannot be built from. Returning 0 cancels the
    // stop, so the test process lives on.
    g_abort = {file ? file : "", line};
    return 0;
}

TEST_F(RecordTest, PlacingAValueAfterTheExceptionIsAFatalStop) {
    startClean();
    // The previous hook is put back below; left in place, this one would cancel fatal stops in
    // later tests as well.
    btkAbortHook old = btk_set_abort_hook(&noteAbort);
    {
        kkJournal rec("F");
        // Exception() moves the record into a mode that has room for the exception alone, so an
        // ordinary value is refused.
        rec.Exception() << 1;
        EXPECT_EQ(g_abort.file, "kkJournal");
        // The numbers are the ones the journal code passes to the hook; the test pins them, so a
        // change to them there has to be made here too.
        EXPECT_EQ(g_abort.line, 387);
        // Reset, so that the next two checks cannot pass on what the first stop left behind.
        g_abort = {};
        // Closing a sequence is refused as well, by a separate check in the header with its own
        // name and line.
        rec.EndSequence();
        EXPECT_EQ(g_abort.file, "kkJournal.h");
        EXPECT_EQ(g_abort.line, 166);
    }
    btk_set_abort_hook(old);
    EXPECT_EQ(stream->data, ""); // the record was in mode Exception: nothing at its end
}

TEST(RecordDeath, PlacingAValueAfterTheExceptionStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vbtest::EnvGuard env("NOINTERACT", nullptr);
    // No hook is installed here, so the stop is not cancelled and the child ends with code 1. The
    // test has no fixture and therefore brings its own stream and starts the journal itself,
    // inside the child.
    EXPECT_EXIT(
        {
            xrchandle<KCStream> s(new tMemStream);
            kkJournal::StartEx(s);
            kkJournal rec("F");
            rec.Exception() << 2.5;
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
