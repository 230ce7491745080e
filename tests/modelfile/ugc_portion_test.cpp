// Portion coding: the tag control word, enciphering only the first chunk or every block, the lead,
// short portions, given-up compression, the decoding step's end text and its bounded output, the
// key table, the portion state machine and the "strongbox" hooks.
#include "vbase/modelfile/ugc_portion.h"

#include "vbase/fileaccess/orv_notification.h"
#include "vbase/modelfile/ugc_cipher.h"
#include "vbase/modelfile/ugc_tagstruct.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_debug_guard.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_format_constants.h"
#include "modelfile/ugc_portion_internal.h"
#include "modelfile/ugc_toc_impl.h"
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/xar.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

const char* const kName = "/m/portion.prt";
const uint32_t kKey[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

std::string Random(size_t n, unsigned seed) {
    // The standard fixes the sequence mt19937 gives for a seed, so the same size and seed make the
    // same bytes in every run and a failure can be repeated.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// "" when the two byte strings are equal, else where they first differ (never the bytes themselves).
std::string Same(const std::string& got, const std::string& want) {
    if (got == want) return "";
    size_t i = 0;
    // Stops at the first differing byte or at the end of the shorter string. "abc" against "abd"
    // reports sizes 3/3 and difference 2; "ab" against "abc" reports sizes 2/3 and also 2.
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
           ", first difference at " + std::to_string(i);
}

// Both helpers work on the one file kName, and each call replaces its content. That is why Encode
// returns the bytes by value and Decode takes them as an argument.
class PortionTest : public ::testing::Test {
protected:
    // Writes the bytes as one coded portion (flushed in pieces of the given size) and returns what
    // reached the file.
    std::string Encode(const std::string& data, bool compress, bool encipher, bool streaming,
                       size_t piece = 0x20000) {
        io.put(kName, "");
        memio::Context w(kName, "wb+");
        ugc_file* f = w;
        // The version has to allow enciphering: TagControlWord below shows that 1061 turns the
        // encipher bit off while 1400 honours it.
        f->version = 1400;
        ugc_start_coded_portion(f, compress ? 1 : 0);
        if (encipher) {
            EXPECT_EQ(ugc_cipher_setup(f, 128, kKey, 1), 0);
            if (streaming) f->flags |= UGC_FLAG_STREAM_CIPHER;
        }
        // Each round flushes once, so the piece size sets how the coder sees the data. 200000
        // bytes in pieces of 77777 arrive as 77777, 77777 and 44446.
        for (size_t at = 0; at < data.size(); at += piece) {
            const std::string part = data.substr(at, piece);
            ugc_put_bytes(f, part.data(), part.size());
            ugc_flush_buffer(f);
        }
        // The closing flush must come before the file is read below, because bytes may still be
        // held back until the portion ends.
        EXPECT_EQ(ugc_flush_portion(f, 1), 0);
        // Taken after the last flush, when it is settled whether compression was kept: 1 if it
        // was, 0 if it was given up or there is no portion.
        coded_ = f->portion ? f->portion->compress : 0;
        return io.get(kName);
    }

    // Reads a coded portion back through the decoding step.
    std::string Decode(const std::string& bytes, int format, size_t bufferSize = UGC_BUFFER_SIZE) {
        io.put(kName, bytes);
        memio::Context r(kName, "rb", static_cast<int>(bufferSize));
        ugc_file* f = r;
        // Without this flag an exhausted portion answers with the 11 characters of the end text,
        // which would be appended to the output as if they were data.
        f->flags |= UGC_FLAG_NO_END_LINE;
        EXPECT_EQ(ugc_portion_begin_read(f, static_cast<int64_t>(bytes.size()), format, kKey, 128), 0);
        std::string out;
        // The bound turns a decoder that never reports its end into a failed comparison instead of
        // a test that hangs.
        for (int guard = 0; guard < 100000; ++guard) {
            const int64_t n = ugc_read_through(f, nullptr, 0);
            // An error ends the loop just as the end of the data does. It shows up in the caller,
            // where the output is shorter than expected.
            if (n <= 0) break;
            out.append(reinterpret_cast<char*>(f->buf), static_cast<size_t>(n));
        }
        return out;
    }

    memio::Binding io;
    int coded_ = 0;
};

TEST_F(PortionTest, EncipheringCoversTheFirstChunkOrEveryBlock) {
    // 200000 bytes are more than one chunk of 0x20000 (131072), so there is data behind the
    // enciphered part to look at.
    const std::string data = Random(200000, 1);
    // Without streaming: the lead stays, the first chunk's whole blocks are enciphered, the rest is
    // only scrambled.
    const std::string once = Encode(data, false, true, false);
    ASSERT_EQ(once.size(), data.size());
    EXPECT_EQ(once.substr(0, 4), data.substr(0, 4));
    // The first chunk has 131068 bytes after the lead, which is 8191 whole blocks or 131056 bytes,
    // so chunkEnd is 131060. The chunk's last 12 bytes fill no block and are only scrambled.
    const size_t chunkEnd = 4 + (0x20000 - 4) / 16 * 16;
    // The step is odd, so the samples fall on changing offsets within the 16-byte blocks.
    for (size_t i = chunkEnd; i < data.size(); i += 997)
        EXPECT_EQ(static_cast<unsigned char>(once[i]), static_cast<unsigned char>(data[i]) ^ kUgcScrambleByte)
            << i;
    EXPECT_EQ(Same(Decode(once, UGC_FORMAT_ENCIPHERED), data), "");
    // With streaming every block is enciphered, whatever the flush sizes; the leftover of each flush
    // opens the next.
    for (size_t piece : {size_t{0x20000}, size_t{1000}, size_t{77777}}) {
        // None of the piece sizes ends on a block boundary: after the 4-byte lead the first flush
        // leaves 12, 4 and 13 bytes over, so a leftover has to be carried each time.
        const std::string all = Encode(data, false, true, true, piece);
        ASSERT_EQ(all.size(), data.size());
        EXPECT_EQ(Same(Decode(all, UGC_FORMAT_ENCIPHERED | UGC_FORMAT_STREAM), data), "") << piece;
        // Random bytes do not compress: the portion goes out enciphered only.
        const std::string again = Encode(data, true, true, true, piece);
        EXPECT_EQ(coded_, 0);
        EXPECT_EQ(Same(Decode(again, UGC_FORMAT_ENCIPHERED | UGC_FORMAT_STREAM), data), "") << piece;
        // The run of 150000 equal bytes is longer than the largest piece, so the first flush
        // always compresses well. Compression then has to stay on through the random bytes that
        // follow.
        const std::string text = std::string(150000, 'x') + data;
        const std::string packed = Encode(text, true, true, true, piece);
        EXPECT_EQ(coded_, 1);
        EXPECT_EQ(Same(Decode(packed, UGC_FORMAT_BOTH | UGC_FORMAT_STREAM), text), "") << piece;
    }
    // Compressed and enciphered: the lead is the start of the compressed stream.
    const std::string text(300000, 'a');
    const std::string both = Encode(text, true, true, false);
    // These are the compress(1) magic bytes and a flag byte for codes of up to 16 bits without
    // block mode. They lie within the 4-byte lead, which enciphering leaves readable.
    EXPECT_EQ(both.substr(0, 3), "\x1F\x9D\x10");
    EXPECT_EQ(Same(Decode(both, UGC_FORMAT_BOTH), text), "");
}

// The sizes sit around two limits: 4, where the lead ends, and 20, where the first whole block is
// complete. 21 adds one byte behind that block.
TEST_F(PortionTest, ShortPortions) {
    // Under 16 bytes after the lead there is no block: the bytes follow the lead scrambled.
    for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{15}, size_t{19}, size_t{20}, size_t{21}}) {
        const std::string data = Random(n, 2);
        const std::string coded = Encode(data, false, true, false);
        // Coding without compression never pads: a partial block is scrambled in place, so the
        // length stays the same.
        ASSERT_EQ(coded.size(), n);
        EXPECT_EQ(coded.substr(0, std::min<size_t>(4, n)), data.substr(0, std::min<size_t>(4, n)));
        // 20 bytes are the lead and exactly one block, so from there on the bytes are no longer
        // the scrambled data alone. For sizes up to 4 the loop has nothing to check.
        if (n < 20) {
            for (size_t i = 4; i < n; ++i)
                EXPECT_EQ(static_cast<unsigned char>(coded[i]),
                          static_cast<unsigned char>(data[i]) ^ kUgcScrambleByte);
        }
        EXPECT_EQ(Same(Decode(coded, UGC_FORMAT_ENCIPHERED), data), "") << n;
        EXPECT_EQ(
            Same(Decode(Encode(data, false, true, true), UGC_FORMAT_ENCIPHERED | UGC_FORMAT_STREAM), data),
            "")
            << n;
    }
}

