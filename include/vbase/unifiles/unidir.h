/// \file
/// A directory listing of the uniform file layer, the ready-made in-memory listing most drivers fill,
/// and the wrapper that hands out another driver's listing.
#pragma once

#include "vbase/toolkit/btkObject.h"

#include <memory>
#include <vector>

class uniDetailConfigState;

/// Base of every listing: an open flag, flags, the listed path and the name pattern. Entries are read
/// with `ReadNext` until it gives an empty name.
class VB_API unidir : public btkObject {
public:
    unidir() = default;
    /// Runs the base `DoClose` when still open (a derived class closes its own resources first).
    ~unidir() override;
    unidir(const unidir&) = delete;
    unidir& operator=(const unidir&) = delete;

    /// Starts the listing again from its first entry.
    virtual bool Rewind() = 0;
    /// The next entry; an empty name ends the listing.
    virtual bool ReadNext(btkString& name, bool& isDir, bool flag) = 0;
    /// One column's text for an entry of a detail listing; the base has none.
    virtual bool GetEntryDetail(const char* entryRest, uniDetailConfigState* state, int column,
                                btkWString& value);
    /// Ends the listing's use; the base clears the open flag.
    virtual void DoClose();

    /// Closes the listing through `DoClose` once.
    void Close();

    bool IsOpened() const { return opened_; }
    int GetFlags() const { return flags_; }
    const btkString& GetPath() const { return path_; }
    const btkString& GetPattern() const { return pattern_; }

    /// Lists the path through the location that takes it; null when none takes it or it gives no
    /// listing. The caller closes and deletes the listing.
    static unidir* OpenNew(const char* path, const char* pattern, int flags);

protected:
    /// Marks the listing open with the path, the pattern (null: empty) and the flags.
    void MarkOpened(const char* path, const char* pattern, int flags);
    void SetClosed() { opened_ = false; }

private:
    bool opened_ = false;
    int flags_ = 0;
    btkString path_;
    btkString pattern_;
};

/// Deleter of an owned listing: closes it, then deletes it.
struct uniDirCloser {
    void operator()(unidir* listing) const {
        listing->Close();
        delete listing;
    }
};

/// An owned listing, closed and deleted with its owner.
using uniDirPtr = std::unique_ptr<unidir, uniDirCloser>;

/// One entry of an in-memory listing.
struct uniDirEntry {
    btkString name;
    bool isDir;
};

/// A listing held in memory: the driver adds the names that pass the pattern, the caller reads them.
class VB_API uniListDir : public unidir {
public:
    uniListDir() = default;
    ~uniListDir() override;

    /// Opens the listing empty, with read index 0.
    void SetOpened(const char* path, const char* pattern, int flags);
    /// True when the pattern is empty or the name matches it.
    bool Matches(const char* name) const;
    /// Appends a file entry when the name passes the pattern.
    void AddFile(const char* name);
    /// Appends a directory entry when the name passes the pattern.
    void AddDir(const char* name);
    int EntryCount() const { return static_cast<int>(entries_.size()); }

    bool Rewind() override;
    /// The entry at the read index; past the last one an empty name (isDir untouched). Always true.
    bool ReadNext(btkString& name, bool& isDir, bool flag) override;
    bool GetEntryDetail(const char* entryRest, uniDetailConfigState* state, int column,
                        btkWString& value) override;
    /// Drops the entries and the read index and clears the open flag.
    void DoClose() override;

private:
    void Add(const char* name, bool isDir);

    std::vector<uniDirEntry> entries_;
    size_t readIndex_ = 0;
};

/// A listing that hands out another driver's listing as its own; it owns the wrapped listing.
class VB_API uniDirWrapper : public unidir {
public:
    uniDirWrapper() = default;
    ~uniDirWrapper() override;

    /// Takes the wrapped listing and opens with the path, pattern (null: empty) and flags.
    void SetOpened(unidir* wrapped, const char* path, const char* pattern, int flags);
    unidir* GetWrapped() const { return wrapped_.get(); }

    bool Rewind() override;
    bool ReadNext(btkString& name, bool& isDir, bool flag) override;
    bool GetEntryDetail(const char* entryRest, uniDetailConfigState* state, int column,
                        btkWString& value) override;
    /// Deletes the wrapped listing and clears the open flag.
    void DoClose() override;

private:
    std::unique_ptr<unidir> wrapped_;
};
