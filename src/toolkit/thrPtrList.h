/// \file
/// PROVISIONAL: a small list of pointers for the thread library's lists, until the toolkit's pointer
/// array replaces it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

class thrPtrList {
public:
    thrPtrList() = default;
    ~thrPtrList() { std::free(items_); }
    thrPtrList(const thrPtrList&) = delete;
    thrPtrList& operator=(const thrPtrList&) = delete;

    size_t Size() const { return count_; }
    void* At(size_t i) const { return items_[i]; }
    void Append(void* p) {
        if (count_ == capacity_) {
            size_t cap = capacity_ ? capacity_ * 2 : 64;
            void** grown = static_cast<void**>(std::realloc(items_, cap * sizeof(void*)));
            if (!grown)
                std::abort();
            items_ = grown;
            capacity_ = cap;
        }
        items_[count_++] = p;
    }
    void RemoveAt(size_t i) {
        std::memmove(items_ + i, items_ + i + 1, (count_ - i - 1) * sizeof(void*));
        --count_;
    }
    /// Removes the first occurrence; true when found.
    bool Remove(void* p) {
        for (size_t i = 0; i < count_; ++i) {
            if (items_[i] == p) {
                RemoveAt(i);
                return true;
            }
        }
        return false;
    }
    void Clear() { count_ = 0; }

private:
    void** items_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};
