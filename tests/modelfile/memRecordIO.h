// Record operations over files held in memory, for the model-file tests and fuzz harnesses: a
// whole ugc_record_io table with the file-access layer's status codes, and faults to inject.
#pragma once

#include "modelfile/ugcRecordIO.h"
#include "vbase/modelfile/ugc_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

namespace memio {

/// The files and the faults of the memory-backed record operations.
struct Store {
    std::map<std::string, std::string> files;
    // Raised by allocRecord and lowered by freeRecord, so a test can compare it before and after a
    // call to see whether a record leaked.
    int liveRecords = 0;          ///< records allocated and not yet freed
    // Shared by readFile and getLine. It counts down to 0 and stays there: with 2, two reads pass
    // and the third returns 1. A read that meets the end of the file uses one up too.
    int readsBeforeFailure = -1;  ///< successful reads before every read fails (-1: never)
    int writesBeforeFailure = -1; ///< successful writes before every write fails (-1: never)
    // Applies to readFile; getLine ignores it.
    int readChunk = 0;            ///< most bytes one read gives (0: all asked)
    // Affects getPosition and setPosition; unwindFile still moves the position.
    bool failPosition = false;    ///< getting and setting positions fails
    bool failOpen = false;        ///< opening fails
    int remote = 0;               ///< answer of is_remote_mounted
    int tagControl = 0;           ///< answer of ugc_tag_control
    int locationType = 1;         ///< location type reported for every record
    int writeOption = 0;
    // The last content hints.
    std::wstring hintModel;
    int hintDependency = 0, hintFlags = 0, hintCalls = 0;
    std::wstring errorLog; ///< what was appended to "msgerror.txt"
};

// The operations take no context argument, so they all reach their files and faults through this
// one object. It is not locked.
inline Store& store() {
    static Store s;
    return s;
}

// What an Ofa_file pointer really points to here. It keeps the file's name, not its bytes, so two
// records with the same name see each other's writes at once.
struct Record {
    uint32_t magic = 0x4D454D31;
    std::string name;
    bool open = false, canRead = false, canWrite = false, append = false;
    long pos = 0;
};

// Checks the tag before the record is used. Null or a wrong tag gives null, which most operations
// report as status 11.
inline Record* rec(Ofa_file* f) {
    auto* r = reinterpret_cast<Record*>(f);
    return r && r->magic == 0x4D454D31 ? r : nullptr;
}

inline int allocRecord(Ofa_file** out) {
    if (!out) return 11;
    *out = reinterpret_cast<Ofa_file*>(new Record);
    ++store().liveRecords;
    return 0;
}
inline int freeRecord(Ofa_file** f) {
    if (!f || !rec(*f)) return 11;
    Record* r = rec(*f);
    // An open record is refused with 8 and stays allocated; disposeRecord closes it first.
    if (r->open) return 8;
    r->magic = 0;
    delete r;
    --store().liveRecords;
    *f = nullptr;
    return 0;
}
inline int closeRecord(Ofa_file* f) {
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open) return 10;
    r->open = r->canRead = r->canWrite = false;
    return 0;
}
inline int disposeRecord(Ofa_file** f) {
    // Having nothing to dispose of counts as success, so Context can call this even when its open
    // failed.
    if (!f || !*f) return 0;
    if (!rec(*f)) return 11;
    if (rec(*f)->open) closeRecord(*f);
    return freeRecord(f);
}
inline int setName(Ofa_file* f, Ofa_file*, const char* text, int) {
    Record* r = rec(f);
    if (!r) return 11;
    // At most 259 characters, so a name and its terminator fit in 260 bytes. fileName and location
    // copy without a length and rely on this bound.
    if (!text || std::strlen(text) >= 260) return 9;
    r->name = text;
    return 0;
}
// Looks at the first letter of the mode and at a '+' anywhere in it: "rb+" reads and writes an
// existing file, and the 'b' changes nothing. The version argument is ignored.
inline int openRecord(Ofa_file* f, int, const char* mode) {
    Record* r = rec(f);
    if (!r || !mode) return 11;
    if (r->open) return 3;
    Store& s = store();
    if (s.failOpen) return 1;
    const bool plus = std::strchr(mode, '+') != nullptr;
    auto it = s.files.find(r->name);
    switch (mode[0]) {
    case 'r':
        if (it == s.files.end()) return 2;
        r->canRead = true;
        r->canWrite = plus;
        break;
    case 'w':
        s.files[r->name].clear();
        r->canWrite = true;
        r->canRead = plus;
        break;
    case 'a':
        // Indexing the map creates an empty file when there is none and leaves existing bytes
        // alone.
        s.files[r->name];
        r->canWrite = true;
        r->canRead = plus;
        r->append = true;
        break;
    default:
        return 9;
    }
    r->pos = 0;
    r->open = true;
    return 0;
}
inline Ofa_file* openName(const char* name, const char* mode, int versionMode) {
    Ofa_file* f = nullptr;
    allocRecord(&f);
    if (setName(f, nullptr, name, 0) != 0 || openRecord(f, versionMode, mode) != 0) {
        // The record is still closed after either failure, so freeRecord accepts it and
        // liveRecords returns to its old value.
        freeRecord(&f);
        return nullptr;
    }
    return f;
}
inline int deleteFile(Ofa_file* f, int) {
    Record* r = rec(f);
    if (!r) return 11;
    if (r->open) return 8;
    return store().files.erase(r->name) ? 0 : 2;
}
// Looks the file up anew for each operation; null when it was deleted through another record while
// this one was open.
inline std::string* data(Record* r) {
    auto it = store().files.find(r->name);
    return it == store().files.end() ? nullptr : &it->second;
}
inline int readFile(Ofa_file* f, int n, int* count, void* buffer) {
    if (count) *count = 0;
    // A read of nothing succeeds before the record is checked and does not use up
    // readsBeforeFailure.
    if (n == 0) return 0;
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open || !r->canRead) return 10;
    Store& s = store();
    if (s.readsBeforeFailure == 0) return 1;
    if (s.readsBeforeFailure > 0) --s.readsBeforeFailure;
    std::string* d = data(r);
    const long size = d ? static_cast<long>(d->size()) : 0;
    // With 10 bytes, position 8 and n = 4 this gives 2. A position past the end makes the
    // difference negative, which becomes 0.
    long got = std::max(0L, std::min<long>(n, size - r->pos));
    if (s.readChunk > 0) got = std::min<long>(got, s.readChunk);
    if (got > 0) std::memcpy(buffer, d->data() + r->pos, static_cast<size_t>(got));
    r->pos += got;
    if (count) *count = static_cast<int>(got);
    // A short read is still a success; 5 means that no byte was left.
    return got > 0 ? 0 : 5;
}
inline int writeFile(Ofa_file* f, int n, const void* buffer) {
    if (n == 0) return 0;
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open || !r->canWrite) return 10;
    Store& s = store();
    if (s.writesBeforeFailure == 0) return 1;
    if (s.writesBeforeFailure > 0) --s.writesBeforeFailure;
    std::string& d = s.files[r->name];
    // Append mode writes at the current end, wherever setPosition left the position.
    if (r->append) r->pos = static_cast<long>(d.size());
    // Writing past the end fills the gap with zero bytes: size 4, position 6 and n = 3 give size
    // 9, with bytes 4 and 5 zero.
    if (d.size() < static_cast<size_t>(r->pos) + static_cast<size_t>(n))
        d.resize(static_cast<size_t>(r->pos) + static_cast<size_t>(n));
    std::memcpy(d.data() + r->pos, buffer, static_cast<size_t>(n));
    r->pos += n;
    return 0;
}
inline int flushFile(Ofa_file* f) {
    Record* r = rec(f);
    if (!r) return 11;
    return r->open ? 0 : 10;
}
inline int getPosition(Ofa_file* f, long* out) {
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open) return 10;
    if (!out) return 9;
    if (store().failPosition) return 1;
    *out = r->pos;
    return 0;
}
inline int setPosition(Ofa_file* f, long position) {
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open) return 10;
    // There is no upper limit: a position past the end is accepted, and a later read finds nothing
    // while a write extends the file.
    if (position < 0) return 9;
    if (store().failPosition) return 1;
    r->pos = position;
    return 0;
}
// Moves to the end of the file, not to its start.
inline int unwindFile(Ofa_file* f) {
    Record* r = rec(f);
    if (!r) return 11;
    if (!r->open) return 10;
    std::string* d = data(r);
    r->pos = d ? static_cast<long>(d->size()) : 0;
    return 0;
}
// Needs no open record, and reports a missing file as size 0 with success.
inline int fileSize(Ofa_file* f, long* out) {
    Record* r = rec(f);
    if (!r || !out) return 11;
    std::string* d = data(r);
    *out = d ? static_cast<long>(d->size()) : 0;
    return 0;
}
// Reads up to n - 1 characters, stops after a line feed and keeps it. With n = 4, "abcdef\n" comes
// out as "abc", "def" and "\n". The end of the file gives 1 here, where readFile gives 5.
inline int getLine(Ofa_file* f, int n, int* count, char* buffer) {
    if (count) *count = 0;
    Record* r = rec(f);
    if (!r) return 11;
    if (!buffer || n < 1) return 9;
    if (!r->open || !r->canRead) return 10;
    Store& s = store();
    if (s.readsBeforeFailure == 0) return 1;
    if (s.readsBeforeFailure > 0) --s.readsBeforeFailure;
    std::string* d = data(r);
    int got = 0;
    while (d && got < n - 1 && r->pos < static_cast<long>(d->size())) {
        const char c = (*d)[static_cast<size_t>(r->pos++)];
        buffer[got++] = c;
        if (c == '\n') break;
    }
    buffer[got] = '\0';
    if (count) *count = got;
    return got > 0 ? 0 : 1;
}
inline int putText(Ofa_file* f, const char* text) {
    return writeFile(f, static_cast<int>(std::strlen(text)), text);
}
inline int fileName(Ofa_file* f, int select, char* buffer) {
    Record* r = rec(f);
    if (!r || !buffer) return 11;
    std::string name = r->name;
    // Bit 4 keeps the directory: "a/b" gives "b" with select 0 and "a/b" with fullName's 127.
    if (!(select & 4)) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    std::strcpy(buffer, name.c_str());
    return 0;
}
inline int fullName(Ofa_file* f, char* buffer) {
    return fileName(f, 127, buffer);
}
inline int location(Ofa_file* f, char* buffer, int* type) {
    Record* r = rec(f);
    // Emptied before the record check, so the caller has a valid string even on failure.
    if (buffer) buffer[0] = '\0';
    if (!r) return 11;
    const size_t slash = r->name.rfind('/');
    // The directory keeps its slash: "a/b" gives "a/", and a name without a slash gives "".
    if (buffer) std::strcpy(buffer, slash == std::string::npos ? "" : r->name.substr(0, slash + 1).c_str());
    if (type) *type = store().locationType;
    return 0;
}
inline int isRemote(Ofa_file* f) {
    return rec(f) ? store().remote : 0;
}
inline int tagControl(Ofa_file* f, const wchar_t*, int) {
    return rec(f) ? store().tagControl : 0;
}
inline int isWorkspace(Ofa_file*) {
    return 0;
}
inline int contentHints(Ofa_file* f, const wchar_t* model, int dependency, int flags, const wchar_t*) {
    if (!rec(f)) return 9;
    Store& s = store();
    s.hintModel = model ? model : L"";
    s.hintDependency = dependency;
    s.hintFlags = flags;
    ++s.hintCalls;
    return 0;
}
// Returns 1 when text was appended and 0 for null, unlike the status codes where 0 is success.
inline int appendError(const wchar_t* text) {
    if (!text) return 0;
    store().errorLog += text;
    return 1;
}
inline int getWriteOption() {
    return store().writeOption;
}
inline int setWriteOption(int v) {
    const int old = store().writeOption;
    store().writeOption = v;
    return old;
}

