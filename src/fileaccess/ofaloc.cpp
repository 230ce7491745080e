// Location types: the method catalogue, the registry of method rows, checked lookup and dispatch,
// claiming, and the queries that ask one method each.
#include "fileaccess/ofaloc_call.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/thrlib.h"

#include <cstring>

namespace {

// The position of a name is its location type id, so the order here has to follow the type
// constants. ofa_loc_type_name(4), for example, gives "OfaUNC". Id 0 stands for no location and
// has no methods to call.
const char* const kTypeNames[OFA_LOC_TYPE_COUNT] = {
    "NoLocation",   "OfaStdFilesystem", "UniFilesystem", "OfaWorkspace", "OfaUNC",
    "OfaInSession", "OfaVarrow",        "OfaList",       "OfaStdio",     "OfaCommonspace",
    "OfaFavorites", "OfaZip",           "OfaIdeas",      "OfaSandbox",
};

const char* const kCallNames[OFA_PLM_CALL_COUNT] = {
    "PLM_CALL_F",       "PLM_CALL_FF",       "PLM_CALL_FFP",    "PLM_CALL_FI",     "PLM_CALL_FII",
    "PLM_CALL_FIP",     "PLM_CALL_FL",       "PLM_CALL_FLFL",   "PLM_CALL_FLFLPP", "PLM_CALL_FLI",
    "PLM_CALL_FLP",     "PLM_CALL_FLPI",     "PLM_CALL_FLPII",  "PLM_CALL_FLPIII", "PLM_CALL_FLPPI",
    "PLM_CALL_FLPPPI",  "PLM_CALL_FLPPIPII", "PLM_CALL_FP",     "PLM_CALL_FPP",    "PLM_CALL_FPPP",
    "PLM_CALL_FPPS",    "PLM_CALL_PP",       "PLM_CALL_PPP",    "PLM_CALL_PPPP",   "PLM_CALL_FPIPPPP",
    "PLM_CALL_FFIIIPP", "PLM_CALL_FPPPP",    "PLM_CALL_P",      "PLM_CALL_FLPP",   "PLM_CALL_FIPP",
    "PLM_CALL_FIPPP",   "PLM_CALL_FLFIIIPP", "PLM_CALL_FFPPPP", "PLM_CALL_FPPPPP", "PLM_CALL_FIIIPP",
};

// The method catalogue: name, calling sequence, delegated; the row index is the method id.
const Ofa_loc_method_info kMethods[OFA_LOC_METHOD_COUNT] = {
    {"OfaDeviceIdx", PLM_CALL_F, 0},
    {"OfaHostIdx", PLM_CALL_F, 0},
    {"OfaPathIdx", PLM_CALL_F, 0},
    {"OfaClaimLocation", PLM_CALL_FPPP, 0},
    {"OfaGetLocationString", PLM_CALL_FPPS, 0},
    {"OfaGetNeutralLocation", PLM_CALL_FPPS, 0},
    {"OfaFgetc", PLM_CALL_FL, 1},
    {"OfaUngetc", PLM_CALL_FLI, 1},
    {"OfaDbgShowStream", PLM_CALL_FL, 1},
    {"OfaOpen", PLM_CALL_FLPIII, 1},
    {"OfaFopen", PLM_CALL_FLPPIPII, 1},
    {"OfaCloseFile", PLM_CALL_FL, 0},
    {"OfaSetbuf", PLM_CALL_FLP, 1},
    {"OfaSetvbuf", PLM_CALL_FLPII, 1},
    {"OfaGetFilePosition", PLM_CALL_FLP, 1},
    {"OfaSetFilePosition", PLM_CALL_FLP, 1},
    {"OfaRewindFile", PLM_CALL_FL, 1},
    {"OfaUnwindFile", PLM_CALL_FL, 1},
    {"OfaReadFile", PLM_CALL_FLPPI, 1},
    {"OfaFseek", PLM_CALL_FLPIII, 1},
    {"OfaFgets", PLM_CALL_FLPPI, 1},
    {"OfaWriteFile", PLM_CALL_FLPII, 1},
    {"OfaFputs", PLM_CALL_FLP, 1},
    {"OfaCopyThruCookie", PLM_CALL_FLFLPP, 1},
    {"OfaFlushFile", PLM_CALL_FL, 1},
    {"OfaDeleteFile", PLM_CALL_F, 0},
    {"OfaTruncateFile", PLM_CALL_FLP, 1},
    {"OfaMakeDir", PLM_CALL_F, 0},
    {"OfaRemoveDir", PLM_CALL_F, 0},
    {"OfaMoveDir", PLM_CALL_FF, 0},
    {"OfaDirOpen", PLM_CALL_FLPPPI, 1},
    {"OfaDirClose", PLM_CALL_FL, 1},
    {"OfaDirReadNext", PLM_CALL_FLPPPI, 1},
    {"OfaDirCacheEligible", PLM_CALL_FP, 1},
    {"OfaDirCacheInvalid", PLM_CALL_FLP, 1},
    {"OfaAccess", PLM_CALL_FII, 0},
    {"OfaGetFileTime", PLM_CALL_FPPP, 0},
    {"OfaGetMode", PLM_CALL_FP, 0},
    {"OfaGetFileSize", PLM_CALL_FP, 0},
    {"OfaGetOwners", PLM_CALL_FPPP, 0},
    {"OfaChmod", PLM_CALL_FI, 0},
    {"OfaChown", PLM_CALL_FPP, 0},
    {"OfaGetAvailBlocks", PLM_CALL_FPP, 0},
    {"OfaMakeHidden", PLM_CALL_F, 0},
    {"OfaRenameFile", PLM_CALL_FPP, 0},
    {"OfaTopLevelFolders", PLM_CALL_PP, 0},
    {"OfaGetUIInfo", PLM_CALL_FFPPPP, 0},
    {"OfaTopParentName", PLM_CALL_FP, 0},
    {"OfaMakeParent", PLM_CALL_FF, 0},
    {"OfaIsFolder", PLM_CALL_F, 0},
    {"OfaGetBrowserConfigVals", PLM_CALL_PPP, 0},
    {"OfaGetBrowserShortcuts", PLM_CALL_PPPP, 0},
    {"OfaDirHasDetailConfigs", PLM_CALL_FPP, 0},
    {"OfaDirGetDetailConfigs", PLM_CALL_FPPPP, 0},
    {"OfaDirSetDetailConfig", PLM_CALL_FPP, 0},
    {"OfaDirFreeDetailConfigData", PLM_CALL_P, 0},
    {"OfaDirAllowedDispModes", PLM_CALL_FPP, 0},
    {"OfaDirNumDetailColumns", PLM_CALL_FP, 0},
    {"OfaDirGetColumnInfo", PLM_CALL_FPIPPPP, 0},
    {"OfaDirGetEntryInfo", PLM_CALL_FLFIIIPP, 1},
    {"OfaDirRlsEntryInfo", PLM_CALL_FP, 1},
    {"OfaAltNameInDir", PLM_CALL_FPPP, 0},
    {"OfaDirCanOpenSubset", PLM_CALL_F, 0},
    {"OfaQuickSubclassCheck", PLM_CALL_FP, 0},
    {"OfaCaseSensitiveLoc", PLM_CALL_F, 0},
    {"OfaIsVirtualFolder", PLM_CALL_F, 0},
    {"OfaLibrarySearch", PLM_CALL_FPP, 0},
    {"OfaLocUGCTagControl", PLM_CALL_FIP, 0},
    {"OfaLocUgcTagHint", PLM_CALL_FIP, 0},
    {"OfaGetFileVersion", PLM_CALL_FIPP, 0},
    {"OfaOpenTransaction", PLM_CALL_FIP, 0},
    {"OfaAddTransactionHints", PLM_CALL_FIP, 0},
    {"OfaTestTransaction", PLM_CALL_FIPPP, 0},
    {"OfaCloseTransaction", PLM_CALL_FIPP, 0},
    {"OfaTxnMsgGetInfo", PLM_CALL_PPPP, 0},
    {"OfaTxnMsgFree", PLM_CALL_P, 0},
    {"OfaGetNeutralData", PLM_CALL_FIPPP, 0},
    {"OfaPutNeutralData", PLM_CALL_FIP, 0},
    {"OfaLocDisallowsZentra", PLM_CALL_F, 0},
    {"OfaGetPropertiesURL", PLM_CALL_FP, 0},
    {"OfaLocUsesInstIndex", PLM_CALL_F, 0},
    {"OfaLocSupportsMethod", PLM_CALL_FI, 0},
    {"OfaGetTransactionOwner", PLM_CALL_FF, 0},
    {"OfaSetContentHints", PLM_CALL_F, 0},
    {"OfaFree", PLM_CALL_F, 0},
    {"OfaLocIsTransient", PLM_CALL_F, 0},
    {"OfaIsRemoteMounted", PLM_CALL_F, 0},
    {"OfaGet2ndContentMsg", PLM_CALL_FPPPPP, 0},
    {"OfaLocGetVersioning", PLM_CALL_F, 0},
    {"OfaLocQuickUGPartCheck", PLM_CALL_FP, 0},
    {"OfaLocQuickMarkupModel", PLM_CALL_FP, 0},
    {"OfaGetContentNames", PLM_CALL_FPPPP, 0},
    {"OfaDirGetCategoriesForType", PLM_CALL_FIIIPP, 0},
};

// One row per location type, found by type id. Handlers of different signatures are stored under
// one pointer type, so a slot may only be called after a cast to the signature that the method's
// catalogue code names. A null slot means that the type does not define the method.
struct Row {
    int32_t typeId; // the row's index once the type is registered, 0 before
    Ofa_loc_func slots[OFA_LOC_METHOD_COUNT];
};

Row* g_registry = nullptr; // made by the first registration, kept for the process
// Set when a registration opens and cleared when it closes. Method registration and inheritance
// compare their target with it, so that they change the row of the open type.
int g_registering = 0;     // the type being registered, 0 when none
thrMutex* g_registryLock = nullptr;

// Makes the lock on first use. The second test, under the global lock, keeps two threads that both
// saw null from each making a mutex, which would leave them locking different objects.
thrMutex* registryLock() {
    if (!g_registryLock) {
        thrMutex_LockGlobal();
        if (!g_registryLock) g_registryLock = thrMutex_NewRecursive();
        thrMutex_UnlockGlobal();
    }
    return g_registryLock;
}

bool typeInRange(int type) {
    return type >= 0 && type < OFA_LOC_TYPE_COUNT;
}

bool methodInRange(int method) {
    return method >= 0 && method < OFA_LOC_METHOD_COUNT;
}

// Relies on the rows being zeroed when the table is made: an unused row holds 0, which cannot
// equal a type id of 1 or more. Before the first registration there is no table, and every type
// but 0 counts as unregistered.
bool registered(int type) {
    if (!typeInRange(type)) return false;
    if (type == 0) return true; // NoLocation counts as registered, with no methods
    return g_registry && g_registry[type].typeId == type;
}

// Checks neither index, so callers have to range-check type and method first. A missing table and
// an undefined method both give null.
Ofa_loc_func slot(int type, int method) {
    return g_registry ? g_registry[type].slots[method] : nullptr;
}

} // namespace

