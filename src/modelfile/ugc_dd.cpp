// Data-dictionary tables: field memory, array lengths and allocation, defaults, entry lookup, the
// XML table registry and the host's XML navigation, the binary array writer and the
// value-modification hook.
#include "vbase/modelfile/ugc_dd.h"

#include "modelfile/ugc_dd_internal.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host.h"
#include "modelfile/ugc_utf16.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/thrlib.h"
#include "vbase/toolkit/wstostr.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

// The scratch block is 260 bytes larger than the text limit and is zeroed before use, so a copied
// text just under the limit still has a terminator after it.
constexpr int kModScratch = 4356;
constexpr int kModStringLimit = 4096;
constexpr int kDebugTables = 2000;

std::atomic<int> g_readStamp{0};
std::atomic<int> g_writeStamp{0};

// Reads an integer length field.
bool lengthValue(const DD_TABLE* lf, const void* p, int64_t* out) {
    // The wider types are copied with memcpy, which works at whatever alignment the field has. A
    // type outside these six gives false and leaves the output untouched.
    switch (ugc_dd_code(lf)) {
    case UGC_TYPE_INT: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        *out = v;
        return true;
    }
    case UGC_TYPE_UINT: {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        *out = v;
        return true;
    }
    // The explicit signed read turns the byte 0xFF into -1 on every platform, where the unsigned
    // case below yields 255.
    case UGC_TYPE_CHAR:
        *out = *static_cast<const signed char*>(p);
        return true;
    case UGC_TYPE_UCHAR:
        *out = *static_cast<const unsigned char*>(p);
        return true;
    case UGC_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        *out = v;
        return true;
    }
    case UGC_TYPE_USHORT: {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        *out = v;
        return true;
    }
    default:
        return false;
    }
}

// The length of an array lives in a sibling field, named by its index in the parent's field list.
// An index outside that list gives null, which callers treat as having no length field.
DD_TABLE* lengthField(DD_TABLE* parent, DD_TABLE* e) {
    if (!parent || !parent->fields || e->length_field < 0 || e->length_field >= parent->field_count)
        return nullptr;
    return &parent->fields[e->length_field];
}

// The size of one element that an outside-held array allocates.
int64_t allocElementSize(const DD_TABLE* e) {
    const int64_t base = (e->type & UGC_DD_POINTER) ? static_cast<int64_t>(sizeof(void*))
                         : ugc_dd_code(e) == 0      ? e->size
                                                    : ugc22_type_size(ugc_dd_code(e));
    // An inline text element takes its full capacity: with dimensions {10, 32} one element is 32
    // units long.
    if (ugc_dd_is_text(e) && !(e->type & UGC_DD_POINTER)) return base * std::max(ugc_dd_text_capacity(e), 1);
    // For the xar kinds one allocated element is a whole row over the second and third dimensions.
    // A 4-byte type with dimensions {8, 3, 2} has rows of 4 * 3 * 2 = 24 bytes.
    const int64_t d1 = e->dims[1] > 0 ? e->dims[1] : 1;
    const int64_t d2 = e->dims[2] > 0 ? e->dims[2] : 1;
    return (e->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS)) ? base * d1 * d2 : base;
}

// --- XML navigation of the host -----------------------------------------------------------------

using VisitCallback = int (*)(const char* value, int index, void* closure);
using VisitFn = int (*)(ugc_file*, VisitCallback, void*, int);
using AttrFn = int (*)(ugc_file*, char*);

// Carries what visitElement needs to find and convert an element through the untyped closure
// argument of the host's visitor. It lives on the stack of ugc_xml_read_array for the duration of
// the visit.
struct XmlArray {
    ugc_file* f;
    DD_TABLE* entry;
    void* structure;
};

// A null value, or an index for which ugc_dd_element finds no address, is skipped and the element
// keeps what it had. The return value is 0 in either case.
int visitElement(const char* value, int index, void* closure) {
    auto* x = static_cast<XmlArray*>(closure);
    void* at = ugc_dd_element(x->structure, x->entry, x->f, index);
    if (!at || !value) return 0;
    ugc_text_to_value(x->f, value, static_cast<int>(x->entry->type), at, ugc_dd_text_capacity(x->entry));
    return 0;
}

// The names are fixed and the entries are filled in by xml_ddt_register_entry. Row order matters,
// because ugc_xml_ddt_registered hands out the row index and begins its search at row 1.
ugc_xml_ddt_row g_registry[] = {
    {"test_entry", 0, nullptr},     {"OrvXMLInfo", 0, nullptr},         {"BomXMLConfig", 0, nullptr},
    {"XmlServersInfo", 1, nullptr}, {"XmlIntegReport", 0, nullptr},     {"XmlFavoritesInfo", 1, nullptr},
    {"XmlHistoryInfo", 1, nullptr}, {"XmlZipManifestInfo", 1, nullptr}, {"XmlExtCompInterfaces", 1, nullptr},
};
constexpr int kRegistryRows = sizeof g_registry / sizeof g_registry[0];

