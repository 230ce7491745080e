// Sizes of the text codec's value forms, measured with the same formatting the codec writes with.
#include "vbase/net/btkTextCodec.h"

#include <locale>
#include <sstream>

int btkTextCodec::ByteSize(char) const {
    return 1;
}

int btkTextCodec::IntSize(int32_t value) const {
    int n = value < 0 ? 2 : 1;
    uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

int btkTextCodec::RealSize(double value) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return int(out.str().size());
}
