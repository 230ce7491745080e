// The in-memory tree, its block table and the block stream buffer.
#include "vbase/unifiles/btkMemStore.h"

#include "vbase/toolkit/btkDataCodec.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkStdMemAPI.h"

#include <algorithm>
#include <cstring>
#include <string>

// ---- nodes

btkMemNode::btkMemNode(uint8_t dir, const char* nodeName, btkMemStore* owner, btkMemDirNode* up)
    : isDir(dir), name(nodeName), store(owner), parent(up) {
    // Constructing a node already links it into its parent, so callers must not add it a second
    // time.
    if (parent) parent->children.push_back(this);
}

btkMemNode::~btkMemNode() = default;

// The root returns its own name. For other nodes the names are gathered up to, but without, the
// root, then joined in reverse, so b in directory a gives "/a/b".
btkString btkMemNode::GetPath() const {
    if (!parent) return name;
    std::vector<const btkMemNode*> chain;
    for (const btkMemNode* n = this; n->parent; n = n->parent)
        chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (path += '/') += (*it)->name.Text();
    return btkString(path.c_str());
}

btkMemFileNode::btkMemFileNode(const char* nodeName, btkMemStore* owner, btkMemDirNode* up)
    : btkMemNode(0, nodeName, owner, up) {}

btkMemFileNode::~btkMemFileNode() {
    // The hook is called while the object is still a complete file node; in the base destructor
    // this part would already be gone.
    if (store) store->OnDestroyNode(this);
}

btkMemDirNode::btkMemDirNode(const char* nodeName, btkMemStore* owner, btkMemDirNode* up)
    : btkMemNode(1, nodeName, owner, up), modified(time) {}

btkMemDirNode::~btkMemDirNode() {
    if (store) store->OnDestroyNode(this);
    // Each directory hands its children to the work list before it is deleted, so a node's hook
    // runs before those of the nodes below it and no call nests.
    std::vector<btkMemNode*> work;
    work.swap(children);
    while (!work.empty()) {
        btkMemNode* n = work.back();
        work.pop_back();
        if (btkMemDirNode* d = n->AsDir()) {
            work.insert(work.end(), d->children.begin(), d->children.end());
            d->children.clear();
        }
        delete n;
    }
}

// Accepts direct children only and returns false for others. The node is deleted with all below
// it, so pointers into that subtree become invalid.
bool btkMemDirNode::RemoveChild(btkMemNode* node) {
    auto it = std::find(children.begin(), children.end(), node);
    if (it == children.end()) return false;
    modified = btkTime();
    // Unlinked before deletion, so the destroy hook no longer finds the node among its parent's
    // children.
    children.erase(it);
    delete node;
    return true;
}

// ---- store

btkMemStore::~btkMemStore() {
    DeleteTree();
}

void btkMemStore::OnCreateNode(btkMemNode*) {}
void btkMemStore::OnDestroyNode(btkMemNode*) {}

// Clearing the pointer lets the store be used again, as Root then creates a new tree.
void btkMemStore::DeleteTree() {
    delete root_;
    root_ = nullptr;
}

btkMemDirNode* btkMemStore::Root() {
    if (!root_) {
        root_ = new btkMemDirNode("/", this, nullptr);
        // Called after root_ is set, so a hook that asks for Root gets this node instead of
        // creating another.
        OnCreateNode(root_);
    }
    return root_;
}