TEST_F(PortionTest, IncompressibleFirstFlushGivesUpCompression) {
    // 50000 bytes fit in a single piece of 0x20000, so the first flush carries all the data and
    // decides about compression alone.
    const std::string data = Random(50000, 3);
    // Not enciphered: plain and unscrambled.
    const std::string plain = Encode(data, true, false, false);
    EXPECT_EQ(Same(plain, data), "");
    // Enciphered: scrambled and enciphered, and not compressed.
    const std::string hidden = Encode(data, true, true, false);
    EXPECT_EQ(coded_, 0);
    EXPECT_EQ(Same(Decode(hidden, UGC_FORMAT_ENCIPHERED), data), "");
}

TEST_F(PortionTest, ExhaustedPortionsGiveTheEndText) {
    io.put(kName, "abc");
    memio::Context r(kName, "rb");
    ugc_file* f = r;
    // The limit equals the three bytes of the file, so the first read returns them all and the
    // next one finds the portion exhausted.
    f->readLimit = 3;
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), 3);
    // Empties the buffer by hand, as if the three bytes had been consumed, so that the end text is
    // read from the start of buf.
    f->offset = 0;
    f->count = 0;
    // 11 is the length of the text without a line end; the comparison after it also needs a
    // terminating zero behind the text.
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), 11);
    EXPECT_STREQ(reinterpret_cast<char*>(f->buf), "#END_OF_UGC");
    f->flags |= UGC_FLAG_NO_END_LINE;
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), 0);
}