// Copies an element of a pointer array or a scalar value through the hook's scratch block.
size_t valueLength(int code, const void* value) {
    // Text lengths are in units without the terminator, so a wide length must be doubled to get
    // bytes. The other types give their size in bytes.
    if (code == UGC_TYPE_STRING) return std::strlen(static_cast<const char*>(value));
    if (code == UGC_TYPE_WSTRING) return ugc_u16len(static_cast<const char16_t*>(value));
    return static_cast<size_t>(ugc22_type_size(code));
}

// Writes a text of at most n bytes as a UGC22C string (the escape rule for its first byte).
void putBoundedString(unsigned char*& out, const char* s, size_t n) {
    // An inline text may fill its field with no terminator, so the scan is bounded by n. The
    // output can take n + 2 bytes, for the escape and the closing zero, which the caller must have
    // reserved.
    n = strnlen(s, n);
    // A first byte at or above UGC22_DECLARATOR would otherwise read back as a marker instead of
    // text.
    if (n > 0 && static_cast<unsigned char>(s[0]) >= UGC22_DECLARATOR) *out++ = UGC22_ESCAPE;
    std::memcpy(out, s, n);
    out += n;
    *out++ = 0;
}

} // namespace

// --- internal helpers ---------------------------------------------------------------------------

int ugc_read_stamp() {
    return g_readStamp.load();
}
int ugc_write_stamp() {
    return g_writeStamp.load();
}
int ugc_next_read_stamp() {
    return ++g_readStamp;
}
int ugc_next_write_stamp() {
    // The increment is atomic on both paths. Taking the global mutex as well means that, with
    // threads enabled, the stamp cannot be advanced by another thread while a thread holds that
    // mutex.
    if (thrThread_IsEnabled()) {
        thrMutex_LockGlobal();
        const int s = ++g_writeStamp;
        thrMutex_UnlockGlobal();
        return s;
    }
    return ++g_writeStamp;
}

DD_TABLE* ugc_dd_resolve(DD_TABLE* entry) {
    // An indirect entry names the entry to use in its fields position; a chain of them is followed a
    // bounded number of times.
    for (int i = 0; entry && (entry->type & UGC_DD_INDIRECT) && entry->fields && i < 16; ++i)
        entry = entry->fields;
    // The result can still be indirect if the chain is longer than 16 steps or ends in an entry
    // without fields. A null entry comes back as null.
    return entry;
}

// The capacity of an inline text is its last dimension before the first zero, so {5, 80} gives 80.
// Text held by pointer has no fixed capacity and gives 0, as do the other types.
int ugc_dd_text_capacity(const DD_TABLE* e) {
    if (!ugc_dd_is_text(e) || (e->type & UGC_DD_POINTER)) return 0;
    int last = 0;
    for (int i = 0; i < 4 && e->dims[i] != 0; ++i)
        last = e->dims[i];
    return std::max(last, 0);
}

// Gives the array shape as seen in whole elements. Inline text with {5, 80} yields one dimension,
// 5, and a lone {80} yields none, since that is a single text and not an array.
int ugc_dd_element_dims(const DD_TABLE* e, int32_t* dims) {
    int n = 0;
    for (int i = 0; i < 4 && e->dims[i] != 0; ++i)
        dims[n++] = e->dims[i];
    if (ugc_dd_text_capacity(e) > 0 && n > 0) --n; // the last dimension is the text's capacity
    for (int i = n; i < 4; ++i)
        dims[i] = 0;
    return n;
}

// Differs from ugc_dd_element_size for inline text only: here the result covers the whole text,
// there a single character unit.
int64_t ugc_dd_element_bytes(const DD_TABLE* e) {
    const int cap = ugc_dd_text_capacity(e);
    return cap > 0 ? static_cast<int64_t>(cap) * ugc22_type_size(ugc_dd_code(e)) : ugc_dd_element_size(e);
}

// Finds the i-th whole element, following the stored pointer for arrays held outside the
// structure. Only the xar kinds check i against an upper bound; for the others the caller must
// keep it below the array's count.
void* ugc_dd_element(void* structure, DD_TABLE* e, ugc_file* f, int64_t i) {
    void* storage = ugc_dd_field_storage(structure, e, f);
    if (!storage || i < 0) return nullptr;
    auto* base = static_cast<unsigned char*>(storage);
    if (e->type & UGC_DD_OUTSIDE_KINDS) {
        base = static_cast<unsigned char*>(ugc_dd_get_pointer(storage));
        if (!base) return nullptr;
        if (e->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS)) {
            const int64_t rowBytes = allocElementSize(e);
            // The index runs over single elements, while xar_count counts rows. With 24-byte rows
            // of 4-byte elements there are 6 per row, so 3 rows accept index 17 and refuse 18, as
            // 18 / 6 = 3.
            const int64_t perRow = rowBytes / std::max<int64_t>(ugc_dd_element_bytes(e), 1);
            if (perRow <= 0 || i / perRow >= xar_count(&base)) return nullptr;
        }
    }
    return base + i * ugc_dd_element_bytes(e);
}

