/// \file
/// The flat interface of the uniform file layer: full paths (location name first), results 1 or 0
/// (null for handles), text results copied into caller buffers. Nothing here throws.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/unifiles/uni.h"

#include <vector>

class uniHandle;
class unidir;
class unilocation;
class uniDetailConfigState;

/// Room, in bytes or wide units with the terminator, of the text buffers that take no size: the
/// 260-unit buffers of the file-access layer. A text that does not fit fails and leaves the buffer empty.
constexpr int kUniTextRoom = 260;

/// The location of a path and the categories made for it.
struct uniAppInfo {
    unilocation* location = nullptr;
    std::vector<btkWString>* categories = nullptr;
};

/// One entry read from a listing and its position in it.
struct uniDirRecord {
    btkString name;
    int index = 0;
};

/// An open listing of the flat interface.
struct uniDirHandle {
    unidir* dir = nullptr; // owned
    int index = -1;
    std::vector<uniDirRecord> records;
    bool sorted = false;
    btkString path;
    // Set when the listing was opened with pattern "*" while the cache applied, so reading it to
    // its end means the directory is completely known.
    bool completeListing = false;
    ~uniDirHandle();
};

/// Callback of `uni_get_location` and `uni_set_location`: (arg, first, location, rest); the three
/// texts have room for 256 bytes each when the layer provides them.
typedef void (*uniLocationCallback)(void* arg, char* first, char* location, char* rest);

VB_BEGIN_C
// Files.
VB_API uniHandle* uni_open(const char* path, int mode, int useCache);
VB_API int uni_close(uniHandle* h);
VB_API int uni_read(uniHandle* h, void* data, int size, int* count);
VB_API int uni_fgets(uniHandle* h, char* data, int size, int* count);
VB_API int uni_write(uniHandle* h, const void* data, int size, int ignored);
VB_API int uni_seek(uniHandle* h, long position);
VB_API int uni_tell(uniHandle* h, long* position);
VB_API int uni_rewind(uniHandle* h);
VB_API int uni_unwind(uniHandle* h);
VB_API int uni_setbuf(uniHandle* h, void* buffer, int ignored, int size);
VB_API int uni_ungetc(uniHandle* h, int byte);
VB_API int uni_get_open_mode(uniHandle* h, int* mode, int* flag);
VB_API int uni_convert_open_mode(int mode);

// Paths.
VB_API int uni_is_unilocation(const char* path, uniAppInfo** info);
VB_API int uni_handle_on_copy(uniAppInfo* source, uniAppInfo** copy);
VB_API int uni_handle_on_release(uniAppInfo* info);
VB_API int uni_access(const char* path, int mode);
VB_API int uni_is_dir(const char* path);
VB_API int uni_dir_is_virtual(const char* path);
VB_API int uni_file_get_size(const char* path, int* size);
VB_API int uni_file_get_times(const char* path, int* t1, int* t2, int* t3);
VB_API int uni_del_file(const char* path);
VB_API int uni_truncate(const char* path, int size);
VB_API int uni_dir_create(const char* path);
VB_API int uni_dir_remove(const char* path);
VB_API int uni_dir_rename(const char* path, const char* newName);
VB_API int uni_root_dir_name(const char* path, char* url);
VB_API int uni_extract_parent(char* path);
VB_API int uni_get_subclass(const char* path, char* subclass);
VB_API int uni_get_properties_url(const char* path, char* url);
VB_API int uni_get_transaction_owner(const char* path, char* url);
VB_API int uni_does_guarantee_type(const char* path);
VB_API int uni_does_use_instance_index(const char* path);
VB_API int uni_is_transient(const char* path);
VB_API int uni_does_support_file_versioning(const char* path);
VB_API int uni_get_file_version(const char* path, int mode, int* version, char* name);
VB_API bool uni_lib_search(const char* path, const char* first, const char* second, char* found);
VB_API int uni_UI_info(const char* path, char* url, wchar_t* text, char* kind, int* isRoot);

// Listings.
VB_API uniDirHandle* uni_dir_open(int ignored, const char* path, const char* pattern,
                                  uniDetailConfigState** state, int flags);
VB_API int uni_dir_read_next(uniDirHandle* dir, char* name, int* isDir, int flag);
VB_API int uni_dir_rewind(uniDirHandle* dir);
VB_API int uni_dir_close(int ignored, uniDirHandle* dir);
VB_API uniDirHandle* uni_dir_open_roots(int a, int b);
VB_API int uni_browser_shortcuts(int a, char*** text1s, char*** text2s, char*** urls);
VB_API int uni_get_location(char* out, void* arg, short outSize, short* outLen, uniLocationCallback callback);
VB_API int uni_set_location(const char* path, void* arg, int ignored, short* nameOffset,
                            uniLocationCallback callback);

// Transactions.
VB_API int uni_open_txn(const char* path, int count, void* records);
VB_API int uni_add_txn_hints(const char* path, int count, void* records);
VB_API int uni_test_txn(const char* path, int count, void* records, int* msgCount, void*** messages);
VB_API int uni_close_txn(const char* path, int commit, int* msgCount, void*** messages);

// Content hints.
VB_API int uni_set_content_hints(const char* path, int a, int b, int c, int d);
VB_API int uni_release_content_hints(const char* path);
VB_END_C

/// Detail-column state a caller keeps for one listing, made on first use.
class VB_API uniDetailConfigState {
public:
    struct Column {
        btkString name;
        btkWString label;
    };
    std::vector<Column> columns;
    int columnCount = 0;
    btkWString value;
    uniDirHandle* listing = nullptr;
    bool ownsListing = false;
    int flags = 0;
};
