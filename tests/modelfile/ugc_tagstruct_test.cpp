// Tag structures end to end over memory files: a host writes a model file, inserts plain,
// compressed and enciphered tags, reads everything back field for field, deletes and inserts again;
// the portions' bytes are checked against compress(1), gzip and nettle; the key material setting,
// refused names, failed insertions, blanking, and damaged files.
#include "vbase/modelfile/ugc_tagstruct.h"

#include "vbase/fileaccess/orv_notification.h"

#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/modelfile/ugc_userdata.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_debug_guard.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_format_constants.h"
#include "modelfile/ugc_test_tables.h"
#include "support/support.h"
#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

using namespace testhost;

const char* const kModel = "/m/model.prt";

// A complete file: 14 key words over two lines, with or without 0x, a key text of 14 characters
// and three first words. BadKeyFilesAreRefusedWithoutShowingThem breaks these rules one at a time.
const char kKeyFile[] = "# key material of the tests\n"
                        "words 0x243F6A88 0x85A308D3 0x13198A2E 0x03707344 0xA4093822 0x299F31D0 0x082EFA98\n"
                        "words EC4E6C89 452821E6 38D01377 BE5466CF 34E90C6C C0AC29B7 C97C50DD\n"
                        "text Model-Test-Key\n"
                        "first 9E3779B9 7F4A7C15 F39CC060\n";

// A model file's context over a memory record; closed with everything it holds.
class Model {
public:
    // If the record cannot be opened the context stays null, and later use of the object would
    // hand null to the library; the tests therefore check Header first.
    Model(const char* name, const char* mode) {
        record_ = memio::openName(name, mode, 0);
        if (record_) ctx_ = ugc_new_file(record_, mode, nullptr, UGC_BUFFER_SIZE);
    }
    // Closing the context also releases the record it was made over. The record is disposed of
    // directly only when no context took it on.
    ~Model() {
        if (ctx_)
            ugc_close_input(ctx_);
        else if (record_)
            memio::disposeRecord(&record_);
    }
    // A copy would close the same context a second time.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Reads the header as a part file; a failure closes the context.
    bool Header(int type = 1) {
        if (!ugc_get_header(ctx_, type, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr)) {
            // The failed header read has already closed the context and its record, so both
            // pointers are cleared to keep the destructor from closing them again.
            ctx_ = nullptr;
            record_ = nullptr;
            return false;
        }
        return true;
    }
    operator ugc_file*() const { return ctx_; }
    ugc_file* get() const { return ctx_; }

private:
    Ofa_file* record_ = nullptr;
    ugc_file* ctx_ = nullptr;
};

using ugctest::DebugGuard;

// One row drives both sides of a test: the options go into the insertion, and the format is what
// the row in the table of contents must then show.
struct Tag {
    const wchar_t* name;
    int options;
    int format; // the row's format word
};

// Options of the tags the end-to-end test writes, with the row format each gets.
const Tag kTags[] = {
    {L"Plain", UGC_TAG_NO_COMPRESS | UGC_TAG_TEXT_IF_PLAIN, UGC_FORMAT_PLAIN},
    {L"PlainBin", UGC_TAG_NO_COMPRESS, UGC_FORMAT_PLAIN | UGC_FORMAT_BINARY},
    {L"Packed", UGC_TAG_COMPRESS, UGC_FORMAT_COMPRESSED | UGC_FORMAT_BINARY},
    {L"PackedText", UGC_TAG_COMPRESS | UGC_TAG_NO_END_LINE, UGC_FORMAT_COMPRESSED | UGC_FORMAT_NO_END_LINE},
    {L"Secret", UGC_TAG_ENCIPHER, UGC_FORMAT_ENCIPHERED | UGC_FORMAT_BINARY},
    {L"SecretPacked", UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS, UGC_FORMAT_BOTH | UGC_FORMAT_BINARY},
    {L"Streamed", UGC_TAG_ENCIPHER | UGC_TAG_STREAM,
     UGC_FORMAT_ENCIPHERED | UGC_FORMAT_BINARY | UGC_FORMAT_STREAM},
    {L"StreamedPacked", UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS | UGC_TAG_STREAM,
     UGC_FORMAT_BOTH | UGC_FORMAT_BINARY | UGC_FORMAT_STREAM},
};

// A sample large enough that its portion spans several flushes and compresses well.
Sample BigSample(int seed) {
    // The second argument is the length of the sample's linked list, which is what makes the
    // portion large.
    return MakeSample(seed, 30000);
}

class TagTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream is destroyed at the end of the statement, so the key file is
        // written out and closed before anything reads it.
        std::ofstream(keys_.file("model.keys")) << kKeyFile;
        keyFile_ = keys_.file("model.keys");
        // Held by pointer so that a test can end the setting early with key_.reset().
        key_ = std::make_unique<vbtest::EnvGuard>("UGC_KEY_FILE", keyFile_.c_str());
    }

    // A new model file with a body of the samples.
    void NewModel(const std::vector<const Sample*>& body, int variant = 0) {
        // Lays the file out in its fixed order: start, banner comment, table of contents, body
        // structures, end marker. Tags are later inserted where the marker stands.
        io.put(kModel, "");
        memio::Context w(kModel, "wb+");
        const std::string start = FileStart(variant);
        ugc_write_bytes(w, start.data(), static_cast<int64_t>(start.size()));
        ugc_comment(w, Banner());
        // A failed ASSERT leaves only this helper; the calling test goes on with an incomplete
        // file.
        ASSERT_EQ(ugc_write_toc_area(w, 0, 0), 0);
        w.get()->headerVariant = variant;
        for (const Sample* s : body)
            ASSERT_EQ(ugc_writestruct(w, 0, SampleTable(), s, nullptr), 0);
        // 12 bytes are the 11 characters of the marker and its line end, a length that later tests
        // rely on to find it.
        ugc_write_bytes(w, "#END_OF_UGC\n", 12);
        ASSERT_EQ(ugc_flush_buffer(w), 0);
    }

    // Reads the body of the open file into samples.
    std::vector<Sample> ReadBody(ugc_file* f, size_t n) {
        std::vector<Sample> out(n);
        // Reading has to start behind the table of contents, at the head line of the first
        // structure.
        EXPECT_EQ(ugc_go_to_first_entry(f), 0);
        for (size_t k = 0; k < n; ++k) {
            char text[UGC_LINE_SIZE];
            // Takes the structure's head line; ugc_readstruct then goes on with its fields. The
            // caller frees each sample returned.
            EXPECT_NE(ugc_next_entry(f, text, 0), nullptr);
            EXPECT_EQ(ugc_readstruct(f, 0, SampleTable(), &out[k]), 0);
        }
        return out;
    }

    // The bytes of a tag's portion after its comment line.
    std::string PortionBytes(const wchar_t* tag) {
        Model m(kModel, "rb");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(m.Header());
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        EXPECT_EQ(ugc_toc_rows(m, &rows, &count), 0);
        for (int i = 0; i < count; ++i) {
            // Row names have 16-bit characters, so the wide name is converted character by
            // character, which is enough for the plain ASCII names used here.
            if (std::u16string(rows[i].name) != std::u16string(tag, tag + std::wcslen(tag))) continue;
            const std::string file = io.get(kModel);
            // Row starts count from the banner, so the banner's position is added to get an offset
            // into the whole file.
            const size_t start =
                static_cast<size_t>(rows[i].start) + static_cast<size_t>(ugc_get_banner_position(m));
            // The comment line is "#", the tag and a line end, thus two characters more than the
            // name: 6 bytes for "Here". The row's size includes it, so it comes off both ends of
            // the calculation.
            const size_t comment = std::wcslen(tag) + 2;
            return file.substr(start + comment, static_cast<size_t>(rows[i].size) - comment);
        }
        ADD_FAILURE() << "no row";
        return "";
    }

    memio::Binding io;
    vbtest::TempDir keys_;
    std::string keyFile_;
    // Declared after the directory and therefore destroyed before it, so the setting is dropped
    // while the key file still exists.
    std::unique_ptr<vbtest::EnvGuard> key_;
};

