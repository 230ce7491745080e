// The codec singletons and the raw block operations shared by every codec.
#include "vbase/toolkit/btkDataCodec.h"

#include "vbase/toolkit/thrMutex.h"

#include "toolkit/btkDataCodecLoad.h"

#include <atomic>

namespace {

thrMutex* g_codecLock = nullptr;

std::atomic<btkDataCodec*> g_text{nullptr};
std::atomic<btkDataCodec*> g_native{nullptr};
std::atomic<btkDataCodec*> g_network{nullptr};

// The instance of one slot: looked for without the lock first, then again under it, so that two
// first calls make one instance.
template <class Codec> btkDataCodec* Instance(std::atomic<btkDataCodec*>& slot) {
    if (btkDataCodec* c = slot.load(std::memory_order_acquire)) return c;
    thrStaticMutexLocker lock(g_codecLock);
    btkDataCodec* c = slot.load(std::memory_order_relaxed);
    if (!c) {
        c = new Codec;
        slot.store(c, std::memory_order_release);
    }
    return c;
}

} // namespace

void btkDataCodec_LoadLock() {
    if (!g_codecLock) g_codecLock = new thrRecursiveMutex;
}

void btkDataCodec_Unload() {
    {
        thrStaticMutexLocker lock(g_codecLock);
        for (std::atomic<btkDataCodec*>* slot : {&g_text, &g_native, &g_network})
            delete slot->exchange(nullptr);
    }
    delete g_codecLock;
    g_codecLock = nullptr;
}

btkDataCodec* btkDataCodec::Text() {
    return Instance<btkTextCodec>(g_text);
}

btkDataCodec* btkDataCodec::Native() {
    return Instance<btkNativeCodec>(g_native);
}

btkDataCodec* btkDataCodec::Network() {
    return Instance<btkNetworkCodec>(g_network);
}

uint32_t btkDataCodec::ReadBlock(void* buffer, uint32_t n, std::streambuf* src) {
    std::streamsize got = src->sgetn(static_cast<char*>(buffer), std::streamsize(n));
    return got > 0 ? uint32_t(got) : 0;
}

int btkDataCodec::WriteBlock(const void* buffer, uint32_t n, std::streambuf* dst) {
    std::streamsize put = dst->sputn(static_cast<const char*>(buffer), std::streamsize(n));
    return put == std::streamsize(n) ? kOk : kShortWrite;
}
