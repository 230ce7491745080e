/// \file
/// Detail listings of the uniform file layer: the configurations of listing columns a location may
/// offer (objects of outside drivers, read through the interfaces below), the state a caller keeps
/// for one detail listing, and the flat functions that choose a configuration, describe its columns,
/// give an entry's column texts and list the categories a location offers for an object type.
///
/// The functions take the `uniAppInfo` of the directory's location (made by `uni_is_unilocation`);
/// a null info gives 0. A parameter named ignored is not read: callers pass their own context there
/// (a pointer, or 0). Nothing in this library implements a detail configuration: a location
/// answers none by default, and every function then answers 0 or nothing.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/unifiles/unilocation.h"

#include <vector>

struct uniAppInfo;
struct uniDirHandle;

/// One column of a detail configuration, implemented by an outside driver.
class VB_API uniDetailColumn {
public:
    virtual ~uniDetailColumn();
    /// The column's name.
    virtual btkString GetName() = 0;
    /// The column's label as shown.
    virtual btkWString GetLabel() = 0;
    /// The first integer property (given out by `uni_dir_get_column_info` as its b).
    virtual int GetFirst() = 0;
    /// The second integer property (given out by `uni_dir_get_column_info` as its a).
    virtual int GetSecond() = 0;
};

/// A set of listing columns a location offers, implemented by an outside driver; a location hands
/// out an array of pointers to them through `unilocation::DirGetDetailConfigs`.
class VB_API uniDetailConfig {
public:
    virtual ~uniDetailConfig();
    /// The configuration's name, by which `unilocation::DirSetSelectedDetailConfig` selects it.
    virtual btkString GetName() = 0;
    /// The configuration's label as shown.
    virtual btkWString GetLabel() = 0;
    /// The columns, as an array of `uniDetailColumn` pointers (owned by the configuration).
    virtual uniPtrArray* GetColumns() = 0;
    /// The number of columns.
    virtual int GetColumnCount() = 0;
};

/// Detail-column state a caller keeps for one listing: made on first use by
/// `uni_dir_has_detail_configs` or `uni_dir_num_detail_columns`, freed by `uni_dir_free_entry_info`.
/// A listing's `GetEntryDetail` receives it.
class VB_API uniDetailConfigState {
public:
    /// The texts of one column, which `uni_dir_get_column_info` points into.
    struct Column {
        btkString name;
        btkWString label;
    };

    uniDetailConfigState() = default;
    /// Deletes the listing when the state owns it; a listing it does not own forgets the state.
    ~uniDetailConfigState();
    uniDetailConfigState(const uniDetailConfigState&) = delete;
    uniDetailConfigState& operator=(const uniDetailConfigState&) = delete;

    /// Makes handle (null: none) the state's listing, owned or not. The previous listing is deleted
    /// when the state owned it and otherwise forgets the state.
    void SetListing(uniDirHandle* handle, bool owns);
    /// Lets go of handle when it is the state's listing, without deleting it (its owner closes it).
    void Forget(const uniDirHandle* handle);

    /// One text pair per column of the selected configuration.
    std::vector<Column> columns;
    int columnCount = 0;
    /// The last column text `uni_dir_get_entry_info` gave out.
    btkWString value;
    /// The listing whose entries the column texts describe, or null.
    uniDirHandle* listing = nullptr;
    /// The state deletes the listing (one it made itself).
    bool ownsListing = false;
    /// The listing flags the state's listing was opened with.
    int flags = 0;
};

VB_BEGIN_C
/// Stores whether the location allows other display modes in allowed and whether it has detail
/// configurations in hasConfigs (each when given). 1.
VB_API int uni_dir_allowed_disp_modes(uniAppInfo* info, int* hasConfigs, int* allowed);
/// Makes the state when *state is null; 1 when the location has detail configurations. 0 for a
/// null state pointer.
VB_API int uni_dir_has_detail_configs(uniAppInfo* info, uniDetailConfigState** state);
/// The number of the location's detail configurations; 0 when it has none.
VB_API int uni_dir_get_num_detail_configs(uniAppInfo* info);
/// Stores the index of the selected configuration in index (when given); 0 when none is selected.
VB_API int uni_dir_get_selected_detail_config(uniAppInfo* info, void* ignored, int* index);
/// Selects the configuration named name; 0 when the location has none of that name.
VB_API int uni_dir_set_selected_detail_config(uniAppInfo* info, void* ignored, const char* name);
/// Copies the name and label of configuration index into name and label (buffers of `kUniTextRoom`
/// units; each when given). 0 when there is no such configuration or a text does not fit, with that
/// buffer emptied.
VB_API int uni_dir_get_detail_config(uniAppInfo* info, void* ignored, int index, char* name, wchar_t* label);
/// Makes the state when needed and gives it one empty text pair per column of the selected
/// configuration; the number of columns, 0 without a configuration or a selection. A state without
/// a listing then owns the one `uni_dir_get_entry_info` makes.
VB_API int uni_dir_num_detail_columns(uniAppInfo* info, uniDetailConfigState** state);
/// Describes a column of the selected configuration: name and label (each when given) point into
/// the state's text pair of the column (valid until the state is freed or the column described
/// again); b receives the column's first integer property and a its second. 0 when the state has no
/// such column.
VB_API int uni_dir_get_column_info(uniAppInfo* info, uniDetailConfigState* state, int column, int* a,
                                   const char** name, const wchar_t** label, int* b);
/// The text of a column for an entry of the directory dirPath: without a listing the state lists the
/// directory first (every name, owned by the state). When the entry's name (the last component of
/// entryPath) is among the names listed, the listing gives the text; value points to it in the state.
/// 0 when the directory cannot be listed, the entry is not in the listing, or the listing gives no
/// text.
VB_API int uni_dir_get_entry_info(uniAppInfo* info, uniDetailConfigState* state, const char* dirPath,
                                  const char* entryPath, int ignored, int column, int ignored2,
                                  const wchar_t** value);
/// Frees the state, its texts and the listing it owns, and sets *state null (info is not read). 1.
VB_API int uni_dir_free_entry_info(uniAppInfo* info, uniDetailConfigState** state);
/// Lists the categories the location offers for an object type (a, b, c and d passed through; c as
/// a yes-or-no) into a new list kept in info, replacing one kept before; their number. 0, with no
/// list kept, when the location gives none or no location takes the path.
VB_API int uni_dir_alloc_categories_for_type(uniAppInfo* info, const char* path, int a, int b, int c, int d);
/// Copies category index of info's list into out (`kUniTextRoom` wide units). 0 when there is no
/// such category or it does not fit, with out emptied.
VB_API int uni_dir_get_category_for_type(uniAppInfo* info, int index, wchar_t* out);
/// Frees info's list of categories. 1.
VB_API int uni_dir_release_categories_for_type(uniAppInfo* info);
VB_END_C
