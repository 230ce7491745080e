// The table of record operations the model-file code reads and writes through, and the answers of
// its slots before a table is bound.
#include "modelfile/ugcRecordIO.h"

#include <atomic>

namespace {

constexpr int kInvalidRecord = 11;

int failStatus(Ofa_file**) {
    return kInvalidRecord;
}
int failName(Ofa_file*, Ofa_file*, const char*, int) {
    return kInvalidRecord;
}
Ofa_file* failOpenName(const char*, const char*, int) {
    return nullptr;
}
int failOpen(Ofa_file*, int, const char*) {
    return kInvalidRecord;
}
int failRecord(Ofa_file*) {
    return kInvalidRecord;
}
int failRecordInt(Ofa_file*, int) {
    return kInvalidRecord;
}
int failRead(Ofa_file*, int, int* count, void*) {
    if (count) *count = 0;
    return kInvalidRecord;
}
int failWrite(Ofa_file*, int, const void*) {
    return kInvalidRecord;
}
int failGetLong(Ofa_file*, long*) {
    return kInvalidRecord;
}
int failSetLong(Ofa_file*, long) {
    return kInvalidRecord;
}
int failGets(Ofa_file*, int, int* count, char* buffer) {
    if (count) *count = 0;
    if (buffer) buffer[0] = '\0';
    return kInvalidRecord;
}
int failPuts(Ofa_file*, const char*) {
    return kInvalidRecord;
}
int failFileName(Ofa_file*, int, char* buffer) {
    if (buffer) buffer[0] = '\0';
    return kInvalidRecord;
}
int failFullName(Ofa_file*, char* buffer) {
    if (buffer) buffer[0] = '\0';
    return kInvalidRecord;
}
int failLocation(Ofa_file*, char* buffer, int*) {
    if (buffer) buffer[0] = '\0';
    return kInvalidRecord;
}
int notRemote(Ofa_file*) {
    return 0; // an invalid record is not remote
}
int noTagControl(Ofa_file*, const wchar_t*, int) {
    return 0; // an invalid record takes no tag control
}
int notWorkspace(Ofa_file*) {
    return 0;
}
int failHints(Ofa_file*, const wchar_t*, int, int, const wchar_t*) {
    return 9; // invalid record
}
int noErrorLog(const wchar_t*) {
    return 0;
}

// The write option default is a plain process-wide value until a table is bound.
std::atomic<int> g_writeOption{0};
int getWriteOption() {
    return g_writeOption.load();
}
int setWriteOption(int value) {
    return g_writeOption.exchange(value);
}

constexpr ugc_record_io kUnbound = {
    failStatus,    failStatus,   failStatus, failName,     failOpenName,   failOpen,       failRecord,
    failRecordInt, failRead,     failWrite,  failRecord,   failGetLong,    failSetLong,    failRecord,
    failGetLong,   failGets,     failPuts,   failFileName, failFullName,   failLocation,   notRemote,
    noTagControl,  notWorkspace, failHints,  noErrorLog,   getWriteOption, setWriteOption,
};

std::atomic<const ugc_record_io*> g_table{&kUnbound};

} // namespace

const ugc_record_io& ugc_rio() {
    return *g_table.load(std::memory_order_acquire);
}

const ugc_record_io* ugc_bind_record_io(const ugc_record_io* table) {
    return g_table.exchange(table ? table : &kUnbound, std::memory_order_acq_rel);
}
