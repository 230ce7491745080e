// Directory listings: opening a directory record (through the hooks and the directory cache),
// reading it entry by entry, and whole listings as arrays of records, filtered, sorted and reduced
// to the latest version of each name.
#include "fileaccess/ofa_dir_internal.h"

#include "fileaccess/ofa_internal.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/fileaccess/obj_type.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/toolkit/btree.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---- the records of a thread's listings -----------------------------------------------------------

// Entry records of the calling thread's listings: kept from one listing to the next, valid until the
// thread lists again.
struct ThreadListing {
    // The first used entries are handed out; those after them are released records waiting to be
    // reused, so a record keeps its address for the life of the thread.
    std::vector<Ofa_file*> blocks; // every record this thread's listings have made
    size_t used = 0;
    // ofa_scandir hands out this vector's own storage, so a caller must neither free it nor keep
    // it past the thread's next listing.
    std::vector<Ofa_file*> array; // the last listing's result
    Ofa_file* scratch = nullptr;  // names parsed by the filter without an entry record

    // Runs at thread exit and frees every record, including those already released for reuse,
    // since releasing keeps the record itself.
    ~ThreadListing() {
        for (Ofa_file*& r : blocks)
            ofa_free_orv_file(&r);
        if (scratch) ofa_free_orv_file(&scratch);
    }

    // Releases the previous listing's entries.
    void reset() {
        for (size_t i = 0; i < used; ++i)
            ofa_release_orv_file(blocks[i]);
        used = 0;
        array.clear();
    }

    // Reuses a released record before allocating. With five blocks after a reset, the first five
    // calls recycle and the sixth allocates. Returns null, with used unchanged, when allocation
    // fails.
    Ofa_file* next() {
        if (used == blocks.size()) {
            Ofa_file* r = nullptr;
            if (ofa_alloc_orv_file(&r) != 0) return nullptr;
            blocks.push_back(r);
        } else {
            ofa_init_record(blocks[used]);
        }
        return blocks[used++];
    }

    // Gives the last block taken back (an entry that was not kept).
    void giveBack() {
        // Undoes only the most recent next(), so it must be called before another record is taken.
        if (used > 0) ofa_release_orv_file(blocks[--used]);
    }
};

thread_local ThreadListing t_listing;

// How many substitute directories openDir is currently nested in on this thread. It stops hooks
// that keep answering with another directory from recursing without end.
thread_local int t_alternateDepth = 0;

