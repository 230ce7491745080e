// The neutral-data instantiators of records: without the host's hooks nothing is attached and
// nothing runs, and moving an attachment that is not there changes nothing.
#include "fileaccess/ofa_ndinst.h"
#include "ofa_records.h"

#include <gtest/gtest.h>

using ofatest::Rec;

TEST(OfaNeutralData, NothingWithoutTheHostsHooks) {
    Rec a("/tmp/a.prt"), b("/tmp/b.prt");
    int count = -1;
    void** list = reinterpret_cast<void**>(&count);
    EXPECT_EQ(ndinst_get_attachment(a, &count, &list), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ndinst_move_attachment(a, b), 0);
    EXPECT_EQ(ndinst_get_attachment(b, &count, &list), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ndinst_propagate_file(a), 0);
    EXPECT_EQ(orve_get_ndreg(&count, &list, nullptr, nullptr, "a.prt", 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ndinst_move_attachment(nullptr, b), 0);
}
