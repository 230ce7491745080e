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

/// Declares an exception class of the family with the class pattern and its default constructor.
#define CIP_EXCEPTION_CLASS(Self, Base)                                                                      \
    class VB_API Self : public virtual xthrowable, public virtual Base {                                     \
        CIP_DECLARE_CLASS(Self);                                                                             \
                                                                                                             \
    public:                                                                                                  \
        Self();

class VB_API cipXArgs : public virtual xobject {
    CIP_DECLARE_CLASS(cipXArgs);
};

class VB_API cipXFunc : public virtual xobject {
    CIP_DECLARE_CLASS(cipXFunc);
    CIP_FIELD(xstring, Name);
    CIP_FIELD(xrchandle<cipXArgs>, Args);
};

CIP_EXCEPTION_CLASS(cipXExternFunc, cipXException)
CIP_FIELD(xrchandle<cipXFunc>, Func);
}
;

CIP_EXCEPTION_CLASS(cipXNull, cipXException)
}
;

CIP_EXCEPTION_CLASS(cipXTypeMismatch, cipXException)
/// Raises the type mismatch of the named type with the offending object.
[[noreturn]] static void Throw(const char* typeName, const xany& object);
CIP_FIELD(xstring, TypeName);
CIP_FIELD(xany, CipObject);
}
;

CIP_EXCEPTION_CLASS(cipXInvalidArrayIndex, cipXException)
CIP_FIELD(xany, CipObject);
CIP_FIELD(int, Dimension);
CIP_FIELD(int, Index);
}
;

CIP_EXCEPTION_CLASS(cipXInvalidSeqIndex, cipXException)
CIP_FIELD(xany, CipObject);
CIP_FIELD(int, Index);
}
;

CIP_EXCEPTION_CLASS(cipXInvalidDictIndex, cipXException)
CIP_FIELD(xany, CipObject);
CIP_FIELD(int, Index);
}
;

CIP_EXCEPTION_CLASS(cipXInvalidDictKey, cipXException)
CIP_FIELD(xany, CipObject);
CIP_FIELD(xstring, Key);
}
;

CIP_EXCEPTION_CLASS(cipXNegativeIndex, cipXException)
CIP_FIELD(int, Index);
}
;

CIP_EXCEPTION_CLASS(cipXNotInitialized, cipXException)
}
;

CIP_EXCEPTION_CLASS(cipXRefCountable, cipXException)
CIP_FIELD(xany, CipObject);
}
;

CIP_EXCEPTION_CLASS(cipXNativeException, cipXException)
/// Raises a native exception with the text.
[[noreturn]] static void Throw(const char* text);
CIP_FIELD(xstring, StringRep);
}
;

CIP_EXCEPTION_CLASS(cipXConnectionClosed, cipXException)
}
;

CIP_EXCEPTION_CLASS(cipXS11nException, cipXException)
/// The message (its Description unless a derived class says otherwise).
virtual xstring getMessage() const;
}
;

CIP_EXCEPTION_CLASS(cipXSoapFault, cipXS11nException)
CIP_FIELD(xstring, FaultCode);
CIP_FIELD(xstring, FaultString);
CIP_FIELD(xany, FaultDetail);
}
;

CIP_EXCEPTION_CLASS(cipjavaXCannotConnect, cipXException)
CIP_FIELD(xstring, Host);
CIP_FIELD(int, Port);
}
;

CIP_EXCEPTION_CLASS(cipjavaXMsgStringTooLong, cipXException)
CIP_FIELD(xstring, Msg);
}
;

CIP_EXCEPTION_CLASS(cipjavaXFlushFailed, cipXException)
}
;

CIP_EXCEPTION_CLASS(cipjavaXNullInNonOptArg, cipXException)
CIP_FIELD(xstring, ParamName);
}
;

CIP_EXCEPTION_CLASS(cipjavaXTimeout, cipXException)
CIP_FIELD(xstring, OpName);
}
;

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
