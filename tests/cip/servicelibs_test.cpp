// The small service-library classes: calendar time, file status, process streams, events, records.
#include "vbase/cip/cipServiceLibs.h"

#include "../support/support.h"
#include "toolkit/dbg_settings.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/iolibStream.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

class UtcTime : public ::testing::Test {
protected:
    // The fixture's members are constructed before SetUp() runs, so tzset() picks up the zone
    // named by tz. The expected fields hold only in UTC, because Time gives local time.
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
    vbtest::EnvGuard tz{"TZ", "UTC"};
};

TEST_F(UtcTime, FieldsOfTheCalendarTime) {
    // Years count from 1900, months from 1 and weekdays from Sunday as 0: second 0 is Thursday, 1
    // January 1970, hence 70, 1, 1, 4. The negative case is one day earlier, a Wednesday in 1969.
    struct {
        int64_t seconds;
        int32_t year, month, day, weekday, hour, minute, second;
    } cases[] = {
        {0, 70, 1, 1, 4, 0, 0, 0},
        {1104537599, 104, 12, 31, 5, 23, 59, 59}, // 2004-12-31 23:59:59
        {4102444800, 200, 1, 1, 5, 0, 0, 0},      // 2100-01-01, past the 32-bit range
        {-86400, 69, 12, 31, 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        timelib::Time t(c.seconds);
        EXPECT_EQ(t.getAbsTime(), static_cast<double>(c.seconds));
        EXPECT_EQ(t.getYear(), c.year);
        EXPECT_EQ(t.getMonth(), c.month);
        EXPECT_EQ(t.getDayOfMonth(), c.day);
        EXPECT_EQ(t.getDayOfWeek(), c.weekday);
        EXPECT_EQ(t.getHour(), c.hour);
        EXPECT_EQ(t.getMinute(), c.minute);
        EXPECT_EQ(t.getSecond(), c.second);
    }
    timelib::Time huge;
    // The value is held at the largest 64-bit second count, some 292 billion years ahead; such a
    // year does not fit a 32-bit field, so the getter gives the nil integer.
    huge.setAbsTime(1e300);
    EXPECT_EQ(huge.getYear(), kXintNil); // not a calendar time
}

TEST(Time, SetAbsTimeTruncatesTowardZero) {
    // The fraction is dropped, so -12.9 becomes -12 and not -13. NaN becomes 0, and a value beyond
    // the 64-bit range is held at its upper limit. The setter returns the stored value, not its
    // argument.
    const struct {
        double in, out;
    } cases[] = {{12.9, 12}, {-12.9, -12},     {0.5, 0},
                 {NAN, 0},   {5e9 + 0.7, 5e9}, {1e300, 9223372036854775807.0}};
    for (const auto& c : cases) {
        timelib::Time t;
        EXPECT_EQ(t.setAbsTime(c.in), c.out) << c.in;
        EXPECT_EQ(t.getAbsTime(), c.out);
    }
}

TEST(NodeInfo, TypeTimeAndSize) {
    // The modes are octal, with the file type in the high digits and the permissions in the last
    // three. The last case is a character device, which is reported as a plain file.
    const struct {
        uint32_t mode;
        filelib::NodeType type;
    } cases[] = {{0040755, filelib::fsDirectory},
                 {0100644, filelib::fsFile},
                 {0120777, filelib::fsSoftLink},
                 {0020666, filelib::fsFile}};
    for (const auto& c : cases)
        EXPECT_EQ(filelib::NodeInfo(c.mode, 0, 0).getType(), c.type) << c.mode;

    // The size is above 2147483647, so it would not survive a signed 32-bit integer.
    xrchandle<filelib::NodeInfo> n(new filelib::NodeInfo(0100644, 3000000000LL, 1234));
    EXPECT_EQ(n->getSize(), 3e9); // large files keep their size
    // Each call makes a new Time that the caller must free, hence the two different pointers and
    // the two xfree() calls below.
    timelib::Time* a = n->getModTime();
    timelib::Time* b = n->getModTime();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getAbsTime(), 1234);
    EXPECT_EQ(b->getAbsTime(), 1234);
    a->xfree();
    b->xfree();

    // The record reads the type as an enumeration value.
    auto* rec = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("filelib::NodeInfo"));
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->isRefCountable());
    filelib::NodeInfo dir(0040755, 0, 0);
    xany type = rec->findAttr("Type", false)->getValue(n.get());
    EXPECT_EQ(type.toInt(), 0);
    // The temporary handle keeps the directory node alive until the end of this statement; the
    // value is used after the node is gone, so it must not depend on it.
    xany dirType = rec->findAttr("Type", false)
                       ->getValue(xrchandle<filelib::NodeInfo>(new filelib::NodeInfo(0040755, 0, 0)).get());
    EXPECT_EQ(dirType.toInt(), 1);
    EXPECT_TRUE(dirType.getEnumRtti()->getValueName(1) == "fsDirectory");
}

