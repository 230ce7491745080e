// The file record: life cycle, the component primitives and the text editor under them.
#include "fileaccess/ofa_file.h"

#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/key_attach.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The components sit in one shared text with no terminator between them, so a piece must be cut by
// its length; reading on to the NUL would return the later components too.
std::string part(const Ofa_file* f, int i) {
    return std::string(ofa_span_text(f, i), size_t(ofa_span_len(f, i)));
}

// Owns one record for the length of a test. The destructor also runs when an ASSERT leaves the
// test early, and it skips a record that is already null.
struct Record {
    Ofa_file* f = nullptr;
    Record() { EXPECT_EQ(ofa_alloc_orv_file(&f), 0); }
    ~Record() {
        if (f) {
            EXPECT_EQ(ofa_dispose(&f), 0);
        }
    }
};

// An attachment key whose callbacks count what they did; values are heap integers.
struct Counted {
    // The callbacks capture nothing, so their counts live in statics, which outlast a single test.
    static int released, copied, afterCopies;
    static void* lastOwner;
    // The function-local static registers the callbacks on the first call; later calls return the
    // same key.
    static int key() {
        static int k = key_attach_register(
            [](uintptr_t v) {
                ++released;
                delete reinterpret_cast<int*>(v);
            },
            [](uintptr_t v, uintptr_t* to) {
                // Copies the integer itself, not the pointer: both records release their value
                // with delete, so a shared pointer would be deleted twice.
                ++copied;
                *to = reinterpret_cast<uintptr_t>(new int(*reinterpret_cast<int*>(v)));
            },
            [](uintptr_t, uintptr_t*, void* owner) {
                ++afterCopies;
                lastOwner = owner;
            });
        return k;
    }
    // Clears the counts but leaves lastOwner as the last copy set it.
    static void reset() { released = copied = afterCopies = 0; }
};
int Counted::released = 0, Counted::copied = 0, Counted::afterCopies = 0;
void* Counted::lastOwner = nullptr;

} // namespace

TEST(OfaRecord, FreshRecord) {
    Record r;
    EXPECT_EQ(ofa_is_valid(r.f), 1);
    EXPECT_EQ(r.f->loc_type, 1);
    EXPECT_EQ(ofa_get_obj_type(r.f), -4);
    EXPECT_EQ(r.f->version, 0);
    EXPECT_EQ(r.f->flags, 0u);
    EXPECT_STREQ(r.f->text, "");
    EXPECT_EQ(ofa_is_open(r.f), 0);
    int type = -1;
    // The answer is no, yet the type is still written: it changes from -1 to the record's default
    // of 1.
    EXPECT_EQ(ofa_has_location(r.f, &type), 0);
    EXPECT_EQ(type, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ofa_has_span(r.f, i), 0);
}

TEST(OfaRecord, ComponentReplacementMovesLaterSpans) {
    Record r;
    // The slashes around host and C, the dot and the bar are not stored. The components are 0
    // host, 1 C, 2 /dir/, 3 name, 4 prt and 5 label; the directory keeps its own slashes.
    ASSERT_EQ(ofa_parse_name(r.f, -1, "/////host///C/dir/name.prt|label"), 0);
    ASSERT_EQ(std::string(r.f->text), "hostC/dir/nameprtlabel");
    struct Row {
        int component;
        const char* text;
        const char* after;
    } rows[] = {
        {3, "names", "hostC/dir/namesprtlabel"}, // one longer: extension and label move by one
        {0, "", "C/dir/namesprtlabel"},          // emptied
        {2, "/a/b/c/", "C/a/b/c/namesprtlabel"}, {5, "", "C/a/b/c/namesprt"}, {4, "asm", "C/a/b/c/namesasm"},
    };
    // The rows build on one another, as the record is not parsed again between them. The old
    // pieces are saved first to show that replacing one component leaves the text of the other
    // five alone.
    for (const Row& row : rows) {
        std::string old[6];
        for (int i = 0; i < 6; ++i)
            old[i] = part(r.f, i);
        ASSERT_EQ(ofa_set_component(r.f, row.component, row.text), 0);
        EXPECT_EQ(std::string(r.f->text), row.after);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(part(r.f, i), i == row.component ? row.text : old[i]) << i;
        // The last span must end where the text ends, even when it is empty. After the final row
        // the label is empty and its end is 16, the length of C/a/b/c/namesasm.
        EXPECT_EQ(r.f->spans[5].end, int(std::strlen(r.f->text)));
    }
}

