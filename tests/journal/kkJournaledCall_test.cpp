// Journaled calls through the twins the journaling factory hands out: whole journals of sessions
// compared with texts written out by hand (one per kind of call), and the wrapping, unwrapping and
// exception rules behind them.
#include "journal/journal_fixture.h"

#include "vbase/cip/cipXException.h"
#include "vbase/journal/KCStream_j.h"
#include "vbase/journal/kkJournaledCall.h"
#include "vbase/journal/kkWrap.h"
#include "vbase/kernelapi/KBaseSession_i.h"
#include "vbase/kernelapi/KKStream.h"
#include "vbase/kernelapi/KLists.h"
#include "vbase/kernelapi/KValues.h"

#include <stdexcept>
#include <string>

namespace {

/// Raises an exception of the object model that is not a kernel exception.
[[noreturn]] void throwNotKernel() {
    xthrow(xrcunihandle<xthrowable>(new cipXNull()));
}

/// A client's stream that may work through another stream (a twin the client holds), so that its
/// own operations, when the kernel calls them through their twin, make nested journaled calls.
class tTeeStream : public KCStream {
public:
    void Read(xrchandle<KByteBuffer> buffer, int count) override { buffer->SetCount(0); }
    bool Write(xrchandle<KByteBuffer> buffer) override {
        written.append(reinterpret_cast<const char*>(buffer->GetBuffer()),
                       static_cast<size_t>(buffer->GetCount()));
        return inner.isNull() || inner->Write(buffer);
    }
    int GetPos() override {
        if (throwFromGetPos) ThrowKernelError(7);
        return inner.isNull() ? static_cast<int>(written.size()) : inner->GetPos();
    }
    bool SetPos(int) override {
        if (!inner.isNull()) inner->GetPos();
        ThrowKernelError(3);
    }
    bool DoClose() override {
        if (throwOther) throwNotKernel();
        return true;
    }

    xrchandle<KCStream> inner;
    std::string written;
    bool throwFromGetPos = false;
    bool throwOther = false;
};

/// A buffer viewing the text.
xrchandle<KByteBuffer> bytes(std::string& text) {
    auto* data = reinterpret_cast<unsigned char*>(text.data());
    int n = static_cast<int>(text.size());
    return xrchandle<KByteBuffer>(new KByteBuffer(data, n, n));
}

/// Runs f and returns the kernel exception it raised, as caught (null for none).
template <class F> xrchandle<KXException> caught(F f) {
    return Raised<KXException>(f);
}

// A kernel module's own operations, journaled with the library's journaled calls: points exported
// to a stream as text, one write per point, and an object's state.
int ExportPoints_i(xrchandle<KCStream> out, xrchandle<KPoint3DList> points, double scale) {
    if (points.isNull() || points->size() == 0) ThrowInvalidArg(2, 0);
    for (int i = 0; i < points->size(); ++i) {
        xrchandle<KPoint3D> p = points->get(i);
        std::string text;
        for (int k = 0; k < 3; ++k) {
            char n[32];
            std::snprintf(n, sizeof n, "%g%c", p->Get(k) * scale, k < 2 ? ',' : ';');
            text += n;
        }
        out->Write(bytes(text));
    }
    return points->size();
}

int ExportPoints(xrchandle<KCStream> out, xrchandle<KPoint3DList> points, double scale) {
    return kkJournaledCall("ExportPoints", &ExportPoints_i, out, points, scale);
}

/// What the module's operation was given: the object, the stream, and whether the stream was a twin.
xobject* g_passedObject = nullptr;
xobject* g_passedStream = nullptr;
bool g_passedStreamIsTwin = false;

KObjState StateOf_i(xrchandle<KObj> object, xrchandle<KCStream> stream) {
    g_passedObject = object.get();
    g_passedStream = stream.get();
    g_passedStreamIsTwin = IsAWrapperImpl(static_cast<KCCommon*>(stream.get()));
    return object.isNull() ? KSTATE_DELETED : object->GetObjState();
}

KObjState StateOf(xrchandle<KObj> object, xrchandle<KCStream> stream) {
    return kkJournaledCall("StateOf", &StateOf_i, object, stream);
}

xrchandle<KPoint3DList> Corners_i(int count) {
    xrchandle<KPoint3DList> corners(KPoint3DList::create());
    for (int i = 0; i < count; ++i)
        corners->append(KCreatePoint3D(i, 0, 0));
    return corners;
}

xrchandle<KPoint3DList> Corners(int count) {
    return kkJournaledCall("Corners", &Corners_i, count);
}

xrchandle<KCAction> Echo_i(xrchandle<KCAction> action) {
    return action;
}

xrchandle<KCAction> Echo(xrchandle<KCAction> action) {
    return kkJournaledCall("Echo", &Echo_i, action);
}

class JournaledCallTest : public SessionTest {
protected:
    vbtest::TempDir dir;
};

// ---- Whole journals, one per kind of call ----

TEST_F(JournaledCallTest, CallsWithoutArguments) {
    xrchandle<KBaseSession> session = journaledSession(); // the journal is off: no text
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("a").c_str(), false);
    ASSERT_TRUE(session->StartJournalingEx(held)); // a successful start leaves no text
    xrchandle<KBaseSession> again = journaledSession();
    EXPECT_EQ(again.get(), session.get());
    EXPECT_FALSE(session->ResumeJournalingEx()); // refused: journaled
    EXPECT_TRUE(session->PauseJournalingEx());   // no text for a successful pause,
    EXPECT_FALSE(session->PauseJournalingEx());  // none for a call made while paused,
    EXPECT_TRUE(session->ResumeJournalingEx());  // and none for a successful resume
    EXPECT_EQ(file->GetPos(), 0);                // a stream target is not named
    EXPECT_TRUE(file->DoClose());
    file = nullptr; // never named: no DESTROY line
    again = nullptr;
    session = nullptr; // the last twin: its DESTROY line, then the journal stops
    EXPECT_FALSE(kkJournal::m_shared.recording);

