// What the unifiles tests share: a small in-memory location (files and directories in maps, with
// counters of every file operation and switches that make operations fail), a registration for the
// scope of a test, and the names a listing gives.
#pragma once

#include "unifiles/unifiles_parts_load.h"
#include "support/support.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unitest {

struct Store {
    std::map<std::string, std::string> files; // rest -> content
    std::set<std::string> dirs;               // rests of directories
    std::set<std::string> virtualDirs;
    bool eligible = false;
    int reads = 0, writes = 0, setPos = 0, getPos = 0;
    int access = 0, listings = 0;
    bool failRead = false, failWrite = false, failSetPos = false;
    int failReadAfter = -1; // fail every read once this many reads have succeeded
};

class TestFile : public unifile {
public:
    TestFile(Store& s, std::string key) : s_(s), key_(std::move(key)) {}
    ~TestFile() override {
        if (IsOpened()) TestFile::DoClose();
    }
    bool Read(void* buffer, unsigned size, unsigned& count) override {
        if (s_.failRead || (s_.failReadAfter >= 0 && s_.reads >= s_.failReadAfter)) return false;
        ++s_.reads;
        const std::string& d = s_.files[key_];
        size_t left = pos_ < static_cast<long>(d.size()) ? d.size() - static_cast<size_t>(pos_) : 0;
        count = static_cast<unsigned>(size < left ? size : left);
        std::memcpy(buffer, d.data() + pos_, count);
        pos_ += count;
        return true;
    }
    bool Write(const void* buffer, unsigned size) override {
        if (s_.failWrite) return false;
        ++s_.writes;
        std::string& d = s_.files[key_];
        if (d.size() < static_cast<size_t>(pos_) + size) d.resize(static_cast<size_t>(pos_) + size);
        std::memcpy(&d[static_cast<size_t>(pos_)], buffer, size);
        pos_ += size;
        return true;
    }
    bool GetPos(long& position) override {
        ++s_.getPos;
        position = pos_;
        return true;
    }
    bool SetPos(long position) override {
        ++s_.setPos;
        if (s_.failSetPos || position < -1) return false;
        pos_ = position == -1 ? static_cast<long>(s_.files[key_].size()) : position;
        return true;
    }
    void DoClose() override { SetClosed(); }
    long pos_ = 0;

private:
    Store& s_;
    std::string key_;
};

class TestLocation : public unilocation {
public:
    TestLocation(const char* prefix, Store& s) : unilocation(prefix), s_(s) {}
    unifile* OpenFile(const char* rest, int mode) override {
        std::string key = rest;
        if (mode & 2) {
            if (!(mode & 1) || !s_.files.count(key)) s_.files[key] = "";
        } else if (!s_.files.count(key)) {
            return nullptr;
        }
        auto* f = new TestFile(s_, key);
        f->SetOpened(rest, mode);
        return f;
    }
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override {
        std::string dir = rest;
        if (!s_.dirs.count(dir)) return nullptr;
        ++s_.listings;
        auto* l = new uniListDir;
        l->SetOpened(rest, pattern, flags);
        std::string prefix = dir == "/" ? "/" : dir + "/";
        for (const auto& kv : s_.files)
            if (kv.first.rfind(prefix, 0) == 0 && kv.first.find('/', prefix.size()) == std::string::npos)
                l->AddFile(kv.first.c_str() + prefix.size());
        for (const std::string& d : s_.dirs)
            if (d != dir && d.rfind(prefix, 0) == 0 && d.find('/', prefix.size()) == std::string::npos)
                l->AddDir(d.c_str() + prefix.size());
        return l;
    }
    bool Access(const char* rest, int) override {
        ++s_.access;
        return s_.files.count(rest) || s_.dirs.count(rest);
    }
    bool DirIsVirtual(const char* rest) override { return s_.virtualDirs.count(rest) > 0; }
    bool DirCacheEligible() override { return s_.eligible; }

private:
    Store& s_;
};

/// Registers a location for the scope of a test.
class Registered {
public:
    explicit Registered(unilocation* l) : id(unilocation::Register(l)) {}
    ~Registered() { unilocation::Unregister(id); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    int id;
};

/// A test location "tst" over a store of its own, registered for the scope of a test.
struct RegisteredStore {
    Store s;
    TestLocation loc{"tst", s};
    Registered reg{&loc};
};

/// An eligible "tst" location, and the process's directory cache made again under the test's own
/// setting (and once more under the process's setting when the test ends); the cache's switch is
/// off on both sides.
class ProcessCacheRig : public RegisteredStore {
public:
    explicit ProcessCacheRig(const char* setting)
        : env_(std::make_unique<vbtest::EnvGuard>("UNI_DIR_CACHE", setting)) {
        s.eligible = true;
        Remake();
    }
    ~ProcessCacheRig() {
        env_.reset();
        Remake();
    }
    uniDirCache& cache() { return uniDirCache::Get(); }

private:
    static void Remake() {
        uniDirCache_unload();
        uniDirCache_load();
    }
    std::unique_ptr<vbtest::EnvGuard> env_;
};

/// The names a listing of the path gives, directories with a "/" after them; "(null)" when the path
/// gives no listing.
inline std::vector<std::string> List(const std::string& path, const char* pattern = nullptr) {
    std::unique_ptr<unidir> d(unidir::OpenNew(path.c_str(), pattern, 0));
    if (!d) return {"(null)"};
    std::vector<std::string> names;
    btkString name;
    bool isDir = false;
    while (d->ReadNext(name, isDir, false) && !name.IsEmpty())
        names.push_back(std::string(name.Text()) + (isDir ? "/" : ""));
    return names;
}

} // namespace unitest
