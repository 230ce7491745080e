/// \file
/// A location driver over one directory tree of the local file system, confined to that tree: what
/// a host serves to network file clients (fileservice.h).
///
/// A rest is read relative to the root whatever its form: "\" counts as "/", a leading "/" or "//"
/// and a drive-like first component ("C:") name entries below the root, "." is skipped, and ".."
/// steps up within the tree; a rest whose ".." would climb above the root is refused. Symbolic
/// links are never followed, neither on the way nor at the end, so a link inside the tree cannot
/// lead out of it; listings show only regular files and directories. Files hold at most 2^31 - 1
/// bytes as far as callers are told: sizes and positions beyond that are not answered.
///
/// Modes of `OpenFile`: bit 2 creates (or empties) the file for reading and writing, else bit 1
/// opens an existing file for reading; other bits are ignored. Times are (creation when the file
/// system keeps it, else last change of content; last access; last change of content).
#pragma once

#include "vbase/export.h"
#include "vbase/unifiles/unilocation.h"

#include <string>
#include <vector>

/// A location of the local file system below one root directory.
class VB_API vbRootLocation : public unilocation {
public:
    /// Serves the directory root under the location prefix; see `IsValid`.
    vbRootLocation(const char* prefix, const char* root);
    ~vbRootLocation() override;

    /// True when the root directory could be opened.
    bool IsValid() const { return rootFd_ >= 0; }
    const std::string& Root() const { return root_; }

    /// The components of a rest below the root, with "." and ".." resolved; false for a rest that
    /// would climb above the root.
    static bool Confine(const char* rest, std::vector<std::string>& components);

    unifile* OpenFile(const char* rest, int mode) override;
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override;
    bool IsDir(const char* rest) override;
    /// Creates the directory and its missing parents.
    bool DirCreate(const char* rest, int flag) override;
    /// Renames the entry within its directory; the new name is one component and must not exist.
    bool DirRename(const char* rest, const char* newName, int flag) override;
    /// Removes an empty directory.
    bool DirRemove(const char* rest, int flag) override;
    /// Removes a file (not a directory).
    bool DelFile(const char* rest, int flag) override;
    bool Truncate(const char* rest, int size) override;
    bool Access(const char* rest, int mode) override;
    bool FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) override;
    bool FileGetSize(const char* rest, int& size) override;

private:
    struct Target;
    /// The directory holding the rest's entry and the entry's name ("." for the root).
    bool Resolve(const char* rest, Target& target) const;

    std::string root_;
    int rootFd_ = -1;
};