    EXPECT_EQ(stream->data, header() + "CALL   :  KGetBaseSession()\n"
                                       "RETURN :  BaseSession0\n"
                                       "\n"
                                       "CALL   :  BaseSession0.ResumeJournalingEx()\n"
                                       "RETURN :  false\n"
                                       "\n"
                                       "CALL   :  GetPos()\n"
                                       "RETURN :  0\n"
                                       "\n"
                                       "CALL   :  DoClose()\n"
                                       "RETURN :  true\n"
                                       "\n"
                                       "DESTROY:  BaseSession0\n");
}

TEST_F(JournaledCallTest, CallsWithValueArguments) {
    const std::string path = dir.file("values.bin"), missing = dir.file("missing.bin");
    xrchandle<KBaseSession> session = journaledSession();
    ASSERT_TRUE(session->StartJournalingEx(held));
    xrchandle<KCStream> file = session->CreateFileStreamEx(path.c_str(), false);
    ASSERT_FALSE(file.isNull());
    std::string hello = "hello";
    EXPECT_TRUE(file->Write(bytes(hello)));
    EXPECT_TRUE(file->SetPos(0));
    unsigned char in[16] = {};
    xrchandle<KByteBuffer> buffer(new KByteBuffer(in, 16, 0));
    file->Read(buffer, 5); // printed as it is before the read
    EXPECT_EQ(buffer->GetCount(), 5);
    file->Read(buffer, 3);
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_EQ(file->GetPos(), 5);
    session->JournalCommentEx("say \"hi\"");
    EXPECT_TRUE(session->OpenFileStreamEx(missing.c_str()).isNull());
    xrchandle<KCStream> reopened = session->OpenFileStreamEx(path.c_str());
    reopened = nullptr;
    file = nullptr;
    EXPECT_TRUE(session->EndJournalingEx()); // a successful end leaves no text

    EXPECT_EQ(stream->data, header() + "CALL   :  Unknown BaseSession0.CreateFileStreamEx(\"" + path +
                                "\", false)\n" +
                                "RETURN :  CStream0\n"
                                "\n"
                                "CALL   :  CStream0.Write(KByteBuffer[hello - 5Bytes])\n"
                                "RETURN :  true\n"
                                "\n"
                                "CALL   :  CStream0.SetPos(0)\n"
                                "RETURN :  true\n"
                                "\n"
                                "CALL   :  CStream0.Read(KByteBuffer[], 5)\n"
                                "\n"
                                "CALL   :  CStream0.Read(KByteBuffer[hello - 5Bytes], 3)\n"
                                "\n"
                                "CALL   :  CStream0.GetPos()\n"
                                "RETURN :  5\n"
                                "\n"
                                "CALL   :  BaseSession0.JournalCommentEx(\"say \"hi\"\")\n"
                                "\n"
                                "CALL   :  BaseSession0.OpenFileStreamEx(\"" +
                                missing + "\")\n" +
                                "RETURN :  NULL\n"
                                "\n"
                                "CALL   :  BaseSession0.OpenFileStreamEx(\"" +
                                path + "\")\n" +
                                "RETURN :  CStream1\n"
                                "\n"
                                "DESTROY:  CStream1\n"
                                "DESTROY:  CStream0\n");
}

