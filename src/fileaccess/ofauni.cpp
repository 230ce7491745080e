// Location type 2, UniFilesystem: file records on the locations of the uniform file layer. This file
// holds the type's registration, the uniform layer's handle attached to each record, the texts
// converted between the program's character set and the locale's, the claim of names and the
// location texts; the files, the directories and the browsing methods are beside it.
//
// A record keeps the three texts the uniform layer splits a path into: an empty first text, the
// location ("mem") and the directory ("//a/b/"). Its location text is "mem://a/b/", and every method
// hands the uniform layer the record's name built from it.
#include "fileaccess/ofauni_hooks.h"
#include "fileaccess/ofauni_internal.h"
#include "toolkit/btkLocaleText.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/fileaccess/ofauni.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/unifiles/uniDirCache.h"

#include <atomic>
#include <cstring>

namespace {

// ---- the handle attachment --------------------------------------------------------------------------

int g_handleKey = -1;

// The attachment's callbacks take the value as a word; the uniform layer's take its record.
void releaseHandle(uintptr_t value) {
    uni_handle_on_release(reinterpret_cast<uniAppInfo*>(value));
}

void copyHandle(uintptr_t source, uintptr_t* destination) {
    uniAppInfo* copy = nullptr;
    uni_handle_on_copy(reinterpret_cast<uniAppInfo*>(source), &copy);
    *destination = reinterpret_cast<uintptr_t>(copy);
}

int handleKey() {
    key_attach_register_once(releaseHandle, copyHandle, nullptr, &g_handleKey);
    return g_handleKey;
}

uniAppInfo* attachedHandle(Ofa_file* f) {
    if (g_handleKey < 0) return nullptr;
    uintptr_t* slot = ofa_attachment_slot(f, g_handleKey, 0);
    return slot ? reinterpret_cast<uniAppInfo*>(*slot) : nullptr;
}

// Attaches the handle in place of one attached before: false, with the handle released, when no
// attachment can be had.
bool attach(Ofa_file* f, uniAppInfo* handle) {
    int key = handleKey();
    uintptr_t* slot = key >= 0 ? ofa_attachment_slot(f, key, 1) : nullptr;
    if (!slot) {
        uni_handle_on_release(handle);
        return false;
    }
    if (*slot && *slot != reinterpret_cast<uintptr_t>(handle)) releaseHandle(*slot);
    *slot = reinterpret_cast<uintptr_t>(handle);
    return true;
}

// ---- location parts -----------------------------------------------------------------------------------

struct PartsTarget {
    Ofa_file* file;
    bool stored;
};

// Stores the three texts the uniform layer reports as the record's location parts 0, 1 and 2. An
// absent text leaves its part alone, one that does not convert empties it; the parts are emptied
// before any is set, so that only the final text has to fit the record.
void storeParts(void* arg, char* first, char* location, char* rest) {
    auto* target = static_cast<PartsTarget*>(arg);
    const char* texts[3] = {first, location, rest};
    UnifsText converted[3];
    for (int i = 0; i < 3; ++i) {
        if (!texts[i]) continue;
        if (!converted[i].FromLocale(texts[i])) converted[i].ToLocale("");
        ofa_set_component_low(target->file, i, "", 0, 0);
    }
    for (int i = 0; i < 3; ++i)
        if (texts[i] && ofa_set_component_low(target->file, i, converted[i].Get(), -1, 0) != 0)
            target->stored = false;
}

struct PartsSource {
    Ofa_file* file;
    bool fits;
};

// Hands the uniform layer the record's three location parts, each in a buffer of
// kUniLocationPartRoom bytes; a part that would not fit leaves its buffer empty.
void giveParts(void* arg, char* first, char* location, char* rest) {
    auto* source = static_cast<PartsSource*>(arg);
    char* buffers[3] = {first, location, rest};
    for (int i = 0; i < 3; ++i) {
        int n = ofa_span_len(source->file, i);
        if (n >= kUniLocationPartRoom) {
            source->fits = false;
            n = 0;
        }
        std::memcpy(buffers[i], ofa_span_text(source->file, i), size_t(n));
        buffers[i][n] = '\0';
    }
}

// ---- methods --------------------------------------------------------------------------------------------

// The claim: a text with a ':' that a location of the uniform layer takes. The claimed count is the
// text's length less the file part's, both in the program's form.
int32_t claim(Ofa_file* f, void* textArg, void* /*colon*/, void* countArg) {
    const char* text = static_cast<const char*>(textArg);
    auto* count = static_cast<int16_t*>(countArg);
    if (!text || !std::strchr(text, ':')) return 9;
    // A text that does not convert, or not both ways alike, would give the file part another length
    // in each form, and so another directory: such a name is none of the uniform layer's.
    UnifsText path;
    if (!path.ToLocale(text)) return 9;
    uniAppInfo* found = nullptr;
    if (!uni_is_unilocation(path.Get(), &found)) return 9;
    // A handle the record holds already is kept while it is one of the same location.
    uniAppInfo* held = attachedHandle(f);
    const bool fresh = !held || held->location != found->location;
    if (!fresh) uni_handle_on_release(found);
    uniAppInfo* handle = fresh ? found : held;
    short offset = 0;
    if (!unifs_set_location(f, path.Get(), count ? &offset : nullptr)) {
        if (!fresh) return 9;
        uni_handle_on_release(handle);
        return 1;
    }
    if (count) {
        size_t whole = path.Length();
        size_t at = offset < 0 ? 0 : size_t(offset) > whole ? whole : size_t(offset);
        UnifsText rest;
        if (!rest.FromLocale(path.Get() + at)) {
            if (fresh) uni_handle_on_release(handle);
            return 1;
        }
        size_t length = std::strlen(text);
        *count = int16_t(length > rest.Length() ? length - rest.Length() : 0);
    }
    if (fresh && !attach(f, handle)) return 1;
    return 0;
}

int32_t locationString(Ofa_file* f, void* b, void* l, int16_t cap) {
    auto* buffer = static_cast<char*>(b);
    auto* length = static_cast<int16_t*>(l);
    if (!ofa_valid(f) || !buffer || !length) return 9;
    if (*length < 0) *length = int16_t(std::strlen(buffer));
    const int room = cap - *length;
    if (room <= 0) return 9;
    char* out = buffer + *length;
    PartsSource source{f, true};
    short written = 0;
    if (!uni_get_location(out, &source, short(room), &written, giveParts) || !source.fits) {
        out[0] = '\0';
        return 9;
    }
    // Without a handle the text is only a location text when the uniform layer takes it.
    if (!attachedHandle(f)) {
        UnifsText path;
        if (!path.ToLocale(out) || !uni_is_unilocation(path.Get(), nullptr)) {
            out[0] = '\0';
            return 9;
        }
    }
    *length = int16_t(*length + written);
    return 0;
}

int32_t neutralLocation(Ofa_file* f, void* buffer, void* length, int16_t cap) {
    if (!unifs_get_uni_handle(f, 1)) return 9;
    return locationString(f, buffer, length, cap);
}

// Event 3 of "ctofa": the host switches the uniform layer's directory cache.
int dirCacheSwitch(int /*seq*/, void* /*first*/, int on) {
    uni_set_dir_cache(on);
    return 0;
}

std::atomic<unifs_subtype_fn> g_subtypeLookup{nullptr};

} // namespace

