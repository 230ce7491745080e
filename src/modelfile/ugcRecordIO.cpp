// The table of record operations the model-file code reads and writes through, and the table whose
// slots answer their operations' failures.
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

int failTemp(Ofa_file*, int) {
    return kInvalidRecord;
}
int noAccess(Ofa_file*, int) {
    return 0; // an invalid record may be neither read nor written
}
short noObjType(Ofa_file*) {
    return -1;
}
int noHints(Ofa_file*) {
    return 0;
}
int failPutHints(Ofa_file*, int, const wchar_t**) {
    return kInvalidRecord;
}

constexpr ugc_record_io kUnbound = {
    failStatus,    failStatus,   failStatus, failName,     failOpenName,   failOpen,       failRecord,
    failRecordInt, failRead,     failWrite,  failRecord,   failGetLong,    failSetLong,    failRecord,
    failGetLong,   failGets,     failPuts,   failFileName, failFullName,   failLocation,   notRemote,
    noTagControl,  notWorkspace, failHints,  noErrorLog,   getWriteOption, setWriteOption, failTemp,
    noAccess,      noObjType,    noHints,    failPutHints,
};

// Null until a table is bound: the file-access layer's table is in use.
std::atomic<const ugc_record_io*> g_table{nullptr};

} // namespace

const ugc_record_io& ugc_rio() {
    const ugc_record_io* t = g_table.load(std::memory_order_acquire);
    return t ? *t : ugc_file_access_record_io();
}

const ugc_record_io* ugc_bind_record_io(const ugc_record_io* table) {
    const ugc_record_io* previous = g_table.exchange(table ? table : &kUnbound, std::memory_order_acq_rel);
    return previous ? previous : &ugc_file_access_record_io();
}
