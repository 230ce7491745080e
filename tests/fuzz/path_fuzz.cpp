// Path, URL and location texts: the toolkit path's text rules, the split of a location name, the
// path queries of the flat uniform-file interface over the memory location and a virtual file
// system, and the virtual file system's mapping, which must keep every mapped path inside its mount.
#include "vbase/toolkit/btkPath.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unimem.h"
#include "vbase/unifiles/univfs.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kStore = "/fzstore";

univfslocation* Vfs() {
    static univfslocation* vfs = [] {
        uni_register_memory_location();
        auto* v = new univfslocation("fzvfs", nullptr);
        unilocation::Register(v);
        v->Mount("/data", unimemlocation::GetRegistered(), true, kStore);
        v->Mount("/rw/deep", unimemlocation::GetRegistered(), false, kStore);
        return v;
    }();
    return vfs;
}

// A mapped path stays below the mount's target: no ".." component, the target's prefix first.
void CheckConfined(const char* mapped) {
    const size_t n = std::strlen(kStore);
    if (std::strncmp(mapped, kStore, n) != 0 || (mapped[n] && mapped[n] != '/')) __builtin_trap();
    for (const char* p = mapped; (p = std::strstr(p, "..")); p += 2)
        if ((p == mapped || p[-1] == '/') && (!p[2] || p[2] == '/')) __builtin_trap();
}

void Queries(const std::string& path) {
    const char* p = path.c_str();
    char url[kUniTextRoom], subclass[kUniTextRoom], kind[kUniTextRoom];
    wchar_t text[kUniTextRoom];
    int isRoot = 0;
    uni_is_unilocation(p, nullptr);
    uni_root_dir_name(p, url);
    uni_get_subclass(p, subclass);
    uni_get_properties_url(p, url);
    uni_get_transaction_owner(p, url);
    uni_UI_info(p, url, text, kind, &isRoot);
    uni_does_support_file_versioning(p);
    uni_is_transient(p);
    std::vector<char> parent(path.begin(), path.end());
    parent.push_back('\0');
    if (uni_extract_parent(parent.data()) && std::strlen(parent.data()) > path.size()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string first = in.ConsumeRandomLengthString(512);
    const std::string second = in.ConsumeRemainingBytesAsString();

    // The toolkit path's text rules.
    btkPath path(first.c_str());
    path.GetName();
    path.GetExtension();
    path.StripExtension();
    path.GetParent();
    btkPath child = path + second.c_str();
    child.Normalize();
    child.IsBareDrive();
    btkString location, rest;
    btkSplitAtColon(first.c_str(), location, rest);

    // The flat interface's path queries, on the text as it is and below each location.
    Queries(first);
    Queries("mem:" + first);
    Queries("fzvfs:" + first);

    // The virtual file system's mapping stays inside the mount.
    unilocation* target = nullptr;
    bool readOnly = false;
    btkString mapped;
    if (Vfs()->MapPath(first.c_str(), target, readOnly, mapped)) CheckConfined(mapped.Text());
    btkString back;
    Vfs()->Unmap(("mem:" + first).c_str(), back);
    return 0;
}
