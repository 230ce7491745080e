// Binds host functions by name in the late-binding table for the life of the fixture, as a host
// application's start-up would.
#pragma once

#include "toolkit/orv_call_table.h"
#include "vbase/toolkit/btree.h"

#include <cstring>
#include <memory>
#include <vector>

namespace testhost {

class HostFunctions {
public:
    HostFunctions() : tree_(create_btree(0)) { orv_call_table() = &tree_; }
    ~HostFunctions() {
        orv_call_table() = nullptr;
        free_btree(&tree_);
    }
    HostFunctions(const HostFunctions&) = delete;
    HostFunctions& operator=(const HostFunctions&) = delete;

    /// Binds the function under the name.
    template <typename Fn> void Bind(const char* name, Fn* fn) {
        auto record = std::make_unique<orv_call_record>();
        std::strncpy(record->name, name, sizeof record->name);
        record->bound = 1;
        record->fn = reinterpret_cast<orv_function>(reinterpret_cast<void (*)(void)>(fn));
        add_to_btree(tree_, reinterpret_cast<uintptr_t>(record.get()), [](uintptr_t a, uintptr_t b) {
            return std::strncmp(reinterpret_cast<orv_call_record*>(a)->name,
                                reinterpret_cast<orv_call_record*>(b)->name, kOrvCallNameLength);
        });
        records_.push_back(std::move(record));
    }

private:
    btree* tree_;
    std::vector<std::unique_ptr<orv_call_record>> records_;
};

} // namespace testhost
