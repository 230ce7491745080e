/// \file
/// Host queries of the platform layer: a debugger (tracer) attached, the computer name, the
/// operating system's name and version, the processor description.
#pragma once

#include <string>

namespace vbp {

/// True when a tracer (debugger) is attached to this process.
bool DebuggerAttached();
/// The computer's name (the host name up to its first dot); false when it cannot be read.
bool ComputerName(std::string& out);

/// What the operating system says of itself.
struct OsVersion {
    std::string name; ///< "Linux"
    int major = 0;    ///< first number of the release
    int minor = 0;    ///< second number of the release
    int build = 0;    ///< third number of the release
};
OsVersion QueryOsVersion();

/// The processor's identifier, vendor and clock; empty texts and 0 when unknown.
struct CpuDescription {
    std::string identifier;
    std::string vendor;
    int mhz = 0;
    bool found = false;
};
CpuDescription QueryCpu();

} // namespace vbp
