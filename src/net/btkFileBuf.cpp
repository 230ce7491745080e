// The file stream buffer with its cache window and dirty range, and the file data stream.
#include "vbase/net/btkFileBuf.h"

#include "vbase/toolkit/btkStdMemAPI.h"

#include "platform/fileio.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstring>

namespace {

using traits = std::streambuf::traits_type;

// Implements a stream buffer over a file with one cache window, and a data stream that owns such a
// buffer. Binary files go through a descriptor and text files through a C stream; the Raw methods
// hide the difference. The streambuf overrides pass reads and writes to CachedRead and
// CachedWrite, which use the window or the file. pos_ is the logical position and filePos_ the
// known position of the file itself, or -1; PlaceFile brings them together before raw access.
// Changed bytes wait in one dirty range until WriteDirty puts them out, as before a refill, a
// truncation or a close.
constexpr int kAccessBits = btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kApp | btkFileBuf::kTrunc;

// The accepted combinations of the access bits: the descriptor's access and creation rule, and the
// C stream's mode for text files.
struct OpenRow {
    int bits;
    unsigned access;
    vbp::FileCreation creation;
    const char* streamMode;
};
const OpenRow kOpenTable[] = {
    {btkFileBuf::kIn, vbp::kFileRead, vbp::kOpenExisting, "r"},
    {btkFileBuf::kOut, vbp::kFileWrite, vbp::kCreateAlways, "w"},
    {btkFileBuf::kOut | btkFileBuf::kTrunc, vbp::kFileWrite, vbp::kCreateAlways, "w"},
    {btkFileBuf::kIn | btkFileBuf::kOut, vbp::kFileRead | vbp::kFileWrite, vbp::kOpenOrCreate, "r+"},
    {btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kApp, vbp::kFileRead | vbp::kFileWrite,
     vbp::kOpenOrCreate, "r+"},
    {btkFileBuf::kOut | btkFileBuf::kApp, vbp::kFileWrite, vbp::kOpenOrCreate, "w"},
    {btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kTrunc, vbp::kFileRead | vbp::kFileWrite,
     vbp::kCreateAlways, "w+"},
};

// Only the access bits are compared, so kBinary and kAte do not matter here. A combination without
// a row, such as kApp alone, gives null and the open fails.
const OpenRow* RowOf(int mode) {
    for (const OpenRow& r : kOpenTable)
        if (r.bits == (mode & kAccessBits)) return &r;
    return nullptr;
}

} // namespace

// --- btkFileBuf -------------------------------------------------------------------------------------

btkFileBuf::btkFileBuf(uint32_t cacheSize) {
    if (cacheSize > 0) {
        block_ = static_cast<char*>(btkDefaultMemAPI.alloc(cacheSize));
        // If the allocation fails, the buffer is left without a block instead of reporting an
        // error.
        if (block_) {
            capacity_ = cacheSize;
            ownsBlock_ = true;
        }
    }
}

btkFileBuf::~btkFileBuf() {
    Close();
    if (ownsBlock_) btkDefaultMemAPI.free(block_);
}

// Forgets the file without closing it, so RawClose must have run for an owned one. The cache block
// is kept for the next open.
void btkFileBuf::Reset() {
    handle_ = btkInvalidHandle;
    runtimeFd_ = -1;
    file_ = nullptr;
    open_ = owner_ = false;
    mode_ = 0;
    pos_ = 0;
    filePos_ = -1;
    lastWrite_ = false;
    EmptyWindowAt(0);
    setg(nullptr, nullptr, nullptr);
}

// The dirty bytes must go out while the file is still open. A failure is reported, but the state
// is reset all the same, so the object can be opened again.
bool btkFileBuf::Close() {
    DropGetArea();
    bool ok = WriteDirty();
    if (open_ && owner_ && RawClose() != 0) ok = false;
    if (open_) Reset();
    return ok;
}

// Pending bytes are written from the old block before it is given up. A block passed in stays the
// caller's: it is not freed here and must outlive its use. A null block or size 0 leaves the
// buffer without one.
void btkFileBuf::SetBuffer(char* block, uint32_t size) {
    DropGetArea();
    WriteDirty();
    EmptyWindowAt(pos_);
    if (ownsBlock_) btkDefaultMemAPI.free(block_);
    ownsBlock_ = false;
    if (block && size) {
        block_ = block;
        capacity_ = size;
    } else {
        block_ = nullptr;
        capacity_ = 0;
    }
}

