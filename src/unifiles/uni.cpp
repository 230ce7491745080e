// The flat interface of the uniform file layer: files, paths, listings and location texts, and the
// arrays the flat interface hands out.
#include "vbase/unifiles/uni.h"
#include "unifiles/uni_internal.h"
#include "unifiles/unifiles_parts_load.h"

#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/uniHandle.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

using namespace uniapi;

namespace {

// Caller modes of `uni_open` with bit 1 or 2 write: they may create a path the cache knows to be
// missing.
constexpr int kCallerWriteBits = 1 | 2;

// A path's ancestors are noted up to this depth: enough for any real path, and an end even where a
// location's root never comes.
constexpr int kMaxAncestors = 4096;

uniDirCache& Cache() {
    return uniDirCache::Get();
}

uniCacheAnswer AnswerOf(bool yes) {
    return yes ? uniCacheAnswer::yes : uniCacheAnswer::no;
}

// Puts a known answer of the cache into result (1 or 0); false when the cache does not know.
bool Known(uniCacheAnswer answer, int& result) {
    if (answer == uniCacheAnswer::unknown) return false;
    result = answer == uniCacheAnswer::yes ? 1 : 0;
    return true;
}

// The arguments of a transfer: a handle, a size not below 0, and data when the size is positive.
bool TransferArgs(const uniHandle* handle, const void* data, int size) {
    return handle && size >= 0 && (size == 0 || data);
}

// Records a path that a create made, and every ancestor as an existing directory: creating makes
// missing parents, which an earlier complete listing did not show. What the cache knew to be missing
// may exist now under another name of the same file (a virtual file system's mount), so the cache
// forgets it first.
void NoteCreated(const char* path, uniCacheAnswer isDir) {
    Cache().ForgetAbsences();
    Cache().Note(path, isDir, uniCacheAnswer::yes);
    btkString parent = uniDirCache::Parent(path);
    for (int depth = 0; !parent.IsEmpty() && depth < kMaxAncestors; ++depth) {
        Cache().Note(parent, uniCacheAnswer::yes, uniCacheAnswer::yes);
        btkString next = uniDirCache::Parent(parent);
        if (next == parent) break;
        parent = next;
    }
}

bool RootURL(const char* path, btkString& url) {
    Located at(path);
    btkString root;
    return at && at->GetRootDir(at.rest, root) && at->MakeURL(root, url);
}

// A text query of the path's location, copied into out; on failure out is emptied.
int TextQuery(const char* path, char* out, bool (unilocation::*query)(const char*, btkString&)) {
    Located at(path);
    btkString text;
    if (!at || !(at.location->*query)(at.rest, text)) {
        Empty(out);
        return 0;
    }
    return CopyOut(out, text);
}

// Removes a file or directory through the path's location. Success empties the directory cache,
// whose answers about what lay below the path no longer hold.
int Removal(const char* path, bool (unilocation::*remove)(const char*, int)) {
    Located at(path);
    if (!at || !(at.location->*remove)(at.rest, 0)) return 0;
    Cache().Clear();
    return 1;
}

// True when a callback's text ends inside its buffer of kUniLocationPartRoom bytes.
bool Terminated(const char* part) {
    return std::memchr(part, 0, kUniLocationPartRoom) != nullptr;
}

// Caps a length for a `short` output.
short ShortOf(size_t n) {
    return static_cast<short>(std::min<size_t>(n, SHRT_MAX));
}

} // namespace

// ---- Files ----

extern "C" uniHandle* uni_open(const char* path, int mode, int useCache) {
    if (!path) return nullptr;
    if (useCache && Cache().QueryExists(path) == uniCacheAnswer::no && !(mode & kCallerWriteBits))
        return nullptr;
    int fileMode = uniHandle::FileMode(mode);
    uniHandle* h = uni_handle_open(path, fileMode);
    if (!h) return nullptr;
    h->SetCallerMode(mode);
    if (fileMode & kUniModeWrite)
        NoteCreated(path, uniCacheAnswer::no);
    else
        Cache().Note(path, uniCacheAnswer::no, uniCacheAnswer::yes);
    return h;
}

extern "C" int uni_close(uniHandle* h) {
    if (!h) return 1;
    h->Close();
    delete h;
    return 1;
}

