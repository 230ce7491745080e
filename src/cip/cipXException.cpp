// The object model's exceptions: records as data, the class pattern, and the throw functions.
#include "vbase/cip/cipXException.h"
#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace {

// The catalogue of the family: registered name, counted mark, base records, attributes.
constexpr cipStructDesc kXException = {
    "ciplib::XException",
    true,
    {},
    {CIP_ATTR(cipXException, "Description", cipGetRtti_string, 1, getDescription)}};
// No base records, since this is a plain object and not an exception: its C++ base below is
// xobject. That also keeps it out of raise, whose cast to xthrowable would not compile for it.
constexpr cipStructDesc kXArgs = {"ciplib::XArgs", true, {}, {}};
// The type of "Args" is given as a function that yields the record, not as the record itself. A
// function address is a constant expression, so the table can stay constexpr while records are
// made at run time.
constexpr cipStructDesc kXFunc = {"ciplib::XFunc",
                                  true,
                                  {},
                                  {CIP_ATTR(cipXFunc, "Name", cipGetRtti_string, 0, getName),
                                   CIP_ATTR(cipXFunc, "Args", cipRttiOf<cipXArgs>, 0, getArgs)}};
// The call is reached in steps: "Func" holds a ciplib::XFunc, whose "Args" holds a ciplib::XArgs.
// "Description" is not repeated here because it belongs to the base record.
constexpr cipStructDesc kXExternFunc = {"ciplib::XExternFunc",
                                        true,
                                        {&cipXException::getClassRtti},
                                        {CIP_ATTR(cipXExternFunc, "Func", cipRttiOf<cipXFunc>, 0, getFunc)}};
constexpr cipStructDesc kXNull = {"ciplib::XNull", true, {&cipXException::getClassRtti}, {}};
// "TypeName" is text and "CipObject" is an any, so the exception can carry a mismatching object
// whatever its type is.
constexpr cipStructDesc kXTypeMismatch = {
    "ciplib::XTypeMismatch",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXTypeMismatch, "TypeName", cipGetRtti_string, 0, getTypeName),
     CIP_ATTR(cipXTypeMismatch, "CipObject", cipGetRtti_any, 0, getCipObject)}};
// Unlike the sequence and dictionary records, this one also has "Dimension", because an index
// alone does not tell which dimension of the array was exceeded.
constexpr cipStructDesc kXInvalidArrayIndex = {
    "ciplib::XInvalidArrayIndex",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXInvalidArrayIndex, "CipObject", cipGetRtti_any, 0, getCipObject),
     CIP_ATTR(cipXInvalidArrayIndex, "Dimension", cipGetRtti_int, 0, getDimension),
     CIP_ATTR(cipXInvalidArrayIndex, "Index", cipGetRtti_int, 0, getIndex)}};
constexpr cipStructDesc kXInvalidSeqIndex = {
    "ciplib::XInvalidSeqIndex",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXInvalidSeqIndex, "CipObject", cipGetRtti_any, 0, getCipObject),
     CIP_ATTR(cipXInvalidSeqIndex, "Index", cipGetRtti_int, 0, getIndex)}};
constexpr cipStructDesc kXInvalidDictIndex = {
    "ciplib::XInvalidDictIndex",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXInvalidDictIndex, "CipObject", cipGetRtti_any, 0, getCipObject),
     CIP_ATTR(cipXInvalidDictIndex, "Index", cipGetRtti_int, 0, getIndex)}};
// The counterpart of XInvalidDictIndex for look-ups by key: the offending value is a string here
// and an int there.
constexpr cipStructDesc kXInvalidDictKey = {
    "ciplib::XInvalidDictKey",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXInvalidDictKey, "CipObject", cipGetRtti_any, 0, getCipObject),
     CIP_ATTR(cipXInvalidDictKey, "Key", cipGetRtti_string, 0, getKey)}};
// There is no "CipObject" here, as ciphThrowNegativeIndex is given only the index.
constexpr cipStructDesc kXNegativeIndex = {
    "ciplib::XNegativeIndex",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXNegativeIndex, "Index", cipGetRtti_int, 0, getIndex)}};
