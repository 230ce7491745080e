// The UniFilesystem methods (type 2) that serve a host's file dialogs and its data-management
// locations: top-level folders and shortcuts of an open box, user-interface texts, categories,
// library search, transactions with their hint rows, tags, neutral data, subclasses, detail
// columns, properties, content names and content hints.
//
// The open box is the host's dialog handle, passed through as it is; what it wants is asked of the
// host's late-bound functions, which this library does not bind itself.
#include "fileaccess/ofauni_hooks.h"
#include "fileaccess/ofauni_internal.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/xar.h"
#include "vbase/toolkit/xar_str.h"

#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

namespace {

// ---- the host's open-box queries --------------------------------------------------------------------------

using OpenBoxQuery = intptr_t (*)(void* box);

struct OpenBoxFlag {
    const char* name;
    int bit;
};

constexpr OpenBoxFlag kOpenBoxFlags[] = {
    {"OpenBoxIsForWriting", 1}, {"OpenBoxIsForDirSelection", 2}, {"OpenBoxIsForBackup", 4},
    {"OpenBoxIsSaveAs", 8},     {"OpenBoxWantsDiskOnly", 32},    {"OpenBoxDoesNotWantFrostwick", 64},
};
constexpr int kFlagCount = int(sizeof kOpenBoxFlags / sizeof kOpenBoxFlags[0]);
constexpr int kDiskOnly = 32;

// The queries as looked up once: null where the host binds none.
struct HostQueries {
    bool lookedUp;
    OpenBoxQuery flags[kFlagCount];
    OpenBoxQuery outputType;
};
HostQueries g_queries; // zero: nothing looked up yet

OpenBoxQuery bound(const char* name) {
    if (!orv_is_bound(name)) return nullptr;
    return reinterpret_cast<OpenBoxQuery>(reinterpret_cast<void (*)(void)>(orv_call(name)));
}

const HostQueries& queries() {
    if (!g_queries.lookedUp) {
        for (int i = 0; i < kFlagCount; ++i)
            g_queries.flags[i] = bound(kOpenBoxFlags[i].name);
        g_queries.outputType = bound("OpenBoxGetOutputType");
        g_queries.lookedUp = true;
    }
    return g_queries;
}

// ---- texts handed out
// ---------------------------------------------------------------------------------------

// A memory-manager copy of a text, as the layer's text arrays hold them.
char* duplicate(const char* text) {
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(memmgr_getmem(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Appends a copy of a text to a text array (the address of a `char**` extensible array).
void appendCopy(void* array, const char* text) {
    char* copy = duplicate(text);
    if (copy) xar_alloc_or_append(array, 1, int(sizeof(char*)), 10, &copy);
}

// Copies a text of the uniform layer, converted back, into a caller's buffer of OFA_MAX_NAME bytes:
// 0, 11 when it does not convert, 1 when it does not fit.
int copyBack(char* out, const char* text) {
    UnifsText back;
    if (!back.FromLocale(text)) {
        if (out) out[0] = '\0';
        return 11;
    }
    return unifs_copy_out(out, back) ? 0 : 1;
}

// ---- transaction hint rows --------------------------------------------------------------------------------

// The rows of a transaction as the uniform layer takes them, with the texts they point to.
class HintRows {
public:
    /// Converts the file-access side's rows: 0; 9 for a negative count or missing rows; 11 when a
    /// record's name cannot be had.
    int Convert(int count, const uniTxnHint* rows) {
        if (count < 0 || (count > 0 && !rows)) return 9;
        for (int i = 0; i < count; ++i) {
            uniTxnHint row = rows[i];
            switch (row.kind) {
            case 0:
                row.value = uni_convert_open_mode(int(row.value));
                break;
            case 1:
                if (row.value) row.value = Keep(reinterpret_cast<const char*>(row.value));
                break;
            case 2:
            case 7:
            case 8:
                if (int status = NameOf(row)) return status;
                if (row.kind != 2) row.second = ofa_to_uni_retrmode(row.second);
                break;
            case 3:
            case 4:
            case 5:
                break;
            case 6:
                row.value = ofa_to_uni_retrmode(int(row.value));
                if (row.value == 0) continue;
                break;
            default:
                continue; // a kind the uniform layer does not know
            }
            rows_.push_back(row);
        }
        return 0;
    }
    int Count() const { return int(rows_.size()); }
    uniTxnHint* Rows() { return rows_.empty() ? nullptr : rows_.data(); }

private:
    intptr_t Keep(const char* text) {
        texts_.emplace_back(text);
        return reinterpret_cast<intptr_t>(texts_.back().c_str());
    }
    // The row's record becomes its full name in the locale's form.
    int NameOf(uniTxnHint& row) {
        auto* record = reinterpret_cast<Ofa_file*>(row.value);
        UnifsText path;
        if (!ofa_valid(record) || unifs_name(record, OFA_SEL_ALL, path) != 0) return 11;
        row.value = Keep(path.Get());
        return 0;
    }

    std::vector<uniTxnHint> rows_;
    std::deque<std::string> texts_; // a deque keeps the texts where they are while it grows
};

// Runs a transaction call of the uniform layer on the record's location with its converted rows.
template <typename Call> int32_t withRows(Ofa_file* f, int32_t count, void* rowsArg, Call call) {
    UnifsText location;
    if (int status = unifs_location(f, location)) return status;
    HintRows rows;
    if (int status = rows.Convert(count, static_cast<const uniTxnHint*>(rowsArg))) return status;
    return call(location.Get(), rows.Count(), rows.Rows()) ? 0 : 1;
}

int32_t openTransaction(Ofa_file* f, int32_t count, void* rows) {
    return withRows(f, count, rows, uni_open_txn);
}

int32_t addTransactionHints(Ofa_file* f, int32_t count, void* rows) {
    return withRows(f, count, rows, uni_add_txn_hints);
}

int32_t testTransaction(Ofa_file* f, int32_t count, void* rows, void* msgCount, void* messages) {
    return withRows(f, count, rows, [&](const char* location, int n, uniTxnHint* converted) {
        return uni_test_txn(location, n, converted, static_cast<int*>(msgCount),
                            static_cast<uniTxnMessage***>(messages));
    });
}

// 17 when a commit fails, 1 when an abandon does.
int32_t closeTransaction(Ofa_file* f, int32_t commit, void* msgCount, void* messages) {
    UnifsText location;
    if (int status = unifs_location(f, location)) return status;
    if (uni_close_txn(location.Get(), commit, static_cast<int*>(msgCount),
                      static_cast<uniTxnMessage***>(messages)))
        return 0;
    return commit ? 17 : 1;
}

// The owner becomes a directory record of the location that runs the record's transactions.
int32_t transactionOwner(Ofa_file* f, Ofa_file* owner) {
    UnifsText location;
    if (int status = unifs_location(f, location)) return status;
    char url[kUniTextRoom];
    if (!uni_get_transaction_owner(location.Get(), url)) return 3;
    UnifsText back;
    if (!back.FromLocale(url)) return 11;
    if (int status = ofa_recycle_orv_file(&owner)) return status;
    if (int status = ofa_reclaim_location(owner, back.Get(), UniFilesystem)) return status;
    return ofa_set_obj_type_lower(owner, OFA_TYPE_DIRECTORY);
}

// The kinds of the uniform layer's messages, as the file-access layer numbers them.
int32_t messageInfo(void* message, void* kindOut, void* first, void* second) {
    static const int kKinds[] = {0, 1, 2, 3, 3, 4};
    int kind = 0;
    if (!uni_txnmsg_getinfo(static_cast<uniTxnMessage*>(message), &kind, static_cast<int*>(first),
                            static_cast<int*>(second)))
        return 1;
    if (kindOut) *static_cast<int*>(kindOut) = kind >= 0 && kind <= 5 ? kKinds[kind] : -1;
    return 0;
}

int32_t messageFree(void* message) {
    return uni_txnmsg_free(static_cast<uniTxnMessage**>(message)) ? 0 : 1;
}

// ---- folders and texts of the host's dialogs --------------------------------------------------------------

// Appends a directory record for each root of a listing of the uniform layer's roots; those of the
// second kind carry the UniFilesystem mark.
void addRoots(uniDirHandle* roots, void* records, bool mark) {
    if (!roots) return;
    char root[kUniTextRoom];
    while (uni_dir_read_next(roots, root, nullptr, 0)) {
        UnifsText back;
        Ofa_file* record = nullptr;
        if (!back.FromLocale(root) || ofa_alloc_orv_file(&record) != 0) continue;
        if (ofa_reclaim_location(record, back.Get(), UniFilesystem) != 0 ||
            ofa_set_obj_type_lower(record, OFA_TYPE_DIRECTORY) != 0) {
            ofa_free_orv_file(&record);
            continue;
        }
        if (mark) ofa_set_uni_mark(record, 1);
        xar_alloc_or_append(records, 1, int(sizeof(Ofa_file*)), 10, &record);
    }
    uni_dir_close(nullptr, roots);
}

// records: the address of the caller's `Ofa_file**` extensible array.
int32_t topLevelFolders(void* records, void* box) {
    int flags = unifs_open_box_flags(box);
    if (flags & kDiskOnly) return 0;
    addRoots(uni_dir_open_roots(flags, 1), records, false);
    if (box) addRoots(uni_dir_open_roots(flags, 2), records, true);
    return 0;
}

// The user-interface text of a directory that is a root of its location: text out (OFA_MAX_NAME
// bytes), the wide text and the kind (kUniTextRoom units each); the last argument is not read. 2
// when the directory is no root.
int32_t uiInfo(Ofa_file*, Ofa_file* f, void* textOut, void* wideOut, void* kindOut, void*) {
    if (!ofa_is_dir(f)) return 1;
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    char url[kUniTextRoom];
    int isRoot = 0;
    if (!uni_UI_info(path.Get(), url, static_cast<wchar_t*>(wideOut), static_cast<char*>(kindOut), &isRoot))
        return 1;
    if (!isRoot) return 2;
    return copyBack(static_cast<char*>(textOut), url);
}

// names, texts and locations: the addresses of three `char**` extensible arrays, which gain one
// entry per shortcut. 0 when at least one came.
int32_t browserShortcuts(void* box, void* names, void* texts, void* locations) {
    int flags = unifs_open_box_flags(box);
    if (flags & kDiskOnly) return 1;
    char** lists[3] = {nullptr, nullptr, nullptr};
    int count = uni_browser_shortcuts(flags, &lists[0], &lists[1], &lists[2]);
    void* outs[3] = {names, texts, locations};
    int added = 0;
    for (int i = 0; i < count; ++i) {
        UnifsText back[3];
        if (!back[0].FromLocale(lists[0][i]) || !back[1].FromLocale(lists[1][i]) ||
            !back[2].FromLocale(lists[2][i]))
            continue;
        for (int k = 0; k < 3; ++k)
            if (outs[k]) appendCopy(outs[k], back[k].Get());
        ++added;
    }
    return added > 0 ? 0 : 1;
}

int32_t topParentName(Ofa_file* f, void* out) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    char root[kUniTextRoom];
    if (!uni_root_dir_name(path.Get(), root)) return 1;
    return copyBack(static_cast<char*>(out), root);
}

// categories: the address of a `wchar_t**` extensible array, replaced by copies of the location's
// categories for the object type (a, b, c; extra is passed as a number).
int32_t categoriesForType(Ofa_file* f, int32_t a, int32_t b, int32_t c, void* categories, void* extra) {
    uniAppInfo* handle = unifs_get_uni_handle(f, 0);
    if (!handle) return 1;
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    int n = uni_dir_alloc_categories_for_type(handle, path.Get(), a, b, c,
                                              int(reinterpret_cast<intptr_t>(extra)));
    if (n <= 0) return 1;
    std::vector<std::wstring> texts;
    wchar_t text[kUniTextRoom];
    for (int i = 0; i < n; ++i)
        if (uni_dir_get_category_for_type(handle, i, text)) texts.emplace_back(text);
    uni_dir_release_categories_for_type(handle);
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& t : texts)
        pointers.push_back(t.c_str());
    if (categories) xar_wstr_copy(pointers.data(), int(pointers.size()), static_cast<wchar_t***>(categories));
    return 0;
}

// Finds the target's file below the location; the target is named with what was found and keeps its
// object type. 2 when nothing is found.
int32_t librarySearch(Ofa_file* location, void* targetArg, void* filterArg) {
    auto* target = static_cast<Ofa_file*>(targetArg);
    if (!ofa_valid(target)) return 11;
    UnifsText where, name, filter;
    if (int status = unifs_name(location, OFA_SEL_ALL, where)) return status;
    if (int status = unifs_name(target, OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_LABEL, name)) return status;
    const auto* wide = static_cast<const wchar_t*>(filterArg);
    std::vector<char> multibyte(wide ? std::wcslen(wide) * 4 + 1 : 1, '\0');
    if (wide) btkWideToMB(multibyte.data(), wide);
    if (!filter.ToLocale(multibyte.data())) return 11;
    char found[kUniTextRoom];
    if (!uni_lib_search(where.Get(), name.Get(), filter.Get(), found)) return 2;
    UnifsText back;
    if (!back.FromLocale(found)) return 11;
    const int16_t type = target->obj_type;
    int status = ofa_set_name(target, back.Get());
    if (status == 0) target->obj_type = type;
    return status;
}

// ---- tags, neutral data, subclasses ----------------------------------------------------------------------

// 128 or 64 as the location treats the tag (argument: its wide name); 0 otherwise.
int32_t tagControl(Ofa_file* f, int32_t, void* tag) {
    UnifsText path;
    if (unifs_name(f, OFA_SEL_ALL, path) != 0) return 0;
    int answer = uni_ugctag_control(path.Get(), static_cast<const wchar_t*>(tag));
    return answer == 1 ? 128 : answer == 2 ? 64 : 0;
}

int32_t tagHint(Ofa_file* f, int32_t count, void* tags) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    return uni_ugctag_hint(path.Get(), count, static_cast<const wchar_t* const*>(tags)) ? 0 : 1;
}

// items: count pointer-width words; the answer's count and items go to the two outputs.
int32_t getNeutralData(Ofa_file* f, int32_t count, void* items, void* outCount, void* outItems) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    return uni_get_neutral_data(path.Get(), count, static_cast<void* const*>(items),
                                static_cast<int*>(outCount), static_cast<void***>(outItems))
               ? 0
               : 1;
}

