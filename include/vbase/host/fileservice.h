/// \file
/// The network file service of a host: a `bnfsServer` (vbase/net/bnfsServer.h) over a directory tree
/// confined to its root (rootlocation.h), served by the host's serving loop (servingloop.h), with
/// threading turned on for its sessions.
///
/// The service listens on 127.0.0.1 and admits loopback peers unless its settings say otherwise:
/// the protocol carries no credentials. Request 'P' (start a process) is refused unless the settings
/// name programs: a peer then names one of them by its file name, and the program is started
/// directly with the peer's arguments split at blanks into its argument vector, never through a
/// shell; its standard input is /dev/null.
#pragma once

#include "vbase/export.h"
#include "vbase/host/servingloop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class bnfsServer;
class vbRootLocation;

/// What a file service serves and to whom.
struct vbFileServiceSettings {
    /// Address, port and allow-list of the serving loop.
    vbServeSettings serve;
    /// The directory served; paths of the protocol never leave it.
    std::string root;
    /// Programs request 'P' may start (paths); empty: 'P' is refused.
    std::vector<std::string> programs;
    /// Seconds a session lingers after its client's goodbye.
    int32_t idleBudget = 65;
};

/// A file service on one listening socket.
class VB_API vbFileService {
public:
    explicit vbFileService(vbFileServiceSettings settings);
    /// Stops serving and waits for the sessions to end (silent ones within their idle budget).
    ~vbFileService();
    vbFileService(const vbFileService&) = delete;
    vbFileService& operator=(const vbFileService&) = delete;

    /// Turns threading on, opens the root and starts listening. False, with `Error` telling why,
    /// when one of them fails.
    bool Listen();
    /// The port listened on; 0 before `Listen`.
    int Port() const;
    /// Serves on the calling thread until `RequestStop`; false when not listening.
    bool Run();
    /// Makes `Run` return within a poll interval; may be called from any thread.
    void RequestStop();

    /// Why `Listen` failed.
    const std::string& Error() const { return error_; }
    bnfsServer& Server();
    vbRootLocation& Location();
    vbServingLoop& Loop();

private:
    class Server_;
    vbFileServiceSettings settings_;
    std::unique_ptr<vbRootLocation> location_;
    std::unique_ptr<Server_> server_;
    std::unique_ptr<vbServingLoop> loop_;
    std::string error_;
};
