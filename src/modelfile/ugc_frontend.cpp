// The reader's front end: the header and its checks, files with CR LF line ends, whole-file
// unpacking into temporary copies, and the end of the work on a file.
#include "vbase/modelfile/ugc_frontend.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host.h"
#include "modelfile/ugc_portion_internal.h"
#include "modelfile/ugc_struct_internal.h"
#include "modelfile/ugc_toc_impl.h"
#include "platform/env.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/fileaccess/obj_type.h"
#include "vbase/modelfile/lzw.h"
#include "vbase/modelfile/msg.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/wstostr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Types whose table of contents ugc_get_header_low leaves unloaded, whatever the tag control says;
// noTocType does the lookup.
constexpr int kNoTocTypes[] = {7, 15, 20, 25, 36, 37, 38, 39, 42, 45, 46, 55, 57};
constexpr int kFirstLineTypes[] = {1, 2, 50, 51};
// Both ends belong to the range: versions 165 and 707 still have their first line read, 164 and
// 708 do not.
constexpr int kFirstLineFrom = 165, kFirstLineTo = 707;
constexpr int kWholeFileVersion = 1066; // older files may be packed whole whatever their type
constexpr int kTocOnOpenVersion = 956;
constexpr int kMemoryMappedVariant = 2;
// 131,072 bytes, the unit of the whole-file reads and writes below; it fits the int counts that
// the record calls take.
constexpr int64_t kBlock = 0x20000;
constexpr int64_t kUnpackArea = 0x180000;
// These three sizes shrink the context's buffer for a short look at the file, so a check of a few
// lines does not read a full buffer. Each use is paired with ugc_temp_restore_buffer_size.
constexpr int64_t kFirstLineBuffer = 4096;
constexpr int64_t kCompressionCheckBuffer = 512;
constexpr int64_t kDosCheckBuffer = 256;
constexpr int kSpecialType = -6;
// Floor and ceiling meet the ratio at packed sizes of 1 MiB and 16 MiB: between these the ratio
// decides, outside them the fixed bounds do.
constexpr int64_t kUnpackFloor = int64_t{256} << 20;
constexpr int64_t kUnpackCeiling = int64_t{4} << 30;
constexpr int64_t kUnpackRatio = 256;

bool among(int v, const int* list, size_t n) {
    return std::find(list, list + n, v) != list + n;
}

bool noTocType(int type) {
    return among(type, kNoTocTypes, sizeof kNoTocTypes / sizeof kNoTocTypes[0]);
}

// The header reader's messages go to the context's error text of the calling thread.
thread_local ugc_file* t_headerContext = nullptr;

// The callback receives nothing but the text, so the context comes from t_headerContext, which
// readHeader sets just around its call. Thread-local storage keeps header reads on different
// threads apart; outside a read the pointer is null and the message is dropped.
void headerSink(const char* text) {
    if (!t_headerContext || !text) return;
    std::strncpy(t_headerContext->errorText, text, sizeof t_headerContext->errorText - 1);
    dbg_info_message("ugc_get_header", "%s", text);
}

// A result of 0 means that no header was read, above 0 a usable one, and below 0 a header that
// names another file. The header text is an own copy, because the pointer the reader hands back
// may lead into readHeader's local line.
struct HeaderRead {
    int result = 0;
    char type[UGC_HEADER_WORD] = {};
    std::string header;
};

// Reads the header through the record from the buffer's file offset.
HeaderRead readHeader(ugc_file* f, wchar_t* text, const char* prefix) {
    HeaderRead h;
    char line[UGC_HEADER_SIZE];
    const char* header = nullptr;
    int form = 0, version = 0, cr = 0;
    wchar_t name[UGC_HEADER_WORD] = {};
    t_headerContext = f;
    h.result =
        ugc_read_header_file(f->displayName ? f->displayName : L"", f->record, UGC_HEADER_SIZE, line, &header,
                             h.type, &form, name, UGC_HEADER_WORD, &version, headerSink, prefix, &cr);
    t_headerContext = nullptr;
    if (text) std::wmemcpy(text, name, UGC_HEADER_WORD);
    if (cr) f->flags |= UGC_FLAG_BANNER_CLASSIFIED | UGC_FLAG_CRLF;
    if (header) {
        h.header = header;
        // The count takes in the newline, or the terminating 0 when there is none: "abc" gives 3 +
        // 1 = 4. The cap of one less than the array leaves room for the 0 stored after the copy.
        const size_t n = std::min(std::strcspn(header, "\n") + 1, sizeof f->line - 1);
        std::memcpy(f->line, header, n);
        f->line[n] = '\0';
    }
    // A failed read leaves the version of the context as it was.
    if (h.result != 0) f->version = version;
    return h;
}

