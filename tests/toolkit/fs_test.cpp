// The platform layer's temporary-directory search: the caller's variable order, then TMPDIR, then
// /tmp, under either rule for a variable's value.
#include "platform/fs.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vbp::TempDirRule;

TEST(TempDirectory, VariableOrderRulesAndFallbacks) {
    vbtest::TempDir a, b;
    // Names a path inside a that is not created, giving a variable that is set but leads to no
    // directory.
    const std::string missing = a.file("missing");
    struct Case {
        const char *first, *second, *tmpdir;
        TempDirRule rule;
        size_t maxLength;
        std::string expected;
    };
    // The missing path separates the two rules: FirstExisting passes over it to the next
    // candidate, while FirstSet returns it unchecked. An empty value is passed over even under
    // FirstSet. For the limit, a path of 20 characters is refused at a maxLength of 20 and taken
    // at 21.
    const Case cases[] = {
        {a.path().c_str(), b.path().c_str(), nullptr, TempDirRule::FirstExisting, SIZE_MAX, a.path()},
        {nullptr, b.path().c_str(), nullptr, TempDirRule::FirstExisting, SIZE_MAX, b.path()},
        {"", b.path().c_str(), nullptr, TempDirRule::FirstSet, SIZE_MAX, b.path()},
        {missing.c_str(), b.path().c_str(), nullptr, TempDirRule::FirstExisting, SIZE_MAX, b.path()},
        {missing.c_str(), b.path().c_str(), nullptr, TempDirRule::FirstSet, SIZE_MAX, missing},
        {missing.c_str(), nullptr, a.path().c_str(), TempDirRule::FirstExisting, SIZE_MAX, a.path()},
        {nullptr, nullptr, b.path().c_str(), TempDirRule::FirstSet, SIZE_MAX, b.path()},
        // A value must be shorter than the limit (room for its terminator).
        {a.path().c_str(), nullptr, nullptr, TempDirRule::FirstExisting, a.path().size(), "/tmp"},
        {a.path().c_str(), nullptr, nullptr, TempDirRule::FirstExisting, a.path().size() + 1, a.path()},
        {nullptr, nullptr, nullptr, TempDirRule::FirstSet, SIZE_MAX, "/tmp"},
        {missing.c_str(), missing.c_str(), missing.c_str(), TempDirRule::FirstExisting, SIZE_MAX, "/tmp"},
    };
    for (const Case& c : cases) {
        // The guards live for one round of the loop, so no row sees another row's values. TMPDIR
        // is guarded in every row too; otherwise the machine's own setting could answer in place
        // of /tmp.
        vbtest::EnvGuard first("VB_TEST_TEMP_FIRST", c.first), second("VB_TEST_TEMP_SECOND", c.second),
            tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(vbp::TempDirectory({"VB_TEST_TEMP_FIRST", "VB_TEST_TEMP_SECOND"}, c.rule, c.maxLength),
                  c.expected)
            << (c.first ? c.first : "-") << " " << (c.second ? c.second : "-") << " "
            << (c.tmpdir ? c.tmpdir : "-");
    }
}

} // namespace