TEST_F(JournaledCallTest, CallsWithObjectArguments) {
    xrchandle<KBaseSession> session = journaledSession();
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("b").c_str(), false); // off: no name
    ASSERT_TRUE(session->StartJournalingEx(held));
    // A kernel stream's twin returned while the journal was off enters it as "Unknown".
    EXPECT_FALSE(session->StartJournalingEx(file));
    // A client's own stream reaches the kernel inside a new twin for each call, which dies after the
    // call's lines; the running journal keeps its stream.
    xrchandle<KCStream> other(new tMemStream);
    EXPECT_FALSE(session->StartJournalingEx(other));
    EXPECT_FALSE(session->StartJournalingEx(other));
    // A twin the client holds keeps its name and can be a target by it.
    xrchandle<KCStream> mine = kkMakeClientWrapper(other);
    EXPECT_FALSE(session->StartJournalingEx(mine));
    EXPECT_EQ(mine->GetPos(), 0);
    mine = nullptr;
    EXPECT_EQ(kkJournal::m_shared.stream.get(), held.get());
    EXPECT_TRUE(static_cast<tMemStream*>(other.get())->data.empty());
    file = nullptr;
    session = nullptr;

    EXPECT_EQ(stream->data, header() + "CALL   :  Unknown BaseSession0.StartJournalingEx(Unknown CStream0)\n"
                                       "RETURN :  false\n"
                                       "\n"
                                       "CALL   :  BaseSession0.StartJournalingEx(Unknown CStream1)\n"
                                       "RETURN :  false\n"
                                       "\n"
                                       "DESTROY:  CStream1\n"
                                       "CALL   :  BaseSession0.StartJournalingEx(Unknown CStream2)\n"
                                       "RETURN :  false\n"
                                       "\n"
                                       "DESTROY:  CStream2\n"
                                       "CALL   :  BaseSession0.StartJournalingEx(Unknown CStream3)\n"
                                       "RETURN :  false\n"
                                       "\n"
                                       "CALL   :  CStream3.GetPos()\n"
                                       "RETURN :  0\n"
                                       "\n"
                                       "DESTROY:  CStream3\n"
                                       "DESTROY:  CStream0\n"
                                       "DESTROY:  BaseSession0\n");
}

TEST_F(JournaledCallTest, FailingCalls) {
    xrchandle<KBaseSession> session = journaledSession();
    ASSERT_TRUE(session->StartJournalingEx(held));
    // A call with arguments: its CALL line was written before the call; the CATCH line ends the block.
    {
        xrchandle<KXException> e = caught([&] { session->StartJournalingEx(nullptr); });
        ASSERT_FALSE(e.isNull());
        KXInvalidArg* bad = KXInvalidArg::softcast(e.get());
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->GetArgIndex(), 1); // the client's calls on the exception's twin are journaled
        EXPECT_EQ(bad->GetErrorCode(), 0);
    }
    // A call without arguments gives its whole CALL line with the CATCH line.
    auto* client = new tTeeStream;
    xrchandle<KCStream> twin = kkMakeClientWrapper(xrchandle<KCStream>(client));
    client->throwFromGetPos = true;
    EXPECT_EQ(caught([&] { twin->GetPos(); }).isNull(), false);
    // An exception that is not the kernel's goes on unchanged and the call ends as one without result.
    client->throwOther = true;
    xrchandle<cipXNull> other = Raised<cipXNull>([&] { twin->DoClose(); });
    EXPECT_FALSE(other.isNull());
    twin = nullptr;
    session = nullptr;

    EXPECT_EQ(stream->data, header() + "CALL   :  Unknown BaseSession0.StartJournalingEx(NULL)\n"
                                       "CATCH   : XInvalidArg0\n"
                                       "CALL   :  XInvalidArg0.GetArgIndex()\n"
                                       "RETURN :  1\n"
                                       "\n"
                                       "CALL   :  XInvalidArg0.GetErrorCode()\n"
                                       "RETURN :  0\n"
                                       "\n"
                                       "DESTROY:  XInvalidArg0\n"
                                       "CALL   :  GetPos()\n"
                                       "CATCH   : XKernelError0\n"
                                       "DESTROY:  XKernelError0\n"
                                       "CALL   :  DoClose()\n"
                                       "\n"
                                       "DESTROY:  BaseSession0\n");
}

