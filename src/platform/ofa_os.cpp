/*
 * Carries file, directory, volume and host-name operations to Linux calls behind an implementation
 * that can be swapped at run time. Callers reach it through OfaOsCurrent, which gives the object
 * installed by SetOfaOs or else a built-in PosixOfaOs. Many methods return 0 or an errno value,
 * while Read, Write and Seek return a count or position, or the negated errno. Open and Fopen
 * first translate runtime flags or mode text into system flags. Volume combines status calls with
 * the parsed mount table to describe where a path lives.
 */
#include "platform/ofa_os.h"

#include "platform/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/fs.h>
#include <netdb.h>
#include <pwd.h>
#include <sstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace vbp {
namespace {

// Null means that the built-in implementation is in use.
std::atomic<OfaOs*> g_installed{nullptr};
// Starts at 1 and grows with each SetOfaOs, so a remembered 0 matches no early generation.
std::atomic<uint64_t> g_generation{1};

int64_t Nanoseconds(const struct timespec& t) {
    // The cast comes before the multiplication, which keeps it in 64 bits: 1 s and 500000000 ns
    // give 1500000000.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct stat& st, OfaFileInfo& out) {
    // Clears what an earlier call left in the record. The link type below can appear only when the
    // status came from lstat, since stat follows links.
    out = OfaFileInfo{};
    if (S_ISREG(st.st_mode))
        out.type = kOfaRegular;
    else if (S_ISDIR(st.st_mode))
        out.type = kOfaDirectory;
    else if (S_ISLNK(st.st_mode))
        out.type = kOfaLink;
    else
        out.type = kOfaOtherKind;
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    out.mode = uint32_t(st.st_mode & 07777);
    out.size = int64_t(st.st_size);
    out.atimeNs = Nanoseconds(st.st_atim);
    out.mtimeNs = Nanoseconds(st.st_mtim);
    out.ctimeNs = Nanoseconds(st.st_ctim);
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
}

// File systems by the magic number statfs gives (linux/magic.h names most of them).
constexpr long kNfs = 0x6969, kSmb = 0x517B, kCifs = long(0xFF534D42), kSmb2 = long(0xFE534D42),
               kAfs = 0x5346414F, kCeph = 0x00C36400, kV9fs = 0x01021997, kFuse = 0x65735546,
               kTmpfs = 0x01021994, kRamfs = long(0x858458F6), kIso9660 = 0x9660, kUdf = 0x15013346,
               kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = long(0x9123683E), kF2fs = long(0xF2F52010),
               kZfs = 0x2FC12FC1, kOverlay = 0x794C7630, kVfat = 0x4D44, kExfat = 0x2011BAB0;

int DriveTypeOfMagic(long magic) {
    switch (magic) {
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
    case kAfs:
    case kCeph:
    case kV9fs:
    case kFuse:
        return kOfaDriveRemote;
    case kTmpfs:
    case kRamfs:
        return kOfaDriveRamDisk;
    case kIso9660:
    case kUdf:
        return kOfaDriveCdRom;
    default:
        // An unknown file system counts as fixed; Volume may still turn that into removable.
        return kOfaDriveFixed;
    }
}

// Lists the file systems taken to keep times exactly. Any other counts as inexact, among them
// vfat, which stores modification times in steps of two seconds.
bool ExactTimes(long magic) {
    switch (magic) {
    case kExt:
    case kXfs:
    case kBtrfs:
    case kTmpfs:
    case kF2fs:
    case kZfs:
    case kOverlay:
        return true;
    default:
        return false;
    }
}

// Whether the block device behind a device number says it is removable (a partition asks its disk).
bool Removable(uint64_t device) {
    std::string base =
        "/sys/dev/block/" + std::to_string(major(dev_t(device))) + ":" + std::to_string(minor(dev_t(device)));
    // For device 8:1 the first try is /sys/dev/block/8:1/removable. A partition has no such file,
    // and since its entry links into the disk's directory, ".." reaches the disk's own flag.
    for (const char* tail : {"/removable", "/../removable"}) {
        std::ifstream in(base + tail);
        int flag = 0;
        if (in >> flag) return flag == 1;
    }
    return false;
}

// Reads to the end of the stream instead of asking for a size, because files under /proc report
// size 0. A file that cannot be opened gives an empty text.
std::string ReadWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes the octal escapes (\040 for a blank) of a mountinfo field.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three digits must follow the backslash, and the first is at most 3 so that the value
        // fits a byte. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank; anything else is copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

int Errno() {
    // Callers treat 0 as success, so a failure that left errno at 0 must still give a nonzero
    // value.
    return errno ? errno : EIO;
}

// A stream over a descriptor that the stream then owns; the descriptor is closed when it fails.
FILE* StreamOf(int fd, const std::string& mode, int& error) {
    // A failed fdopen takes no ownership, so without the close below the descriptor would leak.
    FILE* f = ::fdopen(fd, mode.c_str());
    if (!f) {
        error = Errno();
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return f;
}

} // namespace

bool OfaRuntimeOpenFlags(int runtimeFlags, int& systemFlags) {
    int access = runtimeFlags & 3;
    // The low two bits hold one access value, 0 to 2; 3 names none and is refused.
    if (access == 3) return false;
    systemFlags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    // Runtime bits differ from the system's and are mapped one by one; bits not named here are
    // dropped. 0x302 gives O_RDWR | O_CREAT | O_TRUNC, plus the O_CLOEXEC added to all results.
    if (runtimeFlags & 0x8) systemFlags |= O_APPEND;
    if (runtimeFlags & 0x100) systemFlags |= O_CREAT;
    if (runtimeFlags & 0x200) systemFlags |= O_TRUNC;
    if (runtimeFlags & 0x400) systemFlags |= O_EXCL;
    systemFlags |= O_CLOEXEC;
    return true;
}

bool OfaNormalFopenMode(const char* mode, std::string& out) {
    out.clear();
    if (!mode) return false;
    // Only a leading capital R is lowered; "W" or "A" is refused.
    char first = mode[0] == 'R' ? 'r' : mode[0];
    if (first != 'r' && first != 'w' && first != 'a') return false;
    out += first;
    // Keeps one each of "+", "b" and "x" and drops other letters, so "Rb+t" ends as "rb+e". Fopen
    // must therefore look for its "n" in the caller's text.
    for (const char* c = mode + 1; *c; ++c)
        if (std::strchr("+bx", *c) && !std::strchr(out.c_str(), *c)) out += *c;
    // The C library reads "e" as close-on-exec.
    out += 'e';
    return true;
}

std::vector<OfaMount> OfaParseMountInfo(const std::string& text) {
    std::vector<OfaMount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> f;
        std::string w;
        while (words >> w)
            f.push_back(w);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        size_t dash = 0;
        // The number of optional fields varies, so the separator is searched for, from index 6 on.
        // In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" it is at 6, the type at 7 and the source at
        // 8.
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // Index 0 can only mean that no separator was found; such a line, or one without a source,
        // is skipped.
        if (dash == 0 || dash + 2 >= f.size()) continue;
        OfaMount m;
        unsigned maj = 0, min = 0;
        if (std::sscanf(f[2].c_str(), "%u:%u", &maj, &min) == 2) m.device = uint64_t(makedev(maj, min));
        // Decoded only after the split, because a decoded blank would have cut the field in two.
        m.mountPoint = Unescape(f[4]);
        // Looks for "ro" as the first option only, so "rw,errors=remount-ro" does not count as
        // read-only.
        m.readOnly = f[5] == "ro" || f[5].rfind("ro,", 0) == 0;
        m.fsName = Unescape(f[dash + 1]);
        m.source = Unescape(f[dash + 2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

int PosixOfaOs::Stat(const char* path, bool followLinks, OfaFileInfo& out) {
    if (!path) return EINVAL;
    struct stat st {};
    if ((followLinks ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return Errno();
    Fill(st, out);
    return 0;
}

int PosixOfaOs::Access(const char* path, int mode) {
    if (!path) return EINVAL;
    int m = mode == kOfaExists ? F_OK : 0;
    if (mode & kOfaMayRead) m |= R_OK;
    if (mode & kOfaMayWrite) m |= W_OK;
    if (mode & kOfaMayExecute) m |= X_OK;
    // AT_EACCESS checks with the effective user and group, which an open would use; the default is
    // the real ones.
    return ::faccessat(AT_FDCWD, path, m, AT_EACCESS) == 0 ? 0 : Errno();
}

int PosixOfaOs::Open(const char* path, int runtimeFlags, unsigned permission, int& fd) {
    fd = -1;
    int flags = 0;
    if (!path || !OfaRuntimeOpenFlags(runtimeFlags, flags)) return EINVAL;
    for (;;) {
        // The permission matters only when the file is created, and the umask still takes bits
        // away from it.
        int r = ::open(path, flags, mode_t(permission & 0777));
        if (r >= 0) {
            fd = r;
            return 0;
        }
        if (errno != EINTR) return Errno();
    }
}

FILE* PosixOfaOs::Fopen(const char* path, const char* mode, int& error) {
    std::string m;
    if (!path || !OfaNormalFopenMode(mode, m)) {
        error = EINVAL;
        return nullptr;
    }
    // Cleared so that a failure that sets no errno is reported as EIO and not as some older error.
    errno = 0;
    if (!std::strchr(mode, 'n')) {
        FILE* f = std::fopen(path, m.c_str());
        error = f ? 0 : Errno();
        return f;
    }
    // Never through a link: the descriptor is opened as fopen would open it, with O_NOFOLLOW.
    bool plus = m.find('+') != std::string::npos;
    int flags = O_CLOEXEC | O_NOFOLLOW;
    // "r+" and "w+" both need O_RDWR, but only "w" and "a" create: "w" empties the file, "a"
    // writes at its end.
    if (m[0] == 'r')
        flags |= plus ? O_RDWR : O_RDONLY;
    else
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | (m[0] == 'w' ? O_TRUNC : O_APPEND);
    if (m.find('x') != std::string::npos) flags |= O_EXCL;
    int fd = -1;
    for (;;) {
        fd = ::open(path, flags, 0666);
        if (fd >= 0 || errno != EINTR) break;
    }
    if (fd < 0) {
        error = Errno();
        return nullptr;
    }
    // The open has already applied "x" through O_EXCL; fdopen creates nothing and has no use for
    // it.
    m.erase(std::remove(m.begin(), m.end(), 'x'), m.end());
    return StreamOf(fd, m, error);
}

// Gives a second stream on the same file, with its own position and access. The old stream stays
// open, and the caller closes both.
FILE* PosixOfaOs::Reopen(FILE* stream, const char* mode, int& error) {
    std::string m;
    if (!stream || !OfaNormalFopenMode(mode, m)) {
        error = EINVAL;
        return nullptr;
    }
    int old = ::fileno(stream);
    struct stat before {};
    if (old < 0 || ::fstat(old, &before) != 0) {
        error = old < 0 ? EBADF : Errno();
        return nullptr;
    }
    // The descriptor's own entry names the open file itself, whatever has happened to its name.
    bool plus = m.find('+') != std::string::npos;
    // Neither O_CREAT nor O_TRUNC is passed, so the content is kept even for "w".
    int flags = O_CLOEXEC | (m[0] == 'r' && !plus ? O_RDONLY : plus ? O_RDWR : O_WRONLY);
    if (m[0] == 'a') flags |= O_APPEND;
    std::string self = "/proc/self/fd/" + std::to_string(old);
    int fd = ::open(self.c_str(), flags);
    if (fd < 0) {
        error = Errno();
        return nullptr;
    }
    struct stat after {};
    // Device and inode together identify a file; a mismatch means that another file was opened.
    if (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        error = ESTALE;
        ::close(fd);
        return nullptr;
    }
    return StreamOf(fd, m, error);
}

long PosixOfaOs::Read(int fd, void* buffer, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, buffer, n);
        if (r >= 0) return long(r);
        // The negated errno keeps errors apart from 0, which means end of file.
        if (errno != EINTR) return -long(Errno());
    }
}

long PosixOfaOs::Write(int fd, const void* buffer, size_t n) {
    int error = 0;
    size_t done = WriteAll(fd, buffer, n, error);
    // Once any byte is written, the count wins and the error is dropped: 60 of 100 bytes gives 60,
    // while none gives, for instance, -ENOSPC. Asking for 0 bytes gives 0.
    return done > 0 || n == 0 ? long(done) : -long(error);
}

int PosixOfaOs::Close(int fd) {
    // Not retried after EINTR: Linux has already released the number, which another thread may
    // have been given since.
    return ::close(fd) == 0 ? 0 : Errno();
}

int64_t PosixOfaOs::Seek(int fd, int64_t offset, int whence) {
    // Any whence other than 0 or 1 seeks from the end.
    off_t r = ::lseek(fd, off_t(offset), whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? -int64_t(Errno()) : int64_t(r);
}

int PosixOfaOs::Truncate(int fd, int64_t size) {
    return ::ftruncate(fd, off_t(size)) == 0 ? 0 : Errno();
}

int PosixOfaOs::CreateExclusive(const char* path, unsigned permission) {
    if (!path) return EINVAL;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permission & 0777));
    if (fd < 0) return Errno();
    ::close(fd);
    return 0;
}

int PosixOfaOs::MakeDir(const char* path, unsigned permission) {
    // A null path skips the call, so errno is read only after a real failure. RemoveDir,
    // RemoveFile and Chmod follow the same pattern.
    return path && ::mkdir(path, mode_t(permission & 0777)) == 0 ? 0 : path ? Errno() : EINVAL;
}

int PosixOfaOs::RemoveDir(const char* path) {
    return path && ::rmdir(path) == 0 ? 0 : path ? Errno() : EINVAL;
}

int PosixOfaOs::RemoveFile(const char* path) {
    return path && ::unlink(path) == 0 ? 0 : path ? Errno() : EINVAL;
}

int PosixOfaOs::Rename(const char* from, const char* to, bool replace) {
    if (!from || !to) return EINVAL;
    if (replace) return ::rename(from, to) == 0 ? 0 : Errno();
#ifdef SYS_renameat2
    // The kernel tests and renames in one step and fails with EEXIST when the target name is
    // taken.
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // EINVAL can mean that the file system lacks the flag, ENOSYS that the kernel lacks the call.
    // Other errors are final. An EINVAL with another cause comes back from the plain rename below.
    if (errno != EINVAL && errno != ENOSYS) return Errno();
#endif
    // A file system without the no-replace rename: test first, then rename.
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as an existing target.
    if (::lstat(to, &st) == 0) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : Errno();
}

int PosixOfaOs::Chmod(const char* path, unsigned mode) {
    return path && ::chmod(path, mode_t(mode & 0777)) == 0 ? 0 : path ? Errno() : EINVAL;
}

int PosixOfaOs::SetTimes(const char* path, int64_t atimeNs, int64_t mtimeNs) {
    if (!path) return EINVAL;
    // The order is access time, then modification time; 1500000000 splits into 1 s and 500000000
    // ns.
    struct timespec t[2] = {{time_t(atimeNs / 1000000000), long(atimeNs % 1000000000)},
                            {time_t(mtimeNs / 1000000000), long(mtimeNs % 1000000000)}};
    return ::utimensat(AT_FDCWD, path, t, 0) == 0 ? 0 : Errno();
}

int PosixOfaOs::Chown(const char* path, const char* owner, const char* group) {
    if (!path) return EINVAL;
    // chown leaves an id of -1 unchanged, so a null owner or group keeps the present one.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    std::vector<char> buf(16384);
    if (owner) {
        struct passwd pw {
        }, *found = nullptr;
        // A failed lookup and an unknown name both give EINVAL, before anything has been changed.
        if (::getpwnam_r(owner, &pw, buf.data(), buf.size(), &found) != 0 || !found) return EINVAL;
        // Copied out now because the group lookup reuses the same buffer.
        uid = found->pw_uid;
    }
    if (group) {
        struct group gr {
        }, *found = nullptr;
        if (::getgrnam_r(group, &gr, buf.data(), buf.size(), &found) != 0 || !found) return EINVAL;
        gid = found->gr_gid;
    }
    return ::chown(path, uid, gid) == 0 ? 0 : Errno();
}

int PosixOfaOs::OwnerNames(const char* path, std::string& owner, std::string& group) {
    struct stat st {};
    if (!path) return EINVAL;
    if (::stat(path, &st) != 0) return Errno();
    std::vector<char> buf(16384);
    struct passwd pw {
    }, *pwFound = nullptr;
    // An id without an account is given as its number, such as "1000", so a missing name is no
    // failure. The text is copied before the group lookup overwrites the buffer.
    if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &pwFound) == 0 && pwFound)
        owner = pwFound->pw_name;
    else
        owner = std::to_string(st.st_uid);
    struct group gr {
    }, *grFound = nullptr;
    if (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &grFound) == 0 && grFound)
        group = grFound->gr_name;
    else
        group = std::to_string(st.st_gid);
    return 0;
}