// Opens dir in a fixed order: checks, open hooks, cache lookup, the location's own open, then the
// after-open hooks. Returns 0 on success; 11 means not a valid directory record, 3 also covers a
// record that is already open, and 4 means no location text could be made.
int openDir(Ofa_file* dir, const char* subset, int detail, int flags) {
    ofa_ctofa_key();
    if (!ofa_valid(dir) || !ofa_is_dir(dir)) return 11;
    if (ofa_is_on_this_host(dir) == 0 || (dir->flags & OFA_FLAG_OPEN)) return 3;
    if (!ofa_is_absolute(dir)) {
        int status = ofa_make_absolute(dir);
        if (status != 0) return status;
    }
    Ofa_file* alternate = nullptr;
    int answer = ofa_run_open_hooks(6, dir, flags, &alternate);
    if (answer != 0) return answer;
    if (alternate) {
        if (t_alternateDepth >= kOfaMaxAlternateDepth) {
            if (ofa_valid(alternate)) ofa_dispose(&alternate);
            return 3;
        }
        // Nothing between the two counter changes returns early, so the depth is restored whether
        // the nested open succeeds or fails.
        ++t_alternateDepth;
        int status = openDir(alternate, subset, detail, flags);
        --t_alternateDepth;
        if (status != 0) {
            dbg_info_message("ofa_open_dir_subset", "alt_dir failed %d", status);
            ofa_dispose(&alternate);
            return status;
        }
        // For a substitute, stream holds the alternate directory record, not a location's stream;
        // OFA_FLAG_SUBSTITUTE tells the two apart. The cache and the after-open hooks were already
        // dealt with in the nested call, so this path skips them.
        dir->flags |= OFA_FLAG_OPEN | OFA_FLAG_SUBSTITUTE;
        dir->stream = alternate;
        return 0;
    }
    // A non-zero answer drops the subset and the whole directory is opened, so a caller may be
    // given more entries than it asked for.
    if (subset && ofaloc_call_F(dir, OfaDirCanOpenSubset) != 0) subset = nullptr;
    char text[OFA_MAX_NAME];
    if (ofaloc_get_location_string(dir, text, nullptr) != 0) return 4;
    Ofa_file* copy = nullptr;
    {
        thrMutexLocker lock(ofa_module_lock());
        ofa_dir_from_cache(dir, text, &copy, nullptr, 0, 0);
    }
    const bool borrowed = copy != nullptr;
    // A cache hit lends the cached copy's stream to dir. The location's open still runs below,
    // with that stream already in place.
    if (borrowed) {
        dir->flags |= OFA_FLAG_BORROWED;
        dir->stream = copy->stream;
        if (ofa_dir_cache_debug()) dbg_printf("dir_cache> opening %s from cache\n", text);
    } else if (ofa_dir_cache_debug()) {
        dbg_printf("dir_cache> opening %s the hard way %s%s\n", text, subset ? "looking for " : "",
                   subset ? subset : "");
    }
    // The location's detail argument is pointer-wide; the flag travels in it as a number.
    answer = ofaloc_call_FLPPPI(dir, OfaDirOpen, text, const_cast<char*>(subset),
                                reinterpret_cast<void*>(intptr_t(detail)), flags);
    // Answer 19 counts as success as long as a stream exists, and is passed on to the cache.
    // Without a stream, 0 and 19 both turn into failure 1.
    if ((answer != 0 && answer != 19) || !dir->stream) {
        // The stream belongs to the cached copy, so dir just lets go of it, and the copy is no
        // longer marked as lent.
        if (borrowed) {
            dir->stream = nullptr;
            dir->flags &= ~OFA_FLAG_BORROWED;
            copy->flags &= ~OFA_FLAG_LENT;
        }
        return answer != 0 && answer != 19 ? answer : 1;
    }
    dir->flags |= OFA_FLAG_OPEN;
    ofa_update_remote_count(dir, 1);
    // A subset is not the full directory and must not be cached as if it were; a borrowed stream
    // came from the cache already.
    if (!borrowed && !subset) ofa_add_dir_to_cache(dir, text, answer);
    ofa_run_open_hooks(7, dir, flags, nullptr);
    return 0;
}

// ---- names and orders -----------------------------------------------------------------------------

bool lowersNames(const Ofa_file* f) {
    int t = f->obj_type;
    return t != OFA_TYPE_UNKNOWN && t != OFA_TYPE_SPECIAL && !obj_type_keeps_case(t);
}

// The text a sorted listing compares: name '.' extension for a file, the last path segment for a
// directory, lower-cased for kinds that lower-case their names.
int sortName(const Ofa_file* f, char* out) {
    int n = 0;
    // Appends at most up to OFA_MAX_NAME - 1 characters in total, which leaves room for the
    // terminator; longer names are cut and compare by their leading part.
    auto put = [&](const char* s, int len) {
        bool fold = lowersNames(f);
        for (int i = 0; i < len && n < OFA_MAX_NAME - 1; ++i)
            out[n++] = fold ? char(char_to_lower(static_cast<unsigned char>(s[i]))) : s[i];
    };
    if (f->obj_type == OFA_TYPE_DIRECTORY) {
        short s = 0, e = 0;
        ofa_get_base_name_span(f, &s, &e);
        put(f->text + s, e - s);
    } else {
        put(ofa_span_text(f, OFA_SPAN_NAME), ofa_span_len(f, OFA_SPAN_NAME));
        if (ofa_span_len(f, OFA_SPAN_EXT) > 0) {
            put(".", 1);
            put(ofa_span_text(f, OFA_SPAN_EXT), ofa_span_len(f, OFA_SPAN_EXT));
        }
    }
    out[n] = '\0';
    return n;
}