// Counts the elements that exist now, in the same unit ugc_dd_element indexes by. The source
// depends on the kind: the live row count for a xar, the dimensions for a fixed array, and
// otherwise the length field or the declared capacity.
int64_t ugc_dd_current_count(ugc_file* f, DD_TABLE* parent, DD_TABLE* e, void* structure) {
    void* storage = ugc_dd_field_storage(structure, e, f);
    if (!storage) return 0;
    if (e->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS)) {
        void* a = ugc_dd_get_pointer(storage);
        if (!a) return 0;
        const int64_t perRow = allocElementSize(e) / std::max<int64_t>(ugc_dd_element_bytes(e), 1);
        return static_cast<int64_t>(xar_count(&a)) * perRow;
    }
    int32_t shape[4] = {};
    if (e->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) {
        const int n = ugc_dd_element_dims(e, shape);
        if (n == 0) return 0;
        int64_t product = 1;
        for (int i = 0; i < n; ++i)
            product *= std::max(shape[i], 0);
        // The dimensions describe the array a pointer would lead to, so with a null pointer there
        // is nothing to count.
        if ((e->type & UGC_DD_PTR_FIXED) && !ugc_dd_get_pointer(storage)) return 0;
        return product;
    }
    const int64_t length = ugc_get_virtual_length(f, parent, e, structure);
    if (length < 0) return 0;
    if (e->type & UGC_DD_PTR_CAPACITY) {
        // The capacity kind keeps its used length in the length field when it has one.
        int64_t used = 0;
        DD_TABLE* lf = lengthField(parent, e);
        // The stored count is held within the capacity: with room for 10, a stored 12 counts as 10
        // and a stored -1 as 0.
        if (lf && lengthValue(lf, ugc_dd_field_storage(structure, lf, f), &used))
            return std::clamp<int64_t>(used, 0, length);
    }
    if ((e->type & (UGC_DD_PTR_LENGTH | UGC_DD_PTR_CAPACITY)) && !ugc_dd_get_pointer(storage)) return 0;
    return length;
}

// A size of zero or less and one above kUgcMaxArrayBytes both give null, so a caller for which
// empty is valid must handle that before calling. Without a context the request goes to a null
// pool.
void* ugc_dd_alloc(ugc_file* f, int64_t n) {
    if (n <= 0 || n > kUgcMaxArrayBytes) return nullptr;
    return memmgr_getmem_internal(f ? f->pool : nullptr, static_cast<size_t>(n), 1);
}

void* ugc_dd_alloc_struct(ugc_file* f, DD_TABLE* entry) {
    // The minimum of 1 keeps an entry of size 0 from being refused by ugc_dd_alloc, where null
    // would look like a failed allocation.
    const int64_t size = std::max<int64_t>(entry->size, 1);
    if (entry->allocator) {
        void* p = entry->allocator(static_cast<size_t>(size), entry, f);
        // Memory from an entry's own allocator is cleared here, so the allocator need not do it.
        if (p) std::memset(p, 0, static_cast<size_t>(size));
        return p;
    }
    return ugc_dd_alloc(f, size);
}

// The entry's address function takes precedence over memory passed in. A table held by pointer
// uses the caller's block or a new one and records its address in memory, even when the allocation
// failed and that address is null.
void* ugc_dd_top_memory(ugc_file* f, DD_TABLE* table, void* memory, void* caller_memory) {
    if (table->address_fn) return table->address_fn(table, f);
    if (!(table->type & UGC_DD_POINTER)) return memory;
    void* m = caller_memory ? caller_memory : ugc_dd_alloc_struct(f, table);
    if (memory) ugc_dd_set_pointer(memory, m);
    return m;
}

// Applies the defaults once per read stamp and keeps the result as an image, so later structures
// of the same table need only a copy. A new read stamp makes the image stale, and it is then
// rebuilt in the same block.
void ugc_dd_defaults(ugc_file* f, DD_TABLE* table, void* structure) {
    if (!table || !structure || table->size <= 0) return;
    const int stamp = ugc_read_stamp();
    const auto size = static_cast<size_t>(table->size);
    if (table->default_image && table->image_stamp == stamp) {
        std::memcpy(structure, table->default_image, size);
        return;
    }
    int allocated = 0;
    ugc_apply_defaults(f, table, structure, &allocated);
    if (allocated) return; // memory of its own: no image to share
    if (!table->default_image) table->default_image = memmgr_getmem_internal(f ? f->pool : nullptr, size, 1);
    if (table->default_image) {
        // The image covers the whole structure, including fields without a default text. What
        // those held on entry therefore carries over to later structures under the same stamp.
        std::memcpy(table->default_image, structure, size);
        table->image_stamp = stamp;
    }
}