int PosixOfaOs::ReadDir(const char* path, OfaDirEntryFn each, void* context) {
    if (!path || !each) return EINVAL;
    DIR* dir = ::opendir(path);
    if (!dir) return Errno();
    // This descriptor belongs to the directory stream and is closed with it, so it must not be
    // closed separately.
    int dfd = ::dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (!e) break;
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        uint32_t type = kOfaOtherKind;
        if (e->d_type == DT_REG) {
            type = kOfaRegular;
        } else if (e->d_type == DT_DIR) {
            type = kOfaDirectory;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            // Some file systems leave the entry type unknown, and a link is judged by its target,
            // so both need a status call. A dangling link stays kOfaOtherKind.
            if (::fstatat(dfd, name, &st, 0) == 0)
                type = S_ISREG(st.st_mode)   ? kOfaRegular
                       : S_ISDIR(st.st_mode) ? kOfaDirectory
                                             : kOfaOtherKind;
        }
        // A false result from the callback ends the listing. The name lies in the stream's buffer,
        // so a callback that keeps it must copy it.
        if (!each(context, name, type)) break;
    }
    // Saved first because closedir may change errno.
    int err = errno;
    ::closedir(dir);
    return err;
}

int PosixOfaOs::CurrentDirectory(std::string& out) {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            out = buf.data();
            return 0;
        }
        // Only ERANGE means that the buffer is too small. It doubles from 4096, and 2097152 bytes
        // is the last size tried.
        if (errno != ERANGE || buf.size() > (1u << 20)) return Errno();
        buf.resize(buf.size() * 2);
    }
}

