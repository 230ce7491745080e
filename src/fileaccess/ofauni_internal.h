// What the sources of the UniFilesystem type (2) share: the uniform layer's handle attached to each
// record, texts converted between the program's character set and the locale's, names of records in
// the locale's form, the parts callback of location texts, the code conversions, and the
// registration of each group of methods.
#pragma once

#include "fileaccess/ofa_file.h"
#include "vbase/unifiles/uni.h"

#include <cstddef>
#include <string>

/// A text converted by one of the toolkit's two converters (btkMBToLocaleMB, btkLocaleMBToMB): held
/// in a buffer of the record's size, or in a larger one when the converter asks for more.
class UnifsText {
public:
    UnifsText() = default;
    UnifsText(const UnifsText&) = delete;
    UnifsText& operator=(const UnifsText&) = delete;

    /// The program's form to the locale's: false when the text does not convert (or is null), or
    /// when it does not come back unchanged (bytes that are no character of the program's form
    /// become replacement characters, so the result would name another file).
    bool ToLocale(const char* text);
    /// The locale's form to the program's, on the same terms.
    bool FromLocale(const char* text);

    const char* Get() const { return text_.c_str(); }
    /// The text, writable in place (it may only get shorter).
    char* Data() { return text_.data(); }
    size_t Length() const;

private:
    std::string text_;
};

/// Copies a converted text into a caller's buffer of OFA_MAX_NAME bytes: false, with the buffer
/// emptied, when it does not fit; a text is never cut, since a cut name names another file.
bool unifs_copy_out(char* out, const UnifsText& text);

/// The record's name (select: OFA_SEL_* bits) in the locale's form: 0, the status of the name's
/// building, or 11 when it does not convert.
int unifs_name(Ofa_file* file, int select, UnifsText& out);

/// The record's location text in the locale's form: 0, the status of the text, or 11 when it does
/// not convert.
int unifs_location(Ofa_file* file, UnifsText& out);

/// The record's attached handle of the uniform layer. Without one: null when create is 0; otherwise
/// a handle for the record's full name is made and attached (null, reported, when the name cannot be
/// built, names no location of the uniform layer, or no attachment can be had).
uniAppInfo* unifs_get_uni_handle(Ofa_file* file, int create);

/// Sets the record's three location parts from a path of the uniform layer (locale form), as the
/// layer splits it: 1 done. offset (when given) receives where the file part begins in the path. 0
/// when the layer refuses the path or the parts do not fit the record.
int unifs_set_location(Ofa_file* file, const char* path, short* offset);

/// The uniform layer's dependency code of a content hint's dependency value: 5 with bit 8; else by
/// the low three bits 1, 1, 2, 3, 4, 6, -1, -1.
int unifs_dependency_code(int dependency);

/// The uniform layer's listing flags of the file-access layer's: 1 with flag 32, else 2; plus 8 for
/// flag 4, 16 for flag 2 and 32 for flag 0x400.
int unifs_dir_open_flags(int flags);

/// The uniform layer's retrieval mode: bits 1, 2 and 4 stay, bit 8 becomes 0x400; a mode of 16 or
/// more is reported and its low bits are still mapped.
int ofa_to_uni_retrmode(int mode);

/// The flags of a host's open box, from the host's late-bound queries (1 writing, 2 directory
/// selection, 4 backup, 8 save as, 32 disk files only, 64 not the data-management location; 16 is
/// added to 1 without 4 and 8). 0 for a null box or without queries.
int unifs_open_box_flags(void* box);

/// The output type a host's open box asks for ("OpenBoxGetOutputType"); -1 without that query.
int unifs_open_box_output_type(void* box);

/// Forgets the host's queries looked up before, so that the next use looks them up again (tests
/// install a table of host functions of their own).
void unifs_forget_host_functions();

/// Store the methods of each group for the type being registered.
void unifs_register_files(int type);
void unifs_register_directories(int type);
void unifs_register_browsing(int type);
