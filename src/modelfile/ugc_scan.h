/// \file
/// Scanning of model-file text in the manner of sscanf, with outputs that cannot overflow.
///
/// Conversions: "%d" and "%hd" (32- and 16-bit integers), "%x" and "%lx" (32-bit unsigned: 'l'
/// does not widen, and larger values saturate at 0xFFFFFFFF as a 32-bit strtoul does), "%s" and
/// "%ws" (each takes a pointer and a capacity: char*, size_t or wchar_t*, size_t; a word longer than
/// the capacity is read whole and cut, unless a width stops it first), "%c", "%n" (int*) and "%%".
/// '*' suppresses the assignment and a width limits the characters read. Blanks in the format match
/// any run of white space, other characters match themselves. Integers saturate at their type's
/// limits. The result is the count of assignments made before the first mismatch.
#pragma once

int ugc_scan(const char* text, const char* format, ...);
