/*
 * Keeps one error code per thread and fills it from errno through a small lookup table. Success
 * elsewhere does not clear the code, so it means something only right after a failure.
 */
#include "platform/error.h"

#include <cerrno>

namespace vbp {
namespace {

thread_local uint32_t tLastError = 0;

struct ErrnoRow {
    int err;
    uint32_t code;
};

// errno values and the Windows error codes that stand for them.
const ErrnoRow kErrnoTable[] = {
    {ENOENT, 2},       {ENOTDIR, 3},        {EMFILE, 4},      {EACCES, 5},   {EPERM, 5},    {EBADF, 6},
    {ENOMEM, 8},       {EROFS, 19},         {EBUSY, 32},      {ENOSPC, 112}, {EEXIST, 80},  {EINVAL, 87},
    {EPIPE, 109},      {ENAMETOOLONG, 206}, {ENOTEMPTY, 145}, {EISDIR, 267}, {ELOOP, 1921}, {EINTR, 995},
    {ETIMEDOUT, 1460}, {EIO, 1117},         {EDQUOT, 112},
};

} // namespace

uint32_t LastError() {
    return tLastError;
}

void SetLastError(uint32_t code) {
    tLastError = code;
}

uint32_t ErrorFromErrno(int err) {
    if (err == 0) return 0;
    // Several errno values may share a code: EACCES and EPERM both give 5, ENOSPC and EDQUOT both
    // 112.
    for (const ErrnoRow& r : kErrnoTable)
        if (r.err == err) return r.code;
    return 31; // a general failure
}

void SetLastErrorFromErrno(int err) {
    tLastError = ErrorFromErrno(err);
}

} // namespace vbp
