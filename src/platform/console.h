/// \file
/// Console input of the platform layer. A terminal delivers bytes, not input records: any byte
/// waiting on a terminal counts as a pending key.
#pragma once

namespace vbp {

/// True when the descriptor is a terminal with input waiting.
bool ConsoleKeyPending(int fd);

} // namespace vbp
