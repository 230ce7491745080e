// The kernel table of published in-process files and the "kernel" location driver.
#include "vbase/unifiles/unikernel.h"
#include "toolkit/wstostr_internal.h"
#include "unifiles/unifiles_parts_load.h"
#include "unifiles/unikernel_internal.h"

#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/wstostr.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

class unikernelfile;

struct uniKernelEntry {
    unifile* file; // not owned
    btkString name;
};

struct uniKernelTable {
    std::vector<std::unique_ptr<uniKernelEntry>> slots; // a withdrawn entry leaves a null slot
    std::vector<unikernelfile*> open;                   // kernel files open on registered files
    thrRecursiveMutex lock;
};

uniKernelTable* g_table = nullptr;
unikernellocation* g_location = nullptr;

uniKernelTable& Table() {
    if (!g_table) g_table = new uniKernelTable;
    return *g_table;
}

// A parsed kernel rest: owner 0 names the root, slot -1 an owner's level, an empty name no file.
struct uniKernelRest {
    uint64_t owner = 0;
    int64_t slot = -1;
    std::string name;
};

// The longest owner and slot tokens: the hexadecimal digits of a 64-bit address, the decimal digits
// of a 32-bit slot number.
constexpr size_t kMaxOwnerDigits = 2 * sizeof(uint64_t);
constexpr size_t kMaxSlotDigits = 10;

// The location name, which may begin a text given to `UnregisterUnibuf`.
constexpr std::string_view kKernelName = "kernel:";

// Owner in hexadecimal digits only (at most 16), slot in decimal digits only (at most UINT_MAX),
// and the name: everything after the slot token. Runs of "/" count as one, leading ones skipped.
bool ParseRest(const char* rest, uniKernelRest& out) {
    if (!rest) return false;
    const char* p = rest;
    auto skip = [&p] {
        while (*p == '/')
            ++p;
    };
    auto token = [&p](std::string& t) {
        const char* s = p;
        while (*p && *p != '/')
            ++p;
        t.assign(s, static_cast<size_t>(p - s));
    };
    std::string owner, slot;
    skip();
    token(owner);
    skip();
    token(slot);
    skip();
    out = uniKernelRest();
    out.name = p;
    if (!owner.empty()) {
        if (owner.size() > kMaxOwnerDigits) return false;
        for (char c : owner) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            out.owner = out.owner << 4 | static_cast<uint64_t>(d);
        }
    }
    if (!slot.empty()) {
        if (slot.size() > kMaxSlotDigits) return false;
        uint64_t v = 0;
        for (char c : slot) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        if (v > UINT32_MAX) return false;
        out.slot = static_cast<int64_t>(v);
    }
    return true;
}

uint64_t Address(const unifile* f) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(f));
}

// The slot of the entry the rest names, or -1 (under the table lock).
int64_t Lookup(uniKernelTable& t, const char* rest) {
    uniKernelRest r;
    if (!ParseRest(rest, r)) return -1;
    if (r.slot < 0 || r.slot >= static_cast<int64_t>(t.slots.size())) return -1;
    const uniKernelEntry* e = t.slots[static_cast<size_t>(r.slot)].get();
    if (!e || e->name != r.name.c_str() || Address(e->file) != r.owner) return -1;
    return r.slot;
}

// Forwards to the registered file (not owned) and gives it back at its former position on close.
class unikernelfile : public uniFileWrapper {
public:
    unikernelfile(unifile* registered, long saved, const char* name, int mode)
        : savedPosition_(saved), registered_(registered) {
        unifile::SetOpened(name, mode);
        Table().open.push_back(this);
    }
    ~unikernelfile() override {
        if (IsOpened()) unikernelfile::DoClose();
        Detach();
    }
    bool Read(void* buffer, unsigned size, unsigned& count) override {
        return registered_ && registered_->Read(buffer, size, count);
    }
    bool Peek(void* buffer, unsigned size, unsigned& count) override {
        return registered_ && registered_->Peek(buffer, size, count);
    }
    // Opened for reading only, the registered buffer is not to be changed.
    bool Write(const void* buffer, unsigned size) override {
        return registered_ && (GetMode() & kUniModeWrite) && registered_->Write(buffer, size);
    }
    bool GetPos(long& position) override { return registered_ && registered_->GetPos(position); }
    bool SetPos(long position) override { return registered_ && registered_->SetPos(position); }
    bool SetOff(int whence, long offset) override {
        return registered_ && registered_->SetOff(whence, offset);
    }
    void DoClose() override {
        if (registered_) registered_->SetPos(savedPosition_);
        Detach();
        SetClosed();
    }
    // The registered file is gone: later operations fail.
    void Forget() { registered_ = nullptr; }
    unifile* Registered() const { return registered_; }

private:
    void Detach() {
        registered_ = nullptr;
        if (!g_table) return;
        thrStaticMutexLocker lock(&g_table->lock);
        auto& v = g_table->open;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    long savedPosition_;
    unifile* registered_;
};

} // namespace

