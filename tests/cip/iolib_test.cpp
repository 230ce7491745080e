// Serializer byte formats, typed streams, their errors and the standard-stream singletons.
#include "vbase/cip/iolib.h"

#include "loadsteps.h"
#include "support/support.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xprinter.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

using iolib::Serializer;
using iolib::TryCode;

namespace {

// Gives two upper-case digits per byte, separated by single spaces. The loop variable is unsigned
// so that bytes from 80 up do not become negative indexes: FF gives 255 >> 4 = 15 and 255 & 15 =
// 15, hence "FF".
std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The reverse of hex: each token between blanks is parsed in base 16 and becomes one byte, zero
// bytes included. Empty text gives an empty string; a token that does not start as a hex number
// makes std::stoi throw.
std::string unhex(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out += static_cast<char>(std::stoi(byte, nullptr, 16));
    return out;
}

using Writer = std::function<TryCode(Serializer*, std::streambuf*)>;

// This and the next four functions bind a value and leave the serializer and the buffer open, so
// one table row can run through all three formats.
Writer Int(int32_t v) {
    return [v](Serializer* s, std::streambuf* b) { return s->writeInt(v, b); };
}
Writer Bool(xbool v) {
    return [v](Serializer* s, std::streambuf* b) { return s->writeBool(v, b); };
}
Writer Real(double v) {
    return [v](Serializer* s, std::streambuf* b) { return s->writeReal(v, b); };
}
// Captures the pointer and not the text, so the characters must outlive the writer. The literals
// and the null in the table do.
Writer Str(const char* v) {
    return [v](Serializer* s, std::streambuf* b) { return s->writeString(v, b); };
}
Writer Char(char v) {
    return [v](Serializer* s, std::streambuf* b) { return s->writeChar(v, b); };
}

// The check does not end the test, so after a failed write the bytes that did arrive are still
// returned and show up in the caller's comparison.
std::string encode(Serializer* s, const Writer& w) {
    std::stringbuf buf;
    EXPECT_EQ(w(s, &buf), iolib::ioSuccess);
    return buf.str();
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The xdr and binary columns are compared as strings with the output of hex, so they must be upper
// case with single spaces.
struct FormatCase {
    const char* what;
    Writer write;
    const char* xdr;
    const char* binary;
    const char* ascii;
};

// 0x01020304 shows the byte orders: XDR puts the highest byte first, Binary the lowest. A bool
// takes four bytes in XDR and one in Binary. A string is a four-byte length and its text, without
// terminator or padding, and null encodes like the empty string. Text reals keep six significant
// digits, so 1234567 becomes 1.23457e+06 and loses its last digit.
const FormatCase kFormats[] = {
    {"int 1", Int(1), "00 00 00 01", "01 00 00 00", "1"},
    {"int -1", Int(-1), "FF FF FF FF", "FF FF FF FF", "-1"},
    {"int min", Int(INT32_MIN), "80 00 00 00", "00 00 00 80", "-2147483648"},
    {"int max", Int(INT32_MAX), "7F FF FF FF", "FF FF FF 7F", "2147483647"},
    {"int bytes", Int(0x01020304), "01 02 03 04", "04 03 02 01", "16909060"},
    {"bool true", Bool(1), "00 00 00 01", "01", "T"},
    {"bool false", Bool(0), "00 00 00 00", "00", "F"},
    {"bool nil", Bool(kXboolNil), "00 00 00 80", "80", "T"},
    {"bool uninit", Bool(kXboolUninit), "00 00 00 81", "81", "T"},
    {"real 1", Real(1.0), "3F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 3F", "1"},
    {"real -0", Real(-0.0), "80 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 80", "-0"},
    {"real inf", Real(kInf), "7F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 7F", "inf"},
    {"real -inf", Real(-kInf), "FF F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 FF", "-inf"},
    {"real nan", Real(kNan), "7F F8 00 00 00 00 00 00", "00 00 00 00 00 00 F8 7F", "nan"},
    {"real small", Real(1e-5), "3E E4 F8 B5 88 E3 68 F1", "F1 68 E3 88 B5 F8 E4 3E", "1e-05"},
    {"real big", Real(1234567.0), "41 32 D6 87 00 00 00 00", "00 00 00 00 87 D6 32 41", "1.23457e+06"},
    {"string abc", Str("abc"), "00 00 00 03 61 62 63", "03 00 00 00 61 62 63", "61 62 63"},
    {"string empty", Str(""), "00 00 00 00", "00 00 00 00", ""},
    {"string null", Str(nullptr), "00 00 00 00", "00 00 00 00", ""},
    {"char", Char('z'), "7A", "7A", "7A"},
};

TEST(Serializers, BytesOfEachFormat) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(encode(Serializer::XDR(), c.write)), c.xdr);
        EXPECT_EQ(hex(encode(Serializer::Binary(), c.write)), c.binary);
        // Kept in a variable because it is compared twice: the output abc differs from the column
        // "61 62 63" as text but matches it as hex.
        std::string ascii = encode(Serializer::Ascii(), c.write);
        // Text forms are given as text, byte forms of strings and chars as hex.
        EXPECT_TRUE(ascii == c.ascii || hex(ascii) == c.ascii) << ascii;
    }
}