TEST_F(TagTest, WriteReadInsertDeleteAndReadAgain) {
    Sample body1 = MakeSample(1), body2 = MakeSample(2, 5);
    NewModel({&body1, &body2});
    // Keeps the samples as the expected values for both rounds of reading. A deleted tag stays in
    // the map so that its absence can be checked.
    std::map<std::wstring, Sample> written;
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        int seed = 10;
        for (const Tag& t : kTags) {
            written[t.name] = BigSample(seed++);
            ASSERT_EQ(ugc_insert_tagstruct(m, t.name, SampleTable(), &written[t.name], t.options), 0)
                << t.name;
        }
        // Written after the insertions, so that it holds the key of every enciphered tag; the
        // table of contents is saved last to include the key table's own row.
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    // Opens the file anew each time, so that everything compared comes from the stored bytes and
    // not from the state of the writing context.
    auto readAll = [&](const std::vector<std::wstring>& absent) {
        Model m(kModel, "rb");
        ASSERT_TRUE(m.Header());
        std::vector<Sample> got = ReadBody(m, 2);
        EXPECT_EQ(Diff(body1, got[0]), "");
        EXPECT_EQ(Diff(body2, got[1]), "");
        for (Sample& s : got)
            FreeSample(s);
        for (auto& [name, sample] : written) {
            // Zeroed first, so that freeing it is valid even when the tag is not found and nothing
            // is read into it.
            Sample s{};
            const int r = ugc_read_tagstruct(m, name.c_str(), SampleTable(), &s);
            if (std::find(absent.begin(), absent.end(), name) != absent.end()) {
                EXPECT_EQ(r, UGC_NOT_FOUND) << std::string(name.begin(), name.end());
            } else {
                EXPECT_EQ(r, 0) << std::string(name.begin(), name.end()) << ": " << ugc_get_error_text(m);
                EXPECT_EQ(Diff(sample, s), "") << std::string(name.begin(), name.end());
            }
            FreeSample(s);
        }
        // Every row says how its portion was written.
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        ASSERT_EQ(ugc_toc_rows(m, &rows, &count), 0);
        for (const Tag& t : kTags) {
            // A deleted tag has no row of its name left, so the inner loop simply finds nothing to
            // check for it.
            for (int i = 0; i < count; ++i)
                if (std::u16string(rows[i].name) == std::u16string(t.name, t.name + std::wcslen(t.name))) {
                    EXPECT_EQ(rows[i].format, t.format) << std::string(t.name, t.name + std::wcslen(t.name));
                    EXPECT_EQ(rows[i].count, 1);
                    EXPECT_EQ(rows[i].version, 1360);
                    // The bound is -1 exactly when the low three bits of the format are odd.
                    // Format 1 gives 1 % 2 == 1 and needs -1; an even value needs another bound.
                    EXPECT_EQ(rows[i].bound == -1, (t.format & 7) % 2 == 1) << "bound " << rows[i].bound;
                }
        }
    };
    readAll({});

    // Delete one, insert another, and everything else stays readable.
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_delete_tagstruct(m, L"Plain"), 0);
        written[L"Later"] = MakeSample(77);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Later", SampleTable(), &written[L"Later"], UGC_TAG_ENCIPHER), 0);
        // The new tag has a key of its own, so the key table must be written again before the
        // table of contents is saved.
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    readAll({L"Plain"});
    // The marker must still be the very last thing in the file, after a deletion and several
    // insertions before it.
    EXPECT_EQ(io.get(kModel).substr(io.get(kModel).size() - 12), "#END_OF_UGC\n");

    for (auto& [name, sample] : written)
        FreeSample(sample);
    FreeSample(body1);
    FreeSample(body2);
}

