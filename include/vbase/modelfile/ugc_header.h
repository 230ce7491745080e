/// \file
/// The header of a model file and its product metadata (pmeta), the tables of model-file type and
/// subtype names, the compatibility numbers, and the retrieval options record (`DbmsOp_Info`).
///
/// A header is one line "#UGC[:form] <type>[/<subtype>] <version> <numbers...>", and for form 2 the
/// metadata lines "#- <KEY> ..." up to "#-END_OF_UGC_HEADER". The reader keeps the header text in a
/// buffer of the calling thread (1,024 bytes, valid until the thread's next header read). Every text
/// taken from a header is cut to the field that receives it.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/// Size of the header buffer.
#define UGC_HEADER_SIZE 1024
/// Room of a header word or a pmeta text field, terminator included.
#define UGC_HEADER_WORD 256
/// Actions of the retrieval options.
#define DBMSOP_ACTION_COUNT 11
/// The action of retrieving a file.
#define DBMSOP_RETRIEVE 9
/// The check value of a valid options record.
#define DBMSOP_CHECK 9271
/// Words of the action part: for retrieval, the retrieval mode and the too-new policy.
enum { DBMSOP_RETR_MODE = 0, DBMSOP_RETR_TOO_NEW = 1, DBMSOP_PART_WORDS = 38 };

/// Product metadata from the "#-" lines of a form-2 header.
typedef struct ugc_pmeta {
    wchar_t product[UGC_HEADER_WORD];
    int32_t version[2];
    wchar_t dbid[UGC_HEADER_WORD];
    wchar_t host[UGC_HEADER_WORD];
    wchar_t link[UGC_HEADER_WORD];
    wchar_t revision[UGC_HEADER_WORD];
    wchar_t release[UGC_HEADER_WORD];
    int32_t uobj_id[3]; ///< each -1 when absent
    wchar_t machine[UGC_HEADER_WORD];
    char comment[UGC_HEADER_SIZE]; ///< the bytes of every CMNM line, appended
    int32_t comment_length;
    int32_t last_row; ///< index of the key row that matched last
} ugc_pmeta;

/// The retrieval options of one database action.
typedef struct DbmsOp_Info {
    wchar_t text[260];
    int32_t word;
    const wchar_t* model_name; ///< second answer: the model name of the content hints, or null
    int32_t action;
    int32_t reserved; ///< -1
    int32_t check;    ///< DBMSOP_CHECK in a valid record
    int32_t flags;    ///< first answer: the flags of the content hints
    int32_t part[DBMSOP_PART_WORDS];
} DbmsOp_Info;

/// The answer record of the host's header callback.
typedef struct ugc_header_answer {
    int32_t first;
    char16_t name[32];
    int32_t last;
} ugc_header_answer;

/// Where the header reader writes its messages; null writes none.
typedef void (*ugc_message_sink)(const char* text);

/// The host's pmeta loader, bound under the name "alloc_and_load_pmeta": ten machine words (texts
/// are wide, numbers are passed as words, records by address).
typedef intptr_t (*ugc_pmeta_loader)(void* target, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                                     intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9);

VB_BEGIN_C

/// Reads the header from the record: 0 on failure (message to the sink), -1 when the header names
/// the file (version -1 or -2; the name in name_out), else the length of the header text.
/// line_buffer holds buffer_size bytes (at most 1,024 used); type_word holds UGC_HEADER_WORD bytes;
/// name_out holds name_room wide characters. line_prefix (may be null) is put before the first line.
VB_API int ugc_read_header_file(const wchar_t* display_name, Ofa_file* record, int buffer_size,
                                char* line_buffer, const char** header_out, char* type_word, int* form_out,
                                wchar_t* name_out, int name_room, int* version_out, ugc_message_sink sink,
                                const char* line_prefix, int* cr_out);

/// Parses a first header line by its form and hands the values to the host's loader when a target is
/// given; the count of fields parsed (3 for magic, type and version). Outputs may be null; first_word
/// and type_word hold UGC_HEADER_WORD bytes; extra holds 4 words.
VB_API int alloc_and_load_pmeta(const char* line, char* first_word, char* type_word, int* version,
                                int* compat, int* language, int* real_form, int* variant, long* banner,
                                void* target, int32_t* extra);

/// The same for a whole header: the first line and, for form 2, its "#-" lines; second_number
/// receives the second user-object number (-1 without a UOBJ_ID line; untouched without "#-"
/// lines). 0 when the header holds no line end.
VB_API int ugc_load_header_pmeta(const char* header, char* first_word, int* form, char* type_word,
                                 int* version, int* compat, int* language, int* real_form, int* variant,
                                 long* banner, void* target, int32_t* extra, int* second_number);

/// Parses the "#-" lines of a header text into the record (cleared first, user-object numbers -1);
/// the result bits of the matched lines (1, 2, 4).
VB_API int ugc_parse_pmeta_lines(const char* header, ugc_pmeta* pmeta);
/// Parses one "#-" line, searching the key table from the row after the last match; its result bit,
/// 0 when no row matched.
VB_API int ugc_parse_pmeta_line(const char* line, ugc_pmeta* pmeta);

// Type and subtype names.
/// The type number of the first row named as the text, else of the first row whose name the text
/// starts with; 0 when none.
VB_API int ugc_type_from_name(const char* name);
/// The first name of a type number, or null.
VB_API const char* ugc_type_name(int type);
/// The type number of an object-type code (0 when none).
VB_API int ugc_type_from_code(int code);
/// The object-type code of a type number (-2 when the type has none, -1 when there is no such type).
VB_API int ugc_code_from_type(int type);
/// The largest model-file type number.
VB_API int ugc_type_count(void);
/// 1 to 22 for a subtype name (exact, case-sensitive), -1 for null, empty or unknown names.
VB_API int ugc_subtype_from_name(const char* name);
/// The long-term compatibility number of a type; 0 (reported) for unknown types.
VB_API int get_long_term_comp_num_in(int type);

// Retrieval options.
/// The default record of an action (action 0's for an action outside 0 to 10, reported).
VB_API DbmsOp_Info* dbmsop_info_get_default(int action);
/// The two answers of a valid record (both 0 otherwise); 1 when either is non-zero.
VB_API int dbmsop_info_get(const DbmsOp_Info* info, int* first, const wchar_t** second);
/// The retrieval mode (the default record's for a missing, invalid or non-retrieval record).
VB_API int dbmsop_retr_get_retrmode(const DbmsOp_Info* info);
/// 1 when too-new files may be retrieved.
VB_API int dbmsop_retr_can_retr_too_new(const DbmsOp_Info* info);
/// Marks the too-new message as suppressed: 0, or 92 for a missing or invalid record.
VB_API int dbmsop_retr_suppress_too_new_msg(DbmsOp_Info* info);

// The host's header answer record.
VB_API void ugc_header_answer_set_first(ugc_header_answer* answer, int32_t value);
VB_API void ugc_header_answer_set_last(ugc_header_answer* answer, int32_t value);
/// Sets the name (at most 31 characters kept).
VB_API void ugc_header_answer_set_name(ugc_header_answer* answer, const wchar_t* name);

VB_END_C