// Without byLength, different labels give -1 whichever way round they are passed. That suits tree
// insertion, where the first argument is the entry already stored, but it is not a consistent
// order for a general sort.
int labelCompare(const Ofa_file* a, const Ofa_file* b, bool byLength) {
    int la = ofa_span_len(a, OFA_SPAN_LABEL), lb = ofa_span_len(b, OFA_SPAN_LABEL);
    // Length first puts label "9" before "10" (1 - 2 = -1), where a bytewise comparison would put
    // "10" first.
    if (byLength && la != lb) return la - lb;
    if (la == lb &&
        std::memcmp(ofa_span_text(a, OFA_SPAN_LABEL), ofa_span_text(b, OFA_SPAN_LABEL), size_t(la)) == 0)
        return 0;
    if (!byLength) return -1; // different labels keep the listing order
    return std::memcmp(ofa_span_text(a, OFA_SPAN_LABEL), ofa_span_text(b, OFA_SPAN_LABEL), size_t(la));
}

// Versions decide only when neither entry has a label. Stored version 3 against new version 5
// gives -2, so the new one goes after it and versions rise. A result of 0 makes the tree refuse
// the new entry.
int versionsCompare(const Ofa_file* a, const Ofa_file* b, bool byLength) {
    int c = ofautl_comp_names(a, b);
    if (c != 0) return c;
    if (ofa_span_len(a, OFA_SPAN_LABEL) == 0 && ofa_span_len(b, OFA_SPAN_LABEL) == 0) {
        c = a->version - b->version;
    } else {
        c = labelCompare(a, b, byLength);
    }
    if (c == 0 && dbg_get_level() != 0) dbg_printf("duplicates in file list!\n");
    return c;
}

int treeAllVersions(uintptr_t a, uintptr_t b) {
    return ofautl_comp_all_versions(reinterpret_cast<const Ofa_file*>(a),
                                    reinterpret_cast<const Ofa_file*>(b));
}
int treeStringVersions(uintptr_t a, uintptr_t b) {
    return ofautl_comp_string_versions(reinterpret_cast<const Ofa_file*>(a),
                                       reinterpret_cast<const Ofa_file*>(b));
}
// Unlike the other two tree orders this one may change the stored entry, hence the non-const cast.
int treeKeepLatest(uintptr_t a, uintptr_t b) {
    return ofautl_comp_keep_latest(reinterpret_cast<Ofa_file*>(a), reinterpret_cast<const Ofa_file*>(b));
}

// Whether a name holds a letter that lower-casing changes.
bool hasUpper(const char* s, int n) {
    for (int i = 0; i < n; ++i) {
        int c = static_cast<unsigned char>(s[i]);
        if (char_to_lower(c) != c) return true;
    }
    return false;
}

// Whether a base name is base<instance>: the '<' among the first 32 characters, the '>' last, at
// most 32 characters between them, no invalid character in either part.
bool genericInstance(const char* s, int n, int& baseLength) {
    // Worked through for "bolt<m6>": n is 8, '<' is at 4, inner is 8 - 4 - 2 = 2, and baseLength
    // becomes 4. "bolt<>" also passes, with inner 0, while "<m6>" fails because its base is empty.
    if (n < 3 || s[n - 1] != '>') return false;
    const char* lt = static_cast<const char*>(std::memchr(s, '<', size_t(n)));
    if (!lt) return false;
    int at = int(lt - s);
    int inner = n - at - 2;
    if (at == 0 || at >= 32 || inner < 0 || inner > 32) return false;
    char part[OFA_MAX_NAME];
    std::memcpy(part, s, size_t(at));
    part[at] = '\0';
    if (name_has_bad_char(part)) return false;
    std::memcpy(part, lt + 1, size_t(inner));
    part[inner] = '\0';
    if (inner > 0 && name_has_bad_char(part)) return false;
    baseLength = at;
    return true;
}

void printList(Ofa_file** records, int n) {
    dbg_printf("\nA list of %d entries from ofa_scandir():\n", n);
    dbg_printf("----------------------------------------\n");
    Ofa_file* cur = ofa_cur_dir_if_made();
    for (int i = 0; i < n; ++i)
        ofa_dump(records[i], cur);
}

} // namespace

// ---- the entry filter -------------------------------------------------------------------------------

