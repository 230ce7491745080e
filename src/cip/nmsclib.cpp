// The name-service client library: the record's fields and the library's records.
#include "vbase/cip/nmsclib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace nmsclib {

// Gives each name-service Record a fresh string dictionary for its fields and describes the
// library's types to the runtime type system. The exceptions form a tree under XException, which
// itself derives from cipXExternFunc, so a handler for the base also covers the specific failures.
// Those that concern a particular server or record carry it as an attribute, while the others add
// nothing to their parent.
Record::Record() : fields_(xstringdictionary::create()) {}

constexpr cipStructDesc kRecord = {
    "nmsclib::Record", false, {}, {CIP_ATTR(Record, "Fields", &cipRttiOf<xstringdictionary>, 0, getFields)}};
// Field names and values are not attributes of their own: generic code reaches them through the
// one "Fields" dictionary.
CIP_DEFINE_CLASS(Record, kRecord, xobject)
constexpr cipSequenceDesc kRecordArray =
    cipSequenceDescOf<RecordArray>("nmsclib::RecordArray", false, &cipRttiOf<Record>);
// The element type is given by its getter, which ties the array to the Record described above.
CIP_DEFINE_CLASS(RecordArray, kRecordArray, xobject)
CIP_DEFINE_ROOT(ServerProxy, "nmsclib::ServerProxy", xobject)
CIP_DEFINE_PLAIN(XException, "nmsclib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
CIP_DEFINE_PLAIN(XCantConnectLocal, "nmsclib::XCantConnectLocal", &XException::getClassRtti, XException)
constexpr cipStructDesc kXCantConnectByName = {
    "nmsclib::XCantConnectByName",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantConnectByName, "ServerName", cipGetRtti_string, 0, getServerName)}};
CIP_DEFINE_CLASS(XCantConnectByName, kXCantConnectByName, XException)
constexpr cipStructDesc kXCantRegisterRecord = {
    "nmsclib::XCantRegisterRecord",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantRegisterRecord, "Record", &cipRttiOf<Record>, 0, getRecord)}};
// The attribute's name is the same word as its type; the string is what lookups see, the template
// argument is the C++ type.
CIP_DEFINE_CLASS(XCantRegisterRecord, kXCantRegisterRecord, XException)
constexpr cipStructDesc kXCantDelete = {
    "nmsclib::XCantDelete",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantDelete, "Template", &cipRttiOf<Record>, 0, getTemplate)}};
// The attribute is called "Template" but its type is Record, the same as in XCantQuery below.
CIP_DEFINE_CLASS(XCantDelete, kXCantDelete, XException)
constexpr cipStructDesc kXCantQuery = {
    "nmsclib::XCantQuery",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantQuery, "Template", &cipRttiOf<Record>, 0, getTemplate)}};
CIP_DEFINE_CLASS(XCantQuery, kXCantQuery, XException)
CIP_DEFINE_PLAIN(XCantShutdown, "nmsclib::XCantShutdown", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XCantGetVersion, "nmsclib::XCantGetVersion", &XException::getClassRtti, XException)

} // namespace nmsclib
