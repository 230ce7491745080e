// Restores the toolkit's debug settings after a test that changes them.
#pragma once

#include "toolkit/dbg_settings.h"

namespace ugctest {

class DebugGuard {
public:
    // Serious-error reports stop the process under ORDER_DEBUG; the exit hook keeps the test running.
    DebugGuard() : saved_(dbg_settings()) {
        dbg_settings().exitHook = [](int) {};
    }
    ~DebugGuard() { dbg_settings() = saved_; }
    DebugGuard(const DebugGuard&) = delete;
    DebugGuard& operator=(const DebugGuard&) = delete;

private:
    dbgSettings saved_;
};

} // namespace ugctest
