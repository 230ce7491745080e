// The file-access layer's load step: from load on, the toolkit's own files are file-access records.
#include "toolkit/btkLayerHooks.h"
#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>

TEST(FileAccessLoad, ToolkitFilesAreRecords) {
    EXPECT_NE(&btk_file_hooks(), &btk_stdio_file_hooks());
    dbgSettings saved = dbg_settings();
    dbg_settings().fatalLog = 1;
    dbg_settings().fatalLogName = "stdio://out"; // a name that only the record layer claims
    testing::internal::CaptureStdout();
    fatal_error_log("loader", "code %d", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n*** FATAL ERROR in loader : ***\n\tcode 3\n");
    dbg_settings() = saved;
}
