// The classes of the "bnfs" location: the driver, its files and its listings. The location is one
// static object made by uni_register_bnfs_location (vbase/net/unibnfs.h). Private to the library and
// its tests.
#pragma once

#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

class BNFSConnection;
class unibnfsfile;
class unibnfsdir;

/// The driver of paths bnfs://host:port/path.
class unibnfslocation : public unilocation {
public:
    unibnfslocation();
    ~unibnfslocation() override;

    /// bnfs: + "/" (unless the rest begins with "//") + rest; false unless the rest begins with "/".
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
    bool DirAllowedDispModes() override;
    bool GetFileVersion(const char* rest, int mode, int& version, btkString& name) override;
    /// The record's first two integers travel (with an empty name: the record carries none).
    bool SetContentHints(const char* rest, uniContentHints* hints) override;
    bool ReleaseContentHints(const char* rest) override;
    bool GetNeutralData(const char* rest, uniPtrArray items, uniPtrArray& results) override;
    bool PutNeutralData(const char* rest, uniPtrArray items) override;
    /// The library found, as bnfs://host:port + the rest the server answered (port -1 stays -1).
    bool LibSearch(const char* rest, const char* first, const char* second, btkString& found) override;
    bool GetPropertiesURL(const char* rest, btkString& url) override;

    /// A pooled connection to the rest's server, with the server-side path in serverPath; null when
    /// the rest names no host or the server cannot be reached.
    virtual BNFSConnection* Connect(const char* rest, btkString& serverPath);
    virtual unibnfsfile* NewFile();
    virtual unibnfsdir* NewDir();

    /// The static location, or null before the first registration.
    static unibnfslocation* Instance();
};

/// An open file on a server: one use of a pooled connection and the server's handle.
class unibnfsfile : public unifile {
public:
    explicit unibnfsfile(unibnfslocation* location);
    ~unibnfsfile() override;

    /// Opens the rest's file on its server (binary); the file keeps the connection.
    bool Open(const char* rest, int mode);

    bool Read(void* buffer, unsigned size, unsigned& count) override;
    bool Peek(void* buffer, unsigned size, unsigned& count) override;
    bool Write(const void* buffer, unsigned size) override;
    bool GetPos(long& position) override;
    bool SetPos(long position) override;
    bool SetOff(int whence, long offset) override;
    /// Closes the server's handle and gives the connection back.
    void DoClose() override;

    BNFSConnection* GetConnection() const { return connection_; }
    int GetHandle() const { return handle_; }

private:
    unibnfslocation* location_;
    BNFSConnection* connection_ = nullptr;
    int handle_ = -1;
};

/// A listing: a server's directory, or at the root the servers found.
class unibnfsdir : public uniListDir {
public:
    explicit unibnfsdir(unibnfslocation* location);
    ~unibnfsdir() override;

    /// Fills the listing; false (and closed) when the server or the root sources give nothing.
    virtual bool Open(const char* rest, const char* pattern);

private:
    bool ServerListing(const char* rest);
    unibnfslocation* location_;
};

/// The root listing's lock (load step 6) and the location's end.
void unibnfs_Load();
void unibnfs_Unload();
/// Fills the listing with the servers found, under the root listing's lock; public for the tests.
bool unibnfs_RootListing(uniListDir& listing);
