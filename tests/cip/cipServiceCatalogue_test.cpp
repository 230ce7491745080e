// The service libraries' type catalogue: every record after load, the load-time globals, and
// reading a few objects.
#include "cip_test_support.h"
#include "vbase/cip/eventlib.h"
#include "vbase/cip/filelib.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/monlib.h"
#include "vbase/cip/netlib.h"
#include "vbase/cip/nmsclib.h"
#include "vbase/cip/proclib.h"
#include "vbase/cip/reglib.h"
#include "vbase/cip/rshlib.h"
#include "vbase/cip/syslib.h"
#include "vbase/cip/timelib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Kinds: 's' class record, 'e' enumeration, 'q' sequence, 'd' dictionary. For a class record the
// last column lists its attributes as name:type:flag; for an enumeration its value names; for a
// container its element or value type.
struct CatalogueRow {
    // Key for the type map lookup, and also the text the found record must give back as its own
    // name. The match is case-sensitive.
    const char* name;
    // Picks the branch of the shape test. A letter other than 'e', 's' or 'q' ends up in the
    // dictionary branch.
    char kind;
    // Expected answer of isRefCountable(). The loop leaves an enumeration row before this is
    // compared, so the false in those rows is only a filler.
    bool counted;
    // Names of the direct bases, in declaration order and joined by single spaces; empty for a
    // record without bases. Like counted, it is not compared for enumerations.
    const char* bases;
    // Compared as one whole string, so order and spacing count as much as the names. Only the
    // record's own attributes belong here: filelib::XIOError has "" although its base
    // filelib::XException declares Path.
    const char* detail;
};

