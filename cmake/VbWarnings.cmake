# Warnings shared by every target of the project; flags that only one compiler knows go to that one.
set(VB_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Werror=format-security
    -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-format-y2k # two-digit years are part of the calendar formats
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>) # g++ 12 reports false overlaps inside std::string at -O2
