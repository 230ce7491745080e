// The network file server: its service table, its sessions and the shared location lock.
#include "vbase/net/bnfsServer.h"

#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkTime.h"

#include <algorithm>
#include <cstring>

namespace {

// The built-in services.
class EchoService : public bnfsService {
public:
    EchoService() : bnfsService("ECHO") {}
    bool Handle(const char* arguments, btkString& result) override {
        result = arguments ? arguments : "";
        return true;
    }
};

class TimeService : public bnfsService {
public:
    TimeService() : bnfsService("TIME") {}
    bool Handle(const char*, btkString& result) override {
        result = btkTime().Format("%a %b %d %H:%M:%S %y", false);
        return true;
    }
};

bool NameLess(const std::pair<btkString, bnfsService*>& entry, const char* name) {
    return std::strcmp(entry.first.Text(), name) < 0;
}

} // namespace

bnfsService::bnfsService(const char* n) : name(n ? n : "") {}

bnfsService::~bnfsService() = default;

bnfsServer::bnfsServer() : echo_(new EchoService), time_(new TimeService) {
    AddService(echo_);
    AddService(time_);
}

bnfsServer::~bnfsServer() {
    // Sessions call back into the server's table and lock: they end before those go.
    RequestStop();
    EndSessions();
    // A built-in that was replaced belongs to whoever took it from `AddService`; a service that
    // replaced it belongs to whoever added it.
    // A built-in handed out may be gone already, so it is looked for by its address alone.
    for (bnfsService* builtIn : {echo_, time_}) {
        thrMutexLocker locker(&lock_);
        auto at = std::find_if(services_.begin(), services_.end(),
                               [builtIn](const auto& entry) { return entry.second == builtIn; });
        if (at == services_.end()) continue;
        services_.erase(at);
        delete builtIn;
    }
}

btkProcess* bnfsServer::CreateService(const char*, const char*, int) {
    return nullptr;
}

btkSessionBase* bnfsServer::CreateSession(btkSocketStream* stream) {
    if (!stream || SessionCount() >= size_t(std::max(maxSessions_, 0))) return nullptr;
    if (stream->GetSocket()) stream->GetSocket()->SetNoDelay(true);
    return new bnfsSession(stream, this, idleBudget_);
}

int bnfsServer::OnIdle() {
    if (IsStopping()) return kStop;
    return btkServerSocket::OnIdle();
}

void bnfsServer::SetLocationDriver(unilocation* driver, bool concurrent) {
    driver_ = driver;
    concurrentDriver_ = concurrent;
}

void bnfsServer::LockLocation() {
    if (!concurrentDriver_) locationLock_.Lock();
}

void bnfsServer::UnlockLocation() {
    if (!concurrentDriver_) locationLock_.Unlock();
}

bnfsService* bnfsServer::AddService(bnfsService* service) {
    if (!service) return nullptr;
    thrMutexLocker locker(&lock_);
    const char* n = service->name.Text();
    auto at = std::lower_bound(services_.begin(), services_.end(), n, NameLess);
    if (at != services_.end() && at->first == n) {
        bnfsService* old = at->second;
        at->second = service;
        return old;
    }
    services_.insert(at, {service->name, service});
    return nullptr;
}

bnfsService* bnfsServer::RemoveService(const char* name) {
    if (!name) return nullptr;
    thrMutexLocker locker(&lock_);
    auto at = std::lower_bound(services_.begin(), services_.end(), name, NameLess);
    if (at == services_.end() || at->first != name) return nullptr;
    bnfsService* s = at->second;
    services_.erase(at);
    return s;
}

bool bnfsServer::CallService(const char* request, btkString& result) {
    btkString text(request ? request : "");
    btkString name = text, arguments;
    if (text.TokenCount("\n") >= 2) {
        name = text.GetToken(0, "\n");
        arguments = text.GetTokens(1, -1, "\n");
    }
    bnfsService* service = nullptr;
    {
        thrMutexLocker locker(&lock_);
        auto at = std::lower_bound(services_.begin(), services_.end(), name.Text(), NameLess);
        if (at != services_.end() && at->first == name) service = at->second;
    }
    // The service runs without the table's lock: it may take its time or use the table itself.
    return service && service->Handle(arguments.Text(), result);
}