TEST_F(TagTest, PortionsDecodeWithCompressGzipAndNettle) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    // The same sample goes into every tag, so each decoded binary portion can be compared with the
    // one plain portion.
    Sample big = BigSample(3);
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        for (const Tag& t : kTags)
            ASSERT_EQ(ugc_insert_tagstruct(m, t.name, SampleTable(), &big, t.options), 0);
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    // PlainBin and not Plain, because the portions compared with it are written in binary form as
    // well.
    const std::string plain = PortionBytes(L"PlainBin");
    // More than two chunks of 0x20000, so the tags enciphered without streaming have a long
    // stretch that is only scrambled.
    ASSERT_GT(plain.size(), 0x40000u);
    vbtest::TempDir dir;
    // Both programs get the bytes as a .Z file and write the unpacked data to standard output;
    // gzip can also unpack the format of compress.
    auto tool = [&](const char* program, const std::string& bytes) {
        const std::string path = dir.file("portion.Z");
        std::ofstream(path, std::ios::binary) << bytes;
        const vbtest::ChildResult r = vbtest::RunChild({program, "-dc", path});
        EXPECT_EQ(r.exitCode, 0) << program << ": " << r.err;
        return r.out;
    };
    const std::string packed = PortionBytes(L"Packed");
    // Makes sure that compression really took place and was not given up on the first flush.
    EXPECT_LT(packed.size(), plain.size() / 2);
    EXPECT_EQ(tool("/usr/bin/compress", packed), plain);
    EXPECT_EQ(tool("/usr/bin/gzip", packed), plain);

    // The keys: each tag's from the key table, which reading an enciphered tag loads.
    std::map<std::wstring, std::vector<uint8_t>> keys;
    {
        Model m(kModel, "rb");
        ASSERT_TRUE(m.Header());
        Sample s{};
        // The read is made for its side effect: it loads the key table into this context, without
        // which the lookups below would find no keys.
        ASSERT_EQ(ugc_read_tagstruct(m, L"Secret", SampleTable(), &s), 0);
        FreeSample(s);
        for (const Tag& t : kTags) {
            uint32_t words[4];
            // Tags that are not enciphered have no entry and are passed over.
            if (!ugc_find_tag_key(m, t.name, words)) continue;
            std::vector<uint8_t> bytes(16);
            // Lays each word out with its lowest byte first: 0x01234567 becomes 67 45 23 01, the
            // byte order in which the cipher library takes the key.
            for (int i = 0; i < 16; ++i)
                bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
            keys[t.name] = bytes;
        }
    }
    // Secret, SecretPacked, Streamed and StreamedPacked.
    ASSERT_EQ(keys.size(), 4u);
    auto decipher = [&](const std::wstring& tag, std::string bytes, bool streaming, bool packedData) {
        twofish_ctx ctx;
        twofish_set_key(&ctx, 16, keys[tag].data());
        // Without streaming only the first 0x20000 bytes hold enciphered blocks, so the span is at
        // most 131068 bytes after the lead; with streaming it is everything after the lead.
        const size_t span = (streaming ? bytes.size() : std::min<size_t>(bytes.size(), 0x20000)) - 4;
        // The library deciphers whole blocks only, so the length is rounded down to a multiple of
        // 16: 131068 becomes 131056.
        const size_t whole = span / 16 * 16;
        auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + 4;
        twofish_decrypt(&ctx, whole, p, p);
        // Deciphering has to come first, because without streaming the blocks were scrambled
        // before they were enciphered. Compressed data is not scrambled at all.
        if (!packedData) {
            // Plain data is scrambled: all of it without streaming, only the last partial block with it.
            const size_t from = streaming ? 4 + whole : 4;
            for (size_t i = from; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ kUgcScrambleByte);
        }
        return bytes;
    };
    EXPECT_EQ(decipher(L"Secret", PortionBytes(L"Secret"), false, false), plain);
    EXPECT_EQ(decipher(L"Streamed", PortionBytes(L"Streamed"), true, false), plain);
    // The result is still a compressed stream, so one more step through the outside program is
    // needed before it equals the plain portion.
    EXPECT_EQ(
        tool("/usr/bin/compress", decipher(L"SecretPacked", PortionBytes(L"SecretPacked"), false, true)),
        plain);
    EXPECT_EQ(tool("/usr/bin/gzip", decipher(L"StreamedPacked", PortionBytes(L"StreamedPacked"), true, true)),
              plain);
    FreeSample(big);
    FreeSample(body);
}

TEST_F(TagTest, WithoutKeyMaterialOnlyEncipheringIsRefused) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Sample small = MakeSample(4);
    Sample big = BigSample(5);
    {
        // The file gets one enciphered tag while the key material is there.
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Secret", SampleTable(), &small, UGC_TAG_ENCIPHER), 0);
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    // The fixture's own guard goes first, so that from here on only the one below acts on the
    // variable.
    key_.reset();
    vbtest::EnvGuard none("UGC_KEY_FILE", nullptr);
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        // Plain and compressed tags need no key, so both insertions must work without the setting.
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Plain", SampleTable(), &small, 0), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Packed", SampleTable(), &big, UGC_TAG_COMPRESS), 0);
        // Taken after the two successful insertions, so that the comparison covers the refused
        // ones alone.
        const std::string before = io.get(kModel);
        EXPECT_EQ(ugc_insert_tagstruct(m, L"More", SampleTable(), &small, UGC_TAG_ENCIPHER), UGC_REFUSED);
        EXPECT_NE(std::string(ugc_get_error_text(m)).find("UGC_KEY_FILE"), std::string::npos);
        ugc_key_table table{};
        // The key table is itself an enciphered tag, so inserting it directly meets the same
        // refusal.
        EXPECT_EQ(ugc_insert_tagstruct(m, UGC_KEY_TABLE_TAG, ugc_key_table_dd(), &table, UGC_TAG_ENCIPHER),
                  UGC_REFUSED);
        EXPECT_EQ(io.get(kModel), before); // refused before anything was written
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    // A new context without key material: the unenciphered tags must read back in full, although
    // the same file also holds an enciphered one.
    Model m(kModel, "rb");
    ASSERT_TRUE(m.Header());
    for (const wchar_t* tag : {L"Plain", L"Packed"}) {
        Sample s{};
        EXPECT_EQ(ugc_read_tagstruct(m, tag, SampleTable(), &s), 0);
        EXPECT_EQ(Diff(std::wstring(tag) == L"Plain" ? small : big, s), "");
        FreeSample(s);
    }
    Sample s{};
    // Reading the tag first needs the key table, and that is where the missing setting is noticed.
    // The message therefore names the key table's tag and not "Secret".
    EXPECT_EQ(ugc_read_tagstruct(m, L"Secret", SampleTable(), &s), UGC_REFUSED);
    EXPECT_NE(std::string(ugc_get_error_text(m)).find("\"FeatRefData\" is refused: the setting UGC_KEY_FILE"),
              std::string::npos)
        << ugc_get_error_text(m);
    FreeSample(s);
    FreeSample(small);
    FreeSample(big);
    FreeSample(body);
}

