// Fuzzes the name-service client's readers of outside data: the bytes as the body of a discovery
// answer (after the service name and the query's tag), and as a name server's TCP record.
#include "net/nmsClient.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

class Memory : public btkDataStream {
public:
    explicit Memory(const std::string& bytes) : buffer_(bytes) { Attach(&buffer_, btkDataCodec::Network()); }
    ~Memory() override { Close(); }

protected:
    bool DoClose() override { return true; }

private:
    std::stringbuf buffer_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    btkSocketAddress from;
    btkMakeSocketAddress(&from, "198.18.0.2", 1239);
    nmsDiscovery discovery;
    discovery.ParseReply(from, data, int(size));

    Memory stream(std::string(reinterpret_cast<const char*>(data), size));
    nmsRecord record;
    for (int i = 0; i < 4 && record.Read(stream); ++i) {
    }
    return 0;
}
