/// \file
/// The message catalogue: user-facing messages named by a numeric id or by a key text, looked up
/// for the current language, expanded with the caller's arguments, given a class and handed to the
/// host's message output and message trail.
///
/// Two stores serve lookups, both filled by the embedding application: numbered message files (a
/// table of rows, one per file number; a file holds a 92-byte header, index count + 1 lines of
/// decimal offsets and a block of zero-terminated texts) and a hash table of key and message texts
/// (the message database). The library only reads them; the application installs them, the output
/// function and the message lock with the setters below.
///
/// Message ids: bits 20-31 the file number, bits 12-19 the class letter, bits 0-11 the index of
/// the message in its file.
///
/// Database keys: a key may begin with "%C" and a class letter, which gives the message's class and
/// is not part of the key itself. Keys hash and compare by their letters and digits only, ignoring
/// case, every other character and each "%" followed by a digit; the weight of the hash starts at 11
/// and rises by 7 before each letter or digit is added. Use msg_db_insert (or msg_db_hash) to place
/// entries where lookups look.
///
/// The looked-up text and the expanded text live in buffers of the calling thread, valid until its
/// next lookup.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

#include <stdarg.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
class thrMutex;
#else
typedef struct thrMutex thrMutex;
#endif

/// Bytes of a message file's header, which the loader skips.
#define MSG_FILE_HEADER 92
/// The longest text of a message file, in bytes (longer texts are cut).
#define MSG_TEXT_MAX 4095
/// Units of an expanded message handed to the output.
#define MSG_DISPLAY_ROOM 260
/// Message class of no class letter.
#define MSG_CLASS_NONE (-1)

/// One message file of the application's table. The loader allocates index and text with malloc;
/// whoever drops the table frees them with free.
typedef struct msg_file_row {
    Ofa_file* record;    ///< the file's record, named by the application
    int32_t next;        ///< the number of the file loaded after this one (-1 none)
    int32_t index_count; ///< messages in the file
    int32_t index_base;  ///< subtracted from every offset
    int32_t text_size;   ///< bytes of the text block
    int32_t* index;      ///< index_count + 1 offsets, loaded on first use
    char* text;          ///< text_size + 1 bytes, loaded on first use
} msg_file_row;

/// One slot of the message database; a slot without a key is empty.
typedef struct msg_db_slot {
    const wchar_t* key;
    const wchar_t* message;
} msg_db_slot;

/// The host's message output: (text, 0, class letter, 1 when the text is new).
typedef void (*msg_output_fn)(const wchar_t* text, int zero, int class_letter, int new_text);

VB_BEGIN_C

// What the embedding application installs.
/// The message-file table (count rows, indexed by file number); null removes it.
VB_API void msg_set_file_table(msg_file_row* rows, int count);
/// The message database of n slots; null removes it.
VB_API void msg_set_database(msg_db_slot* slots, int n);
/// The message output function; null removes it.
VB_API void msg_set_output(msg_output_fn output);
/// The lock that serialises displays; null removes it.
VB_API void msg_set_lock(thrMutex* lock);
/// Switches the display (on by default); returns the previous setting.
VB_API int msg_set_display(int on);
/// Switches the hand-over to the host's message trail (on by default); returns the previous setting.
VB_API int msg_set_trail(int on);
/// Switches the trace of database lookups to the host's "trl_comment_ws" (off by default).
VB_API int msg_set_db_trace(int on);

/// The slot a key hashes to in a database of n slots.
VB_API int msg_db_hash(const wchar_t* key, int n);
/// 1 when two keys match (their letters and digits agree in order, ignoring case).
VB_API int msg_db_keys_match(const wchar_t* a, const wchar_t* b);
/// Puts an entry into the first free slot from its hash on: the slot, or -1 when the table is full.
VB_API int msg_db_insert(msg_db_slot* slots, int n, const wchar_t* key, const wchar_t* message);

// Lookups.
/// Displays message id with the arguments: 0 when shown (or the display is off), -1 when the id was
/// not found or its expansion failed.
VB_API int msg_display(int id, ...);
/// Displays message id (by_id set) or the message of the key, with the argument list.
VB_API int msg_display_va(int by_id, int id, const wchar_t* key, va_list args);
/// Finds a message by id or by key: 1, the class letter and the text; 0 when not found.
VB_API int msg_lookup(int by_id, int id, const wchar_t* key, int* class_letter, const wchar_t** text,
                      int* id_out);
/// The text of message id: 1 and the text, or 0 and an error text.
VB_API int msg_translate(int id, const wchar_t** text);
/// Loads the index and texts of a message file: 1 when loaded.
VB_API int msg_read_ID_file(int file);
/// The message of a key, or null; class_letter receives its class (-1 when not found).
VB_API const wchar_t* msg_db_lookup(const wchar_t* key, int* class_letter, int report);
/// The same for a multibyte key, answering multibyte text.
VB_API const char* msg_db_lookup_mb(const char* key, int* class_letter);

// Expansion and display.
/// Expands the message's directives with the argument list into at most room - 1 units and a
/// terminator: 0, or -1 for a bad directive (reported). Each argument is one pointer-sized word: the
/// address of the value for the types d, f, e and g, the address of the text for s, S, W and w; the
/// caller passes at least as many words as the highest argument digit of the message plus one.
VB_API int msg_fmt(wchar_t* output, int room, const wchar_t* message, va_list args);
/// Hands an expanded text to the output and the trail: 1.
VB_API int msg_display_ws_low(const wchar_t* text, int class_letter, int id, int number, int new_text,
                              int to_trail);
/// Reports an item missing from a language version: 1.
VB_API int report_missing_trans_entry(const wchar_t* item, const wchar_t* language);
/// Copies the prefix of a class ("E:"; "U:" for an unknown letter) into output: its length.
VB_API int msg_class_text(int class_letter, wchar_t* output);
/// The pseudo-translation used at debug level 744, into output of room units: 0 for the texts that
/// become "YES" or "NO", else the length written.
VB_API int msg_pseudo_translate(const wchar_t* text, wchar_t* output, int room);

VB_END_C
