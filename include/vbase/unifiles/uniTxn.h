/// \file
/// Transactions of the uniform file layer: the hint rows a caller hands to a location's transaction,
/// the messages the location answers with, and the flat functions that carry both. The file-access
/// layer builds these rows for the locations it reaches through the uniform layer, so the row is
/// defined here once for both layers.
///
/// What a transaction does with its rows, and what its messages say, is the location driver's
/// business: the layer only passes rows in and messages out.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

/// One transaction hint row. kind says what the values hold: 0 an open mode (the file mode of
/// `uni_convert_open_mode`), 1 a text, 2 a file's full path, 3 to 5 a number, 6 a retrieval mode,
/// 7 a file's full path with a retrieval mode in second, 8 the same with two more numbers in third
/// and fourth. value is pointer-width because the kinds 1, 2, 7 and 8 carry a `const char*` in it;
/// texts belong to the caller and live for the call only.
struct uniTxnHint {
    int32_t kind;
    intptr_t value;
    int32_t second;
    int32_t third;
    int32_t fourth;
};

/// A message of a location's transaction, made by the location's driver and given to the caller of
/// `uni_test_txn` or `uni_close_txn`, who reads it with `uni_txnmsg_getinfo` and deletes it with
/// `uni_txnmsg_free`. A driver puts the `uniTxnMessage` pointer itself (not a pointer to a derived
/// class) into the message array.
class VB_API uniTxnMessage {
public:
    virtual ~uniTxnMessage();
    /// The message's kind (the file-access layer knows the kinds 0 to 5).
    virtual int GetKind() = 0;
    /// The first value the message carries.
    virtual int GetFirst() = 0;
    /// The second value the message carries.
    virtual int GetSecond() = 0;
};

VB_BEGIN_C
/// Opens a transaction over count rows at the path's location; the location receives a pointer to
/// each row. 0 for a negative count, or null rows with a positive count.
VB_API int uni_open_txn(const char* path, int count, uniTxnHint* rows);
/// Adds count rows to the open transaction as hints.
VB_API int uni_add_txn_hints(const char* path, int count, uniTxnHint* rows);
/// Tests the rows. msgCount (when given) is 0 first; on success, when both outputs are given, the
/// location's messages are handed out: their count and an array of them that belongs to the layer
/// and stays valid until the next `uni_test_txn`. The messages themselves go to the caller; messages
/// the caller does not receive (an output missing, or the test failed) are deleted.
VB_API int uni_test_txn(const char* path, int count, uniTxnHint* rows, int* msgCount,
                        uniTxnMessage*** messages);
/// Ends the transaction, committing it when commit is non-zero. msgCount (when given) is 0 first;
/// on a successful commit, when both outputs are given, the messages are handed out as by
/// `uni_test_txn`, in an array of this function's own that stays valid until the next
/// `uni_close_txn` (so an array from `uni_test_txn` stays as it was). Messages of a close without
/// commit, or that the caller does not receive otherwise, are deleted.
VB_API int uni_close_txn(const char* path, int commit, int* msgCount, uniTxnMessage*** messages);
/// Stores the message's kind, first and second value in kind, first and second (each when given).
/// 1; 0 for a null message.
VB_API int uni_txnmsg_getinfo(uniTxnMessage* message, int* kind, int* first, int* second);
/// Deletes *message and sets it null; 0 when message or *message is null.
VB_API int uni_txnmsg_free(uniTxnMessage** message);
VB_END_C
