/// \file
/// Code pages of the platform layer: conversions between the code pages' bytes and wide text
/// (wchar_t, 32-bit), lead-byte tests, the default character, the user's codeset and the library's
/// own character locale.
///
/// Code pages are named by their Windows numbers: 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254,
/// 28598 and 65001 (UTF-8). Code page 0 is the user's codeset: the codeset of the locale named by
/// LC_ALL, LC_CTYPE or LANG as libc resolves it (UTF-8 under a UTF-8 locale), and Windows-1252 where
/// that codeset is plain ASCII, so that every byte converts and comes back. A user codeset outside the
/// list gets a number of its own (kCodePageFirstDynamic and up) and converts through iconv by name.
///
/// The library never calls setlocale on the process. What the C runtime's character locale was to the
/// library is its runtime locale here: a name and a code page kept by this layer ("C", Windows-1252,
/// until the language set-up names another).
///
/// Every conversion either reports invalid input (strict) or puts the default character in its place
/// ('?' for bytes, U+FFFD for wide text) and goes on; none of them stops the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale.h>

namespace vbp {

/// The user's codeset.
constexpr int kCodePageSystem = 0;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageJapanese = 932;
/// Numbers given to user codesets that are not in the table.
constexpr int kCodePageFirstDynamic = 100000;
/// The longest character of any code page, in bytes.
constexpr int kCodePageMaxBytes = 8;

/// The narrow default character of every code page.
constexpr char kDefaultChar = '?';
/// The wide character that stands for invalid multibyte input.
constexpr wchar_t kDefaultWideChar = 0xFFFD;

/// Error codes of a conversion, as the Windows conversion interface numbers them.
enum CodePageError : int {
    kCpOk = 0,
    kCpInvalidParameter = 87,    ///< an unknown code page or a null text
    kCpInsufficientBuffer = 122, ///< the destination is full
    kCpInvalidFlags = 1004,
    kCpNoTranslation = 1113, ///< invalid input under kCpStrict
};

/// Conversion flags.
enum : unsigned {
    kCpStrict = 1, ///< stop at invalid input (kCpNoTranslation) instead of using the default character
};

/// What a conversion did.
struct CpResult {
    size_t count = 0;         ///< units written (or, without a destination, needed); no terminator
    int error = kCpOk;        ///< kCpOk, or why it stopped
    bool usedDefault = false; ///< a default character stands for some input
};

/// True for a code page of the table, code page 0 and the numbers given to user codesets.
bool CodePageIsValid(int cp);
/// Code page 0 as the number of the user's codeset; any other number unchanged.
int CodePageResolve(int cp);
/// The iconv name of the code page's codeset ("CP932", "UTF-8", ...); null for an unknown one.
const char* CodePageCodeset(int cp);
/// The code page of an iconv codeset name ("ANSI_X3.4-1968" gives 1252); a new number for a codeset
/// that iconv knows but the table does not; -1 when iconv does not know it.
int CodePageOfCodeset(const char* codeset);
/// Bytes of the longest character (1 for single-byte pages).
int CodePageMaxCharBytes(int cp);
/// True when the byte starts a double-byte character of a double-byte code page (932: 81-9F, E0-FC;
/// 936, 949, 950: 81-FE). Always false for single-byte pages and UTF-8.
bool CodePageIsLeadByte(int cp, unsigned char byte);
/// Bytes of the character that starts at p, at most avail (1 to 4): a lead byte takes its trail byte,
/// a UTF-8 start its continuation bytes. A byte that starts no valid character, or a character cut
/// off by the end, counts as 1. Avail 0 gives 0.
size_t CodePageCharLength(int cp, const char* p, size_t avail);

/// Converts srcLen bytes of the code page to wide text. Without a destination only counts.
CpResult MultiByteToWide(int cp, const char* src, size_t srcLen, wchar_t* dst, size_t dstCap,
                         unsigned flags = 0);
/// Converts srcLen wide characters to the code page's bytes. Without a destination only counts.
/// Unmappable characters become the default character (or, under kCpStrict, stop the conversion).
CpResult WideToMultiByte(int cp, const wchar_t* src, size_t srcLen, char* dst, size_t dstCap,
                         unsigned flags = 0);
/// One wide character to the code page: its byte count (out needs kCodePageMaxBytes), 0 when the code
/// page has no bytes for it.
int WideCharToBytes(int cp, wchar_t wc, char* out);
/// The n bytes at p as exactly one character of the code page: true and the character stored.
bool BytesToWideChar(int cp, const char* p, size_t n, wchar_t* out);

/// Reads the user's codeset again from the environment (after LC_ALL, LC_CTYPE or LANG changed).
void CodePageReinit();

/// The library's character locale. Set to a name that libc accepts: true, and its codeset becomes the
/// runtime code page; false and no change for a name libc refuses.
bool RuntimeLocaleSet(const char* name);
/// Sets the runtime locale to a name that libc does not know, with the code page it stands for (the
/// Windows language names of the language support); the case rules then are those of "C".
void RuntimeLocaleSetEmulated(const char* name, int cp);
/// Back to "C".
void RuntimeLocaleReset();
/// The runtime locale's name.
const char* RuntimeLocaleName();
/// The runtime locale's code page.
int RuntimeCodePage();
/// The libc locale object of the runtime locale, for its character classes and case rules (the "C"
/// locale for an emulated name). Valid until the runtime locale changes again.
locale_t RuntimeLocaleHandle();

/// The "C" locale of every category, one object for the whole library: what formats or parses text
/// that must not follow the host's locale (decimal points, day and month names) uses it with the
/// libc functions that take a locale. Made on first use, never freed.
locale_t CLocale();

/// Makes the "C" locale the calling thread's locale for its lifetime, for the libc functions that
/// take no locale (the conversions of printf and scanf); the thread's own locale comes back after.
class ThreadCLocale {
public:
    ThreadCLocale() : previous_(uselocale(CLocale())) {}
    ~ThreadCLocale() { uselocale(previous_); }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace vbp