// The result points into the static catalogue, so it stays valid for the life of the process and
// must not be freed. An id out of range gives null.
extern "C" const Ofa_loc_method_info* ofa_loc_method_info(int method) {
    return methodInRange(method) ? &kMethods[method] : nullptr;
}

// Gives "?" for an id out of range, so the result can go straight into a message without a null
// test.
extern "C" const char* ofa_loc_type_name(int type) {
    return typeInRange(type) ? kTypeNames[type] : "?";
}

extern "C" const char* ofa_loc_call_name(int code) {
    return code >= 0 && code < OFA_PLM_CALL_COUNT ? kCallNames[code] : "?";
}

// ---- registration -------------------------------------------------------------------------------

extern "C" int ofa_loc_register_setup(int type) {
    // Type 0 closes the open registration. A successful open keeps the lock, so it has to be
    // paired with this call on the same thread; otherwise other threads stay blocked at their next
    // open.
    if (type == 0) {
        if (g_registering == 0) {
            dbg_err_crash("ofa_loc_register_setup", "closing unopened registry");
            return 0;
        }
        // Cleared while the lock is still held. If the unlock came first, another thread could
        // open its own type in between and have its mark wiped here.
        g_registering = 0;
        thrMutex_Unlock(registryLock());
        return 1;
    }
    if (type < 1 || type >= OFA_LOC_TYPE_COUNT) {
        dbg_err_crash("ofa_loc_register_setup", "invalid type index %d", type);
        return 0;
    }
    // Held beyond the return when the open succeeds, so the method registrations that follow
    // belong to one thread until the closing call.
    thrMutex_Lock(registryLock());
    if (!g_registry) {
        g_registry = static_cast<Row*>(memmgr_getmem(sizeof(Row) * OFA_LOC_TYPE_COUNT));
        // Row{} zeroes the type id and all the slots. Both the registered test and the
        // undefined-method test depend on this.
        for (int i = 0; i < OFA_LOC_TYPE_COUNT; ++i)
            g_registry[i] = Row{};
    }
    // A type is registered once per process. This path releases the lock itself, because a caller
    // that gets 0 has nothing to close.
    if (g_registry[type].typeId == type) {
        dbg_err_crash("ofa_loc_register_setup", "type %s (%d) already registered", kTypeNames[type], type);
        thrMutex_Unlock(registryLock());
        return 0;
    }
    // From here on the type counts as registered, although its slots are still empty and get
    // filled by the calls that follow.
    g_registry[type].typeId = type;
    g_registering = type;
    return 1;
}

