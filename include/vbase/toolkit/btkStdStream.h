/// \file
/// Buffers over platform handles and the process's standard channels.
///
/// `btkHandleIStreamBuf` reads a handle (standard input unless told otherwise) and
/// `btkHandleOStreamBuf` writes standard output (kind 0), standard error (kind 1) or nothing (any
/// other kind), each with a 4096-byte block. `btkStdInBuf` and `btkStdOutBuf` are the same buffers
/// over any handle the caller names (a pipe, a socket, a file).
///
/// `btkStdInStream` and `btkStdOutStream` are the channels over them; each also answers its handle
/// through the handle interfaces of the events, so that a wait can be built on it.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkStreamBuf.h"
#include "vbase/toolkit/btkEvent.h"

/// An input buffer over a handle; a read of 0 bytes is the end of the input.
class VB_API btkHandleIStreamBuf : public btkIStreamBuf {
public:
    static constexpr int kSize = 4096;
    explicit btkHandleIStreamBuf(btkHandle handle = btkStdInHandle()) : handle_(handle) { size = kSize; }
    btkHandle Handle() const { return handle_; }
    long Read(char* destination, uint32_t n) override;

private:
    btkHandle handle_;
};

/// The input buffer over a handle of the caller's choice.
using btkStdInBuf = btkHandleIStreamBuf;

/// An output buffer over standard output (kind 0), standard error (kind 1) or no handle.
class VB_API btkHandleOStreamBuf : public btkOStreamBuf {
public:
    static constexpr int kSize = 4096;
    explicit btkHandleOStreamBuf(int kind);
    btkHandle Handle() const { return handle_; }
    /// The bytes written, or -1.
    long Write(const char* source, uint32_t n) override;

protected:
    struct OnHandle {};
    btkHandleOStreamBuf(OnHandle, btkHandle handle) : handle_(handle) { size = kSize; }

private:
    btkHandle handle_;
};

/// The output buffer over a handle of the caller's choice. Pending output is dropped with the
/// buffer: flush it first.
class VB_API btkStdOutBuf : public btkHandleOStreamBuf {
public:
    explicit btkStdOutBuf(btkHandle handle) : btkHandleOStreamBuf(OnHandle{}, handle) {}
};

/// The process's standard-input channel.
class VB_API btkStdInStream : public btkStreamChannel, public btkIHandle {
public:
    btkStdInStream();
    ~btkStdInStream() override;

    /// The stream buffer through which all reads go.
    btkHandleIStreamBuf* GetBuffer() const { return buf_; }
    btkHandle GetIHandle() override;

    /// Ready when a key waits on the console.
    btkWaitSource* NewInputWaitSource() override;
    btkWaitSource* NewOutputWaitSource() override { return nullptr; }

protected:
    /// The unread bytes, after a fill when a key waits on the console (without blocking).
    std::streambuf* InputView() override;
    void ReleaseInputView() override {}
    std::streambuf* OutputView() override { return nullptr; }
    void ReleaseOutputView() override {}

private:
    btkHandleIStreamBuf* buf_;
};

/// The process's standard-output (0) or standard-error (1) channel.
class VB_API btkStdOutStream : public btkStreamChannel, public btkOHandle {
public:
    explicit btkStdOutStream(int which);
    /// Sends what is still pending, then frees the buffer.
    ~btkStdOutStream() override;

    /// The stream buffer through which all writes go; `pubsync` flushes it.
    btkHandleOStreamBuf* GetBuffer() const { return buf_; }
    btkHandle GetOHandle() override;

    btkWaitSource* NewInputWaitSource() override { return nullptr; }
    btkWaitSource* NewOutputWaitSource() override { return nullptr; }

protected:
    std::streambuf* InputView() override { return nullptr; }
    void ReleaseInputView() override {}
    std::streambuf* OutputView() override { return nullptr; }
    void ReleaseOutputView() override {}

private:
    btkHandleOStreamBuf* buf_;
};
