// The virtual file system location: its tree, mounts, path translation and operations.
#include "vbase/unifiles/univfs.h"
#include "unifiles/unifiles_parts_load.h"
#include "unifiles/univfs_internal.h"

#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Null before univfs_load and after univfs_unload, and univfs_GetStatic returns it as it is.
univfslocation* g_vfs = nullptr;

// Forwarding depth of the current thread: nested virtual file systems (a cycle above all) stop here.
constexpr int kMaxDepth = 16;
// Kept per thread, so that calls running at the same time in other threads do not use up each
// other's depth.
thread_local int t_depth = 0;

struct DepthGuard {
    // Counts even when the limit is passed, because the destructor always subtracts. The 16th
    // nested guard is still ok, the 17th is not. A guard must be a named local that lives across
    // the forwarded call, or nesting would not add up.
    DepthGuard() : ok(++t_depth <= kMaxDepth) {}
    ~DepthGuard() { --t_depth; }
    bool ok;
};

std::string Slashed(const char* rest) {
    // Null becomes an empty path, which MapPath refuses, so callers need no null test of their own
    // before it.
    std::string p = rest ? rest : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Resolves "." and ".." of a path below a mount; false when ".." would climb above its start.
bool Confine(const std::string& remaining, std::string& out) {
    // Holds the components kept so far. "/a/../b/./c/" ends as b and c and gives "/b/c/", while
    // "/a/../../b" fails at the second "..", when nothing is left to remove.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < remaining.size()) {
        size_t j = remaining.find('/', i);
        if (j == std::string::npos) j = remaining.size();
        std::string c = remaining.substr(i, j - i);
        if (c == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    // Rebuilt with a "/" before each component. A path that names the mount point itself, such as
    // "/" or "/a/..", leaves the result empty.
    out.clear();
    for (const std::string& c : parts)
        (out += '/') += c;
    // A trailing "/" names the same directory: keep it for the target.
    if (!out.empty() && remaining.back() == '/') out += '/';
    return true;
}

// Null means that the node is only a virtual directory. The cast holds because OnCreateNode clears
// the content and Mount is what fills it.
uniVfsMount* MountOf(btkMemNode* n) {
    return n ? static_cast<uniVfsMount*>(n->content) : nullptr;
}

// A file of a read-only mount: writes are refused, whatever mode it was opened with.
class uniVfsReadOnlyFile : public uniFileWrapper {
public:
    bool Write(const void*, unsigned) override { return false; }
};

} // namespace

// ---- tree

univfsFS::~univfsFS() {
    // The tree must go while OnDestroyNode of this class and the mounts list still exist, since
    // each mounted node deletes its record and leaves the list.
    DeleteTree();
}

void univfsFS::OnCreateNode(btkMemNode* node) {
    node->content = nullptr;
}

void univfsFS::OnDestroyNode(btkMemNode* node) {
    if (uniVfsMount* m = MountOf(node)) {
        delete m;
        // The list is sorted by node address, as Mount inserts it, so a binary search finds the
        // entry. It has to go, or Unmap would later visit a deleted node.
        auto it = std::lower_bound(mounts.begin(), mounts.end(), node);
        if (it != mounts.end() && *it == node) mounts.erase(it);
    }
    node->content = nullptr;
}

// ---- location

univfslocation::univfslocation(const char* prefix, univfsFS* fs)
    : unilocation(prefix), store_(fs ? fs : new univfsFS), ownsStore_(fs == nullptr) {}

univfslocation::~univfslocation() {
    if (ownsStore_) delete store_;
}

bool univfslocation::Mount(const char* where, unilocation* target, bool readOnly, const char* targetPath) {
    // Mounting a location directly on itself is refused here. Longer cycles, through a second
    // virtual file system, are stopped by DepthGuard. The target is kept as a plain pointer and
    // must stay alive while it is mounted.
    if (!where || where[0] != '/' || !target || target == this) return false;
    btkString rest;
    btkMemNode* deepest = store_->FindDeepest(where, rest);
    // Tested before MakeDirs, so a refused mount leaves no new directories behind. Once "/a" is
    // mounted, both "/a" and "/a/b" are refused; mounting "/a/b" first and "/a" afterwards works.
    if (!deepest || MountOf(deepest)) return false;
    btkMemDirNode* node = store_->MakeDirs(where);
    if (!node) return false;
    node->content =
        new uniVfsMount{readOnly, target, btkString(targetPath ? targetPath : ""), btkString(where)};
    auto& m = store_->mounts;
    // Inserted in address order, which the binary search in OnDestroyNode needs.
    m.insert(std::lower_bound(m.begin(), m.end(), static_cast<btkMemNode*>(node)), node);
    return true;
}

bool univfslocation::MapPath(const char* rest, unilocation*& target, bool& readOnly, btkString& mappedPath) {
    std::string path = Slashed(rest);
    if (path.empty() || path[0] != '/') return false;
    // A mount at the root takes every path, without a search of the tree. Otherwise the deepest
    // existing node decides, and only if it is a mount itself.
    uniVfsMount* m = MountOf(store_->Root());
    std::string remaining = path;
    if (!m) {
        btkString left;
        m = MountOf(store_->FindDeepest(path.c_str(), left));
        remaining = left.Text();
    }
    // No mount covers the path. Callers take false as the sign to answer from the virtual tree.
    if (!m) return false;
    std::string confined;
    // Resolved before the target path is put in front, so ".." cannot climb out of the mounted
    // part. With "/data" mounted on "/store", "/data/x/../y" becomes "/store/y" and "/data/../y"
    // is refused.
    if (!Confine(remaining, confined)) return false;
    std::string mapped = std::string(m->targetPath.Text()) + confined;
    // Both parts are empty when the mount point itself is asked for and the mount has no target
    // path; the target then gets its root. The outputs are written only from here on, after the
    // last possible failure.
    mappedPath = mapped.empty() ? "/" : mapped.c_str();
    target = m->target;
    readOnly = m->readOnly;
    return true;
}

bool univfslocation::Unmap(const char* targetLocationPath, btkString& vfsPath) {
    // The reverse of MapPath. The list is in address order, so if several mounts cover the path,
    // the first in that order gives the answer.
    for (btkMemNode* n : store_->mounts) {
        uniVfsMount* m = MountOf(n);
        btkString accepted;
        if (!m || !m->target->Accept(targetLocationPath, accepted)) continue;
        std::string r = accepted.Text(), t = m->targetPath.Text();
        // The target path must cover whole components: "/store" does not cover "/storefront".
        if (r.compare(0, t.size(), t) != 0) continue;
        // An empty target path, or one that ends in "/", already stops at a component boundary and
        // needs no further test.
        if (!t.empty() && t.back() != '/' && r.size() > t.size() && r[t.size()] != '/') continue;
        r.erase(0, t.size());
        // A target path "/store/" leaves "x" of "/store/x", so the slash is put back. An exact
        // match leaves nothing and becomes "/".
        if (r.empty() || r[0] != '/') r.insert(0, "/");
        std::string mount = m->mountPath.Text();
        // Drops the slash that r already brings: a mount at "/" gives "/x" and not "//x".
        if (!mount.empty() && mount.back() == '/') mount.pop_back();
        vfsPath = (mount + r).c_str();
        return true;
    }
    return false;
}

btkMemNode* univfslocation::VirtualNode(const char* rest) {
    return store_->Find(Slashed(rest).c_str());
}

bool univfslocation::MakeURL(const char* rest, btkString& url) {
    // Only the form of the path is checked, not whether anything exists there.
    if (!rest || rest[0] != '/') return false;
    url = btkString(name.Text(), rest);
    return true;
}

unifile* univfslocation::OpenFile(const char* rest, int mode) {
    DepthGuard depth;
    unilocation* target;
    bool readOnly;
    btkString mapped;
    if (!depth.ok || !MapPath(rest, target, readOnly, mapped)) return nullptr;
    // Refused before the target is asked, because opening for writing may already create the file
    // there, as the memory location does.
    if (readOnly && (mode & kUniModeWrite)) return nullptr;
    unifile* f = target->OpenFile(mapped.Text(), mode);
    if (!f) return nullptr;
    uniFileWrapper* w = readOnly ? new uniVfsReadOnlyFile : new uniFileWrapper;
    // The wrapper carries the path of this location, so the caller sees the name it asked for and
    // not the mapped one.
    w->SetOpened(f, rest, mode);
    return w;
}

unidir* univfslocation::OpenDir(const char* rest, const char* pattern, int flags) {
    DepthGuard depth;
    if (!depth.ok) return nullptr;
    unilocation* target;
    bool readOnly;
    btkString mapped;
    if (MapPath(rest, target, readOnly, mapped)) {
        // For a mounted path the listing comes from the target alone; virtual directories further
        // down are not merged in.
        unidir* d = target->OpenDir(mapped.Text(), pattern, flags);
        if (!d) return nullptr;
        auto* w = new uniDirWrapper;
        w->SetOpened(d, rest, pattern, 0);
        return w;
    }
    btkMemNode* node = VirtualNode(rest);
    // A mount node can still turn up here if MapPath refused the path. It is not listed from the
    // tree.
    if (!node || MountOf(node) || !node->AsDir()) return nullptr;
    auto* l = new uniListDir;
    l->SetOpened(rest, pattern, flags);
    // The tree is built by MakeDirs, so the children are listed as directories, mount points
    // included.
    for (btkMemNode* c : node->AsDir()->children)
        l->AddDir(c->name.Text());
    return l;
}

namespace {

// Forwards a mounted rest to its target (refused on a read-only mount when refuseReadOnly), and
// answers a rest of the virtual part with virtualAnswer().
template <class Call, class Virtual>
bool Forward(univfslocation& v, const char* rest, bool refuseReadOnly, Call call, Virtual virtualAnswer) {
    DepthGuard depth;
    // Too deep a call fails at once, without trying the virtual answer.
    if (!depth.ok) return false;
    unilocation* target;
    bool readOnly;
    btkString mapped;
    if (v.MapPath(rest, target, readOnly, mapped))
        return !(readOnly && refuseReadOnly) && call(target, mapped.Text());
    // Reached whenever MapPath fails. A refusal by a read-only mount does not get here: it returns
    // false above.
    return virtualAnswer();
}

// The virtual answer of operations that need a real target. Virtual directories are made by Mount,
// so they cannot be created, renamed or removed through these calls.
const auto kNo = [] { return false; };

} // namespace

bool univfslocation::IsDir(const char* rest) {
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->IsDir(m); },
        [&] { return VirtualNode(rest) != nullptr; });
}