TEST(Serializers, SizesMatchTheEncodings) {
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary(), Serializer::Ascii()}) {
        EXPECT_EQ(s->sizeChar('x'), 1);
        // The binary formats need 4 length bytes and 3 of text; Ascii writes no length, so a null
        // string takes no bytes at all there.
        EXPECT_EQ(s->sizeString("abc"), s == Serializer::Ascii() ? 3 : 7);
        EXPECT_EQ(s->sizeString(nullptr), s == Serializer::Ascii() ? 0 : 4);
    }
    EXPECT_EQ(Serializer::XDR()->sizeBool(1), 4);
    EXPECT_EQ(Serializer::Binary()->sizeBool(1), 1);
    EXPECT_EQ(Serializer::XDR()->sizeReal(1.5), 8);
    EXPECT_EQ(Serializer::Ascii()->sizeInt(-120), 4);
    // The size is that of the rounded text "1.23457e+06", 11 characters, and not of the seven
    // digits of the value.
    EXPECT_EQ(Serializer::Ascii()->sizeReal(1234567.0), 11);
    EXPECT_FALSE(Serializer::Ascii()->isBinary);
    EXPECT_TRUE(Serializer::XDR()->isBinary && Serializer::Binary()->isBinary);
    // The network-order serializer knows the host's byte order; the others have no such flag.
    auto* xdr = dynamic_cast<iolib::XdrSerializer*>(Serializer::XDR());
    // Ends the test on null, since the next check reads through the pointer.
    ASSERT_NE(xdr, nullptr);
    // htons changes nothing on a big-endian host. 1998 is 07 CE in hex, two different bytes, so a
    // swap is bound to show.
    EXPECT_EQ(xdr->hostIsBigEndian, htons(1998) == 1998);
    EXPECT_EQ(dynamic_cast<iolib::XdrSerializer*>(Serializer::Binary()), nullptr);
}

// All values go into one buffer and are read back in the order they were written. A read that
// takes too many or too few bytes therefore also spoils the values after it.
TEST(Serializers, BinaryFormatsRoundTrip) {
    const int32_t ints[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    const double reals[] = {0.0, -0.0, 1.5, -kInf, kInf, std::numeric_limits<double>::denorm_min(), 1e300};
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary()}) {
        std::stringbuf buf;
        for (int32_t v : ints)
            s->writeInt(v, &buf);
        for (double v : reals)
            s->writeReal(v, &buf);
        s->writeReal(kNan, &buf);
        for (xbool b : {xbool(0), xbool(1), kXboolNil, kXboolUninit})
            s->writeBool(b, &buf);
        s->writeString("h\xC3\xA9llo", &buf);
        for (int32_t v : ints) {
            // Starts at a value that is not in the list, so a read that stores nothing cannot
            // pass.
            int32_t got = 7;
            ASSERT_EQ(s->readInt(&got, &buf), iolib::ioSuccess);
            EXPECT_EQ(got, v);
        }
        for (double v : reals) {
            double got = 7;
            ASSERT_EQ(s->readReal(&got, &buf), iolib::ioSuccess);
            // -0.0 == 0.0 holds, so the comparison of values alone would miss a lost sign.
            EXPECT_EQ(std::signbit(got), std::signbit(v));
            EXPECT_EQ(got, v);
        }
        // NaN is unequal even to itself, so it is kept out of the list above and checked with
        // isnan.
        double nan = 0;
        s->readReal(&nan, &buf);
        EXPECT_TRUE(std::isnan(nan));
        for (xbool b : {xbool(0), xbool(1), kXboolNil, kXboolUninit}) {
            xbool got = 9;
            s->readBool(&got, &buf);
            EXPECT_EQ(got, b);
        }
        xstring text;
        ASSERT_EQ(s->readString(&text, &buf, nullptr), iolib::ioSuccess);
        EXPECT_TRUE(text == "h\xC3\xA9llo");
        int32_t none = 5;
        // Success here would mean that an earlier read left bytes behind. The failed read must
        // also leave its destination at 5.
        EXPECT_EQ(s->readInt(&none, &buf), iolib::ioEndOfFile);
        EXPECT_EQ(none, 5);
    }
}