int32_t putNeutralData(Ofa_file* f, int32_t count, void* items) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    return uni_put_neutral_data(path.Get(), count, static_cast<void* const*>(items)) ? 0 : 1;
}

// The model-file subtype number of the file's subclass, -1 for a subclass that is none.
int32_t subclassCheck(Ofa_file* f, void* subtypeOut) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    char subclass[kUniTextRoom];
    if (!uni_get_subclass(path.Get(), subclass)) return 1;
    UnifsText back;
    if (!back.FromLocale(subclass)) return 11;
    if (subtypeOut) *static_cast<int*>(subtypeOut) = unifs_subtype_of(back.Get());
    return 0;
}

// ---- detail columns -------------------------------------------------------------------------------------
// These use only the handle the record holds already.

uniAppInfo* held(Ofa_file* f) {
    return unifs_get_uni_handle(f, 0);
}

int32_t allowedDisplayModes(Ofa_file* f, void* hasConfigs, void* allowed) {
    uniAppInfo* handle = held(f);
    if (!handle) return 1;
    return uni_dir_allowed_disp_modes(handle, static_cast<int*>(hasConfigs), static_cast<int*>(allowed)) ? 0
                                                                                                         : 1;
}

// 1 when the location has detail configurations (the state is made in *state when null).
int32_t hasDetailConfigs(Ofa_file* f, void*, void* state) {
    uniAppInfo* handle = held(f);
    if (!handle) return 0;
    return uni_dir_has_detail_configs(handle, static_cast<uniDetailConfigState**>(state));
}