using UnloadPmetaFn = intptr_t (*)(void*, int32_t*, int32_t*, intptr_t, intptr_t, intptr_t, intptr_t,
                                   intptr_t, wchar_t*, intptr_t);
using CorrectFn = int (*)(int*);

template <typename Fn> Fn host(const char* name) {
    return orv_is_bound(name) ? reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(orv_call(name)))
                              : nullptr;
}

// Completes the pmeta info record through the host, when it supplies unload_pmeta.
void completeInfo(void* pmetaArgument, ugc_header_answer* info) {
    *info = ugc_header_answer{};
    // The record was emptied first, so without the host function or a handle the post function
    // still gets a defined, empty answer. The argument points to the handle and is not the handle
    // itself.
    UnloadPmetaFn unload = ugc_host_function<UnloadPmetaFn>("unload_pmeta");
    void* handle = pmetaArgument ? *static_cast<void**>(pmetaArgument) : nullptr;
    if (!unload || !handle) return;
    int32_t first = 0, last = 0;
    wchar_t text[UGC_HEADER_WORD] = {};
    unload(handle, &first, &last, 0, 0, 0, 0, 0, text, 0);
    ugc_header_answer_set_first(info, first);
    ugc_header_answer_set_last(info, last);
}

// Runs the post function: false when it set an error.
bool runPost(ugc_file* f, ugc_post_fn post, ugc_header_answer* info, void* pmetaArgument) {
    if (!post) return true;
    // An error that stood before the call is not blamed on the post function: with f->error
    // already nonzero the result is true whatever the function does.
    const int before = f->error;
    post(f, info, f->version, pmetaArgument);
    if (before == 0 && f->error != 0) {
        dbg_err_crash("ugc_get_header", "error in post_func");
        return false;
    }
    return true;
}

// The largest unpacked copy of a packed file of the given size.
int64_t unpackLimit(int64_t packed) {
    // A positive number in the environment replaces the computed limit and is not clamped. Text
    // that does not start with a number, zero and negative values fall through to the computed
    // one.
    if (const char* v = vbp::EnvGet("UGC_UNPACK_LIMIT")) {
        char* end = nullptr;
        const long long n = std::strtoll(v, &end, 10);
        if (end != v && n > 0) return n;
    }
    // For example, 100,000 packed bytes give 25,600,000, which is raised to 268,435,456; 4 MiB
    // give 1 GiB; 100 MiB are held at 4 GiB.
    return std::clamp(packed * kUnpackRatio, kUnpackFloor, kUnpackCeiling);
}

// A temporary record of the type, made exclusively and opened for writing and reading; null when
// it cannot be had.
Ofa_file* temporaryRecord(int type) {
    // The caller owns the record and ends it with dropTemporary, or hands it to the context
    // through switchToCopy. On failure nothing is left for the caller to release.
    const ugc_record_io& io = ugc_rio();
    Ofa_file* r = nullptr;
    if (io.alloc_orv_file(&r) != 0 || !r) return nullptr;
    if (io.make_temp_name(r, type) != 0 || io.fopen(r, 0, "wb+") != 0) {
        io.delete_file(r, 0);
        io.free_orv_file(&r);
        return nullptr;
    }
    return r;
}

void dropTemporary(Ofa_file** r) {
    if (!*r) return;
    const ugc_record_io& io = ugc_rio();
    // The order matters: the stream is closed before its file is deleted, and the record goes last
    // because both calls need it.
    io.close(*r);
    io.delete_file(*r, 0);
    io.dispose(r);
}

