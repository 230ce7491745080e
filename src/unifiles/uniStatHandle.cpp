// The statistics handle: transfer timing, counts, range maps and the access report.
#include "vbase/unifiles/uniStatHandle.h"
#include "unifiles/uniStatHandle_internal.h"
#include "vbase/toolkit/btkOS.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Measures the transfers of a uniHandle and prints a report when it is closed. The base class
// calls BeforeIO and AfterIO around its file transfers; these time each one, add it to the counts
// and enter its range in a list of blocks for reads or for writes. Close then adds the handle's
// figures to the process-wide totals and reports both. The full mode, read once in Create, also
// prints each transfer and the block lists.
bool g_fullRead = false;
bool g_full = false;
// Sums over the handles closed so far; a handle still open is not yet in them.
double g_totalIOTime = 0;
double g_totalBytesRead = 0;

void PrintBlocks(std::ostream& out, const char* what, int64_t bytes, int64_t ops, int64_t highest,
                 const uniStatBlock* blocks) {
    out << what << ": " << bytes << " bytes (" << ops << "ops), highest offset=" << highest << std::endl;
    out << "Blocks:" << std::endl;
    for (const uniStatBlock* b = blocks; b; b = b->next)
        out << b->start << "-" << (b->start + b->length - 1) << " (" << b->length << " bytes) " << b->count
            << " times" << std::endl;
}

} // namespace

// Hides the password in a path that carries one: "//user:word@host/f" becomes "//user:***@host/f".
// Paths without "//", without an "@" in the host part or without a colon before it come back
// unchanged.
btkString uni_printable_path(const char* path) {
    std::string text = path ? path : "";
    size_t slashes = text.find("//");
    if (slashes == std::string::npos) return btkString(text.c_str());
    size_t userStart = slashes + 2;
    size_t hostEnd = text.find_first_of("/\\", userStart);
    // Searching backwards from the end of the host part ignores an "@" later in the path, and it
    // finds the last one, so a password that contains "@" is covered whole.
    size_t at = text.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at == std::string::npos || at < userStart || (hostEnd != std::string::npos && at > hostEnd))
        return btkString(text.c_str());
    size_t colon = text.find(':', userStart);
    if (colon == std::string::npos || colon > at) return btkString(text.c_str());
    text.replace(colon + 1, at - colon - 1, "***");
    return btkString(text.c_str());
}

void uniStatHandle_ResetSettings() {
    g_fullRead = false;
    g_full = false;
    g_totalIOTime = 0;
    g_totalBytesRead = 0;
}

uniStatHandle* uniStatHandle::Create() {
    if (!g_fullRead) {
        g_fullRead = true;
        const char* text = nullptr;
        // Only the exact text FULL, in capitals, turns on the full mode.
        g_full = btkGetEnv("UNI_STATISTICS", &text) && text && std::strcmp(text, "FULL") == 0;
    }
    return new uniStatHandle;
}

uniStatHandle::~uniStatHandle() {
    FreeBlocks(readBlocks);
    FreeBlocks(writeBlocks);
}

void uniStatHandle::BeforeIO(bool isRead) {
    // AfterIO depends on both values set here. A transfer that fails gets no AfterIO and is not
    // counted; the next BeforeIO simply starts over.
    opStart.Now();
    opIsRead = isRead;
}

void uniStatHandle::AfterIO(long offset, int size) {
    btkTimeVal now;
    now.Now();
    btkTimeVal d = now - opStart;
    double elapsed = d.seconds + d.microseconds * 1e-6;
    if (g_full)
        std::cout << (opIsRead ? "read " : "write ") << "(ofs=" << offset << ",size=" << size
                  << "). time = " << elapsed << std::endl;
    ioTime += elapsed;
    // This is one past the last byte, so the highest offset reported for 10 bytes at 0 is 10.
    int64_t end = static_cast<int64_t>(offset) + size;
    if (opIsRead) {
        readOps += 1;
        readBytes += size;
        readHighest = std::max(readHighest, end);
        AddRange(readBlocks, offset, size);
    } else {
        writeOps += 1;
        writeBytes += size;
        writeHighest = std::max(writeHighest, end);
        AddRange(writeBlocks, offset, size);
    }
}

