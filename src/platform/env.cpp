/*
 * Wraps the process environment with null checks; a pointer from EnvGet may go stale after a later
 * EnvSet.
 */
#include "platform/env.h"

#include <cstdlib>

namespace vbp {

bool EnvExists(const char* name) {
    return name && std::getenv(name) != nullptr;
}

const char* EnvGet(const char* name) {
    return name ? std::getenv(name) : nullptr;
}

std::string EnvGetOr(const char* name, const std::string& fallback) {
    const char* v = EnvGet(name);
    return v ? std::string(v) : fallback;
}

bool EnvSet(const char* name, const char* value) {
    if (!name || !*name) return false;
    // The 1 lets setenv overwrite an existing value.
    return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

} // namespace vbp
