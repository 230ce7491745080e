// The late-binding table: its record and its root. Nothing in the library sets the root; it is
// internal so that the library's own tests can install a table.
#pragma once

#include "vbase/toolkit/btree.h"
#include "vbase/toolkit/orv_call.h"

#include <cstdint>

/// Length of a record's name; a name of 40 characters has no terminator.
constexpr int kOrvCallNameLength = 40;

/// One entry of the table: a node's data points to one.
struct orv_call_record {
    char name[kOrvCallNameLength];
    int32_t bound;   ///< the host bound the name
    orv_function fn; ///< the host's function, null for none
};

/// The process-wide pointer to the variable that holds the table's tree; null to start with.
btree**& orv_call_table();

/// Orders a name (key) against a record: -1 for a null name, 1 for a null record, else strncmp over
/// at most 40 characters.
int orv_call_compare(uintptr_t name, uintptr_t record);
