// The file record's layout and the helpers that the layer's own sources share.
#pragma once

#include "vbase/fileaccess/ofa.h"
#include "vbase/fileaccess/ofaloc.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstddef>
#include <cstdint>

/// The magic of a valid record.
constexpr uint16_t kOfaMagic = 0x886A;

/// Record flags.
enum : uint32_t {
    OFA_FLAG_OPEN = 0x100,           ///< a stream or listing is held
    OFA_FLAG_BORROWED = 0x200,       ///< the listing belongs to a directory-cache entry
    OFA_FLAG_LENT = 0x400,           ///< a cached copy whose listing is lent
    OFA_FLAG_REMOTE_COUNTED = 0x800, ///< counted among the open records on remote locations
    OFA_FLAG_UNI_MARK = 0x1000,      ///< mark of the UniFilesystem type
    OFA_FLAG_GENERIC_NAME = 0x2000,  ///< generic-instance name from a listing
    OFA_FLAG_LISTED_CASE = 0x4000,   ///< the name keeps the case in which it was listed
    OFA_FLAG_SUBSTITUTE = 0x10000,   ///< the stream field holds a substitute record
};

/// A half-open range [start, end) of the record's text.
struct Ofa_span {
    int16_t start;
    int16_t end;
};

struct Ofa_file {
    uint16_t magic;
    char text[OFA_MAX_NAME]; ///< the components back to back, without separators
    Ofa_span spans[6];
    int16_t obj_type;
    int16_t version;
    uint32_t flags;
    int32_t cp_mode;
    int32_t loc_type;
    void* stream;      ///< the location's open stream or listing, or the substitute record
    void* attachments; ///< keyed attachment list
};

/// The entry filter that a listing's OfaDirReadNext asks about each entry: (directory record, entry
/// name, 1 when the entry is a directory and the caller asked to be told, the caller's context, 0).
/// 0 takes the entry; anything else skips it.
typedef int (*Ofa_dir_entry_fn)(Ofa_file* directory, const char* name, int isDirectory, void* context,
                                int reserved);

/// Flags of a listing read (the listing flags of ofa_scandir that the location sees).
enum : int {
    OFA_LIST_TELL_DIRECTORIES = 0x100, ///< the filter is told which entries are directories
    OFA_LIST_PARSE_INTO_ENTRY = 0x200, ///< the filter parses accepted names into the entry record
};

/// True for a valid record.
inline bool ofa_valid(const Ofa_file* f) {
    return f && f->magic == kOfaMagic;
}

/// The length of component i (i in 0..5).
inline int ofa_span_len(const Ofa_file* f, int i) {
    return f->spans[i].end - f->spans[i].start;
}

/// The start of component i in the record's text.
inline const char* ofa_span_text(const Ofa_file* f, int i) {
    return f->text + f->spans[i].start;
}

/// The length of the record's text.
inline int ofa_text_len(const Ofa_file* f) {
    return f->spans[5].end;
}

/// Initialises a record: valid, empty, type unknown, location type 1.
void ofa_init_record(Ofa_file* f);

/// The module's recursive lock, which guards the directory cache (made on the first allocation).
thrMutex* ofa_module_lock();

/// The current-directory record once it exists, else null (never creates it).
Ofa_file* ofa_cur_dir_if_made();

/// Builds the full name of the record's file part (name, extension, label or version) into buffer
/// at *len: 0, or 1 when it would not fit. fold lower-cases name and extension.
int ofa_append_file_part(const Ofa_file* f, char* buffer, int16_t* len, int fold, int select);

/// Whether full names of the record are lower-cased (its kind folds names and the name was not
/// read from a listing).
int ofa_fold_of(const Ofa_file* f);

/// Registers the built-in location types once (the first record allocation does it).
void ofa_register_builtin_types();

/// The key of the layer's notification application "ctofa", registered on first use.
int ofa_ctofa_key();

/// Forgets the home record, so that the next use reads the environment again.
void ofa_home_dir_forget();

/// Makes a temporary name: in the directory (null: the temporary directory), the prefix, an
/// unpredictable part of lower-case letters and digits, and the extension (with its dot, or null).
/// With reserve the file is created (exclusively, mode 0600, never through a link), so that no one
/// else can take the name; without it the name is only checked to be free. false when no name can
/// be had; out holds OFA_MAX_NAME bytes.
bool ofa_temp_name_low(const char* dir, const char* prefix, const char* ext, char* out, bool reserve);