extern "C" int uni_read(uniHandle* h, void* data, int size, int* count) {
    if (!TransferArgs(h, data, size)) return 0;
    int n = 0;
    if (!h->Read(data, size, n)) return 0;
    if (count) *count = n;
    return 1;
}

extern "C" int uni_fgets(uniHandle* h, char* data, int size, int* count) {
    if (!TransferArgs(h, data, size)) return 0;
    int n = 0;
    if (!h->Gets(data, size, '\n', n)) return 0;
    if (n < size) data[n] = 0;
    if (count) *count = n;
    return 1;
}

extern "C" int uni_write(uniHandle* h, const void* data, int size, int) {
    if (!TransferArgs(h, data, size)) return 0;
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
    Located at(path);
    if (!at) return 0;
    if (info) *info = new uniAppInfo{at.location, nullptr};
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
    int known = 0;
    if (mode == kUniAccessExists && path && Known(Cache().QueryExists(path), known)) return known;
    Located at(path);
    if (!at) return 0;
    bool ok = at->Access(at.rest, mode);
    // Existence says nothing about being a directory, while a missing path is none.
    if (mode == kUniAccessExists)
        Cache().Note(path, ok ? uniCacheAnswer::unknown : uniCacheAnswer::no, AnswerOf(ok));
    return ok;
}

extern "C" int uni_is_dir(const char* path) {
    int known = 0;
    if (!path) return 0;
    if (Known(Cache().QueryIsDir(path), known)) return known;
    Located at(path);
    if (!at) return 0;
    if (at->IsDir(at.rest)) {
        Cache().Note(path, uniCacheAnswer::yes, uniCacheAnswer::yes);
        return 1;
    }
    if (at->DirCacheEligible() && at->Access(at.rest, kUniAccessExists))
        Cache().Note(path, uniCacheAnswer::no, uniCacheAnswer::yes);
    return 0;
}

extern "C" int uni_dir_is_virtual(const char* path) {
    int known = 0;
    if (!path) return 0;
    if (Known(Cache().QueryIsVirtual(path), known)) return known;
    Located at(path);
    if (!at || !at->DirIsVirtual(at.rest)) return 0;
    Cache().NoteVirtual(path);
    return 1;
}

extern "C" int uni_file_get_size(const char* path, int* size) {
    Located at(path);
    int n = 0;
    if (!at || !at->FileGetSize(at.rest, n)) return 0;
    if (size) *size = n;
    // Directories answer a size too, so only existence is known here.
    Cache().Note(path, uniCacheAnswer::unknown, uniCacheAnswer::yes);
    return 1;
}

extern "C" int uni_file_get_times(const char* path, int* t1, int* t2, int* t3) {
    Located at(path);
    btkTime a, b, c;
    if (!at || !at->FileGetTimes(at.rest, a, b, c)) return 0;
    if (t1) *t1 = static_cast<int>(a.GetTime());
    if (t2) *t2 = static_cast<int>(b.GetTime());
    if (t3) *t3 = static_cast<int>(c.GetTime());
    return 1;
}

extern "C" int uni_del_file(const char* path) {
    return Removal(path, &unilocation::DelFile);
}

extern "C" int uni_truncate(const char* path, int size) {
    Located at(path);
    return at && at->Truncate(at.rest, size) ? 1 : 0;
}

extern "C" int uni_dir_create(const char* path) {
    Located at(path);
    if (!at || !at->DirCreate(at.rest, 0)) return 0;
    NoteCreated(path, uniCacheAnswer::yes);
    return 1;
}

extern "C" int uni_dir_remove(const char* path) {
    return Removal(path, &unilocation::DirRemove);
}

// Renames within the directory only: a new name whose parent differs from the source's parent
// is a move, which this operation cannot do, so it fails instead of renaming in place.
extern "C" int uni_dir_rename(const char* path, const char* newName) {
    if (!newName) return 0;
    Located at(path);
    if (!at) return 0;
    std::string full = newName;
    if (!full.empty() && full.back() == '/') full.pop_back();
    size_t slash = full.rfind('/');
    std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
    if (slash != std::string::npos) {
        btkString mine = uniDirCache::Key(uniDirCache::Parent(path));
        btkString theirs = uniDirCache::Key(uniDirCache::Parent(full.c_str()));
        if (mine != theirs) return 0;
    }
    if (leaf.empty() || !at->DirRename(at.rest, leaf.c_str(), 0)) return 0;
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
    Located at(path);
    if (!at || !uni_split_location(path, location, split)) return 0;
    if (!at->GetRootDir(split, root) || !at->MakeURL(root, url)) return 0;
    btkString parent = uniDirCache::Parent(path);
    // The parent may be longer than the path ("loc:a" gives "loc://"): never write past it.
    if (static_cast<size_t>(parent.ByteLength()) > std::strlen(path)) return 0;
    std::memcpy(path, parent.Text(), parent.ByteLength() + 1);
    return 1;
}