TEST_F(JournaledCallTest, NestedCalls) {
    xrchandle<KBaseSession> session = journaledSession();
    ASSERT_TRUE(session->StartJournalingEx(held));
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("c").c_str(), false);
    // Two client streams, each working through the twin of the one below it.
    auto* first = new tTeeStream;
    first->inner = file;
    xrchandle<KCStream> firstTwin = kkMakeClientWrapper(xrchandle<KCStream>(first));
    auto* second = new tTeeStream;
    second->inner = firstTwin;
    xrchandle<KCStream> secondTwin = kkMakeClientWrapper(xrchandle<KCStream>(second));
    EXPECT_FALSE(session->StartJournalingEx(firstTwin)); // names the client twins
    EXPECT_FALSE(session->StartJournalingEx(secondTwin));
    stream->data.clear();

    std::string hello = "hello";
    EXPECT_TRUE(secondTwin->Write(bytes(hello))); // arguments: the outer CALL line comes first
    EXPECT_EQ(secondTwin->GetPos(), 5);           // none: the nested blocks come first
    EXPECT_FALSE(caught([&] { firstTwin->SetPos(2); }).isNull());
    EXPECT_EQ(kkJournal::m_shared.depth, 0);
    second->inner = nullptr;
    first->inner = nullptr;
    secondTwin = nullptr;
    firstTwin = nullptr;
    file = nullptr;
    session = nullptr;

    EXPECT_EQ(stream->data, "CALL   :  CStream2.Write(KByteBuffer[hello - 5Bytes])\n"
                            "\t> CALL   :  CStream1.Write(KByteBuffer[hello - 5Bytes])\n"
                            "\t> \t> CALL   :  CStream0.Write(KByteBuffer[hello - 5Bytes])\n"
                            "\t> \t> RETURN :  true\n"
                            "\n"
                            "\t> RETURN :  true\n"
                            "\n"
                            "RETURN :  true\n"
                            "\n"
                            "\t> \t> CALL   :  CStream0.GetPos()\n"
                            "\t> \t> RETURN :  5\n"
                            "\n"
                            "\t> CALL   :  CStream1.GetPos()\n"
                            "\t> RETURN :  5\n"
                            "\n"
                            "CALL   :  CStream2.GetPos()\n"
                            "RETURN :  5\n"
                            "\n"
                            "CALL   :  CStream1.SetPos(2)\n"
                            "\t> CALL   :  CStream0.GetPos()\n"
                            "\t> RETURN :  5\n"
                            "\n"
                            "CATCH   : XKernelError0\n"
                            "DESTROY:  XKernelError0\n"
                            "DESTROY:  CStream2\n"
                            "DESTROY:  CStream1\n"
                            "DESTROY:  CStream0\n"
                            "DESTROY:  BaseSession0\n");
}

TEST_F(JournaledCallTest, AModulesCallsWithListArguments) {
    xrchandle<KBaseSession> session = journaledSession();
    ASSERT_TRUE(session->StartJournalingEx(held));
    stream->data.clear();
    xrchandle<KPoint3DList> points(KPoint3DList::create());
    points->append(KCreatePoint3D(0, 0, 0));
    points->append(KCreatePoint3D(1, 2.5, 3));
    auto* out = new tMemStream;
    xrchandle<KCStream> mine(out);
    EXPECT_EQ(ExportPoints(mine, points, 0.5), 2); // the module writes through the stream's twin
    EXPECT_EQ(out->data, "0,0,0;0.5,1.25,1.5;");
    xrchandle<KPoint3DList> none(KPoint3DList::create());
    xrchandle<KXException> e = caught([&] { ExportPoints(mine, none, 1); });
    EXPECT_TRUE(KXInvalidArg::isObjKindOf(e.get()));
    e = nullptr;

    EXPECT_EQ(stream->data, "CALL   :  ExportPoints(Unknown CStream0, sequence<KPoint3D>(KPoint3D[0, 0, 0], "
                            "KPoint3D[1, 2.5, 3]), 0.5)\n"
                            "\t> CALL   :  CStream0.Write(KByteBuffer[0,0,0; - 6Bytes])\n"
                            "\t> RETURN :  true\n"
                            "\n"
                            "\t> CALL   :  CStream0.Write(KByteBuffer[0.5,1.25,1 - 13Bytes])\n"
                            "\t> RETURN :  true\n"
                            "\n"
                            "RETURN :  2\n"
                            "\n"
                            "DESTROY:  CStream0\n"
                            "CALL   :  ExportPoints(Unknown CStream1, sequence<KPoint3D>(), 1)\n"
                            "CATCH   : XInvalidArg0\n"
                            "DESTROY:  CStream1\n"
                            "DESTROY:  XInvalidArg0\n");
}

