// A load run of the network file service: many clients copy files through one server for a while,
// each file checked byte for byte (by checksum), with the process's memory sampled as it goes.
//
//   bnfs_stress [--clients N] [--seconds S]        (defaults: 64 clients, 60 seconds)
//
// Client i reaches the server at 127.0.0.(i + 1), so that every client has a connection and a
// session of its own (the client pool shares one connection per host and port). Each round writes a
// file of a random size, copies it on the server through the client (read, then write elsewhere)
// and reads the copy back. The run fails (exit status 1) on any failed operation or wrong byte.
#include "vbase/host/fileservice.h"
#include "vbase/host/threading.h"
#include "vbase/net/BNFSConnection.h"
#include "vbase/net/unibnfs.h"
#include "vbase/unifiles/uni.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

uint64_t Checksum(const char* p, size_t n) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < n; ++i)
        h = (h ^ uint8_t(p[i])) * 1099511628211ull;
    return h;
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Totals {
    std::atomic<uint64_t> rounds{0}, bytes{0}, failures{0}, corrupted{0};
};

// Writes the whole buffer to the path; false on any failure.
bool Put(const std::string& path, const std::string& data) {
    uniHandle* h = uni_open(path.c_str(), 1, 0);
    bool ok = h && uni_write(h, data.data(), int(data.size()), 0);
    uni_close(h);
    return ok;
}

// Reads the whole file; false on any failure.
bool Get(const std::string& path, std::string& out, std::vector<char>& chunk) {
    out.clear();
    uniHandle* h = uni_open(path.c_str(), 0, 0);
    if (!h) return false;
    int n = 0;
    bool ok = true;
    while ((ok = uni_read(h, chunk.data(), int(chunk.size()), &n)) && n > 0)
        out.append(chunk.data(), size_t(n));
    uni_close(h);
    return ok;
}

void Client(int index, int port, Clock::time_point end, Totals& t) {
    const std::string base = "bnfs://127.0.0." + std::to_string(index + 1) + ":" + std::to_string(port) +
                             "/c" + std::to_string(index);
    std::mt19937_64 rng(uint64_t(index) * 7919 + 17);
    std::vector<char> chunk(64 << 10);
    std::string data, back;
    if (!uni_dir_create(base.c_str())) {
        ++t.failures;
        return;
    }
    while (Clock::now() < end) {
        const size_t size = 1024 + rng() % (256 << 10);
        data.resize(size);
        for (size_t i = 0; i < size; i += 8) {
            uint64_t v = rng();
            std::memcpy(&data[i], &v, std::min<size_t>(8, size - i));
        }
        const uint64_t sum = Checksum(data.data(), size);
        if (!Put(base + "/source", data) || !Get(base + "/source", back, chunk) ||
            !Put(base + "/copy", back) || !Get(base + "/copy", back, chunk)) {
            ++t.failures;
            continue;
        }
        if (back.size() != size || Checksum(back.data(), back.size()) != sum) ++t.corrupted;
        ++t.rounds;
        t.bytes += 4 * size; // written, read, written again and read again
    }
}

} // namespace

int main(int argc, char** argv) {
    int clients = 64, seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    }
    if (clients < 1 || clients > 250 || seconds < 1) {
        std::fprintf(stderr, "usage: bnfs_stress [--clients 1..250] [--seconds S]\n");
        return 2;
    }
    if (vbase40_enable_threading() != 1) return 1;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bnfs_stress.XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;

    vbFileServiceSettings settings;
    settings.root = dir;
    settings.serve.listenAddress = "";
    settings.serve.allow = {"127.0.0.0/8"};
    settings.serve.backlog = 128;
    settings.serve.maxWaiting = 256;
    vbFileService service(settings);
    if (!service.Listen()) {
        std::fprintf(stderr, "bnfs_stress: %s\n", service.Error().c_str());
        return 1;
    }
    std::thread serving([&] { service.Run(); });
    uni_register_bnfs_location();

    Totals totals;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(Client, i, service.Port(), end, std::ref(totals));

    std::vector<long> samples;
    for (auto next = start + std::chrono::seconds(5); next < end; next += std::chrono::seconds(5)) {
        std::this_thread::sleep_until(next);
        samples.push_back(ResidentKiB());
        std::printf("  %3llds  rounds %8llu  resident %7ld KiB\n",
                    (long long)std::chrono::duration_cast<std::chrono::seconds>(next - start).count(),
                    (unsigned long long)totals.rounds.load(), samples.back());
        std::fflush(stdout);
    }
    for (std::thread& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    BNFSConnection::CacheEnable(false);
    service.RequestStop();
    serving.join();
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "bnfs_stress: %s left behind\n", dir.c_str());

    std::printf("clients %d, %.1f s: %llu rounds, %.1f MiB moved (%.1f MiB/s), %llu failed, %llu corrupted\n",
                clients, elapsed, (unsigned long long)totals.rounds.load(),
                double(totals.bytes.load()) / (1 << 20), double(totals.bytes.load()) / (1 << 20) / elapsed,
                (unsigned long long)totals.failures.load(), (unsigned long long)totals.corrupted.load());
    if (samples.size() >= 2)
        std::printf("resident memory: %ld KiB after 5 s, %ld KiB at the end\n", samples.front(),
                    samples.back());
    return totals.failures.load() == 0 && totals.corrupted.load() == 0 && totals.rounds.load() > 0 ? 0 : 1;
}
