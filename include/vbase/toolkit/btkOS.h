/// \file
/// The toolkit's thin layer over the operating system: descriptors and the console, sockets and
/// their waits, pipes, waits on handles and threads, file times and status, the environment, host
/// queries (computer and host name, local address, DNS domain and name servers, machine type) and
/// the translation of the system's errors into toolkit error codes.
///
/// A handle is a file descriptor held in an intptr_t; -1 means none. Time values of
/// `btkTimeVal::kInfinite` seconds mean "no limit" where a wait says so.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkTime.h"

#include <cstdint>
#include <ctime>

class btkString;
class btkStringArray;

/// An operating-system handle: a file descriptor, -1 for none.
typedef intptr_t btkHandle;
constexpr btkHandle btkInvalidHandle = -1;

/// A file time: 100-nanosecond units since 1601-01-01 00:00:00 UTC.
typedef uint64_t btkFileTime;

/// What `btkStat` reports of a file.
struct btkStatRecord {
    int64_t mtime = 0; ///< last modification, seconds since 1970 UTC
    int64_t size = 0;
    uint32_t mode = 0; ///< type bits 0xF000: 0x4000 directory, 0x8000 file, 0xA000 link
};

/// Toolkit error codes.
enum : int32_t {
    kBtkErrAborted = 0x40000, ///< the operation was cancelled or the device failed
    kBtkErrNotReady = 0x40001,
    kBtkErrNoSpace = 0x40002,
    kBtkErrInUse = 0x40004, ///< shared or name too long
    kBtkErrNotFound = 0x40005,
    kBtkErrExists = 0x40006,
    kBtkErrDenied = 0x40008,
    kBtkErrLocked = 0x40009,
    kBtkErrUnknown = 0x4000A,
};

VB_BEGIN_C
/// Default machine and operating-system types.
VB_API extern const char* const ORV_MACHINE_TYPE;
VB_API extern const char* const ORV_OS_TYPE;

/// The translation of the thread's last system error into a toolkit error code.
VB_API int32_t btkErrorFromWin32(void);
/// The toolkit error code of a Windows error number.
VB_API int32_t btkErrorFromCode(uint32_t win32Error);

VB_API long btkReadHandle(btkHandle handle, void* buffer, unsigned long count);
VB_API long btkWriteHandle(btkHandle handle, const void* buffer, unsigned long count);
VB_API void btkCloseHandle(btkHandle handle);
VB_API btkHandle btkStdInHandle(void);
VB_API btkHandle btkStdOutHandle(void);
VB_API btkHandle btkStdErrHandle(void);
/// True when a key is waiting on the console handle (a terminal with input).
VB_API bool btkConsoleKeyPending(btkHandle console);

/// A socket (close-on-exec); the source file and line are for tracking and not used.
VB_API int btkSocketCreate(int family, int type, int protocol, const char* file, int line);
/// Accepts a connection; a null length pointer means a 16-byte address buffer.
VB_API int btkSocketAccept(int socket, void* address, int* length, const char* file, int line);
/// Sends (urgent data when oob is non-zero); false on failure, else the count is stored.
VB_API bool btkSocketSend(int socket, const void* buffer, int length, int* count, int oob);
VB_API bool btkSocketRecv(int socket, void* buffer, int length, int* count, int oob);
VB_API bool btkSocketIsReadable(int socket);
VB_API bool btkSocketIsWritable(int socket);

/// True when bytes can be read from the pipe at once.
VB_API bool btkPipeHasData(btkHandle handle);
/// Waits for the handle to be signalled (readable), up to the seconds; negative seconds: no limit.
VB_API bool btkWaitHandle(btkHandle handle, double seconds);
/// Waits without limit for the thread (or process) handle, then stores its exit code when asked.
VB_API void btkJoinThread(btkHandle thread, uint32_t* exitCode);
/// Closes the handle of a finished thread; warns and keeps it when the thread still runs.
VB_API void FreeStrictThread(btkHandle thread);

/// The file time as seconds since 1970: in local time when local is set, else UTC.
VB_API bool btkFileTimeToTime(btkFileTime fileTime, time_t* out, int local);
/// The file's last modification time.
VB_API bool btkFileModTime(const char* path, time_t* out);
VB_API bool btkStat(btkStatRecord* out, const char* path);

/// The variable's value (under the environment lock); false when it does not exist.
VB_API bool btkGetEnv(const char* name, const char** out);
/// Sets "NAME=value" (an empty value removes the variable); 0 on success, -1 on failure.
VB_API int orv_putenv(const char* assignment);
/// The computer's name into the buffer; *size in: the buffer's bytes, out: the name's length (or the
/// bytes needed when the buffer is too small). Non-zero on success.
VB_API int get_computer_name(char* buffer, unsigned long* size);
/// 1 on a platform of the old consumer line, which this never is.
VB_API int os_is_win9x(void);
VB_END_C

/// Sockets and pipes with a time value.
VB_API bool btkSocketWaitReadable(int socket, const btkTimeVal& timeout);
VB_API bool btkPipeReadable(btkHandle handle, const btkTimeVal& wait);

/// The variable as a string; for `ORV_MACHINE_TYPE`, `ALT_OMT` is tried first.
VB_API bool btkGetEnvString(const char* name, btkString& out);
/// The machine type: the variable `ORV_MACHINE_TYPE`, else "i486_nt". Always true.
VB_API bool btkGetMachineType(btkString& out);
VB_API bool btkGetComputerName(btkString& out);
/// The host's official name up to its first ".".
VB_API bool btkGetHostName(btkString& out);
/// The host's first IPv4 address as dotted text.
VB_API bool btkGetLocalAddress(btkString& out);
/// The DNS domain and name servers of the TCP/IP settings; true when both were found.
VB_API bool btkGetTcpipConfig(btkString& domain, btkStringArray& servers);
/// Reads the domain and name servers of one settings key; true when both were found.
VB_API bool btkReadTcpipValues(const char* key, btkString& domain, btkStringArray& servers);
/// The DNS domain, else the host name's part after its first label.
VB_API bool btkGetLocalDomain(btkString& domain);
