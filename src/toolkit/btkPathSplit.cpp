// The path component splitter.
#include "toolkit/btkPathSplit.h"

#include "vbase/toolkit/btkStrBuf.h"

// Walks the text once, remembering where the current component began, and cuts a view at each
// separator: with separator "/", "/a//b" gives "a" and "b".
std::vector<std::string_view> btkSplitPath(std::string_view path, std::string_view separators,
                                           const btkOBSFunc* chars) {
    std::vector<std::string_view> parts;
    size_t start = 0; // where the current component began
    for (size_t i = 0; i < path.size();) {
        size_t n = 1;
        if (chars) {
            const int len = chars->CharLength(path.data() + i);
            // A reported length below 1 would stall the loop, so it counts as one byte.
            n = len < 1 ? 1 : size_t(len);
        }
        if (n == 1 && separators.find(path[i]) != std::string_view::npos) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
        i += n;
    }
    if (path.size() > start) parts.push_back(path.substr(start));
    return parts;
}
