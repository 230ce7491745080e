/// \file
/// The process's standard channels as stream objects: standard input (`btkStdInStream`) and standard
/// output or error (`btkStdOutStream`), each with a 4096-byte stream buffer over its handle.
///
/// Every read or write goes through the object's buffer; the handle itself is answered through the
/// handle interfaces of the events, so that a wait can be built on it.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkEvent.h"

#include <streambuf>

/// A stream buffer that fills itself from a handle.
class VB_API btkStdInBuf : public std::streambuf {
public:
    static constexpr int kSize = 4096;
    explicit btkStdInBuf(btkHandle handle) : handle_(handle) { setg(buf_, buf_, buf_); }
    btkHandle Handle() const { return handle_; }

protected:
    int_type underflow() override;

private:
    btkHandle handle_;
    char buf_[kSize];
};

/// A stream buffer that writes to a handle when full and on request (sync).
class VB_API btkStdOutBuf : public std::streambuf {
public:
    static constexpr int kSize = 4096;
    explicit btkStdOutBuf(btkHandle handle) : handle_(handle) { setp(buf_, buf_ + kSize); }
    ~btkStdOutBuf() override { sync(); }
    btkHandle Handle() const { return handle_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Drain();
    btkHandle handle_;
    char buf_[kSize];
};

/// The process's standard-input channel.
class VB_API btkStdInStream : public btkIHandle {
public:
    btkStdInStream();
    ~btkStdInStream() override;
    btkStdInStream(const btkStdInStream&) = delete;
    btkStdInStream& operator=(const btkStdInStream&) = delete;

    /// The stream buffer through which all reads go.
    btkStdInBuf* GetBuffer() const { return buf_; }
    btkHandle GetIHandle() override;

private:
    btkStdInBuf* buf_;
};

/// The process's standard-output (0) or standard-error (1) channel.
class VB_API btkStdOutStream : public btkOHandle {
public:
    explicit btkStdOutStream(int which);
    ~btkStdOutStream() override;
    btkStdOutStream(const btkStdOutStream&) = delete;
    btkStdOutStream& operator=(const btkStdOutStream&) = delete;

    /// The stream buffer through which all writes go; `pubsync` flushes it.
    btkStdOutBuf* GetBuffer() const { return buf_; }
    btkHandle GetOHandle() override;

private:
    btkStdOutBuf* buf_;
};