extern "C" void ofa_loc_method_register(int type, int method, int code, Ofa_loc_func function) {
    if (!typeInRange(type) || !methodInRange(method)) {
        dbg_err_crash("ofa_loc_method_register", "invalid input");
        return;
    }
    // A nonzero type has to be the one that was opened, so a stray call cannot alter the row of
    // another type.
    if (type != g_registering) {
        dbg_err_crash("ofa_loc_method_register", "registry open for type %s, not type %s",
                      kTypeNames[g_registering], kTypeNames[type]);
        return;
    }
    // A pointer stored under a code that is not the method's would later be called with another
    // argument list: neither an unknown code nor a mismatched one is stored.
    if (code < 0 || code >= OFA_PLM_CALL_COUNT) {
        dbg_err_crash("ofa_loc_method_register", "unknown calling sequence code %d", code);
        return;
    }
    if (code != kMethods[method].code) {
        dbg_err_crash("ofa_loc_method_register", "%s should be %s, not %s", kMethods[method].name,
                      kCallNames[kMethods[method].code], kCallNames[code]);
        return;
    }
    // The last registration wins. A type can therefore inherit a whole row and then replace single
    // methods; a null function empties the slot.
    g_registry[type].slots[method] = function;
}

// Copies nothing despite its name: it is the check that the two inheriting functions below share.
// Mind the argument order, which is source then target here and target then source in those two.
extern "C" int ofa_loc_type_inherit_methods(int source, int target) {
    if (!typeInRange(source) || !typeInRange(target)) {
        dbg_err_crash("ofa_loc_type_inherit_methods", "args out of range");
        return 0;
    }
    // Target 0 needs its own test: with no registration open g_registering is also 0, and the
    // comparison alone would let it through.
    if (target != g_registering || target == 0) {
        dbg_err_crash("ofa_loc_type_inherit_methods", "not currently registering %s", kTypeNames[target]);
        return 0;
    }
    // Source 0 passes, since NoLocation counts as registered. For other types this fixes the order
    // of start-up: the source has to be opened before the type that inherits from it.
    if (!registered(source)) {
        dbg_err_crash("ofa_loc_type_inherit_methods", "can't inherit methods from as-yet-unregistered %s",
                      kTypeNames[source]);
        return 0;
    }
    return 1;
}

