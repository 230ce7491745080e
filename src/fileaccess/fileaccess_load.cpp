// The file-access layer's load step. Its location types register on the first record allocation; at
// load it only hands the toolkit the operations of the toolkit's own files (the fatal-error log, the
// language resource file, the console redirect files), which are file-access records, and makes the
// directory cache hear every change that the layer's operating-system calls make.
#include "loadsteps.h"

#include "fileaccess/ofa_dir_internal.h"
#include "toolkit/btkLayerHooks.h"
#include "vbase/fileaccess/ofa.h"

#include <cstring>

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
    [](void* file, const char* text) {
        if (!text) return 9;
        int status = ofa_write_file(Record(file), int(std::strlen(text)), text);
        return status != 0 ? status : ofa_flush_file(Record(file));
    },
    [](void* file) {
        Ofa_file* record = Record(file);
        ofa_dispose(&record);
    },
    orv_fopen,
};

} // namespace

void fileaccess_load_toolkit_files() {
    btk_set_file_hooks(&kRecordFiles);
    ofa_dir_cache_listen(true);
}

void fileaccess_unload_toolkit_files() {
    ofa_dir_cache_listen(false);
    btk_set_file_hooks(nullptr);
}
