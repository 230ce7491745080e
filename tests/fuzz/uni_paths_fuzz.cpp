// Fuzzes the path texts of the uniform file layer's flat interface: the location splitter and the
// URL splitter, the location and parent texts of uni_set_location, uni_extract_parent and
// uni_get_location, and the names a listing hands out.
//
// The first byte chooses the size of the caller's buffer for uni_get_location; the rest is the path
// text, cut at its first NUL. Invariants checked on every input:
//   - a parent is written inside the path's own buffer (an exact-size heap copy);
//   - uni_set_location's name offset lies inside the path, and its directory begins with "//" and
//     ends with "/";
//   - a URL's port is -1 (none), 0 (not a port) or 1..65535;
//   - uni_get_location gives the whole joined text or fails with an empty buffer, never a cut text;
//   - a listing's names fit the 260-byte buffer and name entries that exist.
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/unilocation.h"
#include "vbase/unifiles/unimem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Parts {
    std::string location, directory;
};

void Take(void* arg, char*, char* location, char* directory) {
    auto* p = static_cast<Parts*>(arg);
    p->location = location;
    p->directory = directory;
}

// The text split in two at its middle, as a callback's location and rest.
void Give(void* arg, char*, char* location, char* rest) {
    const std::string& text = *static_cast<std::string*>(arg);
    size_t half = text.size() / 2;
    std::string a = text.substr(0, std::min<size_t>(half, kUniLocationPartRoom - 1));
    std::string b = text.substr(half, kUniLocationPartRoom - 1);
    std::memcpy(location, a.c_str(), a.size() + 1);
    std::memcpy(rest, b.c_str(), b.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int memId = uni_register_memory_location();
    (void)memId;
    if (size == 0) return 0;
    short outSize = static_cast<short>(data[0]);
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    path = path.c_str();

    btkString location, rest, host, user, password, urlRest;
    check(uni_split_location(path.c_str(), location, rest));
    check(rest.Text()[0] == '/');
    int port = 0;
    check(uni_split_url(path.c_str(), host, port, user, password, urlRest));
    check(port == -1 || (port >= 0 && port <= 65535));

    std::unique_ptr<char[]> exact(new char[path.size() + 1]);
    std::memcpy(exact.get(), path.c_str(), path.size() + 1);
    if (!uni_extract_parent(exact.get())) check(path == exact.get());
    check(std::strlen(exact.get()) <= path.size());

    Parts parts;
    short offset = -1;
    if (uni_set_location(path.c_str(), &parts, 0, &offset, Take)) {
        check(offset >= 0 && static_cast<size_t>(offset) <= path.size());
        check(parts.directory.rfind("//", 0) == 0 && parts.directory.back() == '/');
        check(parts.location.find(':') == std::string::npos);
    }

    if (outSize > 0) {
        std::unique_ptr<char[]> out(new char[static_cast<size_t>(outSize)]);
        short outLen = -1;
        if (uni_get_location(out.get(), &path, outSize, &outLen, Give)) {
            check(outLen >= 0 && outLen < outSize && std::strlen(out.get()) == static_cast<size_t>(outLen));
        } else {
            check(out[0] == 0);
        }
    }

    // The text as a name in a memory directory: a listing gives it whole or not at all.
    std::string file = "mem:/fuzz/" + path;
    if (uniHandle* h = uni_open(file.c_str(), 1, 0)) {
        uni_close(h);
        if (uniDirHandle* d = uni_dir_open(0, "mem:/fuzz", nullptr, nullptr, 0)) {
            char name[kUniTextRoom];
            while (uni_dir_read_next(d, name, nullptr, 0)) {
                check(std::strlen(name) < kUniTextRoom);
                check(uni_access((std::string("mem:/fuzz/") + name).c_str(), 0) == 1);
            }
            uni_dir_close(0, d);
        }
    }
    uni_dir_remove("mem:/fuzz");
    return 0;
}