// ---- texts ------------------------------------------------------------------------------------------------

bool UnifsText::ToLocale(const char* text) {
    const bool ok = text && btkToLocaleExact(text, std::strlen(text), text_);
    if (!ok) text_.clear();
    return ok;
}

bool UnifsText::FromLocale(const char* text) {
    const bool ok = text && btkFromLocaleExact(text, std::strlen(text), text_);
    if (!ok) text_.clear();
    return ok;
}

size_t UnifsText::Length() const {
    return std::strlen(text_.c_str());
}

bool unifs_copy_out(char* out, const UnifsText& text) {
    if (!out) return true;
    size_t n = text.Length();
    if (n >= size_t(OFA_MAX_NAME)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.Get(), n + 1);
    return true;
}

int unifs_name(Ofa_file* file, int select, UnifsText& out) {
    char name[OFA_MAX_NAME];
    int status =
        select == OFA_SEL_ALL ? ofa_get_full_name(file, name) : ofa_get_file_name(file, select, name);
    if (status != 0) return status;
    return out.ToLocale(name) ? 0 : 11;
}

int unifs_location(Ofa_file* file, UnifsText& out) {
    char text[OFA_MAX_NAME];
    int status = ofaloc_get_location_string(file, text, nullptr);
    if (status != 0) return status;
    return out.ToLocale(text) ? 0 : 11;
}

