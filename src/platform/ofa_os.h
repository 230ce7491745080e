/// \file
/// The operating-system seam of the file-access layer: every call of that layer that reaches the file
/// system, the mount table, the clock, the host's names or the random source goes through one object
/// of this interface.
///
/// The operations are the purposes the layer has (a file's status, an exclusive creation, a
/// directory's entries, what kind of file system holds a path), not an emulation of another system's
/// calls. `PosixOfaOs` is the implementation over Linux; tests install one of their own (usually
/// derived from it) to classify file systems as remote, removable or read-only, to fill a disk, or to
/// make the n-th call of an operation fail.
///
/// Errors are errno values: 0 means success. Paths are the operating system's paths, in the locale's
/// multibyte form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vbp {

/// Kinds of file, as `OfaFileInfo::type` gives them.
enum OfaFileKind : uint32_t {
    kOfaNone = 0,
    kOfaRegular = 1,
    kOfaDirectory = 2,
    kOfaLink = 3, ///< only when links are not followed
    kOfaOtherKind = 4,
};

/// The status of a file.
struct OfaFileInfo {
    uint32_t type = kOfaNone;
    uint32_t mode = 0; ///< permission bits (07777)
    int64_t size = 0;
    int64_t atimeNs = 0; ///< last access, nanoseconds since 1970 UTC
    int64_t mtimeNs = 0; ///< last modification
    int64_t ctimeNs = 0; ///< last status change
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

/// Drive types, numbered as the file-access layer reports them.
enum OfaDriveType : int {
    kOfaDriveUnknown = 0,
    kOfaDriveNoRoot = 1,
    kOfaDriveRemovable = 2,
    kOfaDriveFixed = 3,
    kOfaDriveRemote = 4,
    kOfaDriveCdRom = 5,
    kOfaDriveRamDisk = 6,
};

/// What holds a path: the file system and its mount.
struct OfaVolumeInfo {
    int driveType = kOfaDriveUnknown;
    std::string fsName;           ///< the file-system type of the mount ("ext4", "tmpfs", "cifs")
    std::string source;           ///< the mount's source ("/dev/sda1", "//server/share", "server:/export")
    std::string mountPoint;       ///< where it is mounted
    uint64_t device = 0;          ///< the device number of the path's file system
    bool exactTimes = false;      ///< directory modification times change with every change of the directory
    bool caseInsensitive = false; ///< names are compared without regard to case (vfat, exfat)
    bool readOnly = false;        ///< mounted read-only
};

/// One mount of the mount table.
struct OfaMount {
    std::string source;
    std::string mountPoint;
    std::string fsName;
    uint64_t device = 0; ///< the device number of the mounted file system
    bool readOnly = false;
};

/// Access modes of `OfaOs::Access`, combinable.
enum : int { kOfaMayRead = 4, kOfaMayWrite = 2, kOfaMayExecute = 1, kOfaExists = 0 };

/// One directory entry as `OfaOs::ReadDir` hands it out: the name and its kind (links followed; an
/// entry whose kind cannot be read, such as a dangling link, is kOfaOtherKind). Answer false to stop.
using OfaDirEntryFn = bool (*)(void* context, const char* name, uint32_t type);

/// The seam. Every operation is virtual, so that a test can replace any one of them.
class OfaOs {
public:
    virtual ~OfaOs() = default;

    /// The status of a path; links are followed unless asked not to.
    virtual int Stat(const char* path, bool followLinks, OfaFileInfo& out) = 0;
    /// Whether the effective user may access the path in the mode (kOfaMay*, or kOfaExists).
    virtual int Access(const char* path, int mode) = 0;
    /// Opens a descriptor; flags are the C runtime's values of the file-access layer's callers: read
    /// only 0, write only 1, read and write 2, append 8, create 0x100, truncate 0x200, exclusive 0x400
    /// (text 0x4000 and binary 0x8000 are accepted and change nothing).
    virtual int Open(const char* path, int runtimeFlags, unsigned permission, int& fd) = 0;
    /// Opens a C runtime stream; the mode is normalised first ('R' is 'r'; only r, w, a, +, b and x are
    /// kept). An 'n' in the mode opens the file only when the path is no symbolic link. Null with the
    /// error on failure.
    virtual FILE* Fopen(const char* path, const char* mode, int& error) = 0;
    /// Opens the file of an open stream once more, with another mode: the same file, never one that
    /// has since taken its name. Null with the error on failure; the old stream stays open.
    virtual FILE* Reopen(FILE* stream, const char* mode, int& error) = 0;
    /// Reads, EINTR retried: the count, or -errno.
    virtual long Read(int fd, void* buffer, size_t n) = 0;
    /// Writes all n bytes unless an error stops it: the count, or -errno when nothing was written.
    virtual long Write(int fd, const void* buffer, size_t n) = 0;
    virtual int Close(int fd) = 0;
    /// Moves the position (whence: 0 start, 1 current, 2 end): the new position, or -errno.
    virtual int64_t Seek(int fd, int64_t offset, int whence) = 0;
    virtual int Truncate(int fd, int64_t size) = 0;

