// The drive and file-system tables and the staleness rule of cached listings.
#include "fileaccess/ofa_staleness.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofafs.h"
#include "platform/env.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/dbg.h"

#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

namespace {

// 100-ns units between 1601 and 1970.
constexpr uint64_t kEpochDifference = 11644473600ULL * 10000000ULL;
constexpr uint64_t kLocalThreshold = 20000000;   // 2 seconds
constexpr uint64_t kRemoteThreshold = 300000000; // 30 seconds

uint64_t fileTime(int64_t ns) {
    return uint64_t(ns / 100) + kEpochDifference;
}

// Rows are kept for the life of the seam they were learnt through; a deque keeps their addresses.
struct Tables {
    uint64_t generation = 0;
    std::deque<Ofa_fs_row> letters;
    std::deque<Ofa_fs_row> fileSystems;
};

std::mutex& tablesLock() {
    static auto* m = new std::mutex;
    return *m;
}

Tables& tables() {
    static auto* t = new Tables;
    uint64_t g = vbp::OfaOsGeneration();
    if (t->generation != g) {
        t->letters.clear();
        t->fileSystems.clear();
        t->generation = g;
    }
    return *t;
}

void completeRow(Ofa_fs_row& row, const vbp::OfaVolumeInfo& v) {
    // Listings are kept only where a directory's time changes with every change of the directory.
    bool exact = v.exactTimes && v.driveType != vbp::kOfaDriveRemote;
    row.eligible1 = exact ? 1 : 0;
    row.eligible2 = exact ? 1 : 0;
    row.caseInsensitive = v.caseInsensitive ? 1 : 0;
    row.device = v.device;
}

// Prints a staleness trace line with a time, converted to local time.
void trace(const char* name, const char* what, uint64_t time) {
    if (!ofa_dir_cache_debug()) return;
    int64_t since1970 = int64_t((time - kEpochDifference) / 10000000ULL);
    int millis = int((time / 10000) % 1000);
    time_t t = time_t(since1970);
    struct tm local {};
    localtime_r(&t, &local);
    dbg_printf("nt_cache> %s %s %d/%d/%d %02d:%02d:%02d:%03d\n", name, what, local.tm_mon + 1, local.tm_mday,
               local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, millis);
}

uint64_t now() {
    return fileTime(ofaos().NowNs());
}

} // namespace

bool ofa_last_write_time(const char* path, uint64_t& out) {
    vbp::OfaFileInfo info;
    if (!path || ofaos_stat(path, info) != 0) return false;
    out = fileTime(info.mtimeNs);
    return true;
}

int ofa_dir_cache_debug() {
    static const int on = [] {
        const char* v = vbp::EnvGet("___DIR_CACHE_DEBUG");
        return v && v[0] != 'f' && v[0] != 'F' ? 1 : 0;
    }();
    return on;
}

const Ofa_fs_row* nt_drive_info(int letter) {
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return nullptr;
    char upper = char(letter >= 'a' ? letter - 32 : letter);
    std::lock_guard<std::mutex> lock(tablesLock());
    Tables& t = tables();
    for (const Ofa_fs_row& r : t.letters)
        if (r.info.letter == upper) return &r;
    Ofa_fs_row row{};
    if (drive_info_fill(upper, &row.info, 1) != 0) return nullptr;
    vbp::OfaVolumeInfo v;
    std::string root;
    // The eligibility follows the file system of the mapped root, as for any other path.
    if (ofa_drive_root(upper, root) && ofaos_volume(root.empty() ? "/" : root.c_str(), v) == 0)
        completeRow(row, v);
    t.letters.push_back(row);
    return &t.letters.back();
}

const Ofa_fs_row* nt_fs_info(const char* path) {
    if (!path || !*path) return nullptr;
    // The nearest existing ancestor decides.
    std::string p = path;
    vbp::OfaFileInfo info;
    while (ofaos_stat(p.c_str(), info) != 0) {
        size_t slash = p.find_last_of('/');
        if (slash == std::string::npos) {
            p = ".";
        } else if (slash == 0) {
            p = "/";
        } else {
            p.resize(slash);
        }
        if ((p == "/" || p == ".") && ofaos_stat(p.c_str(), info) != 0) return nullptr;
    }
    std::lock_guard<std::mutex> lock(tablesLock());
    Tables& t = tables();
    for (const Ofa_fs_row& r : t.fileSystems)
        if (r.device == info.device) return &r;
    vbp::OfaVolumeInfo v;
    if (ofaos_volume(p.c_str(), v) != 0) return nullptr;
    Ofa_fs_row row{};
    ofa_fill_fs_row(v, &row.info);
    completeRow(row, v);
    row.device = info.device;
    t.fileSystems.push_back(row);
    return &t.fileSystems.back();
}

int nt_drive_is_samba(int letter) {
    const Ofa_fs_row* r = nt_drive_info(letter);
    return r && !r->eligible1 && std::strcmp(r->info.fs_name, "Samba") == 0 ? 1 : 0;
}

int nt_drive_is_remote(int letter) {
    const Ofa_fs_row* r = nt_drive_info(letter);
    return r && r->info.drive_type == 4 ? 1 : 0;
}

int nt_server_clock_offset(const char* server, int64_t* offset) {
    // The network time-of-day service has no counterpart here: every lookup fails, as where the
    // service is not loaded, so remote listings always count as too recent.
    (void)server;
    if (offset) *offset = 0;
    return 0;
}

int nt_dir_too_recent(const char* dir, uint64_t lastWrite) {
    if (!dir) return 1;
    const Ofa_fs_row* row = nt_fs_info(dir);
    uint64_t threshold = kLocalThreshold;
    int64_t offset = 0;
    if (dir[0] == '\\' || (row && row->info.drive_type == 4)) {
        threshold = kRemoteThreshold;
        if (dir[0] == '\\' || !row || !nt_server_clock_offset(row->info.server, &offset)) {
            if (ofa_dir_cache_debug()) dbg_printf("nt_cache> can't get remote system time for %s\n", dir);
            return 1;
        }
    }
    uint64_t current = now() + uint64_t(offset);
    uint64_t difference = current - lastWrite; // unsigned: a time ahead of the clock is old enough
    if (difference > threshold) return 0;
    trace(dir, "TOO RECENT", lastWrite);
    trace("", "(adjusted local time)", current);
    return 1;
}

int nt_dir_cache_eligible(const char* dir) {
    const Ofa_fs_row* row = nt_fs_info(dir);
    return row ? row->eligible2 : 0;
}

int nt_dir_cache_check_new(const char* dir, int* eligible, intptr_t* handle, uint64_t* lastWrite) {
    if (handle) *handle = -1;
    int ok = nt_dir_cache_eligible(dir);
    if (eligible) *eligible = ok;
    if (!ok) return 0;
    uint64_t t = 0;
    if (!ofa_last_write_time(dir, t)) return 0;
    if (lastWrite) *lastWrite = t;
    return nt_dir_too_recent(dir, t) ? 0 : 1;
}

int nt_dir_cache_check_stale(const char* dir, int close, intptr_t* handle, uint64_t saved) {
    (void)close;
    (void)handle;
    uint64_t t = 0;
    if (ofa_last_write_time(dir, t) && t == saved) {
        trace(dir, "OK", t);
        return 1;
    }
    trace(dir, "STALE", t);
    return 0;
}

int nt_directory_cache_invalidate(intptr_t* handle) {
    (void)handle; // listings are checked by modification time; no notification handle is held
    return 0;
}
