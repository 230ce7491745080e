// The client stream buffer file: a kernel client stream read and written as a uniform file.
#include "kernelapi/kernel_test_support.h"

#include "vbase/kernelapi/KXException.h"
#include "vbase/unifiles/kkClientIOBuf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ClientBuf : ::testing::Test {
    // The test keeps the plain pointer to switch faults on and to look at the data. The handle
    // holds a reference of its own, so the stream outlives buf->Close().
    void SetUp() override {
        stream = new tFaultStream;
        stream->data.assign(100, 'x');
        // Byte i holds the value i, so the first byte of a read tells the position it came from.
        for (int i = 0; i < 100; ++i)
            stream->data[i] = static_cast<char>(i);
        handle = xrchandle<KCStream>(stream);
        buf = std::make_unique<kkClientIOBuf>(handle);
    }
    tFaultStream* stream;
    xrchandle<KCStream> handle;
    std::unique_ptr<kkClientIOBuf> buf;
    unsigned char mem[64] = {};
    unsigned got = 0;
};

TEST_F(ClientBuf, ReadsAreReducedToTheKnownSize) {
    EXPECT_TRUE(buf->IsOpened());
    EXPECT_STREQ(buf->GetFileName(), "fakename");
    EXPECT_EQ(buf->GetMode(), 3);
    struct Step {
        long pos;
        unsigned count, expected;
        int size;
    };
    // The order matters, because the known size grows with the reads. After 40 bytes the size is
    // 40, so 40 bytes asked at 10 become 30. At 40 or beyond nothing is reduced: the third step
    // reaches 80, and the last gets the 10 bytes that remain of 100.
    const Step steps[] = {{0, 40, 40, 40}, {10, 40, 30, 40}, {40, 40, 40, 80}, {90, 40, 10, 100}};
    for (const Step& s : steps) {
        ASSERT_TRUE(buf->SetPos(s.pos));
        ASSERT_TRUE(buf->Read(mem, s.count, got));
        EXPECT_EQ(got, s.expected) << "at " << s.pos;
        EXPECT_EQ(mem[0], static_cast<unsigned char>(s.pos));
        EXPECT_EQ(buf->GetSize(), s.size);
    }
}

TEST_F(ClientBuf, SetPosEndTakesTheStreamEnd) {
    long pos = 0;
    ASSERT_TRUE(buf->SetPos(-1));
    ASSERT_TRUE(buf->GetPos(pos));
    EXPECT_EQ(pos, 100);
    // Moving to the end finds position 100 but does not teach the buffer the size; in these tests
    // reads do that.
    EXPECT_EQ(buf->GetSize(), 0);
}

TEST_F(ClientBuf, ThrowingReadIsReleasedAndLeavesPositions) {
    ASSERT_TRUE(buf->SetPos(5));
    stream->throwRead = true;
    // The stream's exception becomes a false result, and the position stays at 5, so the same read
    // succeeds once the fault is off.
    EXPECT_FALSE(buf->Read(mem, 10, got));
    long pos = 0;
    buf->GetPos(pos);
    EXPECT_EQ(pos, 5);
    stream->throwRead = false;
    ASSERT_TRUE(buf->Read(mem, 10, got));
    EXPECT_EQ(mem[0], 5);
}

TEST_F(ClientBuf, WriteReportsTheClientsRefusal) {
    unsigned char b[3] = {7, 8, 9};
    ASSERT_TRUE(buf->SetPos(-1));
    EXPECT_TRUE(buf->Write(b, 3));
    EXPECT_EQ(stream->data.size(), 103u);
    stream->refuse = true;
    EXPECT_FALSE(buf->Write(b, 3));
    // The first write moved the position from 100 to 103; the refused one must not move it
    // further.
    long pos = 0;
    buf->GetPos(pos);
    EXPECT_EQ(pos, 103);
}

TEST_F(ClientBuf, CloseDropsTheStream) {
    // The count can still be read after Close because the fixture's handle keeps the stream alive;
    // the buffer gives up one reference.
    int before = countOf(stream);
    buf->Close();
    EXPECT_EQ(countOf(stream), before - 1);
    EXPECT_FALSE(buf->Read(mem, 1, got));
}

// Exposes the protected setter, as the kernel's modules do.

} // namespace
