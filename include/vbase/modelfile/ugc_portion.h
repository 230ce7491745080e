/// \file
/// Portions: the coding of the bytes of one tag structure on their way to and from the file.
///
/// A tag structure is written as one portion. At every flush its bytes go through LZW compression
/// or a one-byte scramble, and then, optionally, through Twofish in ECB mode on 16-byte blocks; the
/// first four bytes of a portion (its lead) stay as they are. Without the streaming option only the
/// first 0x20000 bytes of an enciphered portion are enciphered and the rest is scrambled (plain data)
/// or left as it is (compressed data); with it every whole block is. Two running 16-bit sums over
/// the bytes that reach the file go to the portion's table-of-contents row.
///
/// Every tag but "FeatRefData" gets a fresh 128-bit key from the system's random source, recorded
/// under its name in the context's key table; the key table itself is written as the tag
/// "FeatRefData", enciphered with a 256-bit key derived from two numbers of the file and from the key
/// material of this installation. The key material is a setting: the file that `UGC_KEY_FILE` names.
/// Without it no tag is enciphered or deciphered (99, with a message naming the setting), since the
/// keys of enciphered tags could not be kept. Enciphering keeps casual readers out of a file's bytes;
/// it is not confidentiality, because every key needed to read a portion travels in the same file
/// and the derivation is the same for every file of an installation. Keys never appear in reports
/// or traces and are wiped when freed.
///
/// The key file is text: lines "words" followed by 32-bit hexadecimal words (fourteen in all, over
/// one or more such lines), one line "text" followed by a blank and exactly 14 characters, and one
/// line "first" followed by three 32-bit hexadecimal words a, b and c. Blank lines and lines
/// beginning with '#' are skipped. The first word of a derived key is a * version + b * second
/// number, exclusive-ored with c; files written with one key file are read with the same one.
#pragma once

#include "vbase/export.h"
#include "vbase/modelfile/ugc_file.h"

#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/// Bits of a tag control word.
enum {
    UGC_TAG_COMPRESS = 0x001,      ///< compress
    UGC_TAG_NO_COMPRESS = 0x002,   ///< never compress
    UGC_TAG_BINARY = 0x004,        ///< binary buffer
    UGC_TAG_TEXT_IF_PLAIN = 0x008, ///< no binary buffer when not compressed
    UGC_TAG_ENCIPHER = 0x010,      ///< encipher (file version 1062 or later)
    UGC_TAG_NO_END_LINE = 0x020,   ///< no end line (and, for an external first-kind file, no comment line)
    UGC_TAG_EXTERNAL = 0x040,      ///< external tag file of the first kind
    UGC_TAG_SECONDARY = 0x080,     ///< external tag file of the second kind
    UGC_TAG_STREAM = 0x200,        ///< streaming cipher (with enciphering only)
};

/// Phases and directions of the portion state word.
enum {
    UGC_PORTION_START = 1,
    UGC_PORTION_WORKING = 2,
    UGC_PORTION_FINISHING = 3,
    UGC_PORTION_READING = 4,
    UGC_PORTION_WRITING = 8,
};

/// The options a tag control word decodes to.
typedef struct ugc_tag_options {
    int compress;
    int encipher;
    int streaming;
    int binary;
    int no_end_line;
    int external; ///< 1 first kind, 2 second kind, 0 none
    int format;   ///< the format word of the portion's row
} ugc_tag_options;

/// A row of the key table: a tag name (at most 34 characters, terminated) and its key (88 bytes).
typedef struct ugc_key_row {
    char16_t tag[36];
    uint32_t memb[4];
} ugc_key_row;

/// The key table of a context, written as the tag "FeatRefData".
typedef struct ugc_key_table {
    int32_t spin;
    int32_t rnum;
    int32_t stud;         ///< a fixed marker when a value-modification hook changed a value while writing
    ugc_key_row* members; ///< growable array of rows sorted by tag name
} ugc_key_table;

/// A "strongbox" hook: called with its sequence number and user word, the context and the event
/// (1: the key table is about to be written); non-zero when it acted.
typedef int (*ugc_strongbox_fn)(int seq, void* user, ugc_file* context, int event);
/// A "ugc_ops" hook: called with its sequence number and user word, the event (1: a tag structure
/// is about to be inserted), the context, the tag name and the tag control word, which it may
/// change; non-zero takes the insertion over.
typedef int (*ugc_ops_fn)(int seq, void* user, int event, ugc_file* context, const wchar_t* tag, int* value);

