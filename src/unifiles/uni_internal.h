// What the files of the flat interface share: the location of a path, copies into caller buffers,
// and the process-wide arrays that functions hand out to their callers.
#pragma once

#include "vbase/toolkit/btkString.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unilocation.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace uniapi {

/// The location that takes a path and the path's rest in it, which every path function starts from.
/// False when no location takes the path (or the path is null).
struct Located {
    explicit Located(const char* path) : location(unilocation::GetLocation(path, rest)) {}
    explicit operator bool() const { return location != nullptr; }
    unilocation* operator->() const { return location; }

    btkString rest; // declared first: the look-up fills it
    unilocation* location;
};

/// Copies text and its terminator into out, which has room for room units; false, with out
/// untouched, when it does not fit.
template <class Char> bool CopyFitting(Char* out, size_t room, const std::type_identity_t<Char>* text) {
    size_t n = std::char_traits<Char>::length(text);
    if (n >= room) return false;
    std::char_traits<Char>::copy(out, text, n + 1);
    return true;
}

/// Copies a result text into a caller buffer of `kUniTextRoom` units: 1, or 0 with the buffer
/// emptied when the text does not fit. A null buffer asks for no copy. A text is never cut: a cut
/// path would name another file.
template <class Char> int CopyOut(Char* out, const std::type_identity_t<Char>* text) {
    if (!out) return 1;
    if (CopyFitting(out, kUniTextRoom, text)) return 1;
    out[0] = 0;
    return 0;
}

/// Empties the caller buffers that are given.
template <class... Char> void Empty(Char*... out) {
    ((out ? void(out[0] = 0) : void()), ...);
}

/// Texts and the pointers into them that a caller receives.
struct TextArray {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    /// Takes copies of the texts and points at them.
    void Fill(const btkStringArray& from);
    /// Takes copies of the texts and points at them.
    void Fill(const std::vector<std::string>& from);
};

/// What the functions of the flat interface hand out or count, made on first use and destroyed by
/// the module's unload step. Each function refills only its own arrays, so what one handed out stays
/// as it was until that function is called again.
struct Results {
    TextArray shortcutText1s, shortcutText2s, shortcutURLs;
    std::vector<uniTxnMessage*> testTxnMessages;
    std::vector<uniTxnMessage*> closeTxnMessages;
    std::vector<void*> neutralItems;
    uniContentNameMap contentNames;
    TextArray contentNameTexts;
    std::vector<int> contentNameValues;
    /// Content-hint sets per path text.
    std::map<std::string, int> hintCounts;
};

/// The process's results.
Results& GetResults();

} // namespace uniapi
