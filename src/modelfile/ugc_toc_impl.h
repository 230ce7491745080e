/// \file
/// The in-memory table of contents of a context.
#pragma once

#include "vbase/modelfile/ugc_toc.h"

#include <cstdint>

/// One table of contents found in the file.
struct ugc_toc_record {
    long start = -1;          ///< file offset of the start line
    int32_t startLength = -1; ///< length of the start line
    int32_t width = 0;        ///< bytes of each entry line (new form)
    int32_t lines = 0;        ///< entry lines (new form)
    char levid[32] = {};      ///< old form: the two numbers that begin the first entry line
    int32_t levidLength = 0;
    int32_t lineLength = 0;
};

struct ugc_toc {
    ugc_toc_entry* rows = nullptr;     ///< growable array of rows (growth 8)
    ugc_toc_record* records = nullptr; ///< growable array of table records (growth 1)
    int32_t word = -1;
    int32_t recordCount = 1;
    int32_t portionState = 0;
    long firstEntry = 0;
};

static_assert(sizeof(ugc_toc_entry) == 104, "a row is 36 two-byte units and 8 words");