// Rows are looked up by name, so their order is free, but their number is checked against a
// constant in the shape test, which has to change together with the table. Where a detail is split
// over several literals, the compiler glues them together, so each piece but the last must end in
// a space.
const CatalogueRow kCatalogue[] = {
    {"filelib::OpMode", 'e', false, "", "fsRecursive fsSimple"},
    {"filelib::SoftLinkCopyMode", 'e', false, "", "fsNewLink fsExpand fsIgnore"},
    {"filelib::RecursiveCopyMode", 'e', false, "", "fsForceNew fsMerge fsReplace"},
    {"filelib::NodeType", 'e', false, "", "fsFile fsDirectory fsSoftLink"},
    {"iolib::EventType", 'e', false, "", "ioInputPending ioOutputPending"},
    {"iolib::TryCode", 'e', false, "",
     "ioSuccess ioWouldBlock ioEndOfFile ioIOError ioFormatError ioNotSupported"},
    {"iolib::Error", 'e', false, "",
     "ioStreamState ioInputNotAllowed ioOutputNotAllowed ioIncompatibleFormat ioImproperFunction "
     "ioUnsupportedFunction"},
    {"iolib::OpenMode", 'e', false, "", "ioReadOnly ioWriteOnly ioReadWrite"},
    {"iolib::Direction", 'e', false, "", "ioBegin ioEnd ioCur"},
    {"eventlib::Event", 's', false, "", "IsSignaled:bool:0"},
    {"filelib::NodeInfo", 's', true, "", "Type:filelib::NodeType:0 ModTime:timelib::Time:0 Size:real:0"},
    {"filelib::XException", 's', true, "ciplib::XExternFunc", "Path:string:1"},
    {"filelib::XIOError", 's', true, "filelib::XException", ""},
    {"filelib::XQuotaExhausted", 's', true, "filelib::XException", ""},
    {"filelib::XDiskFull", 's', true, "filelib::XException", ""},
    {"filelib::XInvalidName", 's', true, "filelib::XException", ""},
    {"filelib::XInvalidPath", 's', true, "filelib::XException", ""},
    {"filelib::XDoesNotExist", 's', true, "filelib::XException", ""},
    {"filelib::XFileExists", 's', true, "filelib::XException", ""},
    {"filelib::XLinksNotSupported", 's', true, "filelib::XException", ""},
    {"filelib::XNoPermission", 's', true, "filelib::XException", ""},
    {"filelib::XSignal", 's', true, "filelib::XException", ""},
    {"filelib::XOther", 's', true, "filelib::XException", ""},
    {"iolib::Serializer", 's', false, "",
     "Ascii:iolib::Serializer:0 Binary:iolib::Serializer:0 XDR:iolib::Serializer:0"},
    {"iolib::Stream", 's', false, "",
     "Serializer:iolib::Serializer:0 IsOpen:bool:0 CanRead:bool:0 CanWrite:bool:0 IsBuffered:bool:0 "
     "BufferSize:int:0 ITimeout:real:1 OTimeout:real:1 IsEof:bool:0 IsFail:bool:0 IsBad:bool:0 IsGood:bool:0 "
     "IsTimeout:bool:0 IsDataLost:bool:0 WouldDataLost:bool:0 Stdin:iolib::Stream:0 Stdout:iolib::Stream:0 "
     "Stderr:iolib::Stream:0"},
    {"iolib::XStream", 's', false, "", "Stream:iolib::Stream:0 Error:iolib::Error:0 Msg:string:1"},
    {"iolib::FileStream", 's', false, "iolib::Stream", "Path:string:0"},
    {"iolib::PipeStream", 's', false, "iolib::Stream", ""},
    {"iolib::StringStream", 's', false, "iolib::Stream", "Str:string:0"},
    {"iolib::Pipe", 's', false, "", ""},
    {"iolib::Event", 's', false, "eventlib::Event", "Stream:iolib::Stream:0 Type:iolib::EventType:0"},
    {"monlib::Param", 's', false, "", "Name:string:0"},
    {"monlib::IntParam", 's', false, "monlib::Param", "Value:int:0"},
    {"monlib::BoolParam", 's', false, "monlib::Param", "Value:bool:0"},
    {"monlib::RealParam", 's', false, "monlib::Param", "Value:real:0"},
    {"monlib::StringParam", 's', false, "monlib::Param", "Value:string:0 Size:int:0"},
    {"monlib::File", 's', false, "", "Title:string:0 Params:monlib::ParamDict:0"},
    {"timelib::Time", 's', false, "",
     "AbsTime:real:0 Year:int:0 Month:int:0 DayOfMonth:int:0 DayOfWeek:int:0 Hour:int:0 Minute:int:0 "
     "Second:int:0"},
    {"timelib::XException", 's', false, "ciplib::XExternFunc", ""},
    {"timelib::XInvalTimeString", 's', false, "timelib::XException", "InvalString:string:0 Format:string:0"},
    {"timelib::XCantMakeTime", 's', false, "timelib::XException",
     "Year:int:0 Month:int:0 DayOfMonth:int:0 Hour:int:0 Minute:int:0 Second:int:0"},
    {"timelib::XCantMakeTimeString", 's', false, "timelib::XException",
     "Time:timelib::Time:0 Format:string:0"},
    {"eventlib::EventArray", 'q', false, "", "eventlib::Event"},
    {"monlib::ParamDict", 'd', false, "", "monlib::Param"},
    {"netlib::ServerLoopAction", 'e', false, "", "netServerContinue netServerTerminate netSpawnAsyncServer"},
    {"netlib::Error", 'e', false, "",
     "netNameServiceProblem netInvalidAddress netServerNotFound netConnectionRefused"},
    {"proclib::CreateError", 'e', false, "",
     "pcBadIn pcBadOut pcBadErr pcTooLongArgs pcFileNotFound pcCantExecute pcNoMemory pcBadWorkDir "
     "pcBadProcessId"},
    {"proclib::ProcessStatus", 'e', false, "", "pcUninit pcRunning pcExited"},
    {"rshlib::Error", 'e', false, "",
     "rshNoDaemon rshNoNameService rshNoPermission rshProtocolMismatch rshDaemonError"},
    {"netlib::XException", 's', false, "", "Error:netlib::Error:0 Msg:string:1"},
    {"netlib::Address", 's', false, "", "HostName:string:0 PortN:int:1 ServerName:string:1"},
    {"netlib::BaseServer", 's', false, "", "PortN:int:0 ServerName:string:1 TimeSlice:real:0"},
    {"netlib::Server", 's', false, "netlib::BaseServer", "Version:string:0"},
    {"netlib::Event", 's', false, "eventlib::Event", "Server:netlib::BaseServer:0"},
    {"netlib::SocketStream", 's', false, "iolib::Stream", ""},
    {"netlib::Service", 's', false, "", ""},
    {"netlib::BaseServer_OnRequest_cb", 's', false, "", ""},
    {"netlib::BaseServer_OnAsyncRequest_cb", 's', false, "", ""},
    {"netlib::BaseServer_OnIdle_cb", 's', false, "", ""},
    {"netlib::Service_DoService_cb", 's', false, "", ""},
    {"nmsclib::Record", 's', false, "", "Fields:stringdict:0"},
    {"nmsclib::ServerProxy", 's', false, "", ""},
    {"nmsclib::XException", 's', false, "ciplib::XExternFunc", ""},
    {"nmsclib::XCantConnectLocal", 's', false, "nmsclib::XException", ""},
    {"nmsclib::XCantConnectByName", 's', false, "nmsclib::XException", "ServerName:string:0"},
    {"nmsclib::XCantRegisterRecord", 's', false, "nmsclib::XException", "Record:nmsclib::Record:0"},
    {"nmsclib::XCantDelete", 's', false, "nmsclib::XException", "Template:nmsclib::Record:0"},
    {"nmsclib::XCantQuery", 's', false, "nmsclib::XException", "Template:nmsclib::Record:0"},
    {"nmsclib::XCantShutdown", 's', false, "nmsclib::XException", ""},
    {"nmsclib::XCantGetVersion", 's', false, "nmsclib::XException", ""},
    {"proclib::Process", 's', false, "", "Id:int:0"},
    {"proclib::Event", 's', false, "eventlib::Event", "Process:proclib::Process:0"},
    {"proclib::InterruptEvent", 's', false, "eventlib::Event", ""},
    {"proclib::XException", 's', false, "", "Msg:string:1"},
    {"proclib::XCreate", 's', false, "proclib::XException", "Error:proclib::CreateError:0"},
    {"proclib::XProcess", 's', false, "proclib::XException", "Process:proclib::Process:0"},
    {"reglib::Key", 's', false, "", ""},
    {"reglib::Registry", 's', false, "reglib::Key", ""},
    {"reglib::XNameInvalid", 's', false, "", "Name:string:0"},
    {"reglib::XKeyClosed", 's', false, "", ""},
    {"reglib::XAccess", 's', false, "", ""},
    {"rshlib::Process", 's', false, "",
     "Stdin:iolib::Stream:1 Stdout:iolib::Stream:1 Stderr:iolib::Stream:1"},
    {"rshlib::Server", 's', false, "", ""},
    {"rshlib::ServerEvent", 's', false, "eventlib::Event", "Server:rshlib::Server:0"},
    {"rshlib::Connection", 's', false, "", "User:string:0 Host:string:0"},
    {"rshlib::Event", 's', false, "eventlib::Event", "Process:rshlib::Process:0"},
    {"rshlib::XException", 's', false, "", "Error:rshlib::Error:0 Msg:string:1"},
    {"rshlib::XProcess", 's', false, "rshlib::XException", "CreateError:proclib::CreateError:0"},
    {"rshlib::XServer", 's', false, "rshlib::XException", ""},
    {"rshlib::XConnection", 's', false, "rshlib::XException", ""},
    {"syslib::XException", 's', false, "ciplib::XExternFunc", ""},
    {"syslib::XCantGetHostName", 's', false, "syslib::XException", ""},
    {"syslib::XCantGetUserName", 's', false, "syslib::XException", ""},
    {"syslib::XCantPutEnv", 's', false, "syslib::XException", "Var:string:0"},
    {"nmsclib::RecordArray", 'q', false, "", "nmsclib::Record"},
};