// ---- The rules behind the text ----

TEST_F(JournaledCallTest, ListAndCallbackResultsReachTheClient) {
    startClean();
    // A list comes back as it is, and is printed as its elements.
    xrchandle<KPoint3DList> corners = Corners(2);
    ASSERT_FALSE(corners.isNull());
    EXPECT_EQ(corners->size(), 2);
    // A client's action reaches the kernel inside a twin and comes back as that twin.
    xrchandle<KCAction> action(new tClientAction);
    xrchandle<KCAction> echoed = Echo(action);
    ASSERT_FALSE(echoed.isNull());
    EXPECT_TRUE(IsAWrapperImpl(static_cast<KCCommon*>(echoed.get())));
    EXPECT_TRUE(KCAction::isObjSameAs(echoed.get()));
    EXPECT_EQ(echoed->_CastToImpl()->GetJournalBase()->GetWrappedObject(),
              static_cast<xobject*>(action.get()));
    echoed = nullptr;
    EXPECT_EQ(stream->data, "CALL   :  Corners(2)\n"
                            "RETURN :  sequence<KPoint3D>(KPoint3D[0, 0, 0], KPoint3D[1, 0, 0])\n"
                            "\n"
                            "CALL   :  Echo(Unknown CAction0)\n"
                            "RETURN :  CAction0\n"
                            "\n"
                            "DESTROY:  CAction0\n");
}

TEST_F(JournaledCallTest, WithTheJournalOffCallsStillWrapAndThrowTwins) {
    xrchandle<KBaseSession> session = journaledSession();
    EXPECT_TRUE(IsAWrapperImpl(static_cast<KCommon*>(session.get())));
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("d").c_str(), true);
    ASSERT_FALSE(file.isNull());
    EXPECT_TRUE(IsAWrapperImpl(static_cast<KCCommon*>(file.get())));
    xrchandle<KXException> e = caught([&] { session->StartJournalingEx(nullptr); });
    ASSERT_FALSE(e.isNull());
    EXPECT_TRUE(e->_CastToImpl()->IsAWrapper());
    EXPECT_EQ(KXInvalidArg::cast(e.get())->GetArgIndex(), 1);
    // The catcher's one reference was released: this handle's is the only one, and the twin holds
    // the exception's only one.
    EXPECT_EQ(countOf(e.get()), 1);
    EXPECT_EQ(countOf(e->_CastToImpl()->GetJournalBase()->GetWrappedObject()), 1);
    EXPECT_EQ(kkJournal::m_shared.depth, 0);
    EXPECT_TRUE(stream->data.empty());
}

TEST_F(JournaledCallTest, TheSameObjectAlwaysMeetsTheSameTwin) {
    xrchandle<KBaseSession> session = journaledSession();
    xobject* implementation = session->_CastToImpl()->GetJournalBase()->GetWrappedObject();
    EXPECT_EQ(journaledSession().get(), session.get());

    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("e").c_str(), false);
    auto* kernel = dynamic_cast<KKStream*>(file->_CastToImpl()->GetJournalBase()->GetWrappedObject());
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->GetWrapper(), static_cast<xobject*>(file.get()));
    EXPECT_EQ(countOf(kernel), 1); // the twin holds the stream's only reference
    // Handing the kernel stream out again gives the twin the client already holds.
    EXPECT_EQ(kkJournalWrapClient(kernel).get(), static_cast<xobject*>(file.get()));

    // An exception's object comes back as the twin the client holds.
    auto* object = new tObj(KSTATE_DORMANT);
    xrchandle<KObj> objectTwin(KObj::cast(object->GetWrapper()));
    xrchandle<KXException> e = caught([&] { object->CheckActive(); });
    xrchandle<KXException> wrapped(KXException::cast(e->_CastToImpl()->GetWrapper()));
    EXPECT_EQ(KXInvalidState::cast(wrapped.get())->GetObj().get(), objectTwin.get());

    // Once the twins are gone, the next hand-out makes new ones of the same implementations.
    session = nullptr;
    file = nullptr;
    session = journaledSession();
    EXPECT_EQ(session->_CastToImpl()->GetJournalBase()->GetWrappedObject(), implementation);
}

