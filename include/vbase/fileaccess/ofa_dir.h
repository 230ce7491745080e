/// \file
/// Directory listings of the file-access layer and the cache of recent listings.
///
/// A directory record (object type -5) is opened as a listing and read through its location type;
/// `ofa_scandir` turns a whole listing into an array of file records, filtered by name patterns and
/// a version rule, optionally sorted and reduced to the latest version of each name.
///
/// Listings of directories whose file system keeps exact modification times (ext4, xfs, btrfs,
/// tmpfs and the like) are kept in a cache and lent to the next reader of the same directory for as
/// long as the directory's modification time is unchanged; a directory written in the last two
/// seconds is read anew every time, so that a later change cannot hide behind an unchanged time.
/// Every change made through this layer drops the cached listing of its directory at once; a host
/// that changes directories by other means may call `ofa_invalidate_path` itself. Listings of
/// network and user-space file systems are never kept.
///
/// Entry names that do not convert to the program's character set are left out of listings.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

/// Listing flags of ofa_scandir.
enum {
    OFA_SCAN_PRINT = 0x1,         ///< print the resulting list
    OFA_SCAN_FILES = 0x2,         ///< accept file entries
    OFA_SCAN_DIRECTORIES = 0x4,   ///< accept directory entries
    OFA_SCAN_SORT = 0x8,          ///< sort by name (files first), then by version
    OFA_SCAN_LEAVE_OPEN = 0x10,   ///< leave the directory open after the listing
    OFA_SCAN_GENERIC = 0x20,      ///< recognise generic-instance names base<instance>.prt and .asm
    OFA_SCAN_NO_CASE = 0x40,      ///< match names without regard to case
    OFA_SCAN_LATEST = 0x80,       ///< the latest version of each name only
    OFA_SCAN_LABEL_ORDER = 0x800, ///< with OFA_SCAN_SORT: equal names ordered by their labels as text
    OFA_SCAN_OWN_RECORDS = 0x1000 ///< the records and the array are the caller's
};

/// Which entries a listing keeps. Names are matched against the glob patterns ('*', '?', [set],
/// {a,b}); with no pattern every name passes. Version mode 0 keeps the entries whose version is
/// `version` (0: the unnumbered files), 1 the latest version of each name; any other mode keeps
/// every version.
typedef struct Ofa_dir_filter {
    const char (*patterns)[32]; ///< rows of at most 31 characters and their NUL
    const int*
        pattern_flags; ///< per pattern: 1 when it is not tried on names of no kind (type -6); may be null
    int count;         ///< the number of patterns
    int version_mode;
    int version;
} Ofa_dir_filter;

VB_BEGIN_C

/// Opens a directory record as a listing, limited to names beginning with subset where the location
/// can do so (null: all). detail (1) asks the location for sizes and times of the entries. A relative
/// name is made absolute first. 0; 3 when the record lies on another machine or is open, 4 when its
/// location text cannot be had, 11 for an invalid record or one that is no directory.
VB_API int ofa_open_dir_subset(Ofa_file* directory, const char* subset, int detail, int flags);
/// ofa_open_dir_subset without subset or detail.
VB_API int ofa_open_dir(Ofa_file* directory);
/// Lists a directory: *count records in *records, each named with the directory's location. Without
/// OFA_SCAN_OWN_RECORDS the records and the array belong to the calling thread and stay valid until
/// its next listing; with it the caller frees each record (ofa_free_orv_file) and then the array
/// (free). 0; 3 when the directory cannot be opened, 9 for a null output; 1 when sorting failed
/// (the array holds what was listed).
VB_API int ofa_scandir(Ofa_file* directory, int flags, const Ofa_dir_filter* filter, int detail, int* count,
                       Ofa_file*** records);
/// ofa_scandir without detail.
VB_API int ofa_scandir_all(Ofa_file* directory, int flags, const Ofa_dir_filter* filter, int* count,
                           Ofa_file*** records);

/// Drops the cached listing of the directory whose location text is given (a listing that is lent
/// goes once it is given back).
VB_API void ofa_dir_cache_nuke(const char* name);
/// Drops the cached listing of a directory named by text: null, "" and "./" name the current
/// directory; a relative name is taken against it.
VB_API void ofa_invalidate_dir_name(const char* text);
/// Drops the cached listing of the directory that holds the record (of its parent, for a directory
/// record): 0.
VB_API int ofa_invalidate_parent(Ofa_file* file);
/// Drops the cached listing of the directory that holds the named file or directory: 0.
VB_API int ofa_invalidate_path(const char* path);

VB_END_C
