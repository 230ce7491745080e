// The flat interface of the uniform file layer: files, paths, listings, location texts, transactions
// and content hints.
#include "vbase/unifiles/uni.h"

#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/uniHandle.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <string>

namespace {

uniDirCache& Cache() {
    return uniDirCache::Get();
}

// Copies a text into a buffer of kUniTextRoom bytes; a text that does not fit leaves it empty.
int CopyOut(char* out, const char* text) {
    if (!out) return 1;
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(kUniTextRoom)) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, text, n + 1);
    return 1;
}

int CopyOutWide(wchar_t* out, const wchar_t* text) {
    if (!out) return 1;
    size_t n = std::wcslen(text);
    if (n >= static_cast<size_t>(kUniTextRoom)) {
        out[0] = 0;
        return 0;
    }
    std::wmemcpy(out, text, n + 1);
    return 1;
}

// Records every ancestor of a path as an existing directory: creating a file or directory makes
// its missing parents, which an earlier complete listing did not show.
void NoteAncestors(const char* path) {
    btkString parent = uniDirCache::Parent(path);
    for (int depth = 0; !parent.IsEmpty() && depth < 4096; ++depth) {
        Cache().Note(parent, 'y', 'y');
        btkString next = uniDirCache::Parent(parent);
        if (next == parent) break;
        parent = next;
    }
}

bool RootURL(const char* path, btkString& url) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    btkString root;
    return loc && loc->GetRootDir(rest, root) && loc->MakeURL(root, url);
}

std::map<std::string, int>& HintCounts() {
    static std::map<std::string, int>* counts = new std::map<std::string, int>;
    return *counts;
}

} // namespace

// ---- Files ----

extern "C" uniHandle* uni_open(const char* path, int mode, int useCache) {
    if (!path) return nullptr;
    if (useCache && Cache().QueryExists(path) == 'n' && !(mode & 3)) return nullptr;
    int fileMode = uniHandle::FileMode(mode);
    uniHandle* h = uni_handle_open(path, fileMode);
    if (!h) return nullptr;
    h->SetCallerMode(mode);
    Cache().Note(path, 'n', 'y');
    if (fileMode & 2) NoteAncestors(path);
    return h;
}

extern "C" int uni_close(uniHandle* h) {
    if (!h) return 1;
    h->Close();
    delete h;
    return 1;
}

extern "C" int uni_read(uniHandle* h, void* data, int size, int* count) {
    if (!h || size < 0 || (size > 0 && !data)) return 0;
    int n = 0;
    if (!h->Read(data, size, n)) return 0;
    if (count) *count = n;
    return 1;
}

extern "C" int uni_fgets(uniHandle* h, char* data, int size, int* count) {
    if (!h || size < 0 || (size > 0 && !data)) return 0;
    int n = 0;
    if (!h->Gets(data, size, 10, n)) return 0;
    if (n < size) data[n] = 0;
    if (count) *count = n;
    return 1;
}

extern "C" int uni_write(uniHandle* h, const void* data, int size, int) {
    if (!h || size < 0 || (size > 0 && !data)) return 0;
    return h->Write(data, size) ? 1 : 0;
}

extern "C" int uni_seek(uniHandle* h, long position) {
    return h && h->Seek(position) ? 1 : 0;
}

extern "C" int uni_tell(uniHandle* h, long* position) {
    if (!h || !position) return 0;
    return h->Tell(*position) ? 1 : 0;
}

// Rewinding is a seek to 0, which keeps the buffer window and the file position in step.
extern "C" int uni_rewind(uniHandle* h) {
    return h && h->Seek(0) ? 1 : 0;
}

extern "C" int uni_unwind(uniHandle* h) {
    if (!h || !h->GetFile()) return 0;
    unifile* f = h->GetFile();
    long end = 0;
    if (!f->SetPos(-1) || !f->GetPos(end)) return 0;
    return h->Seek(end) ? 1 : 0;
}

extern "C" int uni_setbuf(uniHandle* h, void* buffer, int, int size) {
    if (!h) return 0;
    h->SetBuffer(buffer, size);
    return 1;
}

extern "C" int uni_ungetc(uniHandle* h, int byte) {
    return h && h->Ungetc(static_cast<unsigned char>(byte)) ? 1 : 0;
}

