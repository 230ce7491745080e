// The statistics handles' test hook: the library's own tests read the report switch again in one
// process.
#pragma once

/// Forgets the full-report switch and the process totals. For tests.
void uniStatHandle_ResetSettings();
