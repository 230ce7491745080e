// Fuzzes the DNS message decoder: the bytes as a received message, every part of it read (names
// with compression pointers, questions, records, addresses and server names), and the same bytes
// as a TCP zone-transfer stream of length-prefixed messages.
#include "vbase/net/btkDNSMessage.h"

#include "net/dns_walk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    btkDNSMessage m(btkDNSMessage::kZoneCapacity);
    if (m.Decode(data, size)) dnstest::WalkMessage(m);

    // The same bytes as a stream of messages, each after its 16-bit length.
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        if (n > size - at) break;
        btkDNSMessage part(btkDNSMessage::kZoneCapacity);
        if (part.Decode(data + at, n)) dnstest::WalkMessage(part);
        at += n;
    }
    return 0;
}