TEST_F(TagTest, BadKeyFilesAreRefusedWithoutShowingThem) {
    struct Case {
        const char* content;
        const char* says;
    };
    // The first two files are well formed line by line but incomplete, so their messages name what
    // is lacking. The others have a line that is wrong in itself: a text too short, a fifteenth
    // word, a word that is no hex number, an unknown keyword.
    const Case cases[] = {
        {"words 1 2 3\ntext 12345678901234\nfirst 1 2 3\n", "lacks its 14 key words"},
        {"words 1 2 3 4 5 6 7 8 9 10 11 12 13 14\nfirst 1 2 3\n", "lacks its key text"},
        {"words 1 2 3 4 5 6 7 8 9 10 11 12 13 14\ntext short\nfirst 1 2 3\n", "not valid (line 2)"},
        {"words 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", "not valid (line 1)"},
        {"words 1 2 3 4 5 6 7 8 9 10 11 12 13 SECRETZZ\n", "not valid (line 1)"},
        {"secret 1\n", "not valid (line 1)"},
    };
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Model m(kModel, "rb+");
    ASSERT_TRUE(m.Header());
    for (const Case& c : cases) {
        // Opening the stream replaces the old content, and each derivation must read the file
        // afresh, or later cases would still get an earlier message.
        std::ofstream(keyFile_) << c.content;
        uint32_t words[8];
        EXPECT_EQ(ugc_derive_file_key(m, words), UGC_REFUSED) << c.content;
        const std::string text = ugc_get_error_text(m);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // One of the bad words contains this text, so the check fails if a message quotes the line
        // it rejects.
        EXPECT_EQ(text.find("SECRET"), std::string::npos);
    }
    // A path that does not exist must give a message of its own, distinct from those about bad
    // content.
    vbtest::EnvGuard missing("UGC_KEY_FILE", keys_.file("absent").c_str());
    uint32_t words[8];
    EXPECT_EQ(ugc_derive_file_key(m, words), UGC_REFUSED);
    EXPECT_NE(std::string(ugc_get_error_text(m)).find("cannot be read"), std::string::npos);
    FreeSample(body);
}

