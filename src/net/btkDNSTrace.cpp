// The DNS statistics log.
#include "net/btkDNSTrace.h"

#include "vbase/net/btkFileBuf.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/thrMutex.h"

#include "platform/fileio.h"
#include "platform/fs.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// The log's buffer: no cache block, so every line reaches the file at once; created anew in place
// of any file or link of that name, without following a link.
class TraceFileBuf : public btkFileBuf {
public:
    TraceFileBuf() : btkFileBuf(0) {}
    bool Open(const char* name, int mode) override {
        int fd = vbp::CreateReplacing(name);
        return fd >= 0 && OpenDescriptor(fd, mode);
    }
};

class TraceStream : public btkFileDataStream {
protected:
    btkFileBuf* MakeFileBuf() override { return new TraceFileBuf; }
};

struct Trace {
    std::mutex lock;
    TraceStream* stream = nullptr; // open for the life of the process
};

Trace& TheTrace() {
    static Trace* trace = [] {
        auto* t = new Trace;
        const char* dir = nullptr;
        vbp::FileStatus st;
        if (btkGetEnv("PRINT_DNS_STATS", &dir) && dir && *dir && vbp::StatFile(dir, st) &&
            st.type == vbp::kFileTypeDirectory) {
            std::string path = std::string(dir) + "/" + std::to_string(vbp::CurrentProcessId()) + ".log";
            auto* s = new TraceStream;
            if (s->OpenReadWriteNew(path.c_str(), btkDataCodec::Text()))
                t->stream = s;
            else
                delete s;
        }
        return t;
    }();
    return *trace;
}

} // namespace

bool btkDNSTraceOn() {
    return TheTrace().stream != nullptr;
}

void btkDNSTraceLine(const btkString& line) {
    Trace& t = TheTrace();
    if (!t.stream) return;
    std::lock_guard<std::mutex> guard(t.lock);
    *t.stream << line << btkEndl;
    std::fputs(line.Text(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
