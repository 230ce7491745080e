/// \file
/// The text codec of the typed data streams: values written as their text forms. Here: the sizes of
/// those text forms, which the streams use to reserve room before writing.
#pragma once

#include "vbase/export.h"

#include <cstdint>

/// Sizes of the text forms of values, in characters.
class VB_API btkTextCodec {
public:
    virtual ~btkTextCodec() = default;
    /// A byte's text form is the byte itself: 1.
    virtual int ByteSize(char value) const;
    /// Characters of the integer's decimal text, a minus sign included.
    virtual int IntSize(int32_t value) const;
    /// Characters of the double as a stream writes it with default settings (six significant digits,
    /// fixed or exponent form, whichever the stream picks).
    virtual int RealSize(double value) const;
};