TEST_F(JournaledCallTest, ArgumentsReachTheKernelUnwrappedUnlessTheClientImplementsThem) {
    auto* object = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> objectTwin(KObj::cast(object->GetWrapper()));
    xrchandle<KBaseSession> session = journaledSession();
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("f").c_str(), false);
    xobject* kernelStream = file->_CastToImpl()->GetJournalBase()->GetWrappedObject();
    auto* own = new tMemStream;
    xrchandle<KCStream> mine(own);
    xrchandle<KCStream> mineTwin = kkMakeClientWrapper(mine);

    {
        struct Row {
            const char* what;
            xrchandle<KCStream> given;
            bool passedAsTwin;
            xobject* passed; // null: a twin made for the call, or none
        };
        const Row rows[] = {
            {"kernel stream twin", file, false, kernelStream},
            {"client stream", mine, true, nullptr},
            {"client stream twin", mineTwin, true, mineTwin.get()},
            {"none", nullptr, false, nullptr},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            g_passedObject = g_passedStream = nullptr;
            EXPECT_EQ(StateOf(objectTwin, r.given), KSTATE_ACTIVE);
            EXPECT_EQ(g_passedObject, static_cast<xobject*>(object)); // the implementation, not the twin
            if (r.passed) {
                EXPECT_EQ(g_passedStream, r.passed);
            }
            EXPECT_EQ(g_passedStream != nullptr, !r.given.isNull());
            EXPECT_EQ(g_passedStreamIsTwin, r.passedAsTwin);
        }
    }
    // The twins made for the calls are gone again.
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 4);
    EXPECT_EQ(countOf(own), 2); // the client's handle and the twin it holds
}

TEST_F(JournaledCallTest, AFailingJournalStreamNeverChangesTheOutcomeOfACall) {
    struct Row {
        const char* what;
        int throwCode;
        bool refuse;
        void (*onWrite)();
    };
    static xrchandle<KCStream> s_file; // the stream the journal's own stream calls back into
    const Row rows[] = {
        {"refuses", -1, true, nullptr},
        {"throws a kernel exception", 10010, false, nullptr},
        {"throws another exception", -1, false, [] { throwNotKernel(); }},
        {"throws a C++ exception", -1, false, [] { throw std::runtime_error("disk"); }},
        {"calls the kernel back", -1, false, [] { s_file->GetPos(); }},
        {"stops the journal", -1, false, [] { kkJournal::Stop(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        xrchandle<KBaseSession> session = journaledSession();
        s_file = session->CreateFileStreamEx(dir.file("g").c_str(), false);
        auto* journal = new tFaultStream;
        xrchandle<KCStream> journalHeld(journal);
        ASSERT_TRUE(session->StartJournalingEx(journalHeld));
        journal->throwCode = r.throwCode;
        journal->refuse = r.refuse;
        journal->onWrite = r.onWrite;

        std::string hello = "hello";
        EXPECT_TRUE(s_file->Write(bytes(hello)));
        EXPECT_EQ(s_file->GetPos(), 5);
        xrchandle<KXException> e = caught([&] { session->StartJournalingEx(nullptr); });
        EXPECT_TRUE(KXInvalidArg::isObjKindOf(e.get()));
        EXPECT_TRUE(e->_CastToImpl()->IsAWrapper());
        e = nullptr;
        EXPECT_EQ(kkJournal::m_shared.depth, 0);
        kkJournal::Stop();
        s_file = nullptr;
    }
}

TEST_F(JournaledCallTest, TheFullJournalSwitchIsReadAtEveryPrint) {
    xrchandle<KBaseSession> session = journaledSession();
    ASSERT_TRUE(session->StartJournalingEx(held));
    xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("h").c_str(), false);
    stream->data.clear();
    std::string text = "abcdefghijklmnop";
    {
        vbtest::EnvGuard full("VELMORA_FULL_JOURNAL", "");
        file->Write(bytes(text));
    }
    file->Write(bytes(text));
    EXPECT_EQ(stream->data,
              "CALL   :  CStream0.Write(KByteBuffer[abcdefghijklmnop])\nRETURN :  true\n\n"
              "CALL   :  CStream0.Write(KByteBuffer[abcdefghij - 16Bytes])\nRETURN :  true\n\n");
}

} // namespace
