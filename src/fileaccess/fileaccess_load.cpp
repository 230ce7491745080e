// The file-access layer's load step. Its location types register on first use; at load it only
// hands the toolkit the operations of the toolkit's own files (the fatal-error log, the language
// resource file, the console redirect files), which are file-access records.
#include "loadsteps.h"

#include "toolkit/btkLayerHooks.h"
#include "vbase/fileaccess/ofa.h"

namespace {

Ofa_file* Record(void* file) {
    return static_cast<Ofa_file*>(file);
}

const btkFileHooks kRecordFiles = {
    [](const char* name, const char* mode) -> void* { return ofa_fopen_name_low(name, mode, 0); },
    []() -> void* { return ofa_get_stderr(); },
    [](void* file, int size, int* count, char* buffer) {
        return ofa_fgets(Record(file), size, count, buffer);
    },
    [](void* file, const char* text) { return ofa_fprintf(Record(file), "%s", text); },
    [](void* file) {
        Ofa_file* record = Record(file);
        ofa_dispose(&record);
    },
    orv_fopen,
};

} // namespace

void fileaccess_load_toolkit_files() {
    btk_set_file_hooks(&kRecordFiles);
}

void fileaccess_unload_toolkit_files() {
    btk_set_file_hooks(nullptr);
}
