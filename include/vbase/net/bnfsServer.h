/// \file
/// The network file server (bnfsProtocol.h): a server socket whose sessions, one per client
/// connection and each on its own thread, answer the protocol's requests from a location driver of
/// the uniform file layer.
///
/// The host constructs a `bnfsServer`, sets its location driver, turns threading on and runs a
/// serving loop over it (vbase/host/servingloop.h; vbase/host/fileservice.h does all of it). The
/// server also keeps a table of named services for the free-form request ' ' ("ECHO" and "TIME" are
/// built in) and a hook that a derived server may implement to start processes for request 'P';
/// the base starts none.
///
/// Sessions share the location driver: every call on the driver and on the files it opened is made
/// under one server-wide lock, which is never held while a session reads from or writes to its
/// client, unless the host declares the driver safe for concurrent use. After a client's goodbye
/// ('.') its session lingers for the idle budget (65 seconds by default, a little above the client
/// pool's reuse window) so that the client can reuse it; once the server is stopping, every silent
/// session ends after its budget.
#pragma once

#include "vbase/export.h"
#include "vbase/net/btkServerSocket.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/thrMutex.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class btkProcess;
class btkSocketStream;
class unifile;
class unilocation;

/// A named service of the server's table: answers the arguments of a ' ' request.
class VB_API bnfsService {
public:
    explicit bnfsService(const char* name);
    virtual ~bnfsService();
    bnfsService(const bnfsService&) = delete;
    bnfsService& operator=(const bnfsService&) = delete;

    /// The service's answer to the arguments; false when it has none.
    virtual bool Handle(const char* arguments, btkString& result) = 0;

    btkString name;
};

/// The network file server.
class VB_API bnfsServer : public virtual btkServerSocket {
public:
    /// Seconds a session lingers after its client's goodbye, unless set otherwise.
    static constexpr int32_t kDefaultIdleBudget = 65;
    /// Files one session may hold open at once, unless set otherwise.
    static constexpr int32_t kDefaultMaxOpenFiles = 256;
    /// Sessions the server runs at once, unless set otherwise; further connections are closed.
    static constexpr int32_t kDefaultMaxSessions = 256;

    /// No location driver, services "ECHO" and "TIME".
    bnfsServer();
    /// Stops, waits for the sessions to end, deletes "ECHO" and "TIME" (other services belong to
    /// whoever added them).
    ~bnfsServer() override;

    /// Starts a process for request 'P' from "program.exe arguments", the text and the value; the
    /// base starts nothing and answers null.
    virtual btkProcess* CreateService(const char* commandLine, const char* text, int value);

    /// A `bnfsSession` on the stream, or null when the server runs its most sessions already.
    btkSessionBase* CreateSession(btkSocketStream* stream) override;
    /// `kStop` once stopping; else the server socket's reaping.
    int OnIdle() override;

    /// The driver every path request goes to (not owned). A driver declared safe for concurrent use
    /// is called without the server-wide lock.
    void SetLocationDriver(unilocation* driver, bool concurrent = false);
    unilocation* GetLocationDriver() const { return driver_; }

    /// Enters the service under its name; the service it replaces (now the caller's), or null.
    bnfsService* AddService(bnfsService* service);
    /// Takes the named service out of the table and returns it, or null.
    bnfsService* RemoveService(const char* name);
    /// Runs a service: the text up to its first "\n" names it and the rest is its arguments (a text
    /// without a second token is the name alone). False when no service bears the name.
    bool CallService(const char* request, btkString& result);

    /// Stops serving: `OnIdle` answers `kStop`, and silent sessions end after their budget.
    void RequestStop() { stop_.store(true, std::memory_order_release); }
    bool IsStopping() const { return stop_.load(std::memory_order_acquire); }

    void SetIdleBudget(int32_t seconds) { idleBudget_ = seconds; }
    int32_t GetIdleBudget() const { return idleBudget_; }
    void SetMaxOpenFiles(int32_t n) { maxOpenFiles_ = n; }
    int32_t GetMaxOpenFiles() const { return maxOpenFiles_; }
    void SetMaxSessions(int32_t n) { maxSessions_ = n; }

    /// Held by the sessions around every call of the location driver and its files.
    void LockLocation();
    void UnlockLocation();

private:
    thrRecursiveMutex lock_; // the service table
    thrRecursiveMutex locationLock_;
    std::atomic<bool> stop_{false};
    unilocation* driver_ = nullptr;
    bool concurrentDriver_ = false;
    int32_t idleBudget_ = kDefaultIdleBudget;
    int32_t maxOpenFiles_ = kDefaultMaxOpenFiles;
    int32_t maxSessions_ = kDefaultMaxSessions;
    std::vector<std::pair<btkString, bnfsService*>> services_; // sorted by name in byte order
    bnfsService* echo_;
    bnfsService* time_;
};

/// One client session: the request loop and one handler per request character.
class VB_API bnfsSession : public btkSessionBase {
public:
    /// Takes the stream over; the server is not owned.
    bnfsSession(btkSocketStream* stream, bnfsServer* server, int idleBudget);
    /// Deletes the stream.
    ~bnfsSession() override;

    /// Runs `OnExecute`.
    void Run() override;
    /// The request loop: waits for each request character in one-second slices (counting silent
    /// seconds against the idle budget once the client said goodbye or the server is stopping) and
    /// dispatches it; ends when the client closes, a field cannot be read, a character is no request
    /// or the budget runs out. At the end every file the client left open is closed and the stream
    /// is closed.
    virtual void OnExecute();
    /// Asked before the loop; false ends the session at once. True here.
    virtual bool OnStartExecution();
    /// Called after the end steps; nothing here.
    virtual void OnEndExecution();
    /// ' ': the server's named services.
    virtual void DoOtherRequest();
    /// '&': refused with 20.
    virtual void DoOtherRequestBinData();

    btkSocketStream* GetStream() const { return stream_; }
    /// Open files of the session (its table's used slots).
    int OpenFileCount() const;

protected:
    typedef void (bnfsSession::*Handler)();
    /// The handler of a request character, or null for one that ends the session.
    static Handler HandlerOf(uint8_t request);

    void DoSetBufferSizes();
    void DoGetFileVersion();
    void DoGoodbye();
    void DoIsDir();
    void DoRefuseInt6();
    void DoLibSearch();
    void DoPing();
    void DoAccess();
    void DoRefuseTexts11();
    void DoListDir();
    void DoRefuseTextChar11();
    void DoListServers();
    void DoDirCreate();
    void DoCreateService();
    void DoDirRename();
    void DoDirRemove();
    void DoFileGetSize();
    void DoSetContentHints();
    void DoReleaseContentHints();
    void DoGetPos();
    void DoHostInfo();
    void DoPeek();
    void DoCloseFile();
    void DoFileGetTimes();
    void DoRefuseTextLists19();
    void DoOpenFile();
    void DoRead();
    void DoSetOff();
    void DoRefuseTextPairLists6();
    void DoGetPropertiesURL();
    void DoDelFile();
    void DoWrite();
    void DoRefuseInt19();
    void DoSeekEnd();

    bnfsServer* server_;
    btkSocketStream* stream_;
    std::vector<unifile*> files_; // a handle is an index; a closed slot holds null
    int32_t idleBudget_;
    bool quit_ = false;

private:
    struct Io;
    friend struct Io;
    /// Every open file closed and deleted, then the stream closed.
    void EndSteps();
    /// True when bytes of the client wait in the stream's buffer.
    bool InputBuffered() const;
    void Transfer(bool peek);
    void Position(uint8_t tag, bool toEnd);
};