TEST_F(TagTest, NoKeyAppearsInTraces) {
    DebugGuard debug;
    // Tracing is turned up before the file is even created, and both output streams are captured,
    // so writing and reading are covered from start to end.
    dbg_settings().level = 5;
    dbg_settings().orderDebug = 1;
    Sample body = MakeSample(1, 0);
    Sample s1 = MakeSample(7);
    CaptureStdout();
    CaptureStderr();
    NewModel({&body});
    std::vector<uint32_t> secrets;
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Secret", SampleTable(), &s1, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS),
                  0);
        // The keys are random for each run, so they are taken from the table in memory to know
        // what to search for.
        ugc_key_table* t = ugc_get_key_table(m);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < xar_count(&t->members); ++i)
            secrets.insert(secrets.end(), t->members[i].memb, t->members[i].memb + 4);
        // The eight words derived from the key material are as secret as the tag keys and join the
        // same search.
        uint32_t derived[8];
        ASSERT_EQ(ugc_derive_file_key(m, derived), 0);
        secrets.insert(secrets.end(), derived, derived + 8);
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    {
        // Reading back takes a different path, in which the key table is loaded and deciphered, so
        // its traces are searched as well.
        Model m(kModel, "rb");
        ASSERT_TRUE(m.Header());
        Sample s{};
        ASSERT_EQ(ugc_read_tagstruct(m, L"Secret", SampleTable(), &s), 0);
        FreeSample(s);
    }
    const std::string out = GetCapturedStdout() + GetCapturedStderr();
    // Adds a word from each of the key file's three lines of numbers, so the raw material is
    // looked for along with what is derived from it.
    secrets.insert(secrets.end(), {0x243F6A88u, 0xEC4E6C89u, 0x9E3779B9u});
    for (uint32_t w : secrets) {
        // 16 characters are enough for the longest form, a negative decimal number of 11
        // characters and its terminating zero.
        char forms[5][16];
        std::snprintf(forms[0], sizeof forms[0], "%08x", w);
        std::snprintf(forms[1], sizeof forms[1], "%08X", w);
        std::snprintf(forms[2], sizeof forms[2], "%x", w);
        std::snprintf(forms[3], sizeof forms[3], "%u", w);
        std::snprintf(forms[4], sizeof forms[4], "%d", static_cast<int>(w));
        for (const char* text : forms)
            EXPECT_EQ(out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(out.find("Model-Test-Key"), std::string::npos);
    FreeSample(s1);
    FreeSample(body);
}

TEST_F(TagTest, NamesThatCouldReachOtherFilesAreRefused) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Model m(kModel, "rb+");
    ASSERT_TRUE(m.Header());
    // Counting the files shows whether a refused name created one beside the model; the bytes of
    // the model itself are compared separately.
    const size_t files = memio::store().files.size();
    const std::string before = io.get(kModel);
    // Separators, a drive colon, double dots and control characters are refused, as are an empty
    // name and one beyond 35 characters.
    const wchar_t* names[] = {
        L"a/b",     L"a\\b", L"c:d",
        L"..",      L"x..y", L"tab\tname",
        L"ctl\x01", L"",     L"abcdefghijklmnopqrstuvwxyz0123456789"}; // the last has 36 characters
    for (const wchar_t* name : names) {
        // The rule does not depend on the options: names are checked for ordinary tags as well as
        // for those kept elsewhere. The int braces give the list a single element type.
        for (int options : {0, int{UGC_TAG_EXTERNAL}, int{UGC_TAG_SECONDARY}})
            EXPECT_EQ(ugc_insert_tagstruct(m, name, SampleTable(), &body, options), UGC_INVALID);
    }
    EXPECT_EQ(memio::store().files.size(), files);
    EXPECT_EQ(io.get(kModel), before);
    // 35 characters are a name.
    EXPECT_EQ(ugc_insert_tagstruct(m, L"abcdefghijklmnopqrstuvwxyz012345678", SampleTable(), &body, 0), 0);
    FreeSample(body);
}

TEST_F(TagTest, DeletedTagsAreBlankedLineByLine) {
    struct Case {
        int size;
        const char* lines; // lengths of the blank lines
    };
    // Lines are 81 bytes long, line end included, until 82 or fewer remain, which then form one
    // line. So 163 gives 81 and 82, while 164 gives 81, 81 and 2. A single byte is never left
    // over.
    const Case cases[] = {{81, "81"}, {82, "82"}, {163, "81 82"}, {164, "81 81 2"}, {10, "10"}};
    for (const Case& c : cases) {
        // A file whose one row covers c.size bytes of the body.
        std::string file = FileStart() + "#" + Banner() + "\n";
        // The head announces 4 rows of 100 bytes, which the lines below must match exactly: 99
        // characters and a line end each.
        file += "#UGC_TOC 1 4 100 17\n";
        const size_t banner = FileStart().size();
        // The four rows are still to be added at this point, so the tag's bytes begin 400 further
        // on.
        const size_t tagAt = file.size() + 400;
        char row[128];
        // Start and size are written in hex, and the start counts from the banner: a size of 163
        // appears as a3.
        std::snprintf(row, sizeof row, "Gone %zx %x 1 1360 1 -1 0000 0000", tagAt - banner, c.size);
        std::string line = row;
        line.resize(99, ' ');
        file += line + "\n";
        // Three blank rows fill the announced area up to its 400 bytes.
        for (int i = 0; i < 3; ++i)
            file += "#" + std::string(98, ' ') + "\n";
        file += std::string(static_cast<size_t>(c.size), 'x') + "#END_OF_UGC\n";
        io.put(kModel, file);
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_delete_tagstruct(m, L"Gone"), 0);
        const std::string after = io.get(kModel).substr(tagAt, static_cast<size_t>(c.size));
        std::string lengths;
        for (size_t at = 0; at < after.size();) {
            const size_t nl = after.find('\n', at);
            ASSERT_NE(nl, std::string::npos);
            // Apart from the line ends, the blanked area must hold nothing but "#", so every line
            // reads as a comment.
            EXPECT_EQ(after.substr(at, nl - at), std::string(nl - at, '#'));
            // The line end is counted too, so the lengths add up to the size of the tag.
            lengths += (lengths.empty() ? "" : " ") + std::to_string(nl - at + 1);
            at = nl + 1;
        }
        EXPECT_EQ(lengths, c.lines) << c.size;
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        ASSERT_EQ(ugc_toc_rows(m, &rows, &count), 0);
        // The row is not removed: it stays as a record of free space under a reserved name, with a
        // count of 0, and the old name can no longer be found.
        EXPECT_TRUE(std::u16string(rows[0].name) == u"EMPTY_SPACE_FOR_REUSE");
        EXPECT_EQ(rows[0].count, 0);
        EXPECT_EQ(rows[0].format, 1);
        EXPECT_EQ(rows[0].bound, -1);
        EXPECT_EQ(ugc_delete_tagstruct(m, L"Gone"), UGC_NOT_FOUND);
    }
}