extern "C" int uni_get_subclass(const char* path, char* subclass) {
    return TextQuery(path, subclass, &unilocation::GetSubclass);
}

extern "C" int uni_get_properties_url(const char* path, char* url) {
    return TextQuery(path, url, &unilocation::GetPropertiesURL);
}

extern "C" int uni_get_transaction_owner(const char* path, char* url) {
    return TextQuery(path, url, &unilocation::GetTransactionOwner);
}

extern "C" int uni_does_guarantee_type(const char* path) {
    Located at(path);
    return at && at->DoesGuaranteeType(at.rest) ? 1 : 0;
}

extern "C" int uni_does_use_instance_index(const char* path) {
    Located at(path);
    return at && at->DoesUseInstanceIndex(at.rest) ? 1 : 0;
}

extern "C" int uni_is_transient(const char* path) {
    Located at(path);
    return !at || at->IsTransient(at.rest) ? 1 : 0;
}

extern "C" int uni_does_support_file_versioning(const char* path) {
    Located at(path);
    return at ? at->SupportsFileVersioning() : 0;
}

extern "C" int uni_get_file_version(const char* path, int mode, int* version, char* name) {
    Located at(path);
    int v = 0;
    btkString n;
    if (!at || !at->GetFileVersion(at.rest, mode, v, n)) return 0;
    if (version) *version = v;
    return CopyOut(name, n);
}

extern "C" bool uni_lib_search(const char* path, const char* first, const char* second, char* found) {
    Located at(path);
    btkString text;
    if (!at || !at->LibSearch(at.rest, first, second, text)) return false;
    return CopyOut(found, text) == 1;
}

extern "C" int uni_UI_info(const char* path, char* url, wchar_t* text, char* kind, int* isRoot) {
    if (isRoot) *isRoot = 0;
    Located at(path);
    if (!at) return 0;
    btkString rootPath, rootKind, rootURL;
    btkWString rootText;
    if (!at->GetUIInfo(at.rest, rootPath, rootKind, rootText)) {
        Empty(url, kind, text);
        return 1;
    }
    if (isRoot) *isRoot = 1;
    if (!at->MakeURL(rootPath, rootURL)) return 0;
    // Every buffer is filled, even after one that failed.
    return CopyOut(url, rootURL) & CopyOut(kind, rootKind) & CopyOut(text, rootText);
}

// ---- Listings ----

extern "C" uniDirHandle* uni_dir_open(uniAppInfo*, const char* path, const char* pattern,
                                      uniDetailConfigState** state, int flags) {
    uniDetailConfigState* st = state ? *state : nullptr;
    if (!path || Cache().QueryIsDir(path) == uniCacheAnswer::no) {
        if (st) st->SetListing(nullptr, false);
        return nullptr;
    }
    // The cache needs complete listings: the handle then filters what the caller receives.
    bool applies = Cache().Applies(path);
    btkString wanted = pattern ? btkString(pattern) + "*" : btkString("*");
    btkString pat = applies ? btkString("*") : wanted;
    if (st) {
        flags |= kUniDirDetailFlag;
        st->flags = flags;
    }
    uniDirPtr listing(unidir::OpenNew(path, pat, flags));
    if (!listing) {
        if (uni_get_dir_cache()) Cache().Note(path, uniCacheAnswer::no, uniCacheAnswer::unknown);
        if (st) st->SetListing(nullptr, false);
        return nullptr;
    }
    Cache().Note(path, uniCacheAnswer::yes, uniCacheAnswer::yes);
    auto* h = new uniDirHandle;
    h->dir = std::move(listing);
    h->path = path;
    h->completeListing = applies;
    if (applies && wanted != "*") h->filter = wanted;
    if (st) st->SetListing(h, false); // the caller closes the handle, the state only remembers it
    return h;
}