// The four bytes hold 257, which is no bool value; only the last byte, 01, is kept, and the result
// is 1.
TEST(Serializers, XdrBoolKeepsTheLowByte) {
    std::stringbuf buf(unhex("00 00 01 01"));
    xbool b = 0;
    EXPECT_EQ(Serializer::XDR()->readBool(&b, &buf), iolib::ioSuccess);
    EXPECT_EQ(b, 1);
}

// Truncated and hostile input: a short read answers 2 and leaves the destination as it was.
struct TruncatedCase {
    const char* what;
    const char* xdr; // the XDR bytes; the Binary case uses the same bytes (lengths read little-endian)
    int kind;        // 0 int, 1 real, 2 string, 3 bool
};

// In the string rows the length asks for more text than follows: 5 with two bytes present, or
// 2147483647 with three. FF FF FF FE is -2 as a signed length and must be refused in the same way.
const TruncatedCase kTruncated[] = {
    {"int of 3 bytes", "00 00 01", 0},
    {"real of 7 bytes", "3F F0 00 00 00 00 00", 1},
    {"bool of no bytes", "", 3},
    {"string length cut", "00 00", 2},
    {"string text cut", "00 00 00 05 61 62", 2},
    {"string length negative", "FF FF FF FE 61 62", 2},
    {"string length huge", "7F FF FF FF 61 62 63", 2},
};

TEST(Serializers, TruncatedInputLeavesTheDestination) {
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary()}) {
        for (const auto& c : kTruncated) {
            SCOPED_TRACE(c.what);
            std::string bytes = unhex(c.xdr);
            // Reverses the length so that Binary reads the same number as XDR: 00 00 00 05 becomes
            // 05 00 00 00. The size check leaves out the row with only two bytes, where bytes[3]
            // would be out of range.
            if (s == Serializer::Binary() && c.kind == 2 && bytes.size() >= 4)
                std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
            std::stringbuf buf(bytes);
            // One read runs per row, but all four variables get a known start value, so the checks
            // below need no branch on the kind.
            int32_t i = 7;
            double r = 7;
            xbool b = 7;
            xstring str("keep");
            TryCode rc = c.kind == 0   ? s->readInt(&i, &buf)
                         : c.kind == 1 ? s->readReal(&r, &buf)
                         : c.kind == 3 ? s->readBool(&b, &buf)
                                       : s->readString(&str, &buf, nullptr);
            // A negative length counts as end of input too, not as a format error.
            EXPECT_EQ(rc, iolib::ioEndOfFile);
            EXPECT_EQ(i, 7);
            EXPECT_EQ(r, 7);
            EXPECT_EQ(b, 7);
            EXPECT_TRUE(str == "keep");
        }
    }
}

TEST(Serializers, ZeroByteEndsAStringEarly) {
    // The length 3 covers 61 00 62; the last four bytes are the int 7, which is read correctly
    // only if the byte after the zero was consumed as well.
    std::stringbuf buf(unhex("00 00 00 03 61 00 62 00 00 00 07"));
    xstring s;
    ASSERT_EQ(Serializer::XDR()->readString(&s, &buf, nullptr), iolib::ioSuccess);
    EXPECT_TRUE(s == "a");
    int32_t next = 0;
    EXPECT_EQ(Serializer::XDR()->readInt(&next, &buf), iolib::ioSuccess); // the whole text was consumed
    EXPECT_EQ(next, 7);
}

