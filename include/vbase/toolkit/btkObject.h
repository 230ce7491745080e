/// \file
/// Root of the toolkit's named classes that can fail fatally: paths, and the uniform file layer's
/// files, directories and locations.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"

#include <cstdint>

/// A 32-bit error code (0 = none, else a toolkit error code 0x40000..0x4000A) and two virtual
/// operations that open every derived class's table.
class VB_API btkObject {
public:
    btkObject() = default;
    /// The fatal stop for a broken invariant of the object; the code is not used.
    virtual void Error(const char* message, int code);
    /// The object's name: empty unless a derived class names itself.
    virtual btkString GetName();
    virtual ~btkObject();

    int32_t GetErrorCode() const { return errorCode_; }
    void SetErrorCode(int32_t code) { errorCode_ = code; }

private:
    int32_t errorCode_ = 0;
};