// Overwrites the whole target row, null slots included, so it has to come before the target's own
// registrations or they are lost. The pointers are copied once; methods the source gains or
// replaces later do not reach the target.
extern "C" int ofa_loc_type_inherit_all(int target, int source) {
    if (!ofa_loc_type_inherit_methods(source, target)) return 0;
    for (int m = 0; m < OFA_LOC_METHOD_COUNT; ++m)
        g_registry[target].slots[m] = slot(source, m);
    return 1;
}

// Returns 0 both when a check fails and when the source lacks the method. In the second case the
// target's slot has still been overwritten with null, so a method it had before is gone.
extern "C" int ofa_loc_type_inherit_method(int target, int source, int method) {
    if (!ofa_loc_type_inherit_methods(source, target)) return 0;
    if (!methodInRange(method)) {
        dbg_err_crash("ofa_loc_type_inherit_method", "no such method %d", method);
        return 0;
    }
    Ofa_loc_func fn = slot(source, method);
    g_registry[target].slots[method] = fn;
    return fn ? 1 : 0;
}

extern "C" int ofa_loc_type_registered(int type) {
    return registered(type) ? 1 : 0;
}

// ---- lookup and dispatch ------------------------------------------------------------------------

extern "C" int ofaloc_get_func_low(int method, int code, Ofa_loc_func* out, int type) {
    if (!methodInRange(method)) {
        dbg_err_crash("ofaloc_get_func_low", "no such method %d", method);
        return 0;
    }
    // The caller will cast the pointer according to this code. Refusing a mismatch here keeps a
    // handler from being called with the wrong argument list.
    if (code != kMethods[method].code) {
        dbg_err_crash("ofaloc_get_func_low", "tried to call %s with attrs %d", kMethods[method].name, code);
        return 0;
    }
    if (!typeInRange(type)) {
        dbg_err_crash("ofaloc_get_func_low", "unknown location type %d (out of range)", type);
        return 0;
    }
    // Type 0 is answered without a look at the table, since NoLocation has no methods.
    Ofa_loc_func fn = type == 0 ? nullptr : slot(type, method);
    // An undefined method is an ordinary answer, reported only at a high debug level. The output
    // is set to null for type 0 alone; for other types it keeps its old value, so callers have to
    // test the return value or start from null, as the claiming loop does.
    if (!fn) {
        if (type == 0) {
            if (out) *out = nullptr;
        } else if (dbg_level_active(9998)) {
            dbg_info_message("ofaloc_get_func_low", "calling undefined %s method for %s",
                             kMethods[method].name, kTypeNames[type]);
        }
        return 0;
    }
    if (out) *out = fn;
    return 1;
}