// Turns a nil string into a visible marker, so that a nil name and an empty one give different
// text in a comparison or a failure message.
std::string str(const xstring& s) {
    return s.isNil() ? std::string("<nil>") : std::string(s.CastToCString());
}

// Checks objects and records that must already exist when the test body starts, without the test
// creating them first.
TEST(ServiceGlobals, DefaultFormatAndRecords) {
    EXPECT_TRUE(timelib::DefaultFormat() == "%a %b %d %H:%M:%S %y");
    // The name is streamed into the expectation because the loop would otherwise not tell which
    // record was missing.
    for (const char* name :
         {"iolib::Serializer", "iolib::Stream", "iolib::XStream", "iolib::Error", "iolib::FileStream",
          "iolib::StringStream", "monlib::Param", "monlib::StringParam", "monlib::ParamDict", "monlib::File",
          "timelib::Time", "filelib::NodeType", "rshlib::Process"})
        EXPECT_NE(cipRttiGetFromMap(name), nullptr) << name;
    // dynamic_cast of a null pointer gives null, so the assertion below covers both a missing
    // record and one that is not a class record.
    auto* ser = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("iolib::Serializer"));
    ASSERT_NE(ser, nullptr);
    // The same attribute is read through two different serializer objects. Both reads must give
    // the one Ascii object, which shows that the result does not depend on the object it is read
    // from.
    xany a1 = ser->findAttr("Ascii", false)->getValue(iolib::Serializer::XDR());
    xany a2 = ser->findAttr("Ascii", false)->getValue(iolib::Serializer::Binary());
    EXPECT_EQ(a1.toObject(), a2.toObject());
    // The cast to xobject* makes both sides the same pointer type, the one toObject() is compared
    // in throughout these tests.
    EXPECT_EQ(a1.toObject(), static_cast<xobject*>(iolib::Serializer::Ascii()));
}

