/// \file
/// The calling thread's last error of the platform layer, in the numbering of the Windows error
/// codes that the toolkit translates (2 file not found, 5 access denied, 80 file exists, ...).
///
/// Every platform call that fails records its errno here, translated; callers read it back right
/// after the failure, as they would read the thread's last error.
#pragma once

#include <cstdint>

namespace vbp {

/// The last error recorded on this thread (0 when none).
uint32_t LastError();
/// Records an error code on this thread.
void SetLastError(uint32_t code);
/// The error code that stands for an errno value.
uint32_t ErrorFromErrno(int err);
/// Records the translation of the errno value on this thread.
void SetLastErrorFromErrno(int err);

} // namespace vbp