void ugc_dd_prepare_entry(ugc_file* f, DD_TABLE* entry) {
    if (!entry->prepare) return;
    if (entry->type & UGC_DD_PREPARE_ONCE) {
        // Both stamps only count up, so starting a read or a write changes the sum: read 3 and
        // write 2 give 5, and the next write gives 6.
        const int sum = ugc_read_stamp() + ugc_write_stamp();
        if (entry->prepare_stamp == sum) return;
        // The stamp is stored before the callback runs, so a nested request for the same entry
        // from inside it returns at once instead of recursing.
        entry->prepare_stamp = sum;
    }
    entry->prepare(entry, f);
}

extern "C" {

// The pointer flag is tested first, since a pointer field takes pointer size whatever it points
// to. Type code 0 has no fixed size and uses the entry's own. For inline text the result is one
// character unit.
int ugc_dd_element_size(const DD_TABLE* entry) {
    if (!entry) return 0;
    if (entry->type & UGC_DD_POINTER) return static_cast<int>(sizeof(void*));
    if (ugc_dd_code(entry) == 0) return entry->size;
    return ugc22_type_size(ugc_dd_code(entry));
}

// Multiplies the raw dimensions, text capacity included, so inline text {5, 80} gives 400 here but
// 5 through ugc_dd_element_dims. An entry without dimensions gives 0, not 1.
int64_t ugc_dd_element_count(const DD_TABLE* entry) {
    if (!entry || entry->dims[0] == 0) return 0;
    int64_t product = 1;
    for (int i = 0; i < 4 && entry->dims[i] != 0; ++i)
        product *= entry->dims[i];
    return product;
}

// An address function or an absolute address does not depend on the structure, so both are tried
// before the null test and work without one. Other fields lie at their offset inside the
// structure.
void* ugc_dd_field_storage(void* structure, DD_TABLE* entry, ugc_file* context) {
    if (!entry) return nullptr;
    if (entry->address_fn) return entry->address_fn(entry, context);
    if (entry->type & UGC_DD_ABSOLUTE) return entry->address;
    if (!structure) return nullptr;
    return static_cast<unsigned char*>(structure) + entry->offset;
}

void* ugc_dd_field_address(void* structure, DD_TABLE* entry, ugc_file* context, int64_t index,
                           const int32_t* indexes, int index_count) {
    void* storage = ugc_dd_field_storage(structure, entry, context);
    if (!storage) return nullptr;
    // For inline text this is one character unit, so the index counts characters here, whereas
    // ugc_dd_element counts whole texts.
    const int64_t size = ugc_dd_element_size(entry);
    if (indexes && index_count > 0) {
        // The first index selects a row and is checked against the live row count; the rest are
        // linearised over the remaining dimensions. With 24-byte rows, first index 2 starts at
        // byte 48.
        if ((entry->type & UGC_DD_XAR_ROWS) && index_count > 1) {
            void* rows = ugc_dd_get_pointer(storage);
            if (!rows || indexes[0] < 0 || indexes[0] >= xar_count(&rows)) return nullptr;
            const int64_t rest = ugc_linear_index(entry->dims + 1, indexes + 1, index_count - 1);
            return static_cast<unsigned char*>(rows) + indexes[0] * allocElementSize(entry) + size * rest;
        }
        index = ugc_linear_index(entry->dims, indexes, index_count);
    }
    if (!(entry->type & UGC_DD_OUTSIDE_KINDS)) return static_cast<unsigned char*>(storage) + size * index;
    // For arrays held outside the structure, index -1 asks for the pointer field itself instead of
    // an element behind it.
    if (index == -1) return storage;
    void* p = ugc_dd_get_pointer(storage);
    return p ? static_cast<unsigned char*>(p) + size * index : nullptr;
}

// Returns 1 on success and 0 on failure. The pointer field is overwritten without freeing what it
// held, so an earlier block remains the caller's concern. A negative count stores null and counts
// as success.
int ugc_dd_alloc_array(ugc_file* context, DD_TABLE* entry, int64_t count, void* structure) {
    ugc_file* f = ugc_valid(context);
    void* storage = ugc_dd_field_storage(structure, entry, f);
    if (!storage) return 0;
    if (count < 0) {
        ugc_dd_set_pointer(storage, nullptr);
        return 1;
    }
    const int64_t element = std::max<int64_t>(allocElementSize(entry), 1);
    if (entry->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS)) {
        const int64_t perRow = element / std::max<int64_t>(ugc_dd_element_bytes(entry), 1);
        // A partly filled last row still needs a whole one: 13 elements at 6 per row give (13 + 5)
        // / 6 = 3 rows. The plain xar kind takes the count as its number of rows.
        const int64_t rows =
            (entry->type & UGC_DD_XAR_ROWS) && perRow > 1 ? (count + perRow - 1) / perRow : count;
        if (element > INT32_MAX || rows > xar_max_count(static_cast<int>(element))) return 0;
        // For the plain xar kind the first dimension serves as the growth step, with 4 when it is
        // not positive, and the step is capped at 120 below.
        const int growth = (entry->type & UGC_DD_XAR) && entry->dims[0] > 0 ? entry->dims[0] : 4;
        ugc_dd_set_pointer(storage, xar_alloc_set(f ? f->pool : nullptr, static_cast<int>(rows),
                                                  static_cast<int>(element), std::min(growth, 120)));
        return 1;
    }
    // Dividing the limit instead of multiplying the count keeps a huge count from overflowing
    // before it is compared. On this failure, and on a failed allocation, the pointer field keeps
    // its old value.
    if (count > kUgcMaxArrayBytes / element) return 0;
    void* block = count > 0 ? ugc_dd_alloc(f, count * element) : nullptr;
    if (count > 0 && !block) return 0;
    ugc_dd_set_pointer(storage, block);
    return 1;
}

