// The neutral-data instantiators of a record: host hooks, called for the model files a record
// names, that the host may install. The library installs none, so no record carries instantiators
// unless a host hangs them on it.
#pragma once

#include "fileaccess/ofa_file.h"

/// Asks the host's registry of instantiators for the name and runs them: the number of those that
/// failed. Without a registry nothing runs ("NOT REGISTERED" at the order-debug level) and *count
/// and *list are zero.
int orve_get_ndreg(int* count, void*** list, void* first, void* second, const char* name, int mode);
/// Runs the instantiators attached to the record for its name; nothing when none are attached.
int ndinst_propagate_file(Ofa_file* file);
/// Moves the instantiators of source to target, freeing target's old ones: 0 (nothing happens when
/// source has none).
int ndinst_move_attachment(Ofa_file* source, Ofa_file* target);
/// The instantiators attached to the record: 0, with a count and list of 0 when none are attached.
int ndinst_get_attachment(Ofa_file* file, int* count, void*** list);