// The text format puts nothing between values, so 12 and 34 come back as the single number 1234.
// Whoever writes numbers to be read again has to write a separator too.
TEST(Serializers, AsciiNumbersRunTogether) {
    std::stringbuf buf;
    Serializer* a = Serializer::Ascii();
    a->writeInt(12, &buf);
    a->writeInt(34, &buf);
    EXPECT_EQ(buf.str(), "1234");
    int32_t v = 0;
    EXPECT_EQ(a->readInt(&v, &buf), iolib::ioEndOfFile); // stored, but the end of input was reached
    EXPECT_EQ(v, 1234);
}

// The blank after a number matters: " 42 " succeeds because the number ends before the input does.
// 99999999999 does not fit in 32 bits and stores nothing. "inf" is refused although writeReal
// produces it, so infinities do not survive the text format. A bool is a single letter and needs
// nothing after it.
TEST(Serializers, AsciiReads) {
    Serializer* a = Serializer::Ascii();
    struct {
        const char* input;
        int kind; // 0 int, 1 real, 2 bool
        TryCode rc;
        double value; // what is stored (7 when nothing)
    } cases[] = {
        {" 42 ", 0, iolib::ioSuccess, 42},  {"x", 0, iolib::ioFormatError, 7},
        {"", 0, iolib::ioEndOfFile, 7},     {"99999999999 ", 0, iolib::ioFormatError, 7},
        {"2.5 ", 1, iolib::ioSuccess, 2.5}, {"inf ", 1, iolib::ioFormatError, 7},
        {" T", 2, iolib::ioSuccess, 1},     {"F", 2, iolib::ioSuccess, 0},
        {"x", 2, iolib::ioFormatError, 7},  {"", 2, iolib::ioEndOfFile, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::stringbuf buf(c.input);
        int32_t i = 7;
        double r = 7;
        xbool b = 7;
        TryCode rc = c.kind == 0   ? a->readInt(&i, &buf)
                     : c.kind == 1 ? a->readReal(&r, &buf)
                                   : a->readBool(&b, &buf);
        EXPECT_EQ(rc, c.rc);
        // The three types meet in double, so one column serves all kinds; 7 means that the
        // destination was not touched.
        EXPECT_EQ(c.kind == 0 ? i : c.kind == 1 ? r : b, c.value);
    }
}

// Leading blanks are skipped and the delimiter stays in the buffer. The second read therefore
// starts right at the comma, finds no text, fails and keeps "ab"; a caller must consume the
// delimiter itself.
TEST(Serializers, AsciiStringsStopBeforeTheDelimiter) {
    Serializer* a = Serializer::Ascii();
    std::stringbuf buf("  ab,cd");
    xstring s("keep");
    EXPECT_EQ(a->readString(&s, &buf, ","), iolib::ioSuccess);
    EXPECT_TRUE(s == "ab");
    EXPECT_EQ(a->readString(&s, &buf, ","), iolib::ioFormatError);
    EXPECT_TRUE(s == "ab");
    // Moving by 0 from the current place just reports the read position, here 4, where the comma
    // stands.
    EXPECT_EQ(buf.str().substr(static_cast<size_t>(buf.pubseekoff(0, std::ios::cur, std::ios::in))), ",cd");

    std::stringbuf lines("one line\nnext");
    // With each of these three the text runs to the end of the line, inner blanks included.
    // Address 1 cannot be read from, so the reader has to recognise the pointer by its value
    // before looking at any characters.
    for (const char* delimiter : {static_cast<const char*>(nullptr), "", reinterpret_cast<const char*>(1)}) {
        // Back to the start, so that every delimiter meets the same line.
        lines.pubseekpos(0, std::ios::in);
        EXPECT_EQ(a->readString(&s, &lines, delimiter), iolib::ioSuccess);
        EXPECT_TRUE(s == "one line");
    }
    // Unlike a number, a string may end with the input and still succeed; only the next read,
    // which finds nothing, reports the end.
    std::stringbuf tail("  last");
    EXPECT_EQ(a->readString(&s, &tail, nullptr), iolib::ioSuccess);
    EXPECT_TRUE(s == "last");
    EXPECT_EQ(a->readString(&s, &tail, nullptr), iolib::ioEndOfFile);
}

// ---- Streams ----

struct Raised {
    // Check this or the message along with the error: when nothing is raised, error keeps its
    // start value ioStreamState, which is also a real result.
    bool thrown = false;
    iolib::Error error = iolib::ioStreamState;
    std::string msg;
    std::string detail;
};

// Runs f and copies what the stream exception says into plain strings, because the exception is
// deleted before the function returns. Exceptions that are not an xthrowable pass through to the
// caller.
template <class F> Raised raised(F f) {
    Raised r;
    try {
        f();
    } catch (xthrowable* x) {
        // Null when another class was raised: the test is then marked as failed, thrown stays
        // false, and the exception is still freed below.
        iolib::XStream* s = iolib::XStream::softcast(x);
        EXPECT_NE(s, nullptr);
        if (s) {
            r.thrown = true;
            r.error = s->getError();
            r.msg = s->getMsg().CastToCString();
            r.detail = s->getDetail().CastToCString();
        }
        x->xfree(); // not counted: the catcher deletes it
    }
    return r;
}

// A std::string, so that the tests can append a literal to it with +.
const std::string kPrefix = "Stream Error (iolib): ";

TEST(Streams, TypedValuesRoundTripThroughAStringStream) {
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary()}) {
        iolib::StringStream st(s);
        st.WriteInt(-5);
        st.WriteBool(1);
        st.WriteReal(2.25);
        st.WriteString("text");
        // Reading and writing share one stream, so it must be rewound before the values can be
        // read back.
        st.Seek(0, iolib::ioBegin);
        EXPECT_EQ(st.ReadInt(), -5);
        EXPECT_EQ(st.ReadBool(), 1);
        EXPECT_EQ(st.ReadReal(), 2.25);
        EXPECT_TRUE(st.ReadString(nullptr) == "text");
        // XDR takes 4 + 4 + 8 + (4 + 4) = 24 bytes; Binary stores the bool in one byte and so
        // takes 21.
        EXPECT_EQ(st.Tell(), s == Serializer::XDR() ? 24 : 21);
    }
}

