/// \file
/// The serializers of iolib: encoders and decoders of single values on a standard stream buffer.
///
/// Three process-wide serializers exist: `Ascii` writes values as text, `Binary` as fixed-width
/// bytes (little-endian, the byte order of every host the library runs on) and `XDR` as fixed-width
/// bytes, most significant first. Serializers raise nothing: every operation answers a `TryCode`,
/// and a failed read leaves its destination unchanged (except the Ascii number reads, which store
/// what they parsed before reaching the end of input). Compared to the typed streams of
/// iolibStream.h, a serializer keeps no state and checks no permission.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>
#include <streambuf>

namespace iolib {

/// Result codes of serializer operations.
enum TryCode : int32_t {
    ioSuccess = 0,
    ioWouldBlock = 1,
    ioEndOfFile = 2,
    ioIOError = 3,
    ioFormatError = 4,
    ioNotSupported = 5,
};

/// Encodes and decodes single values on a stream buffer (not reference counted).
class VB_API Serializer : public virtual xobject {
    CIP_DECLARE_CLASS(Serializer);

public:
    /// The text serializer, made on the first call.
    static Serializer* Ascii();
    /// The host-order binary serializer, made on the first call.
    static Serializer* Binary();
    /// The network-order serializer, made on the first call.
    static Serializer* XDR();
    /// Deletes the serializers made so far (Ascii, Binary, XDR); a later call makes them anew.
    static void DeleteSingletons();

    /// The number of bytes read into `place` (at most n).
    virtual int32_t readBytes(void* place, int32_t n, std::streambuf* buffer) = 0;
    /// 0, or 3 when fewer than n bytes were written.
    virtual int32_t writeBytes(const void* bytes, int32_t n, std::streambuf* buffer) = 0;
    virtual TryCode readChar(char* place, std::streambuf* buffer) = 0;
    virtual TryCode writeChar(char value, std::streambuf* buffer) = 0;
    virtual int32_t sizeChar(char value) = 0;
    virtual TryCode readInt(int32_t* place, std::streambuf* buffer) = 0;
    virtual TryCode writeInt(int32_t value, std::streambuf* buffer) = 0;
    virtual int32_t sizeInt(int32_t value) = 0;
    virtual TryCode readBool(xbool* place, std::streambuf* buffer) = 0;
    virtual TryCode writeBool(xbool value, std::streambuf* buffer) = 0;
    virtual int32_t sizeBool(xbool value) = 0;
    virtual TryCode readReal(double* place, std::streambuf* buffer) = 0;
    virtual TryCode writeReal(double value, std::streambuf* buffer) = 0;
    virtual int32_t sizeReal(double value) = 0;
    /// Reads a string; the delimiter text matters only to Ascii.
    virtual TryCode readString(xstring* place, std::streambuf* buffer, const char* delimiter) = 0;
    virtual TryCode writeString(const char* text, std::streambuf* buffer) = 0;
    virtual int32_t sizeString(const char* text) = 0;

    /// The serializer's attributes: every serializer answers the same three objects.
    Serializer* getAscii() const { return Ascii(); }
    Serializer* getBinary() const { return Binary(); }
    Serializer* getXDR() const { return XDR(); }

    /// False for Ascii, true for the binary formats.
    bool isBinary = false;

protected:
    Serializer() = default;
};

} // namespace iolib
