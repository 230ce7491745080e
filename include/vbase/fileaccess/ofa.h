/// \file
/// The file-access layer's file record `Ofa_file` and its function interface: life cycle, the six
/// name components, naming and full names, paths and directories, record streams, numbered
/// versions and content hints. Listings and their cache are in ofa_dir.h.
///
/// A record names one file or directory on one location type (ofaloc.h) and keeps the name as one
/// text split into six components: three location parts (which of them is host, device and path is
/// the location type's answer), the name, the extension (without its dot) and the version label (the
/// text after a '|'); a version number (name.ext.N) is kept beside them. Names are written with '/';
/// '\' is accepted as a separator on input.
///
/// Status codes of every `ofa_` operation: 0 success, 1 failure, 2 not found or not claimed, 3 refused,
/// 4 no location text (or a name that cannot be built), 5 nothing read, 6 out of memory, 7 listing
/// lent or versions not listable, 8 file open (or on another machine), 9 bad argument, 10 not open,
/// 11 invalid record, 12 the name is a folder, 13 a text write failed, 14 no way up, 18 too many
/// open files, 19 a directory opened whose listing is not kept.
///
/// On Linux a name without host and device is a local path (a relative one is relative to the
/// process's current directory). A drive letter names the directory that the setting OFA_DRIVE_MAP
/// gives it ("C=/srv/c;D=/mnt/d"); a share //server/share names the mount point of a mounted share of
/// that source, or the directory that OFA_SHARE_MAP gives it ("//srv/share=/mnt/x"); a host must be
/// this machine. A name that maps to no directory (an unmapped drive or share, a device word, another
/// machine) is refused, never opened as some other path.
///
/// Records belong to one thread at a time. Names handed to `ofa_set_name` may hold `$NAME`
/// references and a leading "~", which are expanded; names taken from outside data should be given
/// to `ofa_parse_name`, which expands nothing.
#pragma once

#include "vbase/export.h"

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
struct Ofa_file;
#else
typedef struct Ofa_file Ofa_file;
#endif

/// The size of a record's text: a name holds at most OFA_MAX_NAME - 1 characters, and a longer one
/// is refused, never cut.
#define OFA_MAX_NAME 260

/// Component indices of a record's text.
enum {
    OFA_SPAN_LOC1 = 0,
    OFA_SPAN_LOC2 = 1,
    OFA_SPAN_LOC3 = 2,
    OFA_SPAN_NAME = 3,
    OFA_SPAN_EXT = 4,
    OFA_SPAN_LABEL = 5,
};

/// Selection bits of the full-name builders.
enum {
    OFA_SEL_HOST = 1,
    OFA_SEL_DEVICE = 2,
    OFA_SEL_PATH = 4,
    OFA_SEL_NAME = 8,
    OFA_SEL_EXT = 16,
    OFA_SEL_VERSION = 32,
    OFA_SEL_LABEL = 64,
    OFA_SEL_ALL = 127,
};

/// Object types that are not kinds of the object-type table.
enum {
    OFA_TYPE_INVALID = -1,
    OFA_TYPE_UNKNOWN = -4,
    OFA_TYPE_DIRECTORY = -5,
    OFA_TYPE_SPECIAL = -6,
};

VB_BEGIN_C

/* ---- life cycle ------------------------------------------------------------------------------- */

/// Stores a new, empty record through the pointer: 0; 11 for a null address, 6 without memory. The
/// first call registers the built-in location types.
VB_API int ofa_alloc_orv_file(Ofa_file** file);
/// Makes *file a fresh record: allocated when null, else released (closed first when open) and
/// initialised again in place. 11 for a null address or an invalid record.
VB_API int ofa_recycle_orv_file(Ofa_file** file);
/// Lets the location type free its data of the record, frees the attachments and marks the record
/// released (invalid); 11 for an invalid record.
VB_API int ofa_release_orv_file(Ofa_file* file);
/// Frees a record and clears the variable: 0; 8 while it is open, 9 for the current-directory record,
/// 11 for a null or invalid record.
VB_API int ofa_free_orv_file(Ofa_file** file);
/// Closes the record when open and frees it, clearing the variable: 0 (also for a null variable);
/// 11 for an invalid record; a close error is returned and the record kept.
VB_API int ofa_dispose(Ofa_file** file);
/// Makes dst a closed copy of src (attachments copied through their keys): 0; 11 unless both are
/// valid; 8 when dst is open.
VB_API int ofa_copy_orv_file(Ofa_file* src, Ofa_file* dst);

