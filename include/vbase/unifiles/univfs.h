/// \file
/// The virtual file system location: one tree of directories whose nodes may carry mounts. A path
/// below a mount point is translated into the target location's path and the operation goes there;
/// any other path names a directory that exists only in the tree.
///
/// Paths below a mount are confined to it: "\" counts as "/", "." and ".." are resolved within the
/// mount, and a path that would leave it is refused. A read-only mount refuses every write, through
/// files opened on it too. Forwarding through nested virtual file systems stops at a depth of 16,
/// so mount cycles answer false or null. Target locations are not owned and must outlive the tree.
#pragma once

#include "vbase/export.h"
#include "vbase/unifiles/btkMemStore.h"
#include "vbase/unifiles/unilocation.h"

#include <vector>

/// A mount: the directory of the tree at mountPath stands for targetPath of the target location.
struct uniVfsMount {
    bool readOnly;
    unilocation* target; // not owned
    btkString targetPath;
    btkString mountPath;
};

/// The tree of a virtual file system: directories only, a mount record as the content of a mount
/// point, and the set of mount points.
class VB_API univfsFS : public btkMemStore {
public:
    ~univfsFS() override;
    void OnCreateNode(btkMemNode* node) override;
    void OnDestroyNode(btkMemNode* node) override;

    /// The mount points, ordered by address.
    std::vector<btkMemNode*> mounts;
};

class VB_API univfslocation : public unilocation {
public:
    /// A null tree makes a new one that the location owns.
    univfslocation(const char* prefix, univfsFS* fs);
    ~univfslocation() override;

    /// Mounts the target's targetPath at where (a path beginning with "/"). False for an empty or
    /// relative path, the location itself as target, or when the deepest existing node along where
    /// already carries a mount.
    bool Mount(const char* where, unilocation* target, bool readOnly, const char* targetPath);
    /// The target, its read-only flag and the target path of a rest below a mount; false for a rest
    /// in the virtual part of the tree or one that would leave its mount.
    bool MapPath(const char* rest, unilocation*& target, bool& readOnly, btkString& mappedPath);
    /// The rest of this location that a target location's full path stands for; false when no mount
    /// covers it.
    bool Unmap(const char* targetLocationPath, btkString& vfsPath);

    bool MakeURL(const char* rest, btkString& url) override;
    unifile* OpenFile(const char* rest, int mode) override;
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override;
    bool IsDir(const char* rest) override;
    bool DirCreate(const char* rest, int flag) override;
    bool DirRename(const char* rest, const char* newName, int flag) override;
    bool DirRemove(const char* rest, int flag) override;
    bool DelFile(const char* rest, int flag) override;
    bool Access(const char* rest, int mode) override;
    bool FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) override;
    bool FileGetSize(const char* rest, int& size) override;
    bool GetFileVersion(const char* rest, int mode, int& version, btkString& name) override;
    bool SetContentHints(const char* rest, uniContentHints* hints) override;
    bool ReleaseContentHints(const char* rest) override;
    bool GetNeutralData(const char* rest, uniPtrArray items, uniPtrArray& results) override;
    bool PutNeutralData(const char* rest, uniPtrArray items) override;
    bool GetPropertiesURL(const char* rest, btkString& url) override;
    bool LibSearch(const char* rest, const char* first, const char* second, btkString& found) override;

    univfsFS* GetFS() const { return store_; }

private:
    /// The node of a rest in the virtual part, or null.
    btkMemNode* VirtualNode(const char* rest);

    univfsFS* store_;
    bool ownsStore_;
};