extern "C" int uni_get_open_mode(uniHandle* h, int* mode, int* flag) {
    if (!h) return 0;
    if (mode) *mode = h->GetCallerMode();
    if (flag) *flag = h->GetCallerFlag() != 0;
    return 1;
}

extern "C" int uni_convert_open_mode(int mode) {
    return uniHandle::FileMode(mode);
}

// ---- Paths ----

extern "C" int uni_is_unilocation(const char* path, uniAppInfo** info) {
    unilocation* loc = unilocation::GetLocation(path);
    if (!loc) return 0;
    if (info) *info = new uniAppInfo{loc, nullptr};
    return 1;
}

extern "C" int uni_handle_on_copy(uniAppInfo* source, uniAppInfo** copy) {
    if (!copy) return 0;
    *copy = source ? new uniAppInfo{source->location, nullptr} : nullptr;
    return 1;
}

extern "C" int uni_handle_on_release(uniAppInfo* info) {
    delete info;
    return 1;
}

extern "C" int uni_access(const char* path, int mode) {
    if (mode == 0 && path) {
        char known = Cache().QueryExists(path);
        if (known != 'u') return known == 'y';
    }
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    bool ok = loc->Access(rest, mode);
    if (mode == 0) Cache().Note(path, ok ? 'u' : 'n', ok ? 'y' : 'n');
    return ok;
}

extern "C" int uni_is_dir(const char* path) {
    if (!path) return 0;
    char known = Cache().QueryIsDir(path);
    if (known != 'u') return known == 'y';
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    if (loc->IsDir(rest)) {
        Cache().Note(path, 'y', 'y');
        return 1;
    }
    if (loc->DirCacheEligible() && loc->Access(rest, 0)) Cache().Note(path, 'n', 'y');
    return 0;
}

extern "C" int uni_dir_is_virtual(const char* path) {
    if (!path) return 0;
    char known = Cache().QueryIsVirtual(path);
    if (known != 'u') return known == 'y';
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc || !loc->DirIsVirtual(rest)) return 0;
    Cache().NoteVirtual(path);
    return 1;
}

extern "C" int uni_file_get_size(const char* path, int* size) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    int n = 0;
    if (!loc || !loc->FileGetSize(rest, n)) return 0;
    if (size) *size = n;
    // Directories answer a size too, so only existence is known here.
    Cache().Note(path, 'u', 'y');
    return 1;
}

extern "C" int uni_file_get_times(const char* path, int* t1, int* t2, int* t3) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    btkTime a, b, c;
    if (!loc || !loc->FileGetTimes(rest, a, b, c)) return 0;
    if (t1) *t1 = static_cast<int>(a.GetTime());
    if (t2) *t2 = static_cast<int>(b.GetTime());
    if (t3) *t3 = static_cast<int>(c.GetTime());
    return 1;
}

extern "C" int uni_del_file(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc || !loc->DelFile(rest, 0)) return 0;
    Cache().Clear();
    return 1;
}

extern "C" int uni_truncate(const char* path, int size) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    return loc && loc->Truncate(rest, size) ? 1 : 0;
}

extern "C" int uni_dir_create(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc || !loc->DirCreate(rest, 0)) return 0;
    Cache().Note(path, 'y', 'y');
    NoteAncestors(path);
    return 1;
}

extern "C" int uni_dir_remove(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc || !loc->DirRemove(rest, 0)) return 0;
    Cache().Clear();
    return 1;
}

// Renames within the directory only: a new name whose parent differs from the source's parent
// is a move, which this operation cannot do, so it fails instead of renaming in place.
extern "C" int uni_dir_rename(const char* path, const char* newName) {
    if (!newName) return 0;
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    std::string full = newName;
    if (!full.empty() && full.back() == '/') full.pop_back();
    size_t slash = full.rfind('/');
    std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
    if (slash != std::string::npos) {
        btkString mine = uniDirCache::Key(uniDirCache::Parent(path));
        btkString theirs = uniDirCache::Key(uniDirCache::Parent(full.c_str()));
        if (mine != theirs) return 0;
    }
    if (leaf.empty() || !loc->DirRename(rest, leaf.c_str(), 0)) return 0;
    Cache().Clear();
    return 1;
}