// Builds the text that is compared with a row's bases or detail. The separator goes in front of
// every item but the first, so n = 0 gives "" and the two values of filelib::OpMode give
// "fsRecursive fsSimple". The item function must return a std::string, since a plain C string
// could not be added to the literal.
template <class F> std::string joined(int n, F item) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? " " : "") + item(i);
    return out;
}

// Walks the table and compares each record with its row, first by name, then by the checks that
// fit its kind.
TEST(ServiceCatalogue, EveryRecordIsInTheTypeMapWithItsShape) {
    // Pins the table's length, so a row lost or added by accident is noticed even though the loop
    // itself would still pass.
    EXPECT_EQ(std::size(kCatalogue), 95u);
    for (const CatalogueRow& row : kCatalogue) {
        // Adds the row's name to failures raised inside the loop body, whose expectations do not
        // print it themselves.
        SCOPED_TRACE(row.name);
        xrtti* r = cipRttiGetFromMap(row.name);
        // A failed assertion returns from the whole test, so the rows after the first missing
        // record are not examined in that run.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(str(r->getName()), row.name);
        if (row.kind == 'e') {
            // A record of another kind is expected to come back as null here, so a wrong kind
            // letter in the table fails at the next line and not inside a wrongly typed call.
            auto* e = xrttienum::softcast(r);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(joined(e->getValueCount(), [&](int i) { return str(e->getValueName(i)); }), row.detail);
            // The checks below go through xrttiobject, which covers class, sequence and dictionary
            // records; an enumeration has to leave the loop body before them.
            continue;
        }
        auto* o = xrttiobject::softcast(r);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->isRefCountable(), row.counted);
        // getBase() is asked only for direct bases. For netlib::Server that is netlib::BaseServer,
        // and for a record with none the joined text is empty.
        EXPECT_EQ(joined(o->getBaseCount(), [&](int i) { return str(o->getBase(i)->getName()); }), row.bases);
        if (row.kind == 's') {
            auto* s = xrttistruct::softcast(r);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(joined(s->getAttrCount(),
                             [&](int i) {
                                 xrttiattr* a = s->getAttr(i);
                                 // Gives name, type name and flag as one item, for example
                                 // "Path:string:1" for filelib::XException.
                                 return str(a->getName()) + ":" + str(a->getType()->getName()) + ":" +
                                        std::to_string(a->getFlag());
                             }),
                      row.detail);
        } else if (row.kind == 'q') {
            auto* q = xrttisequence::softcast(r);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(str(q->getElemType()->getName()), row.detail);
            // The flag has no column in the table because the sequences listed share the value 0;
            // one with another flag would need a new field in CatalogueRow.
            EXPECT_EQ(q->getFlag(), 0);
        } else {
            auto* d = xrttidictionary::softcast(r);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(str(d->getElemType()->getName()), row.detail);
        }
    }
}

