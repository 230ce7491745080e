/// \file
/// Environment reads of the platform layer. Names are case-sensitive, as on every POSIX system.
#pragma once

#include <string>

namespace vbp {

/// True when the variable exists, even with an empty value.
bool EnvExists(const char* name);
/// The variable's value, or null when it does not exist.
const char* EnvGet(const char* name);
/// The variable's value, or the fallback when it does not exist.
std::string EnvGetOr(const char* name, const std::string& fallback);
/// Sets the variable (a null value removes it); false when the name is refused.
bool EnvSet(const char* name, const char* value);

} // namespace vbp
