/// \file
/// The network file protocol's shared names: the error code that follows every refusal and that the
/// client hands to its callers, and the session's request characters.
///
/// A session is strictly request and reply over one TCP connection opened with the session byte 'R'
/// (btkSocketStream.h): the client writes one request character and its fields in the network
/// encoding (btkDataCodec.h), flushes, and reads one reply: 'Y' for plain success, a tag with data,
/// or 'N' and a `bnfsError`. The protocol carries no credentials: who may connect is decided by the
/// host that serves it (vbase/host/servingloop.h).
#pragma once

#include <cstdint>

/// The 32-bit code of a refused or failed network file operation.
typedef int32_t bnfsError;

/// The codes of `bnfsError`.
enum : bnfsError {
    kBnfsNoError = 0,          ///< never sent; success leaves the caller's code as it was
    kBnfsConnectionLost = 2,   ///< client: the stream failed, or the connection has none
    kBnfsCannotConnect = 3,    ///< client: no connection could be made
    kBnfsOperationFailed = 4,  ///< server: a transfer, seek or position failed; a listing stopped
    kBnfsBadHandle = 5,        ///< server: the handle names no open file of the session
    kBnfsFailed = 6,           ///< server: delete, times, size, and requests without a location
    kBnfsDirFailed = 7,        ///< server: listing, rename or removal of a directory
    kBnfsOpenRefused = 8,      ///< server: open or access refused
    kBnfsServiceRefused = 11,  ///< server: no process started, or a service request refused
    kBnfsTimedOut = 12,        ///< client: the stream failed after a read time-out
    kBnfsDirNotCreated = 14,   ///< server: directory creation failed
    kBnfsNotADir = 15,         ///< server: the path is no directory
    kBnfsNoSuchVersion = 16,   ///< server: no version of the file
    kBnfsNoPropertiesURL = 17, ///< server: no properties address
    kBnfsLibSearchFailed = 18, ///< server: the library search failed
    kBnfsRefused = 19,         ///< server: the location refused the content hints; requests 'x', 'n'
    kBnfsNoSuchService = 20,   ///< server: no named service answers
};

/// Reply tags.
constexpr uint8_t kBnfsReplyYes = 'Y';
constexpr uint8_t kBnfsReplyNo = 'N';
/// The tag of each data chunk of a read or peek; a chunk of 0 bytes ends the reply.
constexpr uint8_t kBnfsChunk = 'e';

/// Bytes a server moves per location call and per data chunk.
constexpr int32_t kBnfsTransferBytes = 4096;
