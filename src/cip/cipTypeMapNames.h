// The names the type map holds, for code that sets the map beside other maps of the same names.
#pragma once

#include <string>
#include <vector>

/// The names now in the type map, in its order (ascending bytes).
std::vector<std::string> cipTypeMapNames();
