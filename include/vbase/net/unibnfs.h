/// \file
/// The "bnfs" location of the uniform file layer: the files and directories of network file
/// servers (bnfsServer.h) under paths of the form bnfs://host:port/dir/file.
///
/// Each operation opens a pooled connection to the server (BNFSConnection.h), sends one request and
/// gives the connection back; an open file keeps its connection until it is closed. A path without a
/// port asks the host's name server for it. The root bnfs:// lists the servers that can be found:
/// the one whose listing was taken last, the local host, then the answers to a name-service query
/// sent by broadcast and by multicast, then the hosts of the local DNS domain that answer it.
///
/// A user part (bnfs://user:password@host/...) is accepted and not used; the password is never
/// kept in a file's or listing's name and never printed (bnfs://user:***@host/...).
#pragma once

#include "vbase/export.h"

VB_BEGIN_C
/// Switches the connection cache on, makes the location on the first call and registers it (again
/// on every call); the registry id.
VB_API int uni_register_bnfs_location(void);
VB_END_C
