// PROVISIONAL: the least of the file-access layer that the toolkit calls: a small file record over
// the C library's streams, claiming absolute local paths and the standard streams. The file-access
// subsystem replaces this file; its callers keep the same functions.
#include "vbase/fileaccess/ofa.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kMagic = 0x886A;

} // namespace

struct Ofa_file {
    uint32_t magic = kMagic;
    char name[OFA_MAX_NAME + 1] = {};
    FILE* stream = nullptr; // null while the record is not open
    bool standard = false;  // one of the process's standard streams: never closed, only let go
    bool canRead = false;
    bool canWrite = false;
    bool binary = false; // text mode (the default) reads "\r\n" as "\n"
};

namespace {

bool valid(const Ofa_file* f) {
    return f && f->magic == kMagic;
}

unsigned long address(const void* p) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

// What an open mode asks for.
struct OpenMode {
    char kind = 0; // 'r', 'w' or 'a'
    bool plus = false;
    bool binary = false;
};

bool parseMode(const char* mode, OpenMode& m) {
    if (!mode) return false;
    switch (mode[0]) {
    case 'r':
    case 'R':
        m.kind = 'r';
        break;
    case 'w':
    case 'W':
        m.kind = 'w';
        break;
    case 'a':
    case 'A':
        m.kind = 'a';
        break;
    default:
        return false;
    }
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+')
            m.plus = true;
        else if (*c == 'b')
            m.binary = true;
        else if (*c != 't')
            return false;
    }
    return true;
}

// The standard streams by their names after "stdio://", and the direction each allows.
struct StdioName {
    const char* name;
    FILE* (*stream)();
    bool input;
};
const StdioName kStdio[] = {
    {"in", [] { return stdin; }, true},
    {"out", [] { return stdout; }, false},
    {"err", [] { return stderr; }, false},
};
constexpr char kStdioPrefix[] = "stdio://";

// Opens a record on its name; false when no location claims the name or the open fails.
bool openRecord(Ofa_file* f, const char* mode) {
    OpenMode m;
    if (!parseMode(mode, m)) return false;
    const char* name = f->name;
    const size_t prefix = sizeof kStdioPrefix - 1;
    if (std::strncmp(name, kStdioPrefix, prefix) == 0) {
        for (const StdioName& s : kStdio) {
            if (std::strcmp(name + prefix, s.name) != 0) continue;
            if (m.plus || (m.kind == 'r') != s.input)
                return false; // the input stream only reads, the others only write
            f->stream = s.stream();
            f->standard = true;
            f->canRead = s.input;
            f->canWrite = !s.input;
            f->binary = m.binary;
            return true;
        }
        return false;
    }
    if (name[0] != '/') return false; // only absolute local paths are claimed
    char fmode[5] = {m.kind, 0, 0, 0, 0};
    size_t n = 1;
    if (m.plus) fmode[n++] = '+';
    fmode[n] = 'e'; // close on exec
    FILE* stream = std::fopen(name, fmode);
    if (!stream) return false;
    f->stream = stream;
    f->standard = false;
    f->canRead = m.kind == 'r' || m.plus;
    f->canWrite = m.kind != 'r' || m.plus;
    f->binary = m.binary;
    return true;
}

// Closes an open record: 0, or 1 when the stream reports an error on closing.
int closeRecord(Ofa_file* f) {
    FILE* stream = f->stream;
    f->stream = nullptr;
    f->canRead = f->canWrite = false;
    if (f->standard) return std::fflush(stream) == 0 ? 0 : 1;
    return std::fclose(stream) == 0 ? 0 : 1;
}

Ofa_file* g_stderrRecord = nullptr;
bool g_stderrTried = false;

} // namespace

extern "C" int ofa_alloc_orv_file(Ofa_file** file) {
    if (!file) return 11;
    Ofa_file* f = new (std::nothrow) Ofa_file;
    if (!f) return 6;
    *file = f;
    return 0;
}

extern "C" int ofa_free_orv_file(Ofa_file** file) {
    if (!file || !*file) return 11;
    Ofa_file* f = *file;
    if (!valid(f)) {
        dbg_err_crash("ofa_free_orv_file", "Not freeing invalid ofa at: %lx\n", address(f));
        return 11;
    }
    if (f->stream) {
        dbg_err_crash("ofa_free_orv_file", "Attempting to free open file");
        return 8;
    }
    f->magic = 0;
    delete f;
    *file = nullptr;
    return 0;
}

extern "C" Ofa_file* ofa_fopen_name_low(const char* name, const char* mode, int versionMode) {
    // Version modes choose among numbered versions of a name; these records hold plain names, so
    // every mode opens the name as given.
    (void)versionMode;
    if (!name || std::strlen(name) > OFA_MAX_NAME) return nullptr;
    Ofa_file* f = nullptr;
    if (ofa_alloc_orv_file(&f) != 0) return nullptr;
    std::memcpy(f->name, name, std::strlen(name) + 1);
    if (!openRecord(f, mode)) {
        ofa_free_orv_file(&f);
        return nullptr;
    }
    return f;
}

extern "C" int ofa_fgets(Ofa_file* file, int size, int* count, char* buffer) {
    if (count) *count = 0;
    if (!valid(file)) return 11;
    if (!buffer || size < 1) return 9;
    if (!file->stream || !file->canRead) return 10;
    FILE* in = file->stream;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < room) {
        int c = std::getc(in);
        if (c == EOF) break;
        if (c == '\r' && !file->binary) {
            int next = std::getc(in);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, in);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    if (count) *count = static_cast<int>(n);
    return n > 0 ? 0 : 1;
}

extern "C" int ofa_fprintf(Ofa_file* file, const char* format, ...) {
    if (!valid(file)) return 11;
    if (!file->stream || !file->canWrite) return 10;
    va_list args;
    va_start(args, format);
    const char* text = orv_sprintf_low(nullptr, format, args);
    va_end(args);
    if (!text) return 1;
    size_t len = std::strlen(text);
    if (std::fwrite(text, 1, len, file->stream) != len || std::fflush(file->stream) != 0) return 1;
    return 0;
}

extern "C" int ofa_dispose(Ofa_file** file) {
    if (!file || !*file) return 0;
    Ofa_file* f = *file;
    if (!valid(f)) {
        dbg_err_crash("ofa_dispose", "Not freeing invalid ofa at: %lx\n", address(f));
        return 11;
    }
    if (f->stream) {
        int status = closeRecord(f);
        if (status != 0) {
            dbg_info_message("ofa_dispose", "Error closing file %d", status);
            return status;
        }
    }
    return ofa_free_orv_file(file);
}

extern "C" Ofa_file* ofa_get_stderr(void) {
    thrStaticMutexLocker lock(thrGlobalMutexGet());
    if (!g_stderrTried) {
        g_stderrTried = true;
        g_stderrRecord = ofa_fopen_name_low("stdio://err", "w", 0);
    } else if (g_stderrRecord && !g_stderrRecord->stream) {
        openRecord(g_stderrRecord, "w");
    }
    return g_stderrRecord;
}

extern "C" FILE* orv_fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    // A write would make a cached listing of the name's directory stale; this layer keeps no
    // directory cache yet, so there is nothing to drop.
    return std::fopen(name, mode);
}

extern "C" int orv_get_run_mode(void) {
    return 0;
}
