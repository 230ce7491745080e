// A journal test fixture: an idle journal at the start and the end of every test, with the header's
// clock fixed, and a client stream to record into.
#pragma once

#include "kernelapi/kernel_test_support.h"

#include "journal/kkJournalClock.h"
#include "vbase/journal/kkJournal.h"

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