/* ---- accessors -------------------------------------------------------------------------------- */

/// 1 for a valid record (null and released records are not).
VB_API int ofa_is_valid(const Ofa_file* file);
/// The object type (OFA_TYPE_* or a kind code); -1 for an invalid record.
VB_API short ofa_get_obj_type(Ofa_file* file);
/// 1 while a stream or listing is held.
VB_API int ofa_is_open(const Ofa_file* file);
/// 1 for a directory record.
VB_API int ofa_is_dir(const Ofa_file* file);
/// 1 when the three location parts are not all empty; the location type is stored (0 first).
VB_API int ofa_has_location(const Ofa_file* file, int* locType);
/// The length of component i; 0 for an invalid record or index.
VB_API int ofa_get_span_length(const Ofa_file* file, int i);
/// 1 when component i is not empty.
VB_API int ofa_has_span(const Ofa_file* file, int i);
/// The first character of component i: 0; 2 when empty, 11 invalid (a null c is allowed).
VB_API int ofa_get_span_first_char(const Ofa_file* file, int i, char* c);
/// The last character of component i, as ofa_get_span_first_char.
VB_API int ofa_get_span_last_char(const Ofa_file* file, int i, char* c);
/// 0 when component i equals the first len characters of the text (len < 0: all of it); otherwise
/// the length difference, or for equal lengths the byte difference. -1 for an invalid record.
VB_API int ofa_compare_span(const Ofa_file* file, int i, const char* text, int len);
/// ofa_compare_span without regard to case.
VB_API int ofa_compare_span_nocase(const Ofa_file* file, int i, const char* text, int len);
/// The record's slot of an attachment key (made when create is set); null for an invalid record.
VB_API uintptr_t* ofa_attachment_slot(Ofa_file* file, int key, int create);
/// Sets or clears the UniFilesystem mark; the previous state (0 for an invalid record).
VB_API int ofa_set_uni_mark(Ofa_file* file, int on);
/// 1 for a generic-instance name found in a listing.
VB_API int ofa_is_generic_name(const Ofa_file* file);
/// Stores the version number: 0; 11 for an invalid record.
VB_API int ofa_set_version(Ofa_file* file, int version);

/* ---- components ------------------------------------------------------------------------------- */

/// Replaces component i by the first len characters of the text (with drop, the location type's
/// data and the attachments of the old name are freed first): 0; 9 for a null record or text, or a
/// text that does not fit (the record is unchanged).
VB_API int ofa_set_component_low(Ofa_file* file, int i, const char* text, int len, int drop);
/// Replaces component i by the whole text, dropping the old name's attachments.
VB_API int ofa_set_component(Ofa_file* file, int i, const char* text);
/// Sets component i of dst to component i of src: 0; 11 unless both are valid; 9 when it does not fit.
VB_API int ofa_copy_component(const Ofa_file* src, Ofa_file* dst, int i);
/// Copies the three location parts and the location type: 0; 1 when dst is open.
VB_API int ofa_copy_location(const Ofa_file* src, Ofa_file* dst);
/// Copies the location as ofa_copy_location, keeping dst's attachments and whether or not it is open.
VB_API int ofa_inherit_location(const Ofa_file* src, Ofa_file* dst);
/// Appends component i to the buffer (current length *len; negative: measured), capacity cap:
/// 0 appended (or empty), 1 when it does not fit, 11 invalid.
VB_API int ofa_append_span(const Ofa_file* file, int i, char* buffer, short* len, int cap);
/// ofa_append_span, lower-casing the appended characters when fold is set.
VB_API int ofa_append_span_folded(const Ofa_file* file, int i, char* buffer, short* len, int cap, int fold);
/// Copies component i into the buffer (emptied first), as ofa_append_span.
VB_API int ofa_copy_span(const Ofa_file* file, int i, char* buffer, int cap);
/// Appends a text to a buffer of OFA_MAX_NAME bytes: 1 appended, 0 when it does not fit.
VB_API int ofa_append_text(const char* text, char* buffer, short* len);
/// The text editor of the layer: replaces dst_del characters of dst at dst_pos by src[src_start,
/// src_end) (negative start: 0; negative end and length: the whole text). 1 done, 0 when the
/// arguments are out of range or the result would not fit in cap - 1 characters (dst unchanged).
VB_API int ofa_splice_text(int src_end, int src_start, int src_len, const char* src, char* dst, int dst_pos,
                           int dst_del, short* dst_len, int cap);
