/// \file
/// Implementations of the kernel's exceptions, made and thrown by the functions of KXException.h.
///
/// An exception object gets all its values when it is made and never changes. Like every
/// implementation it answers with its interface's record and keeps an uncounted pointer to its
/// journaling twin, made on the first `GetWrapper`.
#pragma once

#include "vbase/export.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/kkImplRoot.h"

/// A plain kernel exception, which carries nothing.
class VB_API KXException_i : public kkImplWithTwin, public virtual xthrowable, public virtual KXException {
public:
    KXException_i() = default;
    KXException_i(const KXException_i&) = delete;
    KXException_i& operator=(const KXException_i&) = delete;

    kkImplRoot* _CastToImpl() override { return this; }
    /// The `KXException_j` twin, made on the first call.
    xobject* GetWrapper() override;
};

class VB_API KXInvalidArg_i : public KXException_i, public virtual KXInvalidArg {
public:
    KXInvalidArg_i(int argIndex, int errorCode) : m_argIndex(argIndex), m_errorCode(errorCode) {}
    int GetArgIndex() override { return m_argIndex; }
    int GetErrorCode() override { return m_errorCode; }
    /// The `KXInvalidArg_j` twin, made on the first call.
    xobject* GetWrapper() override;
    [[noreturn]] static void Throw(int argIndex, int errorCode);

private:
    int m_argIndex;
    int m_errorCode;
};

class VB_API KXInvalidState_i : public KXException_i, public virtual KXInvalidState {
public:
    explicit KXInvalidState_i(xrchandle<KObj> object) : m_object(object) {}
    /// A new handle to the object, null when there was none.
    xrchandle<KObj> GetObj() override { return m_object; }
    /// The `KXInvalidState_j` twin, made on the first call.
    xobject* GetWrapper() override;
    [[noreturn]] static void Throw(xrchandle<KObj> object);

private:
    xrchandle<KObj> m_object;
};

class VB_API KXKernelError_i : public KXException_i, public virtual KXKernelError {
public:
    explicit KXKernelError_i(int errorCode) : m_errorCode(errorCode) {}
    int GetErrorCode() override { return m_errorCode; }
    /// The `KXKernelError_j` twin, made on the first call.
    xobject* GetWrapper() override;
    [[noreturn]] static void Throw(int errorCode);

private:
    int m_errorCode;
};

class VB_API KXSimple_i : public KXKernelError_i, public virtual KXSimple {
public:
    explicit KXSimple_i(int errorCode) : KXKernelError_i(errorCode) {}
    /// The `KXSimple_j` twin, made on the first call.
    xobject* GetWrapper() override;
};
