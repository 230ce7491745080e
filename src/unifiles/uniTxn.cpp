// Transactions through the flat interface: hint rows in, the location's messages out.
#include "vbase/unifiles/uniTxn.h"
#include "unifiles/uni_internal.h"

using namespace uniapi;

namespace {

// The count and rows a caller passes: a count not below 0, and rows when it is positive.
bool RowArgs(int count, const uniTxnHint* rows) {
    return count >= 0 && (count == 0 || rows);
}

// Pointers to the caller's rows, as the location takes them.
uniPtrArray RowPointers(int count, uniTxnHint* rows) {
    uniPtrArray array;
    for (int i = 0; i < count; ++i)
        array.Append(reinterpret_cast<uintptr_t>(rows + i));
    return array;
}

// Refills a function's own message array with the messages and hands it out.
void HandOut(std::vector<uniTxnMessage*>& kept, const uniPtrArray& messages, int* msgCount,
             uniTxnMessage*** out) {
    kept.clear();
    for (uint32_t i = 0; i < messages.Count(); ++i)
        kept.push_back(reinterpret_cast<uniTxnMessage*>(messages.At(i)));
    *msgCount = static_cast<int>(kept.size());
    *out = kept.data();
}

// Deletes messages that no caller receives: they belong to whoever is handed them.
void DeleteMessages(const uniPtrArray& messages) {
    for (uint32_t i = 0; i < messages.Count(); ++i)
        delete reinterpret_cast<uniTxnMessage*>(messages.At(i));
}

} // namespace

uniTxnMessage::~uniTxnMessage() = default;

extern "C" int uni_open_txn(const char* path, int count, uniTxnHint* rows) {
    if (!RowArgs(count, rows)) return 0;
    Located at(path);
    return at && at->OpenTxn(RowPointers(count, rows)) ? 1 : 0;
}

extern "C" int uni_add_txn_hints(const char* path, int count, uniTxnHint* rows) {
    if (!RowArgs(count, rows)) return 0;
    Located at(path);
    return at && at->AddTxnHints(RowPointers(count, rows)) ? 1 : 0;
}

extern "C" int uni_test_txn(const char* path, int count, uniTxnHint* rows, int* msgCount,
                            uniTxnMessage*** messages) {
    if (msgCount) *msgCount = 0;
    if (!RowArgs(count, rows)) return 0;
    Located at(path);
    if (!at) return 0;
    uniPtrArray out;
    bool ok = at->TestTxn(RowPointers(count, rows), out);
    if (ok && msgCount && messages)
        HandOut(GetResults().testTxnMessages, out, msgCount, messages);
    else
        DeleteMessages(out);
    return ok ? 1 : 0;
}

extern "C" int uni_close_txn(const char* path, int commit, int* msgCount, uniTxnMessage*** messages) {
    if (msgCount) *msgCount = 0;
    Located at(path);
    if (!at) return 0;
    uniPtrArray out;
    bool ok = at->CloseTxn(commit != 0, out);
    if (ok && commit && msgCount && messages)
        HandOut(GetResults().closeTxnMessages, out, msgCount, messages);
    else
        DeleteMessages(out);
    return ok ? 1 : 0;
}

extern "C" int uni_txnmsg_getinfo(uniTxnMessage* message, int* kind, int* first, int* second) {
    if (!message) return 0;
    if (kind) *kind = message->GetKind();
    if (first) *first = message->GetFirst();
    if (second) *second = message->GetSecond();
    return 1;
}

extern "C" int uni_txnmsg_free(uniTxnMessage** message) {
    if (!message || !*message) return 0;
    delete *message;
    *message = nullptr;
    return 1;
}
