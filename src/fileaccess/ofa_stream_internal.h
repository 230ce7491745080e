// The record streams' own bookkeeping, which the listings share.
#pragma once

#include "fileaccess/ofa_file.h"

/// Counts an opened record among the open records on remote locations (up), or stops counting a
/// counted one (down).
void ofa_update_remote_count(Ofa_file* file, int up);
/// The number of open records on remote locations.
int ofa_remote_count();

/// How deep opens redirected to alternate records by hooks may nest before an open is refused.
constexpr int kOfaMaxAlternateDepth = 8;
