// The neutral-data instantiator attachment of records. The host's hooks are not installed by the
// library: the registry answers nothing and no instantiator ever runs.
#include "fileaccess/ofa_ndinst.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/memmgr.h"

namespace {

// The attachment: the instantiators of the record's model.
struct Instantiators {
    int count;
    void** list;
};

int g_key = -1;

void release(uintptr_t value) {
    auto* block = reinterpret_cast<Instantiators*>(value);
    if (!block) return;
    memmgr_freemem(block->list);
    memmgr_freemem(block);
}

int key() {
    // A copied record does not carry the instantiators: they run once, for the record they came with.
    key_attach_register_once(release, nullptr, nullptr, &g_key);
    return g_key;
}

Instantiators* attached(Ofa_file* f) {
    uintptr_t* slot = g_key >= 0 ? ofa_attachment_slot(f, g_key, 0) : nullptr;
    return slot ? reinterpret_cast<Instantiators*>(*slot) : nullptr;
}

} // namespace

int orve_get_ndreg(int* count, void*** list, void*, void*, const char* name, int) {
    if (count) *count = 0;
    if (list) *list = nullptr;
    (void)name;
    dbg_order_debug("orve_get_ndreg", "NOT REGISTERED");
    return 0;
}

int ndinst_propagate_file(Ofa_file* file) {
    Instantiators* block = ofa_valid(file) ? attached(file) : nullptr;
    if (!block || block->count == 0) return 0;
    char name[OFA_MAX_NAME];
    if (ofa_get_full_name(file, name) != 0) return 0;
    int count = 0;
    void** list = nullptr;
    return orve_get_ndreg(&count, &list, block->list, nullptr, name, 0);
}

int ndinst_move_attachment(Ofa_file* source, Ofa_file* target) {
    if (!ofa_valid(source) || !ofa_valid(target) || key() < 0) return 0;
    uintptr_t* from = ofa_attachment_slot(source, g_key, 0);
    if (!from || !*from) return 0;
    uintptr_t* to = ofa_attachment_slot(target, g_key, 1);
    if (!to) return 0;
    release(*to);
    *to = *from;
    *from = 0;
    return 0;
}

int ndinst_get_attachment(Ofa_file* file, int* count, void*** list) {
    if (count) *count = 0;
    if (list) *list = nullptr;
    Instantiators* block = ofa_valid(file) ? attached(file) : nullptr;
    if (!block) return 0;
    if (count) *count = block->count;
    if (list) *list = block->list;
    return 0;
}
