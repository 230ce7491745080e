// The session and its factories: the journal controls of the session implementation, its file
// streams, the one session per process, and the factory choice made once per process (in child
// processes of this test program).
#include "journal/journal_fixture.h"

#include "vbase/journal/kkWrap.h"
#include "vbase/kernelapi/KBaseSessionFactory.h"
#include "vbase/kernelapi/KBaseSession_i.h"
#include "vbase/kernelapi/KKStream.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SessionImplTest : public SessionTest {
protected:
    /// A session implementation of the test's own, beside the process's one.
    xrchandle<KBaseSession> impl{new KBaseSession_i()};
    vbtest::TempDir dir;
};

TEST_F(SessionImplTest, JournalControlsAnswerByTheJournalsState) {
    struct Step {
        const char* what;
        std::function<bool()> call;
        bool result;
        bool recording, paused;
    };
    xrchandle<KCStream> other(new tMemStream);
    const Step steps[] = {
        {"end while idle", [&] { return impl->EndJournalingEx(); }, false, false, false},
        {"pause while idle", [&] { return impl->PauseJournalingEx(); }, false, false, false},
        {"start", [&] { return impl->StartJournalingEx(held); }, true, true, false},
        {"second start", [&] { return impl->StartJournalingEx(other); }, false, true, false},
        {"resume without pause", [&] { return impl->ResumeJournalingEx(); }, false, true, false},
        {"pause", [&] { return impl->PauseJournalingEx(); }, true, true, true},
        {"pause again", [&] { return impl->PauseJournalingEx(); }, false, true, true},
        {"resume", [&] { return impl->ResumeJournalingEx(); }, true, true, false},
        {"end", [&] { return impl->EndJournalingEx(); }, true, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.result);
        EXPECT_EQ(kkJournal::m_shared.recording, s.recording);
        EXPECT_EQ(kkJournal::m_shared.paused, s.paused);
    }
    // The refused second start kept the first stream; one header only.
    EXPECT_EQ(stream->writes, 2);
    EXPECT_TRUE(static_cast<tMemStream*>(other.get())->data.empty());
}

TEST_F(SessionImplTest, StartRefusesAnEmptyStreamAndUnwrapsATwin) {
    xrchandle<KXInvalidArg> bad = Raised<KXInvalidArg>([&] { impl->StartJournalingEx(nullptr); });
    ASSERT_FALSE(bad.isNull());
    EXPECT_EQ(bad->GetArgIndex(), 1);
    EXPECT_EQ(bad->GetErrorCode(), 0);
    EXPECT_FALSE(kkJournal::m_shared.recording);

    // The journal writes into the stream the twin holds, never through the twin.
    xrchandle<KCStream> twin = kkMakeClientWrapper(held);
    ASSERT_TRUE(impl->StartJournalingEx(twin));
    EXPECT_EQ(kkJournal::m_shared.stream.get(), held.get());
    twin = nullptr; // the last twin: the journal stops by itself
    EXPECT_FALSE(kkJournal::m_shared.recording);
    EXPECT_EQ(stream->data, header());
}

TEST_F(SessionImplTest, AJournalOnAKernelFileStreamOutlivesTheStreamsTwin) {
    const std::string path = dir.file("journal.txt");
    xrchandle<KBaseSession> session = journaledSession();
    xrchandle<KCStream> file = session->CreateFileStreamEx(path.c_str(), true);
    ASSERT_FALSE(file.isNull());
    KCCommon* kernel = KCCommon::cast(file->_CastToImpl()->GetJournalBase()->GetWrappedObject());
    ASSERT_TRUE(session->StartJournalingEx(file));
    EXPECT_EQ(kkJournal::m_shared.stream.get(), kernel); // the kernel stream itself
    file = nullptr;
    // The stream forgot its dead twin: asked again, it makes a new one.
    {
        xrchandle<xobject> again(kernel->_CastToImpl()->GetWrapper());
        EXPECT_EQ(kkJournal::m_shared.liveTwins, 2);
        EXPECT_EQ(KCCommon::cast(again.get())->_CastToImpl()->GetJournalBase()->GetJournalName(), nullptr);
    }
    session->JournalCommentEx("still written");
    EXPECT_TRUE(session->EndJournalingEx());
    EXPECT_EQ(vbtest::ReadFile(path),
              header() + "CALL   :  Unknown BaseSession0.JournalCommentEx(\"still written\")\n\n");
}

TEST_F(SessionImplTest, FileStreams) {
    const std::string path = dir.file("data.bin");
    std::ofstream(path) << "old content";
    xrchandle<KCStream> created = impl->CreateFileStreamEx(path.c_str(), false);
    ASSERT_FALSE(created.isNull());
    EXPECT_FALSE(created->_CastToImpl()->IsAWrapper()); // the implementation hands out kernel streams
    EXPECT_EQ(created->GetPos(), 0);
    EXPECT_TRUE(created->SetPos(-1));
    EXPECT_EQ(created->GetPos(), 0); // emptied
    created = nullptr;

    EXPECT_TRUE(impl->CreateFileStreamEx(dir.file("no/such/dir").c_str(), true).isNull());
    EXPECT_TRUE(impl->OpenFileStreamEx(dir.file("missing").c_str()).isNull());

    std::ofstream(path) << "abc";
    ::chmod(path.c_str(), 0444);
    xrchandle<KCStream> opened = impl->OpenFileStreamEx(path.c_str()); // read-only: the "rb" fallback
    ASSERT_FALSE(opened.isNull());
    unsigned char in[8];
    xrchandle<KByteBuffer> buffer(new KByteBuffer(in, 8, 0));
    opened->Read(buffer, 8);
    EXPECT_EQ(buffer->GetCount(), 3);
    if (::geteuid() != 0) { // the superuser may write the file anyway
        unsigned char x[] = "x";
        EXPECT_FALSE(opened->Write(xrchandle<KByteBuffer>(new KByteBuffer(x, 1, 1))));
    }
    EXPECT_EQ(KBaseSession_i::GetSessionInternalEx(), nullptr);
}

