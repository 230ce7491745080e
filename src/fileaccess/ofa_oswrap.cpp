// The layer's operating-system calls: name conversion, the seam, and the change reports.
#include "fileaccess/ofa_oswrap.h"

#include "toolkit/btkLocaleText.h"
#include "vbase/fileaccess/ofa.h"
#include "vbase/fileaccess/ofa_filename.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Null until a listener is installed. The pointer is swapped and read atomically because
// installing and reporting may happen on different threads; a report that has already loaded the
// old listener still calls it after a swap.
std::atomic<OfaChangeListener> g_listener{nullptr};

// Nesting of orv_fopen: a change report that itself opens a file (redirected console output) must
// not report "std.out" again.
thread_local int t_fopenDepth = 0;

// Loads the pointer once into a local, so the null test and the call use the same listener even if
// another thread swaps it in between.
void changed(const char* name) {
    OfaChangeListener listener = g_listener.load(std::memory_order_acquire);
    if (listener && name) listener(name);
}

// The cast matters where char is signed: the byte 0xC3 would read as -61 and pass for ASCII. An
// empty string counts as ASCII.
bool ascii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// A name in the locale's form: the name itself when it is plain ASCII, else its exact conversion (a
// lossy one would name another file).
class OsName {
public:
    // An ASCII name is not copied: text_ points at the caller's string, which must outlive this
    // object. A null name leaves text_ null, so a wrapper that does not test for null itself
    // answers EILSEQ for it.
    explicit OsName(const char* name) {
        if (!name) return;
        if (ascii(name)) {
            text_ = name;
            return;
        }
        if (btkToLocaleExact(name, std::strlen(name), buffer_)) text_ = buffer_.c_str();
    }
    /// Null when the name does not convert.
    const char* get() const { return text_; }

private:
    // Points at the caller's name or into buffer_, so a copied object would still refer to the
    // text of the first one.
    const char* text_ = nullptr;
    std::string buffer_;
};

// The program form of a name the system gave; false when it does not convert exactly.
bool programName(const char* os, std::string& out) {
    if (ascii(os)) {
        out = os;
        return true;
    }
    return btkFromLocaleExact(os, std::strlen(os), out);
}

// Looks at the first letter alone, so "r+" counts as reading and reports no change; a null mode
// does not count as reading.
bool reading(const char* mode) {
    return mode && (mode[0] == 'r' || mode[0] == 'R');
}

} // namespace

OfaChangeListener ofaos_set_change_listener(OfaChangeListener listener) {
    return g_listener.exchange(listener, std::memory_order_acq_rel);
}

vbp::OfaOs& ofaos() {
    return vbp::OfaOsCurrent();
}

int ofaos_stat(const char* name, vbp::OfaFileInfo& out, bool followLinks) {
    if (!name) return EINVAL;
    // The separator is cut in a copy because the caller's name is const. The copy must live as
    // long as os, which may point straight into it.
    std::string cut = name;
    strip_dir_delim(cut.data(), 1);
    OsName os(cut.c_str());
    if (!os.get()) return EILSEQ;
    return ofaos().Stat(os.get(), followLinks, out);
}

int ofaos_access(const char* name, int mode) {
    OsName os(name);
    return os.get() ? ofaos().Access(os.get(), mode) : EILSEQ;
}

int ofaos_open(const char* name, int runtimeFlags, unsigned permission, int& fd) {
    fd = -1;
    OsName os(name);
    if (!os.get()) return EILSEQ;
    int err = ofaos().Open(os.get(), runtimeFlags, permission, fd);
    // Reported whatever err says, as the other wrappers here do except ofaos_create_exclusive,
    // which reports on success alone.
    if (runtimeFlags & 0x100) changed(name);
    return err;
}

FILE* ofaos_fopen(const char* name, const char* mode, int& error) {
    OsName os(name);
    if (!os.get()) {
        error = EILSEQ;
        return nullptr;
    }
    FILE* f = ofaos().Fopen(os.get(), mode, error);
    if (!reading(mode)) changed(name);
    return f;
}

