// A seam for the file-access tests: the real Linux calls, with the answers a test sets for what a
// test machine cannot be made to have (remote, removable, read-only or full file systems, other host
// names, a shifted clock, chosen random bytes) and failures injected into the n-th call of an
// operation.
#pragma once

#include "platform/ofa_os.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ofatest {

/// What the fake says of the file system below a path prefix.
struct FakeVolume {
    std::string prefix;
    int driveType = vbp::kOfaDriveFixed;
    std::string fsName = "ext4";
    std::string source = "/dev/fake";
    bool exactTimes = true;
    bool caseInsensitive = false;
};

class FakeOfaOs : public vbp::PosixOfaOs {
public:
    std::vector<FakeVolume> volumes;   ///< the first matching prefix describes a path
    std::vector<std::string> readOnly; ///< writing below these prefixes fails with EROFS
    std::vector<std::string> full;     ///< writing below these prefixes fails with ENOSPC
    std::vector<vbp::OfaMount> mounts; ///< added to the real mount table
    std::string hostName = "workstation.example.test";
    std::map<std::string, std::string> canonical; ///< host (lower case) -> canonical DNS name
    int canonicalLookups = 0;
    std::vector<unsigned char> randomBytes; ///< handed out, in order, before fresh random bytes
    int64_t clockShiftNs = 0;
    /// Makes the n-th call (from 1) of an operation fail with the error: {"Stat", {2, EIO}}.
    std::map<std::string, std::pair<int, int>> failures;
    std::map<std::string, int> calls;

    int Stat(const char* path, bool follow, vbp::OfaFileInfo& out) override {
        if (int e = injected("Stat")) return e;
        int err = PosixOfaOs::Stat(path, follow, out);
        if (err == 0) out.device = deviceOf(path, out.device);
        return err;
    }
    int Access(const char* path, int mode) override {
        if (int e = injected("Access")) return e;
        if ((mode & vbp::kOfaMayWrite) && below(readOnly, path)) return EROFS;
        return PosixOfaOs::Access(path, mode);
    }
    int Open(const char* path, int flags, unsigned permission, int& fd) override {
        if (int e = injected("Open")) return e;
        if ((flags & 3) != 0 && below(readOnly, path)) return EROFS;
        int err = PosixOfaOs::Open(path, flags, permission, fd);
        if (err == 0 && below(full, path)) fullDescriptors_.push_back(fd);
        return err;
    }
    FILE* Fopen(const char* path, const char* mode, int& error) override {
        if ((error = injected("Fopen"))) return nullptr;
        bool writes = mode && (mode[0] != 'r' || std::strchr(mode, '+'));
        if (writes && below(readOnly, path)) {
            error = EROFS;
            return nullptr;
        }
        if (writes && below(full, path)) return fullStream();
        return PosixOfaOs::Fopen(path, mode, error);
    }
    long Write(int fd, const void* buffer, size_t n) override {
        if (int e = injected("Write")) return -e;
        for (int f : fullDescriptors_)
            if (f == fd) return -ENOSPC;
        return PosixOfaOs::Write(fd, buffer, n);
    }
    int Close(int fd) override {
        for (size_t i = 0; i < fullDescriptors_.size(); ++i)
            if (fullDescriptors_[i] == fd) fullDescriptors_.erase(fullDescriptors_.begin() + long(i));
        return PosixOfaOs::Close(fd);
    }
    int CreateExclusive(const char* path, unsigned permission) override {
        if (int e = injected("CreateExclusive")) return e;
        if (below(readOnly, path)) return EROFS;
        if (below(full, path)) return ENOSPC;
        return PosixOfaOs::CreateExclusive(path, permission);
    }
    int MakeDir(const char* path, unsigned permission) override {
        if (int e = injected("MakeDir")) return e;
        if (below(readOnly, path)) return EROFS;
        if (below(full, path)) return ENOSPC;
        return PosixOfaOs::MakeDir(path, permission);
    }
    int ReadDir(const char* path, vbp::OfaDirEntryFn each, void* context) override {
        if (int e = injected("ReadDir")) return e;
        return PosixOfaOs::ReadDir(path, each, context);
    }
    int CurrentDirectory(std::string& out) override {
        if (int e = injected("CurrentDirectory")) return e;
        return PosixOfaOs::CurrentDirectory(out);
    }
    int Volume(const char* path, vbp::OfaVolumeInfo& out) override {
        if (int e = injected("Volume")) return e;
        int err = PosixOfaOs::Volume(path, out);
        if (err != 0) return err;
        out.device = deviceOf(path, out.device);
        for (const FakeVolume& v : volumes) {
            if (!below({v.prefix}, path)) continue;
            out.driveType = v.driveType;
            out.fsName = v.fsName;
            out.source = v.source;
            out.exactTimes = v.exactTimes;
            out.caseInsensitive = v.caseInsensitive;
            break;
        }
        if (below(readOnly, path)) out.readOnly = true;
        return 0;
    }
    std::vector<vbp::OfaMount> Mounts() override {
        std::vector<vbp::OfaMount> all = PosixOfaOs::Mounts();
        all.insert(all.end(), mounts.begin(), mounts.end());
        return all;
    }
    int64_t NowNs() override { return PosixOfaOs::NowNs() + clockShiftNs; }
    bool HostName(std::string& out) override {
        out = hostName;
        return !hostName.empty();
    }
    bool CanonicalName(const char* host, std::string& out) override {
        ++canonicalLookups;
        std::string key = host;
        for (char& c : key)
            c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        auto it = canonical.find(key);
        if (it == canonical.end()) return false;
        out = it->second;
        return true;
    }
    void RandomBytes(void* buffer, size_t n) override {
        auto* p = static_cast<unsigned char*>(buffer);
        size_t i = 0;
        for (; i < n && next_ < randomBytes.size(); ++i)
            p[i] = randomBytes[next_++];
        if (i < n) PosixOfaOs::RandomBytes(p + i, n - i);
    }

private:
    std::vector<int> fullDescriptors_;
    size_t next_ = 0;

    static bool below(const std::vector<std::string>& prefixes, const char* path) {
        if (!path) return false;
        for (const std::string& p : prefixes) {
            size_t n = p.size();
            if (std::strncmp(path, p.c_str(), n) == 0 &&
                (path[n] == '\0' || path[n] == '/' || p.back() == '/'))
                return true;
        }
        return false;
    }

    // Each fake volume is a file system of its own, with a device number of its own.
    uint64_t deviceOf(const char* path, uint64_t real) const {
        for (size_t i = 0; i < volumes.size(); ++i)
            if (below({volumes[i].prefix}, path)) return 0xFA0000 + i;
        return real;
    }

    int injected(const std::string& op) {
        int n = ++calls[op];
        auto it = failures.find(op);
        return it != failures.end() && it->second.first == n ? it->second.second : 0;
    }

    // A stream whose every write fails as on a full disk.
    static FILE* fullStream() {
        cookie_io_functions_t io{};
        io.write = [](void*, const char*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        io.close = [](void*) { return 0; };
        return fopencookie(nullptr, "w", io);
    }
};

/// Installs a seam for the life of the guard.
class SeamGuard {
public:
    explicit SeamGuard(vbp::OfaOs* os) : previous_(vbp::SetOfaOs(os)) {}
    ~SeamGuard() { vbp::SetOfaOs(previous_); }
    SeamGuard(const SeamGuard&) = delete;
    SeamGuard& operator=(const SeamGuard&) = delete;

private:
    vbp::OfaOs* previous_;
};

} // namespace ofatest