/// The range of the base name: the name component of a file, the last path segment of a directory.
VB_API void ofa_get_base_name_span(const Ofa_file* file, short* start, short* end);
/// Copies the base name: 0; 11 for a null buffer or an invalid record.
VB_API int ofa_get_base_name(const Ofa_file* file, char* buffer);
/// Prints the record's components and stream ("cur" marks the current-directory record).
VB_API void ofa_dump(Ofa_file* file, const Ofa_file* cur);

/* ---- names and full names --------------------------------------------------------------------- */

/// Names the record: variables and "~" expanded, the location types asked to claim the name, and the
/// file part split into name, extension and version: 0 or a status (8 for an open record, 9 for the
/// current-directory record or a name of OFA_MAX_NAME characters or more).
VB_API int ofa_set_name(Ofa_file* file, const char* name);
/// ofa_set_name with a base directory for relative names and a mode: -1 the usual parse (a name that
/// is a folder on this machine becomes a directory), 0 without the folder question, 1 the whole file
/// part is the name and the record becomes a directory.
VB_API int ofa_set_name_low(Ofa_file* file, Ofa_file* base, const char* name, int mode);
/// Parses a name as it stands (nothing expanded), asking the location type given (-1: all).
VB_API int ofa_parse_name(Ofa_file* file, int locType, const char* name);
/// ofa_parse_name with a mode (-1 usual, 1 the whole file part is the name).
VB_API int ofa_parse_name_mode(Ofa_file* file, int locType, const char* name, int mode);
/// The parser under every naming operation: claim (locType 0: no claim, -1: all types), file-part
/// split and the name rules of the kind (genericMode spares kinds 1 and 2; checkCase makes an
/// upper-case name of a lower-casing kind special).
VB_API int ofa_parse_PRIVATE_in_ctofa(Ofa_file* file, int locType, const char* name, int copy,
                                      int genericMode, int checkCase, int mode);