VB_BEGIN_C

/// Makes the portion coding state when missing and prepares it for a new portion (compress, first
/// flush and lead flags on, no carried bytes); for reading also the decompression tables.
VB_API void ugc_portion_state_init(ugc_file* context, int for_reading);
/// Starts a coded portion for writing: expansion bound 2, coding on, the compress flag, the key table
/// made when missing.
VB_API void ugc_start_coded_portion(ugc_file* context, int compress);
/// Keys the portion cipher with key_bits (128 or 256) bits of key words for writing or reading; a
/// null key switches enciphering off. 0, or 100 when the cipher cannot be keyed.
VB_API int ugc_cipher_setup(ugc_file* context, int key_bits, const uint32_t* key_words, int for_writing);
/// Fills bits / 32 words with fresh key words from the system's random source: 1, or 0 when the
/// source gives nothing (the words are then zero and must not be used).
VB_API int ugc_make_random_key(int bits, uint32_t* words_out);
/// Records a key under the tag name: 0 inserted, 101 an existing row updated, 92 for a name longer
/// than 34 characters (or a missing argument).
VB_API int ugc_record_tag_key(ugc_file* context, const wchar_t* tag_name, const uint32_t* key);
/// The key recorded under the tag name: 1 and the four words, or 0.
VB_API int ugc_find_tag_key(ugc_file* context, const wchar_t* tag_name, uint32_t* key_out);
/// Makes the context's key table when missing; the table.
VB_API ugc_key_table* ugc_key_table_init(ugc_file* context);
/// The context's key table, null when it has none.
VB_API ugc_key_table* ugc_get_key_table(ugc_file* context);
/// Wipes and frees the context's key table.
VB_API void ugc_free_key_table(ugc_file* context);
/// Derives the 256-bit key of "FeatRefData" from the file's version and second header number and
/// the key material of UGC_KEY_FILE: 0 and eight words, or 99 without usable key material (the
/// context's error text says why).
VB_API int ugc_derive_file_key(ugc_file* context, uint32_t* words_out);
/// 1 when UGC_KEY_FILE names usable key material.
VB_API int ugc_key_material_available(void);
/// Decodes a tag control word for the context into options.
VB_API void ugc_decode_tag_control(ugc_file* context, int control, ugc_tag_options* options);
/// The encoding step of a flush: 0, the write's status, 137 when a short first flush is postponed,
/// or 100 when enciphering fails.
VB_API int ugc_flush_portion(ugc_file* context, int final_flush);
/// Sets the largest count of coded bytes one refill reads while portion coding is on (0: none).
VB_API void ugc_set_refill_cap(ugc_file* context, int64_t cap);
/// The current portion's expansion bound (0 without coding state).
VB_API int ugc_get_expansion_bound(ugc_file* context);
/// 1 while portion coding is on.
VB_API int ugc_portion_coding_on(ugc_file* context);
/// Switches portion coding off (the state stays for the next portion).
VB_API void ugc_portion_coding_off(ugc_file* context);
/// Frees the coding state, ending any compression stream without writing it.
VB_API void ugc_free_coding_state(ugc_file* context);
/// Moves the portion state word to new_state for the tag, reporting transitions that make no sense.
VB_API void ugc_set_cur_portion(ugc_file* context, int new_state, const wchar_t* tag_name);
/// The portion state word (0 without a table of contents).
VB_API int ugc_get_cur_portion(ugc_file* context);
/// The key of the notification application "strongbox" (registered on first use).
VB_API int ugc_strongbox_key(void);
/// The key of the notification application "ugc_ops" (registered on first use).
VB_API int ugc_ops_key(void);
/// Tells the "strongbox" hooks of an event: 1 when any answered non-zero.
VB_API int ugc_strongbox_notify(ugc_file* context, int event);
/// Asks the "ugc_ops" hooks about a tag until one answers non-zero; the last answer (0 without
/// hooks). A value a hook changed is copied back.
VB_API int ugc_ops_notify(ugc_file* context, const wchar_t* tag_name, int* value);
/// The text of the context's last refusal or failure that has one ("" when none).
VB_API const char* ugc_get_error_text(ugc_file* context);

VB_END_C