// names and texts: the addresses of a `char**` and a `wchar_t**` extensible array, replaced by the
// configurations' names and labels; selected receives the selected one's index.
int32_t getDetailConfigs(Ofa_file* f, void* names, void* texts, void* selected, void* dirArg) {
    uniAppInfo* handle = held(f);
    if (!handle) return 1;
    int n = uni_dir_get_num_detail_configs(handle);
    if (n <= 0) return 1;
    std::vector<std::string> nameTexts;
    std::vector<std::wstring> labels;
    char name[kUniTextRoom];
    wchar_t label[kUniTextRoom];
    for (int i = 0; i < n; ++i) {
        UnifsText back;
        if (!uni_dir_get_detail_config(handle, dirArg, i, name, label) || !back.FromLocale(name)) return 1;
        nameTexts.emplace_back(back.Get());
        labels.emplace_back(label);
    }
    std::vector<const char*> namePointers;
    std::vector<const wchar_t*> labelPointers;
    for (int i = 0; i < n; ++i) {
        namePointers.push_back(nameTexts[size_t(i)].c_str());
        labelPointers.push_back(labels[size_t(i)].c_str());
    }
    if (names) xar_str_copy(namePointers.data(), n, static_cast<char***>(names));
    if (texts) xar_wstr_copy(labelPointers.data(), n, static_cast<wchar_t***>(texts));
    int index = -1;
    uni_dir_get_selected_detail_config(handle, dirArg, &index);
    if (selected) *static_cast<int*>(selected) = index;
    return 0;
}

