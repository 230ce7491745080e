// The host's network file service: a bnfsServer over a confined directory tree, served by the
// serving loop, and the programs request 'P' may start.
#include "vbase/host/fileservice.h"

#include "vbase/host/rootlocation.h"
#include "vbase/host/threading.h"
#include "vbase/net/bnfsServer.h"
#include "vbase/toolkit/btkEvent.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A program started for a peer, kept until it has ended and been waited for.
class Started : public btkProcess {
public:
    explicit Started(pid_t p) : pid(p) {}
    pid_t pid;
};

// The file name of a path.
std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The words of a text split at blanks and tabs.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> out;
    std::string word;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

} // namespace

// The server whose 'P' starts only the programs of the settings.
class vbFileService::Server_ : public bnfsServer {
public:
    explicit Server_(const std::vector<std::string>& programs) : programs_(programs) {}
    ~Server_() override {
        // Sessions may still start programs until they are gone.
        RequestStop();
        EndSessions();
        std::lock_guard<std::mutex> lock(mutex_);
        Reap();
    }

    // The command line is "name.exe arguments": name must be the file name of an allowed program.
    btkProcess* CreateService(const char* commandLine, const char*, int) override {
        if (!commandLine) return nullptr;
        const std::string line = commandLine;
        const std::string* program = nullptr;
        size_t longest = 0;
        for (const std::string& p : programs_) {
            const std::string head = FileName(p) + ".exe ";
            if (line.compare(0, head.size(), head) == 0 && head.size() > longest) {
                program = &p;
                longest = head.size();
            }
        }
        if (!program) return nullptr;
        std::vector<std::string> args = Words(line.c_str() + longest);
        args.insert(args.begin(), *program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        int r = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);

        std::lock_guard<std::mutex> lock(mutex_);
        Reap();
        if (r != 0) return nullptr;
        started_.emplace_back(pid);
        return &started_.back();
    }

private:
    // Waits for the programs that have ended.
    void Reap() {
        started_.remove_if([](const Started& s) { return ::waitpid(s.pid, nullptr, WNOHANG) == s.pid; });
    }

    std::vector<std::string> programs_;
    std::mutex mutex_;
    std::list<Started> started_;
};

vbFileService::vbFileService(vbFileServiceSettings settings) : settings_(std::move(settings)) {}

vbFileService::~vbFileService() {
    RequestStop();
    loop_.reset();
    server_.reset();
}

bool vbFileService::Listen() {
    if (!vbase40_enable_threading()) {
        error_ = "threading could not be turned on";
        return false;
    }
    location_ = std::make_unique<vbRootLocation>("bnfsroot", settings_.root.c_str());
    if (!location_->IsValid()) {
        error_ = "the root \"" + settings_.root + "\" is no directory that can be opened";
        return false;
    }
    server_ = std::make_unique<Server_>(settings_.programs);
    // Every operation of the tree is a system call of its own: sessions need no shared lock.
    server_->SetLocationDriver(location_.get(), true);
    server_->SetIdleBudget(settings_.idleBudget);
    loop_ = std::make_unique<vbServingLoop>(*server_, settings_.serve);
    if (!loop_->Listen()) {
        error_ = "cannot listen on " +
                 (settings_.serve.listenAddress.empty() ? std::string("*") : settings_.serve.listenAddress) +
                 ":" + std::to_string(settings_.serve.port) + " (or an allow-list entry is malformed)";
        return false;
    }
    return true;
}

int vbFileService::Port() const {
    return loop_ ? loop_->Port() : 0;
}

bool vbFileService::Run() {
    return loop_ && loop_->Run();
}

void vbFileService::RequestStop() {
    if (loop_) loop_->RequestStop();
    if (server_) server_->RequestStop();
}

bnfsServer& vbFileService::Server() {
    return *server_;
}

vbRootLocation& vbFileService::Location() {
    return *location_;
}

vbServingLoop& vbFileService::Loop() {
    return *loop_;
}