constexpr cipStructDesc kXNotInitialized = {
    "ciplib::XNotInitialized", true, {&cipXException::getClassRtti}, {}};
constexpr cipStructDesc kXRefCountable = {
    "ciplib::XRefCountable",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXRefCountable, "CipObject", cipGetRtti_any, 0, getCipObject)}};
constexpr cipStructDesc kXNativeException = {
    "ciplib::XNativeException",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXNativeException, "StringRep", cipGetRtti_string, 0, getStringRep)}};
constexpr cipStructDesc kXConnectionClosed = {
    "ciplib::XConnectionClosed", true, {&cipXException::getClassRtti}, {}};
// "Message" has no text of its own: getMessage returns the description, so the same text can be
// read under both attribute names.
constexpr cipStructDesc kXS11nException = {
    "ciplib::XS11nException",
    true,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipXS11nException, "Message", cipGetRtti_string, 0, getMessage)}};
// The base record is XS11nException, not XException directly. It has to agree with the base class
// named in CIP_DEFINE_CLASS below, or the records and the C++ classes would describe different
// hierarchies.
constexpr cipStructDesc kXSoapFault = {
    "ciplib::XSoapFault",
    true,
    {&cipXS11nException::getClassRtti},
    {CIP_ATTR(cipXSoapFault, "FaultCode", cipGetRtti_string, 1, getFaultCode),
     CIP_ATTR(cipXSoapFault, "FaultString", cipGetRtti_string, 1, getFaultString),
     CIP_ATTR(cipXSoapFault, "FaultDetail", cipGetRtti_any, 1, getFaultDetail)}};
// The "cipjava::" records have the counted mark off, while the "ciplib::" ones have it on. They
// still share the ciplib::XException base.
constexpr cipStructDesc kJavaCannotConnect = {
    "cipjava::XCannotConnect",
    false,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipjavaXCannotConnect, "Host", cipGetRtti_string, 0, getHost),
     CIP_ATTR(cipjavaXCannotConnect, "Port", cipGetRtti_int, 0, getPort)}};
constexpr cipStructDesc kJavaMsgStringTooLong = {
    "cipjava::XMsgStringTooLong",
    false,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipjavaXMsgStringTooLong, "Msg", cipGetRtti_string, 0, getMsg)}};
constexpr cipStructDesc kJavaFlushFailed = {
    "cipjava::XFlushFailed", false, {&cipXException::getClassRtti}, {}};
constexpr cipStructDesc kJavaNullInNonOptArg = {
    "cipjava::XNullInNonOptArg",
    false,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipjavaXNullInNonOptArg, "ParamName", cipGetRtti_string, 0, getParamName)}};
constexpr cipStructDesc kJavaTimeout = {
    "cipjava::XTimeout",
    false,
    {&cipXException::getClassRtti},
    {CIP_ATTR(cipjavaXTimeout, "OpName", cipGetRtti_string, 0, getOpName)}};

/// Throws a newly made exception through xthrow.
template <class X> [[noreturn]] void raise(X* x) {
    // The upcast lets one handle type serve the whole family and rejects at compile time any class
    // not derived from xthrowable. Since raise is [[noreturn]], xthrow must never return; coming
    // back here would be undefined behaviour.
    xthrow(xrcunihandle<xthrowable>(static_cast<xthrowable*>(x)));
}

} // namespace

