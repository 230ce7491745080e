/*
 * Rejects negative descriptors and non-terminals before asking whether input is ready.
 */
#include "platform/console.h"

#include "platform/poll.h"

#include <unistd.h>

namespace vbp {

bool ConsoleKeyPending(int fd) {
    if (fd < 0 || !::isatty(fd)) return false;
    return WaitReadable(fd, 0) == 1;
}

} // namespace vbp
