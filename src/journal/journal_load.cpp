// Load and unload steps of the journal module (see loadsteps.h for the order).
#include "loadsteps.h"

#include "journal/kkJournalLoad.h"

void journal_load_state() {
    kkJournalLoadState();
}

void journal_unload_state() {
    kkJournalUnloadState();
}