// Makes the context work on a copy, keeping its record as the previous one.
void switchToCopy(ugc_file* f, Ofa_file* copy) {
    // The thread must end before the stream closes and the record changes under it.
    ugc_stop_read_ahead(f);
    ugc_rio().close(f->record);
    if (f->copyRecord) {
        // A copy of a copy: the first copy is no longer needed.
        Ofa_file* old = f->copyRecord;
        ugc_rio().delete_file(old, 0);
        ugc_rio().dispose(&old);
    } else {
        // The original record is remembered on the first switch alone. When CR LF correction is
        // followed by unpacking, the second switch deletes the first copy and previousRecord still
        // names the original, which releaseAll puts back.
        f->previousRecord = f->record;
    }
    f->copyRecord = copy;
    f->record = copy;
    // Offset and buffered bytes belong to the old stream; kept, they would be taken for data of
    // the copy.
    f->offset = 0;
    ugc_empty_buffer(f);
}

bool writeAll(Ofa_file* r, const unsigned char* bytes, int64_t n) {
    for (int64_t at = 0; at < n;) {
        // 300,000 bytes go out as 131,072, 131,072 and 37,856. A count of zero writes nothing and
        // succeeds, which the unpacking relies on when a step yields no output.
        const int k = static_cast<int>(std::min<int64_t>(n - at, kBlock));
        if (ugc_rio().write_file(r, k, bytes + at) != 0) return false;
        at += k;
    }
    return true;
}

// Releases everything the context holds; with close, the record's stream is closed too.
int releaseAll(ugc_file* f, bool close) {
    ugc_stop_read_ahead(f);
    // This result is the one returned to the caller; the steps after it do not change it.
    const int result = ugc_free_toc_struct(f);
    const ugc_record_io& io = ugc_rio();
    if (f->mainRecordSaved) ugc_free_external_tag_file(f);
    if (f->secondaryRecord) io.dispose(&f->secondaryRecord);
    if (close && f->record) io.close(f->record);
    if (close) f->openMode[0] = '\0';
    if (f->copyRecord) {
        io.close(f->copyRecord);
        io.delete_file(f->copyRecord, 0);
        // The copy's record is disposed of just below, so the context goes back to the original.
        // Clearing previousRecord keeps ugc_close_input from disposing of the same record twice.
        if (f->record == f->copyRecord) {
            f->record = f->previousRecord;
            f->previousRecord = nullptr;
        }
        io.dispose(&f->copyRecord);
    }
    if (f->scratchRecord) dropTemporary(&f->scratchRecord);
    if (f->savedUserData) dropTemporary(&f->savedUserData);
    delete f->bin;
    f->bin = nullptr;
    delete f->text;
    f->text = nullptr;
    memmgr_freemem_ptr(&f->displayName);
    memmgr_freemem_ptr(&f->firstLine);
    memmgr_freemem_ptr(&f->modScratch);
    ugc_free_key_table(f);
    ugc_free_coding_state(f);
    std::memset(f->portionName, 0, sizeof f->portionName);
    if (f->paused) dbg_info_message("ugc_free", "file is paused");
    return result;
}

} // namespace

