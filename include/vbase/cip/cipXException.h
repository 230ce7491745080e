/// \file
/// The object model's exceptions: the common base `cipXException` with its Description, the
/// "ciplib::" family and the "cipjava::" records, and the functions that raise them.
///
/// Every class is thrown with `xthrow` and caught as `xthrowable*`; the catcher views it with the
/// class's `cast` or `softcast` and releases it with `xrcrelease`. The "cipjava::" records are not
/// reference counted: such an object stays at -1 and its owner deletes it with `xfree`.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

/// A field with its copying getter and its virtual setter (value taken by value).
#define CIP_FIELD(Type, Name)                                                                                \
public:                                                                                                      \
    Type get##Name() const {                                                                                 \
        return m_##Name;                                                                                     \
    }                                                                                                        \
    virtual void set##Name(Type value) {                                                                     \
        m_##Name = value;                                                                                    \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##Name {}

/// The common part of every exception of the family.
class VB_API cipXException : public virtual xthrowable {
    CIP_DECLARE_CLASS(cipXException);
    CIP_FIELD(xstring, Description);

protected:
    /// Built once by the most derived class, with that class's default description.
    explicit cipXException(const char* description = nullptr) : m_Description(description) {}
};

/// The arguments of an external function call.
class VB_API cipXArgs : public virtual xobject {
    CIP_DECLARE_CLASS(cipXArgs);
};

/// An external function: its name and arguments.
class VB_API cipXFunc : public virtual xobject {
    CIP_DECLARE_CLASS(cipXFunc);
    CIP_FIELD(xstring, Name);
    CIP_FIELD(xrchandle<cipXArgs>, Args);
};

// Every exception of the family below inherits xthrowable and its family base virtually, has the
// class pattern and a default constructor that gives its default description.

/// A failed call of an external function, with the function.
class VB_API cipXExternFunc : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXExternFunc);
    CIP_FIELD(xrchandle<cipXFunc>, Func);

public:
    cipXExternFunc();
};

/// A null where an object was needed.
class VB_API cipXNull : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXNull);
    cipXNull();
};

/// An object of another class than the one asked for: the class's registered name and the object.
class VB_API cipXTypeMismatch : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXTypeMismatch);
    CIP_FIELD(xstring, TypeName);
    CIP_FIELD(xany, CipObject);

public:
    cipXTypeMismatch();
    /// Raises the type mismatch of the named type with the offending object.
    [[noreturn]] static void Throw(const char* typeName, const xany& object);
};

/// An array index out of range: the array, the dimension and the index.
class VB_API cipXInvalidArrayIndex : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXInvalidArrayIndex);
    CIP_FIELD(xany, CipObject);
    CIP_FIELD(int, Dimension);
    CIP_FIELD(int, Index);

public:
    cipXInvalidArrayIndex();
};

/// A sequence index at or past the end: the sequence and the index.
class VB_API cipXInvalidSeqIndex : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXInvalidSeqIndex);
    CIP_FIELD(xany, CipObject);
    CIP_FIELD(int, Index);

public:
    cipXInvalidSeqIndex();
};

/// A dictionary slot at or past the table's size: the dictionary and the slot.
class VB_API cipXInvalidDictIndex : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXInvalidDictIndex);
    CIP_FIELD(xany, CipObject);
    CIP_FIELD(int, Index);

public:
    cipXInvalidDictIndex();
};

/// A key that a dictionary does not hold: the dictionary and the key.
class VB_API cipXInvalidDictKey : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXInvalidDictKey);
    CIP_FIELD(xany, CipObject);
    CIP_FIELD(xstring, Key);

public:
    cipXInvalidDictKey();
};

/// A negative index.
class VB_API cipXNegativeIndex : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXNegativeIndex);
    CIP_FIELD(int, Index);

public:
    cipXNegativeIndex();
};

/// A use of something not yet initialised.
class VB_API cipXNotInitialized : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXNotInitialized);
    cipXNotInitialized();
};

/// An explicit free of an object of a reference-counted class: the object, which stays.
class VB_API cipXRefCountable : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXRefCountable);
    CIP_FIELD(xany, CipObject);

public:
    cipXRefCountable();
};

/// A failure known only by its text.
class VB_API cipXNativeException : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXNativeException);
    CIP_FIELD(xstring, StringRep);

public:
    cipXNativeException();
    /// Raises a native exception with the text.
    [[noreturn]] static void Throw(const char* text);
};

/// A connection that closed under a call.
class VB_API cipXConnectionClosed : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXConnectionClosed);
    cipXConnectionClosed();
};

/// A failed encoding or decoding of a value.
class VB_API cipXS11nException : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipXS11nException);
    cipXS11nException();
    /// The message (its Description unless a derived class says otherwise).
    virtual xstring getMessage() const;
};

/// A fault that a peer answered: its code, text and detail.
class VB_API cipXSoapFault : public virtual xthrowable, public virtual cipXS11nException {
    CIP_DECLARE_CLASS(cipXSoapFault);
    CIP_FIELD(xstring, FaultCode);
    CIP_FIELD(xstring, FaultString);
    CIP_FIELD(xany, FaultDetail);

public:
    cipXSoapFault();
};

/// A connection that could not be made: host and port (not reference counted, like every "cipjava::" record).
class VB_API cipjavaXCannotConnect : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipjavaXCannotConnect);
    CIP_FIELD(xstring, Host);
    CIP_FIELD(int, Port);

public:
    cipjavaXCannotConnect();
};

/// A message text too long to send.
class VB_API cipjavaXMsgStringTooLong : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipjavaXMsgStringTooLong);
    CIP_FIELD(xstring, Msg);

public:
    cipjavaXMsgStringTooLong();
};

/// A flush of a connection that failed.
class VB_API cipjavaXFlushFailed : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipjavaXFlushFailed);
    cipjavaXFlushFailed();
};

/// A null given for an argument that must be set: the parameter's name.
class VB_API cipjavaXNullInNonOptArg : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipjavaXNullInNonOptArg);
    CIP_FIELD(xstring, ParamName);

public:
    cipjavaXNullInNonOptArg();
};

/// An operation that timed out: its name.
class VB_API cipjavaXTimeout : public virtual xthrowable, public virtual cipXException {
    CIP_DECLARE_CLASS(cipjavaXTimeout);
    CIP_FIELD(xstring, OpName);

public:
    cipjavaXTimeout();
};

#undef CIP_FIELD

VB_BEGIN_C
/// Raises "ciplib::XNegativeIndex" with the index.
[[noreturn]] VB_API void ciphThrowNegativeIndex(int index);
/// Raises "ciplib::XInvalidSeqIndex" with the sequence and the index.
[[noreturn]] VB_API void ciphThrowInvalidSeqIndex(xobject* sequence, int index);
/// Raises "ciplib::XInvalidDictIndex" with the dictionary and the slot index.
[[noreturn]] VB_API void ciphThrowInvalidDictIndex(xobject* dictionary, int index);
/// Raises "ciplib::XInvalidArrayIndex" with the array, the dimension and the index.
[[noreturn]] VB_API void ciphThrowInvalidArrayIndex(xobject* array, int dimension, int index);
/// Raises "ciplib::XRefCountable" with the object.
[[noreturn]] VB_API void ciphThrowRefCountable(xobject* object);
VB_END_C

/// The native exception of the text, not thrown.
VB_API xrchandle<cipXNativeException> cipCreateNativeException(const char* text);