// The record pointer is both input and output. A delegated method may move it along the chain, and
// the caller has to go on with the record it gets back, since that one owns the stream. It is
// moved even if the lookup then finds no method, but left alone when the chain is broken.
extern "C" int ofaloc_get_func(int method, Ofa_file** file, int code, Ofa_loc_func* out) {
    if (!file || !ofa_valid(*file)) return 0;
    if (!methodInRange(method)) {
        dbg_err_crash("ofaloc_get_func", "no such method %d", method);
        return 0;
    }
    // A delegated method follows the substitute chain to the record that holds the stream.
    Ofa_file* f = *file;
    int depth = 0;
    // Delegation is decided per method. OfaReadFile is delegated and goes to the end of the chain,
    // while OfaCloseFile is not and stays with the record it was given.
    while ((f->flags & OFA_FLAG_SUBSTITUTE) && kMethods[method].delegated) {
        // In a substitute record the stream field holds the next file record, not a stream.
        auto* next = static_cast<Ofa_file*>(f->stream);
        // At most 16 steps are followed and a 17th gives 0, so a chain that loops back on itself
        // ends too.
        if (!ofa_valid(next) || ++depth > 16) return 0;
        f = next;
    }
    *file = f;
    // Uses the type of the record finally reached, which may differ from that of the record passed
    // in.
    return ofaloc_get_func_low(method, code, out, f->loc_type);
}

// In this and the wrappers below, the function type and the code have to name the same sequence:
// the code is what a lookup compares with the catalogue, the type is what the arguments are passed
// by.
extern "C" int ofaloc_call_F(Ofa_file* file, int method) {
    return ofaloc_call_seq<PLM_FN_F>(file, method, PLM_CALL_F);
}

extern "C" int ofaloc_call_FI(Ofa_file* file, int method, int32_t i) {
    return ofaloc_call_seq<PLM_FN_FI>(file, method, PLM_CALL_FI, i);
}

extern "C" int ofaloc_call_FF(Ofa_file* file, int method, Ofa_file* other) {
    return ofaloc_call_seq<PLM_FN_FF>(file, method, PLM_CALL_FF, other);
}

extern "C" int ofaloc_call_FIPP(Ofa_file* file, int method, int32_t i, void* p1, void* p2) {
    return ofaloc_call_seq<PLM_FN_FIPP>(file, method, PLM_CALL_FIPP, i, p1, p2);
}

// The FL forms go through the variant that adds the stream slot, so callers pass only the record
// and the remaining arguments.
extern "C" int ofaloc_call_FL(Ofa_file* file, int method) {
    return ofaloc_call_seq_l<PLM_FN_FL>(file, method, PLM_CALL_FL);
}

