// The directory cache: per-path answers, completely listed directories, keys and parents.
#include "vbase/unifiles/uniDirCache.h"
#include "unifiles/unifiles_parts_load.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/unifiles/unilocation.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Remembers what has been learned about paths, so that later questions can be answered without
// asking the location. The Note calls store answers per path, NoteListed marks a directory as
// completely listed, and the Query calls read both, giving unknown where nothing is recorded.
// Paths are reduced by Key before they are stored or looked up, so differing spellings meet in one
// entry. There is one cache per process, and it takes part only while the switch is on and Applies
// accepts the path.
uniDirCache* g_cache = nullptr;
// Kept outside the cache object, so it can be set before the cache exists. It starts off, and
// unloading turns it off again.
bool g_switch = false;

/// The rest split into its non-empty components at "/" and "\".
std::vector<std::string> Components(const char* rest) {
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = rest; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            // Runs of separators produce no empty parts: "a//b\c/" gives a, b and c.
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

/// location and the raw rest after the first ":" and the colons right after it.
void SplitAtColon(const char* path, std::string& location, const char*& rest) {
    const char* colon = std::strchr(path, ':');
    if (!colon) {
        // Without a colon the whole path is the location, and rest points at its terminating null,
        // which reads as an empty string.
        location = path;
        rest = path + std::strlen(path);
        return;
    }
    location.assign(path, static_cast<size_t>(colon - path));
    rest = colon + 1;
    while (*rest == ':')
        ++rest;
}

} // namespace

bool uni_split_location(const char* path, btkString& location, btkString& rest) {
    std::string loc;
    const char* raw = nullptr;
    SplitAtColon(path ? path : "", loc, raw);
    std::vector<std::string> parts = Components(raw);
    std::string out;
    if (parts.empty()) {
        out = "//";
    } else {
        // Each part brings its own slash, so the result starts with two: a rest of "\a\b/" becomes
        // "//a/b/", where the final slash survives because the raw text ended in a separator.
        out = "/";
        for (const std::string& part : parts)
            out += "/" + part;
        size_t n = std::strlen(raw);
        if (n > 0 && (raw[n - 1] == '/' || raw[n - 1] == '\\')) out += "/";
    }
    location = loc.c_str();
    rest = out.c_str();
    return true;
}

btkString uniDirCache::Key(const char* path) {
    const char* text = path ? path : "";
    // A path without a colon is its own key, with its slashes left as they are.
    if (!std::strchr(text, ':')) return btkString(text);
    btkString location;
    btkString rest;
    uni_split_location(text, location, rest);
    std::string r = rest.Text();
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    // Every spelling of a location's root ("loc:", "loc:/", "loc:\\\\") shares the key "loc://".
    if (r.empty()) r = "//";
    return btkString((std::string(location.Text()) + ":" + r).c_str());
}

btkString uniDirCache::Parent(const char* path) {
    const char* text = path ? path : "";
    btkString location;
    btkString rest;
    uni_split_location(text, location, rest);
    btkString locRest;
    // The location's own root, written with or without a final slash, has no parent and gives an
    // empty string.
    if (unilocation* loc = unilocation::GetLocation(text, locRest)) {
        btkString root;
        btkString url;
        if (loc->GetRootDir(locRest, root) && loc->MakeURL(root, url)) {
            std::string u = url.Text();
            if (std::strcmp(text, u.c_str()) == 0 || std::strcmp(text, (u + "/").c_str()) == 0)
                return btkString("");
        }
    }
    const char* raw = std::strchr(text, ':');
    std::vector<std::string> parts = Components(raw ? raw + 1 : "");
    if (parts.empty()) return btkString("");
    std::string out = std::string(location.Text()) + "://";
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        out += parts[i] + "/";
    return btkString(out.c_str());
}

uniDirCache::uniDirCache() {
    const char* text = nullptr;
    // The setting is read only when the cache is made, so a change takes effect after an unload
    // and a new Get. Case does not matter, and values other than the two below keep the defaults.
    if (!btkGetEnv("UNI_DIR_CACHE", &text) || !text) return;
    std::string value = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "none") {
        enabled = false;
    } else if (value == "force") {
        force = true;
    }
}

uniDirCache::~uniDirCache() {
    Clear();
}

uniDirCache& uniDirCache::Get() {
    if (!g_cache) g_cache = new uniDirCache;
    return *g_cache;
}

void uniDirCache_load() {
    uniDirCache::Get();
}

void uniDirCache_unload() {
    delete g_cache;
    g_cache = nullptr;
    g_switch = false;
}

extern "C" void uni_set_dir_cache(int on) {
    g_switch = on != 0;
    // Clearing here means that switching on again starts without answers from before the pause.
    if (!g_switch && g_cache) g_cache->Clear();
}

