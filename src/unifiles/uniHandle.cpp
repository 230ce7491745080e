// The buffered handle: read window, push-back, the open-mode mapping and the buffer-size setting.
#include "vbase/unifiles/uniHandle.h"
#include "unifiles/uniHandle_internal.h"
#include "unifiles/uniStatHandle_internal.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkStdMemAPI.h"
#include "vbase/unifiles/uniStatHandle.h"
#include "vbase/unifiles/unifile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Gives callers reads, writes and seeks on a unifile, with an optional read buffer between them.
// The buffer shows a window of the file from windowStart to windowEnd, and position is where the
// caller stands. While position is inside the window the underlying file is kept at windowEnd,
// otherwise at position; the methods here restore this after each step, and a refill relies on it.
// Transfers are bracketed by BeforeIO and AfterIO, through which the statistics handle does its
// counting.
bool g_bufSizeRead = false;
int g_bufSize = kUniDefaultBufSize;

// Decided at the first uni_handle_open and kept for later ones until the settings are reset.
enum class HandleKind { unknown, plain, statistics };
HandleKind g_kind = HandleKind::unknown;

/// Caller mode to file mode, for the modes with a row of their own.
const struct {
    int callerMode;
    int fileMode;
} kModeTable[] = {{0, 1}, {1, 2}, {2, 3}, {8, 9}, {9, 10}, {10, 11}};

} // namespace

int uniHandle::FileMode(int mode) {
    for (const auto& row : kModeTable)
        if (row.callerMode == mode) return row.fileMode;
    // Modes without a row become a plain read, with the pass-through bit kept if it was set.
    return (mode & kUniModePassThrough) ? kUniModePassThrough | kUniModeRead : kUniModeRead;
}

int uniHandle::ProcessBufferSize() {
    if (!g_bufSizeRead) {
        // Set before the lookup, so a missing variable is remembered too and not looked up again.
        g_bufSizeRead = true;
        const char* text = nullptr;
        if (btkGetEnv("UNI_BUF_SIZE", &text) && text) {
            // A signed decimal number from the start; a value that does not fit an int is not a size
            // a handle can use, so it leaves the handles unbuffered like 0 does.
            errno = 0;
            char* end = nullptr;
            // Parsing stops at the first character that is no digit: "64k" gives 64, and "abc"
            // gives 0 and thus no buffer.
            long value = std::strtol(text, &end, 10);
            // ERANGE catches values too large for a long, and the int limits catch those that fit
            // a long but not an int.
            g_bufSize = (errno == ERANGE || value > INT_MAX || value < INT_MIN) ? 0 : static_cast<int>(value);
        } else {
            g_bufSize = kUniDefaultBufSize;
        }
    }
    return g_bufSize;
}

void uniHandle_ResetSettings() {
    g_bufSizeRead = false;
    g_bufSize = kUniDefaultBufSize;
    g_kind = HandleKind::unknown;
    uniStatHandle_ResetSettings();
}

void uniHandle::BeforeIO(bool) {}
void uniHandle::AfterIO(long, int) {}

uniHandle::~uniHandle() = default;

uniHandle* uniHandle::Create() {
    return new uniHandle;
}

bool uniHandle::Open(const char* openPath, int mode) {
    int size = ProcessBufferSize();
    // The qualified call bypasses overriding, so reopening a statistics handle does not print its
    // closing report.
    if (file) uniHandle::Close(); // a handle opened again keeps no earlier file
    path = openPath ? openPath : "";
    file = unifile::OpenNew(openPath, mode);
    if (!file) return false;
    // Only handles that can read get a buffer, since writes go straight to the file.
    if (size > 0 && (mode & kUniModeRead)) {
        // A buffer that cannot be had leaves the handle unbuffered.
        if (auto* block = static_cast<unsigned char*>(btkDefaultMemAPI.alloc(static_cast<size_t>(size)))) {
            SetBuffer(block, size);
            // Must follow SetBuffer, which goes through FreeBuffer and thereby clears ownsBuffer.
            ownsBuffer = true;
        }
    }
    bytesRead = 0;
    position = 0;
    return true;
}

