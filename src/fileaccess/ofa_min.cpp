// PROVISIONAL: the least of the file-access layer's record streams that the toolkit calls: named
// records opened on the C library's streams (local paths, mapped drives and shares, and the standard
// streams), line reads and formatted writes. The record streams of the file-access subsystem replace
// this file; its callers keep the same functions.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofafs.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// What the stream field of an open record holds here.
struct MinStream {
    FILE* stream = nullptr;
    bool standard = false; // one of the process's standard streams: never closed, only let go
    bool canRead = false;
    bool canWrite = false;
    bool binary = false; // text mode (the default) reads "\r\n" as "\n"
};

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

MinStream* streamOf(const Ofa_file* f) {
    return ofa_valid(f) && (f->flags & OFA_FLAG_OPEN) ? static_cast<MinStream*>(f->stream) : nullptr;
}

// Opens a named record: false when its location has no stream for the mode.
bool openRecord(Ofa_file* f, const char* mode) {
    OpenMode m;
    if (!parseMode(mode, m) || ofa_is_dir(f)) return false;
    auto* s = new (std::nothrow) MinStream;
    if (!s) return false;
    if (f->loc_type == OfaStdio) {
        // The input stream only reads, the others only write.
        struct Standard {
            const char* name;
            FILE* stream;
            bool input;
        };
        const Standard kStandard[] = {{"in", stdin, true}, {"out", stdout, false}, {"err", stderr, false}};
        for (const Standard& st : kStandard) {
            if (ofa_compare_span(f, OFA_SPAN_NAME, st.name, -1) != 0) continue;
            if (m.plus || (m.kind == 'r') != st.input) break;
            s->stream = st.stream;
            s->standard = true;
            s->canRead = st.input;
            s->canWrite = !st.input;
        }
    } else {
        char path[4096];
        if (ofa_os_path(f, true, path, sizeof path) == 0) {
            char fmode[4] = {m.kind, 0, 0, 0};
            if (m.plus) fmode[1] = '+';
            int error = 0;
            s->stream = ofaos_fopen(path, fmode, error);
            s->canRead = m.kind == 'r' || m.plus;
            s->canWrite = m.kind != 'r' || m.plus;
        }
    }
    if (!s->stream) {
        delete s;
        return false;
    }
    s->binary = m.binary;
    f->stream = s;
    f->flags |= OFA_FLAG_OPEN;
    return true;
}

Ofa_file* g_stderrRecord = nullptr;
bool g_stderrTried = false;

} // namespace

extern "C" int ofa_close(Ofa_file* file) {
    if (!ofa_valid(file)) return 11;
    MinStream* s = streamOf(file);
    if (!s) return 10;
    int status = 0;
    if (s->standard)
        status = std::fflush(s->stream) == 0 ? 0 : 1;
    else
        status = std::fclose(s->stream) == 0 ? 0 : 1;
    delete s;
    file->stream = nullptr;
    file->flags &= ~OFA_FLAG_OPEN;
    return status;
}

extern "C" Ofa_file* ofa_fopen_name_low(const char* name, const char* mode, int versionMode) {
    // Version modes choose among numbered versions of a name; these streams open the name as given.
    (void)versionMode;
    if (!name) return nullptr;
    Ofa_file* f = nullptr;
    if (ofa_alloc_orv_file(&f) != 0) return nullptr;
    if (ofa_set_name_low(f, nullptr, name, -1) != 0 || !openRecord(f, mode)) {
        ofa_free_orv_file(&f);
        return nullptr;
    }
    return f;
}

extern "C" int ofa_fgets(Ofa_file* file, int size, int* count, char* buffer) {
    if (count) *count = 0;
    if (!ofa_valid(file)) return 11;
    if (!buffer || size < 1) return 9;
    MinStream* s = streamOf(file);
    if (!s || !s->canRead) return 10;
    FILE* in = s->stream;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < room) {
        int c = std::getc(in);
        if (c == EOF) break;
        if (c == '\r' && !s->binary) {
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
    if (!ofa_valid(file)) return 11;
    MinStream* s = streamOf(file);
    if (!s || !s->canWrite) return 10;
    va_list args;
    va_start(args, format);
    const char* text = orv_sprintf_low(nullptr, format, args);
    va_end(args);
    if (!text) return 1;
    size_t len = std::strlen(text);
    if (std::fwrite(text, 1, len, s->stream) != len || std::fflush(s->stream) != 0) return 1;
    return 0;
}

extern "C" Ofa_file* ofa_get_stderr(void) {
    thrStaticMutexLocker lock(thrGlobalMutexGet());
    if (!g_stderrTried) {
        g_stderrTried = true;
        g_stderrRecord = ofa_fopen_name_low("stdio://err", "w", 0);
    } else if (g_stderrRecord && !ofa_is_open(g_stderrRecord)) {
        openRecord(g_stderrRecord, "w");
    }
    return g_stderrRecord;
}
