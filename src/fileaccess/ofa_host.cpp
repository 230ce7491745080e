// Whether a record names this machine: its host part against this computer's names.
//
// Host texts come from file names, which may come from outside data: only syntactically valid host
// names are ever resolved, and every answer (found or not) is kept for the process, so a name seen
// again never leads to another lookup.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"

#include "vbase/toolkit/orv_chars.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct HostCache {
    uint64_t generation = 0;
    bool named = false;
    std::string computer; // the first label of the host name (at most 63 characters)
    std::string full;     // the host name as the system gives it
    bool canonicalKnown = false;
    std::string canonical;                       // this computer's canonical DNS name; empty when it has none
    std::map<std::string, std::string> resolved; // host (lower case) -> canonical name, "" for none
};

std::mutex& cacheLock() {
    static auto* m = new std::mutex;
    return *m;
}

HostCache& cache() {
    static auto* c = new HostCache;
    uint64_t g = vbp::OfaOsGeneration();
    if (c->generation != g) {
        *c = HostCache{};
        c->generation = g;
    }
    return *c;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        ch = char(char_to_lower(static_cast<unsigned char>(ch)));
    return out;
}

// A host name of letters, digits and '-' in labels of 1 to 63 characters, separated by '.'.
bool validHostName(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    size_t label = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        char c = h[i];
        if (c == '.') {
            if (label == 0 || h[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok || (c == '-' && label == 0) || ++label > 63) return false;
    }
    return label > 0 && h.back() != '-';
}

// The canonical name of a host through the cache; empty when it cannot be resolved.
std::string canonicalOf(HostCache& c, const std::string& host) {
    auto it = c.resolved.find(host);
    if (it != c.resolved.end()) return it->second;
    std::string out;
    if (!ofaos().CanonicalName(host.c_str(), out)) out.clear();
    out = lower(out);
    c.resolved[host] = out;
    return out;
}

} // namespace

extern "C" int ofa_is_on_this_host(Ofa_file* file) {
    if (!ofa_valid(file)) return -1;
    if (file->loc_type != NoLocation && file->loc_type != OfaStdFilesystem) return 1;
    int idx = ofaloc_call_F(file, OfaHostIdx);
    if (idx < 0 || idx > 5) return 1;
    std::string_view host(ofa_span_text(file, idx), size_t(ofa_span_len(file, idx)));
    if (host.empty()) return 1;
    std::lock_guard<std::mutex> lock(cacheLock());
    HostCache& c = cache();
    if (!c.named) {
        c.named = true;
        std::string name;
        if (ofaos().HostName(name)) {
            c.full = lower(name);
            c.computer = c.full.substr(0, c.full.find('.'));
            if (c.computer.size() > 63) c.computer.resize(63);
        }
    }
    std::string h = lower(host);
    if (!c.computer.empty() && (h == c.computer || h == c.full)) return 1;
    if (host.size() == 1) return 0;
    if (!validHostName(host) || c.computer.empty()) return 0;
    if (!c.canonicalKnown) {
        c.canonicalKnown = true;
        c.canonical = canonicalOf(c, c.full.empty() ? c.computer : c.full);
    }
    if (c.canonical.empty()) return 0;
    std::string other = canonicalOf(c, h);
    return !other.empty() && other == c.canonical ? 1 : 0;
}