uniAppInfo* unifs_get_uni_handle(Ofa_file* file, int create) {
    if (!ofa_valid(file)) return nullptr;
    if (uniAppInfo* handle = attachedHandle(file)) return handle;
    if (!create) return nullptr;
    char full[OFA_MAX_NAME];
    if (ofa_get_full_name(file, full) != 0) {
        dbg_info_message("unifs_get_uni_handle", "can't get name");
        return nullptr;
    }
    UnifsText path;
    uniAppInfo* handle = nullptr;
    if (!path.ToLocale(full) || !uni_is_unilocation(path.Get(), &handle)) {
        dbg_info_message("unifs_get_uni_handle", "not unilocation %s", full);
        return nullptr;
    }
    if (!attach(file, handle)) {
        dbg_info_message("unifs_get_uni_handle", "no appinfo");
        return nullptr;
    }
    return handle;
}

int unifs_set_location(Ofa_file* file, const char* path, short* offset) {
    PartsTarget target{file, true};
    return uni_set_location(path, &target, 0, offset, storeParts) && target.stored ? 1 : 0;
}

// ---- codes ------------------------------------------------------------------------------------------------

int unifs_dependency_code(int dependency) {
    static const int kByLowBits[8] = {1, 1, 2, 3, 4, 6, -1, -1};
    if (dependency & 8) return 5;
    return kByLowBits[dependency & 7];
}

int unifs_dir_open_flags(int flags) {
    int out = (flags & 32) ? 1 : 2;
    if (flags & 4) out += 8;
    if (flags & 2) out += 16;
    if (flags & 0x400) out += 32;
    return out;
}

int ofa_to_uni_retrmode(int mode) {
    if (mode >= 16) dbg_err_crash("ofa_to_uni_retrmode", "unknown retrmode flag");
    return (mode & 7) | ((mode & 8) ? 0x400 : 0);
}

// ---- the subtype look-up
// ------------------------------------------------------------------------------------

unifs_subtype_fn unifs_set_subtype_lookup(unifs_subtype_fn lookup) {
    return g_subtypeLookup.exchange(lookup);
}

int unifs_subtype_of(const char* name) {
    unifs_subtype_fn lookup = g_subtypeLookup.load();
    return lookup ? lookup(name) : -1;
}

// ---- registration
// -------------------------------------------------------------------------------------------

extern "C" int ofa_register_uni_filesystem(void) {
    handleKey();
    // A second call is refused by the registry with its report; its hook is not added again.
    if (!ofa_loc_register_setup(UniFilesystem)) return 0;
    const int t = UniFilesystem;
    ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &claim);
    ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaGetNeutralLocation, PLM_CALL_FPPS, &neutralLocation);
    unifs_register_files(t);
    unifs_register_directories(t);
    unifs_register_browsing(t);
    ofa_notify_register(3, reinterpret_cast<Orv_notify_fn>(&dirCacheSwitch), nullptr, nullptr);
    ofa_loc_register_setup(0);
    return 0;
}
