// Journal state and control: start, stop, pause, resume, the header bytes and the text writer.
#include "journal/journal_fixture.h"

#include "vbase/toolkit/btkTime.h"

#include <string>

namespace {

// Drives the static journal calls against streams that keep their bytes in memory, then compares
// the text, the write count and the shared state in m_shared. This helper builds the exact text a
// start must write, so tests can compare whole headers. Since the state is shared, a journal has
// to be stopped before another start can succeed.
std::string header(const char* date) {
    return std::string("## Velmora Journal File ##\n## Velmora Release: ") + build_date_code() +
           "\n## Creation Date : " + date + "\n\n";
}

TEST_F(JournalTest, HeaderBytesWithTheTwelveHourDial) {
    struct Row {
        int year, month, day, hour, minute;
        const char* date;
    };
    // The hour is taken modulo 12, so 14:07 gives 2:07PM while 12:05 gives 0:05PM and 0:09 gives
    // 0:09AM. Minutes are padded to two digits; month, day and hour are not.
    const Row table[] = {
        {2005, 9, 3, 14, 7, "9/3/2005 2:07PM"},   {2005, 9, 3, 12, 5, "9/3/2005 0:05PM"},
        {2005, 9, 3, 0, 9, "9/3/2005 0:09AM"},    {2005, 9, 3, 9, 30, "9/3/2005 9:30AM"},
        {2024, 1, 1, 23, 59, "1/1/2024 11:59PM"}, {1999, 12, 31, 11, 0, "12/31/1999 11:00AM"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.date);
        setFixedTime(r.year, r.month, r.day, r.hour, r.minute);
        // No handle here outlives the StartEx call, so the journal keeps this stream alive and s
        // may only be read before Stop.
        auto* s = new tMemStream;
        ASSERT_TRUE(kkJournal::StartEx(xrchandle<KCStream>(s)));
        EXPECT_EQ(s->data, header(r.date));
        EXPECT_EQ(s->writes, 2); // the title line, then the rest
        EXPECT_TRUE(kkJournal::Stop());
    }
}

TEST_F(JournalTest, StartKeepsTheStreamAndASecondStartIsRefused) {
    EXPECT_FALSE(kkJournal::IsRecording());
    ASSERT_TRUE(kkJournal::StartEx(held));
    EXPECT_TRUE(kkJournal::m_shared.recording);
    EXPECT_FALSE(kkJournal::m_shared.paused);
    EXPECT_EQ(kkJournal::m_shared.stream.get(), held.get());
    EXPECT_TRUE(kkJournal::IsRecording());

    xrchandle<KCStream> other(new tMemStream);
    EXPECT_FALSE(kkJournal::StartEx(other));
    EXPECT_FALSE(kkJournal::Start(other));
    EXPECT_EQ(kkJournal::m_shared.stream.get(), held.get());
    EXPECT_EQ(stream->writes, 2); // one header only
    EXPECT_TRUE(static_cast<tMemStream*>(other.get())->data.empty());

    EXPECT_TRUE(kkJournal::Stop());
    EXPECT_TRUE(kkJournal::m_shared.stream.isNull());
    EXPECT_EQ(countOf(held.get()), 1); // the journal let its reference go
    EXPECT_FALSE(kkJournal::Stop());
    // An empty handle never starts a journal.
    EXPECT_FALSE(kkJournal::StartEx(nullptr));
    EXPECT_FALSE(kkJournal::m_shared.recording);
}

TEST_F(JournalTest, PauseAndResumeOnlyFromTheirStates) {
    EXPECT_FALSE(kkJournal::Pause());
    EXPECT_FALSE(kkJournal::Resume());
    ASSERT_TRUE(kkJournal::StartEx(held));
    EXPECT_FALSE(kkJournal::Resume());
    EXPECT_TRUE(kkJournal::Pause());
    // A paused journal counts as not recording, which is also why a second Pause is refused.
    EXPECT_FALSE(kkJournal::IsRecording());
    EXPECT_FALSE(kkJournal::Pause());
    EXPECT_TRUE(kkJournal::Resume());
    EXPECT_TRUE(kkJournal::IsRecording());

    // A stop leaves paused set; the next start clears it and records at once.
    EXPECT_TRUE(kkJournal::Pause());
    EXPECT_TRUE(kkJournal::Stop());
    EXPECT_TRUE(kkJournal::m_shared.paused);
    // The paused flag alone is not enough: after a stop there is no running journal to resume.
    EXPECT_FALSE(kkJournal::Resume());
    ASSERT_TRUE(kkJournal::StartEx(held));
    EXPECT_TRUE(kkJournal::IsRecording());
}

TEST_F(JournalTest, JournalStringWritesToTheHeldStreamOnly) {
    kkJournal::JournalString("lost"); // no stream: nothing, no crash
    startClean();
    kkJournal::JournalString("DESTROY:  ");
    kkJournal::JournalString(nullptr);
    kkJournal::JournalString("");
    EXPECT_EQ(stream->data, "DESTROY:  ");
}

TEST_F(JournalTest, AThrowingStreamIsNotReportedAndItsExceptionIsReleased) {
    stream->throwCode = 10010;
    EXPECT_TRUE(kkJournal::StartEx(held));
    // Both header writes are attempted, so a failure in the first neither skips the second nor
    // makes the start fail.
    EXPECT_EQ(stream->writes, 2);
    kkJournal::JournalString("more");
    EXPECT_EQ(stream->writes, 3);
    EXPECT_TRUE(stream->data.empty());
}

TEST_F(JournalTest, TextAStreamWritesIntoTheJournalIsDropped) {
    // The callback runs inside the stream's own Write, so without the drop each echo would trigger
    // another write and recurse.
    stream->onWrite = [] { kkJournal::JournalString("echo"); };
    startClean();
    kkJournal::JournalString("once");
    EXPECT_EQ(stream->data, "once");
    EXPECT_EQ(stream->writes, 1);
}

TEST_F(JournalTest, AStreamThatStopsTheJournalWhileWritingStaysAliveForTheCall) {
    auto* own = new tMemStream;
    own->onWrite = [] { kkJournal::Stop(); };
    // The start still returns true although the journal is already stopped, so the outcome is read
    // from m_shared. The pointer own must not be used after this line.
    ASSERT_TRUE(kkJournal::StartEx(xrchandle<KCStream>(own)));
    // The first write stopped the journal and dropped its only reference; the second had no stream.
    EXPECT_FALSE(kkJournal::m_shared.recording);
    EXPECT_TRUE(kkJournal::m_shared.stream.isNull());
}

} // namespace
