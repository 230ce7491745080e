/// \file
/// The toolkit's file path (`btkPath`): a normalised path text with "\" separators and the last
/// toolkit error code of the operations that touch the file system; the file information of a path
/// (`btkFileInfo`), an owning list of paths (`btkPathList`) and the split of a location name.
///
/// The text keeps the form that peers and callers exchange ("C:\dir\file", "\\host\share\file",
/// "\dir"). Only the operations that reach the file system turn it into a POSIX path, with "/"
/// separators; a drive letter or a share cannot be reached here and is reported as not found. The
/// text rules resolve no ".." component: confining a path to a tree is the caller's work.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkObject.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/dsArray.h"

#include <cstdint>
#include <ctime>

class btkFileInfo;

/// A normalised path text with the last error code of its file-system operations.
class VB_API btkPath : public btkObject {
public:
    /// Mode bits of `CheckAccess`.
    enum : int {
        kAccessExecute = 1, ///< the extension names a program (BAT, COM, EXE)
        kAccessCreate = 2,  ///< a file can be created here (in the directory, or beside the file)
    };

    /// The empty path.
    btkPath();
    /// The text, normalised.
    btkPath(const char* text);
    btkPath(const btkString& text);
    /// The same text, not normalised again; the error code starts at 0.
    btkPath(const btkPath& other);
    btkPath& operator=(const btkPath& other);
    ~btkPath() override;

    /// The last component; empty for the empty path and a bare drive.
    btkString GetName() override;
    /// The file information of this path, or null for a plain path.
    virtual btkFileInfo* AsFileInfo() { return nullptr; }

    /// Makes "/" into "\", collapses doubled separators (a leading "\\" pair is kept) and drops a
    /// trailing separator that is not the root.
    void Normalize();
    /// Appends a component, with a separator unless the path is empty or a bare drive, or the name
    /// is empty.
    btkPath& operator+=(const btkString& name);

    /// The text after the last "." of the whole text; empty without one.
    btkString GetExtension() const;
    /// The text before the last "."; the whole text without one.
    btkString StripExtension() const;
    /// The parent path; empty for the empty path, a bare drive or a text without separator.
    btkPath GetParent() const;
    /// True when the path names a directory; a failed look-up records its error code.
    bool IsDirectory();
    /// Becomes a fresh temporary file name (the file is not kept) in `TEMP`, else `TMP`, else
    /// `TMPDIR` (the first that is set), else /tmp ("." without it); a failure records its error code.
    bool MakeTempName(const char* prefix);
    /// Becomes a fresh temporary file name in the directory; the error code is left alone.
    bool MakeTempNameIn(const btkPath& directory, const char* prefix);
    /// Whether the path can be used for the mode's bits (0: it exists).
    bool CheckAccess(int mode);
    bool Exists() { return CheckAccess(0); }

    const btkString& Text() const { return path_; }
    const char* c_str() const { return path_.Text(); }
    bool IsEmpty() const { return path_.IsEmpty(); }
    /// True for a text of exactly two characters, a letter and ":".
    bool IsBareDrive() const;

protected:
    btkString path_;
};

/// A child path: the path, "\" and the name, normalised (the empty path gives "\" and the name).
VB_API btkPath operator+(const btkPath& path, const char* name);
VB_API btkPath operator+(const btkPath& path, const btkString& name);

/// A path with what `Stat` found of its file.
class VB_API btkFileInfo : public btkPath {
public:
    btkFileInfo() = default;
    btkFileInfo(const char* text) : btkPath(text) {}
    btkFileInfo(const btkString& text) : btkPath(text) {}
    btkFileInfo* AsFileInfo() override { return this; }

    /// Reads the file's status (the flag is not used); false, and the object stays invalid, when it
    /// cannot be read.
    bool Stat(int flag = 0);

    time_t modTime = 0;
    bool isFile = false;
    bool isLink = false;
    int64_t size = 0;
    bool valid = false;
};

/// A list of paths that owns copies of them.
class VB_API btkPathList : public btkObject {
public:
    /// n empty paths.
    explicit btkPathList(int n = 0);
    btkPathList(const btkPathList& other);
    btkPathList& operator=(const btkPathList& other);
    ~btkPathList() override;

    /// Appends a copy, except of the empty path and a bare drive.
    void Append(const btkPath& path);
    /// Deletes every path.
    void Clear();
    /// Path i; i must be below the count.
    btkPath& At(uint32_t i) const;
    uint32_t Count() const { return paths_.Count(); }

private:
    void CopyFrom(const btkPathList& other);
    dsPtrArray paths_;
};

/// Splits a text at its first ":": the location name and the rest (the remaining tokens with their
/// ":" separators). True when both are non-empty.
VB_API bool btkSplitAtColon(const char* text, btkString& first, btkString& rest);