int ofa_dir_entry_filter(Ofa_file* entry, int flags, const char* name, int isDirectory,
                         const Ofa_dir_filter* filter) {
    // Directories are decided by the flag alone; neither the version rule nor the patterns apply
    // to them.
    if (isDirectory) return (flags & OFA_SCAN_DIRECTORIES) ? 1 : 0;
    if (!(flags & OFA_SCAN_FILES) || !name) return 0;
    Ofa_file* target = (flags & OFA_LIST_PARSE_INTO_ENTRY) && entry ? entry : nullptr;
    // With no record to fill and no filter to test, the name need not be parsed.
    if (!target && !filter) return 1;
    if (!target) {
        ThreadListing& t = t_listing;
        if (!t.scratch && ofa_alloc_orv_file(&t.scratch) != 0) return 0;
        target = t.scratch;
    }
    if (ofa_parse_PRIVATE_in_ctofa(target, 0, name, 0, (flags & OFA_SCAN_GENERIC) ? 1 : 0,
                                   (flags & OFA_SCAN_NO_CASE) ? 0 : 1, -1) != 0)
        return 0;
    if (!filter) return 1;
    // Mode 0 asks for one exact version; other modes let every version through here, and mode 1 is
    // reduced to the latest by ofa_scandir's tree.
    if (filter->version_mode == 0 && target->version != filter->version) return 0;
    if (filter->count <= 0 || !filter->patterns) return 1;
    bool tryLower = (flags & OFA_SCAN_NO_CASE) || obj_type_keeps_case(target->obj_type);
    char lower[OFA_MAX_NAME * 4];
    bool haveLower = false;
    for (int i = 0; i < filter->count; ++i) {
        // A flagged pattern does not apply to names whose parsed type is OFA_TYPE_SPECIAL; later
        // patterns are still tried.
        if (filter->pattern_flags && filter->pattern_flags[i] && target->obj_type == OFA_TYPE_SPECIAL)
            continue;
        char pattern[32];
        // Copies 31 bytes whatever the pattern's length, so each pattern must sit in at least that
        // much storage. Only its first 31 characters take part in the match.
        std::memcpy(pattern, filter->patterns[i], 31);
        pattern[31] = '\0';
        if (orv_glob_match(pattern, name, 0)) return 1;
        if (!tryLower) continue;
        // The name is lowered once, when a pattern first needs it. A name too long for the buffer
        // is matched only as it was listed.
        if (!haveLower) {
            if (std::strlen(name) >= sizeof lower) continue;
            str_to_lower(name, lower);
            haveLower = true;
        }
        if (orv_glob_match(pattern, lower, 0)) return 1;
    }
    return 0;
}

// Turns the answer round: the filter says 1 to keep, while the location expects 0.
int ofa_dir_entry_filter_cb(Ofa_file*, const char* name, int isDirectory, void* context, int) {
    auto* c = static_cast<Ofa_dir_filter_ctx*>(context);
    return ofa_dir_entry_filter(c->entry, c->flags, name, isDirectory, c->filter) ? 0 : 1;
}

void ofa_finish_dir_entry(Ofa_file* directory, Ofa_file* entry, int /*folderMode*/, int generic, int noCase) {
    int baseLength = 0;
    if (generic &&
        genericInstance(ofa_span_text(entry, OFA_SPAN_NAME), ofa_span_len(entry, OFA_SPAN_NAME),
                        baseLength) &&
        ofa_span_len(entry, OFA_SPAN_EXT) == 3 &&
        (ofa_compare_span_nocase(entry, OFA_SPAN_EXT, "PRT", 3) == 0 ||
         ofa_compare_span_nocase(entry, OFA_SPAN_EXT, "ASM", 3) == 0)) {
        entry->flags |= OFA_FLAG_GENERIC_NAME;
        ofa_type_from_extension_low(entry, baseLength, 0);
    }
    if (!ofa_is_absolute(entry)) {
        // The generic mark is carried across the location copy, so it survives whatever that copy
        // does to the flags. The type is then reset and derived afresh, now that the entry has its
        // location.
        uint32_t keep = entry->flags & OFA_FLAG_GENERIC_NAME;
        ofa_copy_location(directory, entry);
        entry->flags |= keep;
        entry->obj_type = OFA_TYPE_UNKNOWN;
        ofa_type_from_extension(entry, 0);
    }
    // On a location that tells names apart by case, a listed upper-case name is none of the kinds
    // whose names are lower case: it would be named as another file.
    if (!noCase && !(entry->flags & OFA_FLAG_GENERIC_NAME) && lowersNames(entry) &&
        hasUpper(ofa_span_text(entry, OFA_SPAN_NAME), ofa_span_len(entry, OFA_SPAN_NAME)))
        entry->obj_type = OFA_TYPE_SPECIAL;
    entry->flags |= OFA_FLAG_LISTED_CASE;
}