int32_t setDetailConfig(Ofa_file* f, void* name, void* dirArg) {
    uniAppInfo* handle = held(f);
    if (!handle) return 1;
    UnifsText converted;
    if (!converted.ToLocale(static_cast<const char*>(name))) return 11;
    return uni_dir_set_selected_detail_config(handle, dirArg, converted.Get()) ? 0 : 1;
}

int32_t freeDetailConfigData(void*) {
    return 0;
}

int32_t numDetailColumns(Ofa_file* f, void* state) {
    uniAppInfo* handle = held(f);
    if (!handle) return 0;
    return uni_dir_num_detail_columns(handle, static_cast<uniDetailConfigState**>(state));
}

int32_t columnInfo(Ofa_file* f, void* state, int32_t column, void* a, void* name, void* label, void* b) {
    uniAppInfo* handle = held(f);
    if (!handle) return 1;
    return uni_dir_get_column_info(handle, static_cast<uniDetailConfigState*>(state), column,
                                   static_cast<int*>(a), static_cast<const char**>(name),
                                   static_cast<const wchar_t**>(label), static_cast<int*>(b))
               ? 0
               : 1;
}

// The text of a column for an entry of the directory (n1 and n3 are passed through, n2 is the
// column); state is the caller's detail state, value receives the text.
int32_t entryInfo(Ofa_file* directory, void**, Ofa_file* entry, int32_t n1, int32_t column, int32_t n3,
                  void* state, void* value) {
    uniAppInfo* handle = held(directory);
    if (!handle) return 1;
    UnifsText dirPath, entryPath;
    if (int status = unifs_name(directory, OFA_SEL_ALL, dirPath)) return status;
    if (int status = unifs_name(entry, OFA_SEL_ALL, entryPath)) return status;
    return uni_dir_get_entry_info(handle, static_cast<uniDetailConfigState*>(state), dirPath.Get(),
                                  entryPath.Get(), n1, column, n3, static_cast<const wchar_t**>(value))
               ? 0
               : 1;
}