bool univfslocation::DirCreate(const char* rest, int flag) {
    return Forward(
        *this, rest, true, [&](unilocation* t, const char* m) { return t->DirCreate(m, flag); }, kNo);
}

bool univfslocation::DirRename(const char* rest, const char* newName, int flag) {
    return Forward(
        *this, rest, true, [&](unilocation* t, const char* m) { return t->DirRename(m, newName, flag); },
        kNo);
}

bool univfslocation::DirRemove(const char* rest, int flag) {
    return Forward(
        *this, rest, true, [&](unilocation* t, const char* m) { return t->DirRemove(m, flag); }, kNo);
}

bool univfslocation::DelFile(const char* rest, int flag) {
    return Forward(
        *this, rest, true, [&](unilocation* t, const char* m) { return t->DelFile(m, flag); }, kNo);
}

bool univfslocation::Access(const char* rest, int mode) {
    // The write bit also serves as refuseReadOnly: a request for write access on a read-only mount
    // fails without asking the target, while a read request goes through. Virtual directories
    // allow neither writing nor executing.
    return Forward(
        *this, rest, mode & kUniAccessWrite,
        [&](unilocation* t, const char* m) { return t->Access(m, mode); },
        [&] { return VirtualNode(rest) && !(mode & (kUniAccessExecute | kUniAccessWrite)); });
}