// The third argument names the C++ base, xthrowable, but the base list in kXException is empty.
// The chain of records therefore ends at ciplib::XException, one step before the chain of classes
// does.
CIP_DEFINE_CLASS(cipXException, kXException, xthrowable)
CIP_DEFINE_CLASS(cipXArgs, kXArgs, xobject)
CIP_DEFINE_CLASS(cipXFunc, kXFunc, xobject)
CIP_DEFINE_CLASS(cipXExternFunc, kXExternFunc, cipXException)
CIP_DEFINE_CLASS(cipXNull, kXNull, cipXException)
CIP_DEFINE_CLASS(cipXTypeMismatch, kXTypeMismatch, cipXException)
CIP_DEFINE_CLASS(cipXInvalidArrayIndex, kXInvalidArrayIndex, cipXException)
CIP_DEFINE_CLASS(cipXInvalidSeqIndex, kXInvalidSeqIndex, cipXException)
CIP_DEFINE_CLASS(cipXInvalidDictIndex, kXInvalidDictIndex, cipXException)
CIP_DEFINE_CLASS(cipXInvalidDictKey, kXInvalidDictKey, cipXException)
CIP_DEFINE_CLASS(cipXNegativeIndex, kXNegativeIndex, cipXException)
CIP_DEFINE_CLASS(cipXNotInitialized, kXNotInitialized, cipXException)
CIP_DEFINE_CLASS(cipXRefCountable, kXRefCountable, cipXException)
CIP_DEFINE_CLASS(cipXNativeException, kXNativeException, cipXException)
CIP_DEFINE_CLASS(cipXConnectionClosed, kXConnectionClosed, cipXException)
CIP_DEFINE_CLASS(cipXS11nException, kXS11nException, cipXException)
CIP_DEFINE_CLASS(cipXSoapFault, kXSoapFault, cipXS11nException)
CIP_DEFINE_CLASS(cipjavaXCannotConnect, kJavaCannotConnect, cipXException)
CIP_DEFINE_CLASS(cipjavaXMsgStringTooLong, kJavaMsgStringTooLong, cipXException)
CIP_DEFINE_CLASS(cipjavaXFlushFailed, kJavaFlushFailed, cipXException)
CIP_DEFINE_CLASS(cipjavaXNullInNonOptArg, kJavaNullInNonOptArg, cipXException)
CIP_DEFINE_CLASS(cipjavaXTimeout, kJavaTimeout, cipXException)

// Default descriptions of the classes this library constructs; the others start without one.
cipXExternFunc::cipXExternFunc() = default;
cipXNull::cipXNull() = default;
// The constructor sets the general sentence, so the throw functions below fill in only the details
// of the case, such as the object or the index.
cipXTypeMismatch::cipXTypeMismatch() : cipXException("Object type mismatch") {}
cipXInvalidArrayIndex::cipXInvalidArrayIndex() : cipXException("Array index is out of range") {}
cipXInvalidSeqIndex::cipXInvalidSeqIndex() : cipXException("Sequence index is out of range") {}
cipXInvalidDictIndex::cipXInvalidDictIndex() : cipXException("Dictionary index is out of range") {}
cipXInvalidDictKey::cipXInvalidDictKey() = default;
cipXNegativeIndex::cipXNegativeIndex() : cipXException("Negative index") {}
cipXNotInitialized::cipXNotInitialized() = default;
cipXRefCountable::cipXRefCountable() : cipXException("Object is reference countable") {}
// This description stays the same for every native exception; the specific text goes into
// StringRep, by Throw or by cipCreateNativeException.
cipXNativeException::cipXNativeException() : cipXException("Native exception") {}
cipXConnectionClosed::cipXConnectionClosed() = default;
// With no default description, getMessage has nothing specific to return until a description is
// set on the object.
cipXS11nException::cipXS11nException() = default;
cipXSoapFault::cipXSoapFault() = default;
cipjavaXCannotConnect::cipjavaXCannotConnect() = default;
cipjavaXMsgStringTooLong::cipjavaXMsgStringTooLong() = default;
cipjavaXFlushFailed::cipjavaXFlushFailed() = default;
cipjavaXNullInNonOptArg::cipjavaXNullInNonOptArg() = default;
cipjavaXTimeout::cipjavaXTimeout() = default;

// Reads the base class's description on each call, so a description changed later shows up here
// too and the two cannot drift apart.
xstring cipXS11nException::getMessage() const {
    return getDescription();
}

// Both details are stored before raise, because nothing after that call runs. The description is
// already "Object type mismatch" from the constructor.
void cipXTypeMismatch::Throw(const char* typeName, const xany& object) {
    auto* x = new cipXTypeMismatch;
    x->m_TypeName = typeName;
    x->m_CipObject = object;
    raise(x);
}