// ---- orders -----------------------------------------------------------------------------------------

int ofautl_comp_names(const Ofa_file* a, const Ofa_file* b) {
    bool da = a->obj_type == OFA_TYPE_DIRECTORY, db = b->obj_type == OFA_TYPE_DIRECTORY;
    if (da != db) return da ? 1 : -1;
    char na[OFA_MAX_NAME], nb[OFA_MAX_NAME];
    sortName(a, na);
    sortName(b, nb);
    return std::strcmp(na, nb);
}

// Changes the stored entry during insertion: version 2 in the tree meeting version 5 becomes 5,
// and the result 0 makes the tree refuse the new record. Names alone decide this order, so raising
// the version cannot misplace the entry.
int ofautl_comp_keep_latest(Ofa_file* a, const Ofa_file* b) {
    int c = ofautl_comp_names(a, b);
    if (c != 0) return c;
    // Directories of the same name are never merged; the later one goes after.
    if (a->obj_type == OFA_TYPE_DIRECTORY) return -1;
    if (b->version > a->version) a->version = b->version;
    return 0;
}

int ofautl_comp_all_versions(const Ofa_file* a, const Ofa_file* b) {
    return versionsCompare(a, b, false);
}

int ofautl_comp_string_versions(const Ofa_file* a, const Ofa_file* b) {
    return versionsCompare(a, b, true);
}

// ---- the interface ------------------------------------------------------------------------------

extern "C" int ofa_open_dir_subset(Ofa_file* directory, const char* subset, int detail, int flags) {
    return openDir(directory, subset, detail, flags);
}

extern "C" int ofa_open_dir(Ofa_file* directory) {
    return openDir(directory, nullptr, 0, 0);
}

