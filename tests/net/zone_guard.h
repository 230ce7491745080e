// Sets the time zone for a scope and makes the C library read it at once, and again at the end.
#pragma once

#include "support/support.h"

#include <ctime>
#include <memory>

namespace nettest {

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) : env_(std::make_unique<vbtest::EnvGuard>("TZ", zone)) { tzset(); }
    ~ZoneGuard() {
        env_.reset();
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::unique_ptr<vbtest::EnvGuard> env_;
};

} // namespace nettest