// The steps run in a fixed order: read and parse the header, replace a CR LF file by a corrected
// copy, check type and compatibility, fetch the first line, unpack a packed file, then run the
// post function and load the table of contents. The later steps read through f->record, so they
// work on whichever copy the earlier ones put there. With close set, a failure after the first
// argument checks also destroys the context.
int ugc_get_header_low(ugc_file* context, int expected_type, int* language, void* pmeta_argument,
                       ugc_post_fn post, wchar_t* text, int* subtype, int check_compression,
                       int header_in_buffer, int* second, bool close) {
    static const char* const kName = "ugc_get_header";
    ugc_file* f = ugc_valid(context);
    if (language) *language = -1;
    if (!f || !f->record || !f->buf) return 0;
    if (text) text[0] = L'\0';
    const ugc_record_io& io = ugc_rio();
    std::string inBuffer;
    if (header_in_buffer) { // 1
        // The text must be shorter than UGC_HEADER_SIZE, the size of the line that readHeader
        // works with. It is copied out here because the buffer is emptied before the header is
        // parsed.
        if (f->count >= UGC_HEADER_SIZE) {
            dbg_err_crash(kName, "line too long");
            if (close) ugc_close_input(f);
            return 0;
        }
        inBuffer.assign(reinterpret_cast<const char*>(f->buf), static_cast<size_t>(f->count));
    }
    ugc_stop_read_ahead(f);
    ugc_empty_buffer(f);
    f->offset = 0;
    f->lookLevel = -1;
    // When the header came in the buffer, the stream is not moved, neither here nor after the
    // read.
    if (!header_in_buffer && !f->memoryMapped) io.set_file_position(f->record, 0);
    HeaderRead h = readHeader(f, text, header_in_buffer ? inBuffer.c_str() : nullptr); // 2
    // Just 0 ends the call here; a negative result goes on, so that the context's fields are
    // filled, and is turned into a false answer at the end.
    if (h.result == 0) {
        if (close) ugc_close_input(f);
        return 0;
    }
    if (!header_in_buffer) io.set_file_position(f->record, 0);
    char first[UGC_HEADER_WORD], type[UGC_HEADER_WORD]; // 3
    int form = 0, version = 0, compat = -1, lang = -1, realForm = 0, variant = 0, secondNumber = -1;
    long banner = -1;
    int32_t extra[4] = {};
    // The count tells how far the parsed fields can be relied on. With 5, compatibility number and
    // language are taken, realForm becomes 0 and headerVariant keeps its earlier value; with 3,
    // the compatibility number counts as unknown too.
    const int count =
        ugc_load_header_pmeta(h.header.c_str(), first, &form, type, &version, &compat, &lang, &realForm,
                              &variant, &banner, pmeta_argument, extra, &secondNumber);
    if (banner > 0) f->bannerPosition = banner;
    f->secondNumber = secondNumber;
    f->pmetaExtra = extra[0];
    f->flags |= UGC_FLAG_HEADER_READ;
    if (count < 4) compat = -1;
    if (second) *second = secondNumber;
    // The subtype is the part after the last slash, an empty name when there is none, while the
    // type lookup gets the whole word.
    const char* slash = std::strrchr(type, '/'); // 4
    if (subtype) *subtype = ugc_subtype_from_name(slash ? slash + 1 : "");
    // Without a lookup the code is the expected value itself, so the comparison of the two below
    // cannot fail on a difference.
    int code = expected_type == UGC_EXPECT_NO_LOOKUP ? UGC_EXPECT_NO_LOOKUP : ugc_type_from_name(type);
    f->objectType = code;
    if (expected_type != UGC_EXPECT_HEADER_ONLY) { // 5
        bool dos = (f->flags & UGC_FLAG_CRLF) != 0;
        // The header read may already have found CR LF; the check comes first in the expression so
        // that it runs either way, and the earlier finding is kept.
        if (io.ugc_tag_control(f->record, nullptr, 0) == 0) dos = ugc_check_dos_file(f) != 0 || dos;
        if (dos) {
            if (!ugc_correct_dos_file(f)) {
                if (close) ugc_close_input(f);
                return 0;
            }
            // ugc_correct_dos_file leaves its copy closed, so it is opened here before the header
            // is read again. The values parsed above, such as type, compatibility number and
            // language, stay those of the first read.
            io.fopen(f->record, 1, "rb");
            std::strcpy(f->openMode, "rb");
            h = readHeader(f, text, nullptr);
            if (h.result == 0) {
                if (close) ugc_close_input(f);
                return 0;
            }
            io.set_file_position(f->record, 0);
        }
        if (expected_type != UGC_EXPECT_ANY) {
            if (code == 0 || code != expected_type) {
                if (close) ugc_close_input(f);
                return 0;
            }
            const int longTerm = get_long_term_comp_num_in(code);
            // An unknown number is set equal to the supported one and so passes. With 7 supported,
            // a file with 7 is accepted and one with 8 is too new.
            if (compat < 0) compat = longTerm;
            if (compat > longTerm) {
                f->error = UGC_TOO_NEW;
                // The options decide just whether the user sees a message; the file is refused in
                // both cases.
                if (dbmsop_retr_can_retr_too_new(f->options))
                    dbmsop_retr_suppress_too_new_msg(f->options);
                else
                    msg_display(UGC_MSG_TOO_NEW, f->displayName ? f->displayName : L"");
                if (close) ugc_close_input(f);
                return 0;
            }
        }
    }
    if (language) *language = count >= 5 && lang_id_is_known(lang) ? lang : -1; // 6
    f->realForm = count >= 6 ? realForm : 0;
    if (count >= 7) f->headerVariant = variant;
    // A header that names another file (a negative read) is not a file to use: the call answers
    // false, and like every false answer it leaves the input closed, so the context is not lost.
    const bool positive = h.result > 0;
    auto answer = [&]() -> int {
        if (positive) return 1;
        if (close) ugc_close_input(f);
        return 0;
    };
    // This variant ends here: no first line, no check for packed data and no table of contents.
    if (f->headerVariant == kMemoryMappedVariant) { // 7
        ugc_header_answer info;
        completeInfo(pmeta_argument, &info);
        if (!runPost(f, post, &info, pmeta_argument)) {
            if (close) ugc_close_input(f);
            return 0;
        }
        return answer();
    }
    memmgr_freemem_ptr(&f->firstLine); // 8
    const bool firstLineType =
        among(code, kFirstLineTypes, sizeof kFirstLineTypes / sizeof kFirstLineTypes[0]) &&
        f->version >= kFirstLineFrom && f->version <= kFirstLineTo;
    // This text stays when the type or version has no first line, or when no line without a
    // leading # is found.
    std::wstring firstLine = L"NULL";
    if (firstLineType) {
        int changed = 0;
        int64_t previous = 0;
        ugc_limit_buffer_size(f, kFirstLineBuffer, &changed, &previous);
        // The bound of 1,048,576 lines ends the search even if the reads keep delivering # lines;
        // a length of 0 ends it at the end of the data.
        for (int guard = 0; guard < 1 << 20; ++guard) {
            int eof = 0, length = 0;
            ugc_bgets(f, &eof, &length);
            if (length == 0) break;
            if (f->line[0] != '#') {
                std::string line(f->line, static_cast<size_t>(length));
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                std::vector<wchar_t> wide(line.size() + 1);
                strtows(wide.data(), line.c_str());
                firstLine = wide.data();
                break;
            }
        }
        ugc_temp_restore_buffer_size(f, kFirstLineBuffer, changed, previous);
    }
    f->firstLine =
        static_cast<wchar_t*>(memmgr_getmem_set(f->pool, (firstLine.size() + 1) * sizeof(wchar_t)));
    if (f->firstLine) std::wmemcpy(f->firstLine, firstLine.c_str(), firstLine.size() + 1);
    // A table type is checked up to version 1065 and skipped from 1066 on; other types are checked
    // at every version.
    if (check_compression && (!ugc_is_table_type(code) || f->version < kWholeFileVersion)) { // 9
        long kept = 0;
        ugc_tell(f, &kept);
        int changed = 0;
        int64_t previous = 0;
        ugc_limit_buffer_size(f, kCompressionCheckBuffer, &changed, &previous);
        char line[UGC_LINE_SIZE] = {};
        bool packed = false;
        long after = 0;
        if (go_to_ugc_banner_low(f, line, 0) == 0) {
            int eof = 0, length = 0;
            ugc_bgets(f, &eof, &length);
            ugc_check_record_banner_dossed(f, f->line);
            // The position right after the banner line must be taken before the two bytes are
            // read: it is the number of plain bytes, and the decoder has to receive those two
            // bytes as well.
            ugc_tell(f, &after);
            unsigned char magic[2] = {};
            packed = ugc_read_bytes(f, magic, 2, 1) == 2 && magic[0] == 0x1F && magic[1] == 0x9D;
        }
        ugc_temp_restore_buffer_size(f, kCompressionCheckBuffer, changed, previous);
        if (packed) {
            ugc_set_position(f, 0);
            if (!ugc_decompress_to_copy(f, after, code)) {
                if (close) ugc_close_input(f);
                return 0;
            }
            // The remembered position belongs to the packed file and means nothing in the copy, so
            // reading starts at its beginning.
            kept = 0;
        }
        ugc_set_position(f, kept);
    }
    const bool tocType = !noTocType(code) && f->headerVariant != kMemoryMappedVariant;
    const bool tagControl = ugc_get_tag_control(f, nullptr, 0) != 0;
    if (!post) { // 10
        if (tagControl && tocType) {
            f->flags |= UGC_FLAG_TOC_AT_OPEN;
            ugc_load_toc(f);
            f->flags &= ~static_cast<uint32_t>(UGC_FLAG_TOC_AT_OPEN);
        }
        return answer();
    }
    ugc_header_answer info; // 11
    completeInfo(pmeta_argument, &info);
    // The flag is set before the post function runs, which can clear it to put off the loading;
    // its state afterwards decides.
    if (tagControl && tocType) f->flags |= UGC_FLAG_TOC_AT_OPEN;
    if (!runPost(f, post, &info, pmeta_argument)) {
        if (close) ugc_close_input(f);
        return 0;
    }
    if (expected_type != UGC_EXPECT_HEADER_ONLY && expected_type != UGC_EXPECT_ANY && tocType) {
        if (f->flags & UGC_FLAG_TOC_AT_OPEN) {
            ugc_load_toc(f);
        } else if (f->version >= kTocOnOpenVersion) {
            // With the flag cleared by the post function, a file of version 956 or later is just
            // positioned at its first entry; one of version 955 is left where it stands.
            ugc_go_to_first_entry(f);
            f->flags &= ~static_cast<uint32_t>(UGC_FLAG_TOC_AT_OPEN);
            return answer();
        }
    }
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_TOC_AT_OPEN);
    return answer();
}

