#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vbp {

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = 0;
    if (id == 0)
        id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

} // namespace vbp