extern "C" int uni_dir_read_next(uniDirHandle* dir, char* name, int* isDir, int flag) {
    if (!dir || !dir->dir || !name) return 0;
    btkString text;
    bool entryIsDir = false;
    for (;;) {
        bool ok = dir->dir->ReadNext(text, entryIsDir, flag != 0);
        if (!ok || text.IsEmpty()) {
            // Only a clean end of a complete listing tells the cache the directory is fully known.
            if (ok && dir->completeListing && !dir->path.IsEmpty()) Cache().NoteListed(dir->path);
            return 0;
        }
        if (!dir->path.IsEmpty())
            Cache().Note(dir->path + "/" + text, AnswerOf(entryIsDir), uniCacheAnswer::yes);
        // A name that does not fit is passed over: cut, it would name another entry.
        if (text.ByteLength() < kUniTextRoom && (dir->filter.IsEmpty() || text.Match(dir->filter))) break;
    }
    dir->index += 1;
    dir->records.push_back({text, dir->index});
    dir->sorted = false;
    if (isDir) *isDir = entryIsDir;
    std::memcpy(name, text.Text(), static_cast<size_t>(text.ByteLength()) + 1);
    return 1;
}

extern "C" int uni_dir_rewind(uniDirHandle* dir) {
    if (!dir || !dir->dir) return 0;
    dir->index = -1;
    dir->records.clear();
    dir->sorted = false;
    return dir->dir->Rewind() ? 1 : 0;
}

extern "C" int uni_dir_close(uniAppInfo*, uniDirHandle* dir) {
    if (!dir) return 0;
    if (dir->state) dir->state->Forget(dir);
    delete dir; // closes the listing
    return 1;
}

extern "C" uniDirHandle* uni_dir_open_roots(int a, int b) {
    uniDirPtr listing(unilocation::OpenAllRoots(a, b));
    if (!listing) return nullptr;
    auto* h = new uniDirHandle;
    h->dir = std::move(listing);
    return h;
}

// ---- Shortcuts and location texts ----

extern "C" int uni_browser_shortcuts(int a, char*** text1s, char*** text2s, char*** urls) {
    btkStringArray t1, t2, u;
    int count = unilocation::CollectBrowserShortcuts(a, t1, t2, u);
    Results& out = GetResults();
    out.shortcutText1s.Fill(t1);
    out.shortcutText2s.Fill(t2);
    out.shortcutURLs.Fill(u);
    if (text1s) *text1s = out.shortcutText1s.pointers.data();
    if (text2s) *text2s = out.shortcutText2s.pointers.data();
    if (urls) *urls = out.shortcutURLs.pointers.data();
    return count;
}

// The joined text is never cut: a text that does not fit outSize fails.
extern "C" int uni_get_location(char* out, void* arg, short outSize, short* outLen,
                                uniLocationCallback callback) {
    if (!out || !callback || outSize <= 0) return 0;
    out[0] = 0;
    char first[kUniLocationPartRoom] = {0}, location[kUniLocationPartRoom] = {0},
         rest[kUniLocationPartRoom] = {0};
    callback(arg, first, location, rest);
    // A text that fills its buffer without a terminator was cut by the callback: it is refused.
    if (!Terminated(location) || !Terminated(rest) || !location[0]) return 0;
    std::string joined = std::string(location) + ":" + rest;
    if (!CopyFitting(out, static_cast<size_t>(outSize), joined.c_str())) return 0;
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

// ---- Arrays handed out ----

namespace {

Results* g_results = nullptr;

} // namespace

void uniapi::TextArray::Fill(const btkStringArray& from) {
    std::vector<std::string> copies;
    for (uint32_t i = 0; i < from.Count(); ++i)
        copies.emplace_back(from[i].Text());
    Fill(copies);
}

void uniapi::TextArray::Fill(const std::vector<std::string>& from) {
    texts = from;
    pointers.clear();
    for (std::string& text : texts)
        pointers.push_back(text.data());
}

Results& uniapi::GetResults() {
    if (!g_results) g_results = new Results;
    return *g_results;
}

void uni_unload() {
    delete g_results;
    g_results = nullptr;
}
