/// \file
/// The file library: the status of a file (`filelib::NodeInfo`), the modes of its copy operations,
/// and its exceptions, which carry the path concerned. `NodeInfo` and the exceptions are the only
/// reference-counted classes of the service libraries.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/timelib.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttienum;

namespace filelib {

/// Kinds of file-system nodes.
enum NodeType : int32_t { fsFile = 0, fsDirectory = 1, fsSoftLink = 2 };
enum OpMode : int32_t { fsRecursive = 0, fsSimple = 1 };
enum SoftLinkCopyMode : int32_t { fsNewLink = 0, fsExpand = 1, fsIgnore = 2 };
enum RecursiveCopyMode : int32_t { fsForceNew = 0, fsMerge = 1, fsReplace = 2 };
/// The enumeration records "filelib::NodeType", "filelib::OpMode", "filelib::SoftLinkCopyMode" and
/// "filelib::RecursiveCopyMode".
VB_API xrttienum* cipGetRtti_NodeType();
VB_API xrttienum* cipGetRtti_OpMode();
VB_API xrttienum* cipGetRtti_SoftLinkCopyMode();
VB_API xrttienum* cipGetRtti_RecursiveCopyMode();

/// The status of one file: mode bits, size and modification time (reference counted).
class VB_API NodeInfo : public virtual xobject {
    CIP_DECLARE_CLASS(NodeInfo);

public:
    NodeInfo(uint32_t mode, int64_t size, int64_t modTime) : mode_(mode), size_(size), modTime_(modTime) {}

    /// From the mode bits masked with 0xF000: 0xA000 a soft link, 0x4000 a directory, else a file.
    NodeType getType() const;
    /// A new time object on every call (the caller owns it).
    timelib::Time* getModTime() const;
    /// The size in bytes.
    double getSize() const { return static_cast<double>(size_); }

private:
    uint32_t mode_;
    int64_t size_;
    int64_t modTime_;
};

/// The root of the file library's exceptions: the path concerned (reference counted).
class VB_API XException : public virtual xthrowable, public virtual cipXExternFunc {
    CIP_DECLARE_CLASS(XException);

public:
    explicit XException(xstring path = xstring()) : path_(path) {}
    virtual xstring getPath() const { return path_; }

private:
    xstring path_;
};

/// One failure of a file operation, with the path.
#define FILELIB_EXCEPTION(Self)                                                                              \
    class VB_API Self : public virtual XException {                                                          \
        CIP_DECLARE_CLASS(Self);                                                                             \
                                                                                                             \
    public:                                                                                                  \
        explicit Self(xstring path = xstring()) : XException(path) {}                                        \
    }
FILELIB_EXCEPTION(XIOError);
FILELIB_EXCEPTION(XQuotaExhausted);
FILELIB_EXCEPTION(XDiskFull);
FILELIB_EXCEPTION(XInvalidName);
FILELIB_EXCEPTION(XInvalidPath);
FILELIB_EXCEPTION(XDoesNotExist);
FILELIB_EXCEPTION(XFileExists);
FILELIB_EXCEPTION(XLinksNotSupported);
FILELIB_EXCEPTION(XNoPermission);
FILELIB_EXCEPTION(XSignal);
FILELIB_EXCEPTION(XOther);
#undef FILELIB_EXCEPTION

/// Builds the file library's records in their order when constructed (once, at load).
struct VB_API cipFilelibTypeRegistrar {
    cipFilelibTypeRegistrar();
};

} // namespace filelib
