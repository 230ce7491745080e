// The model-file module's hook into the file-access layer below it: the UniFilesystem type asks for
// the subtype number of a file's subclass, which only this module knows. It is handed over at load
// and taken back at unload (src/library.cpp).
#include "loadsteps.h"

#include "fileaccess/ofauni_hooks.h"
#include "vbase/modelfile/ugc_header.h"

void modelfile_load_hooks() {
    unifs_set_subtype_lookup(&ugc_subtype_from_name);
}

void modelfile_unload_hooks() {
    unifs_set_subtype_lookup(nullptr);
}