TEST(OfaRecord, ComponentThatDoesNotFitLeavesRecordUnchanged) {
    Record r;
    ASSERT_EQ(ofa_parse_name(r.f, -1, "/dir/a.prt"), 0);
    // The stored text is /dir/aprt, 9 characters, so fill gets 260 - 1 - 9 + 1 = 251. With the
    // leading a, the total is 5 + 252 + 3 = 260, which leaves no room for the terminator.
    std::string fill(OFA_MAX_NAME - 1 - int(std::strlen(r.f->text)) + 1, 'x'); // name would make 260
    std::string before = r.f->text;
    EXPECT_EQ(ofa_set_component(r.f, 3, (std::string("a") + fill).c_str()), 9);
    EXPECT_EQ(std::string(r.f->text), before);
    EXPECT_EQ(part(r.f, 3), "a");
    fill.pop_back(); // 259 fits
    EXPECT_EQ(ofa_set_component(r.f, 3, (std::string("a") + fill).c_str()), 0);
    EXPECT_EQ(std::strlen(r.f->text), size_t(OFA_MAX_NAME - 1));
    // A component number past 5, a null record and a null text give the same 9 as a text that is
    // too long.
    EXPECT_EQ(ofa_set_component(r.f, 6, "x"), 9);
    EXPECT_EQ(ofa_set_component(nullptr, 3, "x"), 9);
    EXPECT_EQ(ofa_set_component(r.f, 3, nullptr), 9);
}

TEST(OfaRecord, SpliceText) {
    struct Row {
        const char* dst;
        int pos, del;
        const char* src;
        int start, end;
        int cap;
        int result;
        const char* out;
    } rows[] = {
        {"abcdef", 2, 2, "XYZ", -1, -1, 260, 1, "abXYZef"},
        {"abcdef", 0, 0, "XYZ", 1, 2, 260, 1, "Yabcdef"},
        {"abcdef", 6, 0, "gh", -1, -1, 260, 1, "abcdefgh"},
        {"abcdef", 3, 3, "", -1, -1, 260, 1, "abc"},
        {"abcdef", 7, 0, "x", -1, -1, 260, 0, "abcdef"}, // beyond the end
        {"abcdef", 5, 2, "x", -1, -1, 260, 0, "abcdef"}, // deletes beyond the end
        {"abcdef", 0, 0, "xy", -1, -1, 8, 0, "abcdef"},  // 8 characters need a capacity of 9
        {"abcdef", 0, 0, "x", -1, -1, 8, 1, "xabcdef"},
        {"abcdef", 0, 0, "xy", 3, -1, 260, 0, "abcdef"}, // start beyond the source
    };
    for (const Row& r : rows) {
        char dst[OFA_MAX_NAME];
        std::strcpy(dst, r.dst);
        short len = -1;
        // The source's end is passed before its start, the reverse of the row's order, and -1
        // leaves a bound open. The end is exclusive: start 1 and end 2 of XYZ insert just Y. The
        // result is 1 for done and 0 for refused, and a refusal must leave the destination as it
        // was.
        EXPECT_EQ(ofa_splice_text(r.end, r.start, -1, r.src, dst, r.pos, r.del, &len, r.cap), r.result)
            << r.out;
        EXPECT_STREQ(dst, r.out);
        // The length is checked just for accepted edits; a refused one promises nothing about it
        // here.
        if (r.result) {
            EXPECT_EQ(len, short(std::strlen(r.out)));
        }
    }
    char dst[8] = "x";
    EXPECT_EQ(ofa_splice_text(-1, -1, -1, nullptr, dst, 0, 0, nullptr, 8), 0);
}

TEST(OfaRecord, BaseNames) {
    struct Row {
        const char* name;
        const char* base;
    } rows[] = {
        {"/a/b/file.prt", "file"},   {"/a/b/", "b"},         {"/", ""},    {"rel/", "rel"},
        {"//srv/share/dir/", "dir"}, {"//srv", "srv"},       {"C:/", "C"}, {"ofafs:drives", ""},
        {"/////host///C/", "C"},     {"stdio://err", "err"},
    };
    // One record serves all rows, so a parse must leave nothing of the previous name behind.
    // Without a file name the base falls back to the last directory, then to the drive or host:
    // //srv/share/dir/ gives dir, and /////host///C/ gives C rather than host.
    Record r;
    for (const Row& row : rows) {
        ASSERT_EQ(ofa_parse_name(r.f, -1, row.name), 0) << row.name;
        char base[OFA_MAX_NAME];
        EXPECT_EQ(ofa_get_base_name(r.f, base), 0);
        EXPECT_STREQ(base, row.base) << row.name;
    }
    EXPECT_EQ(ofa_get_base_name(r.f, nullptr), 11);
}