void ugc_dd_free_wstrings(void* source, DD_TABLE* table, void* copy) {
    if (!table || !copy) return;
    for (int i = 0; i < table->field_count; ++i) {
        DD_TABLE* e = &table->fields[i];
        // Only single wide strings held by pointer are released; arrays of them and other pointer
        // fields are passed over.
        if (ugc_dd_code(e) != UGC_TYPE_WSTRING || !(e->type & UGC_DD_POINTER) ||
            (e->type & UGC_DD_ARRAY_KINDS))
            continue;
        void* mine = ugc_dd_get_pointer(static_cast<unsigned char*>(copy) + e->offset);
        void* theirs = source ? ugc_dd_get_pointer(static_cast<unsigned char*>(source) + e->offset) : nullptr;
        // A pointer equal to the source's is shared with it, and freeing it would leave the source
        // dangling. Without a source, each non-null string handled here is treated as the copy's
        // own.
        if (mine && mine != theirs) memmgr_freemem(mine);
    }
    // The structure goes last because the string pointers are read from it.
    memmgr_freemem(copy);
}

// The search starts after the entry last found for this context and wraps round, so names asked
// for in table order match on the first comparison. With 10 fields and a last hit at 4 it tries 5
// to 9, then 0 to 4. Where a name occurs twice, repeated calls therefore alternate between the
// two.
DD_TABLE* ugc_find_dd_entry(DD_TABLE* table, const char* name, ugc_file* context) {
    if (!table || !name || !table->fields || table->field_count <= 0) return nullptr;
    ugc_file* f = ugc_valid(context);
    if (context && !f) dbg_err_crash("ugc_find_dd_entry", "invalid input");
    int start = 0;
    if (f) {
        // This name drops the remembered position, so its search begins at the first field and
        // finds the earliest match.
        if (std::strcmp(name, "merged_srfs") == 0) {
            if (dbg_level_active(kDebugTables))
                dbg_info_message("ugc_find_dd_entry", "reset for merged_srfs");
            f->lastTable = nullptr;
        }
        if (f->lastTable == table && f->lastIndex >= 0) start = (f->lastIndex + 1) % table->field_count;
    }
    for (int k = 0; k < table->field_count; ++k) {
        const int i = (start + k) % table->field_count;
        const DD_TABLE& e = table->fields[i];
        if (e.name && std::strcmp(e.name, name) == 0) {
            if (f) {
                f->lastTable = table;
                f->lastIndex = i;
            }
            return &table->fields[i];
        }
    }
    return nullptr;
}

int64_t ugc_get_virtual_length(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure) {
    static const char* const kName = "ugc_get_virtual_length";
    if (!entry) return -1;
    ugc_file* f = ugc_valid(context);
    // Only the first dimension is returned for these kinds, so a fixed {3, 4} gives 3 here and 12
    // from ugc_get_effective_length.
    if (entry->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED | UGC_DD_PTR_CAPACITY)) return entry->dims[0];
    if (!(entry->type & (UGC_DD_PTR_LENGTH | UGC_DD_INLINE_LENGTH))) {
        dbg_err_crash(kName, "Called with wrong array type.");
        return -1;
    }
    DD_TABLE* lf = lengthField(parent, entry);
    int64_t v = 0;
    if (!lf || !lengthValue(lf, ugc_dd_field_storage(structure, lf, f), &v)) {
        dbg_err_crash(kName, "DD_TABLE has illegal array index.");
        return -1;
    }
    return v;
}

