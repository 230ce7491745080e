// The exported allocator table. Its slots hold the runtime library's functions from the start, so
// the first call of any slot (free included) reaches the runtime library without a self-patching step.
#include "vbase/toolkit/btkStdMemAPI.h"

#include <cstdlib>

btkStdMemAPI btkDefaultMemAPI = {std::malloc, std::free, std::realloc};