TEST(Streams, EndOfInputIsStickyUntilASeek) {
    iolib::StringStream st(Serializer::XDR());
    st.WriteInt(3);
    st.Seek(0, iolib::ioBegin);
    EXPECT_EQ(st.ReadInt(), 3);
    Raised r = raised([&] { st.ReadInt(); });
    EXPECT_TRUE(r.thrown);
    EXPECT_EQ(r.error, iolib::ioStreamState);
    EXPECT_EQ(r.msg, kPrefix + "EOF reached");
    EXPECT_EQ(st.getIsEof(), 1);
    EXPECT_FALSE(st.getIsGood());
    // Sticky: writing is refused too.
    EXPECT_EQ(raised([&] { st.WriteInt(1); }).msg, kPrefix + "EOF reached");
    // Seeking clears the end-of-input state. The refused write must have left the data alone, so
    // the 3 can be read again.
    st.Seek(0, iolib::ioBegin);
    EXPECT_TRUE(st.getIsGood());
    EXPECT_EQ(st.ReadInt(), 3);
}

TEST(Streams, AsciiEndsAndFailures) {
    iolib::StringStream num(Serializer::Ascii(), "42");
    // The serializer would store 42 and report the end of input, but the stream turns that report
    // into an exception and the value is lost to the caller.
    EXPECT_EQ(raised([&] { num.ReadInt(); }).msg, kPrefix + "EOF reached");

    iolib::StringStream bad(Serializer::Ascii(), "x");
    EXPECT_EQ(raised([&] { bad.ReadBool(); }).msg, kPrefix + "conversion error");
    // The flag reads as 2 and not 1, so compare it with zero and not with 1.
    EXPECT_EQ(bad.getIsFail(), 2); // the masked byte
}