// Returns the total element count and fills the shape with it. The shape is cleared before the
// checks, so a caller that gets -1 sees zeros and not old values.
int64_t ugc_get_effective_length(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure,
                                 int32_t* shape) {
    static const char* const kName = "ugc_get_effective_length";
    int32_t local[4];
    if (!shape) shape = local;
    for (int i = 0; i < 4; ++i)
        shape[i] = 0;
    if (!entry) return -1;
    if (!(entry->type & UGC_DD_ARRAY_KINDS) || (entry->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS))) {
        dbg_err_crash(kName, "Called with non-array type.");
    }
    if (entry->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) {
        int64_t product = 1;
        int n = 0;
        for (; n < 4 && entry->dims[n] != 0; ++n) {
            shape[n] = entry->dims[n];
            product *= entry->dims[n];
        }
        return n ? product : 0;
    }
    DD_TABLE* lf = lengthField(parent, entry);
    int64_t v = 0;
    if (!lf || !lengthValue(lf, ugc_dd_field_storage(structure, lf, ugc_valid(context)), &v)) {
        dbg_err_crash(kName, "DD_TABLE has illegal array index.");
        return -1;
    }
    // The shape holds 32-bit values while the return value keeps the full length: an unsigned
    // length of 3000000000 is returned as it is but appears in the shape as 2147483647.
    shape[0] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return v;
}

int ugc_upd_arrl_dd(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure, int64_t length) {
    DD_TABLE* lf = entry ? lengthField(parent, entry) : nullptr;
    void* p = lf ? ugc_dd_field_storage(structure, lf, ugc_valid(context)) : nullptr;
    const int code = lf ? ugc_dd_code(lf) : -1;
    if (!p || (code != 1 && code != 9 && code != 4 && code != 7 && code != 5 && code != 8)) {
        dbg_err_crash("ugc_upd_arrl_dd", "DD_TABLE has illegal array index.");
        return 0;
    }
    // The code decides how many low bytes are stored, four, two or one, so a length too large for
    // the field is cut: 300 in a one-byte field becomes 44. Signed fields receive the same bits,
    // so -1 reads back as -1.
    if (code == 1 || code == 9) {
        const auto v = static_cast<uint32_t>(length);
        std::memcpy(p, &v, sizeof v);
    } else if (code == 5 || code == 8) {
        const auto v = static_cast<uint16_t>(length);
        std::memcpy(p, &v, sizeof v);
    } else {
        *static_cast<unsigned char*>(p) = static_cast<unsigned char>(length);
    }
    return 1;
}

// Writes default texts into the fields that have one, skipping arrays held outside the structure
// and inline structures. The allocated flag reports that some field now owns memory, which tells
// ugc_dd_defaults not to share the result by a byte copy.
void ugc_apply_defaults(ugc_file* context, DD_TABLE* table, void* structure, int* allocated) {
    if (allocated) *allocated = 0;
    if (!table || !structure) return;
    ugc_file* f = ugc_valid(context);
    for (int i = 0; i < table->field_count; ++i) {
        DD_TABLE* e = &table->fields[i];
        if (!e->default_text || (e->type & UGC_DD_OUTSIDE_KINDS)) continue;
        const int code = ugc_dd_code(e);
        if (code == 0 && !(e->type & UGC_DD_POINTER)) continue;
        int64_t count = 1;
        if (e->type & UGC_DD_FIXED) {
            for (int k = 0; k < 4; ++k)
                count *= e->dims[k];
            if (ugc_dd_text_capacity(e) > 0 && count > 0) count /= ugc_dd_text_capacity(e);
        }
        const bool isNull = std::strcmp(e->default_text, "NULL") == 0;
        for (int64_t k = 0; k < count; ++k) {
            void* at = ugc_dd_element(structure, e, f, k);
            if (!at) break;
            // Of the pointer types only the two string types can be built from a text; pointers to
            // anything else are set to null.
            if ((e->type & UGC_DD_POINTER) && code != UGC_TYPE_WSTRING) {
                if (code != UGC_TYPE_STRING || isNull) {
                    ugc_dd_set_pointer(at, nullptr);
                    continue;
                }
            }
            // The default text NULL gives a null pointer or an empty inline text. An inline number
            // has no such state and keeps its present value.
            if (isNull) {
                if (e->type & UGC_DD_POINTER)
                    ugc_dd_set_pointer(at, nullptr);
                else if (code == UGC_TYPE_STRING)
                    *static_cast<char*>(at) = 0;
                else if (code == UGC_TYPE_WSTRING)
                    *static_cast<char16_t*>(at) = 0;
                continue;
            }
            // Clearing the pointer first means that a non-null value after the conversion was set
            // by it, which is what the allocated test below relies on.
            if (e->type & UGC_DD_POINTER) ugc_dd_set_pointer(at, nullptr);
            const int word = static_cast<int>(e->type) | UGC_TYPE_DEFAULT_TEXT;
            ugc_text_to_value(f, e->default_text, word, at, ugc_dd_text_capacity(e));
            if ((e->type & UGC_DD_POINTER) && ugc_dd_get_pointer(at) && allocated) *allocated = 1;
        }
    }
}

