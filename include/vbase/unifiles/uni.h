/// \file
/// The flat function interface of the uniform file layer, what the file-access layer and other
/// callers use: buffered files, path queries, listings and location texts here; transactions
/// (uniTxn.h), what locations know of file content (uniContent.h) and detail listings (uniDetail.h)
/// beside it, included with it.
///
/// Paths are full paths: a location name, ":" and the location's rest ("mem:/a/b"). A path that no
/// registered location takes gives 0 (or null). Results are 1 for success and 0 for failure unless
/// a function says otherwise; nothing here throws. Text results are copied into caller buffers:
/// where no size is passed the buffer has room for `kUniTextRoom` units, and a text that does not fit
/// fails and leaves the buffer empty. A null output pointer is skipped.
///
/// The registration functions (`uni_register_memory_location`, `uni_register_kernel_location`), the
/// directory cache's switch (`uni_set_dir_cache`, `uni_get_dir_cache`) and
/// `uni_clear_authentication_failures` are declared beside what they work on: unimem.h, unikernel.h,
/// uniDirCache.h and unilocation.h.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/unifiles/uniContent.h"
#include "vbase/unifiles/uniDetail.h"
#include "vbase/unifiles/uniTxn.h"
#include "vbase/unifiles/unidir.h"

#include <cstddef>
#include <memory>
#include <vector>

class uniHandle;
class unilocation;
class uniDetailConfigState;

/// Room, in bytes or wide units with the terminator, of the text buffers that take no size: the
/// 260-unit buffers of the file-access layer.
constexpr int kUniTextRoom = 260;

/// Room, in bytes with the terminator, of each of the three texts a `uniLocationCallback` receives
/// from the layer.
constexpr int kUniLocationPartRoom = 256;

/// The listing flag that asks for detail columns; `uni_dir_open` adds it when a detail state is given.
constexpr int kUniDirDetailFlag = 4;

/// The location of a path and the categories listed for it.
struct uniAppInfo {
    unilocation* location = nullptr;
    /// The list `uni_dir_alloc_categories_for_type` made, or null.
    std::unique_ptr<uniCategoryList> categories;
};

/// One entry read from a listing and its position in it.
struct uniDirRecord {
    btkString name;
    int index = 0;
};

/// An open listing of the flat interface.
struct uniDirHandle {
    /// The listing, closed and deleted with the handle.
    uniDirPtr dir;
    /// -1 after opening or rewinding; counts the entries read.
    int index = -1;
    /// The entries read so far.
    std::vector<uniDirRecord> records;
    /// The records are sorted by name (cleared by every append).
    bool sorted = false;
    /// The listed directory as the caller gave it; empty for the roots listing.
    btkString path;
    /// Set when the listing was opened with pattern "*" while the cache applied, so reading it to
    /// its end means the directory is completely known.
    bool completeListing = false;
    /// The pattern the caller's names must match when the listing holds every name for the cache;
    /// empty when every name goes to the caller.
    btkString filter;
    /// The detail state whose listing this handle is, or null; closing the handle makes the state
    /// forget it.
    uniDetailConfigState* state = nullptr;
};

/// Callback of `uni_get_location` and `uni_set_location`: (arg, first, location, rest). The layer
/// gives `uni_get_location`'s callback three buffers of `kUniLocationPartRoom` bytes to fill.
typedef void (*uniLocationCallback)(void* arg, char* first, char* location, char* rest);

VB_BEGIN_C
// ---- Files: handles made by `uni_open`. Every function gives 0 for a null handle unless it says
// otherwise.

