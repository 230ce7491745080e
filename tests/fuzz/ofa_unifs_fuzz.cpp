// Fuzzes the UniFilesystem type's names on the memory location: the claim of a name, the texts built
// from the record, its parents, a file written and read back through the record, and listings of
// names that the location holds (names that reach the layer from outside).
//
// The first byte chooses the text: the rest after "mem:/fuzz-names/" as a name, or as the name of a
// file that the memory location holds in a directory of its own, which is then listed through
// records. Both directories are removed after each input. Invariants
// checked on every input:
//   - the record's components lie in order inside its text, which has at most 259 characters;
//   - a name the type claims has a location text beginning with "mem:", and its full name names the
//     same record again;
//   - the chain of parents ends at a root within as many steps as the name has characters;
//   - what is written through the record is what the uniform layer reads from the record's name;
//   - every record a listing gives is one of the type's, with components in order.
#include "fileaccess/ofa_file.h"
#include "fuzz/ofa_record_checks.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/fileaccess/ofauni.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unimem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ofafuzz::check;
using ofafuzz::checkRecord;

void checkName(Ofa_file* f, size_t steps) {
    char location[OFA_MAX_NAME], full[OFA_MAX_NAME];
    check(ofaloc_get_location_string(f, location, nullptr) == 0);
    check(std::strncmp(location, "mem:", 4) == 0);
    if (ofa_get_full_name(f, full) != 0) return;
    Ofa_file* again = nullptr;
    if (ofa_alloc_orv_file(&again) != 0) return;
    char back[OFA_MAX_NAME];
    if (ofa_parse_name(again, -1, full) == 0) {
        checkRecord(again);
        check(again->loc_type == UniFilesystem);
        check(ofa_get_full_name(again, back) == 0 && std::strcmp(back, full) == 0);
    }
    // Up to the root: each step a directory record of the type, the last one without parent.
    Ofa_file* at = nullptr;
    if (ofa_alloc_orv_file(&at) == 0 && ofa_copy_orv_file(f, at) == 0) {
        size_t step = 0;
        for (; step <= steps; ++step) {
            if (ofa_get_parent_dir(at, again) != 0) break;
            checkRecord(again);
            check(ofa_copy_orv_file(again, at) == 0);
        }
        check(step <= steps);
    }
    ofa_free_orv_file(&at);
    ofa_free_orv_file(&again);
}

void writeAndRead(Ofa_file* f, const std::string& bytes) {
    if (ofa_is_dir(f) || ofa_fopen(f, 0, "w") != 0) return;
    bool written = ofa_write_file(f, int(bytes.size()), bytes.data()) == 0;
    ofa_close(f);
    char full[OFA_MAX_NAME], path[OFA_MAX_NAME * 4];
    if (!written || ofa_get_full_name(f, full) != 0 || btkMBToLocaleMB(full, path, sizeof path) != 0) return;
    uniHandle* h = uni_open(path, 0, 0);
    check(h != nullptr);
    std::string read(bytes.size() + 1, '\0');
    int n = 0;
    check(uni_read(h, read.data(), int(read.size()), &n) == 1);
    uni_close(h);
    check(std::string(read.data(), size_t(n)) == bytes);
    ofa_delete_file(f, 0);
}

void listHeldName(const std::string& name) {
    const std::string dir = "mem:/fuzz-list";
    uni_dir_create(dir.c_str());
    uniHandle* h = uni_open((dir + "/" + name).c_str(), 1, 0);
    if (h) uni_close(h);
    Ofa_file* d = nullptr;
    if (ofa_alloc_orv_file(&d) == 0 && ofa_set_name(d, (dir + "/").c_str()) == 0) {
        int count = 0;
        Ofa_file** records = nullptr;
        if (ofa_scandir_all(d, OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES, nullptr, &count, &records) == 0)
            for (int i = 0; i < count; ++i) {
                checkRecord(records[i]);
                check(records[i]->loc_type == UniFilesystem);
            }
    }
    ofa_free_orv_file(&d);
    uni_dir_remove(dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        uni_register_memory_location();
        ofa_register_uni_filesystem();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(std::strlen(text.c_str()));
    if (data[0] % 2 == 1) {
        listHeldName(text);
        return 0;
    }
    uni_dir_create("mem:/fuzz-names");
    Ofa_file* f = nullptr;
    if (ofa_alloc_orv_file(&f) != 0) return 0;
    int status = ofa_parse_name(f, -1, ("mem:/fuzz-names/" + text).c_str());
    checkRecord(f);
    if (status == 0 && f->loc_type == UniFilesystem) {
        checkName(f, text.size() + 3);
        writeAndRead(f, text);
    }
    ofa_free_orv_file(&f);
    uni_dir_remove("mem:/fuzz-names");
    return 0;
}
