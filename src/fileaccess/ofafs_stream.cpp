// The file streams of the standard file system (type 1), which the network-share type (4) and the
// standard-stream type (8) share: opening by descriptor or by C runtime stream, reading, lines,
// writing, positions, truncation and the copy up to a cookie.
//
// Positions and sizes are 64-bit (`long`) in memory: OfaGetFilePosition, OfaSetFilePosition and
// OfaTruncateFile take the address of a `long`.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/dbg.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Absolute moves reach targets up to this size at once; farther ones are approached in a relative
// step first.
constexpr long kAbsoluteSeekLimit = 5000000;

Ofa_fs_stream* block(void** slot) {
    return ofafs_stream_of(slot);
}

// The full name of a file record into the caller's name buffer (when given): false when it cannot
// be built.
bool fillName(Ofa_file* f, void* nameBuffer) {
    char full[OFA_MAX_NAME];
    if (ofa_get_full_name(f, full) != 0) return false;
    if (nameBuffer) std::memcpy(nameBuffer, full, std::strlen(full) + 1);
    return true;
}

// The status of a failed open: 18 when the process has no descriptor left.
int openFailure(const char* function, int error) {
    if (error == EMFILE) {
        dbg_err_crash(function, "try 'unlimit descriptors'; too many fds in use");
        return 18;
    }
    return 1;
}

int32_t storeBlock(void** slot, int fd, FILE* stream) {
    auto* b = new (std::nothrow) Ofa_fs_stream;
    if (!b) {
        if (stream) std::fclose(stream);
        if (fd >= 0) ofaos().Close(fd);
        return 6;
    }
    b->fd = fd;
    b->stream = stream;
    *slot = b;
    return 0;
}

int32_t openFile(Ofa_file* f, void** slot, void* nameBuffer, int32_t flags, int32_t permission, int32_t) {
    if (!slot) return 9;
    char path[4096];
    if (!fillName(f, nameBuffer) || ofa_os_path(f, true, path, sizeof path) != 0) return 4;
    int fd = -1;
    int err = ofaos_open(path, flags, unsigned(permission), fd);
    if (err != 0) return openFailure("ofafs_open_low", err);
    return storeBlock(slot, fd, nullptr);
}

int32_t fopenFile(Ofa_file* f, void** slot, void* nameBuffer, void* mode, int32_t, void*, int32_t, int32_t) {
    if (!slot || !mode) return 9;
    char path[4096];
    if (!fillName(f, nameBuffer) || ofa_os_path(f, true, path, sizeof path) != 0) return 4;
    int err = 0;
    FILE* s = ofaos_fopen(path, static_cast<const char*>(mode), err);
    if (!s) return openFailure("ofafs_fopen_low", err);
    std::clearerr(s);
    return storeBlock(slot, -1, s);
}

int32_t closeFile(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = block(slot);
    if (!b) return 9;
    int status = 0;
    if (b->standard) {
        if (b->stream) std::fflush(b->stream); // the process's stream stays open
    } else if (b->fd >= 0) {
        status = ofaos().Close(b->fd) == 0 ? 0 : 1;
    } else if (b->stream) {
        status = std::fclose(b->stream) == 0 ? 0 : 1;
    }
    delete b;
    *slot = nullptr;
    return status;
}

int32_t setbufFile(Ofa_file*, void** slot, void* buffer) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !b->stream) return 1;
    std::setbuf(b->stream, static_cast<char*>(buffer));
    return 0;
}

long tellOf(const Ofa_fs_stream* b) {
    return b->stream ? long(::ftello(b->stream)) : long(ofaos().Seek(b->fd, 0, 1));
}

int32_t getPosition(Ofa_file*, void** slot, void* out) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !out) return 9;
    long p = tellOf(b);
    if (p < 0) return 1;
    *static_cast<long*>(out) = p;
    return 0;
}

int32_t setPosition(Ofa_file*, void** slot, void* targetArg) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !targetArg) return 9;
    long target = *static_cast<long*>(targetArg);
    if (target < 0) return 9;
    if (!b->stream) return ofaos().Seek(b->fd, target, 0) == target ? 0 : 1;
    if (target > kAbsoluteSeekLimit) {
        long current = long(::ftello(b->stream));
        if (current == target) return 0;
        long distance = target - current;
        if (current >= 0 && (distance < 0 ? -distance : distance) < target &&
            ::fseeko(b->stream, off_t(distance), SEEK_CUR) != 0)
            return 1;
    }
    return ::fseeko(b->stream, off_t(target), SEEK_SET) == 0 ? 0 : 1;
}

