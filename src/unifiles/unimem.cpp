// The memory locations "mem" and "mempipe", their files, listings and streams.
#include "unifiles/unifiles_parts_load.h"
#include "vbase/unifiles/unimem.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkDataCodec.h"

#include <string>

namespace {

// Set by unimem_load and cleared by unimem_unload. Outside that span it is null, which
// GetRegistered passes on and uni_register_memory_location answers with 0.
unimemlocation* g_mem = nullptr;
unimempipelocation* g_mempipe = nullptr;

// The store's path of a rest: "\" becomes "/", and a leading "//" counts as "/".
std::string StorePath(const char* rest) {
    std::string p = rest ? rest : "";
    // The slashes are unified before the test below, so a path written as "\\srv\x" becomes
    // "//srv/x" and then "/srv/x".
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.size() > 1 && p[1] == '/') p.erase(0, 1);
    return p;
}

// Holds a memory-file stream's lock for a scope.
class StreamLock {
public:
    explicit StreamLock(uniMemFileStream* stream) : stream_(stream) { stream_->Lock(); }
    ~StreamLock() { stream_->Unlock(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    // Borrowed, with no reference taken: the stream must outlive the scope. The unimemfile methods
    // meet this because the file holds its own reference.
    uniMemFileStream* stream_;
};

// Gives null for a null node, a directory or a file without content. The cast relies on
// OnCreateNode putting nothing but streams into the content of file nodes.
uniMemFileStream* StreamOf(btkMemNode* node) {
    return node && node->AsFile() ? static_cast<uniMemFileStream*>(node->content) : nullptr;
}

} // namespace

// ---- streams

uniMemFileStream::uniMemFileStream() : buffer_(AttachBlockBuffer(*this, nullptr)) {}

uniMemFileStream::~uniMemFileStream() {
    // The stream is closed while its buffer still exists. The buffer belongs to the stream, so it
    // is deleted here.
    Close();
    delete buffer_;
}

void uniMemFileStream::Release() {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The memory order lets the deleting thread see what the other holders wrote.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// A plain stream has no lock, so StreamLock costs nothing on it. The pipe stream's versions hold
// its event instead.
bool uniMemFileStream::Lock() {
    return true;
}
bool uniMemFileStream::Unlock() {
    return true;
}

int64_t uniMemFileStream::GetEnd() {
    return buffer_->GetEnd();
}

bool uniMemFileStream::Position(int64_t position) {
    // The end itself is a valid position, which is what makes appending possible. With 10 bytes
    // stored, 10 is accepted and 11 refused, so a write cannot leave a gap.
    if (position < 0 || position > buffer_->GetEnd()) return false;
    if (buffer_->pubseekpos(position) != std::streampos(position)) return false;
    // A failed transfer before must not leave the file unusable: the state starts afresh.
    if (GetState() != 0) Open(GetCodec());
    return true;
}

bool uniMemFileStream::ReadAdvance(void* buffer, unsigned size, int64_t& position, unsigned& count) {
    bool ok = ReadAt(buffer, size, position, count);
    // ReadAt sets count even when it fails, so the position moves by exactly what was read: by 0
    // if the position was refused.
    position += count;
    return ok;
}

// The position comes by value, so the caller's own stays where it is. Peek depends on this, and
// ReadAdvance adds the step itself.
bool uniMemFileStream::ReadAt(void* buffer, unsigned size, int64_t position, unsigned& count) {
    count = 0;
    if (!Position(position)) return false;
    count = ReadBytes(buffer, size);
    // Reaching the end is not an error. A read of 10 bytes with 4 left succeeds, and count tells
    // the caller that it was short.
    return (GetState() & ~static_cast<uint32_t>(kEof)) == 0;
}

bool uniMemFileStream::WriteAt(const void* buffer, unsigned size, int64_t& position) {
    // Compared by subtraction, so that position + size is never computed and cannot overflow. If
    // the limit were 100 and the position 90, 10 bytes would pass and 11 would not.
    if (size > btkMemStreamBuf::kMaxSize - position) return false;
    if (!Position(position)) return false;
    WriteBytes(buffer, size);
    position += size;
    return (GetState() & ~static_cast<uint32_t>(kEof)) == 0;
}

bool uniMemFileStream::Seek(int64_t& position) {
    // -1 stands for the end. On success the caller gets the real offset back in its place; on
    // failure its position is untouched.
    int64_t target = position == -1 ? buffer_->GetEnd() : position;
    if (!Position(target)) return false;
    position = target;
    return true;
}

bool uniMemPipeStream::Lock() {
    event_.Lock();
    return true;
}

bool uniMemPipeStream::Unlock() {
    event_.Unlock();
    return true;
}

bool uniMemPipeStream::WriteAt(const void* buffer, unsigned size, int64_t& position) {
    bool ok = uniMemFileStream::WriteAt(buffer, size, position);
    // Signalled after the data is in the buffer, so that a woken waiter finds it, and whether or
    // not the write succeeded.
    event_.SignalAll();
    return ok;
}

void uniMemPipeStream::MarkClosed() {
    // The flag is set before the signal: a waiter woken by it must already see the pipe as closed.
    closed_ = true;
    event_.SignalAll();
}

// ---- files

unimemfile::~unimemfile() {
    // A destructor cannot reach the DoClose of a derived class, so the call is qualified and
    // unimempipefile repeats this step in its own destructor.
    if (IsOpened() || stream_) unimemfile::DoClose();
}

void unimemfile::Open(uniMemFileStream* stream, const char* name, int mode) {
    // The new reference is taken before the old one is dropped. If both are the same stream with a
    // count of 1, the other order would delete it. A null stream only detaches the file and leaves
    // a false result.
    if (stream) stream->AddRef();
    if (stream_) stream_->Release();
    stream_ = stream;
    position_ = 0;
    lastResult_ = stream != nullptr;
    if (stream) SetOpened(name ? name : "", mode);
}

bool unimemfile::Read(void* buffer, unsigned size, unsigned& count) {
    // Without a stream the last result is repeated and count keeps the caller's value. After
    // DoClose that result is false.
    if (!stream_) return lastResult_;
    StreamLock lock(stream_);
    return lastResult_ = stream_->ReadAdvance(buffer, size, position_, count);
}

bool unimemfile::Peek(void* buffer, unsigned size, unsigned& count) {
    if (!stream_) return lastResult_;
    StreamLock lock(stream_);
    return lastResult_ = stream_->ReadAt(buffer, size, position_, count);
}

bool unimemfile::Write(const void* buffer, unsigned size) {
    if (!stream_) return lastResult_;
    StreamLock lock(stream_);
    // WriteAt moves position_ itself. The position belongs to this file, while the buffer position
    // below is shared by all files on the stream, so every transfer sets it again.
    return lastResult_ = stream_->WriteAt(buffer, size, position_);
}

bool unimemfile::GetPos(long& position) {
    if (stream_) position = static_cast<long>(position_);
    // This is the result of the last operation, not of this call: after a failed read the position
    // is still filled in, but false is returned.
    return lastResult_;
}

bool unimemfile::SetPos(long position) {
    if (!stream_) return lastResult_;
    // -1 is let through as the mark for the end. Seek then replaces it, so with 10 bytes stored
    // position_ becomes 10.
    if (position < -1 || position > btkMemStreamBuf::kMaxSize) return lastResult_ = false;
    position_ = position;
    StreamLock lock(stream_);
    return lastResult_ = stream_->Seek(position_);
}

void unimemfile::DoClose() {
    if (stream_) {
        // An owned stream gives up its creator's reference too.
        if (ownsStream_) stream_->Release();
        stream_->Release();
    }
    // Cleared so that a second DoClose, from a destructor for instance, releases nothing again.
    stream_ = nullptr;
    ownsStream_ = false;
    position_ = 0;
    lastResult_ = false;
    unifile::DoClose();
}

uniMemFileStream* unimemfile::NewStream() {
    return new uniMemFileStream;
}

unimempipefile::~unimempipefile() {
    // Must run here: the base destructor would use unimemfile::DoClose, and a writer deleted while
    // open would not mark the pipe as closed.
    if (IsOpened() || stream_) unimempipefile::DoClose();
}

void unimempipefile::DoClose() {
    // Closed before it is deleted, a writer still tells the readers that the pipe ended.
    if (stream_ && (GetMode() & kUniModeWrite)) static_cast<uniMemPipeStream*>(stream_)->MarkClosed();
    // Comes last because it may drop the final reference to the stream, and it clears the pointer
    // that MarkClosed needs.
    unimemfile::DoClose();
}

// DoClose casts stream_ to the pipe type, so a pipe file must not create a plain stream.
uniMemFileStream* unimempipefile::NewStream() {
    return new uniMemPipeStream;
}

unimemdir::~unimemdir() {
    if (IsOpened()) Close();
}

// ---- stores

uniMemStore::~uniMemStore() {
    // Done here, while this class's OnDestroyNode can still be reached, so that each file node
    // gives back its stream.
    DeleteTree();
}

void uniMemStore::OnCreateNode(btkMemNode* node) {
    // The node keeps the creator's reference to its stream; directories have no content.
    node->content = node->AsFile() ? NewStream() : nullptr;
}

void uniMemStore::OnDestroyNode(btkMemNode* node) {
    // Released, not deleted: a file that is still open holds its own reference and can go on using
    // the stream after its node is gone.
    if (auto* s = StreamOf(node)) s->Release();
    node->content = nullptr;
}

uniMemFileStream* uniMemStore::NewStream() {
    return new uniMemFileStream;
}

uniMemPipeStore::~uniMemPipeStore() {
    DeleteTree();
}

uniMemFileStream* uniMemPipeStore::NewStream() {
    return new uniMemPipeStream;
}

// ---- locations

unimemlocation::unimemlocation(btkMemStore* store, const char* prefix)
    : unilocation(prefix), store_(store ? store : new uniMemStore), ownsStore_(store == nullptr) {}

unimemlocation::~unimemlocation() {
    if (ownsStore_) delete store_;
}

unimemfile* unimemlocation::NewFile() {
    return new unimemfile;
}

unifile* unimemlocation::OpenNode(btkMemNode* node, const char* name, int mode) {
    uniMemFileStream* s = StreamOf(node);
    if (!s) return nullptr;
    unimemfile* f = NewFile();
    // Declared outside the condition because its text must live until Open returns. It is filled
    // only if the caller gave no name.
    btkString path;
    if (!name) path = node->GetPath();
    f->Open(s, name ? name : path.Text(), mode);
    return f;
}

unifile* unimemlocation::OpenFile(const char* rest, int mode) {
    // The mode comes from callers of the layer: one with neither bit opens nothing.
    if (!rest || !(mode & (kUniModeRead | kUniModeWrite))) return nullptr;
    std::string path = StorePath(rest);
    btkMemNode* node = store_->Find(path.c_str());
    // The write bit decides: reading and writing together also takes the creating branch, while
    // reading alone opens only what exists.
    enum Kind { kCreate, kExisting } kind = (mode & kUniModeWrite) ? kCreate : kExisting;
    switch (kind) {
    case kCreate:
        if (node && node->AsDir()) return nullptr;
        node = store_->CreateFile(path.c_str());
        break;
    case kExisting:
        break;
    default:
        _Abort("Unrecognized OpenMode", __FILE__, __LINE__);
        return nullptr;
    }
    // Catches a missing node, a directory opened for reading and a failed creation.
    if (!node || !node->AsFile()) return nullptr;
    return OpenNode(node, path.c_str(), mode);
}

unidir* unimemlocation::OpenDir(const char* rest, const char* pattern, int) {
    if (!rest) return nullptr;
    std::string path = StorePath(rest);
    // The root keeps its only "/".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    btkMemNode* node = store_->Find(path.c_str());
    btkMemDirNode* dir = node ? node->AsDir() : nullptr;
    if (!dir) return nullptr;
    auto* d = new unimemdir;
    d->SetOpened(rest, pattern, 0);
    // The names are gathered once, at opening, so children created later do not appear in this
    // listing.
    for (btkMemNode* c : dir->children) {
        if (c->AsDir())
            d->AddDir(c->name.Text());
        else
            d->AddFile(c->name.Text());
    }
    return d;
}

bool unimemlocation::DirCreate(const char* rest, int) {
    return rest && store_->MakeDirs(StorePath(rest).c_str()) != nullptr;
}

bool unimemlocation::DirRemove(const char* rest, int) {
    return rest && store_->Remove(StorePath(rest).c_str());
}

bool unimemlocation::DelFile(const char* rest, int) {
    return rest && store_->Remove(StorePath(rest).c_str());
}

bool unimemlocation::Access(const char* rest, int mode) {
    if (!rest || !store_->Find(StorePath(rest).c_str())) return false;
    // Any existing node may be read and written, but a mode with the execute bit is refused.
    return !(mode & kUniAccessExecute);
}

bool unimemlocation::FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) {
    btkMemNode* node = rest ? store_->Find(StorePath(rest).c_str()) : nullptr;
    if (!node) return false;
    uniMemFileStream* s = StreamOf(node);
    // A directory reports its last change and a file the creation time of its stream; the node's
    // own time serves if there is no stream. All three results get this one value.
    btkTime t = node->AsDir() ? node->AsDir()->modified : s ? s->GetCreationTime() : node->time;
    t1 = t2 = t3 = t;
    return true;
}

bool unimemlocation::FileGetSize(const char* rest, int& size) {
    btkMemNode* node = rest ? store_->Find(StorePath(rest).c_str()) : nullptr;
    if (!node) return false;
    uniMemFileStream* s = StreamOf(node);
    // File ends never pass the size limit, which fits an int.
    size = node->AsDir() ? kUniDirSize : s ? static_cast<int>(s->GetEnd()) : 0;
    return true;
}

unimemlocation* unimemlocation::GetRegistered() {
    return g_mem;
}

unimempipelocation::unimempipelocation(const char* prefix) : unimemlocation(new uniMemPipeStore, prefix) {
    // The base constructor was given a store and so took it as foreign. Without this line the pipe
    // store would leak.
    ownsStore_ = true;
}

unimemfile* unimempipelocation::NewFile() {
    return new unimempipefile;
}

extern "C" int uni_register_memory_location(void) {
    return g_mem ? unilocation::Register(g_mem) : 0;
}

void unimem_load() {
    // Existing locations are kept, so loading twice does no harm. Unloading resets the pointers,
    // which allows a new load.
    if (!g_mem) g_mem = new unimemlocation(nullptr, "mem");
    if (!g_mempipe) g_mempipe = new unimempipelocation("mempipe");
}

void unimem_unload() {
    delete g_mempipe;
    g_mempipe = nullptr;
    delete g_mem;
    g_mem = nullptr;
}
