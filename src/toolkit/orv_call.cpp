// Late binding of host functions by name.
#include "toolkit/orv_call_table.h"

#include "vbase/toolkit/dbg.h"

#include <cstring>

namespace {

constexpr int kWarningLevel = 4321; // the debug level that warns of unbound names

btree** g_table = nullptr;

extern "C" intptr_t orv_call_stub(void) {
    return 0;
}

/// The record of the name, or null when there is no table or no such record.
const orv_call_record* lookup(const char* name) {
    if (!g_table || !*g_table) return nullptr;
    btree_node* n = find_in_btree(*g_table, reinterpret_cast<uintptr_t>(name), orv_call_compare);
    return n ? reinterpret_cast<const orv_call_record*>(n->data) : nullptr;
}

} // namespace

btree**& orv_call_table() {
    return g_table;
}

int orv_call_compare(uintptr_t name, uintptr_t record) {
    if (!name) return -1;
    if (!record) return 1;
    return std::strncmp(reinterpret_cast<const char*>(name),
                        reinterpret_cast<const orv_call_record*>(record)->name, kOrvCallNameLength);
}

extern "C" {

orv_function orv_call(const char* name) {
    if (const orv_call_record* r = lookup(name)) return r->fn ? r->fn : orv_call_stub;
    if (dbg_get_level() == kWarningLevel)
        dbg_printf("W : orv_call : attempt to use  function \"%s\" , which wasn't bound\n",
                   name ? name : "(null)");
    return orv_call_stub;
}

int orv_is_bound(const char* name) {
    const orv_call_record* r = lookup(name);
    return r && r->bound ? 1 : 0;
}

} // extern "C"
