// Transactions through the flat interface against the recording location: the rows the location
// receives, the messages each function hands out, their questions and their deletion.
#include "recordinglocation.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace unitest;

namespace {

// Two rows as the file-access layer builds them: an open mode, and a text in the pointer-width value.
struct Rows {
    std::string text = "part.prt";
    uniTxnHint rows[2] = {{0, 3, 0, 0, 0}, {1, reinterpret_cast<intptr_t>(text.c_str()), 5, 6, 7}};
};

std::vector<uintptr_t> Pointers(uniTxnHint* rows, int n) {
    std::vector<uintptr_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(reinterpret_cast<uintptr_t>(rows + i));
    return out;
}

} // namespace

TEST(UniTxn, RowsReachTheLocationAsPointersToTheCallersRows) {
    RegisteredRecorder r;
    Rows in;
    using Call = int (*)(const char*, int, uniTxnHint*);
    const struct {
        Call call;
        const char* operation;
    } rows[] = {{uni_open_txn, "OpenTxn 2"}, {uni_add_txn_hints, "AddTxnHints 2"}};
    for (const auto& row : rows) {
        r.loc.calls.clear();
        EXPECT_EQ(row.call("rec:/m", 2, in.rows), 1) << row.operation;
        EXPECT_EQ(r.loc.calls, std::vector<std::string>{row.operation});
        ASSERT_EQ(r.loc.words, Pointers(in.rows, 2)) << row.operation;
        // The row the location reaches holds the caller's text pointer whole.
        auto* second = reinterpret_cast<uniTxnHint*>(r.loc.words[1]);
        EXPECT_STREQ(reinterpret_cast<const char*>(second->value), "part.prt");
        EXPECT_EQ(second->fourth, 7);

        r.loc.answer = false;
        EXPECT_EQ(row.call("rec:/m", 2, in.rows), 0) << row.operation;
        r.loc.answer = true;
        EXPECT_EQ(row.call("rec:/m", -1, in.rows), 0) << row.operation;
        EXPECT_EQ(row.call("rec:/m", 1, nullptr), 0) << row.operation;
        EXPECT_EQ(row.call("rec:/m", 0, nullptr), 1) << row.operation;
        EXPECT_EQ(row.call("nolocation:/m", 2, in.rows), 0) << row.operation;
    }
}

TEST(UniTxn, MessagesAreHandedOutReadAndFreed) {
    RegisteredRecorder r;
    Rows in;
    int deleted = 0;
    r.loc.messages = {new TestMessage(3, 10, 11, deleted), new TestMessage(5, 20, 21, deleted)};
    int count = -1;
    uniTxnMessage** messages = nullptr;
    ASSERT_EQ(uni_test_txn("rec:/m", 2, in.rows, &count, &messages), 1);
    EXPECT_EQ(r.loc.words, Pointers(in.rows, 2));
    ASSERT_EQ(count, 2);

    int kind = -1, first = -1, second = -1;
    EXPECT_EQ(uni_txnmsg_getinfo(messages[1], &kind, &first, &second), 1);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 21);
    EXPECT_EQ(uni_txnmsg_getinfo(messages[0], nullptr, &first, nullptr), 1);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(uni_txnmsg_getinfo(nullptr, &kind, &first, &second), 0);

    uniTxnMessage* m = messages[0];
    EXPECT_EQ(uni_txnmsg_free(&m), 1);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(uni_txnmsg_free(&m), 0);
    EXPECT_EQ(uni_txnmsg_free(nullptr), 0);
    m = messages[1];
    uni_txnmsg_free(&m);
    EXPECT_EQ(deleted, 2);
}

TEST(UniTxn, EachFunctionRefillsOnlyItsOwnMessageArray) {
    RegisteredRecorder r;
    int deleted = 0;
    r.loc.messages = {new TestMessage(1, 0, 0, deleted), new TestMessage(2, 0, 0, deleted)};
    int testCount = 0, closeCount = 0;
    uniTxnMessage** testMessages = nullptr;
    uniTxnMessage** closeMessages = nullptr;
    ASSERT_EQ(uni_test_txn("rec:/", 0, nullptr, &testCount, &testMessages), 1);
    uniTxnMessage* handedA = testMessages[0];
    uniTxnMessage* handedB = testMessages[1];

    uniTxnMessage* closing = new TestMessage(4, 0, 0, deleted);
    r.loc.messages = {closing};
    ASSERT_EQ(uni_close_txn("rec:/", 1, &closeCount, &closeMessages), 1);
    EXPECT_EQ(r.loc.calls.back(), "CloseTxn commit");
    ASSERT_EQ(closeCount, 1);
    EXPECT_EQ(closeMessages[0], closing);
    ASSERT_EQ(testCount, 2);
    EXPECT_EQ(testMessages[0], handedA);
    EXPECT_EQ(testMessages[1], handedB);
    for (uniTxnMessage* m : {handedA, handedB, closing})
        uni_txnmsg_free(&m);
    EXPECT_EQ(deleted, 3);
}

TEST(UniTxn, MessagesNoCallerReceivesAreDeleted) {
    RegisteredRecorder r;
    int deleted = 0;
    int count = -1;
    uniTxnMessage** messages = nullptr;
    const struct {
        const char* what;
        bool answer;
        int (*call)(int* count, uniTxnMessage*** messages);
        bool withOutputs;
        int result;
    } rows[] = {
        {"close without commit", true,
         [](int* c, uniTxnMessage*** m) { return uni_close_txn("rec:/", 0, c, m); }, true, 1},
        {"close without outputs", true,
         [](int*, uniTxnMessage***) { return uni_close_txn("rec:/", 1, nullptr, nullptr); }, false, 1},
        {"failed close", false, [](int* c, uniTxnMessage*** m) { return uni_close_txn("rec:/", 1, c, m); },
         true, 0},
        {"failed test", false,
         [](int* c, uniTxnMessage*** m) { return uni_test_txn("rec:/", 0, nullptr, c, m); }, true, 0},
        {"test without the array", true,
         [](int* c, uniTxnMessage***) { return uni_test_txn("rec:/", 0, nullptr, c, nullptr); }, true, 1},
    };
    for (const auto& row : rows) {
        deleted = 0;
        count = -1;
        r.loc.answer = row.answer;
        r.loc.messages = {new TestMessage(1, 0, 0, deleted)};
        EXPECT_EQ(row.call(&count, &messages), row.result) << row.what;
        EXPECT_EQ(deleted, 1) << row.what;
        if (row.withOutputs) {
            EXPECT_EQ(count, 0) << row.what;
        }
    }
}

TEST(UniTxn, LocationsWithoutTransactionsAgree) {
    int id = uni_register_memory_location();
    Rows in;
    int count = -1;
    uniTxnMessage** messages = nullptr;
    EXPECT_EQ(uni_open_txn("mem:/t", 2, in.rows), 1);
    EXPECT_EQ(uni_test_txn("mem:/t", 2, in.rows, &count, &messages), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(uni_close_txn("mem:/t", 1, &count, &messages), 1);
    EXPECT_EQ(count, 0);
    unilocation::Unregister(id);
}
