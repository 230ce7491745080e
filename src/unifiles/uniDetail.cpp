// Detail listings through the flat interface: configurations, columns, entry texts and categories.
#include "vbase/unifiles/uniDetail.h"
#include "unifiles/uni_internal.h"

#include <algorithm>
#include <cstring>

using namespace uniapi;

namespace {

// Answers C callers asking for a location's detail columns, entry texts and categories. Calls find
// the location through the uniAppInfo and return 0 when there is none. The column calls share a
// uniDetailConfigState held by the caller: uni_dir_num_detail_columns must size it before
// uni_dir_get_column_info, uni_dir_get_entry_info lists the directory into it on first use, and
// uni_dir_free_entry_info ends it. The category list lives in the uniAppInfo itself, from a
// successful alloc call until the release call or the next alloc.
unilocation* LocationOf(const uniAppInfo* info) {
    return info ? info->location : nullptr;
}

// Element i of a location's pointer array as T*, or null when i is outside it.
template <class T> T* Element(const uniPtrArray* array, int i) {
    if (!array || i < 0 || static_cast<uint32_t>(i) >= array->Count()) return nullptr;
    return reinterpret_cast<T*>(array->At(static_cast<uint32_t>(i)));
}

// The configuration the location has selected, or null without configurations or a selection.
uniDetailConfig* SelectedConfig(unilocation* location) {
    // A selection of -1, meaning none, fails the range check in Element and so comes back as null
    // without a test of its own.
    return Element<uniDetailConfig>(location->DirGetDetailConfigs(), location->DirGetSelectedDetailConfig());
}

// The number of columns a configuration lists: its count, bounded by the columns it holds.
int ColumnCount(uniDetailConfig* config) {
    if (!config) return 0;
    uniPtrArray* columns = config->GetColumns();
    if (!columns) return 0;
    int n = config->GetColumnCount();
    // Clamping in 64 bits keeps a negative count from turning into a large unsigned one. With 3
    // columns held, a count of 5 gives 3 and a count of -1 gives 0.
    return static_cast<int>(std::clamp<int64_t>(n, 0, columns->Count()));
}

// The state a caller holds, made when it holds none; null for a null holder.
uniDetailConfigState* StateOf(uniDetailConfigState** holder) {
    if (!holder) return nullptr;
    // The new state belongs to the caller, who gives it back through uni_dir_free_entry_info.
    if (!*holder) *holder = new uniDetailConfigState;
    return *holder;
}

// Lists the directory for the state: every name, read at once and recorded with its index, in a
// handle the state owns.
void ListForState(unilocation* location, uniDetailConfigState* state, const char* dirPath) {
    btkString rest;
    // A refused path or a failed open leaves the state without a listing, so the next
    // uni_dir_get_entry_info tries again with the path it is given.
    if (!dirPath || !location->Accept(dirPath, rest)) return;
    state->flags = kUniDirDetailFlag;
    uniDirPtr listing(location->OpenDir(rest, "*", kUniDirDetailFlag));
    if (!listing) return;
    auto* h = new uniDirHandle;
    // From here on the directory is reached through h->dir, since the move leaves the local
    // pointer empty.
    h->dir = std::move(listing);
    h->path = dirPath;
    btkString name;
    bool isDir = false;
    // Either a failed read or an empty name ends the listing; what was read up to then is kept.
    while (h->dir->ReadNext(name, isDir, false) && !name.IsEmpty()) {
        h->index += 1;
        h->records.push_back({name, h->index});
    }
    // Ownership of h passes to the state here, and SetListing also sets the handle's pointer back
    // to the state.
    state->SetListing(h, true);
}

// True when the listing handed out an entry of that name; sorts its records by name once.
bool Listed(uniDirHandle* h, const char* name) {
    auto byName = [](const uniDirRecord& a, const uniDirRecord& b) {
        return std::strcmp(a.name.Text(), b.name.Text()) < 0;
    };
    // Sorting moves the records out of reading order, but each keeps its index. Records added
    // after the flag is set would break the binary search below.
    if (!h->sorted) {
        std::sort(h->records.begin(), h->records.end(), byName);
        h->sorted = true;
    }
    // The index 0 in the key plays no part, because byName compares names alone.
    uniDirRecord key{btkString(name), 0};
    return std::binary_search(h->records.begin(), h->records.end(), key, byName);
}

} // namespace

