/// \file
/// The tagged value of the object model and its plain value types with their nil and uninit markers.
///
/// An `xany` holds nothing yet (uninit), nil, an int, a bool, a real, a string, an enumeration value
/// or an object. Each plain type maps its own nil and uninit values to the two tags and back. A
/// string payload holds one buffer reference, an object payload one attach.
#pragma once

#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <climits>
#include <cstdint>

class xobject;
class xrtti;
class xrttienum;

using xint = int32_t;
/// One byte, not C++ bool: the markers 0x80 and 0x81 and masked state bytes must survive.
using xbool = uint8_t;
using xreal = double;
/// NUL-terminated multibyte text; the pointer values 1 and 2 are its nil and uninit markers.
using xrstring = const char*;

inline constexpr xint kXintNil = INT32_MIN;
inline constexpr xint kXintUninit = INT32_MIN + 1;
inline constexpr xbool kXboolNil = 0x80;
inline constexpr xbool kXboolUninit = 0x81;
inline constexpr xreal kXrealNil = 1e126;
inline constexpr xreal kXrealUninit = 9e125;
inline const xrstring kXrstringNil = reinterpret_cast<xrstring>(uintptr_t{1});
inline const xrstring kXrstringUninit = reinterpret_cast<xrstring>(uintptr_t{2});

/// The tagged value.
class VB_API xany {
public:
    enum Tag : int32_t {
        tUninit = 0,
        tNil = 1,
        tInt = 2,
        tBool = 3,
        tReal = 4,
        tString = 5,
        tEnum = 6,
        tObject = 7,
    };

    xany() noexcept : tag_(tUninit) {}
    /// Only uninit and nil are meaningful here.
    explicit xany(Tag tag) noexcept : tag_(tag == tNil ? tNil : tUninit) {}
    xany(const xany& other);
    /// 22 gives uninit, null nil, any other object is attached.
    xany(xobject* object);
    xany(xint value);
    xany(xbool value);
    xany(xreal value);
    /// 1 gives nil, 2 uninit, null a string payload holding the nil string, else a copy.
    xany(xrstring text);
    /// A nil string gives nil; else one more reference on its buffer.
    xany(const xstring& value);
    /// An enumeration value with its record: the value count gives nil.
    xany(xint value, xrttienum* record);
    ~xany();

    xany& operator=(const xany& other);
    xany& operator=(xobject* object) { return *this = xany(object); }
    xany& operator=(xint value) { return *this = xany(value); }
    xany& operator=(xbool value) { return *this = xany(value); }
    xany& operator=(xreal value) { return *this = xany(value); }
    xany& operator=(xrstring text) { return *this = xany(text); }
    xany& operator=(const xstring& value) { return *this = xany(value); }

    Tag getTag() const { return tag_; }
    bool isUninit() const { return tag_ == tUninit; }
    bool isNil() const { return tag_ == tNil; }

    /// Conversions: nil and uninit give the target's markers; a tag the target does not accept
    /// raises cipXTypeMismatch with the target's type name and this value.
    xint toInt() const;
    xbool toBool() const;
    xreal toReal() const;
    /// The multibyte view of a string (made on demand); valid while this value holds the string.
    xrstring toRString() const;
    /// The object without a new attach.
    xobject* toObject() const;
    /// A string as an xstring (one more reference); nil and uninit give the nil string.
    xstring toXString() const;
    /// The record of an enumeration value, else null.
    xrttienum* getEnumRtti() const { return tag_ == tEnum ? v_.en.record : nullptr; }

    operator xint() const { return toInt(); }
    operator xbool() const { return toBool(); }
    operator xreal() const { return toReal(); }
    operator xrstring() const { return toRString(); }
    operator xobject*() const { return toObject(); }

    /// The record of the value: "any" for uninit and nil, the basic records for plain values, the
    /// enumeration's record, or the object's own record.
    xrtti* getRtti() const;

private:
    void drop() noexcept;
    void moveFrom(xany& other) noexcept;

    Tag tag_;
    union Payload {
        xint i;
        xbool b;
        xreal r;
        __xstring_c s;
        struct {
            xint value;
            xrttienum* record;
        } en;
        xobject* o;
    } v_{};
};