// Unlike ugc_free this does not ask for the current record to be closed and keeps the tag, so the
// context stays valid with its record and buffer.
void ugc_release_context(ugc_file* f) {
    releaseAll(f, false);
}

extern "C" {

// The cleared tag makes ugc_valid refuse the context from now on. The structure, its record and
// its buffer still exist; ugc_close_input releases them.
int ugc_free(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    const int result = releaseAll(f, true);
    f->tag = 0;
    return result;
}

// Ends the context for good: the caller's pointer is dead afterwards. Null is accepted silently, a
// wrong tag is reported. The result is UGC_FAILURE when releasing the table of contents gave 0.
int ugc_close_input(ugc_file* context) {
    if (!context) return 0;
    ugc_file* f = ugc_valid(context);
    if (!f) {
        dbg_err_crash("ugc_close_input", "invalid file");
        return 0;
    }
    ugc_free_coding_state(f);
    for (ugc_field_row*& block : f->fieldNames)
        if (block) memmgr_freemem_ptr(&block);
    const int freed = ugc_free(f);
    const ugc_record_io& io = ugc_rio();
    // From here on f is used directly, because ugc_free has cleared the tag and ugc_valid would
    // give null.
    if (f->record) io.dispose(&f->record);
    for (Ofa_file*& r : f->auxRecords)
        if (r) io.dispose(&r);
    if (f->previousRecord) io.dispose(&f->previousRecord);
    memmgr_freemem_ptr(&f->buf);
    memmgr_freemem_ptr(&f->namePrefix);
    f->shell = 0;
    delete f;
    return freed == 0 ? UGC_FAILURE : 0;
}

// The answer is worked out once and kept in the two flags; later calls return it without reading.
// Buffer size and file position are put back, so the check can run in the middle of other reading.
int ugc_check_dos_file(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return 0;
    if (f->flags & UGC_FLAG_BANNER_CLASSIFIED) return (f->flags & UGC_FLAG_CRLF) ? 1 : 0;
    long kept = 0;
    ugc_tell(f, &kept);
    int changed = 0;
    int64_t previous = 0;
    ugc_limit_buffer_size(f, kDosCheckBuffer, &changed, &previous);
    bool dos = false;
    if (ugc_set_position(f, 0)) {
        int eof = 0, length = 0;
        ugc_bgets(f, &eof, &length);
        // For "ab\r\n" the length is 4 and the places 2 and 3 are compared. If the first line does
        // not show CR LF, the banner line is tested as well.
        dos = length >= 2 && f->line[length - 2] == '\r' && f->line[length - 1] == '\n';
        if (!dos) {
            char banner[UGC_LINE_SIZE] = {};
            if (go_to_ugc_banner_low(f, banner, 1) == 0) dos = ugc_check_record_banner_dossed(f, banner) != 0;
        }
    }
    ugc_temp_restore_buffer_size(f, kDosCheckBuffer, changed, previous);
    ugc_set_position(f, kept);
    f->flags |= UGC_FLAG_BANNER_CLASSIFIED;
    if (dos)
        f->flags |= UGC_FLAG_CRLF;
    else
        f->flags &= ~static_cast<uint32_t>(UGC_FLAG_CRLF);
    return dos ? 1 : 0;
}

// The file itself is not changed: the corrected bytes go to a temporary copy that the context then
// works on. This needs both handle_errors_stripping and a host function that succeeds and grants
// permission. A 0 leaves the context on its old record.
int ugc_correct_dos_file(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    if (!handle_errors_stripping()) return 0;
    CorrectFn correct = ugc_host_function<CorrectFn>("correctfile_main");
    int permission = 0;
    if (!correct || correct(&permission) != 0 || !permission) return 0;
    const ugc_record_io& io = ugc_rio();
    Ofa_file* copy = temporaryRecord(io.get_obj_type(f->record));
    if (!copy) return 0;
    // The whole file, CR LF turned into LF.
    bool ok = io.set_file_position(f->record, 0) == 0;
    std::vector<unsigned char> in(static_cast<size_t>(kBlock));
    std::vector<unsigned char> out;
    bool cr = false;
    while (ok) {
        int n = 0;
        const int status = io.read_file(f->record, static_cast<int>(kBlock), &n, in.data());
        // Status 5 is accepted like 0; the byte count then decides whether there is more to copy.
        if (status != 0 && status != 5) ok = false;
        if (!ok || n <= 0) break;
        out.clear();
        for (int i = 0; i < n; ++i) {
            const unsigned char c = in[static_cast<size_t>(i)];
            // A CR is held back until the next byte is known and dropped just before LF:
            // "a\r\r\nb" becomes "a\r\nb". Since cr lives outside the read loop, a pair split
            // between two blocks is joined too.
            if (cr && c != '\n') out.push_back('\r');
            cr = c == '\r';
            if (!cr) out.push_back(c);
        }
        ok = writeAll(copy, out.data(), static_cast<int64_t>(out.size()));
    }
    // A CR as the last byte of the file is still held back here and has no LF after it, so it is
    // written.
    if (ok && cr) ok = writeAll(copy, reinterpret_cast<const unsigned char*>("\r"), 1);
    // Flushing before the close brings out a late write error while the copy can still be dropped
    // and the old record kept.
    if (!ok || io.flush_file(copy) != 0) {
        dropTemporary(&copy);
        return 0;
    }
    io.close(copy);
    switchToCopy(f, copy);
    f->flags |= UGC_FLAG_BANNER_CLASSIFIED;
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_CRLF);
    return 1;
}

