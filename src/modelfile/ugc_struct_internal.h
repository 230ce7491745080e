/// \file
/// State of the structure engines kept in a context: the binary record state, the text writer's
/// field numbers, and what the engines share.
#pragma once

#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_dd.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

/// What a field number stands for in the current binary operation.
struct ugc_bin_row {
    int32_t type = -1;           ///< the declared type code
    int32_t step = -1;           ///< the level step of its last record (-1: none yet)
    ugc22_arr_change shape = {}; ///< its last array shape
    std::string name;            ///< the declared name (reader)
    DD_TABLE* entry = nullptr;   ///< the field it resolved to, for this parent (reader)
    DD_TABLE* parent = nullptr;
    DD_TABLE* chosen = nullptr;
};

/// The binary record state of a context.
struct ugc_bin_state {
    std::vector<ugc_bin_row> rows{1}; ///< by field number; row 0 is empty
    int current = 0;                  ///< the field of the last record
    int depth = 0;
    int64_t limit = 0; ///< writer: a record head flushes once the write position passed this
    // A record head read but not yet taken (it ended the structure being read).
    bool headPending = false;
    int headLevel = 0;
    int headField = 0;
    bool headHasField = false; ///< the head declared or numbered a field (a step-only head does not)
    int64_t headStart = 0;     ///< logical position of the head's first byte
    int headFills = 0;         ///< refills done when the head was read
    int error = 0;             ///< 26 once corrupt data was met
    int nesting = 0;
    std::unordered_map<std::string, int> prefixed; ///< writer: numbers of names with a prefix
    int prefixedStamp = -1;
};

/// The text writer's state of a context.
struct ugc_text_state {
    int counter = 0; ///< the last field number given (variant 1)
    std::unordered_map<std::string, int> prefixed;
    int prefixedStamp = -1;
    std::string prefix; ///< name prefix of the next written name (chosen structures)
    int nesting = 0;
};

/// The fields of one structure that a reader has filled: a field met a second time in one structure
/// (which only a damaged file holds) is skipped, so that nothing it allocated is overwritten.
class ugc_seen_fields {
public:
    explicit ugc_seen_fields(const DD_TABLE* table) { reset(table); }
    void reset(const DD_TABLE* table) {
        table_ = table;
        const size_t n = table && table->field_count > 0 ? static_cast<size_t>(table->field_count) : 0;
        if (n > sizeof small_) {
            big_.assign(n, 0);
        } else {
            std::fill(small_, small_ + sizeof small_, 0);
            big_.clear();
        }
    }
    /// True the first time the field is met (fields outside the table's own list always count).
    bool first(const DD_TABLE* e) {
        if (!table_ || e < table_->fields || e >= table_->fields + table_->field_count) return true;
        char& mark =
            big_.empty() ? small_[e - table_->fields] : big_[static_cast<size_t>(e - table_->fields)];
        if (mark) return false;
        mark = 1;
        return true;
    }

private:
    const DD_TABLE* table_ = nullptr;
    char small_[64] = {};
    std::vector<char> big_;
};

/// Resets the binary record state for a top-level operation at the level.
void ugc_bin_reset(ugc_file* f, int level);

/// Writes one text line (and its line end) into the output buffer, flushing first when due.
void ugc_put_line(ugc_file* f, const char* text, size_t n);