uniDetailColumn::~uniDetailColumn() = default;
uniDetailConfig::~uniDetailConfig() = default;

uniDetailConfigState::~uniDetailConfigState() {
    SetListing(nullptr, false);
}

// Swaps the listing and keeps both directions of the link in step. An owned old listing is
// deleted; a borrowed one lives on and only loses its pointer to this state. Passing the handle
// already held changes nothing but the ownership.
void uniDetailConfigState::SetListing(uniDirHandle* handle, bool owns) {
    if (listing && listing != handle) {
        if (ownsListing)
            delete listing;
        else
            listing->state = nullptr;
    }
    listing = handle;
    ownsListing = handle && owns;
    if (handle) handle->state = this;
}

// Drops the listing without deleting it or writing to it, so it suits a handle that is going away
// on its own. A handle other than the one held is ignored.
void uniDetailConfigState::Forget(const uniDirHandle* handle) {
    if (!handle || listing != handle) return;
    listing = nullptr;
    ownsListing = false;
}

extern "C" int uni_dir_allowed_disp_modes(uniAppInfo* info, int* hasConfigs, int* allowed) {
    unilocation* location = LocationOf(info);
    if (!location) return 0;
    if (allowed) *allowed = location->DirAllowedDispModes() ? 1 : 0;
    if (hasConfigs) *hasConfigs = location->DirGetDetailConfigs() ? 1 : 0;
    return 1;
}

extern "C" int uni_dir_has_detail_configs(uniAppInfo* info, uniDetailConfigState** state) {
    unilocation* location = LocationOf(info);
    // The state is made even when the answer turns out to be no, so the caller may have one to
    // free after a 0.
    if (!location || !StateOf(state)) return 0;
    return location->DirHasDetailConfigs() ? 1 : 0;
}

extern "C" int uni_dir_get_num_detail_configs(uniAppInfo* info) {
    unilocation* location = LocationOf(info);
    if (!location || !location->DirHasDetailConfigs()) return 0;
    return location->DirGetNumDetailConfigs();
}

extern "C" int uni_dir_get_selected_detail_config(uniAppInfo* info, void*, int* index) {
    unilocation* location = LocationOf(info);
    if (!location) return 0;
    int selected = location->DirGetSelectedDetailConfig();
    // The index is written even without a selection; the caller then sees -1 together with the
    // result 0.
    if (index) *index = selected;
    return selected != -1 ? 1 : 0;
}

extern "C" int uni_dir_set_selected_detail_config(uniAppInfo* info, void*, const char* name) {
    unilocation* location = LocationOf(info);
    return location && location->DirSetSelectedDetailConfig(name) ? 1 : 0;
}

extern "C" int uni_dir_get_detail_config(uniAppInfo* info, void*, int index, char* name, wchar_t* label) {
    unilocation* location = LocationOf(info);
    uniDetailConfig* config =
        location ? Element<uniDetailConfig>(location->DirGetDetailConfigs(), index) : nullptr;
    if (!config) {
        Empty(name, label);
        return 0;
    }
    // Both buffers are filled, even after one that failed.
    return CopyOut(name, config->GetName()) & CopyOut(label, config->GetLabel());
}

extern "C" int uni_dir_num_detail_columns(uniAppInfo* info, uniDetailConfigState** state) {
    unilocation* location = LocationOf(info);
    uniDetailConfigState* st = location ? StateOf(state) : nullptr;
    if (!st) return 0;
    int n = ColumnCount(SelectedConfig(location));
    st->columnCount = n;
    // This empties the texts whose pointers uni_dir_get_column_info handed out, so such pointers
    // must not be kept across this call.
    st->columns.assign(static_cast<size_t>(n), {});
    if (!st->listing) st->ownsListing = true;
    return n;
}