bool btkFileBuf::Open(const char* name, int mode) {
    const OpenRow* row = RowOf(mode);
    if (open_ || !row || !name) return false;
    int fd = vbp::OpenFile(name, row->access, row->creation);
    return fd >= 0 && OpenDescriptor(fd, mode);
}

bool btkFileBuf::OpenTemporary(bool append) {
    if (open_) return false;
    int fd = vbp::OpenTemporaryFile("fb");
    return fd >= 0 && OpenDescriptor(fd, kIn | kOut | kBinary | (append ? kApp : 0));
}

// Takes over fd in every case: on failure it is closed here, so the caller must not close it
// again.
bool btkFileBuf::OpenDescriptor(int fd, int mode) {
    const OpenRow* row = RowOf(mode);
    if (open_ || !row || fd < 0) {
        vbp::CloseDescriptor(fd);
        return false;
    }
    if (mode & kBinary) {
        vbp::AdviseRandomAccess(fd);
        handle_ = fd;
    } else {
        // The C stream keeps a buffer of its own, so the cache block can be replaced at any time.
        int second = vbp::DuplicateDescriptor(fd);
        std::FILE* f =
            second < 0 ? nullptr : vbp::StreamOverDescriptor(fd, row->streamMode, block_ ? capacity_ : 0);
        if (!f) {
            vbp::CloseDescriptor(second);
            vbp::CloseDescriptor(fd);
            return false;
        }
        runtimeFd_ = fd;
        file_ = f;
        handle_ = second;
    }
    // kAte and kTrunc matter only while opening; kApp stays, because CachedWrite looks at it on
    // each write.
    mode_ = mode & ~(kAte | kTrunc);
    open_ = owner_ = true;
    int64_t p = (mode & kAte) ? RawSeek(0, 2) : RawTell();
    if (p < 0) {
        RawClose();
        Reset();
        return false;
    }
    pos_ = p;
    EmptyWindowAt(p);
    return true;
}

int64_t btkFileBuf::RawRead(char* destination, size_t n) {
    if (!open_) return -1;
    int64_t got;
    if (file_) {
        size_t r = std::fread(destination, 1, n, file_);
        // A short count at the end of the file is a valid result. Otherwise it is an error, after
        // which the stream's position is unknown and filePos_ becomes -1.
        if (r < n && !std::feof(file_)) {
            std::clearerr(file_);
            filePos_ = -1;
            return -1;
        }
        got = int64_t(r);
    } else {
        long r = vbp::ReadDescriptor(int(handle_), destination, n);
        if (r < 0) return -1;
        got = r;
    }
    // An unknown position stays unknown; adding to -1 would turn it into a false offset.
    if (filePos_ >= 0) filePos_ += got;
    return got;
}

int64_t btkFileBuf::RawWrite(const char* source, size_t n) {
    if (!open_) return -1;
    int64_t put;
    if (file_) {
        size_t r = std::fwrite(source, 1, n, file_);
        if (r == 0 && n > 0) {
            std::clearerr(file_);
            filePos_ = -1;
            return -1;
        }
        put = int64_t(r);
    } else {
        long r = vbp::WriteDescriptor(int(handle_), source, n);
        if (r < 0) {
            filePos_ = -1;
            return -1;
        }
        put = r;
    }
    if (filePos_ >= 0) filePos_ += put;
    return put;
}

int64_t btkFileBuf::RawSeek(int64_t offset, int whence) {
    if (!open_) return -1;
    int64_t r;
    if (file_) {
        static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (whence < 0 || whence > 2 || ::fseeko(file_, off_t(offset), kWhence[whence]) != 0)
            r = -1;
        else
            r = int64_t(::ftello(file_));
    } else {
        r = vbp::SeekDescriptor(int(handle_), offset, whence);
    }
    // A failed seek stores -1, which can equal no valid pos_, so the next PlaceFile seeks again.
    filePos_ = r;
    return r;
}

bool btkFileBuf::RawFlush() {
    return !file_ || std::fflush(file_) == 0;
}

int64_t btkFileBuf::RawTell() {
    if (!open_) return -1;
    int64_t r = file_ ? int64_t(::ftello(file_)) : vbp::SeekDescriptor(int(handle_), 0, 1);
    filePos_ = r;
    return r;
}

int btkFileBuf::RawClose() {
    int r = 0;
    if (file_) {
        if (std::fclose(file_) != 0) r = -1;
        file_ = nullptr;
        runtimeFd_ = -1;
    }
    vbp::CloseDescriptor(int(handle_));
    handle_ = btkInvalidHandle;
    return r;
}