TEST_F(PortionTest, DecodedOutputStaysBounded) {
    // A small compressed stream that decodes to 16 MiB comes out buffer by buffer.
    const std::string zeros(16 << 20, '\0');
    // Pieces of 1 MiB give 16 flushes, all of which continue one compressed stream.
    const std::string packed = Encode(zeros, true, false, false, 0x100000);
    // The test only means something if the input is far smaller than the output, so it stops here
    // when compression did not achieve that.
    ASSERT_LT(packed.size(), 200000u);
    io.put(kName, packed);
    memio::Context r(kName, "rb");
    ugc_file* f = r;
    f->flags |= UGC_FLAG_NO_END_LINE;
    ASSERT_EQ(
        ugc_portion_begin_read(f, static_cast<int64_t>(packed.size()), UGC_FORMAT_COMPRESSED, nullptr, 0), 0);
    int64_t total = 0;
    for (int64_t n; (n = ugc_read_through(f, nullptr, 0)) > 0;) {
        // The amount returned must fit the buffer's stated size, and the buffer may at most
        // double, however far a few input bytes expand.
        EXPECT_LE(n, f->size);
        EXPECT_LE(f->capacity, 2 * UGC_BUFFER_SIZE);
        total += n;
    }
    EXPECT_EQ(total, static_cast<int64_t>(zeros.size()));
}