/// Opens the path with a caller mode (0 read, 1 write, 2 read and write, each optionally with bit 8;
/// mapped as `uni_convert_open_mode` maps it) and records in the directory cache that the path
/// exists and is not a directory. With useCache set, a path the cache knows to be missing fails at
/// once for modes without bit 1 or 2. The handle, or null; the caller ends it with `uni_close`.
VB_API uniHandle* uni_open(const char* path, int mode, int useCache);
/// Closes and deletes the handle. Always 1, for a null handle too.
VB_API int uni_close(uniHandle* handle);
/// Reads up to size bytes into data; count (when given) receives the number read, 0 at the end.
/// 0 for a negative size, a null data buffer with a positive size, or a failed read, which leaves
/// the position and count untouched.
VB_API int uni_read(uniHandle* handle, void* data, int size, int* count);
/// Reads a line: up to size bytes into data, stopping after a newline, which is stored and counted.
/// The text is terminated only when count < size: a full buffer has no terminator.
VB_API int uni_fgets(uniHandle* handle, char* data, int size, int* count);
/// Writes size bytes of data at the position (writes are never buffered).
VB_API int uni_write(uniHandle* handle, const void* data, int size, int ignored);
/// Moves to an absolute position; -1 moves to the end.
VB_API int uni_seek(uniHandle* handle, long position);
/// Stores the handle's position in position (not null).
VB_API int uni_tell(uniHandle* handle, long* position);
/// Moves to position 0.
VB_API int uni_rewind(uniHandle* handle);
/// Moves to the end of the file.
VB_API int uni_unwind(uniHandle* handle);
/// Reads through the caller's buffer of size bytes from now on (not owned: it must outlive the
/// handle's use of it), or unbuffered when size is not above 0 or buffer is null. 1.
VB_API int uni_setbuf(uniHandle* handle, void* buffer, int ignored, int size);
/// Pushes the byte back: the position moves back by one and the next read gives the byte. Only a
/// buffered handle whose previous byte is still in its buffer can do it; the file is not written.
VB_API int uni_ungetc(uniHandle* handle, int byte);
/// Stores the mode given to `uni_open` in mode and 1 in flag (each when given).
VB_API int uni_get_open_mode(uniHandle* handle, int* mode, int* flag);
/// The file mode of a caller mode: 0 -> 1, 1 -> 2, 2 -> 3, 8 -> 9, 9 -> 10, 10 -> 11; any other value
/// 1, or 9 when it has bit 8.
VB_API int uni_convert_open_mode(int mode);
/// Flushes the layer's handles: they keep no write buffer, so this does nothing. Accepts any
/// arguments (the toolkit's exit path passes its exit status) and returns 0.
VB_API int uni_flush(...);

// ---- Paths

/// 1 when a location takes the path. With info given, a new `uniAppInfo` of the location is stored
/// there; the caller frees it with `uni_handle_on_release`.
VB_API int uni_is_unilocation(const char* path, uniAppInfo** info);
/// Stores a new `uniAppInfo` of source's location (without categories) in copy, or null for a null
/// source. 0 for a null copy.
VB_API int uni_handle_on_copy(uniAppInfo* source, uniAppInfo** copy);
/// Frees the record and its categories; null is ignored. 1.
VB_API int uni_handle_on_release(uniAppInfo* info);
/// 1 when the path allows the access mode (0 exists, 1 execute, 2 write, 4 read). Mode 0 is
/// answered from the directory cache when it knows, and the answer is recorded there.
VB_API int uni_access(const char* path, int mode);
/// 1 when the path is a directory; the cache answers when it knows and learns the answer.
VB_API int uni_is_dir(const char* path);
/// 1 when the path is a virtual directory (one whose listing need not hold every name that opens).
VB_API int uni_dir_is_virtual(const char* path);
/// Stores the size in bytes of the file (a directory has a size too) in size.
VB_API int uni_file_get_size(const char* path, int* size);
/// Stores the three times the location keeps for the path, in seconds since 1970, in t1, t2, t3.
VB_API int uni_file_get_times(const char* path, int* t1, int* t2, int* t3);
/// Deletes the file; success empties the directory cache.
VB_API int uni_del_file(const char* path);
/// Cuts or extends the file to size bytes.
VB_API int uni_truncate(const char* path, int size);
/// Creates the directory, and its missing parents where the location does that.
VB_API int uni_dir_create(const char* path);
/// Removes the directory; success empties the directory cache.
VB_API int uni_dir_remove(const char* path);
/// Renames the directory within its parent: newName is the new name, or a path whose parent is the
/// directory's own parent (one trailing "/" ignored). 0 for a move to another parent.
VB_API int uni_dir_rename(const char* path, const char* newName);
/// Copies the URL of the path's root (for "mem:/a/b", "mem://") into url.
VB_API int uni_root_dir_name(const char* path, char* url);
/// Replaces the path in its own buffer by its parent: "loc://a/b/" for "loc:/a/b/c", "loc://" for
/// "loc:/a", the empty text for a root. 0, with the buffer untouched, when no location takes the
/// path, it has no root URL, or the parent is longer than the path.
VB_API int uni_extract_parent(char* path);
/// Copies the path's subclass text into subclass; on failure subclass is emptied.
VB_API int uni_get_subclass(const char* path, char* subclass);
/// Copies the URL of the path's properties into url; on failure url is emptied.
VB_API int uni_get_properties_url(const char* path, char* url);
/// Copies the URL of the location that runs the path's transactions into url; on failure url is
/// emptied.
VB_API int uni_get_transaction_owner(const char* path, char* url);
/// 1 when the location guarantees the object type of the path's files.
VB_API int uni_does_guarantee_type(const char* path);
/// 1 when the location names the path's files with an instance index.
VB_API int uni_does_use_instance_index(const char* path);
/// 1 when the path's files do not last (and when no location takes the path), else 0.
VB_API int uni_is_transient(const char* path);
/// The location's file-versioning level (3 by default); 0 when no location takes the path.
VB_API int uni_does_support_file_versioning(const char* path);
/// Stores the version of a file named with numeric last extensions in version (mode 0: its own,
/// 2: the next new one, others: the latest existing one, -1 when none exists) and copies the name
/// the location gives into name when a buffer is given.
VB_API int uni_get_file_version(const char* path, int mode, int* version, char* name);
/// Asks the path's location to find a library by the two texts (passed as they are); the path of
/// the library found is copied into found. True on success.
VB_API bool uni_lib_search(const char* path, const char* first, const char* second, char* found);
/// The user-interface description of a root: with isRoot set to 1, its URL, its kind ("unidrive" by
/// default) and its wide text are copied into url, kind and text (each when given). For a path that
/// is no root the given buffers are emptied, isRoot is 0 and the result is still 1. 0 when no
/// location takes the path, its URL cannot be made or a text does not fit.
VB_API int uni_UI_info(const char* path, char* url, wchar_t* text, char* kind, int* isRoot);