extern "C" int uni_get_dir_cache(void) {
    return g_switch ? 1 : 0;
}

bool uniDirCache::Applies(const char* path) {
    if (!g_switch || !enabled || !path) return false;
    // Force skips the location's own say, but it cannot override the switch or a null path.
    if (force) return true;
    unilocation* location = unilocation::GetLocation(path);
    return location && location->DirCacheEligible();
}

uniDirCacheEntry* uniDirCache::Find(const std::string& key) {
    // Repeated questions about one path skip the map. lastHit points into entries, so whatever
    // erases entries must also reset it, as Clear and ForgetAbsences do.
    if (lastHit && key == lastHit->key.Text()) return lastHit;
    auto it = entries.find(key);
    if (it == entries.end()) return nullptr;
    lastHit = &it->second;
    return lastHit;
}

uniDirCacheEntry* uniDirCache::FindOrMake(const std::string& key) {
    if (uniDirCacheEntry* e = Find(key)) return e;
    uniDirCacheEntry* e = &entries[key];
    // Find compares lastHit by this copy of the key, so it must be set before the entry can serve
    // as lastHit.
    e->key = key.c_str();
    lastHit = e;
    return e;
}

void uniDirCache::Note(const char* path, uniCacheAnswer isDir, uniCacheAnswer exists) {
    if (!Applies(path)) return;
    uniDirCacheEntry* e = FindOrMake(Key(path).Text());
    // Both answers are overwritten, while isVirtual keeps what NoteVirtual stored.
    e->isDir = isDir;
    e->exists = exists;
}

void uniDirCache::NoteVirtual(const char* path) {
    if (!Applies(path)) return;
    uniDirCacheEntry* e = FindOrMake(Key(path).Text());
    e->isDir = e->isVirtual = e->exists = uniCacheAnswer::yes;
}

uniCacheAnswer uniDirCache::QueryWithParent(const char* path, uniCacheAnswer uniDirCacheEntry::*field) {
    if (!Applies(path)) return uniCacheAnswer::unknown;
    // An entry of its own decides, even if the field asked for is still unknown; the parent is
    // consulted only when the path has no entry.
    if (uniDirCacheEntry* e = Find(Key(path).Text())) return e->*field;
    btkString parent = Parent(path);
    if (parent.IsEmpty()) return uniCacheAnswer::unknown;
    return listed.count(Key(parent).Text()) ? uniCacheAnswer::no : uniCacheAnswer::unknown;
}

uniCacheAnswer uniDirCache::QueryIsDir(const char* path) {
    return QueryWithParent(path, &uniDirCacheEntry::isDir);
}

uniCacheAnswer uniDirCache::QueryExists(const char* path) {
    return QueryWithParent(path, &uniDirCacheEntry::exists);
}

// Uses the path's own entry alone; being missing from the parent's listing is not taken as an
// answer here.
uniCacheAnswer uniDirCache::QueryIsVirtual(const char* path) {
    if (!Applies(path)) return uniCacheAnswer::unknown;
    uniDirCacheEntry* e = Find(Key(path).Text());
    return e ? e->isVirtual : uniCacheAnswer::unknown;
}

void uniDirCache::NoteListed(const char* directory) {
    if (!Applies(directory)) return;
    std::string key = Key(directory).Text();
    uniDirCacheEntry* e = Find(key);
    // A virtual directory's listing need not hold every name that opens, so it never counts as
    // complete: known as virtual, or unknown and the location says it is.
    if (e && e->isVirtual == uniCacheAnswer::yes) return;
    if (!e || e->isVirtual == uniCacheAnswer::unknown) {
        btkString rest;
        unilocation* location = unilocation::GetLocation(directory, rest);
        if (location && location->DirIsVirtual(rest)) {
            // Recording it lets the next NoteListed return at the first test without asking the
            // location again.
            NoteVirtual(directory);
            return;
        }
    }
    // From now on a child without an entry is answered no, so names that do exist need entries of
    // their own.
    listed.insert(key);
}

void uniDirCache::Clear() {
    listed.clear();
    entries.clear();
    lastHit = nullptr;
}

// Drops whatever could wrongly deny a path that has since been created. Complete listings go
// because they imply absence. An entry goes when it says the path does not exist, or says it is no
// directory without confirming that it exists; a known plain file, isDir no and exists yes, stays.
void uniDirCache::ForgetAbsences() {
    listed.clear();
    std::erase_if(entries, [](const auto& kv) {
        const uniDirCacheEntry& e = kv.second;
        return e.exists == uniCacheAnswer::no ||
               (e.isDir == uniCacheAnswer::no && e.exists != uniCacheAnswer::yes);
    });
    lastHit = nullptr;
}