extern "C" int ofa_scandir(Ofa_file* dir, int flags, const Ofa_dir_filter* filter, int detail, int* count,
                           Ofa_file*** records) {
    if (!count || !records) return 9;
    *count = 0;
    *records = nullptr;
    // Every open failure is reported as 3, whatever openDir answered; count and records stay 0 and
    // null.
    if (openDir(dir, nullptr, detail, flags) != 0) return 3;
    if ((flags & OFA_SCAN_GENERIC) && ofaloc_uses_inst_index(dir) != 0) flags &= ~OFA_SCAN_GENERIC;
    flags |= OFA_LIST_TELL_DIRECTORIES | OFA_LIST_PARSE_INTO_ENTRY;
    if (filter && filter->version_mode == 1) flags |= OFA_SCAN_LATEST;
    if (ofaloc_case_sensitive(dir) == 0) flags |= OFA_SCAN_NO_CASE;
    const bool own = (flags & OFA_SCAN_OWN_RECORDS) != 0;

    ThreadListing& t = t_listing;
    std::vector<Ofa_file*> ownArray;
    std::vector<Ofa_file*>& array = own ? ownArray : t.array;
    // Releases the records of this thread's previous listing, so dir must not be one of them
    // unless the caller asks for its own records.
    if (!own) t.reset();
    auto take = [&]() -> Ofa_file* {
        if (!own) return t.next();
        Ofa_file* r = nullptr;
        return ofa_alloc_orv_file(&r) == 0 ? r : nullptr;
    };
    auto drop = [&](Ofa_file* r) {
        if (own)
            ofa_free_orv_file(&r);
        else
            t.giveBack();
    };

    btree* tree = nullptr;
    btree_compare_fn compare = nullptr;
    // A tree is built for sorting or for dropping duplicates. Mode 1 has already set
    // OFA_SCAN_LATEST, so label order can never displace the keep-latest order.
    if (flags & (OFA_SCAN_SORT | OFA_SCAN_LATEST)) {
        if ((flags & OFA_SCAN_SORT) && (flags & OFA_SCAN_LABEL_ORDER) && !(flags & OFA_SCAN_LATEST))
            compare = treeStringVersions;
        else if (filter && filter->version_mode == 1)
            compare = treeKeepLatest;
        else
            compare = treeAllVersions;
        tree = create_btree(0);
    }
    // Entries are named in the directory that is read: a substitute's, when a hook gave one.
    Ofa_file* source = dir;
    for (int depth = 0; (source->flags & OFA_FLAG_SUBSTITUTE) && depth <= kOfaMaxAlternateDepth; ++depth)
        source = static_cast<Ofa_file*>(source->stream);
    const bool generic = (flags & OFA_SCAN_GENERIC) != 0;
    const bool noCase = (flags & OFA_SCAN_NO_CASE) != 0;
    for (;;) {
        // The record is taken before reading because the filter parses the accepted name straight
        // into it. The one left over when reading stops is dropped.
        Ofa_file* entry = take();
        if (!entry) break;
        Ofa_dir_filter_ctx ctx{filter, flags, entry};
        int answer = ofaloc_call_FLPPPI(dir, OfaDirReadNext, entry,
                                        reinterpret_cast<void*>(&ofa_dir_entry_filter_cb), &ctx, flags);
        if (answer != 0) {
            drop(entry);
            break;
        }
        if (ofa_is_dir(entry)) {
            if (!ofa_is_absolute(entry)) ofa_apply_base_dir(source, entry, entry);
            entry->flags |= OFA_FLAG_LISTED_CASE;
        } else {
            ofa_finish_dir_entry(source, entry, 0, generic, noCase);
        }
        // Under the keep-latest order the comparison has already raised the stored entry's
        // version, so the refused record holds nothing still needed.
        if (tree && !add_to_btree(tree, reinterpret_cast<uintptr_t>(entry), compare)) {
            drop(entry); // the entry in the tree stays
            continue;
        }
        array.push_back(entry);
    }
    if (!(flags & OFA_SCAN_LEAVE_OPEN)) ofa_close(dir);
    int status = 0;
    // Every record in the array is also in the tree, so the walk overwrites the array in sorted
    // order and the counts must agree. Without OFA_SCAN_SORT the listing order stays and the tree
    // serves only to refuse duplicates.
    if (tree && (flags & OFA_SCAN_SORT)) {
        size_t i = 0;
        for (btree_node* n = next_btree_node(tree, nullptr, 0); n && i < array.size();
             n = next_btree_node(tree, n, 0))
            array[i++] = reinterpret_cast<Ofa_file*>(n->data);
        if (i != array.size()) {
            dbg_info_message("ofa_scandir", "error in red black tree");
            status = 1;
        }
    }
    if (tree) free_btree(&tree);
    int n = int(array.size());
    if (flags & OFA_SCAN_PRINT) printList(array.data(), n);
    // The caller receives a malloc'd array and owns both it and each record. An empty listing
    // still allocates one slot, because malloc(0) may return null and would look like a failure.
    if (own) {
        auto** out =
            static_cast<Ofa_file**>(std::malloc((array.size() ? array.size() : 1) * sizeof(Ofa_file*)));
        if (!out) {
            for (Ofa_file*& r : array)
                ofa_free_orv_file(&r);
            return 6;
        }
        std::copy(array.begin(), array.end(), out);
        *records = out;
    } else {
        *records = array.data();
    }
    *count = n;
    // A status of 1 from the tree check still comes with count and records filled in, so a caller
    // with its own records must free them then too.
    return status;
}

extern "C" int ofa_scandir_all(Ofa_file* dir, int flags, const Ofa_dir_filter* filter, int* count,
                               Ofa_file*** records) {
    return ofa_scandir(dir, flags, filter, 0, count, records);
}