bool btkFileBuf::Truncate(int64_t size) {
    if (!open_ || size < 0) return false;
    DropGetArea();
    // What the cache holds must reach the file first, or a later write of it would grow the file
    // again; the cached bytes past the new end are stale afterwards.
    if (!WriteDirty()) return false;
    EmptyWindowAt(pos_);
    // The C stream's own buffer must be flushed before the descriptor is cut, or its bytes could
    // be written behind the new end later.
    bool ok = file_ ? RawFlush() && vbp::TruncateDescriptor(runtimeFd_, size)
                    : vbp::TruncateDescriptor(int(handle_), size);
    // Forces a new seek before the next raw access; pos_ itself is kept even if it now lies past
    // the end.
    filePos_ = -1;
    return ok;
}

int64_t btkFileBuf::Position() const {
    // pos_ already counts the byte lent to the get area. If underflow read the byte at 10, pos_ is
    // 11, and while that byte is unread the position is still 10.
    return pos_ - (egptr() - gptr());
}

// Gives unread bytes back by moving pos_ to the reader's true position. Writes, seeks and
// truncation call this first, since they would otherwise work one byte too far on.
void btkFileBuf::DropGetArea() {
    if (gptr() < egptr()) pos_ -= egptr() - gptr();
    setg(nullptr, nullptr, nullptr);
}

bool btkFileBuf::PlaceFile(bool writing) {
    // A C stream must be repositioned between a read and a write.
    bool turn = file_ && writing != lastWrite_;
    lastWrite_ = writing;
    if (filePos_ == pos_ && !turn) return true;
    return RawSeek(pos_, 0) == pos_;
}

bool btkFileBuf::WriteDirty() {
    // An empty range needs no file access, so callers can call this freely.
    if (dirtyStart_ >= dirtyEnd_) {
        dirtyStart_ = dirtyEnd_;
        return true;
    }
    const size_t n = size_t(dirtyEnd_ - dirtyStart_);
    if (RawSeek(dirtyStart_, 0) != dirtyStart_) return false;
    lastWrite_ = true;
    // The block's first byte belongs to file offset winStart_: with winStart_ 4096 and dirty bytes
    // 4100 to 4110, 10 bytes go out from block_ + 4. On failure the range stays dirty, so a later
    // call tries again.
    if (RawWrite(block_ + (dirtyStart_ - winStart_), n) != int64_t(n)) return false;
    dirtyStart_ = dirtyEnd_;
    return true;
}

// Counts what the C stream holds, thanks to the flush, but not the dirty bytes in the cache block.
// Callers write those first or allow for them.
int64_t btkFileBuf::FileSize() {
    if (file_) {
        if (!RawFlush()) return -1;
        return vbp::DescriptorSize(runtimeFd_);
    }
    return vbp::DescriptorSize(int(handle_));
}

int64_t btkFileBuf::SeekTo(int64_t p) {
    if (!open_) return -1;
    DropGetArea();
    // -1 is the marker for the end of the file, and the dirty bytes must be written first so that
    // the size includes them.
    if (p == -1) {
        if (!WriteDirty()) return -1;
        p = FileSize();
    }
    if (p < 0) return -1;
    if (Cached()) {
        // Inside the window only pos_ moves, and the file is placed later when needed. winEnd_
        // itself is allowed, so a write right behind the cached bytes can extend them.
        if (p >= winStart_ && p <= winEnd_) {
            pos_ = p;
            return p;
        }
        if (!WriteDirty()) return -1;
        EmptyWindowAt(p);
    }
    if (RawSeek(p, 0) != p) return -1;
    pos_ = p;
    return p;
}

int64_t btkFileBuf::CachedRead(char* destination, size_t n) {
    // A refill overwrites the block, so changed bytes must be in the file before it. The window
    // stays usable for the copy below.
    if (!WriteDirty()) return -1;
    if (!Cached()) {
        if (!PlaceFile(false)) return -1;
        int64_t r = RawRead(destination, n);
        if (r < 0) return -1;
        pos_ += r;
        return r;
    }
    size_t copied = 0;
    if (pos_ >= winStart_ && pos_ < winEnd_) {
        copied = std::min(n, size_t(winEnd_ - pos_));
        std::memcpy(destination, block_ + (pos_ - winStart_), copied);
        pos_ += int64_t(copied);
    }
    bool full = true;
    // Each pass refills the whole block at pos_, and a short read means the end of the file. With
    // a 4096-byte block, an empty window and 5000 bytes wanted at 0 of a long file, the passes
    // copy 4096 and 904, leaving the window at 4096 to 8192 and pos_ at 5000.
    while (copied < n && full) {
        if (!PlaceFile(false)) return -1;
        int64_t r = RawRead(block_, capacity_);
        if (r < 0) return -1;
        EmptyWindowAt(pos_);
        winEnd_ = pos_ + r;
        size_t c = std::min(n - copied, size_t(r));
        std::memcpy(destination + copied, block_, c);
        copied += c;
        pos_ += int64_t(c);
        full = r == int64_t(capacity_);
    }
    return int64_t(copied);
}

