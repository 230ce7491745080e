#include "platform/registry.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace vbp {
namespace {

const char kTcpipParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::atomic<RegistryProvider*> gProvider{nullptr};

} // namespace

bool ResolvConfRegistry::KeyExists(const std::string& key) {
    return key == kTcpipParameters;
}

bool ResolvConfRegistry::ReadString(const std::string& key, const std::string& value, std::string& out) {
    if (key != kTcpipParameters || (value != "Domain" && value != "NameServer")) return false;
    std::ifstream in(path_);
    if (!in) return false;
    std::string domain, search, servers, line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, arg;
        if (!(words >> word) || word[0] == '#' || word[0] == ';') continue;
        if (!(words >> arg)) continue;
        if (word == "domain")
            domain = arg;
        else if (word == "search" && search.empty())
            search = arg;
        else if (word == "nameserver")
            servers += (servers.empty() ? "" : " ") + arg;
    }
    out = value == "Domain" ? (domain.empty() ? search : domain) : servers;
    return true;
}

RegistryProvider& Registry() {
    static ResolvConfRegistry* fallback = new ResolvConfRegistry;
    RegistryProvider* p = gProvider.load(std::memory_order_acquire);
    return p ? *p : *fallback;
}

void SetRegistryProvider(RegistryProvider* provider) {
    gProvider.store(provider, std::memory_order_release);
}

} // namespace vbp