extern "C" int uni_root_dir_name(const char* path, char* url) {
    btkString u;
    if (!RootURL(path, u)) return 0;
    return CopyOut(url, u);
}

extern "C" int uni_extract_parent(char* path) {
    if (!path) return 0;
    // The root is looked up with the splitter's "//a/b" form of the rest.
    btkString location, split, root, url;
    unilocation* loc = unilocation::GetLocation(path);
    if (!loc || !uni_split_location(path, location, split)) return 0;
    if (!loc->GetRootDir(split, root) || !loc->MakeURL(root, url)) return 0;
    btkString parent = uniDirCache::Parent(path);
    // The parent may be longer than the path ("loc:a" gives "loc://"): never write past it.
    if (static_cast<size_t>(parent.ByteLength()) > std::strlen(path)) return 0;
    std::memcpy(path, parent.Text(), parent.ByteLength() + 1);
    return 1;
}

#define UNI_STRING_QUERY(function, operation)                                                                \
    extern "C" int function(const char* path, char* out) {                                                   \
        btkString rest;                                                                                      \
        unilocation* loc = unilocation::GetLocation(path, rest);                                             \
        btkString text;                                                                                      \
        if (!loc || !loc->operation(rest, text)) {                                                           \
            if (out) out[0] = 0;                                                                             \
            return 0;                                                                                        \
        }                                                                                                    \
        return CopyOut(out, text);                                                                           \
    }
UNI_STRING_QUERY(uni_get_subclass, GetSubclass)
UNI_STRING_QUERY(uni_get_properties_url, GetPropertiesURL)
UNI_STRING_QUERY(uni_get_transaction_owner, GetTransactionOwner)
#undef UNI_STRING_QUERY

extern "C" int uni_does_guarantee_type(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    return loc && loc->DoesGuaranteeType(rest) ? 1 : 0;
}

extern "C" int uni_does_use_instance_index(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    return loc && loc->DoesUseInstanceIndex(rest) ? 1 : 0;
}

extern "C" int uni_is_transient(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    return !loc || loc->IsTransient(rest) ? 1 : 0;
}

extern "C" int uni_does_support_file_versioning(const char* path) {
    unilocation* loc = unilocation::GetLocation(path);
    return loc ? loc->SupportsFileVersioning() : 0;
}

extern "C" int uni_get_file_version(const char* path, int mode, int* version, char* name) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    int v = 0;
    btkString n;
    if (!loc || !loc->GetFileVersion(rest, mode, v, n)) return 0;
    if (version) *version = v;
    return CopyOut(name, n);
}

extern "C" bool uni_lib_search(const char* path, const char* first, const char* second, char* found) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    btkString text;
    if (!loc || !loc->LibSearch(rest, first, second, text)) return false;
    return CopyOut(found, text) == 1;
}

extern "C" int uni_UI_info(const char* path, char* url, wchar_t* text, char* kind, int* isRoot) {
    if (isRoot) *isRoot = 0;
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    btkString p, k, u;
    btkWString t;
    if (!loc->GetUIInfo(rest, p, k, t)) {
        if (url) url[0] = 0;
        if (kind) kind[0] = 0;
        if (text) text[0] = 0;
        return 1;
    }
    if (isRoot) *isRoot = 1;
    if (!loc->MakeURL(p, u)) return 0;
    int ok = CopyOut(url, u) & CopyOut(kind, k) & CopyOutWide(text, t);
    return ok;
}

// ---- Listings ----

extern "C" uniDirHandle* uni_dir_open(int, const char* path, const char* pattern,
                                      uniDetailConfigState** state, int flags) {
    uniDetailConfigState* st = state ? *state : nullptr;
    if (!path || Cache().QueryIsDir(path) == 'n') {
        if (st) st->listing = nullptr;
        return nullptr;
    }
    // The cache needs complete listings.
    bool applies = Cache().Applies(path);
    btkString pat = applies || !pattern ? btkString("*") : btkString(pattern) + "*";
    if (st) {
        flags |= 4;
        st->flags = flags;
    }
    unidir* listing = unidir::OpenNew(path, pat, flags);
    if (!listing) {
        if (uni_get_dir_cache()) Cache().Note(path, 'n', 'u');
        if (st) st->listing = nullptr;
        return nullptr;
    }
    Cache().Note(path, 'y', 'y');
    uniDirHandle* h = new uniDirHandle;
    h->dir.reset(listing);
    h->path = path;
    h->completeListing = applies;
    if (st) {
        st->listing = h;
        st->ownsListing = false;
    }
    return h;
}