/// Derives the object type of a record of unknown type from its extension and, on this machine,
/// whether it is a folder (mode as ofa_set_name_low): 0; 11 unless the type is unknown.
VB_API int ofa_type_from_extension(Ofa_file* file, int mode);
/// Sets the object type from the extension under the name rules (nameLength: the name's length for
/// the length rule, 0 to skip it; restrict: the name starts with '.' or holds a character that is no
/// name character): 0; 11 invalid.
VB_API int ofa_type_from_extension_low(Ofa_file* file, int nameLength, int restrict_);
/// For a directory with an empty name: moves the last path segment into the name.
VB_API void ofa_split_dir_name(Ofa_file* file, int type);
/// Sets the object type and the kind's extension (lowered when asked); -5 makes a directory of the
/// record, its name becoming the last path segment.
VB_API int ofa_set_obj_type(Ofa_file* file, int type, int lower);
/// ofa_set_obj_type with a lower-case extension.
VB_API int ofa_set_obj_type_lower(Ofa_file* file, int type);
/// Sets the name component under the kind's name rules.
VB_API int ofa_set_base_name(Ofa_file* file, const char* name);
/// Sets the extension and derives the object type from it.
VB_API int ofa_set_extension(Ofa_file* file, const char* ext);
/// Copies the extension: 0; 11 for an invalid record or an extension too long for its kind.
VB_API int ofa_get_extension(const Ofa_file* file, char* buffer);
/// Copies the text with each $NAME replaced by the variable's value: 1; 0 when the result would reach
/// cap characters (out is then cut at that '$').
VB_API int ofa_expand_variables(const char* text, char* out, int cap);
/// Replaces a leading "~" or "~/" by the home directory's full name: 1; 0 for "~user", an unknown
/// home or a result of cap characters or more.
VB_API int ofa_expand_home(const char* text, char* out, int cap);
/// Builds the selected components (OFA_SEL_*) into the buffer (OFA_MAX_NAME bytes): 0; 1 when the
/// result would not fit; 9 for a selection of some but not all location parts; 11 invalid.
VB_API int ofa_get_full_name_low(Ofa_file* file, char* buffer, int fold, int select);
/// The full name with every component, lower-cased for kinds that lower-case their names.
VB_API int ofa_get_full_name(Ofa_file* file, char* buffer);
/// The selected components, folded as ofa_get_full_name.
VB_API int ofa_get_file_name(Ofa_file* file, int select, char* buffer);
/// The selected components with an explicit fold; a partial location is possible on the standard
/// file system only (9 elsewhere).
VB_API int ofa_get_file_name_mixed_case(Ofa_file* file, int select, char* buffer, int fold);
/// The directory part of the name.
VB_API int ofa_get_dir_name(Ofa_file* file, char* buffer);

/* ---- paths and directories -------------------------------------------------------------------- */

/// 1 when the name is absolute on its location.
VB_API int ofa_is_absolute(Ofa_file* file);
/// Makes a relative name absolute against the current directory (a drive-relative one against its
/// drive): 0 or a status.
VB_API int ofa_make_absolute(Ofa_file* file);
/// The directory part of the path component in the native form ('/' separators, ".." collapsed).
VB_API int ofa_get_dir_path_native(const Ofa_file* file, char* out);
/// Removes each "segment/.." pair: 1 when something changed.
VB_API int ofa_collapse_dotdot(char* text);
/// Sets the path component from a text ('\' becomes '/', "./" dropped, a final '/' added).
VB_API int ofa_set_path_component(Ofa_file* file, const char* text);
/// Empties the location and lets the location type (or all: -1) claim the text.
VB_API int ofa_reclaim_location(Ofa_file* file, const char* text, int type);
/// Gives target the location of the directory joined with a relative text: 0; 4 when the result would
/// be too long, 14 when ".." would climb above the root.
VB_API int ofa_join_path(Ofa_file* directory, Ofa_file* target, const char* text);
/// Resolves a relative record against a base directory: 0; 4 when the base has no location, 14 for
/// an absolute record.
VB_API int ofa_resolve_against(Ofa_file* base, Ofa_file* file);
/// Copies source into target, resolved against base when it is relative.
VB_API int ofa_apply_base_dir(Ofa_file* base, Ofa_file* source, Ofa_file* target);
/// Copies the directory into target and joins the text.
VB_API int ofa_join_into(Ofa_file* directory, const char* text, Ofa_file* target);
/// A new directory record of the record's directory (the caller frees it); null on failure.
VB_API Ofa_file* ofa_get_dir_record(Ofa_file* file);
/// The parent directory: 0; 14 for a root without parent, 2 when no segment can be cut.
VB_API int ofa_get_parent_dir(Ofa_file* source, Ofa_file* target);
/// The process-wide record of the current directory (or a hook's alternate); never freed.
VB_API Ofa_file* ofa_get_cur_dir(void);
/// A copy of the home directory's record in out: 0; 1 when the environment names no home.
VB_API int ofa_home_dir(Ofa_file* out);
/// Names the record with a new temporary file of the type, in its own directory when that is
/// writable, else in the temporary directory: 0 or a status.
VB_API int ofa_make_temp_name(Ofa_file* file, int type);

