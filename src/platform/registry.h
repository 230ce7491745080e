/// \file
/// The registry of the platform layer: a read-only provider of the few keys the library reads.
///
/// Linux has no registry. The default provider answers the key
/// "SYSTEM\CurrentControlSet\Services\Tcpip\Parameters" with the values "Domain" (the resolver
/// configuration's domain, else its first search entry) and "NameServer" (its name-server addresses
/// joined by blanks), read from /etc/resolv.conf; every other key and value is absent. Tests install
/// a provider of their own.
#pragma once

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

} // namespace vbp
