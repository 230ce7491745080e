// Internal measure of the glob matcher: the library's tests and fuzz harness bound its work by it.
#pragma once

#include <cstdint>

/// The work of this thread's last `orv_glob_match`: pattern characters and text places visited.
uint64_t orv_glob_last_steps();