bool univfslocation::FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) {
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->FileGetTimes(m, t1, t2, t3); },
        [&] {
            btkMemNode* node = VirtualNode(rest);
            if (!node || !node->AsDir()) return false;
            // A virtual directory knows only when it last changed, so all three times are the
            // same.
            t1 = t2 = t3 = node->AsDir()->modified;
            return true;
        });
}

bool univfslocation::FileGetSize(const char* rest, int& size) {
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->FileGetSize(m, size); },
        [&] {
            if (!VirtualNode(rest)) return false;
            size = kUniDirSize;
            return true;
        });
}

bool univfslocation::GetFileVersion(const char* rest, int mode, int& version, btkString& found) {
    return Forward(
        *this, rest, false,
        [&](unilocation* t, const char* m) { return t->GetFileVersion(m, mode, version, found); },
        [&] {
            if (!VirtualNode(rest)) return false;
            // Virtual directories report a fixed version, and found keeps the caller's value.
            version = 1;
            return true;
        });
}

bool univfslocation::SetContentHints(const char* rest, uniContentHints* hints) {
    // Hints are passed on for read-only mounts too, as are the reads of neutral data;
    // PutNeutralData is refused there.
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->SetContentHints(m, hints); }, kNo);
}

bool univfslocation::ReleaseContentHints(const char* rest) {
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->ReleaseContentHints(m); }, kNo);
}

bool univfslocation::GetNeutralData(const char* rest, uniPtrArray items, uniPtrArray& results) {
    return Forward(
        *this, rest, false,
        [&](unilocation* t, const char* m) { return t->GetNeutralData(m, items, results); }, kNo);
}

bool univfslocation::PutNeutralData(const char* rest, uniPtrArray items) {
    return Forward(
        *this, rest, true, [&](unilocation* t, const char* m) { return t->PutNeutralData(m, items); }, kNo);
}

bool univfslocation::GetPropertiesURL(const char* rest, btkString& url) {
    return Forward(
        *this, rest, false, [&](unilocation* t, const char* m) { return t->GetPropertiesURL(m, url); }, kNo);
}

// The target's answer is a path of the target: it is given back as a path of this location.
bool univfslocation::LibSearch(const char* rest, const char* first, const char* second, btkString& found) {
    return Forward(
        *this, rest, false,
        [&](unilocation* t, const char* m) {
            btkString targetFound, vfsPath;
            // Each step needs the one before it. A hit in a part of the target that no mount
            // covers has no path here, so the search fails and found stays unchanged.
            return t->LibSearch(m, first, second, targetFound) && Unmap(targetFound.Text(), vfsPath) &&
                   MakeURL(vfsPath.Text(), found);
        },
        kNo);
}

univfslocation* univfs_GetStatic() {
    return g_vfs;
}

void univfs_load() {
    // Starts with an empty tree that the location owns, so unloading also drops the mounts, and
    // they must be made again after a new load.
    if (!g_vfs) g_vfs = new univfslocation("vfs", nullptr);
}

void univfs_unload() {
    delete g_vfs;
    g_vfs = nullptr;
}