// Walks as far as the path exists and returns the last node reached, with the unmatched part in
// rest. If only "/a" exists, "/a/b/c" returns a and leaves "/b/c". A null or relative path returns
// null with rest empty, so callers must test the node as well.
btkMemNode* btkMemStore::FindDeepest(const char* path, btkString& rest) {
    rest = "";
    if (!path || path[0] != '/') return nullptr;
    btkMemNode* node = Root();
    const char* p = path;
    while (*p == '/')
        ++p;
    while (*p) {
        const char* e = std::strchr(p, '/');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        btkMemNode* next = nullptr;
        // A file has no children, so a path leading through one stops there with the remainder in
        // rest.
        if (btkMemDirNode* d = node->AsDir())
            for (btkMemNode* c : d->children)
                if (static_cast<size_t>(c->name.ByteLength()) == len &&
                    std::memcmp(c->name.Text(), p, len) == 0) {
                    next = c;
                    break;
                }
        if (!next) {
            rest = (std::string("/") + p).c_str();
            return node;
        }
        node = next;
        p += len;
        while (*p == '/')
            ++p;
    }
    return node;
}

// An empty remainder means the full path matched. Repeated and trailing slashes are skipped, so
// "/a/" finds a too.
btkMemNode* btkMemStore::Find(const char* path) {
    btkString rest;
    btkMemNode* n = FindDeepest(path, rest);
    return n && rest.IsEmpty() ? n : nullptr;
}

btkMemDirNode* btkMemStore::MakeDirs(const char* path) {
    btkString rest;
    btkMemNode* n = FindDeepest(path, rest);
    if (!n) return nullptr;
    btkMemDirNode* dir = n->AsDir();
    // The walk ended at a file, which can neither be the result nor hold new directories.
    if (!dir) return nullptr;
    // The components not found, each a new directory under the previous one; empty components
    // (doubled or trailing "/") make nothing.
    const char* p = rest.Text();
    while (*p) {
        while (*p == '/')
            ++p;
        if (!*p) break;
        const char* e = std::strchr(p, '/');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        std::string component(p, len);
        // The constructor links the directory under dir, so no other reference has to be kept
        // here.
        auto* d = new btkMemDirNode(component.c_str(), this, dir);
        OnCreateNode(d);
        dir = d;
        p += len;
    }
    return dir;
}

// Creates missing parent directories and replaces an existing file, whose old node is deleted and
// must not be used afterwards. An existing directory of that name gives null.
btkMemFileNode* btkMemStore::CreateFile(const char* path) {
    if (!path || path[0] != '/') return nullptr;
    const char* slash = std::strrchr(path, '/');
    // A node with an empty name would end every listing of its directory early.
    if (!slash[1]) return nullptr;
    if (btkMemNode* old = Find(path)) {
        if (old->AsDir()) return nullptr;
        // The parent cannot be null here: only the root has none, and as a directory it was turned
        // away above.
        old->parent->RemoveChild(old);
    }
    btkMemDirNode* parent = Root();
    // For "/a/b.txt" the parent path is "/a" and the name "b.txt". When the only slash is the
    // first character, the root itself is the parent.
    if (slash != path) {
        std::string up(path, static_cast<size_t>(slash - path));
        parent = MakeDirs(up.c_str());
        if (!parent) return nullptr;
    }
    auto* f = new btkMemFileNode(slash + 1, this, parent);
    OnCreateNode(f);
    return f;
}

// The root has no parent and cannot be removed this way. Removing a directory deletes everything
// below it.
bool btkMemStore::Remove(const char* path) {
    btkMemNode* n = Find(path);
    if (!n || !n->parent) return false;
    return n->parent->RemoveChild(n);
}

// ---- block table

btkMemBlockTable::~btkMemBlockTable() {
    FreeRange(0, blocks_.size());
}

void btkMemBlockTable::OnBlockAlloc(size_t, char*) {}
void btkMemBlockTable::OnBlockFree(size_t, char*) {}

// The block size must be set before GetBlock is used. The n slots start empty, and a block is
// allocated when it is first asked for.
void btkMemBlockTable::Init(int size, size_t n) {
    blockSize_ = size;
    Resize(n);
}

void btkMemBlockTable::Resize(size_t n) {
    // Blocks past the new end must be freed before their slots disappear.
    if (n < blocks_.size()) FreeRange(n, blocks_.size() - n);
    blocks_.resize(n, nullptr);
}