TEST(Streams, FileStreamWritesWhatItWasGivenWhenClosed) {
    vbtest::TempDir dir;
    const std::string path = dir.file("values.bin");
    iolib::FileStream out(Serializer::XDR(), path.c_str(), iolib::ioWriteOnly);
    out.WriteInt(7);
    out.WriteString("abc");
    // The file is examined while the stream object still exists, so Close itself has to bring the
    // buffered bytes to disk.
    out.Close();
    EXPECT_FALSE(out.getIsOpen());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(hex(std::string(std::istreambuf_iterator<char>(in), {})), "00 00 00 07 00 00 00 03 61 62 63");
}

// A device that refuses every write, as a full file system does: the bytes a stream buffered never
// reach it, and whichever operation finds out raises the I/O error; nothing reports success.
TEST(Streams, FileStreamReportsWritesThatFail) {
    // Linux provides this device; where it is absent the test is skipped and does not fail.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // One MiB makes WriteString reach the device within the call itself, without a Flush, Sync or
    // Close.
    const std::string big(1 << 20, 'x'); // more than any file buffer holds
    struct Case {
        const char* name;
        std::function<void(iolib::FileStream&)> op;
    } cases[] = {
        {"Flush", [](iolib::FileStream& st) { st.Flush(true); }},
        {"Sync", [](iolib::FileStream& st) { st.Sync(); }},
        {"Close", [](iolib::FileStream& st) { st.Close(); }},
        {"WriteString", [&](iolib::FileStream& st) { st.WriteString(big.c_str()); }},
    };
    for (const Case& c : cases) {
        // Every operation gets a fresh stream, since a failed one stays failed.
        iolib::FileStream st(Serializer::XDR(), "/dev/full", iolib::ioWriteOnly);
        ASSERT_TRUE(st.getIsOpen());
        st.WriteInt(1); // buffered: nothing has failed yet
        Raised r = raised([&] { c.op(st); });
        EXPECT_TRUE(r.thrown) << c.name;
        EXPECT_EQ(r.msg, kPrefix + "I/O error") << c.name;
        EXPECT_TRUE(st.getIsBad()) << c.name;
        EXPECT_TRUE(raised([&] { st.WriteInt(2); }).thrown) << c.name; // the state is sticky
        // Closing after the failure raises again or, once closed, does nothing.
        raised([&] { st.Close(); });
        // A Close that raises must still leave the stream closed, which is why the further Close
        // below has nothing left to report.
        EXPECT_FALSE(st.getIsOpen()) << c.name;
        EXPECT_FALSE(raised([&] { st.Close(); }).thrown) << c.name;
    }
    // Destroyed with bytes it cannot write, a stream closes quietly.
    {
        // The inner block runs the destructor here. An exception leaving a destructor would end
        // the program, so getting past the block is the check.
        iolib::FileStream st(Serializer::XDR(), "/dev/full", iolib::ioWriteOnly);
        st.WriteInt(1);
    }
}

TEST(Streams, RefusalsAndTheirTexts) {
    iolib::StringStream st(Serializer::XDR());
    struct {
        std::function<void()> op;
        iolib::Error error;
        const char* text;
    } cases[] = {
        {[&] { st.Flush(false); }, iolib::ioUnsupportedFunction,
         "function \"non-blocking Flush\" not supported"},
        {[&] { st.getBufferSize(); }, iolib::ioUnsupportedFunction,
         "function \"getBufferSize\" not supported"},
        {[&] { st.getIsBuffered(); }, iolib::ioUnsupportedFunction,
         "function \"getIsBuffered\" not supported"},
        {[&] { st.getWouldDataLost(); }, iolib::ioUnsupportedFunction,
         "function \"getWouldDataLost\" not supported"},
        {[&] { iolib::Stream::Stdout()->ReadInt(); }, iolib::ioInputNotAllowed, "input denied"},
        {[&] { iolib::Stream::Stdin()->WriteInt(1); }, iolib::ioOutputNotAllowed, "output denied"},
    };
    for (auto& c : cases) {
        // Each operation is refused by a different rule: a function the string stream lacks, or
        // the wrong direction on a standard stream. The code and the full text are both checked.
        Raised r = raised(c.op);
        EXPECT_TRUE(r.thrown);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.msg, kPrefix + c.text);
    }
    // Only the non-blocking form is refused; a blocking flush succeeds with 0.
    EXPECT_EQ(st.Flush(true), 0);

    // Setting a timeout is accepted silently, and the refusal comes with the next read. The
    // detail, not the message, names the timeout.
    st.setITimeout(5);
    Raised r = raised([&] { st.ReadInt(); });
    EXPECT_EQ(r.error, iolib::ioUnsupportedFunction);
    EXPECT_EQ(r.detail, "ITimeout != INFINITE");
    // Zero counts as a timeout as well. The input timeout is still 5 here, but a write looks at
    // its own setting and so names OTimeout.
    st.setOTimeout(0);
    EXPECT_EQ(raised([&] { st.WriteInt(1); }).detail, "OTimeout != INFINITE");
}

