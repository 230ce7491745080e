// The toolkit services beside the data streams: host resolution, the text codec's sizes and the buffered
// standard channels.
#include "vbase/toolkit/btkResolveHostAddress.h"
#include "vbase/toolkit/btkStdStream.h"
#include "vbase/toolkit/btkTextCodec.h"
#include "vbase/toolkit/btkString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

TEST(ResolveHostAddress, DottedTextUnchangedNamesResolved) {
    btkString out("?");
    EXPECT_TRUE(btkResolveHostAddress("10.20.30.40", out));
    EXPECT_EQ(out, "10.20.30.40");
    EXPECT_TRUE(btkResolveHostAddress("localhost", out)); // answered locally, no traffic
    EXPECT_EQ(std::string(out.Text()).substr(0, 4), "127.");
    // A failed call must leave the output alone, so it is given a known text first.
    out = "kept";
    EXPECT_FALSE(btkResolveHostAddress("", out));
    EXPECT_FALSE(btkResolveHostAddress(nullptr, out));
    EXPECT_EQ(out, "kept");
}

// The sizes are character counts of the decimal text, sign included: INT_MIN takes 10 digits and a
// minus. Reals have six significant digits in the style of printf's %g, so 1234567.0 becomes
// "1.23457e+06", 11 characters, and a third becomes "0.333333", 8.
TEST(TextCodec, Sizes) {
    btkTextCodec codec;
    EXPECT_EQ(codec.ByteSize('x'), 1);
    const struct {
        int32_t v;
        int size;
    } ints[] = {{0, 1}, {9, 1}, {10, 2}, {-1, 2}, {-10, 3}, {INT_MAX, 10}, {INT_MIN, 11}};
    for (const auto& c : ints)
        EXPECT_EQ(codec.IntSize(c.v), c.size) << c.v;
    const struct {
        double v;
        int size;
    } reals[] = {{0.0, 1},        {1.0, 1},   {-2.5, 4},     {0.1, 3},      {1e-05, 5},    {123456.0, 6},
                 {1234567.0, 11}, {1e100, 6}, {DBL_MAX, 12}, {INFINITY, 3}, {1.0 / 3.0, 8}};
    for (const auto& c : reals)
        EXPECT_EQ(codec.RealSize(c.v), c.size) << c.v;
}

// A pipe, both ends closed at the end.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        r = fds[0];
        w = fds[1];
    }
    // A test that closes an end itself must set it to -1, or the descriptor would be closed twice.
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
    // Asks how many bytes wait unread, without taking them out.
    size_t Pending() const {
        int n = 0;
        ::ioctl(r, FIONREAD, &n);
        return size_t(n);
    }
};

TEST(StdStreams, OutputIsFlushedWhenFullAndOnRequest) {
    Pipe p;
    btkStdOutBuf buf(p.w);
    std::ostream out(&buf);
    out << std::string(5000, 'a');
    // The remaining 904 bytes stay in the buffer until the flush.
    EXPECT_EQ(p.Pending(), 4096u); // one full buffer went out
    out.flush();
    EXPECT_EQ(p.Pending(), 5000u);
}

TEST(StdStreams, InputReadsThroughTheBuffer) {
    Pipe p;
    ASSERT_EQ(::write(p.w, "12 34\n", 6), 6);
    ::close(p.w);
    // With the write end closed, the reader meets the end of input instead of blocking.
    p.w = -1;
    btkStdInBuf buf(p.r);
    std::istream in(&buf);
    int a = 0, b = 0;
    in >> a >> b;
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    std::string rest;
    // The first getline succeeds with the empty remainder of the line; the second finds the end of
    // input, which makes the whole condition false.
    EXPECT_FALSE(std::getline(in, rest) && std::getline(in, rest));
}

TEST(StdStreams, ChannelsAnswerTheirHandles) {
    btkStdInStream* in = new btkStdInStream;
    EXPECT_EQ(in->GetIHandle(), 0);
    EXPECT_NE(in->GetBuffer(), nullptr);
    btkIHandle* asHandle = in;
    delete asHandle; // destroyed through the interface, buffer included
    // The argument picks the channel, not the descriptor: 0 is standard output, 1 is standard
    // error.
    btkStdOutStream out(0), err(1);
    EXPECT_EQ(out.GetOHandle(), 1);
    EXPECT_EQ(err.GetOHandle(), 2);
}

} // namespace
