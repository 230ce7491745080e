/// \file
/// `thrMTSafeStaticsSet`: the names of static variables that must not be written while the set holds
/// them, each with a lock count. Made at load, checked and destroyed at unload; nothing in the library
/// adds entries to it.
#pragma once

class dsStringMap;

/// The set, or null outside load and unload.
dsStringMap* thrMTSafeStaticsSet_Get();
/// The exit check: a warning on standard output for every entry still in the set, the set's free
/// callback (if any) for each, then the set emptied.
void thrMTSafeStaticsSet_ExitCheck(dsStringMap& set);
