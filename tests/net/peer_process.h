// Peer processes of the network tests: the Python peers of tests/net/peers and server programs. A
// peer reads nothing useful from its standard input, which is a pipe: closing it ends the peer. Its
// first line of output names the port it serves (the line's last number).
#pragma once

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nettest {

/// The directory of the Python peers.
inline std::string PeersDir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/peers";
}

/// A Python peer's command line: python3, the script of the peers' directory, the arguments.
inline std::vector<std::string> Peer(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {"python3", PeersDir() + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class PeerProcess {
public:
    /// Starts the program (found on PATH) and waits up to 10 seconds for its port line.
    explicit PeerProcess(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies takes its peers along
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::vector<char*> raw;
            std::vector<std::string> args = argv;
            for (std::string& a : args)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (pid_ > 0) ReadPort();
    }
    ~PeerProcess() { Stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    /// The port of the first line; 0 when none came.
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& FirstLine() const { return line_; }

    /// Sends the signal and waits for the end; the exit status, or -signal.
    int Kill(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        return Reap();
    }
    /// Closes standard input (which ends the Python peers); a program still running after 2 seconds
    /// is asked to stop, and killed 3 seconds later.
    void Stop() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
        if (pid_ > 0 && !Ended(200)) {
            ::kill(pid_, SIGTERM);
            if (!Ended(300)) Kill(SIGKILL);
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

private:
    // True when the process ended within the hundredths of a second.
    bool Ended(int hundredths) {
        for (int i = 0; i < hundredths; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int Reap() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void ReadPort() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1) break;
            line_ += c;
        }
        size_t end = line_.find_last_of("0123456789");
        if (end == std::string::npos) return;
        size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(line_[begin - 1])))
            --begin;
        port_ = std::atoi(line_.substr(begin, end - begin + 1).c_str());
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string line_;
};

} // namespace nettest
