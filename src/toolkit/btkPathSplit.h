/// \file
/// `btkSplitPath`: the components of a path text, split at its separators. Paths, share roots and
/// location paths are all taken apart by it, so that runs of separators, leading and trailing ones
/// and multibyte characters are treated the same way everywhere.
#pragma once

#include <string_view>
#include <vector>

class btkOBSFunc;

/// The non-empty components of a path, in order: the text between separator characters, where a
/// run of separators counts as one and leading or trailing separators give no component. Each
/// component views the path's own text, so its offset in the path is `component.data() - path`.
/// With a multibyte table, the text is walked by its characters and only a character of one byte
/// that is a separator splits (the second byte of a character never does), and the path must be
/// followed by a NUL, as the table reads whole characters; without one, every separator byte splits.
std::vector<std::string_view> btkSplitPath(std::string_view path, std::string_view separators,
                                           const btkOBSFunc* chars = nullptr);
