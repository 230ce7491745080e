// The file-access layer's own operations of record streams and versions (the public ones are in
// vbase/fileaccess/ofa.h): the remote count, the open hooks, and the version scan of a listing.
#pragma once

#include "fileaccess/ofa_file.h"
#include "vbase/fileaccess/orv_notification.h"

/// Counts an opened record among the open records on remote locations (up), or stops counting a
/// counted one (down).
void ofa_update_remote_count(Ofa_file* file, int up);
/// The number of open records on remote locations.
int ofa_remote_count();

/// How deep opens redirected to alternate records by hooks may nest before an open is refused.
constexpr int kOfaMaxAlternateDepth = 8;

/// Runs the "ctofa" hooks of an open event, (sequence number, first argument, record, what the
/// open asks (its mode or flags), address of an alternate record or null), in their order: the first
/// non-zero answer, or 0. With alternate, *alternate receives the first alternate record a hook
/// hands back, and no later hook runs.
template <typename Asked>
int ofa_run_open_hooks(int event, Ofa_file* file, Asked asked, Ofa_file** alternate) {
    using Hook = int (*)(int seq, void* arg, Ofa_file* file, Asked asked, Ofa_file** alternate);
    int key = ofa_ctofa_key();
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, event, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* arg = nullptr;
    while (orv_notifications_get_next(key, event, &pos, &fn, &seq, &arg)) {
        Ofa_file* alt = nullptr;
        int answer = reinterpret_cast<Hook>(fn)(seq, arg, file, asked, alternate ? &alt : nullptr);
        if (answer != 0) return answer;
        if (alt && alternate) {
            *alternate = alt;
            return 0;
        }
    }
    return 0;
}

/// Called for every entry of a scanned listing with the entry's version when its name is the wanted
/// name.ext exactly (else -1), and the version when it is that name ignoring case only (else -1).
/// Version 0 is the unnumbered file.
typedef void (*Ofa_version_fn)(int exact, int caseBlind, void* data);

/// Visits every entry of an open directory listing with the callback.
void ofa_scan_versions(Ofa_file* directory, const char* name, Ofa_version_fn callback, void* data);

/// Data of ofautl_max_version_cb: the highest versions seen, -1 before any.
struct Ofa_max_versions {
    int exact = -1;
    int caseBlind = -1;
};
/// Keeps the highest versions (data: Ofa_max_versions).
void ofautl_max_version_cb(int exact, int caseBlind, void* data);

/// Data of ofautl_collect_version_cb: two extensible arrays of int (may start null).
struct Ofa_collected_versions {
    int* exact = nullptr;
    int* caseBlind = nullptr;
};
/// Appends every version found to its array (data: Ofa_collected_versions).
void ofautl_collect_version_cb(int exact, int caseBlind, void* data);