    /// Creates a file that did not exist, never through a link, with the permission; closes it.
    virtual int CreateExclusive(const char* path, unsigned permission) = 0;
    virtual int MakeDir(const char* path, unsigned permission) = 0;
    virtual int RemoveDir(const char* path) = 0;
    virtual int RemoveFile(const char* path) = 0;
    /// Renames; without replace an existing target is refused with EEXIST.
    virtual int Rename(const char* from, const char* to, bool replace) = 0;
    /// Sets the permission bits (07777 is masked to 0777).
    virtual int Chmod(const char* path, unsigned mode) = 0;
    /// Sets the last access and modification times (nanoseconds since 1970 UTC), following links.
    virtual int SetTimes(const char* path, int64_t atimeNs, int64_t mtimeNs) = 0;
    /// Sets owner and group by account name (a null name leaves that one).
    virtual int Chown(const char* path, const char* owner, const char* group) = 0;
    /// The account names of a file's owner and group (the numeric id when it has no name).
    virtual int OwnerNames(const char* path, std::string& owner, std::string& group) = 0;

    /// Hands out every entry of a directory but "." and "..".
    virtual int ReadDir(const char* path, OfaDirEntryFn each, void* context) = 0;
    /// The process's current directory.
    virtual int CurrentDirectory(std::string& out) = 0;
    /// What holds the path (which must exist).
    virtual int Volume(const char* path, OfaVolumeInfo& out) = 0;
    /// The free blocks for an unprivileged user and the size of a block.
    virtual int FreeSpace(const char* path, uint64_t& freeBlocks, uint64_t& blockSize) = 0;
    /// The mount table of this process.
    virtual std::vector<OfaMount> Mounts() = 0;

    /// The current time, nanoseconds since 1970 UTC.
    virtual int64_t NowNs() = 0;
    /// The host's name as the system gives it (it may hold a domain).
    virtual bool HostName(std::string& out) = 0;
    /// The canonical DNS name of a host; false when it cannot be resolved.
    virtual bool CanonicalName(const char* host, std::string& out) = 0;
    /// Fills the buffer with unpredictable bytes.
    virtual void RandomBytes(void* buffer, size_t n) = 0;
};

/// The seam over Linux.
class PosixOfaOs : public OfaOs {
public:
    int Stat(const char* path, bool followLinks, OfaFileInfo& out) override;
    int Access(const char* path, int mode) override;
    int Open(const char* path, int runtimeFlags, unsigned permission, int& fd) override;
    FILE* Fopen(const char* path, const char* mode, int& error) override;
    FILE* Reopen(FILE* stream, const char* mode, int& error) override;
    long Read(int fd, void* buffer, size_t n) override;
    long Write(int fd, const void* buffer, size_t n) override;
    int Close(int fd) override;
    int64_t Seek(int fd, int64_t offset, int whence) override;
    int Truncate(int fd, int64_t size) override;
    int CreateExclusive(const char* path, unsigned permission) override;
    int MakeDir(const char* path, unsigned permission) override;
    int RemoveDir(const char* path) override;
    int RemoveFile(const char* path) override;
    int Rename(const char* from, const char* to, bool replace) override;
    int Chmod(const char* path, unsigned mode) override;
    int SetTimes(const char* path, int64_t atimeNs, int64_t mtimeNs) override;
    int Chown(const char* path, const char* owner, const char* group) override;
    int OwnerNames(const char* path, std::string& owner, std::string& group) override;
    int ReadDir(const char* path, OfaDirEntryFn each, void* context) override;
    int CurrentDirectory(std::string& out) override;
    int Volume(const char* path, OfaVolumeInfo& out) override;
    int FreeSpace(const char* path, uint64_t& freeBlocks, uint64_t& blockSize) override;
    std::vector<OfaMount> Mounts() override;
    int64_t NowNs() override;
    bool HostName(std::string& out) override;
    bool CanonicalName(const char* host, std::string& out) override;
    void RandomBytes(void* buffer, size_t n) override;
};

/// The seam in use: the one installed, else the Linux one.
OfaOs& OfaOsCurrent();
/// Installs a seam (not owned; null goes back to the Linux one) and returns the previous one.
/// Everything the file-access layer learnt through the previous seam (host names, drive and file
/// system tables) is forgotten.
OfaOs* SetOfaOs(OfaOs* os);
/// A number that changes with every `SetOfaOs`: tables built from the seam's answers keep the number
/// they were built under and are rebuilt when it changed.
uint64_t OfaOsGeneration();

/// Translates the C runtime's open flags of the file-access layer's callers to the system's; false
/// for an access mode other than read, write or both.
bool OfaRuntimeOpenFlags(int runtimeFlags, int& systemFlags);
/// The fopen mode that the system's C library accepts ("R" -> "r", Windows-only letters dropped, close
/// on exec added); false when the mode does not begin with r, w or a.
bool OfaNormalFopenMode(const char* mode, std::string& out);
/// The mount table entries of a mountinfo text (escapes such as "\040" decoded).
std::vector<OfaMount> OfaParseMountInfo(const std::string& text);

} // namespace vbp
