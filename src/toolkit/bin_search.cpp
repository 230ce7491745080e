// Binary search with the insertion point.
#include "vbase/toolkit/bin_search.h"

#include <cstddef>

namespace {

// Carries a comparer without a context argument through the context pointer of bin_search_ctx.
struct PlainCompare {
    bin_compare_fn fn;
};

int callPlain(const void* key, const void* element, void* context) {
    return static_cast<PlainCompare*>(context)->fn(key, element);
}

} // namespace

extern "C" {

// The elements must be in ascending order, with compare positive when the key belongs after the
// element. Among equal elements any one may be reported.
int bin_search_ctx(int count, bin_compare_ctx_fn compare, int elementSize, const void* key, const void* base,
                   int* index, void* context) {
    int at = 0;
    int found = 0;
    if (count >= 1) {
        int lo = 0;
        int hi = count - 1;
        int mid = 0;
        int c = 0;
        const auto* bytes = static_cast<const char*>(base);
        while (lo <= hi) {
            // Written this way because lo + hi could overflow.
            mid = lo + (hi - lo) / 2;
            c = compare(key, bytes + static_cast<ptrdiff_t>(mid) * elementSize, context);
            if (c == 0) {
                found = 1;
                break;
            }
            if (c > 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        // The last probe decides the insertion point. In 10, 20, 30 the key 25 ends at mid 2 with
        // c < 0, giving 2; 35 ends there with c > 0, giving 3.
        at = (!found && c > 0) ? mid + 1 : mid;
    }
    if (index) *index = at;
    return found;
}

int bin_search(int count, bin_compare_fn compare, int elementSize, const void* key, const void* base,
               int* index) {
    PlainCompare plain{compare};
    return bin_search_ctx(count, callPlain, elementSize, key, base, index, &plain);
}

} // extern "C"