// Frees the caller's detail state (the address of its variable, which is cleared); the answer is 1
// when the record holds no handle, though the state is freed all the same.
int32_t releaseEntryInfo(Ofa_file* f, void* state) {
    uniAppInfo* handle = held(f);
    uni_dir_free_entry_info(handle, static_cast<uniDetailConfigState**>(state));
    return handle ? 0 : 1;
}

// ---- properties and content ----------------------------------------------------------------------------

// 0 with a text, -1 when the location gives an empty one, 1 when it gives none.
int32_t propertiesURL(Ofa_file* f, void* out) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    char url[kUniTextRoom];
    if (!uni_get_properties_url(path.Get(), url)) return 1;
    if (int status = copyBack(static_cast<char*>(out), url)) return status;
    return out && static_cast<char*>(out)[0] ? 0 : -1;
}

// (content name, message 1, message 2, flag) as the uniform layer takes them, and the open box
// whose output type goes with them.
int32_t secondContentMessage(Ofa_file* f, void* name, void* msg1, void* msg2, void* flag, void* box) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    return uni_get_2nd_content_msg(path.Get(), static_cast<const wchar_t*>(name), static_cast<wchar_t*>(msg1),
                                   static_cast<wchar_t*>(msg2), static_cast<int*>(flag),
                                   unifs_open_box_output_type(box))
               ? 0
               : 1;
}