int PosixOfaOs::Volume(const char* path, OfaVolumeInfo& out) {
    out = OfaVolumeInfo{};
    if (!path) return EINVAL;
    struct stat st {};
    if (::stat(path, &st) != 0) return Errno();
    struct statfs fs {};
    if (::statfs(path, &fs) != 0) return Errno();
    long magic = long(fs.f_type);
    out.device = uint64_t(st.st_dev);
    out.driveType = DriveTypeOfMagic(magic);
    out.exactTimes = ExactTimes(magic);
    out.caseInsensitive = magic == kVfat || magic == kExfat;
    struct statvfs vfs {};
    // A failure here is not fatal; readOnly then keeps its default.
    if (::statvfs(path, &vfs) == 0) out.readOnly = (vfs.f_flag & ST_RDONLY) != 0;
    // The mount of the path: the last mount of the same device (a later mount covers an earlier
    // one), else the mount point that is the longest prefix of the path.
    std::vector<OfaMount> mounts = Mounts();
    const OfaMount* found = nullptr;
    // There is no early exit, so a later mount of the same device replaces an earlier match.
    for (const OfaMount& m : mounts)
        if (m.device == out.device) found = &m;
    // On btrfs, for one, the device number from stat can differ from the one in the mount table,
    // so the path decides instead.
    if (!found) {
        char real[PATH_MAX];
        if (::realpath(path, real)) {
            size_t best = 0;
            for (const OfaMount& m : mounts) {
                const std::string& mp = m.mountPoint;
                size_t n = mp.size();
                // The character after the prefix must end a path component: "/home" matches
                // "/home/u" but not "/homework", where real[5] is "w". The root is exempt because
                // its own slash is already the separator.
                bool prefix = std::strncmp(real, mp.c_str(), n) == 0 &&
                              (mp == "/" || real[n] == '/' || real[n] == '\0');
                // The >= lets the later of two mounts on the same point win.
                if (prefix && n >= best) {
                    best = n;
                    found = &m;
                }
            }
        }
    }
    if (found) {
        out.fsName = found->fsName;
        out.source = found->source;
        out.mountPoint = found->mountPoint;
    }
    // Major number 0 belongs to file systems without a block device, which have no removable flag
    // to read.
    if (out.driveType == kOfaDriveFixed && major(st.st_dev) != 0 && Removable(out.device))
        out.driveType = kOfaDriveRemovable;
    return 0;
}

