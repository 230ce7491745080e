// The readers of iolib and monlib on arbitrary bytes: typed reads of each serializer, directly on a
// buffer and through a stream, and a monitor file's updates. Only the stream error may come out;
// the parsed end never passes the end of the file.
#include "vbase/cip/iolib.h"
#include "vbase/cip/monlib.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// An in-memory file whose bytes may hold zeros, for a positionable stream.
class BytesChannel final : public iolib::Channel {
public:
    explicit BytesChannel(const std::string& bytes)
        : buf_(bytes, std::ios::in | std::ios::out | std::ios::binary) {}
    std::streambuf* getBuffer() override { return &buf_; }

private:
    std::stringbuf buf_;
};

class BytesStream final : public iolib::SeekStream {
public:
    BytesStream(iolib::Serializer* s, const std::string& bytes)
        : SeekStream(s, new BytesChannel(bytes), true, true, std::ios::in | std::ios::out) {}
    ~BytesStream() override { Close(); }
    void Close() override {
        delete channel_;
        markClosed();
    }
};

// Runs f; a raised stream error is expected, anything else is a fault.
template <class F> void Guarded(F f) {
    try {
        f();
    } catch (xthrowable* x) {
        if (!iolib::XStream::softcast(x)) __builtin_trap();
        x->xfree(); // not counted: the catcher deletes it
    }
}

iolib::Serializer* SerializerOf(int which) {
    switch (which) {
    case 0:
        return iolib::Serializer::XDR();
    case 1:
        return iolib::Serializer::Binary();
    default:
        return iolib::Serializer::Ascii();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    iolib::Serializer* s = SerializerOf(in.ConsumeIntegralInRange(0, 2));
    const uint32_t plan = in.ConsumeIntegral<uint32_t>(); // two bits per typed read
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    // The serializer on a plain buffer: results, never exceptions.
    {
        std::stringbuf buf(bytes, std::ios::in | std::ios::binary);
        for (int i = 0; i < 16; ++i) {
            int32_t n;
            xbool b;
            double r;
            char c;
            xstring text("");
            switch ((plan >> (2 * i)) & 3) {
            case 0:
                s->readInt(&n, &buf);
                break;
            case 1:
                s->readBool(&b, &buf);
                break;
            case 2:
                s->readReal(&r, &buf);
                break;
            default:
                s->readString(&text, &buf, i % 2 ? "," : nullptr);
                s->readChar(&c, &buf);
            }
        }
    }

    // The same through a stream: only the stream error.
    {
        BytesStream st(s, bytes);
        for (int i = 0; i < 16; ++i)
            Guarded([&] {
                switch ((plan >> (2 * i)) & 3) {
                case 0:
                    st.ReadInt();
                    break;
                case 1:
                    st.ReadBool();
                    break;
                case 2:
                    st.ReadReal();
                    break;
                default:
                    st.ReadString(i % 2 ? "," : nullptr);
                }
            });
    }

    // A monitor file of the bytes, read twice (the second update starts at the parsed end).
    BytesStream st(s, bytes);
    monlib::File file(&st);
    for (int round = 0; round < 2; ++round) {
        Guarded([&] { file.Update(); });
        if (file.getParsedEnd() < 0 || file.getParsedEnd() > int64_t(bytes.size())) __builtin_trap();
    }
    return 0;
}