bool btkFileBuf::CachedWrite(const char* source, size_t n) {
    if (mode_ & kApp) {
        // The end of the file includes the dirty bytes that have not reached it yet.
        int64_t end = FileSize();
        if (end < 0) return false;
        // With 100 bytes in the file and dirty bytes 100 to 120, the append must start at 120, not
        // at 100.
        if (Cached() && dirtyEnd_ > dirtyStart_) end = std::max(end, dirtyEnd_);
        if (SeekTo(end) != end) return false;
    }
    if (!Cached()) {
        if (!PlaceFile(true)) return false;
        int64_t w = RawWrite(source, n);
        if (w < 0) return false;
        // With no block at all, the bytes are pushed through the C stream at once; with one, they
        // may stay there until a flush.
        if (!block_) RawFlush();
        pos_ += w;
        return w == int64_t(n);
    }
    const int64_t cap = capacity_;
    const int64_t end = pos_ + int64_t(n);
    if (pos_ < winStart_ || pos_ > winEnd_) {
        if (!WriteDirty()) return false;
        EmptyWindowAt(pos_);
    }
    // There is only one dirty range, so new bytes can join it only if they overlap or touch it. A
    // write at 20 beside dirty bytes 0 to 10 would leave a gap and goes on to the WriteDirty
    // below.
    if (pos_ >= dirtyStart_ && pos_ <= dirtyEnd_) {
        const int64_t newEnd = std::max(dirtyEnd_, end);
        if (newEnd - winStart_ <= cap) {
            std::memcpy(block_ + (pos_ - winStart_), source, n);
            dirtyEnd_ = newEnd;
            winEnd_ = std::max(winEnd_, newEnd);
            pos_ = end;
            return true;
        }
        // The window is too short, but the dirty bytes alone would fit, so they slide to the front
        // of the block. With a 4096-byte block, a window from 0 and dirty bytes 3000 to 4000, 200
        // bytes at 4000 end at 4200: too far from 0, but only 1200 from 3000.
        if (newEnd - dirtyStart_ <= cap) {
            std::memmove(block_, block_ + (dirtyStart_ - winStart_), size_t(dirtyEnd_ - dirtyStart_));
            winStart_ = dirtyStart_;
            std::memcpy(block_ + (pos_ - winStart_), source, n);
            winEnd_ = dirtyEnd_ = newEnd;
            pos_ = end;
            return true;
        }
    }
    if (!WriteDirty()) return false;
    // The old range is in the file now, so the window starts afresh at pos_ with just the new
    // bytes, all dirty.
    if (int64_t(n) <= cap) {
        std::memcpy(block_, source, n);
        winStart_ = dirtyStart_ = pos_;
        winEnd_ = dirtyEnd_ = end;
        pos_ = end;
        return true;
    }
    // Data larger than the block goes straight to the file. The window is emptied first, as its
    // cached bytes may be the ones being overwritten.
    EmptyWindowAt(end);
    if (!PlaceFile(true)) return false;
    int64_t w = RawWrite(source, n);
    if (w < 0) return false;
    pos_ += w;
    return w == int64_t(n);
}

// Lends out a single byte, so the get area stays independent of the cache block, which may be
// refilled or replaced.
btkFileBuf::int_type btkFileBuf::underflow() {
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    if (!open_ || !(mode_ & kIn)) return traits::eof();
    if (CachedRead(&oneByte_, 1) != 1) return traits::eof();
    setg(&oneByte_, &oneByte_, &oneByte_ + 1);
    return traits::to_int_type(oneByte_);
}