extern "C" int ofaloc_call_FLP(Ofa_file* file, int method, void* p) {
    return ofaloc_call_seq_l<PLM_FN_FLP>(file, method, PLM_CALL_FLP, p);
}

extern "C" int ofaloc_call_FLPII(Ofa_file* file, int method, void* p, int32_t i1, int32_t i2) {
    return ofaloc_call_seq_l<PLM_FN_FLPII>(file, method, PLM_CALL_FLPII, p, i1, i2);
}

extern "C" int ofaloc_call_FLPPI(Ofa_file* file, int method, void* p1, void* p2, int32_t i) {
    return ofaloc_call_seq_l<PLM_FN_FLPPI>(file, method, PLM_CALL_FLPPI, p1, p2, i);
}

extern "C" int ofaloc_call_FLPIII(Ofa_file* file, int method, void* p, int32_t i1, int32_t i2, int32_t i3) {
    return ofaloc_call_seq_l<PLM_FN_FLPIII>(file, method, PLM_CALL_FLPIII, p, i1, i2, i3);
}

extern "C" int ofaloc_call_FLPPPI(Ofa_file* file, int method, void* p1, void* p2, void* p3, int32_t i) {
    return ofaloc_call_seq_l<PLM_FN_FLPPPI>(file, method, PLM_CALL_FLPPPI, p1, p2, p3, i);
}

extern "C" int ofaloc_call_FLPPIPII(Ofa_file* file, int method, void* p1, void* p2, int32_t i1, void* p3,
                                    int32_t i2, int32_t i3) {
    return ofaloc_call_seq_l<PLM_FN_FLPPIPII>(file, method, PLM_CALL_FLPPIPII, p1, p2, i1, p3, i2, i3);
}

extern "C" int ofaloc_call_FP(Ofa_file* file, int method, void* p) {
    return ofaloc_call_seq<PLM_FN_FP>(file, method, PLM_CALL_FP, p);
}

// The capacity is 16 bits wide, matching the S of the code, and the length is returned through a
// 16-bit integer. Passing the address of an int would leave part of it unset.
extern "C" int ofaloc_call_FPPS(Ofa_file* file, int method, char* buffer, int16_t* length, int16_t capacity) {
    return ofaloc_call_seq<PLM_FN_FPPS>(file, method, PLM_CALL_FPPS, static_cast<void*>(buffer),
                                        static_cast<void*>(length), capacity);
}

// ---- claiming -----------------------------------------------------------------------------------

extern "C" int ofaloc_claim_location(Ofa_file* file, const char* text, void* arg, int type) {
    if (!ofa_valid(file)) return 11;
    // The first colon in the text, or null when there is none or no text. It is handed to the
    // claim methods as a pointer into the text, so they need not search again.
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    int previous = file->loc_type;
    // With -1 the registered types are asked from the highest id down to 1; otherwise the loop
    // runs once, for the given type.
    int first = type == -1 ? OFA_LOC_TYPE_COUNT - 1 : type;
    int last = type == -1 ? 1 : type;
    // The result when no type in the range is registered and so nobody was asked.
    int answer = 2;
    for (int t = first; t >= last; --t) {
        if (!registered(t)) continue;
        // Set before the call, so the claim method sees the record with its own type. The type
        // stays on the record when the claim succeeds.
        file->loc_type = t;
        Ofa_loc_func fn = nullptr;
        // A type without a claim method counts as a refusal with -1, and the search goes on.
        answer = ofaloc_get_func_low(OfaClaimLocation, PLM_CALL_FPPP, &fn, t) && fn
                     ? reinterpret_cast<PLM_FN_FPPP>(fn)(file, const_cast<char*>(text),
                                                         const_cast<char*>(colon), arg)
                     : -1;
        if (answer == 0) return 0;
    }
    // Nobody claimed the text, so the record gets its old type back. The answer is that of the
    // last type asked: if type 4 answers 3 and then type 1 answers 2, the caller gets 2.
    file->loc_type = previous;
    return answer;
}

// ---- queries ------------------------------------------------------------------------------------

