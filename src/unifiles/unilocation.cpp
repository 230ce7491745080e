// The location base with its default operations, the process-wide location registry, the walks over
// every registered location and the URL splitter of network locations.
#include "vbase/unifiles/unilocation.h"
#include "unifiles/unifiles_parts_load.h"
#include "vbase/unifiles/uniDetail.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

/// One registry entry; the registry owns the entry, never the location.
struct uniLocationEntry {
    unilocation* location;
    // Length of the name with its colon, so 7 for "kernel:". It is copied at registration, as is
    // the first character, so a name must not change while registered.
    int nameLength;
    unsigned char firstChar;
    std::unique_ptr<uniLocationEntry> next;
};

/// The registry: entries in registration order, the id counter and the id map sorted by id.
struct uniRegistry {
    std::unique_ptr<uniLocationEntry> head;
    // Last entry, or null for an empty list. Register appends through it, so a removal has to keep
    // it right.
    uniLocationEntry* tail = nullptr;
    // Last id given out. Ids start at 1, which leaves 0 to mean a failed registration, and a
    // withdrawn id is not used again.
    int lastId = 0;
    std::vector<std::pair<int, unilocation*>> idMap;

    ~uniRegistry() {
        // One entry at a time: a long list must not be freed by one nested call per entry.
        while (head)
            head = std::move(head->next);
    }

    /// Removes the first entry of the location, or every one; whether any was removed.
    bool RemoveEntries(const unilocation* location, bool all) {
        bool removed = false;
        uniLocationEntry* previous = nullptr;
        // Points at the owning pointer that leads to the current entry, either head or a previous
        // entry's next, so removing the first entry needs no special case.
        std::unique_ptr<uniLocationEntry>* link = &head;
        while (*link) {
            if ((*link)->location != location) {
                previous = link->get();
                link = &previous->next;
                continue;
            }
            // Must come before the unlink, which frees the entry. If the last entry goes, the tail
            // steps back to its predecessor, or to null when the list becomes empty.
            if (tail == link->get()) tail = previous;
            *link = std::move((*link)->next);
            // The link is not advanced: it already holds the following entry, so two adjacent
            // entries of one location are both found.
            removed = true;
            if (!all) break;
        }
        return removed;
    }
};

uniRegistry* g_registry = nullptr;

/// Calls f with every registered location in registration order (one registered twice comes twice).
template <class F> void ForEachLocation(F f) {
    if (!g_registry) return;
    // The next pointer is read after f returns, so f must not remove the entry being visited.
    for (const uniLocationEntry* e = g_registry->head.get(); e; e = e->next.get())
        f(e->location);
}

/// Calls f(name, isDir) for the listing's entries until the listing ends or fails, or f gives false.
template <class F> void ForEachEntry(unidir& listing, F f) {
    btkString name;
    bool isDir = false;
    // A listing may report its end as success with an empty name, so the name is tested as well as
    // the result.
    while (listing.ReadNext(name, isDir, false) && !name.IsEmpty())
        if (!f(name, isDir)) return;
}

uniRegistry& Registry() {
    // Made on first use, so a location can register before the load step has run.
    if (!g_registry) g_registry = new uniRegistry;
    return *g_registry;
}

/// Reads a whole text of decimal digits into a non-negative int; false for anything else.
bool ReadDecimal(const char* text, int& value) {
    // On any failure value keeps its former content; GetFileVersion relies on this to leave its
    // number at 0.
    if (!text || !*text) return false;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v stays below about ten times INT_MAX and cannot overflow
        // however long the text is.
        if (v > INT_MAX) return false;
    }
    value = static_cast<int>(v);
    return true;
}

/// The text after the last '.' of a file name, or empty when it has no extension.
btkString LastExtension(const char* fileName) {
    const char* dot = std::strrchr(fileName, '.');
    // A leading dot starts no extension: ".profile" gives an empty text, while "part.prt.12" gives
    // "12".
    if (!dot || dot == fileName) return btkString("");
    return btkString(dot + 1);
}

/// The pattern that matches the text literally: wildcard characters get a backslash.
btkString EscapePattern(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (std::strchr("*?[]\\{}", *p)) out += '\\';
        out += *p;
    }
    return btkString(out.c_str());
}

/// directory + "/" + name, without doubling a separator that the directory already ends with.
btkString JoinPath(const std::string& directory, const char* name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return btkString(out.c_str());
}

} // namespace

