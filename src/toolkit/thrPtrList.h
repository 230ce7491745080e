/// \file
/// The thread library's lists of pointers (idle workers, thread-local objects, free indices, value
/// arrays of threads): a toolkit pointer array with the few operations those lists use.
#pragma once

#include "vbase/toolkit/dsArray.h"

#include <cstddef>

class thrPtrList {
public:
    size_t Size() const { return items_.Count(); }
    void* At(size_t i) const { return reinterpret_cast<void*>(items_.At(static_cast<uint32_t>(i))); }
    void Append(void* p) { items_.Append(reinterpret_cast<uintptr_t>(p)); }
    void RemoveAt(size_t i) { items_.RemoveAt(static_cast<uint32_t>(i), 1); }
    /// Removes the first occurrence; true when found.
    bool Remove(void* p) {
        for (uint32_t i = 0; i < items_.Count(); ++i) {
            if (items_.At(i) == reinterpret_cast<uintptr_t>(p)) {
                items_.RemoveAt(i, 1);
                return true;
            }
        }
        return false;
    }
    void Clear() { items_.Clear(); }

private:
    dsPtrArray items_;
};
