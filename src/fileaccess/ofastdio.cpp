// Location type 8, the standard streams: "stdio://" followed by "in", "out" or "err". The device is
// the text "stdio://" and the stream's name is the record's name. Closing a record lets the
// process's stream go and never closes it.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofaloc_call.h"

#include <cstring>
#include <new>

namespace {

constexpr char kDevice[] = "stdio://";
// Length without the terminator, so it has to change together with kDevice.
constexpr int kDeviceLength = 8;

int32_t claim(Ofa_file* f, void* textArg, void* /*colon*/, void* countArg) {
    const char* text = static_cast<const char*>(textArg);
    auto* count = static_cast<int16_t*>(countArg);
    if (!text || std::strncmp(text, kDevice, kDeviceLength) != 0) return 9;
    const char* rest = text + kDeviceLength;
    if (std::strcmp(rest, "err") != 0 && std::strcmp(rest, "in") != 0 && std::strcmp(rest, "out") != 0)
        return 9;
    if (ofa_set_component_low(f, 1, kDevice, kDeviceLength, 0) != 0) return 9;
    if (count) *count = kDeviceLength;
    return 0;
}

// Appends the device text at *length; a negative *length means the buffer's present text is
// measured first. cap includes the terminator: from an empty buffer the 8 characters need a cap of
// 9, and a cap of 8 returns 1 with the text unchanged.
int32_t locationString(Ofa_file* f, void* b, void* l, int16_t cap) {
    auto* buffer = static_cast<char*>(b);
    auto* length = static_cast<int16_t*>(l);
    if (!ofa_valid(f) || !buffer || !length) return 9;
    if (*length < 0) *length = int16_t(std::strlen(buffer));
    if (*length + kDeviceLength > cap - 1) return 1;
    // The extra byte copies the terminator, which *length does not count.
    std::memcpy(buffer + *length, kDevice, kDeviceLength + 1);
    *length = int16_t(*length + kDeviceLength);
    return 0;
}

int32_t answerZero(Ofa_file*) {
    return 0;
}

// The process stream a record names: its name "in", "out" or "err"; null for another name.
FILE* streamNamed(Ofa_file* f, bool& input) {
    // An invalid record leaves input untouched, and an unknown name leaves it true, so callers
    // must test the returned stream before they use input.
    if (!ofa_valid(f)) return nullptr;
    input = false;
    if (ofa_compare_span(f, OFA_SPAN_NAME, "err", -1) == 0) return stderr;
    if (ofa_compare_span(f, OFA_SPAN_NAME, "out", -1) == 0) return stdout;
    input = true;
    if (ofa_compare_span(f, OFA_SPAN_NAME, "in", -1) == 0) return stdin;
    return nullptr;
}

// Fills the slot with a new Ofa_fs_stream that closeStream later deletes. When memory runs out it
// returns 6 and the slot keeps its old value.
int32_t holdStream(void** slot, FILE* stream) {
    auto* b = new (std::nothrow) Ofa_fs_stream;
    if (!b) return 6;
    b->stream = stream;
    b->standard = true;
    *slot = b;
    return 0;
}

// The input stream reads, the output streams write.
int32_t fopenStream(Ofa_file* f, void** slot, void* nameBuffer, void* modeArg, int32_t, void*, int32_t,
                    int32_t) {
    // Emptied before any check, so the caller finds an empty text after a failure too.
    if (nameBuffer) static_cast<char*>(nameBuffer)[0] = '\0';
    bool input = false;
    FILE* stream = streamNamed(f, input);
    const char* mode = static_cast<const char*>(modeArg);
    if (!stream || !slot || !mode) return 11;
    bool reads = mode[0] == 'r' || mode[0] == 'R';
    // The direction must match the stream: "rb" opens "in" but gets 3 on "out", and a '+' anywhere
    // in the mode is refused because no standard stream is opened for both.
    if (reads != input || std::strchr(mode, '+')) return 3;
    return holdStream(slot, stream);
}

int32_t openStream(Ofa_file* f, void** slot, void* nameBuffer, int32_t flags, int32_t, int32_t) {
    if (nameBuffer) static_cast<char*>(nameBuffer)[0] = '\0';
    bool input = false;
    FILE* stream = streamNamed(f, input);
    if (!stream || !slot) return 11;
    int access = flags & 3;
    // Access bits of 0 mean reading, which "in" requires; "out" and "err" take any nonzero value.
    if (input ? access != 0 : access == 0) return 3;
    return holdStream(slot, stream);
}

int32_t closeStream(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = ofafs_stream_of(slot);
    if (!b) return 9;
    if (b->stream) std::fflush(b->stream); // the process's stream stays open
    delete b;
    *slot = nullptr;
    return 0;
}

// Answers 1 for mode 2 on "out" or "err" and for mode 4 on "in", 0 for any other pairing, and 11
// when the name is no standard stream.
int32_t accessStream(Ofa_file* f, int32_t mode, int32_t) {
    bool input = false;
    if (!streamNamed(f, input)) return 11;
    return (mode == 2 && !input) || (mode == 4 && input) ? 1 : 0;
}

// A listing of at most the one name given as prefix: the slot holds that name until it is read.
int32_t dirOpen(Ofa_file*, void** slot, void*, void* prefix, void*, int32_t) {
    // The slot borrows the caller's pointer without copying, so the prefix text must outlive the
    // first read. A null prefix makes an empty listing.
    if (!slot) return 9;
    *slot = prefix;
    return 0;
}

int32_t dirReadNext(Ofa_file* f, void** slot, void* outArg, void* filterArg, void* context, int32_t) {
    if (!slot || !*slot) return 5;
    const char* name = static_cast<const char*>(*slot);
    *slot = nullptr;
    // The slot is already cleared here, so a name the filter rejects also ends the listing, and
    // the next read returns 5.
    auto filter = reinterpret_cast<Ofa_dir_entry_fn>(filterArg);
    if (filter && filter(f, name, 0, context, 0) != 0) return 5;
    auto* out = static_cast<Ofa_file*>(outArg);
    if (out) {
        if (ofa_copy_orv_file(f, out) != 0) return 5;
        // The copy brings along the extension of f, which must be emptied or it would stay beside
        // the new name.
        if (ofa_set_component_low(out, OFA_SPAN_EXT, "", 0, 1) != 0 ||
            ofa_set_component_low(out, OFA_SPAN_NAME, name, -1, 1) != 0)
            return 5;
        out->obj_type = OFA_TYPE_SPECIAL;
    }
    return 0;
}

// Nothing is freed, since the slot holds only the borrowed prefix.
int32_t dirClose(Ofa_file*, void** slot) {
    if (slot) *slot = nullptr;
    return 0;
}

} // namespace

