/*
 * Answers two registry values from a resolver configuration file and hands out the registry
 * objects in use. Registry and UserRegistry return the installed object, or a built-in fallback
 * while the atomic pointer is null. Installing a user store also advances a generation number, by
 * which a caller can notice the change.
 */
#include "platform/registry.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace vbp {
namespace {

const char kTcpipParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::atomic<RegistryProvider*> gProvider{nullptr};
std::atomic<RegistryStore*> gStore{nullptr};
std::atomic<uint64_t> gStoreGeneration{1};

} // namespace

bool ResolvConfRegistry::KeyExists(const std::string& key) {
    return key == kTcpipParameters;
}

bool ResolvConfRegistry::ReadString(const std::string& key, const std::string& value, std::string& out) {
    if (key != kTcpipParameters || (value != "Domain" && value != "NameServer")) return false;
    // The file is opened anew on each request, so edits to it show without any cache to reset.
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
    // A domain line wins over search wherever it stands; with neither, the result is true with an
    // empty string.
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

RegistryStore& UserRegistry() {
    static NullRegistryStore* none = new NullRegistryStore;
    RegistryStore* s = gStore.load(std::memory_order_acquire);
    return s ? *s : *none;
}

RegistryStore* SetUserRegistry(RegistryStore* store) {
    RegistryStore* previous = gStore.exchange(store, std::memory_order_acq_rel);
    // Advanced after the exchange, so a thread that reads the new number also sees the new store.
    gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
    return previous;
}

uint64_t UserRegistryGeneration() {
    return gStoreGeneration.load(std::memory_order_acquire);
}

} // namespace vbp
