/// \file
/// The statistics handle: a buffered handle that times and counts every transfer with the file and
/// prints an access report when it is closed. `uni_open` makes these when `UNI_STATISTICS` is set;
/// with the value "FULL" the handle also prints each transfer, its open and close, and the maps of
/// the file ranges that were read and written.
#pragma once

#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/uniHandle.h"

#include <cstdint>
#include <ostream>

/// One range of a file and how many transfers covered it.
struct uniStatBlock {
    int64_t start;
    int64_t length;
    int count;
    uniStatBlock* next;
};

/// A buffered handle with an access report.
class VB_API uniStatHandle : public uniHandle {
public:
    uniStatHandle() = default;
    ~uniStatHandle() override;

    void BeforeIO(bool isRead) override;
    void AfterIO(long offset, int size) override;
    bool Open(const char* path, int mode) override;
    /// Closes like the plain handle, adds to the process totals and prints the report.
    bool Close() override;

    /// A statistics handle; the full-report switch is read on the first call.
    static uniStatHandle* Create();
    /// Adds [offset, offset + size) to an ordered list of disjoint blocks: each block's count says
    /// how many transfers covered it.
    static void AddRange(uniStatBlock*& head, int64_t offset, int64_t size);
    static void FreeBlocks(uniStatBlock*& head);

    const uniStatBlock* GetReadBlocks() const { return readBlocks; }
    const uniStatBlock* GetWriteBlocks() const { return writeBlocks; }

protected:
    double ioTime = 0;
    btkTimeVal opStart;
    bool opIsRead = false;
    uniStatBlock* readBlocks = nullptr;
    int64_t readOps = 0;
    int64_t readHighest = 0;
    int64_t readBytes = 0;
    uniStatBlock* writeBlocks = nullptr;
    int64_t writeOps = 0;
    int64_t writeHighest = 0;
    int64_t writeBytes = 0;

private:
    void Report(std::ostream& out);
};

/// The path as it may be printed: a password in a "//user:password@host" part becomes "***".
VB_API btkString uni_printable_path(const char* path);
