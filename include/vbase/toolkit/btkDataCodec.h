/// \file
/// Codecs of the typed data streams: how bytes, 32-bit integers, doubles and strings become bytes on
/// a stream buffer and back. Three codecs exist, each one process-wide instance:
/// - `btkTextCodec`: values as readable text (decimal integers, doubles in the stream's default
///   notation, strings as their bytes), with no separators between values;
/// - `btkNativeCodec`: raw host byte order, for data that never leaves the process;
/// - `btkNetworkCodec`: the network encoding, most significant byte first on every host: integers as
///   4 bytes, doubles as their 8 IEEE-754 bytes, strings as a 4-byte length and the bytes (in the
///   library's multibyte form) without a terminator.
///
/// A codec holds no per-stream state: one instance serves every stream and thread. Every operation
/// answers one of the results below; the data stream turns them into its state bits.
#pragma once

#include "vbase/export.h"

#include <cstdint>
#include <streambuf>

class btkString;

/// Base of the three codecs.
class VB_API btkDataCodec {
public:
    /// Results of the typed reads and writes.
    enum Result : int {
        kOk = 0,
        kShortRead = 2,  ///< the source gave fewer bytes than the value needs, or the input ended
        kShortWrite = 3, ///< the sink took fewer bytes than offered
        kNotAValue = 4,  ///< the text was not a value of the type (text codec)
    };

    /// The text, native and network codecs, made on first request.
    static btkDataCodec* Text();
    static btkDataCodec* Native();
    static btkDataCodec* Network();

    explicit btkDataCodec(int32_t isBinary) : binary(isBinary) {}
    virtual ~btkDataCodec() = default;
    btkDataCodec(const btkDataCodec&) = delete;
    btkDataCodec& operator=(const btkDataCodec&) = delete;

    /// Up to n raw bytes from the source: the number read. No length or framing.
    virtual uint32_t ReadBlock(void* buffer, uint32_t n, std::streambuf* src);
    /// The n raw bytes to the sink: kOk when all were taken, else kShortWrite.
    virtual int WriteBlock(const void* buffer, uint32_t n, std::streambuf* dst);

    virtual int ReadByte(uint8_t* value, std::streambuf* src) = 0;
    virtual int WriteByte(uint8_t value, std::streambuf* dst) = 0;
    virtual int ByteSize(uint8_t value) const = 0;

    virtual int ReadInt(int32_t* value, std::streambuf* src) = 0;
    virtual int WriteInt(int32_t value, std::streambuf* dst) = 0;
    virtual int IntSize(int32_t value) const = 0;

    virtual int ReadDouble(double* value, std::streambuf* src) = 0;
    virtual int WriteDouble(double value, std::streambuf* dst) = 0;
    virtual int DoubleSize(double value) const = 0;

    /// Reads a string; the delimiter matters to the text codec only. On a short read the string is
    /// left as it was.
    virtual int ReadString(btkString* value, std::streambuf* src, char delimiter) = 0;
    virtual int WriteString(const char* text, std::streambuf* dst) = 0;
    virtual int StringSize(const char* text) const = 0;

    /// Non-zero for the binary codecs (native and network): files they write are opened in binary
    /// mode.
    int32_t binary;
};

/// Values as text: integers in decimal, doubles in general notation with six significant digits,
/// bytes and strings as themselves. Reads are the standard formatted extraction.
class VB_API btkTextCodec : public btkDataCodec {
public:
    btkTextCodec() : btkDataCodec(0) {}

    int ReadByte(uint8_t* value, std::streambuf* src) override;
    int WriteByte(uint8_t value, std::streambuf* dst) override;
    /// A byte's text form is the byte itself: 1.
    int ByteSize(uint8_t value) const override;

    int ReadInt(int32_t* value, std::streambuf* src) override;
    int WriteInt(int32_t value, std::streambuf* dst) override;
    /// Characters of the integer's decimal text, a minus sign included.
    int IntSize(int32_t value) const override;

    int ReadDouble(double* value, std::streambuf* src) override;
    int WriteDouble(double value, std::streambuf* dst) override;
    /// Characters of the double as a stream writes it with default settings (six significant digits,
    /// fixed or exponent form, whichever the stream picks).
    int DoubleSize(double value) const override;
    /// The older name of `DoubleSize`.
    int RealSize(double value) const { return DoubleSize(value); }

    /// One word: with delimiter 0, leading white space is skipped and the word ends at white space;
    /// else it ends at the delimiter. The ending character is consumed and not stored.
    int ReadString(btkString* value, std::streambuf* src, char delimiter) override;
    /// The bytes alone: no length, no terminator.
    int WriteString(const char* text, std::streambuf* dst) override;
    int StringSize(const char* text) const override;

    /// Room for the text form of a number and its NUL.
    static constexpr int kNumberText = 32;
    /// The text form of an integer or a double, as written: its length (at most kNumberText - 1)
    /// and the text with its NUL in the buffer.
    static int FormatInt(int32_t value, char (&buffer)[kNumberText]);
    static int FormatDouble(double value, char (&buffer)[kNumberText]);
};

/// Values in host byte order; a string is its 4-byte host-order length and its bytes.
class VB_API btkNativeCodec : public btkDataCodec {
public:
    btkNativeCodec() : btkDataCodec(1) {}

    int ReadByte(uint8_t* value, std::streambuf* src) override;
    int WriteByte(uint8_t value, std::streambuf* dst) override;
    int ByteSize(uint8_t) const override { return 1; }

    int ReadInt(int32_t* value, std::streambuf* src) override;
    int WriteInt(int32_t value, std::streambuf* dst) override;
    int IntSize(int32_t) const override { return 4; }

    int ReadDouble(double* value, std::streambuf* src) override;
    int WriteDouble(double value, std::streambuf* dst) override;
    int DoubleSize(double) const override { return 8; }

    int ReadString(btkString* value, std::streambuf* src, char delimiter) override;
    int WriteString(const char* text, std::streambuf* dst) override;
    int StringSize(const char* text) const override;
};

/// The network encoding: most significant byte first whatever the host, strings as a 4-byte length
/// and the bytes in the library's multibyte form (EUC-JP in Japanese mode), no terminator.
class VB_API btkNetworkCodec : public btkDataCodec {
public:
    btkNetworkCodec();

    /// The longest string a read accepts, in bytes; a longer announced length is a short read.
    static constexpr int32_t kMaxStringBytes = 64 * 1024 * 1024;

    int ReadByte(uint8_t* value, std::streambuf* src) override;
    int WriteByte(uint8_t value, std::streambuf* dst) override;
    int ByteSize(uint8_t) const override { return 1; }

    int ReadInt(int32_t* value, std::streambuf* src) override;
    int WriteInt(int32_t value, std::streambuf* dst) override;
    int IntSize(int32_t) const override { return 4; }

    int ReadDouble(double* value, std::streambuf* src) override;
    int WriteDouble(double value, std::streambuf* dst) override;
    int DoubleSize(double) const override { return 8; }

    int ReadString(btkString* value, std::streambuf* src, char delimiter) override;
    int WriteString(const char* text, std::streambuf* dst) override;
    /// 4 plus the bytes of the text in its wire form.
    int StringSize(const char* text) const override;

    /// Whether the host's own byte order is the network order (found at construction).
    bool HostIsNetworkOrder() const { return hostIsNetworkOrder_; }

private:
    bool hostIsNetworkOrder_;
};
