// The directory cache's own operations, used by the listings, the record streams and the access
// test of the layer.
#pragma once

#include "fileaccess/ofa_file.h"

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