TEST(Streams, ClosedStreamAndLongDetails) {
    Raised r;
    {
        iolib::StringStream st(Serializer::Ascii());
        st.Close();
        EXPECT_FALSE(st.getIsOpen());
        r = raised([&] { st.ReadInt(); });
        EXPECT_EQ(r.msg, kPrefix + "stream not open");
        st.Close(); // a second close does nothing
    }
    // The message is kept within 499 characters.
    iolib::XStream x(nullptr, iolib::ioImproperFunction, std::string(1000, 'a').c_str());
    // The prefix and 1000 letters would need more than a thousand characters; the message is cut
    // and still usable.
    EXPECT_EQ(std::string(x.getMsg().CastToCString()).size(), 499u);
    // An error code without a text of its own gets a general one instead of failing.
    iolib::XStream unknown(nullptr, static_cast<iolib::Error>(6), "");
    EXPECT_EQ(std::string(unknown.getMsg().CastToCString()), kPrefix + "unknown error");
}

// The exception is caught inside the block but read after the stream is gone, so its message must
// not depend on the stream. The handler does not free it, so the test has to do so at the end.
TEST(Streams, MessageOutlivesTheStream) {
    xthrowable* kept = nullptr;
    {
        iolib::StringStream st(Serializer::XDR());
        try {
            st.ReadInt();
        } catch (xthrowable* x) {
            kept = x;
        }
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(iolib::XStream::cast(kept)->getMsg() == "Stream Error (iolib): EOF reached");
    kept->xfree();
}

// The text can be asked for at any time, without a Seek or Flush, and grows with each write: "12",
// then " ab", then "F".
TEST(Streams, StringStreamTextSoFar) {
    iolib::StringStream st(Serializer::Ascii());
    EXPECT_TRUE(st.getStr() == "");
    st.WriteInt(12);
    st.WriteString(" ab");
    st.WriteBool(0);
    EXPECT_TRUE(st.getStr() == "12 abF");
}

TEST(Streams, StandardSingletons) {
    struct {
        // The getter and not the stream is stored, so the loop can call it twice and see that both
        // calls give the same object.
        iolib::Stream* (*get)();
        bool read;
        intptr_t handle;
    } cases[] = {{&iolib::Stream::Stdin, true, 0},
                 {&iolib::Stream::Stdout, false, 1},
                 {&iolib::Stream::Stderr, false, 2}};
    for (const auto& c : cases) {
        iolib::Stream* s = c.get();
        EXPECT_EQ(s, c.get());
        EXPECT_EQ(s->getSerializer(), Serializer::Ascii());
        EXPECT_EQ(s->getCanRead(), c.read);
        EXPECT_EQ(s->getCanWrite(), !c.read);
        EXPECT_TRUE(s->getIsOpen());
        EXPECT_EQ(s->getHandle(), c.handle);
        EXPECT_EQ(s->getITimeout(), 1e126);
    }
}

TEST(StreamsDeath, PendingOutputIsFlushedWhenTheStreamsGo) {
    // Runs in the child process of the death test, so unloading the services does not disturb the
    // other tests.
    auto run = [] {
        iolib::Stream::Stderr()->WriteString("pending text");
        cip_unload_services(); // the exit clean-up of the service libraries
        // A late use makes the objects anew.
        iolib::Stream::Stderr()->WriteString("|again");
        iolib::Stream::Stderr()->Flush(true);
        // Leaves without exit handlers or static destructors, so the text can have come out only
        // through the unloading and the explicit Flush.
        std::_Exit(0);
    };
    // The pattern is matched against the child's error output. Its anchors demand each text once
    // and in order, and the bar is escaped because it would otherwise mean a choice.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^pending text\\|again$");
}

TEST(Streams, Records) {
    auto* rec = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("iolib::Stream"));
    ASSERT_NE(rec, nullptr);
    // A fixed number, to be changed whenever an attribute is added to or removed from the stream's
    // record.
    EXPECT_EQ(rec->getAttrCount(), 18);
    EXPECT_EQ(rec->findAttr("Stdin", false)->getType(), rec);
    EXPECT_FALSE(rec->isRefCountable());

    iolib::StringStream st(Serializer::Ascii(), "x");
    // The exception is of no interest here; the call only puts the stream into the failed state
    // that the next lines read through the record.
    raised([&] { st.ReadBool(); });
    xany fail = rec->findAttr("IsFail", false)->getValue(&st);
    EXPECT_EQ(fail.toBool(), 2);
    EXPECT_EQ(rec->findAttr("IsGood", false)->getValue(&st).toBool(), 0);
    // The concrete text stream has its own record.
    EXPECT_EQ(iolib::StringStream::cast(static_cast<xobject*>(&st)), &st);
    // Starting from the plain xobject view, both casts must lead back to the same object, whether
    // the concrete or the base class is asked for.
    EXPECT_EQ(iolib::Stream::cast(static_cast<xobject*>(&st)), &st);

    auto* x = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("iolib::XStream"));
    ASSERT_NE(x, nullptr);
    iolib::XStream e(nullptr, iolib::ioUnsupportedFunction, "f");
    xany err = x->findAttr("Error", false)->getValue(&e);
    EXPECT_EQ(err.toInt(), 5);
    EXPECT_TRUE(x->findAttr("Msg", false)->getValue(&e).toXString() ==
                "Stream Error (iolib): function \"f\" not supported");
    iolib::XStream six(nullptr, static_cast<iolib::Error>(6), "");
    // Code 6, which also gets the "unknown error" text, reads as nil through the record and does
    // not raise.
    EXPECT_TRUE(x->findAttr("Error", false)->getValue(&six).isNil());
}

} // namespace

