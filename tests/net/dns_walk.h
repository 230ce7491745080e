// Reads every part of a DNS message as the resolver may: the questions, every record of the three
// sections with its name, and the data of A and NS records. Shared by the message tests and the
// decoder's fuzz harness.
#pragma once

#include "vbase/net/btkDNSMessage.h"

namespace dnstest {

/// True when every part of the message parses.
inline bool WalkMessage(const btkDNSMessage& m) {
    btkDNSCursor c = m.Cursor();
    for (uint32_t i = 0; i < m.questions; ++i) {
        btkString name;
        uint16_t type = 0, cls = 0;
        if (!btkDNSDecodeName(c, name) || !c.Read16(type) || !c.Read16(cls)) return false;
    }
    const uint32_t records = uint32_t(m.answers) + m.authorities + m.additionals;
    for (uint32_t i = 0; i < records; ++i) {
        btkDNSRecord r;
        if (!c.ParseRecord(r)) return false;
        btkDNSCursor at{r.message, r.size, r.namePos};
        btkString name;
        if (!btkDNSDecodeName(at, name)) return false;
        (void)r.Name();
        btkSocketAddress a;
        if (r.type == kDNSTypeA && !r.GetAddress(a)) return false;
        if (r.type == kDNSTypeNS && !r.DataName(name)) return false;
    }
    btkDNSCursor answers;
    (void)m.AnswerSection(answers);
    btkDNSQuestion q;
    (void)m.FirstQuestion(q);
    return true;
}

} // namespace dnstest