void ofastdio_register() {
    if (!ofa_loc_register_setup(OfaStdio)) return;
    const int t = OfaStdio;
    // Each code must describe the parameters of its function: registration erases the pointer's
    // type, and the dispatch templates cast it back to the type the caller names.
    ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &claim);
    ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaGetNeutralLocation, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaDirCanOpenSubset, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaIsRemoteMounted, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaLocGetVersioning, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaFopen, PLM_CALL_FLPPIPII, &fopenStream);
    ofa_loc_register(t, OfaOpen, PLM_CALL_FLPIII, &openStream);
    ofa_loc_register(t, OfaCloseFile, PLM_CALL_FL, &closeStream);
    ofa_loc_register(t, OfaAccess, PLM_CALL_FII, &accessStream);
    ofa_loc_register(t, OfaDirOpen, PLM_CALL_FLPPPI, &dirOpen);
    ofa_loc_register(t, OfaDirReadNext, PLM_CALL_FLPPPI, &dirReadNext);
    ofa_loc_register(t, OfaDirClose, PLM_CALL_FL, &dirClose);
    // The stream methods are those of the standard file system.
    for (int m : {OfaFgetc, OfaReadFile, OfaFgets, OfaWriteFile, OfaFputs, OfaCopyThruCookie, OfaFlushFile})
        ofa_loc_type_inherit_method(t, OfaStdFilesystem, m);
    ofa_loc_register_setup(0);
}
