// The directory listing cache: the listings of recently opened directories, lent to the next reader
// of the same directory while the location vouches that the directory has not changed.
//
// An entry holds a copy of the directory record that opened the listing; the copy owns the listing
// and lends it to one reader at a time. The location decides whether a listing may be kept and
// whether a kept one is still valid (on the standard file system: by the directory's modification
// time); every change that the layer's own operating-system calls make drops the entry of the
// directory concerned at once.
#include "fileaccess/ofa_dir_internal.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofa_staleness.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/memmgr.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

enum : int { kValid = 0, kFree = 10, kStale = 11 };

struct Entry {
    char name[OFA_MAX_NAME];
    int32_t lastUse;
    Ofa_file* copy;
    void* attachments;
    int state;
    int value;
};

struct Table {
    std::vector<Entry> entries;
    std::map<std::string, int, std::less<>> tree; // entry index by name, bytewise
    int freeCount = 0;
};

Table* g_table = nullptr;

int32_t now() {
    return int32_t(std::time(nullptr));
}

bool debug() {
    return ofa_dir_cache_debug() != 0;
}

void printTree() {
    if (!debug() || !g_table) return;
    for (const auto& e : g_table->tree)
        dbg_printf("%s\n", e.first.c_str());
}

void freeSlot(Entry& e) {
    e.name[0] = '\0';
    e.lastUse = 0;
    e.copy = nullptr;
    e.attachments = nullptr;
    e.state = kFree;
    e.value = -1;
}

void freeCopy(Ofa_file* copy) {
    if (!copy) return;
    if (ofa_valid(copy)) ofa_release_orv_file(copy);
    delete copy;
}

void onChange(const char* name) {
    if (g_table) ofa_invalidate_path(name);
}

} // namespace

void ofa_dir_cache_listen(bool on) {
    ofaos_set_change_listener(on ? &onChange : nullptr);
}

int ofa_dir_cache_drop_entry(int index, const char* name) {
    if (!g_table || index < 0 || size_t(index) >= g_table->entries.size()) return 9;
    Entry& e = g_table->entries[size_t(index)];
    if (e.state == kFree) return 0;
    if (e.copy && ofa_is_open(e.copy)) {
        e.copy->flags &= ~OFA_FLAG_LENT;
        int status = ofa_close(e.copy);
        if (status != 0) return status;
    }
    auto it = g_table->tree.find(name ? name : e.name);
    if (it == g_table->tree.end() || it->second != index) it = g_table->tree.find(e.name);
    if (it != g_table->tree.end() && it->second == index) g_table->tree.erase(it);
    freeCopy(e.copy);
    key_attach_free_all(&e.attachments);
    freeSlot(e);
    ++g_table->freeCount;
    return 0;
}

int ofa_dir_from_cache(Ofa_file* record, const char* name, Ofa_file** copyOut, int* indexOut, int peek,
                       int invalidate) {
    if (copyOut) *copyOut = nullptr;
    if (!g_table || !name) return 0;
    // A type without the method keeps whatever it lists.
    if (record && ofaloc_call_FP(record, OfaDirCacheEligible, const_cast<char*>(name)) == 0) return 0;
    auto it = g_table->tree.find(std::string_view(name));
    if (it == g_table->tree.end()) {
        if (indexOut) *indexOut = -1;
        return 0;
    }
    const int index = it->second;
    Entry& e = g_table->entries[size_t(index)];
    if (indexOut) *indexOut = index;
    // A reader giving its borrowed listing back gets the copy as it is.
    if (peek) {
        if (copyOut) *copyOut = e.copy;
        return 1;
    }
    bool stale = e.state == kStale || invalidate || memmgr_nopool_mode() != 0 ||
                 ofaloc_call_FLP(e.copy, OfaDirCacheInvalid, const_cast<char*>(name)) != 0;
    if (!stale) {
        if (!copyOut) return 1;
        if (e.copy->flags & OFA_FLAG_LENT) {
            if (debug()) dbg_printf("dir_cache> two people reading the same dir, second one the hard way\n");
            return 1;
        }
        e.lastUse = now();
        e.copy->flags |= OFA_FLAG_LENT;
        *copyOut = e.copy;
        return 1;
    }
    if (e.copy && (e.copy->flags & OFA_FLAG_LENT)) {
        e.state = kStale; // dropped once its reader gives it back
        return 1;
    }
    if (ofa_dir_cache_drop_entry(index, name) != 0) {
        dbg_info_message("ofa_dir_from_cache", "couldn't close cache dir %s", name);
        return 1;
    }
    if (indexOut) *indexOut = -1;
    return 0;
}

