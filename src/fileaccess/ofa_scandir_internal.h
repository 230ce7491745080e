// The pieces of directory listings that the layer's version scan and location types share.
#pragma once

#include "fileaccess/ofa_file.h"
#include "vbase/fileaccess/ofa_dir.h"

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