TEST(OfaRecord, SpanQueries) {
    Record r;
    ASSERT_EQ(ofa_parse_name(r.f, -1, "/dir/Name.prt"), 0);
    char c = 0;
    EXPECT_EQ(ofa_get_span_first_char(r.f, 3, &c), 0);
    EXPECT_EQ(c, 'N');
    EXPECT_EQ(ofa_get_span_last_char(r.f, 2, &c), 0);
    EXPECT_EQ(c, '/');
    // Component 5, the label, is empty here, and an empty span answers 2 instead of a character.
    EXPECT_EQ(ofa_get_span_first_char(r.f, 5, &c), 2);
    EXPECT_EQ(ofa_get_span_first_char(r.f, 3, nullptr), 0);
    EXPECT_EQ(ofa_compare_span(r.f, 3, "Name", -1), 0);
    // The last argument limits how much of the given text counts: the first 4 characters of Names
    // equal Name. With -1 the whole text counts, so Nam differs from Name.
    EXPECT_EQ(ofa_compare_span(r.f, 3, "Names", 4), 0);
    EXPECT_EQ(ofa_compare_span(r.f, 3, "Nam", -1), 1);
    EXPECT_LT(ofa_compare_span(r.f, 3, "Nbme", -1), 0);
    EXPECT_NE(ofa_compare_span(r.f, 3, "name", -1), 0);
    EXPECT_EQ(ofa_compare_span_nocase(r.f, 3, "NAME", -1), 0);
    char buf[16] = "";
    short len = -1;
    EXPECT_EQ(ofa_append_span(r.f, 3, buf, &len, 16), 0);
    EXPECT_EQ(ofa_append_span_folded(r.f, 3, buf, &len, 16, 1), 0);
    EXPECT_STREQ(buf, "Namename");
    // The buffer holds 8 characters and /dir/ adds 5; 13 plus the terminator exceed the capacity
    // of 12. The append is refused as a whole, with no partial text written.
    EXPECT_EQ(ofa_append_span(r.f, 2, buf, &len, 12), 1); // would not fit
    EXPECT_STREQ(buf, "Namename");
    // Copying starts at the front of the buffer and replaces Namename, where the append calls
    // continue at its end.
    EXPECT_EQ(ofa_copy_span(r.f, 4, buf, 16), 0);
    EXPECT_STREQ(buf, "prt");
    // Success is 1 here, while ofa_append_span reports success as 0, so the two results cannot be
    // tested the same way.
    EXPECT_EQ(ofa_append_text("/x", buf, nullptr), 1);
    EXPECT_STREQ(buf, "prt/x");
}

TEST(OfaRecord, FreeAndDispose) {
    Ofa_file* open = ofa_fopen_name_low("stdio://out", "w", 0);
    ASSERT_NE(open, nullptr);
    // Freeing refuses an open record with 8 and leaves the caller's pointer usable, whereas
    // ofa_dispose closes the record, frees it and sets the pointer to null.
    EXPECT_EQ(ofa_free_orv_file(&open), 8);
    EXPECT_EQ(ofa_is_open(open), 1);
    EXPECT_EQ(ofa_dispose(&open), 0); // closes first
    EXPECT_EQ(open, nullptr);

    Ofa_file* cur = ofa_get_cur_dir();
    ASSERT_NE(cur, nullptr);
    // The current directory's record is shared, so callers can neither free nor rename it; both
    // attempts give 9 and the same record stays in place.
    EXPECT_EQ(ofa_free_orv_file(&cur), 9);
    EXPECT_EQ(ofa_set_name(cur, "/tmp/"), 9);
    EXPECT_EQ(cur, ofa_get_cur_dir());

    Ofa_file* none = nullptr;
    EXPECT_EQ(ofa_free_orv_file(&none), 11);
    EXPECT_EQ(ofa_free_orv_file(nullptr), 11);
    // Disposing of a null record counts as done, unlike freeing one, which gives 11.
    EXPECT_EQ(ofa_dispose(&none), 0);
}