void ofa_add_dir_to_cache(Ofa_file* record, const char* name, int state) {
    if (!ofa_valid(record) || !(record->flags & OFA_FLAG_OPEN) || state == 19 || !name) return;
    size_t length = std::strlen(name);
    if (length >= OFA_MAX_NAME || (record->flags & (OFA_FLAG_BORROWED | OFA_FLAG_SUBSTITUTE))) return;
    thrMutexLocker lock(ofa_module_lock());
    if (!g_table) g_table = new Table;
    Table& t = *g_table;
    if (t.tree.count(std::string_view(name, length))) return; // kept already, and lent to another reader
    // The copy shares the record's listing: the record borrows it from now on.
    auto* copy = new (std::nothrow) Ofa_file;
    if (!copy) return;
    std::memcpy(copy, record, sizeof *copy);
    copy->attachments = nullptr;
    copy->flags &= ~OFA_FLAG_REMOTE_COUNTED; // the record keeps its own count
    if (record->attachments) key_attach_copy_all(&record->attachments, &copy->attachments, copy);
    int slot = -1;
    if (t.freeCount > 0) {
        for (size_t i = 0; i < t.entries.size(); ++i)
            if (t.entries[i].state == kFree) {
                slot = int(i);
                break;
            }
    } else if (t.entries.size() >= size_t(kOfaDirCacheLimit)) {
        // The least recently lent entry that is not lent now; entries never lent (time 0) first.
        int32_t current = now();
        int best = -1;
        for (size_t i = 0; i < t.entries.size(); ++i) {
            const Entry& e = t.entries[i];
            if (e.state == kFree || e.lastUse >= current) continue;
            if (e.copy && (e.copy->flags & OFA_FLAG_LENT)) continue;
            if (best < 0 || e.lastUse < t.entries[size_t(best)].lastUse) best = int(i);
        }
        if (best >= 0) {
            if (ofa_dir_cache_drop_entry(best, nullptr) != 0) {
                copy->stream = nullptr;
                copy->flags &= ~OFA_FLAG_OPEN;
                freeCopy(copy);
                return;
            }
            slot = best;
        }
    }
    if (slot < 0) {
        t.entries.push_back(Entry{});
        slot = int(t.entries.size() - 1);
    } else {
        --t.freeCount;
    }
    Entry& e = t.entries[size_t(slot)];
    std::memcpy(e.name, name, length + 1);
    e.lastUse = 0;
    e.copy = copy;
    e.attachments = nullptr;
    e.state = state;
    e.value = 0;
    copy->flags |= OFA_FLAG_LENT;
    record->flags |= OFA_FLAG_BORROWED;
    t.tree.emplace(std::string(name, length), slot);
    printTree();
}

int ofa_dir_cache_index(const char* name) {
    if (!g_table || !name) return -1;
    auto it = g_table->tree.find(std::string_view(name));
    return it == g_table->tree.end() ? -1 : it->second;
}

int ofa_dir_cache_set_value(const char* name, int value) {
    int i = ofa_dir_cache_index(name);
    if (i < 0) return 0;
    g_table->entries[size_t(i)].value = value;
    return 1;
}

int ofa_dir_cache_get_value(const char* name) {
    int i = ofa_dir_cache_index(name);
    return i < 0 ? -1 : g_table->entries[size_t(i)].value;
}

// ---- invalidation ---------------------------------------------------------------------------------

extern "C" void ofa_dir_cache_nuke(const char* name) {
    if (!g_table || !name) return;
    ofa_dir_from_cache(nullptr, name, nullptr, nullptr, 0, 1);
    if (debug()) dbg_printf("dir_cache> nuked %s\n", name);
}

namespace {

// A scratch record for the names that invalidation parses; made on first use.
Ofa_file* scratch() {
    static Ofa_file* r = [] {
        Ofa_file* f = nullptr;
        ofa_alloc_orv_file(&f);
        return f;
    }();
    return r;
}

// Whether a text names a directory the way location texts do: from the root, or from a drive's root.
bool rootedText(const char* t) {
    if (t[0] == '/' || t[0] == '\\') return true;
    return std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' && (t[2] == '/' || t[2] == '\\');
}

} // namespace

extern "C" void ofa_invalidate_dir_name(const char* text) {
    if (!g_table) return;
    char name[OFA_MAX_NAME];
    if (!text || !*text || std::strcmp(text, ".\\") == 0 || std::strcmp(text, "./") == 0) {
        Ofa_file* cur = ofa_get_cur_dir();
        if (!cur || ofaloc_get_location_string(cur, name, nullptr) != 0) return;
        ofa_dir_cache_nuke(name);
        return;
    }
    if (rootedText(text)) {
        ofa_dir_cache_nuke(text);
        return;
    }
    Ofa_file* r = scratch();
    if (!r || ofa_parse_name(r, -1, text) != 0) return;
    if (!ofa_is_absolute(r) && ofa_make_absolute(r) != 0) return;
    if (ofaloc_get_location_string(r, name, nullptr) == 0) ofa_dir_cache_nuke(name);
}

extern "C" int ofa_invalidate_parent(Ofa_file* record) {
    if (!g_table || !ofa_valid(record)) return 0;
    Ofa_file* parent = nullptr;
    Ofa_file* subject = record;
    if (ofa_is_dir(record)) {
        if (ofa_alloc_orv_file(&parent) != 0) return 0;
        if (ofa_get_parent_dir(record, parent) != 0) {
            ofa_free_orv_file(&parent);
            return 0;
        }
        subject = parent;
    }
    char name[OFA_MAX_NAME];
    if (ofa_get_dir_name(subject, name) == 0) ofa_invalidate_dir_name(name);
    if (parent) ofa_free_orv_file(&parent);
    return 0;
}

extern "C" int ofa_invalidate_path(const char* path) {
    if (!g_table || !path) return 0;
    // A record of its own: invalidation may run inside a parse of the scratch record's user.
    Ofa_file* r = nullptr;
    if (ofa_alloc_orv_file(&r) != 0) return 0;
    if (ofa_parse_name(r, -1, path) == 0) ofa_invalidate_parent(r);
    ofa_free_orv_file(&r);
    return 0;
}
