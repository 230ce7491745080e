// The server side of the socket layer: serving-loop state, first-byte decisions and sessions.
#include "vbase/net/btkServerSocket.h"

#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkDataStream.h"

#include <algorithm>

// Serves incoming connections and cleans up after the sub-servers and sessions they lead to. The
// base loop holds the listening socket and the sub-servers, whose end events WaitOnce collects so
// that it can join and free them. The socket server reads one byte from each new stream, which
// starts a session, stops serving or drops the connection. Ended sessions are freed on idle and
// before each new connection. The kContinue and kStop results say whether serving should go on.
btkSessionBase::~btkSessionBase() = default;

// A sub-server owns its stream and its end event, so the event must leave the loop's list before
// the sub-server is deleted.
btkSubServer::~btkSubServer() {
    delete stream;
    delete ended;
}

// --- btkServerLoop --------------------------------------------------------------------------------

btkServerLoop::~btkServerLoop() {
    delete auxiliary;
    auxiliary = nullptr;
    Stop();
    for (btkSubServer* s : subServers_)
        delete s;
    subServers_.clear();
    delete listenSocket;
    listenSocket = nullptr;
}

// The caller owns the returned socket. The result is null when the accept fails, and also once
// Stop has removed the listening socket.
btkStreamSocket* btkServerLoop::AcceptConnection() {
    if (!listenSocket) return nullptr;
    auto* s = new btkStreamSocket;
    if (listenSocket->AcceptInto(*s)) return s;
    delete s;
    return nullptr;
}

int btkServerLoop::OnConnection(btkSocketStream* stream) {
    delete stream;
    return kStop;
}

int btkServerLoop::OnIdle() {
    return kContinue;
}

// Takes ownership. A sub-server without an end event is never reaped by WaitOnce and stays until
// the loop is destroyed.
void btkServerLoop::AddSubServer(btkSubServer* server) {
    if (!server) return;
    subServers_.push_back(server);
    if (server->ended) events.Add(server->ended);
}

// Closes the listener first, so no connection is accepted during the shutdown, then blocks until
// every registered event has fired and been dropped.
void btkServerLoop::Stop() {
    if (!running.load()) return;
    delete listenSocket;
    listenSocket = nullptr;
    if (!subServers_.empty()) {
        for (btkSubServer* s : subServers_) {
            if (s->told) continue;
            if (s->stream) *s->stream << uint8_t(0) << btkFlush;
            s->told = true;
        }
        while (events.Count() > 0)
            WaitOnce(1, 0);
    }
    running.store(false);
}

// Returns 2 when a sub-server reaped here ended with exit code 2, otherwise 1, also on a time-out.
int btkServerLoop::WaitOnce(int32_t seconds, int32_t microseconds) {
    if (events.Count() == 0) return 1;
    if (btkEvent::WaitList(events, btkTimeVal(seconds, microseconds), btkTimeVal(0, 10000)) <= 0) return 1;
    std::vector<btkEvent*> fired;
    for (uint32_t i = 0; i < events.Count(); ++i)
        if (events.At(i)->IsSignaled()) fired.push_back(events.At(i));
    // Dropping waits until the scan is over, because it changes the list being indexed, but must
    // come before the deletes below free the events.
    for (btkEvent* e : fired)
        events.Drop(e);
    int result = 1;
    for (auto it = subServers_.begin(); it != subServers_.end();) {
        btkSubServer* s = *it;
        if (std::find(fired.begin(), fired.end(), s->ended) == fired.end()) {
            ++it;
            continue;
        }
        if (!s->joined && s->thread != btkInvalidHandle) {
            btkJoinThread(s->thread, &s->exitCode);
            FreeStrictThread(s->thread);
        }
        s->joined = true;
        if (s->exitCode == 2) result = 2;
        it = subServers_.erase(it);
        delete s;
    }
    return result;
}

// --- btkServerSocket ------------------------------------------------------------------------------

btkServerSocket::~btkServerSocket() {
    EndSessions();
}

void btkServerSocket::EndSessions() {
    ReapSessions();
    for (btkSessionBase* s : sessions_) {
        s->Wait();
        DestroySession(s);
    }
    sessions_.clear();
}

void btkServerSocket::DestroySession(btkSessionBase* session) {
    delete session;
}

void btkServerSocket::ReapSessions() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        btkSessionBase* s = *it;
        if (!s->IsEnded()) {
            ++it;
            continue;
        }
        s->Wait();
        DestroySession(s);
        it = sessions_.erase(it);
    }
}

int btkServerSocket::OnIdle() {
    ReapSessions();
    return kContinue;
}

// Takes ownership of the stream: a created session receives it, and the other paths delete it.
int btkServerSocket::OnConnection(btkSocketStream* stream) {
    ReapSessions();
    if (!stream) return kContinue;
    // A client that connects and stays silent must not hold the serving thread: the first byte has
    // a time-out of its own, after which the connection counts as one with a wrong byte.
    btkSocketStreamBuf* channel = stream->GetChannel();
    if (channel) channel->SetTimeout(firstByteTimeout_.seconds, firstByteTimeout_.microseconds);
    uint8_t first = 0;
    *stream >> first;
    const bool good = bool(*stream);
    if (channel) channel->SetTimeout(btkTimeVal::kInfinite, 0);

    if (good && first == kBtkSessionStart) {
        btkSessionBase* session = CreateSession(stream);
        if (!session) {
            delete stream; // no session takes the connection over
            return kContinue;
        }
        // Listed before it starts, so a failed start must take it off again before destroying it.
        sessions_.push_back(session);
        if (!session->Start(0, 0)) {
            sessions_.pop_back();
            DestroySession(session);
        }
        return kContinue;
    }
    delete stream;
    return good && first == kBtkSessionStop ? kStop : kContinue;
}
