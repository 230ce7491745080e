# Warnings shared by every target of the project.
set(VB_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Werror=format-security
    -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-format-y2k) # two-digit years are part of the calendar formats
# Options only one compiler knows.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VB_WARNINGS -Wno-restrict) # g++ 12 reports false overlaps inside std::string at -O2
endif()