namespace {

// Printing a stream reads its refused attributes; the refusals show in the text and nothing leaks.
TEST(Streams, PrintingAStreamShowsTheRefusedAttributes) {
    iolib::StringStream st(Serializer::XDR());
    std::ostringstream out;
    // Some getters of a string stream raise, getBufferSize for one. The printer has to catch that,
    // write it into the text and go on with the other attributes.
    cipPrintXany(xany(static_cast<xobject*>(&st)), out, 2);
    EXPECT_NE(out.str().find("IsOpen"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("ERROR"), std::string::npos) << out.str();
}

} // namespace

namespace {

// Arbitrary bytes read as a mix of typed values: only the stream exception ever comes out.
TEST(Streams, ArbitraryInputOnlyRaisesTheStreamError) {
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on every run.
    std::mt19937 rng(1998);
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary(), Serializer::Ascii()}) {
        for (int round = 0; round < 200; ++round) {
            std::string bytes(rng() % 64, '\0');
            for (char& c : bytes)
                c = static_cast<char>(rng());
            // Passed as a C string, so the stream gets the bytes before the first zero byte,
            // possibly none.
            iolib::StringStream st(s, bytes.c_str());
            st.Seek(0, iolib::ioBegin);
            for (int i = 0; i < 8; ++i) {
                // Another xthrowable fails the check inside raised, and any other exception
                // escapes and fails the test.
                Raised r = raised([&] {
                    switch (rng() % 4) {
                    case 0:
                        st.ReadInt();
                        break;
                    case 1:
                        st.ReadReal();
                        break;
                    case 2:
                        st.ReadBool();
                        break;
                    default:
                        st.ReadString(",");
                    }
                });
                if (r.thrown) {
                    EXPECT_EQ(r.error, iolib::ioStreamState);
                    // The error state is sticky, so further reads in this round would only repeat
                    // it.
                    break;
                }
            }
        }
    }
}

} // namespace
