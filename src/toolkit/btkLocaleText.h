// Texts converted between the program's character form and the runtime locale's into strings of any
// size, and the exact forms of those conversions that file names and wire texts need.
#pragma once

#include <cstddef>
#include <string>

/// The text (NUL-terminated, len bytes) through one of the two locale conversions
/// (`btkMBToLocaleMB`, `btkLocaleMBToMB`), whatever the size of the result: false when it does not
/// convert.
bool btkLocaleConvert(int (*conv)(const char*, char*, size_t), const char* text, size_t len,
                      std::string& out);

/// The locale's form of a text in the program's form, or the program's form of a text in the
/// locale's: false when it does not convert, or when converting the result back does not give the
/// text again. Bytes that are no character of their form become a default character, so a lossy
/// result would be another text (another file, for a name).
bool btkToLocaleExact(const char* text, size_t len, std::string& out);
bool btkFromLocaleExact(const char* text, size_t len, std::string& out);
