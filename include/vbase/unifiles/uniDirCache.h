/// \file
/// The uniform file layer's directory cache: the answers locations gave about paths (is it a
/// directory, does it exist, is it virtual), and the directories listed to their end, in which a
/// missing name is known not to exist. Off until `uni_set_dir_cache` switches it on; it keeps
/// answers only for locations that allow it, or for all when `UNI_DIR_CACHE` is "force".
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"

#include <map>
#include <set>
#include <string>

/// What the cache knows of one question about a path.
enum class uniCacheAnswer : char { yes = 'y', no = 'n', unknown = 'u' };

/// What the cache knows of one path.
struct uniDirCacheEntry {
    btkString key;
    uniCacheAnswer isDir = uniCacheAnswer::unknown;
    uniCacheAnswer isVirtual = uniCacheAnswer::unknown;
    uniCacheAnswer exists = uniCacheAnswer::unknown;
};

/// The process's directory cache.
class VB_API uniDirCache {
public:
    /// Reads `UNI_DIR_CACHE` (case ignored): unset or another value enables it, "none" disables
    /// it, "force" enables it for every location.
    uniDirCache();
    ~uniDirCache();
    uniDirCache(const uniDirCache&) = delete;
    uniDirCache& operator=(const uniDirCache&) = delete;

    /// The process's cache (built at load, or on first use before that).
    static uniDirCache& Get();

    /// The switch is on, the cache is enabled, and the path's location allows it (or it is forced).
    bool Applies(const char* path);
    /// Records the two answers for the path (an unknown answer forgets what was known).
    void Note(const char* path, uniCacheAnswer isDir, uniCacheAnswer exists);
    /// Records the path as a virtual, existing directory.
    void NoteVirtual(const char* path);
    /// Whether the path is a directory; a path missing from a completely listed parent is not.
    uniCacheAnswer QueryIsDir(const char* path);
    /// Whether the path exists; a path missing from a completely listed parent does not.
    uniCacheAnswer QueryExists(const char* path);
    /// Whether the path is a virtual directory.
    uniCacheAnswer QueryIsVirtual(const char* path);
    /// Marks the directory as listed to its end (not when it may be virtual).
    void NoteListed(const char* directory);
    /// Forgets everything.
    void Clear();
    /// Forgets every answer that a create can turn round: paths known to be missing, or not to be
    /// directories while their existence is unknown, and which directories were listed to their end.
    void ForgetAbsences();

    bool IsEnabled() const { return enabled; }
    bool IsForced() const { return force; }
    size_t EntryCount() const { return entries.size(); }

    /// The key all spellings of the path share: location, ":", and the "//a/b" form of the rest.
    static btkString Key(const char* path);
    /// The parent of the path ("loc://a/" for "loc:/a/b", "loc://" for "loc:/a", empty for a root).
    static btkString Parent(const char* path);

private:
    uniDirCacheEntry* Find(const std::string& key);
    uniDirCacheEntry* FindOrMake(const std::string& key);
    uniCacheAnswer QueryWithParent(const char* path, uniCacheAnswer uniDirCacheEntry::*field);

    bool enabled = true;
    bool force = false;
    std::set<std::string> listed;
    std::map<std::string, uniDirCacheEntry> entries;
    uniDirCacheEntry* lastHit = nullptr;
};

/// Splits at the first ":" (further ones right after it skipped); the rest becomes "//" without
/// components, else "/" and "/component" for each, with a final "/" when it ended with a separator.
VB_API bool uni_split_location(const char* path, btkString& location, btkString& rest);

VB_BEGIN_C
/// Switches the cache on (non-zero) or off; switching off empties it.
VB_API void uni_set_dir_cache(int on);
/// 1 while the cache is switched on.
VB_API int uni_get_dir_cache(void);
VB_END_C