// Ties the three ways to reach a record together: the namespace's getter function, the class's
// static getter and the lookup by name must lead to the same object.
TEST(ServiceCatalogue, GettersReturnTheRegisteredRecordAndNamesAreCaseSensitive) {
    EXPECT_EQ(static_cast<xrtti*>(netlib::cipGetRtti_Error()), cipRttiGetFromMap("netlib::Error"));
    EXPECT_EQ(static_cast<xrtti*>(nmsclib::XCantQuery::getClassRtti()),
              cipRttiGetFromMap("nmsclib::XCantQuery"));
    // Values count from 0 in the order of the names, and pcBadProcessId is the ninth name in the
    // catalogue, hence 8.
    EXPECT_EQ(proclib::cipGetRtti_CreateError()->getValue("pcBadProcessId"), 8);
    // Each of these differs from a catalogued name only in the case of one or more letters, so a
    // lookup that ignored case would find a record.
    for (const char* wrong : {"NETLIB::Error", "netlib::error", "Filelib::XOther", "iolib::pipe"})
        EXPECT_EQ(cipRttiGetFromMap(wrong), nullptr) << wrong;
    // The second expectation needs isKindOf() to climb two levels: nmsclib::XCantQuery has
    // nmsclib::XException as its base, and that one has ciplib::XExternFunc.
    xrtti* query = nmsclib::XCantQuery::getClassRtti();
    EXPECT_TRUE(query->isKindOf(nmsclib::XException::getClassRtti()));
    EXPECT_TRUE(query->isKindOf(cipXExternFunc::getClassRtti()));
}

// Reads an attribute by name the way a generic client would, starting from the record the object
// itself reports. The search includes the bases. An unknown name is recorded as a failure and
// gives an empty value, so the calling test runs on to its end. The object must not be null and
// its record must be a class record.
xany read(xobject* object, const char* attr) {
    auto* s = xrttistruct::cast(object->getRtti());
    xrttiattr* a = s->findAttr(attr, true);
    if (!a) ADD_FAILURE() << attr;
    return a ? a->getValue(object) : xany();
}

// Follows values from C++ constructors through the attribute readers and checks the tag and the
// conversion of the result.
TEST(ServiceCatalogue, AttributeReadersConvertByType) {
    netlib::XException nx(netlib::netServerNotFound, "no server");
    xany err = read(&nx, "Error");
    // An enumeration value keeps its own tag and its record, so it can be told from a plain int
    // although toInt() works on it. netServerNotFound is the third name, hence 2.
    EXPECT_EQ(err.getTag(), xany::tEnum);
    EXPECT_EQ(err.toInt(), 2);
    EXPECT_EQ(static_cast<xrtti*>(err.getEnumRtti()), cipRttiGetFromMap("netlib::Error"));
    EXPECT_EQ(str(read(&nx, "Msg").toXString()), "no server");

    // A creation error equal to the value count is the enumeration's nil, in both libraries.
    proclib::XCreate create(static_cast<proclib::CreateError>(9), "x");
    EXPECT_TRUE(read(&create, "Error").isNil());
    rshlib::XProcess rp(rshlib::rshDaemonError, static_cast<proclib::CreateError>(9), "x");
    EXPECT_TRUE(read(&rp, "CreateError").isNil());
    // The nil CreateError next to it leaves the rshlib code untouched: rshDaemonError is the fifth
    // name and reads as 4.
    EXPECT_EQ(read(&rp, "Error").toInt(), 4);

    // This port value reads back as nil and not as a number, unlike the ordinary port 7 of the
    // server below.
    netlib::Address addr("host", 0x80000000, "srv");
    EXPECT_TRUE(read(&addr, "PortN").isNil());
    // PortN and TimeSlice are declared by netlib::BaseServer and Version by netlib::Server, so
    // these reads cover inherited and own attributes of one object.
    netlib::Server server(7, "srv", 0.5, "1.2");
    EXPECT_EQ(read(&server, "PortN").toInt(), 7);
    EXPECT_EQ(read(&server, "TimeSlice").toReal(), 0.5);
    EXPECT_EQ(str(read(&server, "Version").toXString()), "1.2");
    netlib::Event ev(&server);
    // Compares addresses: the event must hand out the very server it was built with, which
    // therefore has to live as long as the event is read.
    EXPECT_EQ(read(&ev, "Server").toObject(), static_cast<xobject*>(&server));
    // IsSignaled comes from eventlib::Event, the base of netlib::Event, and is false for an event
    // nobody has signaled.
    EXPECT_FALSE(read(&ev, "IsSignaled").toBool());
    // A null object pointer must turn into a nil value, not into an object value holding null.
    proclib::Event noProcess(nullptr);
    EXPECT_TRUE(read(&noProcess, "Process").isNil());

    timelib::Time t(86400);
    timelib::XCantMakeTimeString cmts(&t, "%y");
    // The exception gives back the Time object it was passed, not a copy, so t is declared before
    // it and outlives it.
    EXPECT_EQ(read(&cmts, "Time").toObject(), static_cast<xobject*>(&t));
    EXPECT_EQ(str(read(&cmts, "Format").toXString()), "%y");
}

