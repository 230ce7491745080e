/// \file
/// The registry of the platform layer: a read-only provider of the few keys the library reads.
///
/// Linux has no registry. The default provider answers the key
/// "SYSTEM\CurrentControlSet\Services\Tcpip\Parameters" with the values "Domain" (the resolver
/// configuration's domain, else its first search entry) and "NameServer" (its name-server addresses
/// joined by blanks), read from /etc/resolv.conf; every other key and value is absent. Tests install
/// a provider of their own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vbp {

/// Keys are paths below the local machine's root, with "\" separators.
class RegistryProvider {
public:
    virtual ~RegistryProvider() = default;
    /// True when the key exists and may be read.
    virtual bool KeyExists(const std::string& key) = 0;
    /// A text value; false when the key or the value is absent.
    virtual bool ReadString(const std::string& key, const std::string& value, std::string& out) = 0;
    /// A list-of-texts value; false when absent.
    virtual bool ReadMultiString(const std::string& key, const std::string& value,
                                 std::vector<std::string>& out) = 0;
};

/// The provider over a resolver configuration file.
class ResolvConfRegistry : public RegistryProvider {
public:
    explicit ResolvConfRegistry(std::string path = "/etc/resolv.conf") : path_(std::move(path)) {}
    bool KeyExists(const std::string& key) override;
    bool ReadString(const std::string& key, const std::string& value, std::string& out) override;
    bool ReadMultiString(const std::string&, const std::string&, std::vector<std::string>&) override {
        return false;
    }

private:
    std::string path_;
};

/// The provider in use: the one installed, else the resolver-configuration one.
RegistryProvider& Registry();
/// Installs a provider (not owned); null goes back to the default.
void SetRegistryProvider(RegistryProvider* provider);

/// The roots of the user's settings store.
enum class RegistryRoot { kCurrentUser, kClassesRoot };

/// The user's settings store, where the shell registration of numbered file versions reads and
/// writes DWORD and text values. Linux has none: the default store holds nothing and refuses every
/// write. Keys are paths below the root, with "\" separators; "" names a key's default value.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    virtual bool KeyExists(RegistryRoot root, const std::string& key) = 0;
    /// A DWORD value; false when the key or the value is absent or of another kind.
    virtual bool ReadDword(RegistryRoot root, const std::string& key, const std::string& value,
                           uint32_t& out) = 0;
    /// A text value (plain or expandable); false when absent or of another kind.
    virtual bool ReadText(RegistryRoot root, const std::string& key, const std::string& value,
                          std::string& out) = 0;
    /// Opens or creates the key and writes the value; false when refused.
    virtual bool WriteDword(RegistryRoot root, const std::string& key, const std::string& value,
                            uint32_t v) = 0;
    virtual bool WriteText(RegistryRoot root, const std::string& key, const std::string& value,
                           const std::string& text) = 0;
};

/// The store of a system without one: empty, refusing every write.
class NullRegistryStore : public RegistryStore {
public:
    bool KeyExists(RegistryRoot, const std::string&) override { return false; }
    bool ReadDword(RegistryRoot, const std::string&, const std::string&, uint32_t&) override { return false; }
    bool ReadText(RegistryRoot, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    bool WriteDword(RegistryRoot, const std::string&, const std::string&, uint32_t) override { return false; }
    bool WriteText(RegistryRoot, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

/// The store in use: the one installed, else the null store.
RegistryStore& UserRegistry();
/// Installs a store (not owned; null goes back to the null store) and returns the previous one.
RegistryStore* SetUserRegistry(RegistryStore* store);
/// A number that changes with every SetUserRegistry, for values read once from the store.
uint64_t UserRegistryGeneration();

} // namespace vbp
