// A client of the toolkit strings: copies that share their text, find and replace, tokens, wildcard
// matching, and a round trip of text through its wide form.
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/btkString.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

int main() {
    btkString path("models/engine/block.prt");
    btkString copy(path);
    std::printf("copy shares the text: %s (count %d)\n", copy.Text() == path.Text() ? "yes" : "no",
                path.RefCount());
    copy.ReplaceAll("block", "head");
    std::printf("after replace: %s / original %s\n", copy.Text(), path.Text());
    std::printf("'engine' at character %d\n", path.Find("engine"));

    btkString parts = path;
    int n = parts.TokenCount("/");
    for (int i = 0; i < n; ++i)
        std::printf("token %d: %s\n", i, parts.GetToken(i, "/").Text());

    const char* patterns[] = {"*.prt", "models/*/b*", "*.[a-c]sm", "models/?ngine/*"};
    for (const char* p : patterns)
        std::printf("match %-18s %s\n", p, path.Match(p) ? "yes" : "no");

    // Narrow to wide and back, in the library's multibyte form.
    const char* text = "block 42";
    std::vector<wchar_t> wide(std::strlen(text) + 1);
    int units = btkMBToWide(text, wide.data());
    std::vector<char> back(4 * std::wcslen(wide.data()) + 1);
    btkWideToMB(back.data(), wide.data());
    std::printf("round trip: %d wide characters, back \"%s\"\n", units - 1, back.data());
    btkWString w(path.Text());
    btkString again(w.Text());
    std::printf("wide string of %d characters, same text again: %s\n", w.Length(),
                again == path ? "yes" : "no");
    return 0;
}
