// A file copied through the network file service (bnfs://127.0.0.1, the host's file service in
// this process) beside the same bytes moved over raw loopback TCP: a server thread reads the source
// file and sends it, the client sends every byte back, and the server writes the copy. Both read
// and write the files with plain system calls; the service adds its protocol, its sessions and the
// uniform file layer. Also one request's round trip beside a raw ping-pong of the same size.
#include "vbase/host/fileservice.h"
#include "vbase/host/threading.h"
#include "vbase/net/BNFSConnection.h"
#include "vbase/net/unibnfs.h"
#include "vbase/unifiles/uni.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileBytes = 16 << 20;
constexpr int kChunk = 1 << 20; // the client's buffer in both copies

// The served tree with its source file, and the service on a thread of its own.
struct Setup {
    std::string dir;
    std::unique_ptr<vbFileService> service;
    std::thread serving;
    std::string url;

    Setup() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench_bnfs.XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::vector<char> data(kFileBytes);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 131 + (i >> 9));
        int fd = ::open((dir + "/source").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
        ::close(fd);

        ::setenv("UNI_BUF_SIZE", "0", 1); // the caller's buffer goes to the file as it is
        vbFileServiceSettings settings;
        settings.root = dir;
        service = std::make_unique<vbFileService>(settings);
        if (!service->Listen()) std::abort();
        serving = std::thread([this] { service->Run(); });
        uni_register_bnfs_location();
        url = "bnfs://127.0.0.1:" + std::to_string(service->Port());
    }
    ~Setup() {
        BNFSConnection::CacheEnable(false);
        service->RequestStop();
        serving.join();
        service.reset();
        ::unlink((dir + "/source").c_str());
        ::unlink((dir + "/copy").c_str());
        ::rmdir(dir.c_str());
    }
};

Setup& TheSetup() {
    static Setup* setup = new Setup; // left to the process's end: sessions may still be reaped
    return *setup;
}

void BM_FileCopy_bnfs(benchmark::State& state) {
    Setup& s = TheSetup();
    std::vector<char> chunk(kChunk);
    for (auto _ : state) {
        uniHandle* in = uni_open((s.url + "/source").c_str(), 0, 0);
        uniHandle* out = uni_open((s.url + "/copy").c_str(), 1, 0);
        if (!in || !out) state.SkipWithError("open failed");
        size_t total = 0;
        int n = 0;
        while (uni_read(in, chunk.data(), kChunk, &n) && n > 0) {
            if (!uni_write(out, chunk.data(), n, 0)) state.SkipWithError("write failed");
            total += size_t(n);
        }
        uni_close(in);
        uni_close(out);
        if (total != kFileBytes) state.SkipWithError("short copy");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_FileCopy_bnfs)->UseRealTime()->Unit(benchmark::kMillisecond);

int Listen(int& port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    port = ntohs(a.sin_port);
    return s;
}

bool SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The server thread of the raw copy: file to socket, then socket to file, with the same pieces as
// the service's transfers.
void RawServer(int listener, const std::string& dir) {
    int c = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<char> buf(4096);
    int src = ::open((dir + "/source").c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(src, buf.data(), buf.size())) > 0;)
        SendAll(c, buf.data(), size_t(n));
    ::close(src);
    int dst = ::open((dir + "/copy").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    size_t got = 0;
    for (ssize_t n; got < kFileBytes && (n = ::recv(c, buf.data(), buf.size(), 0)) > 0; got += size_t(n))
        if (::write(dst, buf.data(), size_t(n)) != n) break;
    ::close(dst);
    SendAll(c, "k", 1);
    ::close(c);
}

void BM_FileCopy_rawTcpBaseline(benchmark::State& state) {
    Setup& s = TheSetup();
    std::vector<char> chunk(kChunk);
    int port = 0;
    int listener = Listen(port);
    for (auto _ : state) {
        std::thread server(RawServer, listener, s.dir);
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            state.SkipWithError("connect failed");
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        size_t got = 0;
        std::string back;
        for (ssize_t n; got < kFileBytes && (n = ::recv(c, chunk.data(), size_t(kChunk), 0)) > 0;
             got += size_t(n))
            back.append(chunk.data(), size_t(n));
        SendAll(c, back.data(), back.size());
        char k = 0;
        ::recv(c, &k, 1, 0);
        ::close(c);
        server.join();
        if (got != kFileBytes) state.SkipWithError("short copy");
    }
    ::close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_FileCopy_rawTcpBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);

// One request and its reply on a pooled connection ('/' on the root) beside a raw exchange of the
// same bytes.
void BM_RoundTrip_bnfs(benchmark::State& state) {
    Setup& s = TheSetup();
    bnfsError e = 0;
    BNFSConnection* c = BNFSConnection::Open(e, "127.0.0.1", s.service->Port());
    if (!c) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        if (!c->IsDir("/", e)) state.SkipWithError("request failed");
    BNFSConnection::Close(c);
}
BENCHMARK(BM_RoundTrip_bnfs)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RoundTrip_rawTcpBaseline(benchmark::State& state) {
    int port = 0;
    int listener = Listen(port);
    std::thread echo([listener] {
        int c = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char req[6];
        while (::recv(c, req, sizeof req, MSG_WAITALL) == ssize_t(sizeof req))
            SendAll(c, "Y", 1);
        ::close(c);
    });
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const char request[6] = {'/', 0, 0, 0, 1, '/'};
    for (auto _ : state) {
        char y = 0;
        if (!SendAll(c, request, sizeof request) || ::recv(c, &y, 1, 0) != 1) state.SkipWithError("exchange");
    }
    ::close(c);
    echo.join();
    ::close(listener);
}
BENCHMARK(BM_RoundTrip_rawTcpBaseline)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (vbase40_enable_threading() != 1) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