// Returns block i, creating it on first use, or null when the index is too large or the allocation
// fails. A failed slot stays null, so a later call tries again.
char* btkMemBlockTable::GetBlock(size_t i) {
    if (i >= blocks_.size()) {
        // Keeps 2 * i + 2 from wrapping. The table grows to about twice the index, so asking for
        // block 5 makes 12 slots.
        if (i > (SIZE_MAX - 2) / 2) return nullptr;
        blocks_.resize(2 * i + 2, nullptr);
    }
    if (!blocks_[i]) {
        auto* data = static_cast<char*>(btkDefaultMemAPI.alloc(static_cast<size_t>(blockSize_)));
        if (!data) return nullptr;
        // Bytes skipped by a seek and never written therefore read as zero.
        std::memset(data, 0, static_cast<size_t>(blockSize_));
        blocks_[i] = data;
        OnBlockAlloc(i, data);
    }
    return blocks_[i];
}

// Empties the slots but keeps them, so GetBlock can fill them again. A range past the end of the
// table is cut off.
void btkMemBlockTable::FreeRange(size_t i, size_t n) {
    for (size_t k = i; k < i + n && k < blocks_.size(); ++k)
        if (blocks_[k]) {
            OnBlockFree(k, blocks_[k]);
            btkDefaultMemAPI.free(blocks_[k]);
            blocks_[k] = nullptr;
        }
}

// ---- block stream buffer

btkMemStreamBuf::btkMemStreamBuf(int blockSize) {
    blocks_.Init(blockSize, 0);
}

btkMemStreamBuf::~btkMemStreamBuf() = default;

// The end only moves forward here, so overwriting earlier bytes does not shorten the stream.
void btkMemStreamBuf::CommitWrite(int64_t position, int64_t bytes) {
    end_ = std::max(end_, position + bytes);
}

// Gives the address of position and the bytes that may be written from there, up to the block's
// end or kMaxSize. With 4096-byte blocks, position 5000 lies in block 1 at offset 904 and leaves
// 3192 bytes.
bool btkMemStreamBuf::GetWriteBlock(int64_t position, char*& data, int64_t& room) {
    if (position < 0 || position >= kMaxSize) return false;
    int64_t size = blocks_.BlockSize();
    char* block = blocks_.GetBlock(static_cast<size_t>(position / size));
    if (!block) return false;
    int64_t offset = position % size;
    data = block + offset;
    room = std::min(size - offset, kMaxSize - position);
    return true;
}

// Unlike GetWriteBlock this returns the start of the block with a separate offset, so underflow
// can offer the bytes before it for putback. A block never written is allocated as zeros when
// read.
bool btkMemStreamBuf::GetReadBlock(int64_t position, char*& data, int64_t& offset, int64_t& length) {
    if (position < 0 || position >= end_) return false;
    int64_t size = blocks_.BlockSize();
    char* block = blocks_.GetBlock(static_cast<size_t>(position / size));
    if (!block) return false;
    data = block;
    offset = position % size;
    length = std::min(size - offset, end_ - position);
    return true;
}

void btkMemStreamBuf::SetEnd(int64_t position) {
    // Writes still pending must be counted first, or settling them later would move the end again.
    Settle();
    end_ = position;
}

int64_t btkMemStreamBuf::GetEnd() {
    Settle();
    return end_;
}

// Turns the open put or get area back into pos_ and closes it. Each operation that uses pos_ or
// end_ must call this first, because characters passed through an area move only its pointers.
void btkMemStreamBuf::Settle() {
    if (pbase()) {
        int64_t written = pptr() - pbase();
        pos_ = putBase_ + written;
        // Characters written straight into the put area are not counted in end_ until this point.
        CommitWrite(putBase_, written);
        setp(nullptr, nullptr);
    }
    if (eback()) {
        pos_ = getBase_ + (gptr() - eback());
        setg(nullptr, nullptr, nullptr);
    }
}

