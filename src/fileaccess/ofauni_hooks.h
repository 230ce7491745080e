// What the UniFilesystem type asks of the model-file module above it: the subtype number of a
// subclass name. The model-file module hands its look-up over at its load step and takes it back at
// unload; while none is registered, every subclass name counts as unknown (-1).
#pragma once

/// The subtype number of a subclass name (1 and up), or -1 for a name that is no subtype.
using unifs_subtype_fn = int (*)(const char* name);

/// Registers the look-up (null: none); answers the one registered before.
unifs_subtype_fn unifs_set_subtype_lookup(unifs_subtype_fn lookup);

/// The subtype number of the name through the registered look-up; -1 without one.
int unifs_subtype_of(const char* name);