// Enters s bytes at o into a list kept sorted and free of overlaps, where count tells how often a
// block was touched. Adding 5-14 to a single block 0-9 splits it: 0-4 keeps count 1, 5-9 gets 2,
// and a new 10-14 starts at 1. link is the pointer that leads to the current block, so inserting
// works the same at the head as further on.
void uniStatHandle::AddRange(uniStatBlock*& head, int64_t o, int64_t s) {
    uniStatBlock** link = &head;
    // A transfer of 0 bytes adds no block, though AfterIO still counts it as an operation.
    while (s > 0) {
        uniStatBlock* b = *link;
        // Blocks that merely touch stay separate; they are not merged.
        if (!b || o + s <= b->start) { // wholly before the next block (or none left)
            *link = new uniStatBlock{o, s, 1, b};
            return;
        }
        if (o < b->start) { // the part before b is new
            int64_t n = b->start - o;
            uniStatBlock* fresh = new uniStatBlock{o, n, 1, b};
            *link = fresh;
            link = &fresh->next;
            o += n;
            s -= n;
            continue;
        }
        if (o >= b->start + b->length) { // past b
            link = &b->next;
            continue;
        }
        if (o > b->start) { // split b at o and go on with its second part
            uniStatBlock* front = new uniStatBlock{b->start, o - b->start, b->count, b};
            // b now begins at o, so the next round finds them equal and takes one of the two cases
            // below.
            b->length -= o - b->start;
            b->start = o;
            *link = front;
            link = &front->next;
            continue;
        }
        if (s < b->length) { // covers the front of b
            // The front part takes the raised count, while the rest of b keeps its old one.
            uniStatBlock* front = new uniStatBlock{o, s, b->count + 1, b};
            b->start += s;
            b->length -= s;
            *link = front;
            return;
        }
        b->count += 1; // covers all of b
        o += b->length;
        s -= b->length;
        link = &b->next;
    }
}

// Leaves the head null, so the destructor can call this again after Close has already freed the
// lists.
void uniStatHandle::FreeBlocks(uniStatBlock*& head) {
    while (head) {
        uniStatBlock* next = head->next;
        delete head;
        head = next;
    }
}

bool uniStatHandle::Open(const char* openPath, int mode) {
    ioTime = 0;
    if (!uniHandle::Open(openPath, mode)) return false;
    FreeBlocks(readBlocks);
    FreeBlocks(writeBlocks);
    // The base Open resets bytesRead, but these counters are known only here.
    readOps = readHighest = readBytes = 0;
    writeOps = writeHighest = writeBytes = 0;
    if (g_full) {
        std::cout << std::endl;
        std::cout << "File \"" << uni_printable_path(path) << "\" opened" << std::endl;
    }
    return true;
}

void uniStatHandle::Report(std::ostream& out) {
    out << "Access statistics for file \"" << uni_printable_path(path) << "\"" << std::endl;
    out << "IO time: " << ioTime << " (total " << g_totalIOTime << ")" << std::endl;
    out << "Ofa Reads = " << bytesRead << " (total " << g_totalBytesRead << ")" << std::endl;
    // Blocks are shown only in full mode, and only for a direction that was used.
    if (g_full && readOps > 0) PrintBlocks(out, "Read", readBytes, readOps, readHighest, readBlocks);
    if (g_full && writeOps > 0) PrintBlocks(out, "Write", writeBytes, writeOps, writeHighest, writeBlocks);
}

bool uniStatHandle::Close() {
    // The base Close leaves path and bytesRead in place, so the lines below can still use them.
    uniHandle::Close();
    // The totals are raised before the report, so the printed totals include this file.
    g_totalIOTime += ioTime;
    g_totalBytesRead += static_cast<double>(bytesRead);
    Report(std::cout);
    if (g_full) std::cout << "File \"" << uni_printable_path(path) << "\" closed" << std::endl;
    FreeBlocks(readBlocks);
    FreeBlocks(writeBlocks);
    return true;
}