extern "C" int uni_dir_read_next(uniDirHandle* dir, char* name, int* isDir, int flag) {
    if (!dir || !dir->dir || !name) return 0;
    btkString text;
    bool entryIsDir = false;
    bool ok = dir->dir->ReadNext(text, entryIsDir, flag != 0);
    if (!ok || text.IsEmpty()) {
        // Only a clean end of a complete listing tells the cache the directory is fully known.
        if (ok && dir->completeListing && !dir->path.IsEmpty()) Cache().NoteListed(dir->path);
        return 0;
    }
    if (!dir->path.IsEmpty()) Cache().Note(dir->path + "/" + text, entryIsDir ? 'y' : 'n', 'y');
    dir->index += 1;
    dir->records.push_back({text, dir->index});
    dir->sorted = false;
    if (isDir) *isDir = entryIsDir;
    size_t n = static_cast<size_t>(text.ByteLength());
    if (n > 259) n = 259;
    std::memcpy(name, text.Text(), n);
    name[n] = 0;
    return 1;
}

extern "C" int uni_dir_rewind(uniDirHandle* dir) {
    if (!dir || !dir->dir) return 0;
    dir->index = -1;
    dir->records.clear();
    dir->sorted = false;
    return dir->dir->Rewind() ? 1 : 0;
}

extern "C" int uni_dir_close(int, uniDirHandle* dir) {
    if (!dir) return 0;
    delete dir; // closes the listing
    return 1;
}

extern "C" uniDirHandle* uni_dir_open_roots(int a, int b) {
    unidir* listing = unilocation::OpenAllRoots(a, b);
    if (!listing) return nullptr;
    uniDirHandle* h = new uniDirHandle;
    h->dir.reset(listing);
    return h;
}

// ---- Content hints ----

extern "C" int uni_set_content_hints(const char* path, int a, int b, int c, int d) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    auto& counts = HintCounts();
    auto it = counts.find(path);
    if (it != counts.end()) {
        it->second += 1;
        return 1;
    }
    uniContentHints hints{a, b, c, d};
    if (!loc->SetContentHints(rest, &hints)) return 0; // a failed set leaves no count behind
    counts[path] = 1;
    return 1;
}

extern "C" int uni_release_content_hints(const char* path) {
    btkString rest;
    unilocation* loc = unilocation::GetLocation(path, rest);
    if (!loc) return 0;
    auto& counts = HintCounts();
    auto it = counts.find(path);
    if (it == counts.end()) return 0;
    if (--it->second >= 1) return 1;
    counts.erase(it);
    return loc->ReleaseContentHints(rest) ? 1 : 0;
}

// ---- Shortcuts and location texts ----

namespace {

// Pointers into process-wide arrays, refilled by the next call of the same function.
struct TextArrays {
    btkStringArray t1, t2, urls;
    std::vector<char*> p1, p2, pu;
};

void Pointers(btkStringArray& texts, std::vector<char*>& out) {
    out.clear();
    for (uint32_t i = 0; i < texts.Count(); ++i)
        out.push_back(const_cast<char*>(texts[i].Text()));
}

std::vector<void*>& MessageArray() {
    static std::vector<void*>* messages = new std::vector<void*>;
    return *messages;
}

// Caps a length for a `short` output.
short ShortOf(size_t n) {
    return static_cast<short>(n > 32767 ? 32767 : n);
}

} // namespace

extern "C" int uni_browser_shortcuts(int a, char*** text1s, char*** text2s, char*** urls) {
    static TextArrays* arrays = new TextArrays;
    TextArrays fresh;
    int count = unilocation::CollectBrowserShortcuts(a, fresh.t1, fresh.t2, fresh.urls);
    arrays->t1 = fresh.t1;
    arrays->t2 = fresh.t2;
    arrays->urls = fresh.urls;
    Pointers(arrays->t1, arrays->p1);
    Pointers(arrays->t2, arrays->p2);
    Pointers(arrays->urls, arrays->pu);
    if (text1s) *text1s = arrays->p1.data();
    if (text2s) *text2s = arrays->p2.data();
    if (urls) *urls = arrays->pu.data();
    return count;
}