int ofaos_create_exclusive(const char* name, unsigned permission) {
    OsName os(name);
    if (!os.get()) return EILSEQ;
    int err = ofaos().CreateExclusive(os.get(), permission);
    if (err == 0) changed(name);
    return err;
}

int ofaos_mkdir(const char* name, unsigned permission) {
    OsName os(name);
    if (!os.get()) return EILSEQ;
    int err = ofaos().MakeDir(os.get(), permission);
    changed(name);
    return err;
}

int ofaos_rmdir(const char* name) {
    OsName os(name);
    if (!os.get()) return EILSEQ;
    int err = ofaos().RemoveDir(os.get());
    changed(name);
    return err;
}

int ofaos_unlink(const char* name) {
    OsName os(name);
    if (!os.get()) return EILSEQ;
    int err = ofaos().RemoveFile(os.get());
    changed(name);
    return err;
}

int ofaos_rename(const char* from, const char* to, bool replace) {
    OsName a(from), b(to);
    // Both names are converted before the call, so a bad target name leaves the source where it
    // was. Afterwards both are reported, since one directory may lose an entry and another gain
    // one.
    if (!a.get() || !b.get()) return EILSEQ;
    int err = ofaos().Rename(a.get(), b.get(), replace);
    changed(from);
    changed(to);
    return err;
}

int ofaos_chmod(const char* name, unsigned mode) {
    OsName os(name);
    return os.get() ? ofaos().Chmod(os.get(), mode) : EILSEQ;
}

int ofaos_chown(const char* name, const char* owner, const char* group) {
    OsName os(name);
    return os.get() ? ofaos().Chown(os.get(), owner, group) : EILSEQ;
}

int ofaos_owner_names(const char* name, std::string& owner, std::string& group) {
    OsName os(name);
    return os.get() ? ofaos().OwnerNames(os.get(), owner, group) : EILSEQ;
}

namespace {

// Carries the caller's callback and its context through the single context pointer of ReadDir. It
// lives on the stack of ofaos_read_dir.
struct Converting {
    vbp::OfaDirEntryFn each;
    void* context;
};

bool convertEntry(void* context, const char* name, uint32_t type) {
    auto* c = static_cast<Converting*>(context);
    if (ascii(name)) return c->each(c->context, name, type); // the same in every form
    // The converted name dies when this function returns, so a callback that keeps the name must
    // copy it.
    std::string program;
    if (!programName(name, program)) return true; // not representable in the program's form
    return c->each(c->context, program.c_str(), type);
}

} // namespace

int ofaos_read_dir(const char* name, vbp::OfaDirEntryFn each, void* context) {
    OsName os(name);
    if (!os.get()) return EILSEQ;
    Converting c{each, context};
    return ofaos().ReadDir(os.get(), convertEntry, &c);
}

int ofaos_current_dir(std::string& out) {
    std::string os;
    int err = ofaos().CurrentDirectory(os);
    if (err != 0) return err;
    return programName(os.c_str(), out) ? 0 : EILSEQ;
}

int ofaos_volume(const char* name, vbp::OfaVolumeInfo& out) {
    OsName os(name);
    return os.get() ? ofaos().Volume(os.get(), out) : EILSEQ;
}

int ofaos_free_space(const char* name, uint64_t& freeBlocks, uint64_t& blockSize) {
    OsName os(name);
    return os.get() ? ofaos().FreeSpace(os.get(), freeBlocks, blockSize) : EILSEQ;
}

extern "C" FILE* orv_fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    int error = 0;
    FILE* f = ofaos().Fopen(name, mode, error);
    if (!reading(mode)) {
        ++t_fopenDepth;
        // Opening "a.txt" for writing reports at depth 1. If the listener then opens "std.out",
        // that runs at depth 2 and is not reported, which ends the recursion; another name at
        // depth 2 still is.
        if (t_fopenDepth == 1 || std::strcmp(name, "std.out") != 0) changed(name);
        --t_fopenDepth;
    }
    return f;
}
