// The toolkit's wrappers of the operating system and its host queries.
#include "vbase/toolkit/btkOS.h"

#include "toolkit/btkTimeUnits.h"
#include "vbase/toolkit/btkMap.h"
#include "vbase/toolkit/btkResolveHostAddress.h"
#include "vbase/toolkit/btkString.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/poll.h"
#include "platform/registry.h"
#include "platform/socket.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

// Gives the toolkit its calls for error codes, handles, sockets, waits, files, environment and
// host identity, on top of the vbp platform layer. Waits end in descriptor waits counted in
// nanoseconds, so time values are converted first and a negative time is clamped to zero.
// Environment reads and writes share one lock. The domain and name servers come from registry
// values: btkReadTcpipValues reads one key, and btkGetTcpipConfig merges the global key with the
// adapters' keys. The socket map exists only between its load and unload calls.
const char* const ORV_MACHINE_TYPE = "i486_nt";
const char* const ORV_OS_TYPE = "WIN32";

namespace {

// The error number of a buffer too small for the answer.
constexpr uint32_t kErrorBufferOverflow = 111;
// The room for a peer address when the caller gives no length: an IPv4 socket address.
constexpr unsigned kIPv4AddressBytes = 16;

// Windows error numbers and the toolkit codes they translate to; any other gives kBtkErrUnknown.
struct ErrorRow {
    uint32_t win32;
    int32_t code;
};
// No number appears twice, so the order of the rows does not matter. Numbers with the top bit set
// are matched whole: 0x80070005 has its own row although 5 gives the same code.
const ErrorRow kErrorTable[] = {
    {995, kBtkErrAborted},         {996, kBtkErrAborted},  {997, kBtkErrAborted},
    {1016, kBtkErrAborted},        {1117, kBtkErrAborted}, {0x80028CA2u, kBtkErrAborted},
    {1816, kBtkErrNotReady},       {39, kBtkErrNoSpace},   {112, kBtkErrNoSpace},
    {0x80030070u, kBtkErrNoSpace}, {32, kBtkErrInUse},     {206, kBtkErrInUse},
    {2, kBtkErrNotFound},          {3, kBtkErrNotFound},   {267, kBtkErrNotFound},
    {1751, kBtkErrNotFound},       {80, kBtkErrExists},    {145, kBtkErrExists},
    {183, kBtkErrExists},          {5, kBtkErrDenied},     {12, kBtkErrDenied},
    {65, kBtkErrDenied},           {994, kBtkErrDenied},   {0x80030005u, kBtkErrDenied},
    {0x80070005u, kBtkErrDenied},  {162, kBtkErrLocked},
};

// The environment lock: reads and writes of the environment do not interleave.
std::mutex& EnvLock() {
    // Made on first use, which the language guards against concurrent callers, and never deleted,
    // so code that runs during process exit can still take the lock.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Milliseconds of a time value (seconds * 1000 + microseconds / 1000) as nanoseconds, in 64 bits.
int64_t MillisecondsNs(const btkTimeVal& t) {
    // The seconds are widened before the multiplication, so it cannot overflow 32 bits. The rest
    // below a millisecond is dropped: 1 s and 2500 us give 1002 ms.
    int64_t ms = int64_t(t.seconds) * kMsPerSecond + t.microseconds / kUsPerMs;
    return ms < 0 ? 0 : ms * kNsPerMs;
}

// Infinity must be tested before the conversion, since it maps to the platform's endless wait. A
// negative finite time becomes a poll.
int64_t TimeoutNs(const btkTimeVal& t) {
    if (t.IsInfinite()) return vbp::kWaitForever;
    const int64_t ns = btkTimeValNs(t);
    return ns < 0 ? 0 : ns;
}

// A socket wait: true when anything is reported, and when the wait fails (the caller's next call
// then reports the error).
bool SocketWait(int socket, unsigned want, int64_t ns) {
    vbp::WaitItem item;
    item.fd = socket;
    item.want = want;
    return vbp::WaitDescriptors(&item, 1, ns) != 0;
}

} // namespace

int32_t btkErrorFromCode(uint32_t win32Error) {
    for (const ErrorRow& r : kErrorTable)
        if (r.win32 == win32Error) return r.code;
    // Zero has no row either, so a call without a preceding failure also ends here.
    return kBtkErrUnknown;
}

int32_t btkErrorFromWin32(void) {
    // Call this directly after the failure, because a later platform call may replace the last
    // error.
    return btkErrorFromCode(vbp::LastError());
}

// --- handles and console ---------------------------------------------------------------------------

long btkReadHandle(btkHandle handle, void* buffer, unsigned long count) {
    return vbp::ReadDescriptor(int(handle), buffer, count);
}

long btkWriteHandle(btkHandle handle, const void* buffer, unsigned long count) {
    return vbp::WriteDescriptor(int(handle), buffer, count);
}

void btkCloseHandle(btkHandle handle) {
    vbp::CloseDescriptor(int(handle));
}

btkHandle btkStdInHandle(void) {
    return vbp::StdDescriptor(0);
}
btkHandle btkStdOutHandle(void) {
    return vbp::StdDescriptor(1);
}
btkHandle btkStdErrHandle(void) {
    return vbp::StdDescriptor(2);
}

bool btkConsoleKeyPending(btkHandle console) {
    return vbp::ConsoleKeyPending(int(console));
}

// --- sockets ---------------------------------------------------------------------------------------

int btkSocketCreate(int family, int type, int protocol, const char*, int) {
    return vbp::SocketOpen(family, type, protocol);
}

int btkSocketAccept(int socket, void* address, int* length, const char*, int) {
    // A negative length counts as no room at all; converted directly to unsigned it would become a
    // huge one.
    unsigned len = length ? unsigned(*length < 0 ? 0 : *length) : kIPv4AddressBytes;
    int r = vbp::SocketAccept(socket, address, address ? &len : nullptr);
    // Written on success only, so a failed accept leaves the caller's length as it was. Without an
    // address buffer, the clamped input length comes back.
    if (r >= 0 && length) *length = int(len);
    return r;
}

bool btkSocketSend(int socket, const void* buffer, int length, int* count, int oob) {
    // Refused before the conversion to size_t, where -1 would turn into the largest possible size.
    if (length < 0) return false;
    long r = vbp::SocketSend(socket, buffer, size_t(length), oob == 1);
    if (r < 0) return false;
    // A short send is still a success, so the caller must compare this count with the length and
    // send the rest.
    if (count) *count = int(r);
    return true;
}

bool btkSocketRecv(int socket, void* buffer, int length, int* count, int oob) {
    if (length < 0) return false;
    long r = vbp::SocketRecv(socket, buffer, size_t(length), oob == 1);
    if (r < 0) return false;
    // Zero bytes is a success too; on a stream socket it means that the peer has closed its side.
    if (count) *count = int(r);
    return true;
}

bool btkSocketWaitReadable(int socket, const btkTimeVal& timeout) {
    return SocketWait(socket, vbp::kWaitRead, TimeoutNs(timeout));
}

bool btkSocketIsReadable(int socket) {
    return SocketWait(socket, vbp::kWaitRead, 0);
}

bool btkSocketIsWritable(int socket) {
    return SocketWait(socket, vbp::kWaitWrite, 0);
}

// --- pipes, handles, threads -----------------------------------------------------------------------

bool btkPipeReadable(btkHandle handle, const btkTimeVal& wait) {
    // Unlike SocketWait, a failed wait counts as not readable here, the same as a timeout.
    if (vbp::WaitReadable(int(handle), MillisecondsNs(wait)) != 1) return false;
    long n = 0;
    // A pipe whose writer has gone can become ready without holding data, so the byte count
    // decides.
    return vbp::BytesAvailable(int(handle), n) && n > 0;
}

bool btkPipeHasData(btkHandle handle) {
    return btkPipeReadable(handle, btkTimeVal(0, 0));
}

bool btkWaitHandle(btkHandle handle, double seconds) {
    int64_t ns = vbp::kWaitForever;
    // Written as a negation so that NaN enters the branch, where it becomes a poll. Negative
    // seconds skip it and keep the endless wait.
    if (!(seconds < 0)) {
        double whole = std::floor(seconds);
        // The range is tested before the cast to an integer; a wait too long for 64-bit
        // nanoseconds becomes endless.
        if (std::isnan(seconds) || whole > double(INT64_MAX / kNsPerSecond)) {
            ns = std::isnan(seconds) ? 0 : vbp::kWaitForever;
        } else {
            // Whole milliseconds, as a time value's wait counts them.
            int64_t us = int64_t((seconds - whole) * double(kUsPerSecond));
            // For 1.5 seconds, whole is 1 and us is 500000, giving 1500 ms or 1500000000 ns.
            // Anything under a millisecond gives 0, a poll.
            ns = (int64_t(whole) * kMsPerSecond + us / kUsPerMs) * kNsPerMs;
        }
    }
    return vbp::WaitReadable(int(handle), ns) == 1;
}

void btkJoinThread(btkHandle thread, uint32_t* exitCode) {
    // The negative time waits without limit, and this has to come before the exit code is asked
    // for.
    btkWaitHandle(thread, -1.0);
    if (exitCode) {
        // The caller receives 0 when no exit code can be obtained, the same as from a thread that
        // ended with 0.
        uint32_t code = 0;
        *exitCode = vbp::DescriptorExitCode(int(thread), code) ? code : 0;
    }
}

void FreeStrictThread(btkHandle thread) {
    // A zero wait only asks whether the thread has ended; the handle is closed in that case alone.
    if (btkWaitHandle(thread, 0.0)) {
        btkCloseHandle(thread);
        return;
    }
    std::fputs("FreeStrictThread: warning pid leak\n", stdout);
    std::fflush(stdout);
}

void btkTimeVal::Sleep() const {
    // Sleeps whole milliseconds: 999 us becomes no sleep at all, as does a negative time.
    vbp::SleepNs(MillisecondsNs(*this));
}

// --- files -----------------------------------------------------------------------------------------

namespace {
// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpoch = 116444736000000000ULL;
constexpr int64_t kFileTimeUnitsPerSecond = kNsPerSecond / 100;
} // namespace

bool btkFileTimeToTime(btkFileTime fileTime, time_t* out, int local) {
    if (!out) return false;
    if (!local) {
        *out = time_t((int64_t(fileTime) - int64_t(kFileTimeEpoch)) / kFileTimeUnitsPerSecond);
        return true;
    }
    // The calendar fields of the file time, read again as local time (the system time of a file
    // system that stores local times).
    if (fileTime >= 0x8000000000000000ULL) return false;
    int64_t units = int64_t(fileTime) - int64_t(kFileTimeEpoch);
    // Integer division rounds towards zero, so a negative remainder takes off one more second to
    // round down. One unit before 1970 gives 0 - 1 = -1, the last second of 1969.
    time_t utc = time_t(units / kFileTimeUnitsPerSecond - (units % kFileTimeUnitsPerSecond < 0 ? 1 : 0));
    struct tm f {};
    if (!gmtime_r(&utc, &f)) return false;
    // Lets mktime decide from the date whether daylight saving time applies.
    f.tm_isdst = -1;
    *out = mktime(&f);
    return true;
}

bool btkStat(btkStatRecord* out, const char* path) {
    vbp::FileStatus st;
    // The record is filled only on success; a null record fails before the file is looked at.
    if (!out || !vbp::StatFile(path, st)) return false;
    out->mtime = st.mtime;
    out->size = st.size;
    // Holds the file type, which btkFileInfo::Stat compares after masking with 0xF000.
    out->mode = st.type;
    return true;
}

bool btkFileModTime(const char* path, time_t* out) {
    // Every Linux file system keeps modification times in UTC.
    vbp::FileStatus st;
    if (!out || !vbp::StatFile(path, st)) return false;
    *out = time_t(st.mtime);
    return true;
}

// --- environment -----------------------------------------------------------------------------------

bool btkGetEnv(const char* name, const char** out) {
    std::lock_guard<std::mutex> lock(EnvLock());
    const char* v = vbp::EnvGet(name);
    // Written even when the variable is not set, in which case the caller receives null.
    if (out) *out = v;
    return v != nullptr;
}

int orv_putenv(const char* assignment) {
    const char* eq = assignment ? std::strchr(assignment, '=') : nullptr;
    // A null text, a text without '=' and an empty name are all refused.
    if (!eq || eq == assignment) return -1;
    std::string name(assignment, size_t(eq - assignment));
    std::lock_guard<std::mutex> lock(EnvLock());
    // The first '=' splits the text, so "A=b=c" sets A to "b=c". For "A=" a null value is passed
    // instead of an empty string.
    return vbp::EnvSet(name.c_str(), eq[1] ? eq + 1 : nullptr) ? 0 : -1;
}

bool btkGetEnvString(const char* name, btkString& out) {
    const char* v = nullptr;
    // ALT_OMT takes precedence over ORV_MACHINE_TYPE itself; when it is not set, the ordinary
    // lookup follows.
    if (name && std::strcmp(name, "ORV_MACHINE_TYPE") == 0 && btkGetEnv("ALT_OMT", &v)) {
        out = v;
        return true;
    }
    // A missing variable leaves out untouched, which lets btkGetMachineType put its default there.
    if (!btkGetEnv(name, &v)) return false;
    out = v;
    return true;
}

bool btkGetMachineType(btkString& out) {
    if (!btkGetEnvString("ORV_MACHINE_TYPE", out)) out = ORV_MACHINE_TYPE;
    return true;
}

// --- host ------------------------------------------------------------------------------------------

bool btkGetComputerName(btkString& out) {
    std::string name;
    if (!vbp::ComputerName(name)) return false;
    out = name.c_str();
    return true;
}

int get_computer_name(char* buffer, unsigned long* size) {
    std::string name;
    if (!size || !vbp::ComputerName(name)) return 0;
    // The size includes the terminator when the room is too small but not on success: a name of 4
    // characters asks for 5 and then reports 4. A null buffer serves to ask for the size.
    if (!buffer || *size < name.size() + 1) {
        *size = name.size() + 1;
        vbp::SetLastError(kErrorBufferOverflow);
        return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = name.size();
    return 1;
}

bool btkGetHostName(btkString& out) {
    std::string host, official;
    if (!vbp::LocalHostName(host) || !vbp::CanonicalHostName(host.c_str(), official)) return false;
    // Keeps the first label: "a.b.c" gives "a". Without a dot, find returns npos and the whole
    // name is kept.
    out = official.substr(0, official.find('.')).c_str();
    return true;
}

bool btkGetLocalAddress(btkString& out) {
    std::string host;
    if (!vbp::LocalHostName(host)) return false;
    return btkResolveHostAddress(host.c_str(), out);
}

int os_is_win9x(void) {
    return 0;
}

namespace {

const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char kLinkageKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";
// Ends in a separator because the adapter's name is appended directly.
const char kInterfacesKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
// Values are read into a buffer of this many bytes; a longer one cannot be read.
constexpr size_t kValueBuffer = 1024;

// A value that counts: it can be read, fits the buffer and is not empty.
bool ReadValue(const char* key, const char* name, std::string& out) {
    std::string v;
    if (!vbp::Registry().ReadString(key, name, v)) return false;
    // The terminator needs a byte as well, so the longest accepted value has 1023 bytes. A refused
    // value leaves out unchanged.
    if (v.empty() || v.size() + 1 > kValueBuffer) return false;
    out = v;
    return true;
}

void Append(btkStringArray& to, const btkStringArray& from) {
    for (uint32_t i = 0; i < from.Count(); ++i)
        to.Append(from[i]);
}

} // namespace

// Returns true only when both the domain and the servers were found, but whatever was found stays
// in the outputs for the caller to merge. Servers are appended, so the caller clears the array
// first.
bool btkReadTcpipValues(const char* key, btkString& domain, btkStringArray& servers) {
    if (!key || !vbp::Registry().KeyExists(key)) return false;
    std::string v;
    bool haveDomain = false, haveServers = false;
    // The plain value wins; the Dhcp one is read only when the first is missing, empty or too
    // long.
    if (ReadValue(key, "Domain", v) || ReadValue(key, "DhcpDomain", v)) {
        domain = v.c_str();
        haveDomain = true;
    }
    if (ReadValue(key, "NameServer", v) || ReadValue(key, "DhcpNameServer", v)) {
        btkString list(v.c_str());
        int n = list.TokenCount(", ");
        for (int i = 0; i < n; ++i)
            servers.Append(list.GetToken(i, ", "));
        haveServers = n > 0;
    }
    if (haveDomain) domain = domain.GetTokens(0, -1, ".");
    return haveDomain && haveServers;
}

bool btkGetTcpipConfig(btkString& domain, btkStringArray& servers) {
    domain = "";
    servers.Clear();
    btkString savedDomain("");
    btkStringArray savedServers;
    if (vbp::Registry().KeyExists(kParametersKey)) {
        // A complete global configuration ends the search before any adapter is looked at.
        if (btkReadTcpipValues(kParametersKey, domain, servers)) return true;
        if (!domain.IsEmpty()) savedDomain = domain;
        // Half an answer is kept aside, since the adapter loop clears the outputs.
        Append(savedServers, servers);
    }
    std::vector<std::string> binds;
    bool ok = false;
    if (vbp::Registry().KeyExists(kLinkageKey) &&
        vbp::Registry().ReadMultiString(kLinkageKey, "Bind", binds)) {
        for (const std::string& bind : binds) {
            // Takes the part after the last backslash, or the whole entry when it has none:
            // "\Device\X" gives "X".
            std::string adapter =
                bind.substr(bind.rfind('\\') == std::string::npos ? 0 : bind.rfind('\\') + 1);
            std::string key = kInterfacesKey + adapter;
            // Each adapter starts empty; otherwise servers would pile up and one adapter's domain
            // would pass for the next one's.
            domain = "";
            servers.Clear();
            if (!vbp::Registry().KeyExists(key)) continue;
            if (btkReadTcpipValues(key.c_str(), domain, servers)) {
                ok = true;
            } else if (!domain.IsEmpty() && servers.Count() == 0 && savedServers.Count() > 0) {
                // The adapter knows its domain but no servers, so the global servers complete it.
                Append(servers, savedServers);
                ok = true;
            } else if (domain.IsEmpty() && servers.Count() > 0 && !savedDomain.IsEmpty()) {
                // The reverse case: the adapter's own servers with the global domain.
                domain = savedDomain;
                ok = true;
            }
            // The first adapter that yields a complete pair wins, in the order of the Bind list.
            if (ok) break;
        }
    }
    // No pair was complete: the outputs hold what the last adapter left, and the gaps are filled
    // from the global values. The result stays false, though one output may be usable.
    if (!ok) {
        if (domain.IsEmpty()) domain = savedDomain;
        if (servers.Count() == 0) Append(servers, savedServers);
    }
    return ok;
}

bool btkGetLocalDomain(btkString& domain) {
    btkStringArray scratch;
    // The result is ignored because a domain without servers is enough here.
    btkGetTcpipConfig(domain, scratch);
    if (!domain.IsEmpty()) return true;
    std::string host;
    if (!vbp::LocalHostName(host) || host.find('.') == std::string::npos) return false;
    // Drops the host's own label: "pc.lab.example" gives "lab.example".
    domain = btkString(host.c_str()).GetTokens(1, -1, ".");
    return !domain.IsEmpty();
}

// --- process-wide tables ---------------------------------------------------------------------------

/// Sockets tracked by the library, with where they were made; nothing enters one at present.
btkMap* btkSocketTrackMap = nullptr;

namespace {
// A table of 32 slots of in-memory output text streams, made by nobody at present; the exit
// clean-up frees what it finds.
constexpr int kStreamSlots = 32;
std::ostringstream** gStreamTable = nullptr;
} // namespace

void toolkit_load_socket_track() {
    // Without a free callback, removing entries releases nothing they refer to. If creation fails,
    // the pointer stays null.
    btkMapCreate(dsCompareInt, nullptr, &btkSocketTrackMap);
}

void toolkit_unload_socket_track() {
    // Also sets the pointer to null, and a null map is merely refused, so a repeated unload does
    // nothing.
    btkMapDestroy(&btkSocketTrackMap);
}

void toolkit_load_stream_table() {}

void toolkit_unload_stream_table() {
    if (!gStreamTable) return;
    // Empty slots need no test, as deleting null has no effect.
    for (int i = 0; i < kStreamSlots; ++i)
        delete gStreamTable[i];
    delete[] gStreamTable;
    // Makes a second unload return at the first test.
    gStreamTable = nullptr;
}
