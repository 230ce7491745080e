/*
 * Opens, creates, sizes and repositions files by raw descriptor, and the caller owns and closes
 * what it gets. A failure that is reported returns -1, false or null after errno has been
 * translated into the thread's last error. StreamOverDescriptor passes a descriptor's ownership to
 * a C stream.
 */
#include "platform/fileio.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vbp {

int OpenFile(const char* path, unsigned access, FileCreation creation) {
    if (!path || !*path || (access & (kFileRead | kFileWrite)) == 0) {
        SetLastErrorFromErrno(EINVAL);
        return -1;
    }
    int flags = O_CLOEXEC;
    // Access modes are not separate bits: O_RDONLY | O_WRONLY is just O_WRONLY, so both accesses
    // together need O_RDWR.
    flags |= (access & kFileRead) && (access & kFileWrite) ? O_RDWR
             : (access & kFileWrite)                       ? O_WRONLY
                                                           : O_RDONLY;
    if (creation != kOpenExisting) flags |= O_CREAT;
    if (creation == kCreateAlways) flags |= O_TRUNC;
    for (;;) {
        int fd = ::open(path, flags, 0666);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return -1;
    }
}

int OpenTemporaryFile(const char* prefix) {
    const std::string dir = TempDirectory({"TEMP", "TMP"}, TempDirRule::FirstSet);
    // O_EXCL beside O_TMPFILE forbids giving the file a name later, so it stays unnamed until
    // closed.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a fresh name, created exclusively and removed at once. A
    // name that exists already is replaced by another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t word = 0;
        if (!RandomBytes(&word, sizeof word)) break;
        char name[32];
        std::snprintf(name, sizeof name, "/%s%08x.tmp", prefix ? prefix : "", word);
        std::string path = dir + name;
        fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.c_str());
            return fd;
        }
        // Only a name collision is worth another try; a missing directory or permission would fail
        // the same way again.
        if (errno != EEXIST) break;
    }
    SetLastErrorFromErrno(errno);
    return -1;
}

int CreateReplacing(const char* path) {
    if (!path || !*path) {
        SetLastErrorFromErrno(EINVAL);
        return -1;
    }
    // ENOENT just means there was nothing to remove; any other failure would leave the old entry
    // in place.
    if (::unlink(path) != 0 && errno != ENOENT) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    // With O_EXCL, a name that reappears after the unlink makes this fail with EEXIST instead of
    // opening that file.
    int fd = ::open(path, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) SetLastErrorFromErrno(errno);
    return fd;
}

int64_t SeekDescriptor(int fd, int64_t offset, int whence) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2) {
        SetLastErrorFromErrno(EINVAL);
        return -1;
    }
    // The range check above keeps whence a valid index of the table.
    off_t r = ::lseek(fd, off_t(offset), kWhence[whence]);
    if (r < 0) SetLastErrorFromErrno(errno);
    return int64_t(r);
}

int64_t DescriptorSize(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return int64_t(st.st_size);
}

bool TruncateDescriptor(int fd, int64_t size) {
    for (;;) {
        if (::ftruncate(fd, off_t(size)) == 0) return true;
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return false;
    }
}

void AdviseRandomAccess(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

int DuplicateDescriptor(int fd) {
    // The flag is set in the same step as the copy. Both descriptors share one file position, so a
    // seek on either moves both.
    int r = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (r < 0) SetLastErrorFromErrno(errno);
    return r;
}

std::FILE* StreamOverDescriptor(int fd, const char* mode, size_t bufferSize) {
    // On success the stream owns the descriptor, and fclose closes it too.
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // setvbuf has to come before the first read or write on the stream.
    if (bufferSize == 0)
        std::setvbuf(f, nullptr, _IONBF, 0);
    else
        std::setvbuf(f, nullptr, _IOFBF, bufferSize);
    return f;
}

int CurrentProcessId() {
    return int(::getpid());
}

} // namespace vbp
