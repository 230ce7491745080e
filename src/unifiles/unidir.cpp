// The listing base, the in-memory listing and the listing wrapper.
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unilocation.h"

// Implements directory listings in three layers: a base that tracks whether a listing is open and
// with which path, pattern and flags, an in-memory listing filled entry by entry and read back
// through a cursor, and a wrapper that passes reads on to a listing it owns. A full path is opened
// by finding its location and handing over the path's rest. The in-memory listing reports its end
// as a successful read with an empty name. Destructors name their own class's DoClose, because
// virtual calls no longer reach derived classes there.
unidir::~unidir() {
    if (opened_) unidir::DoClose();
}

bool unidir::GetEntryDetail(const char*, uniDetailConfigState*, int, btkWString&) {
    return false;
}

void unidir::DoClose() {
    opened_ = false;
}

void unidir::Close() {
    if (!opened_) return;
    DoClose();
    // Cleared again after the virtual call, so an override that leaves the flag set is still not
    // run twice.
    opened_ = false;
}

void unidir::MarkOpened(const char* path, const char* pattern, int flags) {
    opened_ = true;
    flags_ = flags;
    path_ = path ? path : "";
    pattern_ = pattern ? pattern : "";
}

unidir* unidir::OpenNew(const char* path, const char* pattern, int flags) {
    btkString rest;
    unilocation* location = unilocation::GetLocation(path, rest);
    // Null means either that no location takes the path or that the location could not open it.
    return location ? location->OpenDir(rest, pattern, flags) : nullptr;
}

uniListDir::~uniListDir() {
    if (IsOpened()) uniListDir::DoClose();
}

// Call this before adding entries: Add filters by the pattern stored here, and entries already
// held are not filtered again.
void uniListDir::SetOpened(const char* path, const char* pattern, int flags) {
    MarkOpened(path, pattern, flags);
    readIndex_ = 0;
}

bool uniListDir::Matches(const char* name) const {
    const btkString& pattern = GetPattern();
    if (pattern.IsEmpty()) return true;
    return btkString(name ? name : "").Match(pattern);
}

void uniListDir::Add(const char* name, bool isDir) {
    if (!Matches(name)) return;
    entries_.push_back(uniDirEntry{btkString(name ? name : ""), isDir});
}

void uniListDir::AddFile(const char* name) {
    Add(name, false);
}

void uniListDir::AddDir(const char* name) {
    Add(name, true);
}

bool uniListDir::Rewind() {
    readIndex_ = 0;
    return true;
}

bool uniListDir::ReadNext(btkString& name, bool& isDir, bool) {
    if (readIndex_ >= entries_.size()) {
        name = "";
        return true;
    }
    const uniDirEntry& e = entries_[readIndex_++];
    name = e.name;
    isDir = e.isDir;
    return true;
}

bool uniListDir::GetEntryDetail(const char*, uniDetailConfigState*, int, btkWString&) {
    return false;
}

void uniListDir::DoClose() {
    entries_.clear();
    readIndex_ = 0;
    SetClosed();
}

uniDirWrapper::~uniDirWrapper() {
    if (IsOpened()) uniDirWrapper::DoClose();
}

void uniDirWrapper::SetOpened(unidir* wrapped, const char* path, const char* pattern, int flags) {
    // Resetting to the pointer already held would delete the listing that is about to be used.
    if (wrapped_.get() != wrapped) wrapped_.reset(wrapped);
    MarkOpened(path, pattern, flags);
}

bool uniDirWrapper::Rewind() {
    return wrapped_ && wrapped_->Rewind();
}

bool uniDirWrapper::ReadNext(btkString& name, bool& isDir, bool flag) {
    if (!wrapped_) return false;
    return wrapped_->ReadNext(name, isDir, flag);
}

bool uniDirWrapper::GetEntryDetail(const char*, uniDetailConfigState*, int, btkWString&) {
    return false;
}

void uniDirWrapper::DoClose() {
    // Detached first, so the wrapped listing's destruction never finds it here.
    std::unique_ptr<unidir> wrapped = std::move(wrapped_);
    SetClosed();
}
