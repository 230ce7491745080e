/// \file
/// A location of the uniform file layer: the driver for one kind of storage, chosen by the first part
/// of a path ("mem:/a/b" goes to the location named "mem:"), and the process-wide registry of them.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/dsArray.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class unifile;
class unidir;
class btkTime;

/// Access modes of `unilocation::Access` and `uni_access`: whether the path exists, or may be
/// executed, written or read (the last three are bits that may be combined).
constexpr int kUniAccessExists = 0;
constexpr int kUniAccessExecute = 1;
constexpr int kUniAccessWrite = 2;
constexpr int kUniAccessRead = 4;

/// The size that the in-memory locations answer for a directory.
constexpr int kUniDirSize = 512;

/// A toolkit array of pointer-width words: transaction records, messages, neutral-data items and the
/// detail configurations that drivers exchange through a location.
typedef dsPtrArray uniPtrArray;

/// The content names of a file: name to number.
typedef std::map<std::string, int> uniContentNameMap;

/// The wide-text categories a location offers for an object type.
typedef std::vector<btkWString> uniCategoryList;

/// The content hints of a file: what a caller tells the file's location about the model it holds
/// (`uni_set_content_hints`). The texts belong to the caller and live for the call only: a driver
/// that keeps them copies them.
struct uniContentHints {
    /// The model's name, or null.
    const wchar_t* modelName;
    /// The dependency code of the file-access layer.
    int32_t dependency;
    /// The retrieval mode.
    int32_t retrievalMode;
    /// The model's category, or null.
    const wchar_t* category;
};

/// Base of every location driver. `name` is the prefix and ":"; a rest is the text of a path after
/// that colon as `Accept` produced it. The defaults refuse, except where a neutral answer lets a
/// caller go on (access, transactions, hints, neutral data) and where the base does real work from
/// the other operations (roots, URLs, user-interface text, file versions, detail configurations).
class VB_API unilocation {
public:
    /// Names the location prefix + ":".
    explicit unilocation(const char* prefix);
    unilocation(const unilocation&) = delete;
    unilocation& operator=(const unilocation&) = delete;

