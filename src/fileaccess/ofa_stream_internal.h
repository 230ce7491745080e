// The record streams' own bookkeeping, which the listings share.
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
