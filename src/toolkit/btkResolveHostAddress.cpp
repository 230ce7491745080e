// Host name resolution.
#include "vbase/toolkit/btkResolveHostAddress.h"

#include "vbase/toolkit/btkString.h"

#include "platform/socket.h"

#include <string>

// Dotted IPv4 text is passed through without a lookup; when the resolver fails for a name, result
// keeps its old value.
bool btkResolveHostAddress(const char* host, btkString& result) {
    if (vbp::IsDottedIPv4(host)) {
        result = host;
        return true;
    }
    std::string dotted;
    if (!vbp::ResolveIPv4(host, dotted)) return false;
    result = dotted.c_str();
    return true;
}
