// A location driver over one directory tree of the local file system, confined to it.
#include "vbase/host/rootlocation.h"

#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a directory below dir without following a link; -1 when it is no directory.
int OpenDirBelow(int dir, const char* name) {
    // O_PATH yields a descriptor that serves only as an anchor for further lookups, so a directory
    // without read permission can still be passed through.
    return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool StatBelow(int dir, const char* name, struct stat& st) {
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// One component of a new name: not empty, no separator, not "." or "..".
bool PlainName(const char* name) {
    if (!name || !*name || std::strpbrk(name, "/\\")) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// An open regular file of the tree. It keeps its position itself, so that a transfer is one system
// call.
class RootFile : public unifile {
public:
    explicit RootFile(int fd) : fd_(fd) {}
    // Closed here because a virtual call made from the base destructor would no longer reach this
    // class's DoClose.
    ~RootFile() override { Close(); }

    bool Read(void* buffer, unsigned size, unsigned& count) override {
        auto* p = static_cast<char*>(buffer);
        unsigned got = 0;
        // Short reads are continued until the buffer is full or the file ends, so a true result
        // with count below size means end of file.
        while (got < size) {
            ssize_t r = ::read(fd_, p + got, size - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) break;
            got += unsigned(r);
        }
        position_ += got;
        count = got;
        return true;
    }
    bool Write(const void* buffer, unsigned size) override {
        // Files stay within what callers can be told about them.
        if (position_ + int64_t(size) > INT32_MAX) return false;
        auto* p = static_cast<const char*>(buffer);
        for (unsigned done = 0; done < size;) {
            ssize_t r = ::write(fd_, p + done, size - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += unsigned(r);
            // Advanced with each chunk, so after a failed write the position still counts the
            // bytes that did go out.
            position_ += r;
        }
        return true;
    }
    bool GetPos(long& position) override {
        position = long(position_);
        return true;
    }
    bool SetPos(long position) override {
        // -1 is accepted as a request for the end of the file; the position kept is then the
        // offset lseek returns.
        if (position < -1 || position > INT32_MAX) return false;
        off_t at = position == -1 ? ::lseek(fd_, 0, SEEK_END) : ::lseek(fd_, off_t(position), SEEK_SET);
        if (at < 0) return false;
        position_ = at;
        return true;
    }
    void DoClose() override {
        if (fd_ >= 0) ::close(fd_);
        // The reset makes a repeated close skip the descriptor, whose number may by then belong to
        // another file.
        fd_ = -1;
        unifile::DoClose();
    }

private:
    int fd_;
    int64_t position_ = 0;
};

} // namespace

// The result of Resolve: an owned descriptor of the parent directory and the last name below it.
// Copying is deleted because two destructors would close the same descriptor. A leaf of "." means
// the root itself, which operations that would replace, rename or delete it refuse.
struct vbRootLocation::Target {
    int dir = -1;
    std::string leaf;
    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (dir >= 0) ::close(dir);
    }
    bool IsRoot() const { return leaf == "."; }
};

vbRootLocation::vbRootLocation(const char* prefix, const char* root)
    : unilocation(prefix), root_(root ? root : "") {
    // Lookups start from this descriptor, not from the path text, so the tree stays the same one
    // if the directory is renamed later. After a failed open it is -1, and Resolve and DirCreate
    // refuse every path.
    if (!root_.empty()) rootFd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

vbRootLocation::~vbRootLocation() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

// Works on the text alone, so ".." is gone before any directory is opened. "a\b/../c" becomes a,
// b, then b is popped and c added, giving a, c; "a/../.." fails. Null, empty and "." paths give an
// empty list, which stands for the root.
bool vbRootLocation::Confine(const char* rest, std::vector<std::string>& components) {
    components.clear();
    std::string text = rest ? rest : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (components.empty()) return false; // above the root
            components.pop_back();
            continue;
        }
        components.push_back(part);
    }
    return true;
}

// Walks to the parent of the last component one directory at a time, so that a link at any level
// stops the walk. For "a/b/c" it opens a, then b, and leaves c as the leaf. The leaf is not looked
// at here: it may be absent or a link, so callers must use no-follow calls on it.
bool vbRootLocation::Resolve(const char* rest, Target& t) const {
    std::vector<std::string> parts;
    if (rootFd_ < 0 || !rest || !Confine(rest, parts)) return false;
    // A fresh descriptor of the root is needed, since the walk and the Target close what they hold
    // while rootFd_ must stay open.
    t.dir = ::openat(rootFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parts.empty()) {
        t.leaf = ".";
        return t.dir >= 0;
    }
    for (size_t i = 0; i + 1 < parts.size() && t.dir >= 0; ++i) {
        int next = OpenDirBelow(t.dir, parts[i].c_str());
        ::close(t.dir);
        t.dir = next;
    }
    t.leaf = parts.back();
    return t.dir >= 0;
}

unifile* vbRootLocation::OpenFile(const char* rest, int mode) {
    Target t;
    if (!(mode & (kUniModeRead | kUniModeWrite)) || !Resolve(rest, t) || t.IsRoot()) return nullptr;
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Writing also grants reading, creates a missing file and empties an existing one.
    flags |= (mode & kUniModeWrite) ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    // Non-blocking only for the open itself, so that a named pipe cannot hold it up.
    int fd = ::openat(t.dir, t.leaf.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Checked on the open descriptor rather than by name, so the answer concerns the very file
    // that will be used. Setting the flags to 0 drops O_NONBLOCK; F_SETFL leaves the access mode
    // alone.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto* f = new RootFile(fd);
    f->SetOpened(rest, mode);
    return f;
}

unidir* vbRootLocation::OpenDir(const char* rest, const char* pattern, int flags) {
    Target t;
    if (!Resolve(rest, t)) return nullptr;
    int fd = ::openat(t.dir, t.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // On success the DIR owns fd, and closedir closes it; only the failure branch closes it
    // directly.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return nullptr;
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // A name with a backslash could not be opened again, because Confine turns the backslash
        // into a separator.
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || std::strchr(n, '\\')) continue;
        struct stat st {};
        if (!StatBelow(::dirfd(d), n, st)) continue;
        // Links, pipes, sockets and devices are left out, in line with OpenFile, which accepts
        // only regular files.
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) entries.emplace_back(n, S_ISDIR(st.st_mode));
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting by name makes listings repeatable, with files and
    // directories mixed.
    std::sort(entries.begin(), entries.end());
    auto* listing = new uniListDir;
    listing->SetOpened(rest, pattern, flags);
    for (const auto& [n, isDir] : entries) {
        if (isDir)
            listing->AddDir(n.c_str());
        else
            listing->AddFile(n.c_str());
    }
    return listing;
}

bool vbRootLocation::IsDir(const char* rest) {
    Target t;
    struct stat st {};
    return Resolve(rest, t) && StatBelow(t.dir, t.leaf.c_str(), st) && S_ISDIR(st.st_mode);
}

// Creates missing parents too, so it cannot use Resolve, which needs them to exist. The root path
// succeeds without creating anything. Levels made before a failure stay in place.
bool vbRootLocation::DirCreate(const char* rest, int) {
    std::vector<std::string> parts;
    if (rootFd_ < 0 || !rest || !Confine(rest, parts)) return false;
    int dir = ::openat(rootFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& p : parts) {
        if (dir < 0) return false;
        // EEXIST is let through even when the name is a file or a link; OpenDirBelow then fails on
        // it and ends the walk.
        if (::mkdirat(dir, p.c_str(), 0777) != 0 && errno != EEXIST) {
            ::close(dir);
            return false;
        }
        int next = OpenDirBelow(dir, p.c_str());
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    ::close(dir);
    return true;
}

bool vbRootLocation::DirRename(const char* rest, const char* newName, int) {
    Target t;
    if (!PlainName(newName) || !Resolve(rest, t) || t.IsRoot()) return false;
    // Both names are relative to the same parent, so a rename cannot move the entry elsewhere, and
    // RENAME_NOREPLACE makes it fail if newName exists.
    return ::renameat2(t.dir, t.leaf.c_str(), t.dir, newName, RENAME_NOREPLACE) == 0;
}

bool vbRootLocation::DirRemove(const char* rest, int) {
    Target t;
    // AT_REMOVEDIR removes only an empty directory.
    return Resolve(rest, t) && !t.IsRoot() && ::unlinkat(t.dir, t.leaf.c_str(), AT_REMOVEDIR) == 0;
}

bool vbRootLocation::DelFile(const char* rest, int) {
    Target t;
    struct stat st {};
    // The check does not follow links, so a link to a directory passes and the link itself is
    // deleted.
    if (!Resolve(rest, t) || t.IsRoot() || !StatBelow(t.dir, t.leaf.c_str(), st) || S_ISDIR(st.st_mode))
        return false;
    return ::unlinkat(t.dir, t.leaf.c_str(), 0) == 0;
}

bool vbRootLocation::Truncate(const char* rest, int size) {
    Target t;
    if (size < 0 || !Resolve(rest, t) || t.IsRoot()) return false;
    // O_NONBLOCK keeps a named pipe from holding up the open; the S_ISREG test then turns it away.
    // A size beyond the current end extends the file with zeros.
    int fd = ::openat(t.dir, t.leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return ok;
}

bool vbRootLocation::Access(const char* rest, int mode) {
    Target t;
    struct stat st {};
    if (!Resolve(rest, t) || !StatBelow(t.dir, t.leaf.c_str(), st)) return false;
    int how = (mode & kUniAccessExecute ? X_OK : 0) | (mode & kUniAccessWrite ? W_OK : 0) |
              (mode & kUniAccessRead ? R_OK : 0);
    // With no access bit asked for, the successful stat has already answered whether the entry
    // exists.
    if (how == 0) return true;
    return ::faccessat(t.dir, t.leaf.c_str(), how, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool vbRootLocation::FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) {
    Target t;
    struct statx sx {};
    if (!Resolve(rest, t) || ::statx(t.dir, t.leaf.c_str(), AT_SYMLINK_NOFOLLOW,
                                     STATX_BTIME | STATX_ATIME | STATX_MTIME, &sx) != 0)
        return false;
    // Not every file system records a creation time; the mask tells, and the modification time
    // takes its place.
    t1 = btkTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
    t2 = btkTime(sx.stx_atime.tv_sec);
    t3 = btkTime(sx.stx_mtime.tv_sec);
    return true;
}

bool vbRootLocation::FileGetSize(const char* rest, int& size) {
    Target t;
    struct stat st {};
    // A size that does not fit the int result is a failure, and size is left untouched.
    if (!Resolve(rest, t) || !StatBelow(t.dir, t.leaf.c_str(), st) || st.st_size > INT32_MAX) return false;
    size = int(st.st_size);
    return true;
}
