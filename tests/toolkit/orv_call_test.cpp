// Late binding of host functions: the stub for unbound names, the warning level and a table that a
// host filled.
#include "toolkit/dbg_settings.h"
#include "toolkit/orv_call_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// The names the library's other code looks up.
const char* const kNames[] = {"OpenBoxDoesNotWantFrostwick",
                              "OpenBoxGetOutputType",
                              "OpenBoxIsForBackup",
                              "OpenBoxIsForDirSelection",
                              "OpenBoxIsForWriting",
                              "OpenBoxIsSaveAs",
                              "OpenBoxWantsDiskOnly",
                              "alloc_and_load_pmeta",
                              "correctfile_main",
                              "making_instance",
                              "msg_put_in_trl",
                              "stop_action",
                              "trl_comment_ws",
                              "unload_pmeta",
                              "unload_user_data",
                              "xmldoc_add_ent_and_value",
                              "xmldoc_get_active_arrlen_attr",
                              "xmldoc_get_cur_element_name",
                              "xmldoc_get_cur_element_value",
                              "xmldoc_move_to_next_node",
                              "xmldoc_pop_active_node",
                              "xmldoc_visit_array_nodes"};

// Returns 42 because the stub answers 0, so a test can tell which of the two it reached.
intptr_t hostAnswer() {
    return 42;
}

// The record starts all zero, so a shorter name ends up padded and terminated. A name that fills
// the field has no terminator, which is why names are compared by strncmp over a fixed length.
orv_call_record makeRecord(const char* name, int bound, orv_function fn) {
    orv_call_record r{};
    std::strncpy(r.name, name, sizeof r.name); // a 40-character name keeps no terminator
    r.bound = bound;
    r.fn = fn;
    return r;
}

// The settings and the table pointer outlive a single test, so TearDown puts the saved settings
// back and clears the pointer. It clears the pointer before freeing the tree, so that the pointer
// is not left on a freed tree.
class LateBinding : public ::testing::Test {
protected:
    void SetUp() override { saved_ = dbg_settings(); }
    void TearDown() override {
        dbg_settings() = saved_;
        orv_call_table() = nullptr;
        free_btree(&tree_);
    }
    /// Installs a table holding the records.
    void install(orv_call_record* records, int n) {
        // The tree holds the address of each record, so the caller's array has to outlive the
        // lookups. A failed ASSERT_NE leaves only this function, before the table is installed,
        // and the test body goes on.
        tree_ = create_btree(0);
        for (int i = 0; i < n; ++i)
            ASSERT_NE(add_to_btree(tree_, reinterpret_cast<uintptr_t>(&records[i]),
                                   [](uintptr_t existing, uintptr_t added) {
                                       // Two records are compared here, while orv_call_compare
                                       // gets a plain name and a record. Both must order names
                                       // alike, or a lookup would take the wrong branch.
                                       return std::strncmp(reinterpret_cast<orv_call_record*>(existing)->name,
                                                           reinterpret_cast<orv_call_record*>(added)->name,
                                                           kOrvCallNameLength);
                                   }),
                      nullptr);
        orv_call_table() = &tree_;
    }
    btree* tree_ = nullptr;

private:
    dbgSettings saved_;
};

} // namespace

TEST_F(LateBinding, UnboundNamesGiveTheStubSilently) {
    // One capture spans the loop and the case after it, so the last check covers both having no
    // table and having a table without a tree.
    CaptureStdout();
    for (const char* name : kNames) {
        EXPECT_EQ(orv_is_bound(name), 0) << name;
        orv_function fn = orv_call(name);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn(), 0);
        // Callers cast to their own prototypes; the stub still answers 0 in the whole register.
        EXPECT_EQ(reinterpret_cast<void* (*)(const char*, int)>(reinterpret_cast<void (*)(void)>(fn))("x", 1),
                  nullptr);
    }
    orv_call_table() = &tree_; // a table variable that holds no tree yet
    EXPECT_EQ(orv_call("stop_action")(), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(LateBinding, WarningLevelNamesTheFunction) {
    // The level must be exactly 4321: one higher, 4322, prints nothing, so it is not a threshold.
    dbg_settings().level = 4321;
    CaptureStdout();
    EXPECT_EQ(orv_call("stop_action")(), 0);
    EXPECT_EQ(GetCapturedStdout(),
              "W : orv_call : attempt to use  function \"stop_action\" , which wasn't bound\n");
    dbg_settings().level = 4322;
    CaptureStdout();
    orv_call("stop_action");
    EXPECT_EQ(GetCapturedStdout(), "");
}

// orv_is_bound reports the flag, while orv_call goes by the function pointer. "unload_pmeta" has
// flag 0 but a function, so the call gives 42; "stop_action" has flag 1 but a null pointer, so the
// stub answers 0.
TEST_F(LateBinding, BoundRecordsOfAHostTable) {
    const std::string longName(40, 'n');
    orv_call_record records[] = {
        makeRecord("making_instance", 1, hostAnswer),
        makeRecord("stop_action", 1, nullptr), // bound without a function
        makeRecord("unload_pmeta", 0, hostAnswer),
        makeRecord(longName.c_str(), 1, hostAnswer),
    };
    install(records, 4);
    dbg_settings().level = 4321;
    CaptureStdout();
    struct Case {
        std::string name;
        int bound;
        intptr_t answer;
    };
    const Case cases[] = {{"making_instance", 1, 42},
                          {"stop_action", 1, 0},
                          {"unload_pmeta", 0, 42},
                          {longName, 1, 42},
                          {longName + "tail", 1, 42}}; // compared over 40 characters
    for (const Case& c : cases) {
        EXPECT_EQ(orv_is_bound(c.name.c_str()), c.bound) << c.name;
        EXPECT_EQ(orv_call(c.name.c_str())(), c.answer) << c.name;
    }
    EXPECT_EQ(GetCapturedStdout(), ""); // every name had a record: no warning
    CaptureStdout();
    // The level is still 4321; what brings the warning here is that the name has no record at all.
    EXPECT_EQ(orv_is_bound("msg_put_in_trl"), 0);
    EXPECT_EQ(orv_call("msg_put_in_trl")(), 0);
    EXPECT_EQ(GetCapturedStdout(),
              "W : orv_call : attempt to use  function \"msg_put_in_trl\" , which wasn't bound\n");
}

// The comparison reads only its two arguments, the address of a name and that of a record, so no
// fixture is needed. A null sorts before anything else: -1 for a null name, 1 for a null record.
TEST(LateBindingOrder, NullNameAndNullRecord) {
    orv_call_record r = makeRecord("b", 1, nullptr);
    EXPECT_EQ(orv_call_compare(0, reinterpret_cast<uintptr_t>(&r)), -1);
    EXPECT_EQ(orv_call_compare(reinterpret_cast<uintptr_t>("b"), 0), 1);
    EXPECT_LT(orv_call_compare(reinterpret_cast<uintptr_t>("a"), reinterpret_cast<uintptr_t>(&r)), 0);
    EXPECT_EQ(orv_call_compare(reinterpret_cast<uintptr_t>("b"), reinterpret_cast<uintptr_t>(&r)), 0);
}