unilocation::unilocation(const char* prefix) : name(prefix ? prefix : "") {
    // The colon is part of the stored name, so "mem" becomes "mem:" and can be compared with a
    // path or put before a rest as it is.
    name += ":";
}

unilocation::~unilocation() {
    // A location destroyed while registered would leave entries that later lookups follow: they are
    // withdrawn here, ids included.
    if (!g_registry) return;
    uniRegistry& r = *g_registry;
    // Removal keeps the order of the remaining pairs, which Unregister's binary search needs.
    r.idMap.erase(std::remove_if(r.idMap.begin(), r.idMap.end(),
                                 [this](const std::pair<int, unilocation*>& p) { return p.second == this; }),
                  r.idMap.end());
    r.RemoveEntries(this, true);
}

void unilocation::ClearAuthenticationFailures() {}

unidir* unilocation::OpenRoots(int, int b) {
    // CollectBrowserShortcuts asks with b equal to 1, so a location with this default contributes
    // no shortcuts.
    if (b == 1) return nullptr;
    uniListDir* roots = new uniListDir;
    roots->SetOpened("", "", 0);
    roots->AddDir("//");
    return roots;
}

bool unilocation::GetRootDir(const char* rest, btkString& root) {
    uniDirPtr roots(OpenRoots(0, 0));
    if (!roots) return false;
    btkString text(rest ? rest : "");
    bool found = false;
    ForEachEntry(*roots, [&](const btkString& entry, bool) {
        // The first listed root that begins the text wins, so the order of the roots matters when
        // one is a prefix of another. Without a match root is left as it was.
        found = text.StartsWith(entry);
        if (found) root = entry;
        return !found;
    });
    return found;
}

bool unilocation::GetBrowserShortcut(int, const char*, btkString&, btkString&) {
    return false;
}

bool unilocation::Accept(const char* path, btkString& rest) {
    if (!path) return false;
    const char* colon = std::strchr(path, ':');
    if (!colon || colon == path) return false;
    const char* after = colon + 1;
    // A run of colons counts as one: "mem::x" leaves the rest "x".
    while (*after == ':')
        ++after;
    // Written before the path is finally accepted, so rest means something only after a true
    // result.
    rest = after;
    if (!*after) return false;
    size_t schemeLength = static_cast<size_t>(colon - path) + 1;
    // Equal lengths make this an exact, case-sensitive match of the scheme and its colon, not just
    // of a prefix.
    return schemeLength == static_cast<size_t>(name.ByteLength()) &&
           std::memcmp(path, name.Text(), schemeLength) == 0;
}

bool unilocation::MakeURL(const char* rest, btkString& url) {
    btkString root;
    if (!GetRootDir(rest, root)) return false;
    btkString text(rest ? rest : "");
    url = text.StartsWith(root) ? name + text : name + root + text;
    return true;
}

bool unilocation::CopyPath(const char* in, btkString& out) {
    out = in ? in : "";
    return true;
}

unifile* unilocation::OpenFile(const char*, int) {
    return nullptr;
}

unidir* unilocation::OpenDir(const char*, const char*, int) {
    return nullptr;
}

bool unilocation::IsDir(const char* rest) {
    // Opening a listing is the test itself, and the temporary pointer frees it at once. A location
    // that opens listings slowly pays that cost here too.
    return uniDirPtr(OpenDir(rest, nullptr, 0)) != nullptr;
}

bool unilocation::DirIsVirtual(const char*) {
    return false;
}
bool unilocation::DirCreate(const char*, int) {
    return false;
}
bool unilocation::DirRename(const char*, const char*, int) {
    return false;
}
bool unilocation::DirRemove(const char*, int) {
    return false;
}
bool unilocation::DelFile(const char*, int) {
    return false;
}
bool unilocation::Truncate(const char*, int) {
    return false;
}
bool unilocation::Access(const char*, int) {
    // Says yes without looking, so GetFileVersion takes an unnumbered file to exist in a location
    // that keeps this default.
    return true;
}
bool unilocation::FileGetTimes(const char*, btkTime&, btkTime&, btkTime&) {
    return false;
}
bool unilocation::FileGetSize(const char*, int&) {
    return false;
}

bool unilocation::GetUIInfo(const char* rest, btkString& path, btkString& kind, btkWString& text) {
    btkString root;
    if (!GetRootDir(rest, root)) root = "//";
    // Only the root itself is described. Any other rest is refused before the outputs are touched.
    if (root != (rest ? rest : "")) return false;
    path = rest;
    kind = "unidrive";
    btkString url;
    if (MakeURL(root, url))
        text = url + " Location";
    else
        text = name + root + " Location";
    return true;
}