extern "C" int uni_dir_get_column_info(uniAppInfo* info, uniDetailConfigState* state, int column, int* a,
                                       const char** name, const wchar_t** label, int* b) {
    unilocation* location = LocationOf(info);
    // The column must lie within the count that the last uni_dir_num_detail_columns stored in this
    // state.
    if (!location || !state || column < 0 || column >= state->columnCount ||
        static_cast<size_t>(column) >= state->columns.size())
        return 0;
    uniDetailConfig* config = SelectedConfig(location);
    // The selection may have changed since the columns were counted, so the column is checked
    // against the present configuration too. A null configuration counts 0 columns and returns
    // here, before it is used.
    if (column >= ColumnCount(config)) return 0;
    auto* c = Element<uniDetailColumn>(config->GetColumns(), column);
    if (!c) return 0;
    uniDetailConfigState::Column& texts = state->columns[static_cast<size_t>(column)];
    // The texts are copied into the state first, so the pointers handed out refer to the state's
    // strings and not to the column's.
    texts.name = c->GetName();
    texts.label = c->GetLabel();
    if (name) *name = texts.name.Text();
    if (label) *label = texts.label.Text();
    if (b) *b = c->GetFirst();
    if (a) *a = c->GetSecond();
    return 1;
}

extern "C" int uni_dir_get_entry_info(uniAppInfo* info, uniDetailConfigState* state, const char* dirPath,
                                      const char* entryPath, int, int column, int, const wchar_t** value) {
    unilocation* location = LocationOf(info);
    if (!location || !state) return 0;
    // dirPath matters only while the state has no listing; later calls keep using the one already
    // made.
    if (!state->listing) ListForState(location, state, dirPath);
    btkString rest;
    if (!state->listing || !entryPath || !location->Accept(entryPath, rest)) return 0;
    std::string entry = rest.Text();
    // Reduces the path to its last component: "docs/a/" becomes the entry "docs/a" and the name
    // "a".
    if (!entry.empty() && entry.back() == '/') entry.pop_back();
    size_t slash = entry.rfind('/');
    std::string entryName = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // Only names that the listing itself produced are looked up further; any other name returns 0.
    if (!Listed(state->listing, entryName.c_str())) return 0;
    // The directory gets the whole entry path, not just the name. The text lands in the state's
    // single value, so the next call on this state replaces what the caller was pointed to.
    if (!state->listing->dir->GetEntryDetail(entry.c_str(), state, column, state->value)) return 0;
    if (value) *value = state->value.Text();
    return 1;
}

extern "C" int uni_dir_free_entry_info(uniAppInfo*, uniDetailConfigState** state) {
    if (!state) return 1;
    // Deleting a null state does nothing, and clearing the holder makes a second call harmless and
    // lets StateOf make a new state later.
    delete *state;
    *state = nullptr;
    return 1;
}

extern "C" int uni_dir_alloc_categories_for_type(uniAppInfo* info, const char* path, int a, int b, int c,
                                                 int d) {
    unilocation* location = LocationOf(info);
    if (!location) return 0;
    // An earlier list is dropped first, even if this call then fails.
    info->categories = std::make_unique<uniCategoryList>();
    btkString rest;
    if (!path || !location->Accept(path, rest) ||
        !location->DirAllocCategoriesForType(rest, a, b, c != 0, *info->categories, d) ||
        info->categories->empty()) {
        // An empty list counts as failure and is removed, so a list that stays in info has at
        // least one category.
        info->categories.reset();
        return 0;
    }
    return static_cast<int>(std::min<size_t>(info->categories->size(), INT32_MAX));
}

extern "C" int uni_dir_get_category_for_type(uniAppInfo* info, int index, wchar_t* out) {
    const uniCategoryList* list = info ? info->categories.get() : nullptr;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) {
        Empty(out);
        return 0;
    }
    return CopyOut(out, (*list)[static_cast<size_t>(index)]);
}

extern "C" int uni_dir_release_categories_for_type(uniAppInfo* info) {
    if (!info) return 0;
    info->categories.reset();
    return 1;
}
