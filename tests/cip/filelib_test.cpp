// The status of a file: node types, size, modification time, and the record that reads them.
#include "vbase/cip/filelib.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

namespace {

TEST(NodeInfo, TypeTimeAndSize) {
    const struct {
        uint32_t mode;
        filelib::NodeType type;
    } cases[] = {{0040755, filelib::fsDirectory},
                 {0100644, filelib::fsFile},
                 {0120777, filelib::fsSoftLink},
                 {0020666, filelib::fsFile}};
    for (const auto& c : cases)
        EXPECT_EQ(filelib::NodeInfo(c.mode, 0, 0).getType(), c.type) << c.mode;

    xrchandle<filelib::NodeInfo> n(new filelib::NodeInfo(0100644, 3000000000LL, 1234));
    EXPECT_EQ(n->getSize(), 3e9); // large files keep their size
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
    xany dirType = rec->findAttr("Type", false)
                       ->getValue(xrchandle<filelib::NodeInfo>(new filelib::NodeInfo(0040755, 0, 0)).get());
    EXPECT_EQ(dirType.toInt(), 1);
    EXPECT_TRUE(dirType.getEnumRtti()->getValueName(1) == "fsDirectory");
}

} // namespace
