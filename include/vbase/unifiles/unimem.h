/// \file
/// The memory locations: "mem" keeps files and directories in process memory, in an in-memory store
/// whose file nodes each hold a memory-file stream; "mempipe" does the same with streams that lock
/// every operation and signal waiters after each write. `unimemfile` also lets a caller wrap a
/// stream of its own as a file.
///
/// Memory files hold at most `btkMemStreamBuf::kMaxSize` (2^31 - 1) bytes, since their positions
/// and sizes reach callers as 32-bit values: a write that would cross it fails.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/unifiles/btkMemStore.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <atomic>
#include <cstdint>

/// The content of a memory file: a data stream over a block buffer (`kMemBlockSize`-byte blocks, the native
/// codec). Shared by its node and every file open on it: each holds a reference, and the stream is
/// deleted with the last one, so a file deleted or replaced while open stays readable by the files
/// already open on it. Positions are absolute; -1 given to `Seek` means the end.
class VB_API uniMemFileStream : public btkDataStream {
public:
    /// Holds one reference, its creator's.
    uniMemFileStream();
    ~uniMemFileStream() override;

    virtual bool Lock();
    virtual bool Unlock();
    /// `ReadAt` at the position, which then advances by the count.
    virtual bool ReadAdvance(void* buffer, unsigned size, int64_t& position, unsigned& count);
    /// Up to size bytes from the position; false when it lies beyond the end.
    virtual bool ReadAt(void* buffer, unsigned size, int64_t position, unsigned& count);
    /// The bytes at the position, which then advances by size; false when the position lies beyond
    /// the end or the file would grow past its size limit.
    virtual bool WriteAt(const void* buffer, unsigned size, int64_t& position);
    /// Moves to the position (-1: the end, which position then receives); false beyond the end.
    virtual bool Seek(int64_t& position);

    /// The number of bytes held.
    int64_t GetEnd();
    const btkTime& GetCreationTime() const { return created_; }

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last one deletes the stream.
    void Release();

protected:
    bool DoClose() override { return true; }

private:
    /// Moves both the read and the write position; a successful move clears the state bits.
    bool Position(int64_t position);

    btkMemStreamBuf* buffer_;
    btkTime created_;
    std::atomic<int> refs_{1};
};

/// A memory-file stream for pipes: every operation under an event mutex, waiters signalled after
/// each write and when a writer closes. Nothing in the library waits, so readers never block.
class VB_API uniMemPipeStream : public uniMemFileStream {
public:
    bool Lock() override;
    bool Unlock() override;
    bool WriteAt(const void* buffer, unsigned size, int64_t& position) override;
    /// Marks the pipe closed by its writer and signals the waiters.
    void MarkClosed();
    bool IsClosed() const { return closed_; }
    thrEventMutex& Event() { return event_; }

private:
    thrEventMutex event_;
    bool closed_ = false;
};

/// An open memory file: its own position over a shared stream. It does not check its open mode (a
/// file opened with mode 1 can be written), as callers that open for update with mode 1 rely on.
class VB_API unimemfile : public unifile {
public:
    unimemfile() = default;
    ~unimemfile() override;

    /// Attaches the stream (taking a reference), position 0; marks the file open with the name
    /// (null: empty) and the mode when a stream is given.
    void Open(uniMemFileStream* stream, const char* name, int mode);

    bool Read(void* buffer, unsigned size, unsigned& count) override;
    bool Peek(void* buffer, unsigned size, unsigned& count) override;
    bool Write(const void* buffer, unsigned size) override;
    /// The position; the result is that of the last stream operation.
    bool GetPos(long& position) override;
    /// Moves to the position (-1: the end); false beyond the end.
    bool SetPos(long position) override;
    /// Drops the stream, position 0, and closes.
    void DoClose() override;
    /// A new stream of the file's kind.
    virtual uniMemFileStream* NewStream();

    uniMemFileStream* GetStream() const { return stream_; }

protected:
    int64_t position_ = 0;
    bool lastResult_ = false;
    bool ownsStream_ = false;
    uniMemFileStream* stream_ = nullptr;
};

/// A file of "mempipe": a writer (mode bit 2) marks the pipe closed when it goes.
class VB_API unimempipefile : public unimemfile {
public:
    ~unimempipefile() override;
    /// A writer marks the pipe closed and signals it, then closes.
    void DoClose() override;
    uniMemFileStream* NewStream() override;
};

/// The listing of a memory directory.
class VB_API unimemdir : public uniListDir {
public:
    ~unimemdir() override;
};

/// The store of "mem": every file node holds a new memory-file stream.
class VB_API uniMemStore : public btkMemStore {
public:
    ~uniMemStore() override;
    void OnCreateNode(btkMemNode* node) override;
    void OnDestroyNode(btkMemNode* node) override;
    virtual uniMemFileStream* NewStream();
};

/// The store of "mempipe": its file nodes hold pipe streams.
class VB_API uniMemPipeStore : public uniMemStore {
public:
    ~uniMemPipeStore() override;
    uniMemFileStream* NewStream() override;
};

/// The location driver of a memory store. Rests have "\" turned into "/", and a leading "//" counts
/// as "/".
class VB_API unimemlocation : public unilocation {
public:
    /// A null store makes a new memory store that the location owns.
    unimemlocation(btkMemStore* store, const char* prefix);
    ~unimemlocation() override;

    /// Mode bit 2 creates the file anew (mode 3 too), else bit 1 opens an existing file; null for a
    /// directory, a missing file read, or a mode with neither bit.
    unifile* OpenFile(const char* rest, int mode) override;
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override;
    bool DirCreate(const char* rest, int flag) override;
    bool DirRemove(const char* rest, int flag) override;
    bool DelFile(const char* rest, int flag) override;
    /// False when the node does not exist or the mode has bit 1.
    bool Access(const char* rest, int mode) override;
    bool FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) override;
    /// 512 for a directory, the bytes held for a file.
    bool FileGetSize(const char* rest, int& size) override;
    /// A new, unopened file of the location's kind.
    virtual unimemfile* NewFile();

    /// Opens a file on the node's stream, named name or the node's path; null when the node holds no
    /// stream.
    unifile* OpenNode(btkMemNode* node, const char* name, int mode);
    btkMemStore* GetStore() const { return store_; }

    /// The "mem" instance.
    static unimemlocation* GetRegistered();

protected:
    btkMemStore* store_;
    bool ownsStore_;
};

/// The location driver of "mempipe": a pipe store of its own.
class VB_API unimempipelocation : public unimemlocation {
public:
    explicit unimempipelocation(const char* prefix);
    unimemfile* NewFile() override;
};

VB_BEGIN_C
/// Registers the "mem" location (once more on every call): its id, or 0 before the library has
/// made the location at load.
VB_API int uni_register_memory_location(void);
VB_END_C