int32_t rewindFile(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = block(slot);
    if (!b) return 9;
    if (b->stream) {
        std::rewind(b->stream);
        return 0;
    }
    return ofaos().Seek(b->fd, 0, 0) == 0 ? 0 : 1;
}

int32_t unwindFile(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = block(slot);
    if (!b) return 9;
    if (b->stream) return ::fseeko(b->stream, 0, SEEK_END) == 0 ? 0 : 1;
    return ofaos().Seek(b->fd, 0, 2) >= 0 ? 0 : 1;
}

// Moves to an absolute offset and reads one block of the size there into the buffer.
int32_t fseekFile(Ofa_file*, void** slot, void* buffer, int32_t, int32_t offset, int32_t size) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !b->stream) {
        dbg_err_crash("ofafs_fseek", "NULL fp");
        return 1;
    }
    if (offset < 0 || ::fseeko(b->stream, off_t(offset), SEEK_SET) != 0) return 1;
    if (buffer && size > 0) {
        size_t got = std::fread(buffer, 1, size_t(size), b->stream);
        (void)got; // the block read is the caller's business
    }
    return 0;
}

int32_t fgetcFile(Ofa_file* f, void** slot) {
    Ofa_fs_stream* b = block(slot);
    if (ofa_is_dir(f) || !b || !b->stream) return -1;
    return std::fgetc(b->stream);
}

int32_t ungetcFile(Ofa_file* f, void** slot, int32_t c) {
    Ofa_fs_stream* b = block(slot);
    if (ofa_is_dir(f) || !b || !b->stream) return -1;
    return std::ungetc(c, b->stream);
}

int32_t readFile(Ofa_file*, void** slot, void* buffer, void* countArg, int32_t n) {
    auto* count = static_cast<int*>(countArg);
    if (count) *count = 0;
    Ofa_fs_stream* b = block(slot);
    if (!b || !buffer || n < 0) return 9;
    if (b->stream) {
        size_t got = std::fread(buffer, 1, size_t(n), b->stream);
        if (count) *count = int(got);
        if (got > 0) return 0;
        return std::ferror(b->stream) ? 1 : 5;
    }
    long got = ofaos().Read(b->fd, buffer, size_t(n));
    if (got < 0) return 1;
    if (count) *count = int(got);
    return got == 0 ? 5 : 0;
}

// A line of at most n - 1 bytes with its newline, always terminated; bytes after a NUL are kept and
// counted.
int32_t fgetsFile(Ofa_file*, void** slot, void* bufferArg, void* countArg, int32_t n) {
    auto* count = static_cast<int*>(countArg);
    auto* buffer = static_cast<char*>(bufferArg);
    if (count) *count = 0;
    Ofa_fs_stream* b = block(slot);
    if (!b || !buffer || n < 1) return 9;
    const int room = n - 1;
    int got = 0;
    if (b->stream) {
        FILE* s = b->stream;
        ::flockfile(s);
        while (got < room) {
            int c = getc_unlocked(s);
            if (c == EOF) break;
            buffer[got++] = char(c);
            if (c == '\n') break;
        }
        ::funlockfile(s);
        buffer[got] = '\0';
        if (count) *count = got;
        if (got > 0) return 0;
        return std::ferror(s) ? 1 : 5;
    }
    long r = room > 0 ? ofaos().Read(b->fd, buffer, size_t(room)) : 0;
    if (r < 0) {
        buffer[0] = '\0';
        return 1;
    }
    got = int(r);
    const void* nl = got > 0 ? std::memchr(buffer, '\n', size_t(got)) : nullptr;
    if (nl) {
        int line = int(static_cast<const char*>(nl) - buffer) + 1;
        if (line < got && ofaos().Seek(b->fd, -int64_t(got - line), 1) < 0)
            dbg_err_crash("ofafs_fgets", "lseek failed");
        else
            got = line;
    }
    buffer[got] = '\0';
    if (count) *count = got;
    return got == 0 ? 5 : 0;
}

int32_t writeFile(Ofa_file*, void** slot, void* buffer, int32_t n, int32_t) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !buffer || n < 0) return 9;
    if (n == 0) return 0;
    if (b->stream) return std::fwrite(buffer, 1, size_t(n), b->stream) == size_t(n) ? 0 : 1;
    return ofaos().Write(b->fd, buffer, size_t(n)) == long(n) ? 0 : 1;
}

int32_t fputsFile(Ofa_file* f, void** slot, void* text) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !text) return 9;
    if (b->stream) return std::fputs(static_cast<const char*>(text), b->stream) < 0 ? 13 : 0;
    size_t n = std::strlen(static_cast<const char*>(text));
    if (n > size_t(INT_MAX)) return 9;
    return ofa_write_file(f, int(n), text);
}

