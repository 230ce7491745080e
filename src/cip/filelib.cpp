// The file library: the file status, the records of its enumerations and exceptions, and the
// registrar that builds them in their order.
#include "vbase/cip/filelib.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace filelib {

// Describes the file library's enumerations, node status and exceptions to the run-time type
// system. Each constant description feeds a macro that defines the getter for its record, and
// descriptions name other types by getter. The node status derives its kind and time from stored
// raw fields. The registrar calls the getters in a fixed order, enumerations first.
constexpr cipEnumDesc kNodeType = {"filelib::NodeType", {"fsFile", "fsDirectory", "fsSoftLink"}};
constexpr cipEnumDesc kOpMode = {"filelib::OpMode", {"fsRecursive", "fsSimple"}};
constexpr cipEnumDesc kSoftLinkCopyMode = {"filelib::SoftLinkCopyMode",
                                           {"fsNewLink", "fsExpand", "fsIgnore"}};
constexpr cipEnumDesc kRecursiveCopyMode = {"filelib::RecursiveCopyMode",
                                            {"fsForceNew", "fsMerge", "fsReplace"}};
CIP_DEFINE_ENUM(cipGetRtti_NodeType, kNodeType)
CIP_DEFINE_ENUM(cipGetRtti_OpMode, kOpMode)
CIP_DEFINE_ENUM(cipGetRtti_SoftLinkCopyMode, kSoftLinkCopyMode)
CIP_DEFINE_ENUM(cipGetRtti_RecursiveCopyMode, kRecursiveCopyMode)

constexpr cipStructDesc kNodeInfo = {"filelib::NodeInfo",
                                     true,
                                     {},
                                     {CIP_ENUM_ATTR(NodeInfo, "Type", cipGetRtti_NodeType, 0, getType),
                                      CIP_ATTR(NodeInfo, "ModTime", &cipRttiOf<timelib::Time>, 0, getModTime),
                                      CIP_ATTR(NodeInfo, "Size", cipGetRtti_real, 0, getSize)}};
CIP_DEFINE_CLASS(NodeInfo, kNodeInfo, xobject)

NodeType NodeInfo::getType() const {
    // The kind is a four-bit field, so it is compared whole, not bit by bit: 0x41ED masks to
    // 0x4000, a directory, while 0x6000 shares that bit but is another kind and falls to the
    // default, fsFile.
    switch (mode_ & 0xF000u) {
    case 0xA000u:
        return fsSoftLink;
    case 0x4000u:
        return fsDirectory;
    default:
        return fsFile;
    }
}

timelib::Time* NodeInfo::getModTime() const {
    // Each call builds a new object from the stored time, so two calls never return the same
    // pointer.
    return new timelib::Time(modTime_);
}

// Path is declared here alone; the exceptions below have empty attribute lists and name this class
// as their base.
constexpr cipStructDesc kXException = {"filelib::XException",
                                       true,
                                       {&cipXExternFunc::getClassRtti},
                                       {CIP_ATTR(XException, "Path", cipGetRtti_string, 1, getPath)}};
CIP_DEFINE_CLASS(XException, kXException, cipXExternFunc)

#define FILELIB_EXCEPTION(Self)                                                                              \
    constexpr cipStructDesc k##Self = {"filelib::" #Self, true, {&XException::getClassRtti}, {}};            \
    CIP_DEFINE_CLASS(Self, k##Self, XException)
FILELIB_EXCEPTION(XIOError)
FILELIB_EXCEPTION(XQuotaExhausted)
FILELIB_EXCEPTION(XDiskFull)
FILELIB_EXCEPTION(XInvalidName)
FILELIB_EXCEPTION(XInvalidPath)
FILELIB_EXCEPTION(XDoesNotExist)
FILELIB_EXCEPTION(XFileExists)
FILELIB_EXCEPTION(XLinksNotSupported)
FILELIB_EXCEPTION(XNoPermission)
FILELIB_EXCEPTION(XSignal)
FILELIB_EXCEPTION(XOther)
#undef FILELIB_EXCEPTION

cipFilelibTypeRegistrar::cipFilelibTypeRegistrar() {
    // The results are dropped: the calls matter for the records they build. NodeType has to be
    // listed before NodeInfo, whose Type attribute refers to it.
    cipGetRtti_OpMode();
    cipGetRtti_SoftLinkCopyMode();
    cipGetRtti_RecursiveCopyMode();
    cipGetRtti_NodeType();
    // XException stands ahead of the exceptions that name it as base; a new exception belongs
    // after it.
    xrttiobject* (*const classes[])() = {
        &NodeInfo::getClassRtti,      &XException::getClassRtti,
        &XIOError::getClassRtti,      &XQuotaExhausted::getClassRtti,
        &XDiskFull::getClassRtti,     &XInvalidName::getClassRtti,
        &XInvalidPath::getClassRtti,  &XDoesNotExist::getClassRtti,
        &XFileExists::getClassRtti,   &XLinksNotSupported::getClassRtti,
        &XNoPermission::getClassRtti, &XSignal::getClassRtti,
        &XOther::getClassRtti,
    };
    for (auto get : classes)
        get();
}

} // namespace filelib