btkMemStreamBuf::int_type btkMemStreamBuf::underflow() {
    Settle();
    char* data;
    int64_t offset, length;
    if (!GetReadBlock(pos_, data, offset, length)) return traits_type::eof();
    setg(data, data + offset, data + offset + length);
    // The stream position of the area's first byte, which Settle needs to work out pos_. Position
    // 5000 with offset 904 gives 4096.
    getBase_ = pos_ - offset;
    return traits_type::to_int_type(*gptr());
}

btkMemStreamBuf::int_type btkMemStreamBuf::overflow(int_type c) {
    Settle();
    // Without a character the call only settles pending writes and reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char* data;
    int64_t room;
    if (!GetWriteBlock(pos_, data, room)) return traits_type::eof();
    // The area is the block's own memory, so characters need no later copying, only the update of
    // end_ in Settle.
    setp(data, data + room);
    putBase_ = pos_;
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// Steps back one position. A given character overwrites the byte there; otherwise the byte already
// stored is returned. At position 0 it fails.
btkMemStreamBuf::int_type btkMemStreamBuf::pbackfail(int_type c) {
    Settle();
    if (pos_ <= 0) return traits_type::eof();
    --pos_;
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        char* data;
        int64_t room;
        if (!GetWriteBlock(pos_, data, room)) return traits_type::eof();
        *data = traits_type::to_char_type(c);
        CommitWrite(pos_, 1);
        return c;
    }
    char* data;
    int64_t offset, length;
    if (!GetReadBlock(pos_, data, offset, length)) return traits_type::not_eof(c);
    return traits_type::to_int_type(data[offset]);
}

// Copies block by block past the get area. The result is smaller than n when the end is reached or
// a block cannot be had.
std::streamsize btkMemStreamBuf::xsgetn(char* s, std::streamsize n) {
    Settle();
    std::streamsize done = 0;
    while (done < n) {
        char* data;
        int64_t offset, length;
        if (!GetReadBlock(pos_, data, offset, length)) break;
        int64_t k = std::min<int64_t>(length, n - done);
        std::memcpy(s + done, data + offset, static_cast<size_t>(k));
        done += k;
        pos_ += k;
    }
    return done;
}

std::streamsize btkMemStreamBuf::xsputn(const char* s, std::streamsize n) {
    Settle();
    std::streamsize done = 0;
    while (done < n) {
        char* data;
        int64_t room;
        if (!GetWriteBlock(pos_, data, room)) break;
        int64_t k = std::min<int64_t>(room, n - done);
        std::memcpy(data, s + done, static_cast<size_t>(k));
        // Counted piece by piece, so after a short write the end still covers what was stored.
        CommitWrite(pos_, k);
        done += k;
        pos_ += k;
    }
    return done;
}

// Reading and writing share one position, so the open mode is ignored. Seeking past the end is
// allowed and leaves the end unchanged until something is written; a failed seek keeps the
// position.
btkMemStreamBuf::pos_type btkMemStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode) {
    Settle();
    int64_t base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? pos_ : end_;
    int64_t o = static_cast<int64_t>(off);
    // The base is tested against INT64_MAX before adding, since signed overflow is undefined.
    if (o > 0 && base > INT64_MAX - o) return pos_type(off_type(-1));
    int64_t target = base + o;
    if (target < 0) return pos_type(off_type(-1));
    pos_ = target;
    return pos_type(pos_);
}

btkMemStreamBuf::pos_type btkMemStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

// There is no device behind the buffer, so syncing only brings pos_ and end_ up to date.
int btkMemStreamBuf::sync() {
    Settle();
    return 0;
}

// Returns the same buffer that is attached to the stream. A null codec selects the native one.
btkMemStreamBuf* AttachBlockBuffer(btkDataStream& stream, btkDataCodec* codec) {
    auto* buffer = new btkMemStreamBuf(kMemBlockSize);
    stream.Attach(buffer, codec ? codec : btkDataCodec::Native());
    return buffer;
}
