/// \file
/// The registry library: keys, the registry and the library's exceptions. Other modules implement
/// the classes; here each has its record and one accessor per attribute of the record. None is
/// reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

namespace reglib {

/// A key of the registry.
class VB_API Key : public virtual xobject {
    CIP_DECLARE_CLASS(Key);
};

/// The registry itself, its root key.
class VB_API Registry : public Key {
    CIP_DECLARE_CLASS(Registry);
};

/// An operation on a key that was closed.
class VB_API XKeyClosed : public virtual xthrowable {
    CIP_DECLARE_CLASS(XKeyClosed);
};

/// An access the registry refused.
class VB_API XAccess : public virtual xthrowable {
    CIP_DECLARE_CLASS(XAccess);
};

/// A key or value name the registry does not accept.
class VB_API XNameInvalid : public virtual xthrowable {
    CIP_DECLARE_CLASS(XNameInvalid);

public:
    explicit XNameInvalid(xstring name) : name_(name) {}
    xstring getName() const { return name_; }

private:
    xstring name_;
};

} // namespace reglib