extern "C" int ofaloc_supports_method(Ofa_file* file, int method) {
    if (!ofa_valid(file)) return 0;
    // Tested first because the slot lookup below indexes the table with this type unchecked.
    if (!typeInRange(file->loc_type)) {
        dbg_err_crash("ofaloc_supports_method", "unknown location type %d (out of range)", file->loc_type);
        return 0;
    }
    // A filled slot is necessary but not sufficient. The type is then asked through its own
    // OfaLocSupportsMethod, with the method id as argument, and that answer is returned.
    if (!methodInRange(method) || !slot(file->loc_type, method) || file->loc_type == 0) return 0;
    return ofaloc_call_FI(file, OfaLocSupportsMethod, method);
}

namespace {

// The buffer has to hold OFA_MAX_NAME bytes, the capacity announced to the method. It is emptied
// and the type stored before the call, so both are set even if the method fails. The length the
// method reports is dropped, as callers get a terminated string.
int locationText(Ofa_file* file, int method, char* buffer, int* type) {
    if (!ofa_valid(file) || !buffer) return 11;
    buffer[0] = '\0';
    if (type) *type = file->loc_type;
    int16_t length = 0;
    return ofaloc_call_FPPS(file, method, buffer, &length, OFA_MAX_NAME);
}

// Accepts component numbers 0 to 2 and turns everything else into -1, so an answer of 5 comes out
// as -1.
int indexAnswer(Ofa_file* file, int method) {
    int answer = ofaloc_call_F(file, method);
    return answer >= 0 && answer <= 2 ? answer : -1;
}

// Copies component i (at most 31 characters) into the buffer: 0, 1 when longer.
int smallComponent(Ofa_file* file, int method, char* buffer) {
    if (!ofa_valid(file) || !buffer) return 11;
    buffer[0] = '\0';
    int i = ofaloc_call_F(file, method);
    // The range is wider here than for the index queries: 0 to 5 are accepted. Anything else gives
    // 2 and leaves the buffer empty.
    if (i < 0 || i > 5) return 2;
    // The 32 counts the terminator, so callers have to supply at least 32 bytes.
    return ofa_copy_span(file, i, buffer, 32);
}

} // namespace

extern "C" int ofaloc_get_location_string(Ofa_file* file, char* buffer, int* type) {
    return locationText(file, OfaGetLocationString, buffer, type);
}

extern "C" int ofaloc_get_neutral_location(Ofa_file* file, char* buffer, int* type) {
    return locationText(file, OfaGetNeutralLocation, buffer, type);
}

// Each output may be null, and its method is then not called. For an invalid record the outputs
// given are all set to -1.
extern "C" void ofa_get_location_indices(Ofa_file* file, int* host, int* device, int* path) {
    bool valid = ofa_valid(file);
    if (path) *path = valid ? indexAnswer(file, OfaPathIdx) : -1;
    if (host) *host = valid ? indexAnswer(file, OfaHostIdx) : -1;
    if (device) *device = valid ? indexAnswer(file, OfaDeviceIdx) : -1;
}

extern "C" int ofa_get_host(Ofa_file* file, char* buffer) {
    return smallComponent(file, OfaHostIdx, buffer);
}

extern "C" int ofa_get_device(Ofa_file* file, char* buffer) {
    return smallComponent(file, OfaDeviceIdx, buffer);
}

extern "C" int ofaloc_uses_inst_index(Ofa_file* file) {
    return ofa_valid(file) ? ofaloc_call_F(file, OfaLocUsesInstIndex) : -1;
}

extern "C" int ofaloc_case_sensitive(Ofa_file* file) {
    return ofa_valid(file) ? ofaloc_call_F(file, OfaCaseSensitiveLoc) : -1;
}

// An invalid record answers 0 here, not -1 as in the two queries above, so the result can be used
// as a plain condition.
extern "C" int ofa_is_remote_mounted(Ofa_file* file) {
    return ofa_valid(file) ? ofaloc_call_F(file, OfaIsRemoteMounted) : 0;
}

namespace {

// A versioning bit, with the answer for a type that cannot tell.
int versioningBit(Ofa_file* file, int bit, int whenUnknown) {
    // An invalid record gives 0 even where the answer for an unknown type is 1.
    if (!ofa_valid(file)) return 0;
    int answer = ofaloc_call_F(file, OfaLocGetVersioning);
    // Has to come before the mask: -1 has all its bits set and would otherwise answer 1 for any
    // bit.
    if (answer == -1) return whenUnknown;
    // An answer of 6, for example, gives 1 for bits 0x2 and 0x4 and 0 for bit 0x1.
    return (answer & bit) ? 1 : 0;
}

} // namespace