void uniHandle::FreeBuffer() {
    // Only a block that Open allocated is freed; one passed in through SetBuffer stays the
    // caller's.
    if (ownsBuffer && buffer) btkDefaultMemAPI.free(buffer);
    buffer = nullptr;
    ownsBuffer = false;
    DropWindow();
}

bool uniHandle::Close() {
    if (file) file->Close();
    FreeBuffer();
    delete file;
    file = nullptr;
    return true;
}

// Brings the file back in line with position after a step that moved it. If the file cannot be put
// at the window's end, the window is given up and the file goes to position itself.
void uniHandle::RestoreFile() {
    if (!file) return;
    if (InWindow(position) && file->SetPos(windowEnd)) return;
    DropWindow();
    file->SetPos(position);
}

// Alternates between copying from the window and refilling it. With a window of 0 to 4, position
// 2, size 5 and a 4-byte buffer, it copies 2 bytes, refills at 4 and copies 3 more, ending at 7. A
// stop of -1 means no stop byte. On failure count is left untouched.
bool uniHandle::ReadBuffered(unsigned char* data, int size, int stop, int& count) {
    long start = position;
    long end = 0;
    if (__builtin_add_overflow(position, static_cast<long>(size), &end)) return false;
    long copied = 0;
    bool isShort = false;
    for (;;) {
        long n = std::min(windowEnd, end) - position;
        bool stopped = false;
        // The window may lie wholly before or after position, for example after a seek; then
        // nothing is copied and a refill follows.
        if (windowStart <= position && n >= 1) {
            const unsigned char* from = buffer + (position - windowStart);
            if (stop >= 0) {
                if (const void* hit = std::memchr(from, stop, static_cast<size_t>(n))) {
                    // The stop byte itself is copied and counted, hence the 1.
                    n = static_cast<const unsigned char*>(hit) - from + 1;
                    stopped = true;
                }
            }
            std::memcpy(data + copied, from, static_cast<size_t>(n));
            position += n;
            copied += n;
        }
        // A short refill ends the call, but only after the loop has come round and copied the
        // bytes it brought. A size of 0 returns here without touching the file.
        if (stopped || isShort || position >= end) {
            count = static_cast<int>(copied);
            bytesRead += copied;
            return true;
        }
        BeforeIO(true);
        unsigned got = 0;
        if (!file->Read(buffer, static_cast<unsigned>(bufferSize), got) ||
            got > static_cast<unsigned>(bufferSize)) {
            // Nothing of this call counts: the position goes back to where the call began and the
            // file is put back there, so the caller can retry.
            position = start;
            DropWindow();
            file->SetPos(position);
            return false;
        }
        AfterIO(position, static_cast<int>(got));
        // A refill that brings nothing leaves the old window in place, so Ungetc can still step
        // back into it at the end of the file.
        if (got > 0) {
            windowStart = position;
            windowEnd = position + static_cast<long>(got);
        }
        isShort = got != static_cast<unsigned>(bufferSize);
    }
}

bool uniHandle::Read(void* data, int size, int& count) {
    if (!file || size < 0 || (size > 0 && !data)) return false;
    if (buffer) return ReadBuffered(static_cast<unsigned char*>(data), size, -1, count);
    BeforeIO(true);
    unsigned n = 0;
    // A file that reports more bytes than were asked for is treated as a failed read.
    if (!file->Read(data, static_cast<unsigned>(size), n) || n > static_cast<unsigned>(size)) return false;
    AfterIO(position, static_cast<int>(n));
    position += n;
    bytesRead += n;
    count = static_cast<int>(n);
    return true;
}

// Reads up to and including the stop byte, or size bytes. No terminating null is added, so the
// caller has to go by count.
bool uniHandle::Gets(char* data, int size, char stop, int& count) {
    if (!file || size < 0 || (size > 0 && !data)) return false;
    if (buffer)
        return ReadBuffered(reinterpret_cast<unsigned char*>(data), size, static_cast<unsigned char>(stop),
                            count);
    BeforeIO(true);
    if (size == 0) return false;
    int stored = 0;
    // Without a buffer, bytes are taken one at a time so that the file never moves past the stop
    // byte.
    while (stored < size) {
        char c = 0;
        unsigned n = 0;
        if (!file->Read(&c, 1, n)) {
            file->SetPos(position); // the bytes already taken are given back
            return false;
        }
        if (n == 0) break;
        data[stored++] = c;
        if (c == stop) break;
    }
    AfterIO(position, stored);
    position += stored;
    bytesRead += stored;
    count = stored;
    return true;
}