// The joined text is never cut: a text that does not fit outSize fails.
extern "C" int uni_get_location(char* out, void* arg, short outSize, short* outLen,
                                uniLocationCallback callback) {
    if (!out || !callback || outSize <= 0) return 0;
    char first[256] = {0}, location[256] = {0}, rest[256] = {0};
    callback(arg, first, location, rest);
    location[255] = rest[255] = 0;
    if (!location[0]) return 0;
    std::string joined = std::string(location) + ":" + rest;
    if (joined.size() >= static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    if (outLen) *outLen = ShortOf(joined.size());
    return 1;
}

extern "C" int uni_set_location(const char* path, void* arg, int, short* nameOffset,
                                uniLocationCallback callback) {
    if (!path || !callback) return 0;
    const char* p = path;
    while (*p == ':')
        ++p;
    if (!*p) return 0;
    const char* colon = std::strchr(p, ':');
    std::string location = colon ? std::string(p, colon) : std::string(p);
    std::vector<std::pair<std::string, size_t>> parts; // component and its byte offset in path
    if (colon) {
        const char* q = colon + 1;
        while (*q) {
            while (*q == '/' || *q == '\\')
                ++q;
            const char* start = q;
            while (*q && *q != '/' && *q != '\\')
                ++q;
            if (q > start) parts.push_back({std::string(start, q), static_cast<size_t>(start - path)});
        }
    }
    size_t len = std::strlen(path);
    bool trailing = len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\');
    std::string directory = "/";
    std::string name;
    size_t offset = 0;
    size_t inDir = trailing || parts.empty() ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < inDir; ++i)
        directory += "/" + parts[i].first;
    directory += "/";
    if (inDir < parts.size()) {
        name = parts.back().first;
        offset = parts.back().second;
    }
    if (!nameOffset) {
        if (!name.empty()) directory += name + "/";
    } else if (!name.empty() && !uni_is_dir(path)) {
        *nameOffset = ShortOf(offset);
    } else {
        if (!name.empty()) directory += name + "/";
        *nameOffset = ShortOf(len);
    }
    char empty[1] = {0};
    callback(arg, empty, location.data(), directory.data());
    return 1;
}

// ---- Transactions ----

namespace {

uniPtrArray RecordPointers(int count, void* records) {
    uniPtrArray array;
    for (int i = 0; records && i < count; ++i)
        array.Append(reinterpret_cast<uintptr_t>(static_cast<char*>(records) + 20 * static_cast<size_t>(i)));
    return array;
}

void HandOut(uniPtrArray& messages, int* msgCount, void*** out) {
    std::vector<void*>& kept = MessageArray();
    kept.clear();
    for (uint32_t i = 0; i < messages.Count(); ++i)
        kept.push_back(reinterpret_cast<void*>(messages.At(i)));
    *msgCount = static_cast<int>(kept.size());
    *out = kept.data();
}

} // namespace

extern "C" int uni_open_txn(const char* path, int count, void* records) {
    unilocation* loc = unilocation::GetLocation(path);
    return loc && loc->OpenTxn(RecordPointers(count, records)) ? 1 : 0;
}

extern "C" int uni_add_txn_hints(const char* path, int count, void* records) {
    unilocation* loc = unilocation::GetLocation(path);
    return loc && loc->AddTxnHints(RecordPointers(count, records)) ? 1 : 0;
}

extern "C" int uni_test_txn(const char* path, int count, void* records, int* msgCount, void*** messages) {
    if (msgCount) *msgCount = 0;
    unilocation* loc = unilocation::GetLocation(path);
    uniPtrArray out;
    if (!loc || !loc->TestTxn(RecordPointers(count, records), out)) return 0;
    if (msgCount && messages) HandOut(out, msgCount, messages);
    return 1;
}

extern "C" int uni_close_txn(const char* path, int commit, int* msgCount, void*** messages) {
    if (msgCount) *msgCount = 0;
    unilocation* loc = unilocation::GetLocation(path);
    uniPtrArray out;
    if (!loc || !loc->CloseTxn(commit != 0, out)) return 0;
    if (commit && msgCount && messages) HandOut(out, msgCount, messages);
    return 1;
}