extern "C" bool RegisterUnibuf(unifile* file, const wchar_t* name, wchar_t* url) {
    if (!file || !url) return false;
    std::string mbName = name ? wstostr_string(name, wcslen(name)) : std::string();
    uniKernelTable& t = Table();
    thrStaticMutexLocker lock(&t.lock);
    size_t slot = 0;
    while (slot < t.slots.size() && t.slots[slot])
        ++slot;
    if (slot > UINT32_MAX) return false;
    char path[kUniKernelPathMax + 1];
    int n = std::snprintf(path, sizeof path, "kernel://%lx/%u/%s", static_cast<unsigned long>(Address(file)),
                          static_cast<unsigned>(slot), mbName.c_str());
    // A cut path could never be opened: refuse the name instead.
    if (n < 0 || n > kUniKernelPathMax) return false;
    auto e = std::make_unique<uniKernelEntry>(uniKernelEntry{file, btkString(mbName.c_str())});
    if (slot == t.slots.size())
        t.slots.push_back(std::move(e));
    else
        t.slots[slot] = std::move(e);
    strtows(url, path);
    return true;
}

extern "C" void UnregisterUnibuf(const wchar_t* url) {
    if (!url || !g_table) return;
    std::string text = wstostr_string(url, wcslen(url));
    const char* rest = text.c_str();
    if (text.compare(0, kKernelName.size(), kKernelName) == 0) rest += kKernelName.size();
    thrStaticMutexLocker lock(&g_table->lock);
    int64_t slot = Lookup(*g_table, rest);
    if (slot < 0) return;
    g_table->slots[static_cast<size_t>(slot)].reset();
}

void uniKernel_ForgetFile(unifile* file) {
    if (!g_table) return;
    thrStaticMutexLocker lock(&g_table->lock);
    for (std::unique_ptr<uniKernelEntry>& e : g_table->slots)
        if (e && e->file == file) e.reset();
    for (unikernelfile* k : g_table->open)
        if (k->Registered() == file) k->Forget();
}

extern "C" int uni_register_kernel_location(void) {
    if (!g_location) g_location = new unikernellocation;
    return unilocation::Register(g_location);
}

unikernellocation::unikernellocation() : unilocation("kernel") {}
unikernellocation::~unikernellocation() = default;

unifile* unikernellocation::OpenFile(const char* rest, int mode) {
    uniKernelTable& t = Table();
    thrStaticMutexLocker lock(&t.lock);
    int64_t slot = Lookup(t, rest);
    if (slot < 0) return nullptr;
    unifile* f = t.slots[static_cast<size_t>(slot)]->file;
    long saved = 0;
    if (!f->GetPos(saved) || !f->SetPos(0)) return nullptr;
    return new unikernelfile(f, saved, rest, mode);
}

unidir* unikernellocation::OpenDir(const char* rest, const char* pattern, int) {
    uniKernelRest r;
    if (!ParseRest(rest, r) || !r.name.empty()) return nullptr;
    auto d = std::make_unique<uniListDir>();
    d->SetOpened(rest, pattern, 0);
    uniKernelTable& t = Table();
    thrStaticMutexLocker lock(&t.lock);
    char text[32];
    if (r.owner == 0) {
        std::set<uint64_t> owners;
        for (const std::unique_ptr<uniKernelEntry>& e : t.slots)
            if (e) owners.insert(Address(e->file));
        for (uint64_t o : owners) {
            std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(o));
            d->AddDir(text);
        }
    } else if (r.slot < 0) {
        for (size_t i = 0; i < t.slots.size(); ++i)
            if (t.slots[i] && Address(t.slots[i]->file) == r.owner) {
                std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(i));
                d->AddDir(text);
            }
    } else {
        const uniKernelEntry* e = r.slot < static_cast<int64_t>(t.slots.size())
                                      ? t.slots[static_cast<size_t>(r.slot)].get()
                                      : nullptr;
        if (!e || Address(e->file) != r.owner) return nullptr;
        d->AddFile(e->name.Text());
    }
    return d.release();
}

void uniKernel_load() {
    Table();
}

void uniKernel_unload() {
    delete g_location; // its destructor withdraws its registry entries
    g_location = nullptr;
    if (!g_table) return;
    for (unikernelfile* k : g_table->open)
        k->Forget();
    g_table->open.clear();
    delete g_table;
    g_table = nullptr;
}