    /// Forgets failed logins (network locations); the base does nothing.
    virtual void ClearAuthenticationFailures();
    virtual ~unilocation();
    /// The root listing: one directory entry "//" (null when b is 1, the shortcut walk).
    virtual unidir* OpenRoots(int a, int b);
    /// The first root the rest begins with.
    virtual bool GetRootDir(const char* rest, btkString& root);
    virtual bool GetBrowserShortcut(int a, const char* root, btkString& text1, btkString& text2);
    /// True when the path is this location's name followed by a non-empty rest.
    virtual bool Accept(const char* path, btkString& rest);
    /// The full path of a rest: name + rest, with the root put in front when the rest lacks it.
    virtual bool MakeURL(const char* rest, btkString& url);
    virtual bool CopyPath(const char* in, btkString& out);
    virtual unifile* OpenFile(const char* rest, int mode);
    virtual unidir* OpenDir(const char* rest, const char* pattern, int flags);
    /// True when `OpenDir` gives a listing for the rest.
    virtual bool IsDir(const char* rest);
    virtual bool DirIsVirtual(const char* rest);
    virtual bool DirCreate(const char* rest, int flag);
    virtual bool DirRename(const char* rest, const char* newName, int flag);
    virtual bool DirRemove(const char* rest, int flag);
    virtual bool DelFile(const char* rest, int flag);
    virtual bool Truncate(const char* rest, int size);
    /// Whether the rest allows the access mode (`kUniAccessExists` and the other access modes); the
    /// base says yes.
    virtual bool Access(const char* rest, int mode);
    virtual bool FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3);
    virtual bool FileGetSize(const char* rest, int& size);
    /// Kind "unidrive" and a "... Location" text for a root; false for anything else.
    virtual bool GetUIInfo(const char* rest, btkString& path, btkString& kind, btkWString& text);
    virtual bool HasContentNames();
    virtual bool GetContentNames(const char* rest, uniContentNameMap& names);
    virtual bool Get2ndContentMsg(const char* rest, btkString& name, btkWString& msg1, btkWString& msg2,
                                  bool& flag, int x);
    virtual bool DirAllowedDispModes();
    virtual bool DirHasDetailConfigs();
    virtual int DirGetNumDetailConfigs();
    /// An array of `uniDetailConfig` pointers (uniDetail.h), or null.
    virtual uniPtrArray* DirGetDetailConfigs();
    virtual bool DirSetSelectedDetailConfig(const char* name);
    virtual int DirGetSelectedDetailConfig();
    virtual int SupportsFileVersioning();
    /// May the directory cache keep answers for this location.
    virtual bool DirCacheEligible();
    /// The version of a file named with numeric last extensions (mode 0: its own, 2: the next new
    /// one, others: the latest existing one, -1 when none exists).
    virtual bool GetFileVersion(const char* rest, int mode, int& version, btkString& name);
    virtual bool UgcTagControl(const char* rest, btkString& name, int& result);
    virtual bool UgcTagHint(const char* rest, btkStringArray names);
    virtual bool SetContentHints(const char* rest, uniContentHints* hints);
    virtual bool ReleaseContentHints(const char* rest);
    virtual bool OpenTxn(uniPtrArray records);
    virtual bool AddTxnHints(uniPtrArray records);
    virtual bool TestTxn(uniPtrArray records, uniPtrArray& messages);
    virtual bool CloseTxn(bool commit, uniPtrArray& messages);
    virtual bool GetTransactionOwner(const char* rest, btkString& url);
    virtual bool GetNeutralData(const char* rest, uniPtrArray items, uniPtrArray& results);
    virtual bool PutNeutralData(const char* rest, uniPtrArray items);
    virtual bool GetSubclass(const char* rest, btkString& subclass);
    virtual bool LibSearch(const char* rest, const char* first, const char* second, btkString& found);
    virtual bool GetPropertiesURL(const char* rest, btkString& url);
    virtual bool DirAllocCategoriesForType(const char* rest, int a, int b, bool c, uniCategoryList& list,
                                           int d);
    virtual bool DoesGuaranteeType(const char* rest);
    virtual bool DoesUseInstanceIndex(const char* rest);
    virtual bool IsTransient(const char* rest);

    /// The location name: prefix and ":".
    const btkString& GetLocationName() const { return name; }

    /// Enters the location in the registry and returns its id (from 1); 0 when it could not be
    /// entered. A location registered twice holds two ids; paths find it through the first entry.
    static int Register(unilocation* location);
    /// Withdraws the id and the first entry of its location; the location, or null when the id is
    /// unknown. The location is not deleted.
    static unilocation* Unregister(int id);
    /// The first registered location whose name begins the path and whose `Accept` takes it; rest
    /// receives the location-relative rest. Null for a null path or when none takes it.
    static unilocation* GetLocation(const char* path, btkString& rest);
    static unilocation* GetLocation(const char* path);

    /// One listing of every root of every location as a URL, or null when no location has roots.
    static unidir* OpenAllRoots(int a, int b);
    /// The browser shortcuts of every location; the number of entries appended to text1s.
    static int CollectBrowserShortcuts(int a, btkStringArray& text1s, btkStringArray& text2s,
                                       btkStringArray& urls);

protected:
    btkString name;
    int selectedDetailConfig = -1;
};

VB_BEGIN_C
/// Forgets failed logins on every registered location.
VB_API void uni_clear_authentication_failures(void);
VB_END_C

/// Splits "//user:password@host:port/path" (a "\" counts as "/"); always true. port is -1 when none
/// is given and 0 when the text after ":" is not a port number (1..65535).
VB_API bool uni_split_url(const char* path, btkString& host, int& port, btkString& user, btkString& password,
                          btkString& rest);