TEST_F(PortionTest, TagControlWord) {
    io.put(kName, "");
    memio::Context c(kName, "wb+");
    ugc_file* f = c;
    struct Case {
        int control;
        int version;
        int format;
    };
    // The rows also settle conflicts: compress wins over no-compress, and secondary over external.
    // A plain portion is binary unless the text or the no-end-line bit clears it.
    const Case cases[] = {
        {0, 1400, UGC_FORMAT_PLAIN | UGC_FORMAT_BINARY},
        {UGC_TAG_COMPRESS, 1400, UGC_FORMAT_COMPRESSED | UGC_FORMAT_BINARY},
        {UGC_TAG_TEXT_IF_PLAIN, 1400, UGC_FORMAT_PLAIN},
        {UGC_TAG_ENCIPHER, 1400, UGC_FORMAT_ENCIPHERED | UGC_FORMAT_BINARY},
        {UGC_TAG_ENCIPHER, 1061, UGC_FORMAT_PLAIN | UGC_FORMAT_BINARY}, // too old to encipher
        {UGC_TAG_STREAM, 1400, UGC_FORMAT_PLAIN | UGC_FORMAT_BINARY},   // streaming only with enciphering
        {UGC_TAG_ENCIPHER | UGC_TAG_STREAM | UGC_TAG_COMPRESS, 1400,
         UGC_FORMAT_BOTH | UGC_FORMAT_BINARY | UGC_FORMAT_STREAM},
        {UGC_TAG_NO_END_LINE | UGC_TAG_EXTERNAL, 1400,
         UGC_FORMAT_PLAIN | UGC_FORMAT_NO_END_LINE | UGC_FORMAT_EXTERNAL},
        {UGC_TAG_SECONDARY | UGC_TAG_EXTERNAL, 1400,
         UGC_FORMAT_PLAIN | UGC_FORMAT_BINARY | UGC_FORMAT_SECONDARY},
        {UGC_TAG_COMPRESS | UGC_TAG_NO_COMPRESS, 1400, UGC_FORMAT_COMPRESSED | UGC_FORMAT_BINARY},
    };
    for (const Case& k : cases) {
        f->version = k.version;
        ugc_tag_options o;
        ugc_decode_tag_control(f, k.control, &o);
        EXPECT_EQ(o.format, k.format) << std::hex << k.control;
        // Every format decoded here must also be one that a row of the table of contents accepts.
        EXPECT_TRUE(ugc_toc_format_valid(o.format));
    }
    // The write option default decides when the word does not: 2 compresses exactly when enciphering.
    memio::store().writeOption = 2;
    f->version = 1400;
    ugc_tag_options o;
    // The word 0 asks for neither compression nor enciphering, so the default of 2 leaves
    // compression off; the encipher bit below turns it on.
    ugc_decode_tag_control(f, 0, &o);
    EXPECT_EQ(o.compress, 0);
    ugc_decode_tag_control(f, UGC_TAG_ENCIPHER, &o);
    EXPECT_EQ(o.compress, 1);
}

TEST_F(PortionTest, KeyTable) {
    io.put(kName, "");
    memio::Context c(kName, "wb+");
    // The two lengths lie on either side of the limit: 34 characters are taken and 35 refused.
    const std::wstring name34(34, L'k'), name35(35, L'k');
    EXPECT_EQ(ugc_record_tag_key(c, L"zeta", kKey), 0);
    EXPECT_EQ(ugc_record_tag_key(c, L"alpha", kKey), 0);
    EXPECT_EQ(ugc_record_tag_key(c, name34.c_str(), kKey), 0);
    EXPECT_EQ(ugc_record_tag_key(c, name35.c_str(), kKey), UGC_INVALID);
    const uint32_t other[4] = {9, 9, 9, 9};
    // Recording a name again replaces its key in place and says so with its own code, so the count
    // below stays at 3.
    EXPECT_EQ(ugc_record_tag_key(c, L"zeta", other), UGC_UPDATED);
    ugc_key_table* t = ugc_get_key_table(c);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xar_count(&t->members), 3);
    // The names went in as zeta, alpha and the k's; finding alpha first and zeta last shows that
    // the table is kept sorted.
    EXPECT_TRUE(std::u16string(t->members[0].tag) == u"alpha");
    EXPECT_TRUE(std::u16string(t->members[2].tag) == u"zeta");
    uint32_t got[4];
    ASSERT_EQ(ugc_find_tag_key(c, L"zeta", got), 1);
    EXPECT_EQ(got[0], 9u);
    EXPECT_EQ(ugc_find_tag_key(c, L"beta", got), 0);
    // Fresh keys differ from call to call.
    uint32_t a[4], b[4];
    // Here 1 means success, whereas recording a key answers 0.
    ASSERT_EQ(ugc_make_random_key(128, a), 1);
    ASSERT_EQ(ugc_make_random_key(128, b), 1);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

