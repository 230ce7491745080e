// The clock of the journal header. It reads the current local time; tests fix it.
#pragma once

#include "vbase/toolkit/btkTime.h"

/// Fills the record with the local time of now, or returns null when the clock cannot be read.
using kkJournalClock = date_rec* (*)(date_rec* record);

/// Sets the header's clock; null restores the current local time.
void kkJournalSetClock(kkJournalClock clock);