/* ---- machine and access ----------------------------------------------------------------------- */

/// 1 when the record names this machine, 0 when another, -1 for an invalid record.
VB_API int ofa_is_on_this_host(Ofa_file* file);
/// The location's access answer (modes 0 exists, 1 execute, 2 write, 4 read): 1 allowed, 0 not,
/// -1 when the location cannot tell.
VB_API int ofa_access(Ofa_file* file, int mode);
/// ofa_access with an explicit fold of the name.
VB_API int ofa_access_low(Ofa_file* file, int mode, int fold);

/* ---- opening and closing ---------------------------------------------------------------------- */

/// Opens a named file record as a stream. Version modes: 0 the record's own version, 1 the latest
/// existing version (appending to a name without versions makes version 1), 2 the next version
/// (only with a mode holding 'w'). Modes are those of fopen: "r" read, "w" write anew, "a" append,
/// "+" adds the other direction, "b" is accepted (there is no text translation), "x" fails on an
/// existing file, and "n" opens only when the name is no symbolic link. A failed open of version 1
/// for reading retries the unnumbered name where the location allows it. Hooks of the "ctofa"
/// events 4 and 5 run before and after; a hook may hand an alternate record, which is opened
/// instead and closed and freed with the record. 0; 3 when the record is open, lies on another
/// machine or asks for the next version without 'w'; 4 when the name has no path on this machine;
/// 11 for an invalid or directory record; 18 when the process has no file descriptor left; 1 for
/// another failure of the open; 2 or 7 when the versions cannot be had.
VB_API int ofa_fopen(Ofa_file* file, int versionMode, const char* mode);
/// Names a new record and opens it (version mode 4: the name's own version when it has one, else the
/// next one for a mode beginning with 'w' and the latest otherwise). Names are local paths (relative
/// ones against the current directory), mapped drives and shares, or "stdio://in", "stdio://out",
/// "stdio://err". The open record, or null when the name is not claimed, too long, or cannot be
/// opened; the caller disposes of it (ofa_dispose).
VB_API Ofa_file* ofa_fopen_name_low(const char* name, const char* mode, int versionMode);
/// ofa_fopen_name_low with version mode 4.
VB_API Ofa_file* ofa_fopen_name(const char* name, const char* mode);
/// The process-wide record of "stdio://err", opened for writing on first use and reopened when it
/// was closed; null when that first attempt failed.
VB_API Ofa_file* ofa_get_stderr(void);
/// Closes an open record (a substitute record is closed and freed; a borrowed directory listing is
/// given back to the directory cache): 0, or the location's close status (1 when the stream reports
/// an error, for instance pending data that could not be written); the record is closed in every
/// case. 7 for a cached listing that is lent, 10 when the record is not open, 11 when invalid.
VB_API int ofa_close(Ofa_file* file);

/* ---- streams ------------------------------------------------------------------------------------ */
/* Each gives 11 for an invalid or directory record and 10 for a record that is not open, before
   anything else; a location without the operation answers -1. Positions and sizes are bytes. */