int PosixOfaOs::FreeSpace(const char* path, uint64_t& freeBlocks, uint64_t& blockSize) {
    struct statvfs vfs {};
    if (!path) return EINVAL;
    if (::statvfs(path, &vfs) != 0) return Errno();
    // Counts the blocks open to ordinary users, without those reserved for root.
    freeBlocks = uint64_t(vfs.f_bavail);
    // The count is in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes; f_bsize serves
    // when that is 0.
    blockSize = uint64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    return 0;
}

std::vector<OfaMount> PosixOfaOs::Mounts() {
    // Read anew on each call, so mounts made meanwhile show up; an unreadable table gives an empty
    // list.
    return OfaParseMountInfo(ReadWhole("/proc/self/mountinfo"));
}

int64_t PosixOfaOs::NowNs() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // Wall-clock time can jump when the clock is set, so differences are no reliable measure of
    // elapsed time.
    return Nanoseconds(t);
}

bool PosixOfaOs::HostName(std::string& out) {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return false;
    // Keeps the whole name with its dots, unlike ComputerName, which cuts at the first.
    out = buf;
    return true;
}

bool PosixOfaOs::CanonicalName(const char* host, std::string& out) {
    if (!host || !*host) return false;
    struct addrinfo hints {};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type avoids a separate result for each type of the same address.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* result = nullptr;
    // The lookup may ask a name server, so the call can block.
    if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    bool ok = result->ai_canonname != nullptr;
    // Copied before the list is freed, since the name belongs to it; only the first entry carries
    // one.
    if (ok) out = result->ai_canonname;
    ::freeaddrinfo(result);
    return ok;
}