int32_t flushFile(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = block(slot);
    if (!b) return 9;
    if (!b->stream) return 0;
    return std::fflush(b->stream) == 0 ? 0 : 1;
}

// Copies characters from the source stream to the target, holding back the last one read, until
// the held character and the next one are the cookie, or the next one is a zero byte (0; neither is
// written), or the source ends (the held character is written; 2 with the end flag set).
int32_t copyThruCookie(Ofa_file*, void** fromSlot, Ofa_file*, void** toSlot, void* cookieArg, void* endArg) {
    auto* end = static_cast<int*>(endArg);
    if (end) *end = 0;
    Ofa_fs_stream* from = block(fromSlot);
    Ofa_fs_stream* to = block(toSlot);
    const auto* cookie = static_cast<const unsigned char*>(cookieArg);
    if (!from || !to || !from->stream || !to->stream || !cookie) return 9;
    int held = std::fgetc(from->stream);
    if (held == EOF) {
        if (end) *end = 1;
        return 2;
    }
    for (;;) {
        int next = std::fgetc(from->stream);
        if (next == EOF) {
            if (std::fputc(held, to->stream) == EOF) return 1;
            if (end) *end = 1;
            return 2;
        }
        if ((held == cookie[0] && next == cookie[1]) || next == 0) return 0;
        if (std::fputc(held, to->stream) == EOF) return 1;
        held = next;
    }
}

// Cuts or extends the file at the size and continues on a stream of the same file opened "rb+",
// at its start.
int32_t truncateFile(Ofa_file*, void** slot, void* sizeArg) {
    Ofa_fs_stream* b = block(slot);
    if (!b || !sizeArg) return 9;
    long size = *static_cast<long*>(sizeArg);
    if (!b->stream || b->standard || size < 0) return 1;
    if (std::fflush(b->stream) != 0) return 1;
    int status = ofaos().Truncate(::fileno(b->stream), size) == 0 ? 0 : 1;
    int err = 0;
    FILE* again = ofaos().Reopen(b->stream, "rb+", err);
    if (!again) return 3;
    int closed = std::fclose(b->stream);
    b->stream = again;
    if (closed != 0) return 1;
    return status;
}

int32_t showStream(Ofa_file*, void** slot) {
    Ofa_fs_stream* b = block(slot);
    dbg_printf("       fid:  %d\n", b ? b->fd : -1);
    dbg_printf("    stream:  %p\n", b ? static_cast<void*>(b->stream) : nullptr);
    return 0;
}

} // namespace

void ofafs_register_streams(int t) {
    ofa_loc_register(t, OfaOpen, PLM_CALL_FLPIII, &openFile);
    ofa_loc_register(t, OfaFopen, PLM_CALL_FLPPIPII, &fopenFile);
    ofa_loc_register(t, OfaCloseFile, PLM_CALL_FL, &closeFile);
    ofa_loc_register(t, OfaSetbuf, PLM_CALL_FLP, &setbufFile);
    ofa_loc_register(t, OfaGetFilePosition, PLM_CALL_FLP, &getPosition);
    ofa_loc_register(t, OfaSetFilePosition, PLM_CALL_FLP, &setPosition);
    ofa_loc_register(t, OfaRewindFile, PLM_CALL_FL, &rewindFile);
    ofa_loc_register(t, OfaUnwindFile, PLM_CALL_FL, &unwindFile);
    ofa_loc_register(t, OfaFseek, PLM_CALL_FLPIII, &fseekFile);
    ofa_loc_register(t, OfaFgetc, PLM_CALL_FL, &fgetcFile);
    ofa_loc_register(t, OfaUngetc, PLM_CALL_FLI, &ungetcFile);
    ofa_loc_register(t, OfaReadFile, PLM_CALL_FLPPI, &readFile);
    ofa_loc_register(t, OfaFgets, PLM_CALL_FLPPI, &fgetsFile);
    ofa_loc_register(t, OfaWriteFile, PLM_CALL_FLPII, &writeFile);
    ofa_loc_register(t, OfaFputs, PLM_CALL_FLP, &fputsFile);
    ofa_loc_register(t, OfaFlushFile, PLM_CALL_FL, &flushFile);
    ofa_loc_register(t, OfaCopyThruCookie, PLM_CALL_FLFLPP, &copyThruCookie);
    ofa_loc_register(t, OfaTruncateFile, PLM_CALL_FLP, &truncateFile);
    ofa_loc_register(t, OfaDbgShowStream, PLM_CALL_FL, &showStream);
}
