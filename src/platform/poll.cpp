/*
 * Turns descriptor waits and plain sleeps into ppoll calls that run against a monotonic deadline.
 * WaitDescriptors translates the wanted bits into poll events and the returned events back into
 * ready bits. WaitReadable and SleepNs are its one-descriptor and no-descriptor relatives, and no
 * state is kept between calls.
 */
#include "platform/poll.h"

#include "platform/clock.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <vector>

namespace vbp {
namespace {

timespec ToTimespec(int64_t ns) {
    timespec ts;
    ts.tv_sec = time_t(ns / 1000000000LL);
    // The remainder keeps tv_nsec below one second: 1500000000 ns becomes 1 s and 500000000 ns.
    ts.tv_nsec = long(ns % 1000000000LL);
    return ts;
}

// ppoll with EINTR retried on the time left; the result of the last call.
int PollRetrying(pollfd* fds, size_t n, int64_t timeoutNs) {
    const bool forever = timeoutNs < 0;
    const int64_t start = MonotonicNs();
    // A sum beyond INT64_MAX would overflow, so such a time-out takes INT64_MAX as a marker and
    // waits its full length on each retry.
    const int64_t deadline = (forever || timeoutNs > INT64_MAX - start) ? INT64_MAX : start + timeoutNs;
    for (;;) {
        int64_t left = 0;
        if (!forever && deadline != INT64_MAX) {
            left = deadline - MonotonicNs();
            // ppoll rejects a negative time, so a deadline that passed during a signal becomes a
            // last poll without waiting.
            if (left < 0) left = 0;
        } else if (!forever) {
            left = timeoutNs;
        }
        timespec ts = ToTimespec(left);
        int r = ppoll(fds, nfds_t(n), forever ? nullptr : &ts, nullptr);
        if (r >= 0 || errno != EINTR) return r;
    }
}

short PollEvents(unsigned want) {
    short e = 0;
    if (want & kWaitRead) e |= POLLIN;
    if (want & kWaitWrite) e |= POLLOUT;
    if (want & kWaitExcept) e |= POLLPRI;
    return e;
}

unsigned ReadyBits(unsigned want, short revents) {
    unsigned r = 0;
    if ((want & kWaitRead) && (revents & (POLLIN | POLLHUP | POLLERR))) r |= kWaitRead;
    if ((want & kWaitWrite) && (revents & (POLLOUT | POLLERR | POLLHUP))) r |= kWaitWrite;
    if ((want & kWaitExcept) && (revents & (POLLPRI | POLLERR))) r |= kWaitExcept;
    return r;
}

} // namespace

int WaitDescriptors(WaitItem* items, size_t n, int64_t timeoutNs) {
    std::vector<pollfd> fds(n);
    for (size_t i = 0; i < n; ++i) {
        fds[i].fd = items[i].fd;
        fds[i].events = PollEvents(items[i].want);
        fds[i].revents = 0;
        items[i].ready = 0;
    }
    int r = PollRetrying(fds.data(), n, timeoutNs);
    if (r < 0) return -1;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        // ppoll counts an invalid descriptor as a positive result, so it has to be caught here
        // rather than by the test of r.
        if (fds[i].revents & POLLNVAL) return -1;
        items[i].ready = ReadyBits(items[i].want, fds[i].revents);
        if (items[i].ready) ++count;
    }
    return count;
}

int WaitReadable(int fd, int64_t timeoutNs) {
    WaitItem item;
    item.fd = fd;
    item.want = kWaitRead;
    int r = WaitDescriptors(&item, 1, timeoutNs);
    return r < 0 ? -1 : (item.ready ? 1 : 0);
}

void SleepNs(int64_t ns) {
    if (ns <= 0) return;
    // Without descriptors, only the time-out or a signal can end ppoll, and signals are retried.
    PollRetrying(nullptr, 0, ns);
}

} // namespace vbp
