// The uniform-file handles' test hook: the library's own tests read the handle settings again in one
// process.
#pragma once

/// Forgets the settings read once per process (`UNI_BUF_SIZE`, `UNI_STATISTICS`), so the next use reads
/// them again. For tests.
void uniHandle_ResetSettings();