inline const ugc_record_io& table() {
    // Filled by position, so the order must follow the members of ugc_record_io. Several functions
    // share a signature, such as freeRecord and disposeRecord, and swapping them would still
    // compile.
    static const ugc_record_io t = {
        allocRecord, freeRecord,  disposeRecord, setName,     openName,       openRecord,     closeRecord,
        deleteFile,  readFile,    writeFile,     flushFile,   getPosition,    setPosition,    unwindFile,
        fileSize,    getLine,     putText,       fileName,    fullName,       location,       isRemote,
        tagControl,  isWorkspace, contentHints,  appendError, getWriteOption, setWriteOption,
    };
    return t;
}

/// Binds the memory-backed operations with an empty store for its lifetime; puts back the table
/// bound before.
class Binding {
public:
    // The store is shared, so a Binding made inside another one empties the outer one's files and
    // faults, both here and at its end.
    Binding() : previous_(ugc_bind_record_io(&table())) { store() = Store{}; }
    ~Binding() {
        store() = Store{};
        ugc_bind_record_io(previous_);
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    /// Puts a file.
    void put(const std::string& name, const std::string& bytes) { store().files[name] = bytes; }
    /// A file's bytes ("" when it does not exist).
    std::string get(const std::string& name) const {
        // Uses find, because indexing would create the file and make exists answer true
        // afterwards.
        auto it = store().files.find(name);
        return it == store().files.end() ? std::string() : it->second;
    }
    bool exists(const std::string& name) const { return store().files.count(name) != 0; }

private:
    const ugc_record_io* previous_;
};

/// A record opened on a memory file and a context over it, both released at the end.
class Context {
public:
    // When the open fails, both pointers stay null and get() returns null.
    Context(const std::string& name, const char* mode, int bufferSize = UGC_BUFFER_SIZE) {
        record_ = openName(name.c_str(), mode, 0);
        if (record_) file_ = ugc_new_file(record_, mode, nullptr, bufferSize);
    }
    ~Context() {
        // The context goes first, while the record it was built over is still open; disposeRecord
        // then closes and frees that record.
        ugc_delete_file(file_);
        disposeRecord(&record_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Context keeps ownership: the caller must not delete the returned pointer or use it after the
    // Context ends.
    ugc_file* get() const { return file_; }
    operator ugc_file*() const { return file_; }
    Ofa_file* record() const { return record_; }

private:
    Ofa_file* record_ = nullptr;
    ugc_file* file_ = nullptr;
};

} // namespace memio