TEST_F(TagTest, RowStartsAreRelativeToTheBanner) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Model m(kModel, "rb+");
    ASSERT_TRUE(m.Header());
    const long banner = ugc_get_banner_position(m);
    // The end marker takes the last 12 bytes, and its position before the insertion is where the
    // new portion has to begin.
    const long marker = static_cast<long>(io.get(kModel).size()) - 12;
    ASSERT_EQ(ugc_insert_tagstruct(m, L"Here", SampleTable(), &body, 0), 0);
    ugc_toc_entry* rows = nullptr;
    int count = 0;
    ASSERT_EQ(ugc_toc_rows(m, &rows, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rows[0].start, marker - banner);
    // "#Here" and its line end are the 6 bytes that now stand where the marker began.
    EXPECT_EQ(io.get(kModel).substr(static_cast<size_t>(marker), 6), "#Here\n");
    FreeSample(body);
}

TEST_F(TagTest, PausedFilesAndHooksThatTakeOver) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Model m(kModel, "rb+");
    ASSERT_TRUE(m.Header());
    const std::string before = io.get(kModel);
    ugc_set_paused(m, 1);
    // While the file is paused the insertion fails as a whole, and the comparison after it shows
    // that not one byte was written.
    EXPECT_EQ(ugc_insert_tagstruct(m, L"T", SampleTable(), &body, 0), UGC_FAILURE);
    ugc_set_paused(m, 0);
    EXPECT_EQ(io.get(kModel), before);

    // A "ugc_ops" hook sees the tag and its options; one that answers non-zero takes over.
    static int seen = -1;
    static int answer = 0;
    auto hook = [](int, void*, int event, ugc_file*, const wchar_t* tag, int* value) -> int {
        // Keeps the options as they were before the hook changes them. Any other event or tag
        // leaves -2, which no check accepts.
        seen = event == 1 && std::wcscmp(tag, L"T") == 0 ? *value : -2;
        *value |= UGC_TAG_COMPRESS;
        return answer;
    };
    const int seq =
        orv_notification_add(ugc_ops_key(), 1, reinterpret_cast<Orv_notify_fn>(+hook), nullptr, nullptr);
    answer = 1;
    // The non-zero answer ends the insertion before anything is written, even though the hook has
    // changed the options.
    EXPECT_EQ(ugc_insert_tagstruct(m, L"T", SampleTable(), &body, UGC_TAG_BINARY), UGC_TAKEN_OVER);
    EXPECT_EQ(seen, UGC_TAG_BINARY);
    EXPECT_EQ(io.get(kModel), before);
    answer = 0;
    EXPECT_EQ(ugc_insert_tagstruct(m, L"T", SampleTable(), &body, 0), 0);
    // The hook is registered under a key and not with this file, so it would otherwise go on
    // hearing of insertions in later tests.
    orv_notification_remove(ugc_ops_key(), 1, seq);
    FreeSample(body);
}

