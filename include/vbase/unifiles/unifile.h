/// \file
/// An open file of the uniform file layer, as every location driver hands it out.
#pragma once

#include "vbase/toolkit/btkObject.h"

#include <memory>

/// File mode bits, as locations' `OpenFile` receives them and `unifile::GetMode` keeps them: read an
/// existing file, write (creating the file), and a bit passed to the driver unchanged.
constexpr int kUniModeRead = 1;
constexpr int kUniModeWrite = 2;
constexpr int kUniModePassThrough = 8;

/// Base of every open file: an open flag, the mode it was opened with and the path the driver
/// received. Drivers supply `Read`, `Write`, `GetPos` and `SetPos`; `Peek` and `SetOff` are built on
/// them. Positions are 64-bit; the position -1 means the end of the file.
class VB_API unifile : public btkObject {
public:
    unifile() = default;
    /// Runs the base `DoClose` when the file is still open (a derived class closes its own
    /// resources in its own destructor).
    ~unifile() override;
    unifile(const unifile&) = delete;
    unifile& operator=(const unifile&) = delete;

    /// Reads up to size bytes; count receives the number read.
    virtual bool Read(void* buffer, unsigned size, unsigned& count) = 0;
    /// Reads like `Read` and moves back to where it started, whether the read succeeded or not.
    virtual bool Peek(void* buffer, unsigned size, unsigned& count);
    virtual bool Write(const void* buffer, unsigned size) = 0;
    virtual bool GetPos(long& position) = 0;
    /// Moves to the position; -1 moves to the end.
    virtual bool SetPos(long position) = 0;
    /// Moves relative to the start (whence 0), the current position (1) or the end (2).
    virtual bool SetOff(int whence, long offset);
    /// Ends the file's use; the base clears the open flag.
    virtual void DoClose();

    /// Closes the file through `DoClose` once; a closed file is left alone.
    void Close();
    /// Marks the file open under the name with the mode (drivers call it once their open is done).
    void SetOpened(const char* name, int mode);
    /// Moves to the start.
    bool Rewind() { return SetPos(0); }
    /// Moves to the end.
    bool Unwind() { return SetPos(-1); }

    /// Opens the path through the location that takes it; null when none takes it or its open
    /// fails. The caller closes and deletes the file.
    static unifile* OpenNew(const char* path, int mode);

    bool IsOpened() const { return opened_; }
    int GetMode() const { return mode_; }
    /// The path as the driver received it.
    const char* GetFileName() const { return name_.Text(); }

protected:
    void SetClosed() { opened_ = false; }

private:
    bool opened_ = false;
    int mode_ = 0;
    btkString name_;
};

/// A file that hands out another driver's file as its own: every transfer goes to the wrapped file,
/// which the wrapper owns.
class VB_API uniFileWrapper : public unifile {
public:
    uniFileWrapper() = default;
    ~uniFileWrapper() override;

    bool Read(void* buffer, unsigned size, unsigned& count) override;
    bool Peek(void* buffer, unsigned size, unsigned& count) override;
    bool Write(const void* buffer, unsigned size) override;
    bool GetPos(long& position) override;
    bool SetPos(long position) override;
    bool SetOff(int whence, long offset) override;
    /// Deletes the wrapped file (its own destructor closes it) and clears the open flag.
    void DoClose() override;

    /// Takes the wrapped file and marks this one open under the name with the mode.
    void SetOpened(unifile* wrapped, const char* name, int mode);
    unifile* GetWrapped() const { return wrapped_.get(); }

private:
    std::unique_ptr<unifile> wrapped_;
};
