// Shared fixtures of the tests: temporary directories, environment guards, child-process runs.
#pragma once

#include <string>
#include <vector>

namespace vbtest {

/// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Sets (or, with a null value, unsets) an environment variable and restores it when destroyed.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value);
    ~EnvGuard();

private:
    std::string name_;
    bool had_;
    std::string old_;
};

/// What a child process did.
struct ChildResult {
    int exitCode = -1; ///< exit status, or -1 when killed by a signal
    int signal = 0;    ///< the signal that ended it, 0 when it exited
    std::string out;   ///< its standard output
    std::string err;   ///< its standard error
};

/// Runs a program with arguments and extra environment entries ("NAME=value"; "NAME" alone unsets),
/// capturing its output.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// Path of this test executable.
std::string SelfPath();

/// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace vbtest