// Throws at once; cipCreateNativeException builds an equivalent object for callers that need to
// hold it first.
void cipXNativeException::Throw(const char* text) {
    auto* x = new cipXNativeException;
    x->m_StringRep = text;
    raise(x);
}

// Returns the exception in a handle instead of throwing it, so control comes back to the caller,
// who decides when or whether to raise it.
xrchandle<cipXNativeException> cipCreateNativeException(const char* text) {
    auto* x = new cipXNativeException;
    x->setStringRep(xstring(text));
    return xrchandle<cipXNativeException>(x);
}

// The index is not tested here: the caller has already found it negative, and any value passed in
// leads to the throw. C linkage affects only the function's name; it is still left by an
// exception, so callers must not expect it to return.
extern "C" void ciphThrowNegativeIndex(int index) {
    auto* x = new cipXNegativeIndex;
    x->setIndex(index);
    raise(x);
}

// The sequence is wrapped in an xany so that a handler can inspect the container as well as the
// index that missed.
extern "C" void ciphThrowInvalidSeqIndex(xobject* sequence, int index) {
    auto* x = new cipXInvalidSeqIndex;
    x->setCipObject(xany(sequence));
    x->setIndex(index);
    raise(x);
}

extern "C" void ciphThrowInvalidDictIndex(xobject* dictionary, int index) {
    auto* x = new cipXInvalidDictIndex;
    x->setCipObject(xany(dictionary));
    x->setIndex(index);
    raise(x);
}

// Dimension and index are reported exactly as passed. For example, dimension 1 and index 7 give an
// exception with Dimension 1, Index 7 and the description "Array index is out of range".
extern "C" void ciphThrowInvalidArrayIndex(xobject* array, int dimension, int index) {
    auto* x = new cipXInvalidArrayIndex;
    x->setCipObject(xany(array));
    x->setDimension(dimension);
    x->setIndex(index);
    raise(x);
}

extern "C" void ciphThrowRefCountable(xobject* object) {
    auto* x = new cipXRefCountable;
    x->setCipObject(xany(object));
    raise(x);
}

// TypeName comes from the record, not from the object: with the record of ciplib::XNull it reads
// "ciplib::XNull", whatever the object is. The record must not be null, as its name is read
// straight away.
extern "C" void cipThrowCastMismatch(xrttiobject* record, xobject* object) {
    cipXTypeMismatch::Throw(record->nameText(), xany(object));
}

// cip_load_core calls this after the basic records and the meta-records. A new exception class
// needs a line in this table besides its descriptor, its CIP_DEFINE_CLASS and its constructor;
// otherwise this step does not request its record.
void cipRegisterExceptionRecords() {
    static cipBaseGetter const kOrder[] = {
        &cipjavaXCannotConnect::getClassRtti,
        &cipjavaXMsgStringTooLong::getClassRtti,
        &cipjavaXFlushFailed::getClassRtti,
        &cipjavaXNullInNonOptArg::getClassRtti,
        &cipjavaXTimeout::getClassRtti,
        &cipXException::getClassRtti,
        &cipXArgs::getClassRtti,
        &cipXFunc::getClassRtti,
        &cipXExternFunc::getClassRtti,
        &cipXNull::getClassRtti,
        &cipXTypeMismatch::getClassRtti,
        &cipXInvalidArrayIndex::getClassRtti,
        &cipXInvalidSeqIndex::getClassRtti,
        &cipXInvalidDictIndex::getClassRtti,
        &cipXInvalidDictKey::getClassRtti,
        &cipXNegativeIndex::getClassRtti,
        &cipXNotInitialized::getClassRtti,
        &cipXRefCountable::getClassRtti,
        &cipXNativeException::getClassRtti,
        &cipXConnectionClosed::getClassRtti,
        &cipXS11nException::getClassRtti,
        &cipXSoapFault::getClassRtti,
    };
    // The returned records are dropped on purpose: the getters are called for their effect of
    // making and entering the record, and the table's order is the order of those requests.
    for (cipBaseGetter get : kOrder)
        get();
}
