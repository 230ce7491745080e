/// \file
/// Thread identities of the platform layer.
#pragma once

#include <cstdint>

namespace vbp {

/// The calling thread's kernel id (never 0), cached per thread.
uint32_t CurrentThreadId();

} // namespace vbp
