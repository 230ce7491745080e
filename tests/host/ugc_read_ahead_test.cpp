// The model-file reader's read-ahead thread with threading turned on: a large remote portion read
// through binary refills and through text lines comes back byte for byte while the thread reads the
// next buffer ahead, the parked thread resumes for the next portion, and freeing the context ends it.
#include "vbase/host/threading.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const char* const kName = "/m/remote.prt";

class ReadAhead : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(vbase40_enable_threading(), 1); }
    void SetUp() override { memio::store().remote = 1; }
    vbtest::EnvGuard cpus_{"NUMBER_OF_PROCESSORS", "2"};
    memio::Binding io_;
};

std::string RandomBytes(size_t n) {
    std::mt19937 rng(11);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Consumes a binary portion refill by refill, taking what lies between the current pointer and the
// data end each time.
std::string ReadBinary(ugc_file* f) {
    std::string got;
    for (int guard = 0; guard < 1000; ++guard) {
        if (ugc22_fill_buffer(f) < 0) break;
        got.append(reinterpret_cast<char*>(f->cur), static_cast<size_t>(f->buf + f->count - f->cur));
        f->cur = f->buf + f->count;
        if (f->readLimit == 0 && !(f->ahead.thread && f->ahead.state == 2)) break;
    }
    return got;
}

TEST_F(ReadAhead, BinaryPortionComesBackWhole) {
    const std::string data = RandomBytes(0x180000 + 123);
    io_.put(kName, data);
    memio::Context f(kName, "rb");
    ugc_file* c = f;
    c->flags |= UGC_FLAG_BINARY;
    c->readLimit = static_cast<int64_t>(data.size());
    ugc_maybe_start_thread(f);
    ASSERT_NE(c->ahead.thread, nullptr);
    EXPECT_EQ(c->ahead.state, 2);
    EXPECT_EQ(ReadBinary(c), data);
    EXPECT_EQ(c->ahead.state, 0); // parked once the portion was used up

    // The portion that follows resumes the parked thread.
    const std::string second = RandomBytes(0xC0000);
    io_.put(kName, data + second);
    thrCThread* parked = c->ahead.thread;
    c->readLimit = static_cast<int64_t>(second.size());
    ugc_maybe_start_thread(f);
    EXPECT_EQ(c->ahead.thread, parked);
    EXPECT_EQ(c->ahead.state, 2);
    EXPECT_EQ(ReadBinary(c), second);
    // Moving outside the buffer ends the thread; reading goes on without it.
    ASSERT_EQ(ugc_set_position(f, 5), 1);
    EXPECT_EQ(c->ahead.thread, nullptr);
    c->readLimit = 10;
    ASSERT_EQ(ugc22_fill_buffer(f), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->cur), 10), data.substr(5, 10));
}

TEST_F(ReadAhead, TextLinesComeBackInOrder) {
    std::string text;
    for (int i = 0; text.size() < 0x200000; ++i)
        text += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 50), 'x') + "\n";
    io_.put(kName, text);
    memio::Context f(kName, "rb");
    ugc_file* c = f;
    c->readLimit = static_cast<int64_t>(text.size());
    ugc_maybe_start_thread(f);
    ASSERT_NE(c->ahead.thread, nullptr);
    std::string got;
    for (;;) {
        int eof = 0, length = 0;
        const int whole = ugc_bgets(f, &eof, &length);
        if (!whole) break;
        got += ugc_get_line(f);
    }
    EXPECT_EQ(got, text);
}

TEST_F(ReadAhead, FreeingTheContextEndsTheThread) {
    io_.put(kName, RandomBytes(0x200000));
    for (int round = 0; round < 5; ++round) {
        memio::Context f(kName, "rb");
        ugc_file* c = f;
        c->flags |= UGC_FLAG_BINARY;
        c->readLimit = 0x200000;
        ugc_maybe_start_thread(f);
        ASSERT_NE(c->ahead.thread, nullptr);
        if (round % 2) ugc22_fill_buffer(f); // one buffer taken, the next one in flight
    }
}

} // namespace