// Copies the first plain_bytes bytes unchanged, decodes the rest into the same temporary file and
// switches the context to it. The copy stays open at position 0, so the caller can read on without
// opening it.
int ugc_decompress_to_copy(ugc_file* context, int64_t plain_bytes, int type) {
    static const char* const kName = "ugc_decompress_to_copy";
    ugc_file* f = ugc_valid(context);
    if (!f || plain_bytes < 0) return 0;
    const ugc_record_io& io = ugc_rio();
    int objType = ugc_code_from_type(type);
    // A type without an object type falls back on the file's extension: the text after the last
    // dot, or the whole text without one. If that is empty or unknown too, kSpecialType is used.
    if (objType < 0) {
        char ext[OFA_MAX_NAME + 1] = {};
        io.get_file_name(f->record, 16, ext);
        const char* dot = std::strrchr(ext, '.');
        objType = ext[0] ? obj_type_from_extension(dot ? dot + 1 : ext) : -2;
        if (objType < 0) objType = kSpecialType;
    }
    Ofa_file* copy = temporaryRecord(objType);
    if (!copy) return 0;
    long size = 0;
    io.get_file_size(f->record, &size);
    const int64_t limit = unpackLimit(size);
    ugc_portion_state_init(f, 1);
    ugc_portion_state* p = f->portion;
    unsigned char* block =
        static_cast<unsigned char*>(memmgr_getmem_internal(f->pool, static_cast<size_t>(kBlock), 1));
    unsigned char* area =
        static_cast<unsigned char*>(memmgr_getmem_internal(f->pool, static_cast<size_t>(kUnpackArea), 1));
    bool ok = block && area && p && p->table && io.set_file_position(f->record, 0) == 0;
    int64_t left = plain_bytes;
    while (ok && left > 0) {
        int n = 0;
        const int status = io.read_file(f->record, static_cast<int>(std::min(left, kBlock)), &n, block);
        // A read that delivers nothing before the plain bytes are complete is a failure, not an
        // end of file.
        ok = (status == 0 || status == 5) && n > 0 && writeAll(copy, block, n);
        left -= n;
    }
    unlzw_state* state = nullptr;
    unsigned char* strings = nullptr;
    // Starts with the plain part, so the limit holds for the whole copy and not just for the
    // decoded bytes.
    int64_t written = plain_bytes;
    while (ok) {
        int n = 0;
        const int status = io.read_file(f->record, static_cast<int>(kBlock), &n, block);
        if (status != 0 && status != 5) ok = false;
        if (!ok || n <= 0) break;
        // Decoded in steps, so that no step makes more than the area's worth at once.
        for (int at = 0; ok && at < n;) {
            const int step = std::min(n - at, 256);
            // The area goes in by address because the decoder may replace it by a larger one; the
            // current pointer is the one written from and freed at the end.
            const int64_t m = uncompress_buffer(block + at, step, &area, &state, p->table, &strings,
                                                lzw_mem_size, lzw_mem_grow, nullptr);
            at += step;
            written += std::max<int64_t>(m, 0);
            // The limit is tested before the write, so a step that would pass it adds nothing to
            // the copy.
            ok = m >= 0 && written <= limit && writeAll(copy, area, m);
        }
    }
    if (ok) {
        // The close can still yield output, which belongs to the copy and counts towards the
        // limit.
        const int64_t m =
            uncompress_close(&area, &state, p->table, &strings, lzw_mem_size, lzw_mem_grow, nullptr);
        written += std::max<int64_t>(m, 0);
        ok = m >= 0 && written <= limit && writeAll(copy, area, m);
    } else {
        // The close runs after a failure as well, since nothing else here releases the decoder's
        // state and strings; its output is ignored.
        uncompress_close(&area, &state, p->table, &strings, lzw_mem_size, lzw_mem_grow, nullptr);
        if (written > limit)
            dbg_err_crash(kName, "unpacked copy beyond %lld bytes", static_cast<long long>(limit));
    }
    memmgr_freemem(block);
    memmgr_freemem(area);
    if (!ok || io.flush_file(copy) != 0) {
        dropTemporary(&copy);
        return 0;
    }
    switchToCopy(f, copy);
    f->flags &= ~static_cast<uint32_t>(0x8);
    f->flags |= 0x2;
    f->codingOn = 0;
    io.set_file_position(copy, 0);
    return 1;
}

int ugc_get_header(ugc_file* context, int expected_type, int* language, void* pmeta_argument,
                   ugc_post_fn post, wchar_t* text, int* subtype, int check_compression, int header_in_buffer,
                   int* second) {
    return ugc_get_header_low(context, expected_type, language, pmeta_argument, post, text, subtype,
                              check_compression, header_in_buffer, second, true);
}

// The text belongs to the context: the next header read or the release of the context frees it, so
// a caller that needs it longer must copy it.
const wchar_t* ugc_get_first_line(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f && f->firstLine ? f->firstLine : L"NULL";
}

void ugc_set_paused(ugc_file* context, int paused) {
    if (ugc_file* f = ugc_valid(context)) f->paused = paused ? 1 : 0;
}

void ugc_set_write_version(ugc_file* context, int version) {
    if (ugc_file* f = ugc_valid(context)) f->writeVersion = version;
}

// Just the pointer is kept, so the options must live as long as the context uses them.
void ugc_set_options(ugc_file* context, DbmsOp_Info* options) {
    if (ugc_file* f = ugc_valid(context)) f->options = options;
}

} // extern "C"