void PosixOfaOs::RandomBytes(void* buffer, size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::getrandom(p + done, n - done, 0);
        // A large request may be filled in part, so the loop continues from where it stopped.
        if (r > 0) {
            done += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // getrandom cannot fail on a kernel that has it; the device is the fallback.
        int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (done < n) {
                ssize_t k = ::read(fd, p + done, n - done);
                if (k <= 0 && errno != EINTR) break;
                if (k > 0) done += size_t(k);
            }
            ::close(fd);
        }
        break;
    }
}

OfaOs& OfaOsCurrent() {
    // Made once, on first use, and not deleted, so it stays usable while static objects are
    // destroyed at exit.
    static PosixOfaOs* posix = new PosixOfaOs;
    // The acquire pairs with the release in SetOfaOs, so a thread that sees the pointer also sees
    // the object fully built.
    OfaOs* os = g_installed.load(std::memory_order_acquire);
    return os ? *os : *posix;
}

// Null brings back the built-in implementation. Ownership stays outside: the previous object is
// handed back, and it must outlive any reference that OfaOsCurrent gave out.
OfaOs* SetOfaOs(OfaOs* os) {
    OfaOs* previous = g_installed.exchange(os, std::memory_order_acq_rel);
    // Raised after the exchange, so a thread that reads the new generation and then calls
    // OfaOsCurrent does not get the old object.
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    return previous;
}

uint64_t OfaOsGeneration() {
    return g_generation.load(std::memory_order_acquire);
}

} // namespace vbp
