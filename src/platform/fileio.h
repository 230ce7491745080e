/// \file
/// Descriptor files of the platform layer for the file stream buffer: opening by access and
/// creation rule, the temporary file that is gone once closed, the replacing exclusive create,
/// 64-bit seeks, size, truncation, the random-access hint and C streams over descriptors.
///
/// Descriptors are close-on-exec. Linux has no share modes: another opener is never kept out, so
/// none is asked for here. Failures record the thread's last error (platform/error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vbp {

enum : unsigned { kFileRead = 1, kFileWrite = 2 };
/// How an open treats a missing or an existing file.
enum FileCreation : int {
    kOpenExisting = 0, ///< the file must exist
    kOpenOrCreate = 1, ///< made when missing, kept when present
    kCreateAlways = 2, ///< made when missing, emptied when present
};

/// Opens the file with the access (kFileRead, kFileWrite or both); new files get mode 0666 less the
/// umask. -1 on failure.
int OpenFile(const char* path, unsigned access, FileCreation creation);
/// A new file for reading and writing, mode 0600, that no other name reaches and that is gone once
/// closed, in the temporary directory (TEMP, else TMP, else TMPDIR, else /tmp). -1 on failure.
int OpenTemporaryFile(const char* prefix);
/// Removes any file or link of that name, then creates the file exclusively without following a
/// link, mode 0600, for reading and writing. -1 on failure (a directory of that name included).
int CreateReplacing(const char* path);

/// lseek(2) with 64-bit offsets (whence 0 begin, 1 current, 2 end): the new position, or -1.
int64_t SeekDescriptor(int fd, int64_t offset, int whence);
/// The file's size, or -1.
int64_t DescriptorSize(int fd);
bool TruncateDescriptor(int fd, int64_t size);
/// Tells the system that the file is read at random places (no read-ahead).
void AdviseRandomAccess(int fd);
/// A second descriptor of the same open file, close-on-exec; -1 on failure.
int DuplicateDescriptor(int fd);
/// A C stream over the descriptor with the mode ("r", "w", "r+", "w+"), fully buffered with a buffer
/// of that many bytes, or unbuffered for 0. Null on failure (the descriptor stays open).
std::FILE* StreamOverDescriptor(int fd, const char* mode, size_t bufferSize);

/// The calling process's id, by which per-process files are named.
int CurrentProcessId();

} // namespace vbp
