# Warnings shared by every target of the project.
set(VB_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Werror=format-security
    -Wno-unused-parameter -Wno-missing-field-initializers)