extern "C" int ofaloc_retries_unversioned(Ofa_file* file) {
    return versioningBit(file, 0x2, 1);
}

extern "C" int ofaloc_versioning_bit1(Ofa_file* file) {
    return versioningBit(file, 0x1, 1);
}

// A type that cannot tell counts as 0 here, while the two queries above take it as 1.
extern "C" int ofaloc_versioning_bit4(Ofa_file* file) {
    return versioningBit(file, 0x4, 0);
}

extern "C" int ofaloc_ugc_tag_control(Ofa_file* file, const wchar_t* tag, int value) {
    if (!ofa_valid(file)) return 0;
    int answer = ofaloc_call_seq<PLM_FN_FIP>(file, OfaLocUGCTagControl, PLM_CALL_FIP, int32_t(value),
                                             const_cast<void*>(static_cast<const void*>(tag)));
    // Only these three answers are passed on. -1 quietly becomes 0, and other values are reported
    // first and then become 0 as well.
    if (answer == 0 || answer == 64 || answer == 128) return answer;
    if (answer != -1) dbg_err_crash("ofaloc_ugc_tag_control", "invalid result %d", answer);
    return 0;
}

extern "C" int ofaloc_put_ugc_tag_hints(Ofa_file* file, int n, const wchar_t** tags) {
    if (!ofa_valid(file)) return 11;
    if (n < 0 || !tags) return 9;
    if (dbg_level_active(2000)) {
        dbg_printf("Asking for %d tags\n", n);
        for (int i = 0; i < n; ++i)
            dbg_printf("Asking for %ls\n", tags[i] ? tags[i] : L"");
    }
    // The tags are only a hint, so the method's answer is ignored and the function returns 0 once
    // its arguments are accepted.
    ofaloc_call_seq<PLM_FN_FIP>(file, OfaLocUgcTagHint, PLM_CALL_FIP, int32_t(n), static_cast<void*>(tags));
    return 0;
}

extern "C" int ofaloc_takes_ugc_tag_hints(Ofa_file* file) {
    return ofaloc_supports_method(file, OfaLocUgcTagHint);
}

// A nonzero want argument is a demand and zero means indifferent. For "hkcs:" want_hk gives 1 and
// want_workspace gives 0; for "fkws:" it is the other way round; "hkws:" meets both.
extern "C" int ofaloc_workspace_kind(Ofa_file* file, int want_workspace, int want_hk) {
    if (!ofa_valid(file) || file->loc_type != UniFilesystem) return 0;
    char text[OFA_MAX_NAME];
    if (ofaloc_get_location_string(file, text, nullptr) != 0) return 0;
    struct Prefix {
        const char* text;
        bool workspace, hk;
    };
    static const Prefix kPrefixes[] = {
        {"hkws:", true, true}, {"hkcs:", false, true}, {"fkws:", true, false}, {"fkpub:", false, false}};
    for (const Prefix& p : kPrefixes) {
        // The location string has to begin with the prefix, colon included, in the same case.
        if (std::strncmp(text, p.text, std::strlen(p.text)) != 0) continue;
        return (!want_workspace || p.workspace) && (!want_hk || p.hk) ? 1 : 0;
    }
    return 0;
}

// Makes no demands, so all four prefixes count, including the two whose workspace flag is false.
extern "C" int ofaloc_is_workspace_location(Ofa_file* file) {
    return ofaloc_workspace_kind(file, 0, 0);
}

// ---- access -------------------------------------------------------------------------------------

extern "C" int ofa_access_low(Ofa_file* file, int mode, int fold) {
    if (!ofa_valid(file)) return 0;
    // The flag overrides the caller's wish: such a record is checked without folding whatever was
    // passed.
    if (file->flags & OFA_FLAG_LISTED_CASE) fold = 0;
    return ofaloc_call_seq<PLM_FN_FII>(file, OfaAccess, PLM_CALL_FII, int32_t(mode), int32_t(fold));
}

extern "C" int ofa_access(Ofa_file* file, int mode) {
    // Checked here as well as in the function called, because ofa_fold_of is given the record
    // before that second check runs.
    if (!ofa_valid(file)) return 0;
    return ofa_access_low(file, mode, ofa_fold_of(file));
}
