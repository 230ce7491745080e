// bnfsd: serves one directory to network file clients (bnfs://host:port/... paths of the uniform
// file layer) until it is interrupted.
//
//   bnfsd --root DIR [--address A] [--port N] [--allow PEER]... [--program PATH]... [--idle-budget S]
//
// Without arguments it prints its usage and exits.
#include "vbase/host/fileservice.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: bnfsd --root DIR [options]\n"
    "Serves the directory DIR to network file clients (bnfs://host:port/path).\n"
    "\n"
    "  --root DIR         the directory served; no path leaves it\n"
    "  --address A        the address to listen on (default 127.0.0.1; \"\" for every address)\n"
    "  --port N           the port (default 0: chosen by the system, printed at start)\n"
    "  --allow PEER       a peer let in: an address or a network such as 192.0.2.0/24\n"
    "                     (repeatable; default: loopback peers only)\n"
    "  --program PATH     a program that request 'P' may start, named by its file name\n"
    "                     (repeatable; default: 'P' is refused)\n"
    "  --idle-budget S    seconds a session lingers after its client's goodbye (default 65)\n"
    "  --help             this text\n"
    "\n"
    "The protocol carries no credentials: only the peers of the allow-list can connect.\n";

// A signal handler gets no context pointer, so OnSignal finds the service here. It is non-null
// only from a successful Listen() until Run() returns.
vbFileService* g_service = nullptr;

// Only requests the stop. The shutdown itself continues in main once Run() returns.
extern "C" void OnSignal(int) {
    if (g_service) g_service->RequestStop();
}

// Takes the whole text as a decimal number within low..high and writes out only on success. "80x"
// fails because end stops at the x, and empty text fails on the first test. A number too big for
// long is clamped by strtol and then fails the range check.
bool ParseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc <= 1) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    vbFileServiceSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Help is already handled, so whatever stands last without a value ends here, even an
        // unknown option.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bnfsd: %s needs a value\n%s", opt.c_str(), kUsage);
            return 2;
        }
        // Moves i onto the value, so the loop's own increment lands on the next option.
        const char* value = argv[++i];
        int n = 0;
        if (opt == "--root") {
            settings.root = value;
        } else if (opt == "--address") {
            settings.serve.listenAddress = value;
        } else if (opt == "--port" && ParseInt(value, 0, 65535, n)) {
            settings.serve.port = n;
        } else if (opt == "--allow") {
            settings.serve.allow.push_back(value);
        } else if (opt == "--program") {
            settings.programs.push_back(value);
        } else if (opt == "--idle-budget" && ParseInt(value, 0, 86400, n)) {
            settings.idleBudget = n;
        } else {
            // Numbers out of range arrive here too: "--port 70000" fails ParseInt and matches no
            // later branch.
            std::fprintf(stderr, "bnfsd: bad option %s %s\n%s", opt.c_str(), value, kUsage);
            return 2;
        }
    }
    if (settings.root.empty()) {
        std::fprintf(stderr, "bnfsd: --root is required\n%s", kUsage);
        return 2;
    }

    vbFileService service(settings);
    if (!service.Listen()) {
        std::fprintf(stderr, "bnfsd: %s\n", service.Error().c_str());
        return 1;
    }
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // service.
    g_service = &service;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::printf("bnfsd: serving %s on %s:%d\n", settings.root.c_str(),
                settings.serve.listenAddress.empty() ? "*" : settings.serve.listenAddress.c_str(),
                service.Port());
    // Output to a pipe or file is held in a buffer. Without the flush, a parent process waiting to
    // learn the chosen port might see nothing while Run() blocks.
    std::fflush(stdout);
    service.Run();
    // The handlers stay installed after this point, so the pointer is cleared before the service
    // on main's stack is destroyed.
    g_service = nullptr;
    return 0;
}