TEST_F(TagTest, FailedInsertionKeepsTheEndMarker) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    // Large enough to need several writes, so the failures chosen below strike at different stages
    // of the insertion.
    Sample big = BigSample(2);
    // Each round works on the file as the failed round before it left it, so the recovery has to
    // hold up repeatedly.
    for (int writes : {0, 1, 2, 5}) {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        const std::string before = io.get(kModel);
        memio::store().failingWrite = writes;
        const int r = ugc_insert_tagstruct(m, L"Broken", SampleTable(), &big, UGC_TAG_COMPRESS);
        // Switched off before the checks, so that they see the result of the one failure and cause
        // none themselves.
        memio::store().failingWrite = -1;
        EXPECT_NE(r, 0) << writes;
        // The file still ends its data with the marker, and nothing was recorded.
        Model again(kModel, "rb");
        ASSERT_TRUE(again.Header());
        EXPECT_EQ(ugc_find_end_marker(again), 0);
        char line[16] = {};
        // The array is zeroed and longer than the 12 bytes read, so the text is terminated for the
        // comparison.
        EXPECT_EQ(ugc_read_bytes(again, line, 12, 1), 12);
        EXPECT_STREQ(line, "#END_OF_UGC\n");
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        // Asks the context in which the insertion failed: its table in memory must not have gained
        // a row either.
        ugc_toc_rows(m, &rows, &count);
        EXPECT_EQ(count, 0);
    }
    FreeSample(big);
    FreeSample(body);
}

TEST_F(TagTest, DamagedFilesGiveCodesNotCrashes) {
    Sample body = MakeSample(1, 0);
    NewModel({&body});
    Sample big = MakeSample(9, 2000);
    {
        Model m(kModel, "rb+");
        ASSERT_TRUE(m.Header());
        for (const Tag& t : kTags)
            ASSERT_EQ(ugc_insert_tagstruct(m, t.name, SampleTable(), &big, t.options), 0);
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    // The undamaged bytes are kept so that each round below damages a fresh copy and the damages
    // do not add up.
    const std::string good = io.get(kModel);
    // Every portion boundary and a point inside each portion.
    std::vector<size_t> cuts = {good.size() - 1, good.size() - 12};
    {
        Model m(kModel, "rb");
        ASSERT_TRUE(m.Header());
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        ASSERT_EQ(ugc_toc_rows(m, &rows, &count), 0);
        for (int i = 0; i < count; ++i) {
            const size_t start = static_cast<size_t>(rows[i].start + ugc_get_banner_position(m));
            // For each row, the key table's included, the cuts fall at the start, within and just
            // behind the comment line, in the middle and before the last byte.
            for (size_t at : {start, start + 1, start + 20, start + static_cast<size_t>(rows[i].size) / 2,
                              start + static_cast<size_t>(rows[i].size) - 1})
                cuts.push_back(at);
        }
    }
    auto readTags = [&] {
        Model m(kModel, "rb");
        // A file too damaged for its header to be read is an acceptable outcome, and there are
        // then no tags to try.
        if (!m.Header()) return;
        for (const Tag& t : kTags) {
            Sample s{};
            const int r = ugc_read_tagstruct(m, t.name, SampleTable(), &s);
            // Any of these codes will do, since a cut may leave some tags whole. What counts is
            // that the call returns a known answer and leaves a sample that can be freed.
            EXPECT_TRUE(r == 0 || r == UGC_NOT_FOUND || r == UGC_CORRUPT || r == UGC_REFUSED ||
                        r == UGC_FAILURE || r == UGC_INVALID)
                << r;
            FreeSample(s);
        }
    };
    for (size_t cut : cuts) {
        io.put(kModel, good.substr(0, cut));
        readTags();
    }
    // Rows whose numbers point past the end, or that are no rows at all.
    const size_t toc = good.find("#UGC_TOC");
    const size_t first = good.find('\n', toc) + 1;
    // In turn: a start past the end, a size past the end, an unknown format, a negative version
    // with a huge bound, a name with no numbers, and a key table row of enormous size.
    const char* rows[] = {"Plain ffffff00 100 1 1360 1 -1 0000 0000",
                          "Plain 10 fffffff0 1 1360 1 -1 0000 0000",
                          "Plain 10 20 1 1360 77 -1 0000 0000",
                          "Plain 10 20 1 -5 4 99999 0000 0000",
                          "Plain",
                          "FeatRefData 0 ffffffff 1 1360 3 -1 0 0"};
    for (const char* row : rows) {
        std::string damaged = good;
        std::string line = row;
        // Padded to the full row width so that the replacement keeps the file's length and the
        // other rows still point at their portions.
        line.resize(99, ' ');
        damaged.replace(first, 99, line);
        io.put(kModel, damaged);
        readTags();
    }
    FreeSample(big);
    FreeSample(body);
}

} // namespace
