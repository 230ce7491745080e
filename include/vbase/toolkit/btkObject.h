/// \file
/// Root of the toolkit's named classes that can fail fatally: paths, and the uniform file layer's
/// files, directories and locations.
#pragma once

#include "vbase/export.h"

#include <cstdint>
#include <string>

// PROVISIONAL: object names are held as std::string until the toolkit string type exists; code that
// needs a name goes through btkObjectName and the accessors, so the later type replaces only this.
using btkObjectName = std::string;

/// A 32-bit error code (0 = none) and two virtual operations that open every derived class's table.
class VB_API btkObject {
public:
    btkObject() = default;
    /// The fatal stop for a broken invariant of the object; the code is not used.
    virtual void Error(const char* message, int code);
    /// The object's name: empty unless a derived class names itself.
    virtual btkObjectName GetName();
    virtual ~btkObject();

    int32_t GetErrorCode() const { return errorCode_; }
    void SetErrorCode(int32_t code) { errorCode_ = code; }

private:
    int32_t errorCode_ = 0;
};