bool uniHandle::Write(const void* data, int size) {
    if (!file || size < 0 || (size > 0 && !data)) return false;
    long end = 0;
    if (__builtin_add_overflow(position, static_cast<long>(size), &end)) return false;
    if (buffer) {
        // After buffered reads the file may stand at the window's end, ahead of position, so it
        // has to be moved before writing.
        if (!file->SetPos(position)) {
            RestoreFile();
            return false;
        }
    }
    BeforeIO(false);
    if (!file->Write(data, static_cast<unsigned>(size))) {
        RestoreFile();
        return false;
    }
    AfterIO(position, size);
    if (buffer) {
        // Only once the file holds the bytes does the window show them.
        long from = std::max(position, windowStart);
        long to = std::min(end, windowEnd);
        if (from < to)
            std::memcpy(buffer + (from - windowStart),
                        static_cast<const unsigned char*>(data) + (from - position),
                        static_cast<size_t>(to - from));
    }
    position = end;
    // A write that ends inside the window left the file after the written bytes.
    if (InWindow(position)) RestoreFile();
    return true;
}

bool uniHandle::Seek(long target) {
    if (!file || target < -1) return false;
    if (target == -1) {
        // The end: the file knows where that is.
        long at = 0;
        if (!file->SetPos(-1) || !file->GetPos(at)) {
            RestoreFile();
            return false;
        }
        position = at;
        if (InWindow(position)) RestoreFile();
        return true;
    }
    // Outside the window the file really has to move, and position follows only once that has
    // worked.
    if (!buffer || !InWindow(target)) {
        if (!file->SetPos(target)) return false;
        position = target;
        return true;
    }
    if (target == position) return true;
    // Coming back into the window from outside, the file must first stand at the window's end
    // again, or the next refill would read from the wrong place.
    if (!InWindow(position) && !file->SetPos(windowEnd)) return false;
    position = target;
    return true;
}

bool uniHandle::Ungetc(unsigned char byte) {
    // Works only while the byte before position is still in the window, so an unbuffered handle
    // always refuses.
    if (!buffer || position < 1 || !InWindow(position - 1)) return false;
    if (!Seek(position - 1)) return false;
    // Seek has already moved position back by one. The byte changes in the buffer alone; the file
    // keeps its own.
    buffer[position - windowStart] = byte;
    return true;
}

bool uniHandle::SetBuffer(void* newBuffer, int size) {
    // Has to be worked out before FreeBuffer, which drops the window.
    bool hadWindow = buffer && windowEnd > windowStart && InWindow(position);
    FreeBuffer();
    // Without the window the file must stand at the position again.
    if (hadWindow && file) file->SetPos(position);
    bufferSize = size;
    // A null block or a size of 0 leaves the handle unbuffered. FreeBuffer has cleared ownsBuffer,
    // so the new block counts as the caller's.
    if (size > 0 && newBuffer) buffer = static_cast<unsigned char*>(newBuffer);
    return true;
}

bool uniHandle::Tell(long& out) {
    if (buffer) {
        // The file may be ahead of the caller here, so its own position would be the wrong answer.
        out = position;
        return true;
    }
    return file && file->GetPos(out);
}

extern "C" uniHandle* uni_handle_open(const char* path, int fileMode) {
    if (g_kind == HandleKind::unknown) {
        const char* text = nullptr;
        // The presence of the variable is enough, whatever its value; uniStatHandle::Create looks
        // at the value.
        g_kind = btkGetEnv("UNI_STATISTICS", &text) ? HandleKind::statistics : HandleKind::plain;
    }
    uniHandle* handle = g_kind == HandleKind::statistics ? uniStatHandle::Create() : uniHandle::Create();
    if (!handle->Open(path, fileMode)) {
        delete handle;
        return nullptr;
    }
    return handle;
}