/// The stream's position: 0; 9 for a null out; 1 when it cannot be had.
VB_API int ofa_get_file_position(Ofa_file* file, long* position);
/// Moves the stream to an absolute position: 0; 9 for a negative one; 1 when it cannot be reached.
VB_API int ofa_set_file_position(Ofa_file* file, long position);
/// Moves the stream to its start.
VB_API int ofa_rewind_file(Ofa_file* file);
/// Moves the stream to its end.
VB_API int ofa_unwind_file(Ofa_file* file);
/// Pushes buffered output to the file: 0, or 1 when it cannot be written.
VB_API int ofa_flush_file(Ofa_file* file);
/// Reads up to n bytes: 0 with *count bytes; 5 at the end of the file (count 0); 1 on a read error.
/// n = 0 gives 0 and a count of 0 even for a record that is not open. count may be null.
VB_API int ofa_read_file(Ofa_file* file, int n, int* count, void* buffer);
/// Reads the next line, newline kept, at most n - 1 bytes, and always terminates it: 0 with *count
/// bytes stored (a NUL byte in the line is kept and counted); 5 at the end of the file; 9 for a null
/// buffer or n below 2. Under the Japanese and generic languages a two- or three-byte character that
/// the size would cut is left for the next read (a line that holds no whole character comes back
/// as it is). count may be null.
VB_API int ofa_fgets(Ofa_file* file, int n, int* count, char* buffer);
/// Writes n bytes: 0; 1 when not all could be written. n = 0 gives 0 even for a closed record.
VB_API int ofa_write_file(Ofa_file* file, int n, const void* buffer);
/// Writes a text: 0; 13 when the C runtime stream refuses it.
VB_API int ofa_fputs(Ofa_file* file, const char* text);
/// Formats (the library's formatter, with %ws for wide text) and writes: 0; 1 when formatting or
/// writing fails.
VB_API int ofa_fprintf(Ofa_file* file, const char* format, ...) VB_PRINTF(2, 3);
/// The size of the named file, open or not: 0; 7 when its status cannot be read; 11 for an invalid
/// record or a null out.
VB_API int ofa_get_file_size(Ofa_file* file, long* size);

/* ---- files and versions --------------------------------------------------------------------------- */

/// Deletes the file: mode 0 the record's own version, 1 the latest version, 3 every version (the
/// first failure ends it). 0; 8 for an open record or one on another machine; 7 when the versions
/// cannot be listed; 9 for another mode; 11 for an invalid or directory record.
VB_API int ofa_delete_file(Ofa_file* file, int mode);
/// The version of a mode (0 the record's own, 1 the latest, 2 the next) into *version: 0; 2 when the
/// latest is asked of a name that has no file; 7 when the directory cannot be listed; 9 for a bad
/// mode, a null out, or a next version beyond 32767; 11 invalid.
VB_API int ofa_get_version(Ofa_file* file, int mode, int* version);
/// The latest (mode 1) or next (mode 2) version of name (name.ext) in an open-able directory
/// record: 0 with *version, else as ofa_get_version. type is the file's object type.
VB_API int ofa_find_version(Ofa_file* directory, const char* name, int mode, int* version, int type);
/// Finds the version of the mode (1 or 2) and stores it in the record (a location may give a
/// version label instead): 0 with *version when given; statuses as ofa_get_version.
VB_API int ofa_resolve_version(Ofa_file* file, int mode, int* version);
/// ofa_resolve_version with mode 2.
VB_API int ofa_use_next_version(Ofa_file* file);
/// Every version of the file that exists (0 for the unnumbered one), in listing order: their number,
/// with an extensible array of int in *versions (free it with xar_free (versions)); -1 when the
/// directory cannot be listed.
VB_API int ofa_get_versions(Ofa_file* file, int** versions);

/* ---- content hints ---------------------------------------------------------------------------- */

/// Tells the record's location what the file holds: the model name (stored in lower case), a
/// dependency code, flags and a category; a null model or category keeps the one set before.
/// 0; 9 for an invalid record; 3 when the hints cannot be attached; 6 without memory.
VB_API int ofa_set_content_hints(Ofa_file* file, const wchar_t* model, int dependency, int flags,
                                 const wchar_t* category);
/// The hints of the record (model and category point into the record, null when empty): 0; 2 when
/// it has none (outputs zero); 9 for an invalid record or a null model, dependency or flags output.
VB_API int ofa_get_content_hints(Ofa_file* file, const wchar_t** model, int* dependency, int* flags,
                                 const wchar_t** category);
/// Whether hints are attached: 0 with *has; 9 (and *has 0) for an invalid record.
VB_API int ofa_has_content_hints(Ofa_file* file, int* has);

/// The C library's fopen of the name with the mode; a mode that writes tells the layer that the
/// name's directory changed.
VB_API FILE* orv_fopen(const char* name, const char* mode);
/// The host's run mode; nothing sets it, so 0.
VB_API int orv_get_run_mode(void);

VB_END_C