TEST(OfaRecord, ReleasedRecordIsInvalidEverywhere) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    ASSERT_EQ(ofa_parse_name(f, -1, "/dir/a.prt"), 0);
    // Release makes the record invalid but keeps its storage, which is why f can still be passed
    // to the calls below. Queries then give neutral answers, and calls that need a record give 11.
    EXPECT_EQ(ofa_release_orv_file(f), 0);
    EXPECT_EQ(ofa_is_valid(f), 0);
    EXPECT_EQ(ofa_get_obj_type(f), -1);
    EXPECT_EQ(ofa_is_dir(f), 0);
    EXPECT_EQ(ofa_get_span_length(f, 3), 0);
    EXPECT_EQ(ofa_release_orv_file(f), 11);
    char buf[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name(f, buf), 11);
    EXPECT_EQ(ofa_set_name(f, "/x"), 11);
    EXPECT_EQ(ofa_free_orv_file(&f), 11);
    EXPECT_EQ(ofa_dispose(&f), 11);
    // Only recycling makes it a record again.
    EXPECT_EQ(ofa_recycle_orv_file(&f), 11);
    // Initialising the storage makes it a valid record again, so that ofa_free_orv_file accepts
    // it; before this the same call gave 11 and freed nothing.
    ofa_init_record(f);
    EXPECT_EQ(ofa_free_orv_file(&f), 0);
}

TEST(OfaRecord, RecycleClosesAnOpenRecord) {
    Ofa_file* f = ofa_fopen_name_low("stdio://err", "w", 0);
    ASSERT_NE(f, nullptr);
    // Recycling must reuse the same storage, so other pointers to the record stay good.
    Ofa_file* same = f;
    EXPECT_EQ(ofa_recycle_orv_file(&f), 0);
    EXPECT_EQ(f, same);
    EXPECT_EQ(ofa_is_open(f), 0);
    EXPECT_STREQ(f->text, "");
    EXPECT_EQ(f->loc_type, 1);
    EXPECT_EQ(ofa_free_orv_file(&f), 0);
    Ofa_file* fresh = nullptr;
    EXPECT_EQ(ofa_recycle_orv_file(&fresh), 0); // a null record is allocated
    EXPECT_EQ(ofa_is_valid(fresh), 1);
    EXPECT_EQ(ofa_free_orv_file(&fresh), 0);
}

TEST(OfaRecord, CopiesAreClosedAndCarryAttachments) {
    Counted::reset();
    int key = Counted::key();
    Ofa_file* src = ofa_fopen_name_low("stdio://out", "w", 0);
    ASSERT_NE(src, nullptr);
    // The last argument 1 creates the slot if there is none; the lookups further down pass 0 and
    // get null when nothing is attached.
    uintptr_t* slot = ofa_attachment_slot(src, key, 1);
    ASSERT_NE(slot, nullptr);
    *slot = reinterpret_cast<uintptr_t>(new int(42));
    Record dst;
    ASSERT_EQ(ofa_copy_orv_file(src, dst.f), 0);
    EXPECT_EQ(ofa_is_open(dst.f), 0);
    EXPECT_EQ(dst.f->stream, nullptr);
    EXPECT_STREQ(dst.f->text, src->text);
    EXPECT_EQ(Counted::copied, 1);
    EXPECT_EQ(Counted::afterCopies, 1);
    EXPECT_EQ(Counted::lastOwner, dst.f);
    uintptr_t* copy = ofa_attachment_slot(dst.f, key, 0);
    ASSERT_NE(copy, nullptr);
    // Different pointers with the same 42 behind them show that the copy owns a value of its own.
    EXPECT_NE(*copy, *slot);
    EXPECT_EQ(*reinterpret_cast<int*>(*copy), 42);

    // A copy into an open record would lose its stream.
    EXPECT_EQ(ofa_copy_orv_file(dst.f, src), 8);
    // Copying a record onto itself succeeds even though src is still open, which as a target for
    // another record gave 8.
    EXPECT_EQ(ofa_copy_orv_file(src, src), 0);
    EXPECT_EQ(ofa_copy_orv_file(nullptr, dst.f), 11);

    // Renaming drops the attachments of the old name.
    ASSERT_EQ(ofa_set_component(dst.f, 3, "other"), 0);
    // The rename released the copy's integer alone; the one attached to src lives until src is
    // disposed of, which brings the count to 2.
    EXPECT_EQ(Counted::released, 1);
    EXPECT_EQ(ofa_attachment_slot(dst.f, key, 0), nullptr);
    EXPECT_EQ(ofa_dispose(&src), 0);
    EXPECT_EQ(Counted::released, 2);
}

