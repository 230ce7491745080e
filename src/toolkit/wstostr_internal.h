// The sized core of the wide-to-multibyte conversion, for the library's C++ callers.
#pragma once

#include <cstddef>
#include <string>

/// Wide to multibyte text of the current language into a string (the sized core of wstostr).
std::string wstostr_string(const wchar_t* source, size_t length);
