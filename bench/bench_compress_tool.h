// Runs compress(1) as a filter for the benchmarks that measure the library beside it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace benchtool {

/// Runs compress(1) with the one argument, feeding it the input and collecting its standard output;
/// empty when it cannot be started.
inline std::string Compress(const char* arg, const std::string& in) {
    int inPipe[2], outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0) return {};
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    char prog[] = "/usr/bin/compress";
    std::string a = arg;
    char* argv[] = {prog, a.data(), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, prog, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(inPipe[0]);
    close(outPipe[1]);
    std::string out;
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return out;
    }
    // A blocking write of more than the pipe has room for would wait while the child waits on us.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    struct pollfd fds[2] = {{inPipe[1], POLLOUT, 0}, {outPipe[0], POLLIN, 0}};
    if (in.empty()) {
        close(fds[0].fd);
        fds[0].fd = -1;
    }
    std::vector<char> buf(65536);
    while (fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(fds[0].fd, in.data() + sent, std::min<size_t>(in.size() - sent, buf.size()));
            if (n > 0) sent += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN) || sent == in.size()) {
                close(fds[0].fd);
                fds[0].fd = -1;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(fds[1].fd, buf.data(), buf.size());
            if (n > 0) {
                out.append(buf.data(), static_cast<size_t>(n));
            } else {
                close(fds[1].fd);
                fds[1].fd = -1;
            }
        }
    }
    if (fds[0].fd >= 0) close(fds[0].fd);
    if (fds[1].fd >= 0) close(fds[1].fd);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

} // namespace benchtool
