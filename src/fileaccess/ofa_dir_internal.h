// The file-access layer's own operations of directory listings and their cache (the public ones are
// in vbase/fileaccess/ofa_dir.h): the cache's lending, adding and values, and the pieces of listings
// that the version scan and the location types share.
#pragma once

#include "fileaccess/ofa_file.h"
#include "vbase/fileaccess/ofa_dir.h"

/// The number of entries the cache holds before it reuses the least recently lent one.
constexpr int kOfaDirCacheLimit = 256;

/// Looks a directory's listing up by its location text. With a record, a location that says the
/// directory may not be cached answers 0 at once. Unless peek is set, the entry is checked first: a
/// stale entry, one asked to be invalidated, or one the location no longer vouches for is dropped
/// (or marked stale while its copy is lent). With copyOut, a valid entry whose copy is not lent
/// lends it (the copy is returned); with peek the copy is returned as it is, lent or not. 1 when the
/// directory is cached (also when it is but its copy is lent to another reader), else 0.
int ofa_dir_from_cache(Ofa_file* record, const char* name, Ofa_file** copyOut, int* indexOut, int peek,
                       int invalidate);
/// Hands the open listing of a record to the cache (state 0), unless the location asked for it not
/// to be kept (state 19) or the directory is cached already. The record then borrows the entry's
/// listing.
void ofa_add_dir_to_cache(Ofa_file* record, const char* name, int state);
/// Closes the entry's copy and frees the slot: 0, or the close's status (the entry then stays).
int ofa_dir_cache_drop_entry(int index, const char* name);
/// Stores a number in the directory's entry: 1, or 0 when the directory is not cached.
int ofa_dir_cache_set_value(const char* name, int value);
/// The number stored in the directory's entry (0 until one is stored); -1 when it is not cached.
int ofa_dir_cache_get_value(const char* name);
/// The index of the directory's entry, -1 when it is not cached; changes nothing.
int ofa_dir_cache_index(const char* name);
/// Installs the cache's invalidation as the listener of every change the layer's operating-system
/// calls make (null restores none); the load step of the layer calls it.
void ofa_dir_cache_listen(bool on);

/// What ofa_dir_entry_filter_cb needs: the caller's filter, the listing flags and the entry record
/// that accepted names are parsed into.
struct Ofa_dir_filter_ctx {
    const Ofa_dir_filter* filter;
    int flags;
    Ofa_file* entry;
};

/// Whether a listing keeps an entry (1) or skips it (0): directories with OFA_SCAN_DIRECTORIES;
/// files with OFA_SCAN_FILES, whose parsed name (into the entry with OFA_LIST_PARSE_INTO_ENTRY,
/// else into a scratch record) passes the version rule and a pattern.
int ofa_dir_entry_filter(Ofa_file* entry, int flags, const char* name, int isDirectory,
                         const Ofa_dir_filter* filter);
/// ofa_dir_entry_filter as a location's entry filter (context: Ofa_dir_filter_ctx): 0 keeps.
int ofa_dir_entry_filter_cb(Ofa_file* directory, const char* name, int isDirectory, void* context, int);
/// Completes a file entry of a listing: a generic-instance name is marked (generic set), a relative
/// entry takes the directory's location and its type is derived again (an upper-case name of a kind
/// that lower-cases its names is no kind, unless noCase), and the entry keeps its listed case.
void ofa_finish_dir_entry(Ofa_file* directory, Ofa_file* entry, int folderMode, int generic, int noCase);

/// The orders of sorted listings: (entry in the tree, new entry), below 0 when the new one sorts
/// after. Names first (files before directories, kinds that lower-case their names compared in
/// lower case).
int ofautl_comp_names(const Ofa_file* inTree, const Ofa_file* added);
/// Equal names count as one entry, which keeps the higher version.
int ofautl_comp_keep_latest(Ofa_file* inTree, const Ofa_file* added);
/// Equal names by version; entries with different labels keep their listing order.
int ofautl_comp_all_versions(const Ofa_file* inTree, const Ofa_file* added);
/// As ofautl_comp_all_versions, with labels ordered by length and then bytewise.
int ofautl_comp_string_versions(const Ofa_file* inTree, const Ofa_file* added);