TEST(OfaRecord, LocationCopies) {
    Record a, b;
    ASSERT_EQ(ofa_parse_name(a.f, -1, "//srv/share/dir/x.prt"), 0);
    ASSERT_EQ(ofa_parse_name(b.f, -1, "/local/path/y.asm"), 0);
    // The source comes first. The location covers components 0 to 2 and the location type, so b
    // keeps its own y.asm until ofa_copy_component brings over the name x.
    ASSERT_EQ(ofa_copy_location(a.f, b.f), 0);
    EXPECT_EQ(b.f->loc_type, 4);
    char full[OFA_MAX_NAME];
    ASSERT_EQ(ofa_get_full_name(b.f, full), 0);
    EXPECT_STREQ(full, "//srv/share/dir/y.asm");
    EXPECT_EQ(ofa_copy_component(a.f, b.f, 3), 0);
    ASSERT_EQ(ofa_get_full_name(b.f, full), 0);
    EXPECT_STREQ(full, "//srv/share/dir/x.asm");

    Ofa_file* open = ofa_fopen_name_low("stdio://out", "w", 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(ofa_copy_location(a.f, open), 1);
    EXPECT_EQ(ofa_dispose(&open), 0);
}

TEST(OfaRecord, UniMarkAndVersion) {
    Record r;
    EXPECT_EQ(ofa_set_uni_mark(r.f, 1), 0);
    // The call returns the mark that was set before, hence 0 for the first call and 1 for the
    // second.
    EXPECT_EQ(ofa_set_uni_mark(r.f, 0), 1);
    EXPECT_EQ(ofa_set_uni_mark(nullptr, 1), 0);
    r.f->flags |= OFA_FLAG_LISTED_CASE;
    EXPECT_EQ(ofa_set_version(r.f, -3), 0);
    EXPECT_EQ(r.f->version, -3);
    // Setting a version also clears the listed-case flag; a negative version is stored as given.
    EXPECT_EQ(r.f->flags & OFA_FLAG_LISTED_CASE, 0u);
    EXPECT_EQ(ofa_set_version(nullptr, 1), 11);
}

TEST(OfaRecord, Dump) {
    Record r;
    ASSERT_EQ(ofa_parse_name(r.f, -1, "/////host///C/dir/name.prt.4"), 0);
    ::testing::internal::CaptureStdout();
    ofa_dump(r.f, nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The trailing .4 was parsed as the version, and the empty label gets no line. The text (nil)
    // is how glibc prints a null pointer.
    EXPECT_EQ(out, "The used fields of this file are:\n"
                   "      loc1: host\n"
                   "      loc2: C\n"
                   "      loc3: /dir/\n"
                   "      name: name\n"
                   "       ext: prt\n"
                   "   version:  4\n"
                   "      type: 2\n"
                   "       fid:  -1\n" // the location's description of a closed stream
                   "    stream:  (nil)\n"
                   "End of this file.\n\n");
    ::testing::internal::CaptureStdout();
    ofa_dump(ofa_get_cur_dir(), ofa_get_cur_dir());
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout().rfind("This file represents the Current Directory\n", 0),
        0u);
}

TEST(OfaRecord, LifeTraceAtDebugLevel9998) {
    // The settings are shared by the whole process, so a copy is kept and put back once the trace
    // is captured; later tests would otherwise run at level 9998.
    dbgSettings saved = dbg_settings();
    dbg_settings().level = 9998;
    ::testing::internal::CaptureStdout();
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    ASSERT_EQ(ofa_free_orv_file(&f), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    dbg_settings() = saved;
    EXPECT_NE(out.find("Created new ofa at: "), std::string::npos) << out;
    EXPECT_NE(out.find("Freeing ofa at: "), std::string::npos) << out;
    EXPECT_NE(out.find("allocated ofas"), std::string::npos) << out;
}
