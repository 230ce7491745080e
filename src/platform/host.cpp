/*
 * Reads facts about the machine and this process from /proc and system calls. Nothing is cached,
 * so each call asks again, and what cannot be read keeps its default.
 */
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace vbp {

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label "TracerPid:" is ten characters long; atoi skips the blanks after it, and
        // process id 0 means no tracer.
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

bool ComputerName(std::string& out) {
    char buf[256] = {};
    // The last byte stays zero, so even a truncated name is terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return false;
    char* dot = std::strchr(buf, '.');
    if (dot) *dot = '\0';
    out = buf;
    return true;
}

OsVersion QueryOsVersion() {
    OsVersion v;
    struct utsname u {};
    if (::uname(&u) != 0) {
        v.name = "Unknown";
        return v;
    }
    v.name = u.sysname;
    // "6.8.0-45-generic" gives 6, 8 and 0; numbers that are absent stay 0.
    std::sscanf(u.release, "%d.%d.%d", &v.major, &v.minor, &v.build);
    return v;
}

CpuDescription QueryCpu() {
    CpuDescription d;
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    auto value = [](const std::string& l) {
        auto colon = l.find(':');
        if (colon == std::string::npos) return std::string();
        auto start = l.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : l.substr(start);
    };
    while (std::getline(info, line)) {
        // A blank line ends a processor's block, but counts only once something was found.
        if (line.empty() && d.found) break; // first processor only
        if (line.rfind("model name", 0) == 0) {
            d.identifier = value(line);
            d.found = true;
        } else if (line.rfind("vendor_id", 0) == 0) {
            d.vendor = value(line);
            d.found = true;
        } else if (line.rfind("cpu MHz", 0) == 0) {
            // atoi drops the fraction, so 2400.123 becomes 2400.
            d.mhz = std::atoi(value(line).c_str());
            d.found = true;
        }
    }
    return d;
}

} // namespace vbp
