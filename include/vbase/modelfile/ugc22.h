/// \file
/// The value level of model-file records: the one-byte codes and value forms of the compact binary
/// records (UGC22C), the table of value codecs by type code, array shapes, declarators, small counts,
/// the compact hexadecimal texts of doubles and floats, and the array-dimension helpers.
///
/// Writers put one value at a write position and advance it; the caller provides the room (at most 9
/// bytes for a number, the text's length plus 2 for a string). Every writer keeps the value exactly:
/// what a reader gives back has the same bits as what was written, for every double and float
/// (signed zeros, subnormals, infinities and NaN payloads included).
///
/// Readers take a bounded cursor. A byte that starts no form of the value, or a value that runs past
/// the cursor's end, is corrupt data: it goes to the structure-read guard's error entry
/// (`ugc_readstruct_error`, ugc_file.h) with the reader's name, the cursor keeps a fault mark, the
/// reader gives 0 (or an empty text) and every later read on the cursor gives nothing. No reader
/// touches a byte outside the cursor.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
struct ugc_file;
#else
typedef struct ugc_file ugc_file;
#endif

/// Value type codes of model-file fields.
enum {
    UGC_TYPE_STRUCT = 0,   ///< a structure (no value of its own)
    UGC_TYPE_INT = 1,      ///< signed 32-bit integer
    UGC_TYPE_DOUBLE = 2,   ///< double
    UGC_TYPE_STRING = 3,   ///< narrow text
    UGC_TYPE_CHAR = 4,     ///< character
    UGC_TYPE_SHORT = 5,    ///< signed 16-bit integer
    UGC_TYPE_FLOAT = 6,    ///< float
    UGC_TYPE_UCHAR = 7,    ///< unsigned byte
    UGC_TYPE_USHORT = 8,   ///< unsigned 16-bit integer
    UGC_TYPE_UINT = 9,     ///< unsigned 32-bit integer
    UGC_TYPE_WSTRING = 10, ///< two-byte text (UTF-16 units in memory)
    UGC_TYPE_INT32 = 11,   ///< 32-bit integer
};

/// One-byte codes of UGC22C records.
enum {
    UGC22_DECLARATOR = 0xE0,  ///< a declarator: number, then a text
    UGC22_NULL_PTR = 0xE1,    ///< a null element of an array of pointers
    UGC22_REPEAT_1 = 0xE4,    ///< the previous element repeats once more (0xE5 twice, 0xE6 three times)
    UGC22_REPEAT_N = 0xE7,    ///< the previous element repeats n more times; n follows
    UGC22_ESCAPE = 0xE8,      ///< the next byte is a character taken literally
    UGC22_INT_3 = 0xEA,       ///< integer of three more bytes; double and float short forms
    UGC22_INT_4 = 0xEB,       ///< integer of four more bytes; double and float forms
    UGC22_DOUBLE_7 = 0xEC,    ///< double: seven bytes, the lowest 0
    UGC22_DOUBLE_8 = 0xED,    ///< double: all eight bytes
    UGC22_REPEAT_LOW = 0xEE,  ///< double and float: the low bytes repeat the last one given
    UGC22_COUNT_0 = 0xF0,     ///< small counts 0 to 3 (0xF0 to 0xF3)
    UGC22_COUNT_N = 0xF4,     ///< a small count: an unsigned integer follows
    UGC22_NEGATIVE = 0xF5,    ///< minus the unsigned integer that follows
    UGC22_MINUS_ONE = 0xF6,   ///< the signed integer -1
    UGC22_SHAPE_1 = 0xF8,     ///< array shape of one dimension
    UGC22_SHAPE_2 = 0xF9,     ///< array shape of two dimensions
    UGC22_SHAPE_N = 0xFA,     ///< array shape of 3 or 4 dimensions
    UGC22_SHAPE_0 = 0xFB,     ///< array shape of no dimensions
    UGC22_SHAPE_FIRST = 0xFC, ///< two-dimensional shape whose first dimension changed
};

/// A bounded read position over UGC22C bytes.
typedef struct ugc22_cursor {
    const unsigned char* pos; ///< the next byte to read
    const unsigned char* end; ///< one past the last byte that may be read
    int fault;                ///< set by the first corrupt value; later reads give nothing
} ugc22_cursor;

/// An array shape: up to four dimensions and their count (0 to 4). Dimensions beyond the count are 0.
typedef struct ugc22_arr_change {
    int32_t dims[4];
    int32_t count;
} ugc22_arr_change;

/// A row of the codec table.
typedef struct ugc22_type_row {
    int code;                                             ///< type code, -1 ends the table
    int (*write)(unsigned char** pos, const void* value); ///< writes the value at the address
    int (*equal)(const void* a, const void* b);           ///< 1 when equal; null for texts
    int (*read)(ugc22_cursor* cursor, void* value);       ///< reads into the address (texts: a new block)
    int size;                                             ///< element size in memory
} ugc22_type_row;

/// One item of a dimension text: where it starts, where its '*' stands (from its start, -1 without
/// one) and its length.
typedef struct ugc_dim_item {
    int start;
    int star;
    int length;
} ugc_dim_item;

VB_BEGIN_C

/// The codec table, by type code 1 to 11, ended by a row of code -1. Texts (codes 3 and 10) are
/// written from their characters and read into a new memory-manager block whose address is stored.
VB_API extern const ugc22_type_row ugc22_type_table[];
/// The row of a type code, null for 0 and unknown codes.
VB_API const ugc22_type_row* ugc22_type_row_of(int code);
/// Element size in memory of a type code (0 for structures and unknown codes).
VB_API int ugc22_type_size(int code);