TEST(Process, StreamsOfItsHolders) {
    iolib::StringStream out(iolib::Serializer::Ascii());
    rshlib::StreamHolder hout{&out};
    rshlib::StreamHolder empty{};
    rshlib::Process p(true, &empty, &hout, nullptr);
    // The stream comes from the holder; null covers both a holder with no stream and no holder at
    // all.
    EXPECT_EQ(p.getStdin(), nullptr);
    EXPECT_EQ(p.getStdout(), &out);
    EXPECT_EQ(p.getStderr(), nullptr);
}

// Writes the three arguments to stderr, where the death test looks for them.
int printingHook(const char* message, const char* source, int line) {
    std::fprintf(stderr, "[%s]|%s|%d\n", message, source, line);
    return 1;
}

TEST(ProcessDeath, ClearValidityMarkIsFatal) {
    auto run = [] {
        // Runs in the child process only, so the hook of the other tests is untouched.
        btk_set_abort_hook(printingHook);
        rshlib::Process p(false, nullptr, nullptr, nullptr);
        p.getStderr();
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^\\[\\]\\|cip/cipstd/netlibsrc/rshlib\\|515\n");
}

TEST(Event, SignalledMarkOfItsSource) {
    // An event without a source reads as not signalled.
    eventlib::Event none;
    EXPECT_FALSE(none.getIsSignaled());
    auto* source = new btkWaitSource;
    eventlib::Event e(source);
    EXPECT_FALSE(e.getIsSignaled());
    // The event looks at its source on each query: changing the flag after construction is enough
    // to change the answer, both directly and through the record's attribute.
    source->ready = true;
    EXPECT_TRUE(e.getIsSignaled());
    auto* rec = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("eventlib::Event"));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->findAttr("IsSignaled", false)->getValue(&e).toBool(), 1);
}

TEST(ServiceGlobals, DefaultFormatAndRecords) {
    EXPECT_TRUE(timelib::DefaultFormat() == "%a %b %d %H:%M:%S %y");
    // These names must be found in the type map, which is keyed by the qualified name as text;
    // renaming a class means changing its entry here too.
    for (const char* name :
         {"iolib::Serializer", "iolib::Stream", "iolib::XStream", "iolib::Error", "iolib::FileStream",
          "iolib::StringStream", "monlib::Param", "monlib::StringParam", "monlib::ParamDict", "monlib::File",
          "timelib::Time", "filelib::NodeType", "rshlib::Process"})
        EXPECT_NE(cipRttiGetFromMap(name), nullptr) << name;
    auto* ser = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("iolib::Serializer"));
    ASSERT_NE(ser, nullptr);
    // The attribute is read through two different serializers and must give the one shared Ascii
    // object, so it does not depend on the instance.
    xany a1 = ser->findAttr("Ascii", false)->getValue(iolib::Serializer::XDR());
    xany a2 = ser->findAttr("Ascii", false)->getValue(iolib::Serializer::Binary());
    EXPECT_EQ(a1.toObject(), a2.toObject());
    // The cast makes both sides xobject pointers, the type toObject() is compared as.
    EXPECT_EQ(a1.toObject(), static_cast<xobject*>(iolib::Serializer::Ascii()));
}

} // namespace