// names, values, count and a fourth output as the uniform layer fills them; count is -1 on failure.
int32_t contentNames(Ofa_file* f, void* names, void* values, void* count, void* fourth) {
    UnifsText path;
    int status = unifs_name(f, OFA_SEL_ALL, path);
    if (status == 0 &&
        uni_get_content_names(path.Get(), static_cast<char***>(names), static_cast<int**>(values),
                              static_cast<int*>(count), static_cast<int*>(fourth)))
        return 0;
    if (count) *static_cast<int*>(count) = -1;
    return status != 0 ? status : 1;
}

// The name the content hints of a record go by: its full name where the location numbers versions
// itself (versioning bit 2), else its location, name and extension, with the label where the
// location keeps labels (bits 4 and 1).
int hintName(Ofa_file* f, UnifsText& out) {
    int versioning = ofaloc_call_F(f, OfaLocGetVersioning);
    if (versioning < 0) versioning = 0;
    int select = OFA_SEL_ALL;
    if (!(versioning & 2)) {
        select = OFA_SEL_HOST | OFA_SEL_DEVICE | OFA_SEL_PATH | OFA_SEL_NAME | OFA_SEL_EXT;
        if ((versioning & 4) && (versioning & 1)) select |= OFA_SEL_LABEL;
    }
    return unifs_name(f, select, out);
}

int32_t setContentHints(Ofa_file* f) {
    const wchar_t* model = nullptr;
    const wchar_t* category = nullptr;
    int dependency = 0, flags = 0;
    if (int status = ofa_get_content_hints(f, &model, &dependency, &flags, &category)) return status;
    UnifsText name;
    if (int status = hintName(f, name)) return status;
    return uni_set_content_hints(name.Get(), model, unifs_dependency_code(dependency),
                                 ofa_to_uni_retrmode(flags), category)
               ? 0
               : 1;
}

// Tells the location that a record with content hints goes (its hints are released); 1 for a
// record without hints.
int32_t freeRecord(Ofa_file* f) {
    int has = 0;
    if (ofa_has_content_hints(f, &has) != 0 || !has) return 1;
    UnifsText name;
    if (int status = hintName(f, name)) return status;
    return uni_release_content_hints(name.Get()) ? 0 : 1;
}

} // namespace

int unifs_open_box_flags(void* box) {
    if (!box) return 0;
    const HostQueries& q = queries();
    int flags = 0;
    for (int i = 0; i < kFlagCount; ++i)
        if (q.flags[i] && q.flags[i](box) != 0) flags |= kOpenBoxFlags[i].bit;
    if ((flags & 1) && !(flags & (4 | 8))) flags |= 16;
    return flags;
}