using ugctest::DebugGuard;

TEST_F(PortionTest, StateMachineComplaints) {
    DebugGuard guard;
    dbg_settings().level = 1;
    dbg_settings().orderDebug = 1;
    io.put(kName, "");
    memio::Context c(kName, "wb+");
    struct Step {
        int from, to;
        const char* complaint; // null: none
    };
    // The two quiet rows give the regular order for writing: from 0 to 8|1, then to 8|2. The other
    // rows each break it in one way.
    const Step steps[] = {
        {0, 3, "invalid state"},
        {4, 8, "writing while reading"},
        {8, 4, "reading while writing"},
        {0, 8 | 2, "can't start in the middle"},
        {8 | 3, 8, "supposed to be finishing"},
        {8 | 1, 0, "reset encountered"},
        {8 | 2, 8 | 1, "supposed to be working"},
        {0, 8 | 1, nullptr},
        {8 | 1, 8 | 2, nullptr},
    };
    for (const Step& s : steps) {
        ugc_set_cur_portion(c, 0, nullptr);
        // The starting state is stored directly, because reaching it through ugc_set_cur_portion
        // could itself cause a complaint. Capturing starts only afterwards.
        c.get()->toc->portionState = s.from;
        CaptureStdout();
        ugc_set_cur_portion(c, s.to, L"tag");
        const std::string out = GetCapturedStdout();
        if (s.complaint)
            EXPECT_NE(out.find(s.complaint), std::string::npos) << s.from << " " << s.to << ": " << out;
        else
            EXPECT_EQ(out, "") << s.from << " " << s.to;
        // A complaint does not stop the change: the new state is set either way.
        EXPECT_EQ(ugc_get_cur_portion(c), s.to);
    }
    // The last step left the portion open under "tag", so a different name must be noticed now.
    CaptureStdout();
    ugc_set_cur_portion(c, 8, L"other");
    EXPECT_NE(GetCapturedStdout().find("tag mismatch"), std::string::npos);
}

TEST_F(PortionTest, StrongboxHooksHearTheEvent) {
    io.put(kName, "");
    memio::Context c(kName, "wb+");
    // Static, because only a lambda without captures converts to the plain function pointer that
    // registration needs.
    static int calls = 0;
    static ugc_file* seen = nullptr;
    auto hook = [](int, void* user, ugc_file* f, int event) -> int {
        ++calls;
        seen = f;
        // Answers 1 only when both the event and the user pointer given at registration arrive
        // unchanged.
        return event == 1 && user == reinterpret_cast<void*>(7) ? 1 : 0;
    };
    EXPECT_EQ(ugc_strongbox_notify(c, 1), 0);
    const int seq = orv_notification_add(ugc_strongbox_key(), 1, reinterpret_cast<Orv_notify_fn>(+hook),
                                         reinterpret_cast<void*>(7), nullptr);
    EXPECT_EQ(ugc_strongbox_notify(c, 1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, c.get());
    // The number from registration names the hook to remove; afterwards the answer is 0 again, as
    // with no hook.
    orv_notification_remove(ugc_strongbox_key(), 1, seq);
    EXPECT_EQ(ugc_strongbox_notify(c, 1), 0);
    EXPECT_EQ(ugc_strongbox_key(), ugc_strongbox_key());
    EXPECT_NE(ugc_strongbox_key(), ugc_ops_key());
}

} // namespace
