// The process-wide table of journal name counters: a type's short name (the name text of its type
// record, which lives for the process) to the last counter handed out for it. Nothing removes an
// entry, and counters are never reset, not even when a new journal starts.
#pragma once

#include "vbase/toolkit/dsStringMap.h"

/// The table, made on first use and kept for the whole process.
dsStringMap& kkJournalNameCounts();