// Hands out the registry itself and not a copy, so changes made through the pointer affect later
// lookups.
ugc_xml_ddt_row* ugc_xml_ddt_table(int* count) {
    if (count) *count = kRegistryRows;
    return g_registry;
}

// Only the names already in the table can be registered; an unknown one returns 0 and adds
// nothing. Registering again replaces the entry, and a null entry empties the row.
int xml_ddt_register_entry(const char* name, DD_TABLE* entry) {
    if (!name) return 0;
    for (ugc_xml_ddt_row& row : g_registry) {
        if (std::strcmp(row.name, name) == 0) {
            row.entry = entry;
            return 1;
        }
    }
    return 0;
}

int ugc_xml_ddt_registered(const DD_TABLE* entry, int* row) {
    if (!entry) return 0;
    for (int i = 1; i < kRegistryRows; ++i) {
        if (g_registry[i].entry == entry) {
            if (row) *row = i;
            return 1;
        }
    }
    return 0;
}

// Lets the host walk the array's XML nodes, with visitElement storing each value as it comes.
// Without a valid context, an entry or the host's visitor the result is 0.
int ugc_xml_read_array(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure,
                       const int32_t* shape) {
    (void)parent;
    ugc_file* f = ugc_valid(context);
    VisitFn visit = ugc_host_function<VisitFn>("xmldoc_visit_array_nodes");
    if (!f || !entry || !visit) return 0;
    XmlArray closure{f, entry, structure};
    const int nodes = visit(f, visitElement, &closure, 0);
    int64_t expected = 1;
    for (int i = 0; shape && i < 4 && shape[i] != 0; ++i)
        expected *= shape[i];
    // A wrong node count is only traced: shape {2, 3} expects 6, and if 5 nodes were visited the
    // values stay and 5 is returned. An empty shape expects 1.
    if (nodes != expected)
        ugc_debug_trace(f, entry->name ? entry->name : "", " array element - does not match ");
    return nodes;
}

// Writes the values in binary form with runs of equal neighbours folded into a repeat marker. For
// inline text the multiplier gives the units per element, and so the distance between elements. If
// room cannot be made the function returns early, leaving the array partly written.
void ugc22_write_array(ugc_file* context, const void* first, int type_word, int64_t count, int multiplier) {
    ugc_file* f = ugc_valid(context);
    if (!f || !first || count < 1 || !f->buf) return;
    const int code = type_word & 0xF;
    const ugc22_type_row* row = ugc22_type_row_of(code);
    if (!row) return;
    const bool pointers = (type_word & UGC_TYPE_POINTER) != 0;
    const bool text = code == UGC_TYPE_STRING || code == UGC_TYPE_WSTRING;
    const int64_t stride = pointers ? static_cast<int64_t>(sizeof(void*))
                                    : static_cast<int64_t>(row->size) * (multiplier ? multiplier : 1);
    const auto* base = static_cast<const unsigned char*>(first);
    const void* prev = nullptr;
    int64_t repeats = 0;
    // Makes space for the next item, flushing first when the write position has reached the tail
    // kept at the end of the buffer. The position is worked out again after the flush, since
    // flushing may move it.
    auto room = [&](int64_t need) {
        if (f->flags & UGC_FLAG_BINARY) f->fill = f->cur - f->buf;
        const int64_t at = f->cur - f->buf;
        if (at >= std::max<int64_t>(f->capacity - UGC_KEPT_TAIL, 0)) {
            f->flags |= UGC_FLAG_OUTPUT_PENDING;
            ugc_flush_buffer(f);
        }
        return ugc_ensure_capacity(f, (f->cur - f->buf) + need + 16) != 0;
    };
    auto putRepeats = [&] {
        if (repeats == 0) return;
        if (!room(8)) return;
        // Up to three repeats fit in the marker byte itself, longer runs add a count. The values
        // 7, 7, 7, 7 become one 7 and the single byte UGC22_REPEAT_1 + 2; six of them become one
        // 7, UGC22_REPEAT_N and the count 5.
        if (repeats <= 3) {
            *f->cur++ = static_cast<unsigned char>(UGC22_REPEAT_1 + repeats - 1);
        } else {
            *f->cur++ = UGC22_REPEAT_N;
            const auto n = static_cast<uint32_t>(std::min<int64_t>(repeats, UINT32_MAX));
            ugc22_write_unsigned_int(&f->cur, &n);
        }
        repeats = 0;
    };
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* slot = base + i * stride;
        const void* value = slot;
        if (pointers) value = ugc_dd_get_pointer(slot);
        if (prev && value && row->equal && row->equal(value, prev)) {
            ++repeats;
            continue;
        }
        // Pending repeats refer to the value written last, so they must go out before a different
        // one follows.
        putRepeats();
        if (!value) {
            if (!room(1)) return;
            *f->cur++ = UGC22_NULL_PTR;
            // With no previous value the next null cannot join a run, so consecutive nulls take
            // one marker byte apiece.
            prev = nullptr;
            continue;
        }
        if (text) {
            if (code == UGC_TYPE_STRING) {
                const size_t n =
                    pointers ? std::strlen(static_cast<const char*>(value)) : static_cast<size_t>(stride);
                if (!room(static_cast<int64_t>(n) + 2)) return;
                putBoundedString(f->cur, static_cast<const char*>(value), n);
            } else {
                const auto* u = static_cast<const char16_t*>(value);
                size_t n = 0;
                // A pointed-to text runs to its terminator, while an inline one may lack it and
                // stops at the field's end, counted in 2-byte units.
                const size_t limit = pointers ? SIZE_MAX : static_cast<size_t>(stride / 2);
                while (n < limit && u[n])
                    ++n;
                const std::wstring wide = ugc_u16_to_wide(u, n);
                const std::string mb = wstostr_string(wide.c_str(), wide.size());
                if (!room(static_cast<int64_t>(mb.size()) + 2)) return;
                putBoundedString(f->cur, mb.c_str(), mb.size());
            }
        } else {
            if (!room(10)) return;
            row->write(&f->cur, value);
        }
        prev = value;
    }
    // A run that reaches the end of the array has no following value to push it out.
    putRepeats();
    f->fill = f->cur - f->buf;
    f->flags |= UGC_FLAG_OUTPUT_PENDING;
}