int unifs_open_box_output_type(void* box) {
    const HostQueries& q = queries();
    return q.outputType ? int(q.outputType(box)) : -1;
}

void unifs_forget_host_functions() {
    g_queries = HostQueries{};
}

void unifs_register_browsing(int t) {
    ofa_loc_register(t, OfaTopLevelFolders, PLM_CALL_PP, &topLevelFolders);
    ofa_loc_register(t, OfaGetUIInfo, PLM_CALL_FFPPPP, &uiInfo);
    ofa_loc_register(t, OfaGetBrowserShortcuts, PLM_CALL_PPPP, &browserShortcuts);
    ofa_loc_register(t, OfaTopParentName, PLM_CALL_FP, &topParentName);
    ofa_loc_register(t, OfaDirGetCategoriesForType, PLM_CALL_FIIIPP, &categoriesForType);
    ofa_loc_register(t, OfaLibrarySearch, PLM_CALL_FPP, &librarySearch);
    ofa_loc_register(t, OfaOpenTransaction, PLM_CALL_FIP, &openTransaction);
    ofa_loc_register(t, OfaAddTransactionHints, PLM_CALL_FIP, &addTransactionHints);
    ofa_loc_register(t, OfaTestTransaction, PLM_CALL_FIPPP, &testTransaction);
    ofa_loc_register(t, OfaCloseTransaction, PLM_CALL_FIPP, &closeTransaction);
    ofa_loc_register(t, OfaGetTransactionOwner, PLM_CALL_FF, &transactionOwner);
    ofa_loc_register(t, OfaTxnMsgGetInfo, PLM_CALL_PPPP, &messageInfo);
    ofa_loc_register(t, OfaTxnMsgFree, PLM_CALL_P, &messageFree);
    ofa_loc_register(t, OfaLocUGCTagControl, PLM_CALL_FIP, &tagControl);
    ofa_loc_register(t, OfaLocUgcTagHint, PLM_CALL_FIP, &tagHint);
    ofa_loc_register(t, OfaGetNeutralData, PLM_CALL_FIPPP, &getNeutralData);
    ofa_loc_register(t, OfaPutNeutralData, PLM_CALL_FIP, &putNeutralData);
    ofa_loc_register(t, OfaQuickSubclassCheck, PLM_CALL_FP, &subclassCheck);
    ofa_loc_register(t, OfaDirAllowedDispModes, PLM_CALL_FPP, &allowedDisplayModes);
    ofa_loc_register(t, OfaDirHasDetailConfigs, PLM_CALL_FPP, &hasDetailConfigs);
    ofa_loc_register(t, OfaDirGetDetailConfigs, PLM_CALL_FPPPP, &getDetailConfigs);
    ofa_loc_register(t, OfaDirSetDetailConfig, PLM_CALL_FPP, &setDetailConfig);
    ofa_loc_register(t, OfaDirFreeDetailConfigData, PLM_CALL_P, &freeDetailConfigData);
    ofa_loc_register(t, OfaDirNumDetailColumns, PLM_CALL_FP, &numDetailColumns);
    ofa_loc_register(t, OfaDirGetColumnInfo, PLM_CALL_FPIPPPP, &columnInfo);
    ofa_loc_register(t, OfaDirGetEntryInfo, PLM_CALL_FLFIIIPP, &entryInfo);
    ofa_loc_register(t, OfaDirRlsEntryInfo, PLM_CALL_FP, &releaseEntryInfo);
    ofa_loc_register(t, OfaGetPropertiesURL, PLM_CALL_FP, &propertiesURL);
    ofa_loc_register(t, OfaGet2ndContentMsg, PLM_CALL_FPPPPP, &secondContentMessage);
    ofa_loc_register(t, OfaGetContentNames, PLM_CALL_FPPPP, &contentNames);
    ofa_loc_register(t, OfaSetContentHints, PLM_CALL_F, &setContentHints);
    ofa_loc_register(t, OfaFree, PLM_CALL_F, &freeRecord);
}