std::streamsize btkFileBuf::xsgetn(char* s, std::streamsize n) {
    if (n <= 0 || !open_ || !(mode_ & kIn)) return 0;
    std::streamsize got = 0;
    if (gptr() < egptr()) {
        got = std::min<std::streamsize>(n, egptr() - gptr());
        std::memcpy(s, gptr(), size_t(got));
        gbump(int(got));
    }
    // The lent byte was used up above and pos_ already counts it, so the rest is read from pos_
    // on.
    if (got < n) {
        setg(nullptr, nullptr, nullptr);
        int64_t r = CachedRead(s + got, size_t(n - got));
        if (r > 0) got += r;
    }
    return got;
}

btkFileBuf::int_type btkFileBuf::overflow(int_type c) {
    // The end-of-file value carries no character and asks for a flush instead.
    if (traits::eq_int_type(c, traits::eof())) return sync() == 0 ? traits::not_eof(c) : traits::eof();
    if (!open_ || !(mode_ & kOut)) return traits::eof();
    DropGetArea();
    char ch = traits::to_char_type(c);
    return CachedWrite(&ch, 1) ? c : traits::eof();
}

std::streamsize btkFileBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0 || !open_ || !(mode_ & kOut)) return 0;
    DropGetArea();
    // Reports n or 0 and no partial count, even if some of the bytes reached the file.
    return CachedWrite(s, size_t(n)) ? n : 0;
}

int btkFileBuf::sync() {
    if (!open_) return 0;
    // The cache goes first: for a text file its bytes land in the C stream, which is flushed after
    // it.
    bool ok = WriteDirty();
    if (file_ && !RawFlush()) ok = false;
    return ok ? 0 : -1;
}

btkFileBuf::pos_type btkFileBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
    if (!open_) return pos_type(off_type(-1));
    DropGetArea();
    int64_t p;
    if (dir == std::ios_base::beg) {
        p = off;
    } else if (dir == std::ios_base::cur) {
        p = pos_ + off;
    } else {
        if (!WriteDirty()) return pos_type(off_type(-1));
        int64_t size = FileSize();
        if (size < 0) return pos_type(off_type(-1));
        p = size + off;
        // A target one byte before the start would be taken by SeekTo as the end marker: size 0
        // with offset -1 must fail, not move to the end.
        if (p == -1) return pos_type(off_type(-1)); // not the end marker here
    }
    return pos_type(off_type(SeekTo(p)));
}

// A position of -1 moves to the end of the file, as SeekTo treats it as the marker.
btkFileBuf::pos_type btkFileBuf::seekpos(pos_type pos, std::ios_base::openmode) {
    return pos_type(off_type(SeekTo(int64_t(off_type(pos)))));
}

// --- btkFileDataStream ------------------------------------------------------------------------------

btkFileDataStream::~btkFileDataStream() {
    Close();
}

btkFileBuf* btkFileDataStream::MakeFileBuf() {
    return new btkFileBuf(4096);
}

bool btkFileDataStream::Open(const char* name, int mode, btkDataCodec* codec) {
    Close();
    // The buffer comes from a virtual method, so a derived stream can supply its own kind, with
    // its own way of opening the file.
    btkFileBuf* buf = MakeFileBuf();
    if (codec && codec->binary) mode |= btkFileBuf::kBinary;
    if (!buf || !buf->Open(name, mode)) {
        // The new buffer is handed to the stream only after it has opened; until then it is owned
        // here and must be deleted on failure.
        delete buf;
        return false;
    }
    inOut_ = mode & (btkFileBuf::kIn | btkFileBuf::kOut);
    name_ = name;
    buf_ = buf;
    Attach(buf, codec ? codec : btkDataCodec::Text());
    return true;
}

bool btkFileDataStream::OpenReadWriteNew(const char* name, btkDataCodec* codec) {
    return Open(name, btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kTrunc, codec);
}

btkHandle btkFileDataStream::GetIHandle() {
    return buf_ && (inOut_ & btkFileBuf::kIn) ? buf_->Handle() : btkInvalidHandle;
}

btkHandle btkFileDataStream::GetOHandle() {
    return buf_ && (inOut_ & btkFileBuf::kOut) ? buf_->Handle() : btkInvalidHandle;
}

bool btkFileDataStream::DoClose() {
    if (!buf_) return true;
    // The stream lets go of the buffer before it is deleted, so that it keeps no pointer to freed
    // memory. The result of the buffer's Close tells whether the last dirty bytes were written.
    Attach(nullptr, nullptr);
    bool ok = buf_->Close();
    delete buf_;
    buf_ = nullptr;
    inOut_ = 0;
    name_ = "";
    return ok;
}