bool unilocation::HasContentNames() {
    return false;
}
bool unilocation::GetContentNames(const char*, uniContentNameMap& names) {
    names.clear();
    return false;
}
bool unilocation::Get2ndContentMsg(const char*, btkString&, btkWString&, btkWString&, bool&, int) {
    return false;
}
bool unilocation::DirAllowedDispModes() {
    return false;
}
bool unilocation::DirHasDetailConfigs() {
    return false;
}
int unilocation::DirGetNumDetailConfigs() {
    return 0;
}
uniPtrArray* unilocation::DirGetDetailConfigs() {
    return nullptr;
}

bool unilocation::DirSetSelectedDetailConfig(const char* configName) {
    int n = DirGetNumDetailConfigs();
    // Without detail configs on offer the name is ignored, and index 0 is chosen as long as the
    // count is positive.
    if (!DirHasDetailConfigs()) {
        if (n <= 0) return false;
        selectedDetailConfig = 0;
        return true;
    }
    uniPtrArray* configs = n > 0 ? DirGetDetailConfigs() : nullptr;
    if (!configs) return false;
    // The count and the array come from separate calls, so the smaller of the two bounds the loop.
    uint32_t limit = std::min<uint32_t>(static_cast<uint32_t>(n), configs->Count());
    for (uint32_t i = 0; i < limit; ++i) {
        auto* config = reinterpret_cast<uniDetailConfig*>(configs->At(i));
        // A null config name is compared as an empty one. When nothing matches, the former
        // selection stays.
        if (config && config->GetName() == (configName ? configName : "")) {
            selectedDetailConfig = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

int unilocation::DirGetSelectedDetailConfig() {
    // Without a config array the stored index has nothing to refer to, so -1 is returned whatever
    // it holds.
    return DirGetDetailConfigs() ? selectedDetailConfig : -1;
}
int unilocation::SupportsFileVersioning() {
    return 3;
}
bool unilocation::DirCacheEligible() {
    return false;
}

// Treats a file name as a stem with an optional number after the last dot. Mode 0 gives the number
// in the name itself, mode 2 the number a next version would take, and any other mode the highest
// number found. Modes other than 0 need a listing of the directory and fail without one.
bool unilocation::GetFileVersion(const char* rest, int mode, int& version, btkString&) {
    std::string text = rest ? rest : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t slash = text.rfind('/');
    // A slash at the very start is kept: "/a.3" gives the directory "/", whereas "d/a.3" gives "d"
    // without its slash.
    std::string directory = slash == std::string::npos ? "" : text.substr(0, slash == 0 ? 1 : slash);
    std::string fileName = slash == std::string::npos ? text : text.substr(slash + 1);

    int own = 0;
    std::string stem = fileName;
    btkString ext = LastExtension(fileName.c_str());
    // Only a numeric extension is cut off. "part.prt.3" gives the stem "part.prt" and own 3;
    // "part.prt" stays whole with own 0.
    if (!ext.IsEmpty() && ReadDecimal(ext, own))
        stem = fileName.substr(0, fileName.size() - ext.ByteLength() - 1);

    if (mode == 0) {
        // A name without a number counts as version 1, and so does one ending in ".0".
        version = own == 0 ? 1 : own;
        return true;
    }

    // The pattern is escaped and every entry must begin with the stem and a dot, so a name holding
    // wildcard characters counts only its own versions.
    std::string prefix = stem + ".";
    btkString pattern = EscapePattern(stem.c_str()) + ".*";
    uniDirPtr listing(OpenDir(directory.c_str(), pattern, 0));
    if (!listing) return false;
    // Starts from the number in the name, so the result is not below it even if the directory
    // holds only lower ones.
    int best = own;
    ForEachEntry(*listing, [&](const btkString& entry, bool isDir) {
        int number = 0;
        if (!isDir && std::strncmp(entry.Text(), prefix.c_str(), prefix.size()) == 0 &&
            ReadDecimal(LastExtension(entry.Text()), number) && number > best)
            best = number;
        return true;
    });

    // The unnumbered file is looked up only when no number above 0 was found.
    bool plainExists = best == 0 && Access(JoinPath(directory, stem.c_str()), kUniAccessExists);
    // With "a.2" and "a.5" listed and "a" asked for, best is 5: mode 2 gives 6, the others 5. With
    // only a plain "a", mode 2 gives 2, since the plain file stands for version 1, and the others
    // give 0. With neither, mode 2 gives 1 and the others -1.
    if (mode == 2)
        version = plainExists ? 2 : best + 1;
    else
        version = best == 0 && !plainExists ? -1 : best;
    return true;
}

bool unilocation::UgcTagControl(const char*, btkString&, int&) {
    return false;
}
bool unilocation::UgcTagHint(const char*, btkStringArray) {
    return false;
}
bool unilocation::SetContentHints(const char*, uniContentHints*) {
    return true;
}
bool unilocation::ReleaseContentHints(const char*) {
    return true;
}
bool unilocation::OpenTxn(uniPtrArray) {
    // The transaction defaults succeed without doing anything, so a location that keeps them does
    // not make a caller's transaction fail.
    return true;
}
bool unilocation::AddTxnHints(uniPtrArray) {
    return true;
}
bool unilocation::TestTxn(uniPtrArray, uniPtrArray& messages) {
    // Emptied although nothing is tested, so the caller finds no messages left from an earlier
    // call.
    messages.Clear();
    return true;
}
bool unilocation::CloseTxn(bool, uniPtrArray& messages) {
    messages.Clear();
    return true;
}
bool unilocation::GetTransactionOwner(const char*, btkString& url) {
    // The path is ignored: the location as a whole is the owner, given as the URL of "//".
    return MakeURL("//", url);
}
bool unilocation::GetNeutralData(const char*, uniPtrArray, uniPtrArray& results) {
    results.Clear();
    return true;
}
bool unilocation::PutNeutralData(const char*, uniPtrArray) {
    return true;
}
bool unilocation::GetSubclass(const char*, btkString&) {
    return false;
}
bool unilocation::LibSearch(const char*, const char*, const char*, btkString&) {
    return false;
}
bool unilocation::GetPropertiesURL(const char*, btkString& url) {
    url = "";
    return true;
}
bool unilocation::DirAllocCategoriesForType(const char*, int, int, bool, uniCategoryList&, int) {
    return false;
}
bool unilocation::DoesGuaranteeType(const char*) {
    return false;
}
bool unilocation::DoesUseInstanceIndex(const char*) {
    return false;
}
bool unilocation::IsTransient(const char*) {
    return false;
}

// Registry

int unilocation::Register(unilocation* location) {
    if (!location) return 0;
    uniRegistry& r = Registry();
    const btkString& locationName = location->name;
    std::unique_ptr<uniLocationEntry> entry(new (std::nothrow) uniLocationEntry{
        // Index 0 exists even for an empty prefix, because the constructor appends a colon.
        location, locationName.ByteLength(), static_cast<unsigned char>(locationName.Text()[0]), nullptr});
    if (!entry) return 0; // nothing recorded: a location that takes no paths must not look registered
    // Each call takes a new id and adds another entry, also for a location that is already
    // registered.
    int id = ++r.lastId;
    r.idMap.emplace_back(id, location); // ids only grow, so the map stays sorted
    // Taken before the move below, which leaves entry empty.
    uniLocationEntry* added = entry.get();
    (r.tail ? r.tail->next : r.head) = std::move(entry);
    r.tail = added;
    return id;
}

unilocation* unilocation::Unregister(int id) {
    if (!g_registry) return nullptr;
    uniRegistry& r = *g_registry;
    auto it = std::lower_bound(r.idMap.begin(), r.idMap.end(), id,
                               [](const std::pair<int, unilocation*>& p, int key) { return p.first < key; });
    if (it == r.idMap.end() || it->first != id) return nullptr;
    unilocation* location = it->second;
    r.idMap.erase(it);
    // One id stands for one entry, so a location registered twice still takes paths after one id
    // is withdrawn. The location is handed back, not deleted.
    return r.RemoveEntries(location, false) ? location : nullptr;
}

unilocation* unilocation::GetLocation(const char* path, btkString& rest) {
    if (!path || !g_registry) return nullptr;
    // An empty path gives the terminator here and matches no entry, since a name holds at least
    // its colon.
    auto first = static_cast<unsigned char>(path[0]);
    for (const uniLocationEntry* e = g_registry->head.get(); e; e = e->next.get()) {
        if (first != e->firstChar) continue;
        if (std::strncmp(path, e->location->name.Text(), static_cast<size_t>(e->nameLength)) != 0) continue;
        // The two tests above only spare calls; Accept decides. Entries are tried in registration
        // order, so a later location of the same name gets a path only if the earlier one refuses
        // it.
        if (e->location->Accept(path, rest)) return e->location;
    }
    return nullptr;
}

unilocation* unilocation::GetLocation(const char* path) {
    btkString rest;
    return GetLocation(path, rest);
}

unidir* unilocation::OpenAllRoots(int a, int b) {
    std::unique_ptr<uniListDir> result;
    ForEachLocation([&](unilocation* location) {
        uniDirPtr roots(location->OpenRoots(a, b));
        if (!roots) return;
        if (!result) {
            result = std::make_unique<uniListDir>();
            // Opened with an empty pattern before anything is added, so AddDir filters out no URL.
            result->SetOpened("", "", 0);
        }
        btkString url;
        ForEachEntry(*roots, [&](const btkString& root, bool) {
            // Roots are listed as whole URLs, because in a list that mixes locations a bare "//"
            // would not tell which one it belongs to.
            if (location->MakeURL(root, url)) result->AddDir(url);
            return true;
        });
    });
    // The caller owns the listing. Null means that no location gave a roots listing; one whose
    // roots yield no URL still leads to an empty listing.
    return result.release();
}

int unilocation::CollectBrowserShortcuts(int a, btkStringArray& text1s, btkStringArray& text2s,
                                         btkStringArray& urls) {
    ForEachLocation([&](unilocation* location) {
        uniDirPtr roots(location->OpenRoots(a, 1));
        if (!roots) return;
        ForEachEntry(*roots, [&](const btkString& root, bool) {
            btkString text1 = "";
            btkString text2 = "";
            btkString url;
            // The three arrays grow together and only when both calls succeed, so the entries this
            // adds stay in step across them.
            if (location->GetBrowserShortcut(a, root, text1, text2) && location->MakeURL(root, url)) {
                text1s.Append(text1);
                text2s.Append(text2);
                urls.Append(url);
            }
            return true;
        });
    });
    // Counts the whole array, including texts it held before the call.
    return static_cast<int>(text1s.Count());
}

void unilocation_load_registry() {
    Registry();
}

void unilocation_unload_registry() {
    delete g_registry;
    // Set to null so that a location destroyed after this step returns early from its destructor
    // instead of reaching into the freed registry.
    g_registry = nullptr;
}

extern "C" void uni_clear_authentication_failures(void) {
    ForEachLocation([](unilocation* location) { location->ClearAuthenticationFailures(); });
}

// Takes the text from the host on, without a scheme. "me:pw@host:80/a/b" gives user "me", password
// "pw", host "host", port 80 and rest "/a/b".
bool uni_split_url(const char* path, btkString& host, int& port, btkString& user, btkString& password,
                   btkString& rest) {
    btkString s(path ? path : "");
    // Done first, so the splitting below has a single separator to deal with.
    s.ReplaceAll("\\", "/");
    host = s.GetToken(0, "/");
    user = "";
    password = "";
    // The user part comes off before the port is looked for; otherwise the colon between user and
    // password would be taken for the port's.
    if (host.TokenCount("@") >= 2) {
        btkString userPart = host.GetToken(0, "@");
        host = host.GetToken(1, "@");
        if (userPart.TokenCount(":") >= 2) {
            user = userPart.GetToken(0, ":");
            password = userPart.GetToken(1, ":");
        } else {
            user = userPart;
        }
    }
    if (host.TokenCount(":") >= 2) {
        // A port is 1..65535 in decimal; anything else gives 0, which no connection accepts.
        btkString portText = host.GetToken(1, ":");
        int value = 0;
        port = ReadDecimal(portText, value) && value >= 1 && value <= 65535 ? value : 0;
        host = host.GetToken(0, ":");
    } else {
        // No port was given, which callers can tell from the 0 of an unusable one.
        port = -1;
    }
    // A missing host is not an error: the rest is emptied and the call still succeeds.
    if (host.IsEmpty()) {
        rest = "";
        return true;
    }
    rest = s.GetTokens(1, -1, "/");
    // The slash is added only to a rest that has text, so "host" alone keeps an empty rest.
    if (!rest.IsEmpty()) rest = "/" + rest;
    if (s.EndsWith("/")) rest += "/";
    return true;
}