// ---- Listings

/// Opens a listing of the directory's names that begin with pattern (every name when pattern is
/// null). Where the directory cache applies the location lists every name, for the cache, and the
/// handle passes over those that do not begin with pattern. With a detail state (*state not null)
/// the flags gain `kUniDirDetailFlag` and are stored in it, and the state's listing becomes the
/// handle (not owned by the state) or null. info, the info of the path's location, is not read. The
/// handle, or null; the caller ends it with `uni_dir_close`.
VB_API uniDirHandle* uni_dir_open(uniAppInfo* info, const char* path, const char* pattern,
                                  uniDetailConfigState** state, int flags);
/// Reads the next entry: its name into name (`kUniTextRoom` bytes), whether it is a directory into
/// isDir (when given). An entry whose name does not fit is passed over: cut, it would name another
/// entry. 1 for an entry, 0 at the end or on failure, and for a null name buffer.
VB_API int uni_dir_read_next(uniDirHandle* dir, char* name, int* isDir, int flag);
/// Starts the listing again from its first entry and drops the entries read.
VB_API int uni_dir_rewind(uniDirHandle* dir);
/// Closes the listing and frees the handle (info is not read); 0 for a null handle, else 1.
VB_API int uni_dir_close(uniAppInfo* info, uniDirHandle* dir);
/// A listing of the root URLs of every registered location (a and b passed to each location's
/// `OpenRoots`), or null when no location has roots. The caller ends it with `uni_dir_close`.
VB_API uniDirHandle* uni_dir_open_roots(int a, int b);
/// The browser shortcuts of every registered location: stores three arrays of texts (first text,
/// second text, URL; one entry per shortcut) in text1s, text2s and urls, and returns their count.
/// The arrays belong to the layer and stay valid until the next call.
VB_API int uni_browser_shortcuts(int a, char*** text1s, char*** text2s, char*** urls);
/// Asks the callback for a location and a rest (in buffers of `kUniLocationPartRoom` bytes; the
/// first text is not used) and copies location + ":" + rest into out, which has room for outSize
/// bytes; outLen (when given) receives its length. 0, with out emptied, when the callback gives no
/// location, fills a buffer without a terminator, or the text does not fit: it is never cut.
VB_API int uni_get_location(char* out, void* arg, short outSize, short* outLen, uniLocationCallback callback);
/// The counterpart of `uni_get_location`: splits the path and hands the callback an empty text, the
/// location (the text before the first ":") and the directory ("//" and the components, each
/// followed by "/"). Without nameOffset the last component goes into the directory. With it, a last
/// component that is no directory stays out and nameOffset receives its byte offset in the path;
/// otherwise nameOffset receives the path's length. A path without ":" is the location alone, with
/// the directory "//". 0 for a null callback, or a null or empty path or one of colons only.
VB_API int uni_set_location(const char* path, void* arg, int ignored, short* nameOffset,
                            uniLocationCallback callback);

VB_END_C
