/// \file
/// Files and descriptors of the platform layer: reads and writes on descriptors, pipes' pending
/// bytes, file status, temporary names, the create test and removal.
///
/// Paths here are POSIX paths; the toolkit converts its own path text before calling. Every failure
/// records the thread's last error (platform/error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vbp {

/// Reads up to n bytes (EINTR retried): the count, or -1.
long ReadDescriptor(int fd, void* buffer, size_t n);
/// Writes the n bytes, all of them unless an error stops it (EINTR retried): the count written; when
/// fewer than n were written, error holds the errno value that stopped it (EIO for a write of 0).
size_t WriteAll(int fd, const void* buffer, size_t n, int& error);
/// Writes the n bytes, all of them unless an error stops it: the count written, or -1 when nothing
/// could be written.
long WriteDescriptor(int fd, const void* buffer, size_t n);
void CloseDescriptor(int fd);
/// The descriptors of standard input, output and error (which 0, 1, 2).
int StdDescriptor(int which);
/// Bytes that can be read at once from a pipe, socket or terminal; false when it cannot be asked.
bool BytesAvailable(int fd, long& count);

/// The exit code of the process behind a process descriptor that has ended; false for any other
/// descriptor or a process still running.
bool DescriptorExitCode(int fd, uint32_t& code);

/// The kinds of file, as the toolkit's status record numbers them.
enum : uint32_t {
    kFileTypeMask = 0xF000,
    kFileTypeDirectory = 0x4000,
    kFileTypeRegular = 0x8000,
    kFileTypeLink = 0xA000,
    kFileTypeOther = 0x2000,
};

struct FileStatus {
    int64_t mtime = 0; ///< last modification, seconds since 1970 UTC
    int64_t size = 0;
    uint32_t type = 0;     ///< kFileType*
    bool writable = false; ///< the owner's write permission bit
};
/// The status of the file (links followed); false when it cannot be read.
bool StatFile(const char* path, FileStatus& out);

/// Creates a new file with an unpredictable name "<dir>/<prefix, at most 3 characters>XXXXXX.TMP",
/// mode 0600, closes it and gives its name; false when it cannot be made.
bool CreateTempFile(const char* dir, const char* prefix, std::string& name);
/// Creates the file exclusively (not following a link), mode 0600, and closes it; false when it
/// exists already or cannot be made.
bool CreateExclusive(const char* path);
/// Removes the file; false when it cannot.
bool RemoveFile(const char* path);

/// Which value of the temporary-directory variables TempDirectory takes.
enum class TempDirRule {
    FirstSet,      ///< the first that is set and not empty, whether it names anything or not
    FirstExisting, ///< the first that is set, shorter than the length limit, and names something that exists
};

/// The temporary directory: the value of the first of `variables` (in the caller's order), then of
/// TMPDIR, that the rule accepts; else /tmp, which Linux always has; "." only when /tmp does not
/// exist either. Values are taken as they stand (no separator is added or removed).
std::string TempDirectory(std::initializer_list<const char*> variables, TempDirRule rule,
                          size_t maxLength = SIZE_MAX);

} // namespace vbp
