/// \file
/// The wildcard matcher of `btkString::Match`: '?' for one character, '*' for a run, '[' sets with
/// ranges, '\' for a literal next character, and a pattern character equal to the text character
/// matching it before any wildcard rule applies. Characters are those of the multibyte table.
#pragma once

#include <cstddef>

class btkOBSFunc;

/// Whether the whole text matches the pattern (both non-null; the empty pattern is the caller's
/// case). The work is at most proportional to the product of the two lengths and the memory to their
/// sum, whatever the pattern holds; `steps`, when given, receives the cells of that work done, for
/// tests that bound it.
bool btkWildcardMatch(const char* text, const char* pattern, const btkOBSFunc* chars,
                      size_t* steps = nullptr);
