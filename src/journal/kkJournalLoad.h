// The journal state's load and unload work, called by the module's load steps.
#pragma once

/// Makes the journal idle with an empty stream handle, and the name-counter table.
void kkJournalLoadState();
/// Drops the stream and leaves the journal idle; the state itself stays for the whole process.
void kkJournalUnloadState();