// Checks that reading attributes leaves the reference count of a counted object as it was.
TEST(ServiceCatalogue, CountedFileExceptionIsHeldWhileRead) {
    // The handle is the only owner, so the count starts at 1. Being counted, the exception is
    // created with new and held by a handle, unlike the stack objects in the other tests.
    xrchandle<filelib::XOther> x(new filelib::XOther("/a/b"));
    EXPECT_EQ(countOf(x.get()), 1);
    EXPECT_EQ(str(read(x.get(), "Path").toXString()), "/a/b");
    // Whatever the read held for its duration must be gone again by now; a count of 2 here would
    // mean a reference was leaked.
    EXPECT_EQ(countOf(x.get()), 1);
    EXPECT_TRUE(read(x.get(), "Func").isNil()); // the base's attribute, through the base list
}

TEST(ServiceCatalogue, RecordFieldsAreAStringDictionary) {
    nmsclib::Record rec;
    // The attribute's value is a container object, so its contents are reached through the record
    // of that object and not through nmsclib::Record.
    xany fields = read(&rec, "Fields");
    ASSERT_EQ(fields.getTag(), xany::tObject);
    EXPECT_EQ(fields.toObject()->getRtti(), cipRttiGetFromMap("stringdict"));
    // Same address as the C++ getter's dictionary: a generic reader sees the live fields and not a
    // snapshot.
    EXPECT_EQ(fields.toObject(), static_cast<xobject*>(rec.getFields().get()));
}

// Uses the array only through its sequence record, as code without the C++ type would.
TEST(ServiceCatalogue, RecordArrayThroughItsSequenceRecord) {
    nmsclib::Record rec; // outlives the array that holds it
    nmsclib::RecordArray arr;
    arr.append(&rec);
    auto* seq = xrttisequence::cast(arr.getRtti());
    EXPECT_EQ(seq->getSize(&arr), 1);
    EXPECT_EQ(seq->getValue(&arr, 0).toObject(), static_cast<xobject*>(&rec));
    // With one element only index 0 is valid. An index equal to the size and a negative index
    // raise two different exceptions, so the two checks are not interchangeable.
    EXPECT_FALSE(Raised<cipXInvalidSeqIndex>([&] { seq->getValue(&arr, 1); }).isNull());
    EXPECT_FALSE(Raised<cipXNegativeIndex>([&] { seq->getValue(&arr, -1); }).isNull());
}

// Covers the two forms of checked conversion: softcast answers null for an unrelated object, while
// cast raises an exception carrying the target's name.
TEST(ServiceCatalogue, CastOfAnotherClassRaisesWithTheRegisteredName) {
    netlib::Address addr("h", 1, "s");
    EXPECT_EQ(netlib::Address::cast(&addr), &addr);
    EXPECT_EQ(netlib::BaseServer::softcast(&addr), nullptr);
    auto x = Raised<cipXTypeMismatch>([&] { netlib::BaseServer::cast(&addr); });
    ASSERT_FALSE(x.isNull());
    EXPECT_EQ(str(x->getTypeName()), "netlib::BaseServer");
    // Null is not a type mismatch: cast passes it through without raising.
    EXPECT_EQ(netlib::BaseServer::cast(nullptr), nullptr);
    netlib::Server server(1, "s", 0, "v");
    // Conversion to a base succeeds for an object of a derived class, here netlib::Server seen as
    // netlib::BaseServer.
    EXPECT_NE(netlib::BaseServer::cast(&server), nullptr);
    rshlib::ServerEvent ev(nullptr);
    EXPECT_NE(eventlib::Event::cast(&ev), nullptr);
    // rshlib::ServerEvent and rshlib::Event are siblings under eventlib::Event, so sharing that
    // base must not make one convertible to the other.
    EXPECT_EQ(rshlib::Event::softcast(&ev), nullptr);
}

} // namespace