// Offers a copy of the value to the hook and, if the hook reports a change, redirects value_ref to
// that copy. The copy lives in a scratch block owned by the context and reused by the next call,
// so the caller must consume the value before then.
int ugc_maybe_mod_val(int type_word, const char* name_prefix, const char* field_name, ugc_file* context,
                      void** value_ref) {
    static const char* const kName = "ugc_maybe_mod_val";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->modHook || !value_ref || !*value_ref) return 0;
    const int code = type_word & 0xF;
    if (code < 1 || code > 11) return 0;
    const size_t unit = code == UGC_TYPE_WSTRING ? 2 : 1;
    const bool text = code == UGC_TYPE_STRING || code == UGC_TYPE_WSTRING;
    const size_t length = valueLength(code, *value_ref);
    if (text) {
        if (length == 0) return 0;
        // The limit is in bytes, so 2047 wide characters (4094 bytes) pass and 2048 (4096 bytes)
        // are refused. An empty text is not offered at all, as it could only be lengthened.
        if (length * unit >= static_cast<size_t>(kModStringLimit)) {
            dbg_err_crash(kName, "buffer overflow");
            return 0;
        }
    }
    if (!f->modScratch)
        f->modScratch =
            static_cast<unsigned char*>(memmgr_getmem_set(f->pool, static_cast<size_t>(kModScratch)));
    if (!f->modScratch) return 0;
    std::memset(f->modScratch, 0, static_cast<size_t>(kModScratch));
    std::memcpy(f->modScratch, *value_ref, text ? length * unit : length);
    std::string name;
    if (field_name && *field_name)
        name = std::string(name_prefix ? name_prefix : "") + field_name;
    else
        name = "<no-name>";
    // The name points into a local string, so the hook may use it only during the call. The length
    // is 0 for types other than text.
    ugc_mod_val record{f->modScratch, code, text ? static_cast<int>(length) : 0, name.c_str(), 0};
    f->modHook(f, &record, f->modUser);
    if (!record.changed) return 0;
    // A text may be altered or shortened but not lengthened. On refusal value_ref still points to
    // the original, so the edit is dropped.
    if (text && valueLength(code, f->modScratch) > length) {
        dbg_err_crash(kName, "user tried to lengthen string");
        return 0;
    }
    *value_ref = f->modScratch;
    f->modChanged = 1;
    return 1;
}

// One hook is held per context, so a new one replaces both the old function and its user pointer.
// A null hook turns the offering of values off.
void ugc_set_mod_val_hook(ugc_file* context, ugc_mod_val_hook hook, void* user) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    f->modHook = hook;
    f->modUser = user;
}

} // extern "C"
