/// \file
/// The in-memory store of the memory locations and the virtual file system: a tree of named
/// directory and file nodes, the block table that holds file contents, and the block stream buffer
/// through which those contents are read and written.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/btkTime.h"

#include <cstdint>
#include <streambuf>
#include <vector>

class btkMemStore;
class btkMemDirNode;
class btkMemFileNode;
class btkDataStream;
class btkDataCodec;

/// Size in bytes of the blocks that hold the contents of memory files.
constexpr int kMemBlockSize = 1024;

/// A node of the tree. `content` belongs to the store's owner (a file's stream, a mount record).
class VB_API btkMemNode {
public:
    virtual ~btkMemNode();
    btkMemNode(const btkMemNode&) = delete;
    btkMemNode& operator=(const btkMemNode&) = delete;
    virtual btkMemFileNode* AsFile() { return nullptr; }
    virtual btkMemDirNode* AsDir() { return nullptr; }

    /// The absolute path: "/" for the root, else the parent's path, "/" and the name.
    btkString GetPath() const;

    uint8_t isDir;
    btkString name;
    btkMemStore* store;
    btkMemDirNode* parent; // null for the root
    btkTime time;          // creation time
    void* content = nullptr;

protected:
    btkMemNode(uint8_t dir, const char* nodeName, btkMemStore* owner, btkMemDirNode* up);
};

class VB_API btkMemFileNode : public btkMemNode {
public:
    btkMemFileNode(const char* nodeName, btkMemStore* owner, btkMemDirNode* up);
    ~btkMemFileNode() override;
    btkMemFileNode* AsFile() override { return this; }
};

/// A directory: owns its children, kept in creation order.
class VB_API btkMemDirNode : public btkMemNode {
public:
    btkMemDirNode(const char* nodeName, btkMemStore* owner, btkMemDirNode* up);
    /// Deletes the whole subtree (without recursion, so deep trees cannot exhaust the stack).
    ~btkMemDirNode() override;
    btkMemDirNode* AsDir() override { return this; }

    /// Deletes the child and takes it out of the children; the modified time becomes now. False when
    /// the node is not a child.
    bool RemoveChild(btkMemNode* node);

    std::vector<btkMemNode*> children;
    btkTime modified; // the last time a child was removed; the creation time at first
};

/// The tree. Paths are absolute and "/"-separated; runs of "/" count as one. An owner that hooks
/// node creation or destruction calls `DeleteTree` in its own destructor, while its hooks still run.
class VB_API btkMemStore {
public:
    btkMemStore() = default;
    virtual ~btkMemStore();
    btkMemStore(const btkMemStore&) = delete;
    btkMemStore& operator=(const btkMemStore&) = delete;

    /// Runs after a node has been constructed.
    virtual void OnCreateNode(btkMemNode* node);
    /// Runs when a node is about to be destroyed.
    virtual void OnDestroyNode(btkMemNode* node);

    /// The root "/", made on first use.
    btkMemDirNode* Root();
    /// The deepest existing node along the path; rest receives the part not found, beginning with
    /// "/" (empty when the whole path exists). Null for a null path or one without leading "/".
    btkMemNode* FindDeepest(const char* path, btkString& rest);
    /// The node of the whole path, or null.
    btkMemNode* Find(const char* path);
    /// The directory of the path, made with its missing parents; null when the path or a part of it
    /// is a file. A trailing "/" is ignored.
    btkMemDirNode* MakeDirs(const char* path);
    /// A new file node at the path (an existing file there is deleted first); missing parents are
    /// made. Null when the path is a directory, its last component is empty or a parent is a file.
    btkMemFileNode* CreateFile(const char* path);
    /// Removes the node of the path with its subtree; false when it does not exist or is the root.
    bool Remove(const char* path);

protected:
    /// Deletes every node (the root included) with this store's hooks.
    void DeleteTree();

private:
    btkMemDirNode* root_ = nullptr;
};

/// Blocks of blockSize zero-filled bytes, made on first use.
class VB_API btkMemBlockTable {
public:
    btkMemBlockTable() = default;
    btkMemBlockTable(const btkMemBlockTable&) = delete;
    btkMemBlockTable& operator=(const btkMemBlockTable&) = delete;
    virtual void OnBlockAlloc(size_t index, char* data);
    virtual void OnBlockFree(size_t index, char* data);
    /// Frees every block.
    virtual ~btkMemBlockTable();

    /// Sets the block size and the number of slots.
    void Init(int size, size_t n);
    /// Frees the blocks from n on when shrinking, adds empty slots when growing.
    void Resize(size_t n);
    /// Block i, made (and zero-filled) when missing; the array grows to 2i + 2 slots when i is
    /// beyond it. Null when memory runs out.
    char* GetBlock(size_t i);
    /// Frees n blocks from i on.
    void FreeRange(size_t i, size_t n);

    int BlockSize() const { return blockSize_; }
    size_t Count() const { return blocks_.size(); }

private:
    int blockSize_ = kMemBlockSize;
    std::vector<char*> blocks_;
};

/// A stream buffer over a block table with one position shared by reading and writing, and an end
/// (the bytes it holds). Contents are limited to `kMaxSize` bytes: positions reach callers as
/// 32-bit values, so a write past the limit fails instead of wrapping.
class VB_API btkMemStreamBuf : public std::streambuf {
public:
    static constexpr int64_t kMaxSize = INT32_MAX;

    explicit btkMemStreamBuf(int blockSize = kMemBlockSize);
    ~btkMemStreamBuf() override;

    /// The end becomes max(end, position + bytes).
    virtual void CommitWrite(int64_t position, int64_t bytes);
    /// The block holding the position (made when missing): the address of the position and the room
    /// to the block's end (or to the size limit). False at the limit or without memory.
    virtual bool GetWriteBlock(int64_t position, char*& data, int64_t& room);
    /// False at or beyond the end; else the block, the offset in it and the length to the block's
    /// end or to the end of the data, whichever is smaller.
    virtual bool GetReadBlock(int64_t position, char*& data, int64_t& offset, int64_t& length);
    virtual void SetEnd(int64_t position);
    /// The end, pending writes included.
    virtual int64_t GetEnd();

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int sync() override;

private:
    /// Folds the get or put area into the shared position and commits pending writes.
    void Settle();

    btkMemBlockTable blocks_;
    int64_t pos_ = 0;
    int64_t end_ = 0;
    int64_t getBase_ = 0; // position of eback() while a get area is set
    int64_t putBase_ = 0; // position of pbase() while a put area is set
};

/// A block buffer of `kMemBlockSize`-byte blocks attached to the stream as source and sink, with the codec
/// (the native codec when null). The caller owns the buffer and keeps it as long as the stream uses it.
VB_API btkMemStreamBuf* AttachBlockBuffer(btkDataStream& stream, btkDataCodec* codec);
