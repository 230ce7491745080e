// In-place reordering by element pointers, and the array sort on top of it.
#include "vbase/toolkit/sort_array.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kStackElement = 512; // a temporary element up to this size lives on the stack
constexpr int kStackPointers = 12; // so do the pointers of a sort of up to this many elements

/// Every pointer must be an element boundary inside the array and each element named once; the
/// source index of each position goes to `from` (count entries). Checked before anything moves, so
/// that a bad list never leaves the array half reordered.
bool sourcesOf(int count, const char* base, void* const* pointers, size_t size, int32_t* from) {
    auto* seen = static_cast<unsigned char*>(memmgr_getmem(static_cast<size_t>(count) / 8 + 1));
    bool ok = true;
    auto begin = reinterpret_cast<uintptr_t>(base);
    uint64_t span = static_cast<uint64_t>(count) * size;
    for (int i = 0; i < count && ok; ++i) {
        auto p = reinterpret_cast<uintptr_t>(pointers[i]);
        if (p < begin || p - begin >= span || (p - begin) % size != 0) {
            ok = false;
            break;
        }
        auto k = static_cast<int32_t>((p - begin) / size);
        if (seen[k >> 3] & (1u << (k & 7))) ok = false; // named twice: not a permutation
        seen[k >> 3] = static_cast<unsigned char>(seen[k >> 3] | (1u << (k & 7)));
        from[i] = k;
    }
    memmgr_freemem(seen);
    return ok;
}

} // namespace

extern "C" {

void ORDER_ARRAY(int count, void* base, void** pointers, int elementSize) {
    if (count < 0 || elementSize < 1) {
        dbg_print_pair("ORDER_ARRAY", "invalid input");
        return;
    }
    if (count == 0) return;
    auto size = static_cast<size_t>(elementSize);
    auto* bytes = static_cast<char*>(base);
    auto* from = static_cast<int32_t*>(memmgr_getmem(static_cast<size_t>(count) * sizeof(int32_t)));
    if (!sourcesOf(count, bytes, pointers, size, from)) {
        memmgr_freemem(from);
        dbg_print_pair("ORDER_ARRAY", "invalid data");
        return;
    }
    alignas(16) char stackTemp[kStackElement];
    char* temp = elementSize <= kStackElement ? stackTemp : static_cast<char*>(memmgr_getmem(size));
    for (int start = 0; start < count; ++start) {
        if (from[start] == start || from[start] < 0) continue; // in place, or its cycle is done
        std::memcpy(temp, bytes + start * size, size);
        int j = start;
        for (;;) {
            int k = from[j];
            from[j] = -1;
            if (k == start) {
                std::memcpy(bytes + j * size, temp, size);
                break;
            }
            std::memcpy(bytes + j * size, bytes + k * size, size);
            j = k;
        }
    }
    if (temp != stackTemp) memmgr_freemem(temp);
    memmgr_freemem(from);
    for (int i = 0; i < count; ++i)
        pointers[i] = bytes + i * size;
}

void sort_array(int count, ptr_compare_fn compare, void* base, int elementSize) {
    if (count < 0 || elementSize < 1) {
        dbg_print_pair("ORDER_ARRAY", "invalid input");
        return;
    }
    void* stackPointers[kStackPointers];
    void** pointers = count <= kStackPointers
                          ? stackPointers
                          : static_cast<void**>(memmgr_getmem(static_cast<size_t>(count) * sizeof(void*)));
    auto* bytes = static_cast<char*>(base);
    for (int i = 0; i < count; ++i)
        pointers[i] = bytes + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
    ptr_qsort_ctx(count, compare, pointers, nullptr);
    ORDER_ARRAY(count, base, pointers, elementSize);
    if (pointers != stackPointers) memmgr_freemem(pointers);
}

} // extern "C"
