// Drive and file-system information, and the staleness rule of cached directory listings on the
// standard file system: a listing is kept only where directory modification times change with
// every change of the directory, only when the directory was last written long enough ago, and it
// stays valid while that time is unchanged.
//
// Linux has no drive letters: a letter's row describes the root that OFA_DRIVE_MAP gives it, and
// every other path is described by the file system that holds it (one row per device number).
// Times are 100-nanosecond units since 1601 (UTC), the unit of the staleness arithmetic.
#pragma once

#include "platform/ofa_os.h"

#include <cstdint>

/// What is known of one drive or file system.
struct Ofa_drive_info {
    char volume[260]; ///< the mount's source
    char server[260]; ///< remote: the server of the connection
    char share[260];  ///< remote: the share or export on the server
    char fs_name[32]; ///< the file-system type
    char letter;      ///< upper-case drive letter; 0 for a file system without one
    int drive_type;   ///< 1 no root, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
    int media_type;   ///< removable drives: the medium's type (11: not told); else 0
    int media_class;  ///< the medium's nominal diameter in inches (5, 3, 8), or -1
};

/// A row of the drive and file-system tables.
struct Ofa_fs_row {
    Ofa_drive_info info;
    int eligible1;       ///< listings may be kept under change notifications
    int eligible2;       ///< listings may be kept under modification times
    int caseInsensitive; ///< names are compared without regard to case
    uint64_t device;     ///< the device number of the file system
};

/// Fills a drive row of a letter: 0, or 4 for a drive without root directory (unmapped).
int drive_info_fill(int letter, Ofa_drive_info* row, int withVolume);
/// The medium type of a removable drive (11: cannot be told); 0 for a drive that is not removable.
int drive_media_type(int letter);
/// The nominal diameter class of a medium type: 5, 3, 8, or -1.
int drive_media_class(int mediaType);

/// Fills a row of the file system described by the volume information.
void ofa_fill_fs_row(const vbp::OfaVolumeInfo& v, Ofa_drive_info* row);

/// The row of a drive letter, made on first demand; null for a non-letter or a drive without root.
const Ofa_fs_row* nt_drive_info(int letter);
/// The row of the file system that holds an operating-system path (the nearest existing ancestor
/// when the path does not exist); null when nothing can be read.
const Ofa_fs_row* nt_fs_info(const char* path);
/// 1 when the drive has a row, is not eligible under change notifications, and is a Samba volume.
int nt_drive_is_samba(int letter);
/// 1 when the drive is remote.
int nt_drive_is_remote(int letter);

/// Whether a fresh listing of the directory (an operating-system path) may be kept: 1 or 0. The
/// eligibility of its file system and the directory's last-write time are stored.
int nt_dir_cache_check_new(const char* dir, int* eligible, intptr_t* handle, uint64_t* lastWrite);
/// 1 when a kept listing is still valid: the directory's last-write time is the saved one.
int nt_dir_cache_check_stale(const char* dir, int close, intptr_t* handle, uint64_t saved);
/// Releases a change-notification handle (nothing under modification times): 0 or 1.
int nt_directory_cache_invalidate(intptr_t* handle);
/// 1 when the directory was written too recently for a later change to change its time.
int nt_dir_too_recent(const char* dir, uint64_t lastWrite);
/// The clock offset of a server (server time minus local time): 1 with the offset, 0 when unknown.
int nt_server_clock_offset(const char* server, int64_t* offset);
/// The eligibility of the directory's file system for cached listings.
int nt_dir_cache_eligible(const char* dir);
/// The directory cache's debug switch: on when ___DIR_CACHE_DEBUG is set and does not begin with
/// 'f' or 'F'; read once.
int ofa_dir_cache_debug();
/// The last-write time of a path in 100-ns units since 1601; false when it cannot be read.
bool ofa_last_write_time(const char* path, uint64_t& out);
