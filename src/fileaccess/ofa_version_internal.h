// The version scan of a directory listing, with the callbacks the layer's version operations use.
#pragma once

#include "fileaccess/ofa_file.h"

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
