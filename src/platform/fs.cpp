/*
 * Wraps reads, writes, status, creation and removal on POSIX files, and picks a temporary
 * directory. WriteAll is the shared write loop that hands its errno back; WriteDescriptor turns
 * that into the thread's last error. StatFile also serves TempDirectory as its existence test.
 */
#include "platform/fs.h"

#include "platform/env.h"
#include "platform/error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vbp {

long ReadDescriptor(int fd, void* buffer, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, buffer, n);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return -1;
    }
}

size_t WriteAll(int fd, const void* buffer, size_t n, int& error) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    // A pipe or socket may take less than asked: of 10 bytes, 4 may go first and the other 6 on
    // the next pass.
    while (done < n) {
        ssize_t r = ::write(fd, p + done, n - done);
        if (r > 0) {
            done += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A write of 0 sets no errno, so EIO stands in, and leaving the loop keeps it from
        // spinning.
        error = r < 0 ? errno : EIO;
        break;
    }
    return done;
}

long WriteDescriptor(int fd, const void* buffer, size_t n) {
    int error = 0;
    size_t done = WriteAll(fd, buffer, n, error);
    if (done == n) return long(done);
    SetLastErrorFromErrno(error);
    // A partial write returns its short count, yet the error is recorded as well. Callers must
    // compare the count with n.
    return done ? long(done) : -1;
}

void CloseDescriptor(int fd) {
    if (fd >= 0) ::close(fd); // never retried: the descriptor is gone even after EINTR
}

int StdDescriptor(int which) {
    return which >= 0 && which <= 2 ? which : -1;
}

bool BytesAvailable(int fd, long& count) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    count = n;
    return true;
}

bool DescriptorExitCode(int fd, uint32_t& code) {
    // Zeroed because, under WNOHANG, a process still running gives success with si_pid 0.
    siginfo_t info{};
    if (::waitid(P_PIDFD, id_t(fd), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return false;
    // A process ended by a signal gives 128 plus its number, so signal 9 gives 137. The wait also
    // reaps the process, so its code can be had only once.
    code = info.si_code == CLD_EXITED ? uint32_t(info.si_status) : uint32_t(128 + info.si_status);
    return true;
}

bool StatFile(const char* path, FileStatus& out) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) {
        SetLastErrorFromErrno(path ? errno : EINVAL);
        return false;
    }
    out.mtime = int64_t(st.st_mtim.tv_sec);
    out.size = int64_t(st.st_size);
    if (S_ISDIR(st.st_mode))
        out.type = kFileTypeDirectory;
    else if (S_ISREG(st.st_mode))
        out.type = kFileTypeRegular;
    else if (S_ISLNK(st.st_mode))
        out.type = kFileTypeLink;
    else
        out.type = kFileTypeOther;
    out.writable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool CreateTempFile(const char* dir, const char* prefix, std::string& name) {
    std::string t = dir ? dir : ".";
    if (t.empty()) t = ".";
    if (t.back() != '/') t += '/';
    // Takes at most three characters: "/tmp" and "report" give "/tmp/repXXXXXX.TMP".
    t.append(prefix ? prefix : "", 0, 3);
    t += "XXXXXX.TMP";
    // The 4 is the length of ".TMP"; mkostemps replaces the six X before it, in place.
    int fd = ::mkostemps(t.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    ::close(fd);
    name = t;
    return true;
}

bool CreateExclusive(const char* path) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool RemoveFile(const char* path) {
    if (::unlink(path) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

std::string TempDirectory(std::initializer_list<const char*> variables, TempDirRule rule, size_t maxLength) {
    FileStatus st;
    auto accepted = [&](const char* value) {
        if (!value || !*value) return false;
        if (rule == TempDirRule::FirstSet) return true;
        // A value that fails this probe still records a last error, although the search goes on.
        return std::strlen(value) < maxLength && StatFile(value, st);
    };
    for (const char* name : variables)
        if (const char* value = EnvGet(name); accepted(value)) return value;
    if (const char* value = EnvGet("TMPDIR"); accepted(value)) return value;
    return StatFile("/tmp", st) ? "/tmp" : ".";
}

} // namespace vbp
