// The host's serving loop over a listening socket.
#include "vbase/host/servingloop.h"

#include "vbase/net/btkServerSocket.h"
#include "vbase/net/btkSocket.h"
#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkString.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A steady clock keeps deadlines right when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Infinite becomes a quarter of the range so that adding the current time cannot overflow. 2 s and
// 500000 µs give 2500; negative spans give 0.
int64_t SpanMs(const btkTimeVal& t) {
    if (t.IsInfinite()) return INT64_MAX / 4;
    int64_t ms = int64_t(t.seconds) * 1000 + t.microseconds / 1000;
    return ms < 0 ? 0 : ms;
}

bool ParseAddress(const char* text, uint32_t& out) {
    int parts[4];
    if (!btkParseDotted(text, parts)) return false;
    out = uint32_t(parts[0]) << 24 | uint32_t(parts[1]) << 16 | uint32_t(parts[2]) << 8 | uint32_t(parts[3]);
    return true;
}

} // namespace

// An accepted connection that has sent nothing yet. The list owns the socket until it is attached
// to a stream or deleted.
struct vbServingLoop::Waiting {
    btkStreamSocket* socket;
    int64_t deadlineMs;
};

vbServingLoop::vbServingLoop(btkServerLoop& server, vbServeSettings settings)
    : server_(server), settings_(std::move(settings)) {}

vbServingLoop::~vbServingLoop() = default;

bool vbServingLoop::ParseAllowList() {
    rules_.clear();
    if (settings_.allow.empty()) {
        rules_.push_back({0x7f000000u, 0xff000000u});
        return true;
    }
    for (const std::string& entry : settings_.allow) {
        std::string address = entry;
        int prefix = 32;
        size_t slash = entry.find('/');
        if (slash != std::string::npos) {
            address = entry.substr(0, slash);
            const std::string bits = entry.substr(slash + 1);
            char* end = nullptr;
            long n = std::strtol(bits.c_str(), &end, 10);
            if (bits.empty() || *end != '\0' || n < 0 || n > 32) return false;
            prefix = int(n);
        }
        uint32_t a = 0;
        if (!ParseAddress(address.c_str(), a)) return false;
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. A prefix
        // of 24 gives 0xffffff00.
        uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
        rules_.push_back({a & mask, mask});
    }
    return true;
}

bool vbServingLoop::Allowed(const char* dotted) const {
    uint32_t a = 0;
    // An address that cannot be parsed matches no rule and is refused.
    if (!ParseAddress(dotted, a)) return false;
    return std::any_of(rules_.begin(), rules_.end(),
                       [a](const Rule& r) { return (a & r.mask) == r.network; });
}

bool vbServingLoop::Listen() {
    // Parsed before any socket exists, so a bad list never opens a port.
    if (!ParseAllowList()) return false;
    stop_.store(false);
    auto* s = new btkStreamSocket;
    if (!s->Create(btkSocket::kStream)) {
        delete s;
        return false;
    }
    int on = 1;
    ::setsockopt(s->handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const char* host = settings_.listenAddress.empty() ? nullptr : settings_.listenAddress.c_str();
    if (!s->Bind(settings_.port, host) || ::listen(s->handle, settings_.backlog) != 0) {
        delete s;
        return false;
    }
    delete server_.listenSocket;
    server_.listenSocket = s;
    port_ = s->port;
    server_.running.store(true);
    return true;
}

bool vbServingLoop::Run() {
    if (!server_.listenSocket || server_.listenSocket->handle < 0) return false;
    auto* sessions = dynamic_cast<btkServerSocket*>(&server_);
    const int64_t firstByteMs = SpanMs(sessions ? sessions->FirstByteTimeout()
                                                : btkTimeVal(btkServerSocket::kDefaultFirstByteSeconds, 0));
    // At least 1 ms, so that a zero interval does not turn the loop into a busy spin.
    const int64_t pollMs = std::max<int64_t>(SpanMs(server_.pollInterval), 1);

    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    bool stopping = false;
    while (!stopping && !stop_.load()) {
        if (!server_.listenSocket) break; // the server was stopped by a hook
        int64_t now = NowMs();
        int64_t waitMs = pollMs;
        // Slot 0 is the listening socket and slot i + 1 belongs to waiting[i]; the list must not
        // change until the results have been read.
        fds.assign(1, pollfd{server_.listenSocket->handle, POLLIN, 0});
        for (const Waiting& w : waiting) {
            fds.push_back(pollfd{w.socket->handle, POLLIN, 0});
            // The nearest deadline shortens the wait: with a 1000 ms interval and 300 ms left it
            // polls for 300, and for 0 once a deadline has passed.
            waitMs = std::min(waitMs, std::max<int64_t>(w.deadlineMs - now, 0));
        }
        int r = ::poll(fds.data(), nfds_t(fds.size()), int(waitMs));
        // An interrupted poll carries on with r at -1, so the revents are ignored but expired
        // deadlines are still handled.
        if (r < 0 && errno != EINTR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
            continue;
        }
        bool busy = false;
        now = NowMs();

        // Connections whose first byte arrived (or that ended) go to the hook; silent ones past their
        // time-out are closed.
        std::vector<Waiting> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const Waiting& w = waiting[i];
            // Once a hook has asked to stop, the remaining connections are closed without being
            // offered to it.
            if (stopping) {
                delete w.socket;
                continue;
            }
            if (r > 0 && fds[i + 1].revents != 0) {
                busy = true;
                auto* stream = new btkSocketStream;
                // From here the socket is the stream's concern: it is not kept in still, so the
                // loop will not delete it again.
                stream->Attach(w.socket);
                if (server_.OnConnection(stream) == btkServerLoop::kStop) stopping = true;
            } else if (now >= w.deadlineMs) {
                ++silent_;
                delete w.socket;
            } else {
                still.push_back(w);
            }
        }
        waiting.swap(still);

        // Accepting comes after the waiting list is rebuilt, as a new entry would have no slot in
        // fds.
        if (!stopping && r > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            busy = true;
            btkStreamSocket* s = server_.AcceptConnection();
            if (!s) {
                // Out of descriptors, or the peer left before the accept: the listening socket may
                // stay readable, so pause instead of spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
            } else {
                btkString peer;
                s->GetPeerAddress(peer);
                // Refusal comes before the capacity check, so barred peers take no waiting place
                // and count only in refused_.
                if (!Allowed(peer.Text())) {
                    ++refused_;
                    delete s;
                } else if (waiting.size() >= settings_.maxWaiting) {
                    ++silent_;
                    delete s;
                } else {
                    waiting.push_back({s, now + firstByteMs});
                }
            }
        }
        // Idle work runs only on a pass without arrivals; a time-out alone does not count as busy.
        if (!stopping && !busy && server_.OnIdle() == btkServerLoop::kStop) stopping = true;
    }
    // Connections still silent when the loop ends were never handed to the hook, so they are
    // closed here.
    for (const Waiting& w : waiting)
        delete w.socket;
    server_.Stop();
    return true;
}