/// A cursor over n bytes.
VB_API ugc22_cursor ugc22_cursor_over(const void* bytes, size_t n);

// Writers: each returns the number of bytes written.
VB_API int ugc22_write_signed_int(unsigned char** pos, const int32_t* value);
VB_API int ugc22_write_unsigned_int(unsigned char** pos, const uint32_t* value);
VB_API int ugc22_write_short(unsigned char** pos, const int16_t* value);
VB_API int ugc22_write_ushort(unsigned char** pos, const uint16_t* value);
VB_API int ugc22_write_char(unsigned char** pos, const char* value);
/// The text's bytes and a terminating 0; a first byte of 0xE0 or more is escaped. Null writes "".
VB_API int ugc22_write_string(unsigned char** pos, const char* text);
/// Two-byte text converted to multibyte text of the current language, then written as a string.
/// The room needed is that of the converted text (at most 4 bytes per unit, plus 2).
VB_API int ugc22_write_wstring(unsigned char** pos, const char16_t* text);
VB_API int ugc22_write_double(unsigned char** pos, const double* value);
VB_API int ugc22_write_float(unsigned char** pos, const float* value);
VB_API int ugc22_write_small_count(unsigned char** pos, uint32_t count);
/// 0xE0, the number, then the prefix (may be null) and the text together as one string.
VB_API int ugc22_write_declarator(unsigned char** pos, uint32_t number, const char* prefix, const char* text);
/// Writes what changed from the previous shape to the new one, then copies the new one into the
/// previous. A count outside 0 to 4 writes nothing and goes to the error entry ("length").
VB_API int ugc22_write_change_array(unsigned char** pos, ugc22_arr_change* previous,
                                    const ugc22_arr_change* shape);

// Readers: each returns 1 when a value was read, 0 on corrupt data.
VB_API int ugc22_read_signed_int(ugc22_cursor* cursor, int32_t* value);
VB_API int ugc22_read_unsigned_int(ugc22_cursor* cursor, uint32_t* value);
/// The signed form, kept to 16 bits.
VB_API int ugc22_read_short(ugc22_cursor* cursor, int16_t* value);
/// The unsigned form, kept to 16 bits.
VB_API int ugc22_read_ushort(ugc22_cursor* cursor, uint16_t* value);
VB_API int ugc22_read_char(ugc22_cursor* cursor, char* value);
/// A string into a buffer of capacity bytes: a longer string is read whole and cut to capacity - 1
/// bytes (reported), so the cursor stays on the record's next value.
VB_API int ugc22_read_string_buf(ugc22_cursor* cursor, char* buffer, int capacity);
/// A string into a new memory-manager block of its length plus one.
VB_API int ugc22_read_string_alloc(ugc22_cursor* cursor, char** text);
/// A string converted to two-byte text into a buffer of capacity units (cut as the buffer form).
VB_API int ugc22_read_wstring(ugc22_cursor* cursor, char16_t* buffer, int capacity);
/// A string converted to two-byte text in a new memory-manager block.
VB_API int ugc22_read_wstring_alloc(ugc22_cursor* cursor, char16_t** text);
VB_API int ugc22_read_double(ugc22_cursor* cursor, double* value);
VB_API int ugc22_read_float(ugc22_cursor* cursor, float* value);
VB_API int ugc22_read_small_count(ugc22_cursor* cursor, uint32_t* count);
/// Applies a shape record to the shape read before (0xFC keeps the second dimension).
VB_API int ugc22_read_arr_change(ugc22_cursor* cursor, ugc22_arr_change* shape);
/// A declarator: its number, and its text into a buffer of capacity bytes.
VB_API int ugc22_read_declarator(ugc22_cursor* cursor, uint32_t* number, char* text, int capacity);

// Compact texts of doubles and floats: the bytes as upper-case hexadecimal digits, most
// significant first, with a trailing run shortened where that keeps every bit ("R" repeats the digit
// before it to the end; missing digits are 0).
/// Writes the text of a double (at most 16 digits and a terminator); returns its length.
VB_API int ugc_double_to_text(double value, char* text);
/// Writes the text of a float (at most 8 digits and a terminator); returns its length.
VB_API int ugc_float_to_text(float value, char* text);
/// Reads a compact text: 1 and the value; 0 (value 0) when the text holds a '.' (a decimal number).
VB_API int ugc_text_to_double(const char* text, double* value);
VB_API int ugc_text_to_float(const char* text, float* value);

// Dimension helpers.
/// Splits "name*count,name*count,..." into items (at most capacity stored); the count of items, not
/// counting an empty last one.
VB_API int ugc_split_dims(const char* text, ugc_dim_item* items, int capacity);
/// The row-major index of n indexes in an array of the dimensions.
VB_API int64_t ugc_linear_index(const int32_t* dims, const int32_t* indexes, int n);
/// Reads up to four bracketed numbers ("[2][3]") into dims (the others 0); 1 when the text holds '['.
VB_API int ugc_parse_brackets(const char* text, int32_t* dims);
/// The product of up to four dimensions, stopping at the first 0 (1 for none).
VB_API int64_t ugc_dims_product(const int32_t* dims);
/// Up to four indexes, each in brackets ("[1][-2]"), into text (room for 53 bytes); returns text.
VB_API char* ugc_index_text(const int32_t* indexes, int n, char* text);
/// The context's countdown: set on first use from the number before '*' in the text, lowered by one
/// on each call (not below 0) and returned; -1 for an invalid context.
VB_API int ugc_countdown(ugc_file* context, const char* text);
/// 1 for the model-file types whose structures are stored in table form, else 0.
VB_API int ugc_is_table_type(int type);

VB_END_C