TEST_F(SessionTest, OneSessionPerProcessAndTheSameTwinWhileItIsHeld) {
    xrchandle<KBaseSession> first = journaledSession();
    xrchandle<KBaseSession> second = journaledSession();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(first->_CastToImpl()->IsAWrapper());
    xobject* implementation = first->_CastToImpl()->GetJournalBase()->GetWrappedObject();
    EXPECT_TRUE(dynamic_cast<KBaseSession_i*>(implementation) != nullptr);

    // A plain factory made now sees the existing session and hands out the implementation.
    KBaseSessionFactory plain;
    EXPECT_EQ(static_cast<xobject*>(plain.GetSession().get()), implementation);
    EXPECT_TRUE(KBaseSessionFactory::GetReleaseString() == build_date_code());

    first = nullptr;
    second = nullptr;
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 0);
    xrchandle<KBaseSession> later = journaledSession(); // a new twin of the same session
    EXPECT_EQ(later->_CastToImpl()->GetJournalBase()->GetWrappedObject(), implementation);
}

// ---- The factory choice, once per process: each case runs in a child process ----

void startOwnJournal(KBaseSession* session, tMemStream* journal) {
    setFixedTime(2005, 9, 3, 14, 7);
    kkJournalSetClock(&fixedClock);
    ASSERT_TRUE(session->StartJournalingEx(xrchandle<KCStream>(journal)));
}

/// The cases a child process runs, by name; each ends with an idle journal.
const std::pair<const char*, void (*)()> kChildCases[] = {
    {"plain",
     [] {
         // The plain factory hands out the implementation: no twin, so nothing is journaled and the
         // journal holds its header only.
         xrchandle<KBaseSession> session = KGetBaseSession();
         EXPECT_FALSE(session->_CastToImpl()->IsAWrapper());
         EXPECT_EQ(KGetBaseSession().get(), session.get());
         auto* journal = new tMemStream;
         xrchandle<KCStream> keep(journal);
         startOwnJournal(session.get(), journal);
         session->JournalCommentEx("not journaled");
         vbtest::TempDir dir;
         xrchandle<KCStream> file = session->CreateFileStreamEx(dir.file("f").c_str(), false);
         EXPECT_FALSE(file->_CastToImpl()->IsAWrapper());
         EXPECT_EQ(file->GetPos(), 0);
         EXPECT_EQ(kkJournal::m_shared.liveTwins, 0);
         EXPECT_TRUE(kkJournal::IsRecording());
         EXPECT_EQ(journal->writes, 2);
         EXPECT_TRUE(session->EndJournalingEx());
     }},
    {"journaling",
     [] {
         xrchandle<KBaseSession> session = KGetBaseSession();
         EXPECT_TRUE(session->_CastToImpl()->IsAWrapper());
     }},
};

TEST(SessionChild, Case) {
    const char* name = std::getenv("VB_SESSION_CASE");
    if (!name) GTEST_SKIP() << "a case of the factory-choice tests, run in their child processes";
    const char* change = std::getenv("VB_SESSION_CHANGE");
    for (const auto& [caseName, run] : kChildCases) {
        if (std::string(caseName) != name) continue;
        run();
        // A later change of the variable changes nothing.
        if (change) {
            if (*change)
                ::setenv("DISABLE_ORVKERNEL_JOURNAL", "", 1);
            else
                ::unsetenv("DISABLE_ORVKERNEL_JOURNAL");
            run();
        }
        std::printf("ran %s\n", name);
        return;
    }
    FAIL() << "no case " << name;
}

TEST(SessionFactoryChoice, IsMadeOnceByTheFirstRequest) {
    struct Row {
        const char* what;
        const char* variable; // the environment entry, "NAME" alone unsets it
        const char* expected;
        const char* change; // set ("1") or clear ("") it after the first request; null: no change
    };
    const Row rows[] = {
        {"unset", "DISABLE_ORVKERNEL_JOURNAL", "journaling", nullptr},
        {"set to the empty value", "DISABLE_ORVKERNEL_JOURNAL=", "plain", nullptr},
        {"set to a value", "DISABLE_ORVKERNEL_JOURNAL=1", "plain", nullptr},
        {"set after the first request", "DISABLE_ORVKERNEL_JOURNAL", "journaling", "1"},
        {"cleared after the first request", "DISABLE_ORVKERNEL_JOURNAL=1", "plain", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> env = {r.variable, std::string("VB_SESSION_CASE=") + r.expected};
        env.push_back(r.change ? std::string("VB_SESSION_CHANGE=") + r.change : "VB_SESSION_CHANGE");
        vbtest::ChildResult child =
            vbtest::RunChild({vbtest::SelfPath(), "--gtest_filter=SessionChild.Case"}, env);
        EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
        EXPECT_NE(child.out.find(std::string("ran ") + r.expected), std::string::npos) << child.out;
    }
}

} // namespace
