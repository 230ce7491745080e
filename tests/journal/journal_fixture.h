// A journal test fixture: an idle journal at the start and the end of every test, with the header's
// clock fixed, and a client stream to record into.
#pragma once

#include "kernelapi/kernel_test_support.h"

#include "journal/kkJournalClock.h"
#include "journal/kkJournalNames.h"
#include "support/support.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/kernelapi/KBaseSession.h"
#include "vbase/toolkit/btkTime.h"

#include <gtest/gtest.h>

/// The time the fixed clock reads.
inline date_rec g_fixedTime{};

inline date_rec* fixedClock(date_rec* r) {
    *r = g_fixedTime;
    return r;
}

/// Sets the fixed clock to a local date and time (month 1-12).
inline void setFixedTime(int year, int month, int day, int hour, int minute) {
    g_fixedTime = {0, minute, hour, day, month - 1, year - 1900, 1};
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        kkJournal::Stop();
        ASSERT_EQ(kkJournal::m_shared.liveTwins, 0);
        setFixedTime(2005, 9, 3, 14, 7);
        kkJournalSetClock(&fixedClock);
        stream = new tMemStream;
        held = stream;
    }
    void TearDown() override {
        kkJournal::Stop();
        kkJournalSetClock(nullptr);
        EXPECT_EQ(kkJournal::m_shared.liveTwins, 0);
        EXPECT_FALSE(kkJournal::IsRecording());
    }

    /// Starts the journal on the fixture's stream and forgets the header text.
    void startClean() {
        ASSERT_TRUE(kkJournal::StartEx(held));
        stream->data.clear();
        stream->writes = 0;
    }

    tMemStream* stream = nullptr;
    xrchandle<KCStream> held;
};

/// A journal test of whole sessions: the name counters start again from 0 as in a fresh process, so
/// that a journal's text can be compared with a text written out by hand.
class SessionTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        ASSERT_EQ(kkJournal::m_shared.depth, 0);
        kkJournalNameCounts() = dsStringMap();
    }

    /// The session as a client of the journaling factory receives it: its twin.
    static xrchandle<KBaseSession> journaledSession() {
        // The factory is chosen by the process's first request; the test's own environment decides.
        vbtest::EnvGuard journaling("DISABLE_ORVKERNEL_JOURNAL", nullptr);
        return KGetBaseSession();
    }

    /// The header of a journal started under the fixed clock.
    static std::string header() {
        return std::string("## Velmora Journal File ##\n## Velmora Release: ") + build_date_code() +
               "\n## Creation Date : 9/3/2005 2:07PM\n\n";
    }
};
