// Names: from a text to a record (variables, home, claim, file-part split, the kind's name rules)
// and from a record to a text (full names and selections of components).
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofafs.h"

#include "platform/env.h"
#include "vbase/fileaccess/obj_type.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest text the parser takes: claims that drop separators ("/////host///C/...") may still
// leave a record text that fits.
constexpr size_t kParseMax = 1024;

bool isUpper(unsigned char c) {
    // A character counts as upper case when lowering changes it, so characters without case never
    // do.
    return char_to_lower(c) != c;
}

// Whether the name holds a character that is no name character. Names of plain letters, digits,
// '_' and '-' (not first) pass every mode of the name rule without asking it.
bool hasBadChar(const char* name, int n) {
    bool plain = n > 0 && name[0] != '-';
    for (int i = 0; plain && i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '-';
    }
    if (plain) return false;
    // Components lie back to back without terminators, so the rule function needs a terminated
    // copy; n must be below kParseMax.
    char copy[kParseMax];
    std::memcpy(copy, name, size_t(n));
    copy[n] = '\0';
    return name_has_bad_char(copy) != 0;
}

// The code of an extension given by position and length; -2 when unknown.
int typeOfExtension(const char* ext, int n) {
    char copy[16];
    // The copy holds 15 characters and a terminator. Longer extensions count as unknown without a
    // lookup, and an empty one gives -1; the callers here turn both answers into OFA_TYPE_SPECIAL.
    if (n <= 0 || n >= int(sizeof copy)) return n == 0 ? -1 : -2;
    std::memcpy(copy, ext, size_t(n));
    copy[n] = '\0';
    return obj_type_from_extension(copy);
}

// The name rules of a kind for a name (restrict: -1 to compute it from the name when needed).
bool breaksNameRules(int type, const char* name, int n, int restrict_) {
    // Names of up to 31 characters pass for every kind. From 32 on the kind's limit applies and is
    // itself excluded: with a limit of 40, 39 characters pass and 40 do not.
    if (n >= 32 && n >= obj_type_max_name_len(type)) return true;
    if (!obj_type_free_names(type)) {
        if (restrict_ < 0) restrict_ = (n > 0 && name[0] == '.') || hasBadChar(name, n);
        if (restrict_) return true;
    }
    return false;
}

int pathIndex(Ofa_file* f) {
    int path = -1;
    ofa_get_location_indices(f, nullptr, nullptr, &path);
    return path;
}

// The kind is looked up from the extension and falls back to OFA_TYPE_SPECIAL when the name breaks
// that kind's rules. The name's length and the character verdict come from the caller, so a caller
// can switch either test off with 0; a restrict_ of -1 computes the verdict here.
int typeFromExtensionLow(Ofa_file* file, int nameLength, int restrict_) {
    if (!ofa_valid(file)) return 11;
    int type = OFA_TYPE_SPECIAL;
    int n = ofa_span_len(file, OFA_SPAN_EXT);
    if (n > 0) {
        type = typeOfExtension(ofa_span_text(file, OFA_SPAN_EXT), n);
        if (type == -2 || type == -1) type = OFA_TYPE_SPECIAL;
    }
    // Generic-instance names from a listing are exempt from both the length and the character
    // rule.
    if (type != OFA_TYPE_SPECIAL && !(file->flags & OFA_FLAG_GENERIC_NAME)) {
        const char* name = ofa_span_text(file, OFA_SPAN_NAME);
        if (nameLength >= 32 && nameLength >= obj_type_max_name_len(type)) type = OFA_TYPE_SPECIAL;
        if (type != OFA_TYPE_SPECIAL && !obj_type_free_names(type)) {
            if (restrict_ < 0) {
                int len = ofa_span_len(file, OFA_SPAN_NAME);
                restrict_ = (len > 0 && name[0] == '.') || hasBadChar(name, len);
            }
            if (restrict_) type = OFA_TYPE_SPECIAL;
        }
    }
    // An extension alone never makes a directory record; that takes ofa_set_obj_type.
    if (type == OFA_TYPE_DIRECTORY) type = OFA_TYPE_SPECIAL;
    // The split has to come before the new type is stored, because ofa_split_dir_name does nothing
    // unless the record is still a directory.
    if (file->obj_type == OFA_TYPE_DIRECTORY) ofa_split_dir_name(file, type);
    file->obj_type = int16_t(type);
    return 0;
}

int typeFromExtension(Ofa_file* file, int mode) {
    // Only a record of unknown type is accepted, so a caller that wants a new decision must first
    // reset obj_type, as ofa_set_name_low does.
    if (!ofa_valid(file) || file->obj_type != OFA_TYPE_UNKNOWN) return 11;
    int status = typeFromExtensionLow(file, ofa_span_len(file, OFA_SPAN_NAME), -1);
    // Mode 0 stops at the extension's answer. The host test comes before the folder query, so the
    // location is not asked about a name on another machine.
    if (status != 0 || mode == 0 || ofa_is_on_this_host(file) != 1) return status;
    // Mode 1 makes the record a directory without asking; in the other modes the location decides,
    // and 12 is its answer for a folder.
    if (mode == 1 || ofaloc_call_F(file, OfaIsFolder) == 12)
        return ofa_set_obj_type_lower(file, OFA_TYPE_DIRECTORY);
    return 0;
}

// Appends a text of n characters: false when the result would not fit.
bool append(char* buffer, int16_t* len, const char* text, int n, bool fold) {
    // One byte is kept for the terminator. A text that does not fit leaves the buffer and its
    // length untouched.
    if (*len + n > OFA_MAX_NAME - 1) return false;
    for (int i = 0; i < n; ++i)
        buffer[*len + i] = fold ? char(char_to_lower(static_cast<unsigned char>(text[i]))) : text[i];
    *len = int16_t(*len + n);
    buffer[*len] = '\0';
    return true;
}

} // namespace

int ofa_fold_of(const Ofa_file* f) {
    if (!ofa_valid(f) || (f->flags & OFA_FLAG_LISTED_CASE)) return 0;
    // Without a known kind there is no case rule to apply, so the name is shown as it was given.
    if (f->obj_type == OFA_TYPE_UNKNOWN || f->obj_type == OFA_TYPE_SPECIAL) return 0;
    return obj_type_keeps_case(f->obj_type) ? 0 : 1;
}

int ofa_append_file_part(const Ofa_file* f, char* buffer, int16_t* len, int fold, int select) {
    if (select & OFA_SEL_NAME) {
        if (!append(buffer, len, ofa_span_text(f, OFA_SPAN_NAME), ofa_span_len(f, OFA_SPAN_NAME), fold))
            return 1;
    }
    // The extension of a directory record only marks its kind and is left out of the text.
    if ((select & OFA_SEL_EXT) && f->obj_type != OFA_TYPE_DIRECTORY && ofa_span_len(f, OFA_SPAN_EXT) > 0) {
        if (!append(buffer, len, ".", 1, false) ||
            !append(buffer, len, ofa_span_text(f, OFA_SPAN_EXT), ofa_span_len(f, OFA_SPAN_EXT), fold))
            return 1;
    }
    // A label takes the place of the version: "bolt", "prt" and version 3 give "bolt.prt.3", while
    // a label "x" gives "bolt.prt|x".
    if ((select & OFA_SEL_LABEL) && ofa_span_len(f, OFA_SPAN_LABEL) > 0) {
        if (!append(buffer, len, "|", 1, false) ||
            !append(buffer, len, ofa_span_text(f, OFA_SPAN_LABEL), ofa_span_len(f, OFA_SPAN_LABEL), false))
            return 1;
        return 0;
    }
    if ((select & OFA_SEL_VERSION) && f->version != 0) {
        char number[16];
        int n = std::snprintf(number, sizeof number, ".%d", f->version);
        if (!append(buffer, len, number, n, false)) return 1;
    }
    return 0;
}

// ---- parsing ------------------------------------------------------------------------------------

extern "C" int ofa_parse_PRIVATE_in_ctofa(Ofa_file* file, int locType, const char* name, int copy,
                                          int genericMode, int checkCase, int mode) {
    (void)copy; // the text is always copied: the claim and the split cut the copy, never the caller's text
    if (!name) return 9;
    if (!ofa_valid(file)) return 11;
    // Naming an open record would leave its stream with a type that may not be the one that opened it.
    if (file->flags & OFA_FLAG_OPEN) return 8;
    size_t length = std::strlen(name);
    if (length >= kParseMax) return 9;
    char text[kParseMax];
    std::memcpy(text, name, length + 1);

    // From here on the old name is gone, even when a later step fails.
    ofa_release_orv_file(file);
    // Flags and location type outlive the reset: the generic-name flag is tested below, and with
    // locType 0 nothing is claimed, so the earlier location type must remain.
    uint32_t flags = file->flags;
    int32_t loc = file->loc_type;
    ofa_init_record(file);
    file->flags = flags;
    file->loc_type = loc;

    int16_t rest = 0;
    // The claim stores the location in the record and sets rest to where the file part begins.
    // With locType 0 the whole text is the file part.
    if (locType != 0) {
        int status = ofaloc_claim_location(file, text, &rest, locType);
        if (status != 0) return status;
    }
    if (rest < 0 || size_t(rest) > length) return 9;
    const char* part = text + rest;
    int n = int(length) - rest;
    // A text that is all location names a directory.
    if (n == 0) return ofa_set_obj_type_lower(file, OFA_TYPE_DIRECTORY);

    int nameEnd = n, extStart = -1, extEnd = -1, labelStart = -1, version = 0;
    int type = OFA_TYPE_SPECIAL;
    // With a leading dot, or in mode 1, the part is not split: all of it becomes the name, without
    // extension, label or version.
    if (part[0] != '.' && mode != 1) {
        int lastDot = -1, prevDot = -1, firstBar = -1, bar = -1;
        for (int i = 0; i < n; ++i) {
            // Dots after the first '|' belong to the label, so "bolt.prt|a.b" has the extension
            // "prt" and the label "a.b". A '|' at the very end starts no label.
            if (part[i] == '|') {
                if (firstBar < 0) firstBar = i;
                if (i + 1 < n) {
                    if (bar >= 0) dbg_err_crash("ofa_parse_PRIVATE_in_ctofa", "not expecting two");
                    bar = i;
                }
            } else if (part[i] == '.' && firstBar < 0) {
                prevDot = lastDot;
                lastDot = i;
            }
        }
        int extDot = lastDot;
        if (bar >= 0) {
            labelStart = bar + 1;
            nameEnd = bar;
        } else if (lastDot >= 0) {
            // In "bolt.prt.12" the last dot is at 8 and the one before at 4. The 12 becomes the
            // version, the name part ends at 8, and the dot at 4 starts the extension. A zero is
            // no version, so in "bolt.prt.0" the "0" is the extension.
            int v = str_to_short(part + lastDot + 1);
            if (v != 0) {
                version = v;
                nameEnd = lastDot;
                extDot = prevDot;
            }
        }
        // An extension needs at least one character: "bolt..3" gives the name "bolt." with version
        // 3 and no extension.
        if (extDot >= 0 && extDot + 1 < nameEnd) {
            extStart = extDot + 1;
            extEnd = nameEnd;
            nameEnd = extDot;
            type = typeOfExtension(part + extStart, extEnd - extStart);
            // The directory kind names no file: a directory record would drop the extension from
            // its full name and name another file.
            if (type == -2 || type == -1 || type == OFA_TYPE_DIRECTORY) type = OFA_TYPE_SPECIAL;
        }
    }
    // Generic-instance names skip the rules, and so do kinds 1 and 2 when genericMode is set.
    if (type != OFA_TYPE_SPECIAL && !(file->flags & OFA_FLAG_GENERIC_NAME) &&
        !(genericMode && (type == 1 || type == 2))) {
        if (breaksNameRules(type, part, nameEnd, -1)) {
            type = OFA_TYPE_SPECIAL;
        } else if (checkCase && !obj_type_keeps_case(type)) {
            // A kind that folds case would show this name in lower case. As OFA_TYPE_SPECIAL it
            // keeps its capitals, because ofa_fold_of does not fold that type.
            for (int i = 0; i < nameEnd; ++i)
                if (isUpper(static_cast<unsigned char>(part[i]))) {
                    type = OFA_TYPE_SPECIAL;
                    break;
                }
        }
    }
    if (ofa_set_component_low(file, OFA_SPAN_NAME, part, nameEnd, 0) != 0) return 9;
    if (extStart >= 0 &&
        ofa_set_component_low(file, OFA_SPAN_EXT, part + extStart, extEnd - extStart, 0) != 0)
        return 9;
    if (labelStart >= 0) {
        if (ofa_set_component_low(file, OFA_SPAN_LABEL, part + labelStart, n - labelStart, 0) != 0) return 9;
    } else {
        file->version = int16_t(version);
    }
    file->obj_type = int16_t(type);
    return 0;
}

extern "C" int ofa_parse_name(Ofa_file* file, int locType, const char* name) {
    return ofa_parse_PRIVATE_in_ctofa(file, locType, name, 1, 0, 0, -1);
}

extern "C" int ofa_parse_name_mode(Ofa_file* file, int locType, const char* name, int mode) {
    return ofa_parse_PRIVATE_in_ctofa(file, locType, name, 1, 0, 0, mode);
}

extern "C" int ofa_set_name_low(Ofa_file* file, Ofa_file* base, const char* name, int mode) {
    if (!ofa_valid(file)) return 11;
    // The current-directory record is shared, so it cannot be renamed through this call.
    if (file == ofa_cur_dir_if_made()) return 9;
    if (file->flags & OFA_FLAG_OPEN) return 8;
    if (!name || std::strlen(name) >= OFA_MAX_NAME) return 9;
    char expanded[OFA_MAX_NAME];
    // A name that does not fit once expanded is refused: cut at the '$' it would name another file.
    if (!ofa_expand_variables(name, expanded, OFA_MAX_NAME)) return 9;
    char homed[OFA_MAX_NAME];
    if (!ofa_expand_home(expanded, homed, OFA_MAX_NAME)) return 9;
    int status = ofa_parse_PRIVATE_in_ctofa(file, -1, homed, 1, 0, 0, mode);
    if (status != 0) return status;
    // The base fills in only a plain relative name, and only when the base itself has a location;
    // absolute and drive-relative names stay as parsed.
    if (!ofa_is_absolute(file) && !ofafs_is_drive_relative(file) && ofa_valid(base) &&
        ofa_has_location(base, nullptr)) {
        status = ofa_apply_base_dir(base, file, file);
        if (status != 0) return status;
    }
    // A name that ended in its location is already settled as a directory and skips the extension
    // test.
    if (file->obj_type == OFA_TYPE_DIRECTORY && ofa_span_len(file, OFA_SPAN_NAME) == 0) return 0;
    // The parser's type is dropped so that typeFromExtension accepts the record and can also turn
    // it into a directory, depending on mode.
    file->obj_type = OFA_TYPE_UNKNOWN;
    return typeFromExtension(file, mode);
}

extern "C" int ofa_set_name(Ofa_file* file, const char* name) {
    return ofa_set_name_low(file, nullptr, name, -1);
}

extern "C" int ofa_type_from_extension(Ofa_file* file, int mode) {
    return typeFromExtension(file, mode);
}

extern "C" int ofa_type_from_extension_low(Ofa_file* file, int nameLength, int restrict_) {
    // Any non-zero value becomes 1, so an outside caller cannot pass the -1 that asks for the
    // verdict to be computed.
    return typeFromExtensionLow(file, nameLength, restrict_ ? 1 : 0);
}

extern "C" void ofa_split_dir_name(Ofa_file* file, int type) {
    if (!ofa_valid(file) || file->obj_type != OFA_TYPE_DIRECTORY || ofa_span_len(file, OFA_SPAN_NAME) != 0)
        return;
    int idx = pathIndex(file);
    if (idx < 0) return;
    int n = ofa_span_len(file, idx);
    if (n == 0) return;
    const char* p = ofa_span_text(file, idx);
    // For the path "/usr/local/" last is 10 and from is 5, so the path becomes "/usr/" and the
    // name "local". For "/" the segment is empty and nothing changes.
    int last = p[n - 1] == '/' ? n - 1 : n;
    int from = last;
    while (from > 0 && p[from - 1] != '/')
        --from;
    int seg = last - from;
    // A segment of 32 characters or more moves only when the new type is special or unknown, the
    // types without a length rule.
    if (seg == 0 || !(seg < 32 || type == OFA_TYPE_SPECIAL || type == OFA_TYPE_UNKNOWN)) return;
    // p points into the record's own text, which setting a component rewrites, so both pieces are
    // copied out first.
    char segment[OFA_MAX_NAME];
    std::memcpy(segment, p + from, size_t(seg));
    char path[OFA_MAX_NAME];
    std::memcpy(path, p, size_t(from));
    // The segment and the '/' after it leave the path; the total length only shrinks.
    ofa_set_component_low(file, idx, path, from, 0);
    ofa_set_component_low(file, OFA_SPAN_NAME, segment, seg, 0);
}

extern "C" int ofa_set_obj_type(Ofa_file* file, int type, int lower) {
    if (!ofa_valid(file)) return 11;
    if (file->obj_type == type) return 0;
    // Only the type changes here; name, extension and version stay, and a directory record is not
    // split.
    if (type == OFA_TYPE_SPECIAL) {
        file->obj_type = int16_t(type);
        return 0;
    }
    if (type == OFA_TYPE_UNKNOWN) {
        // Unknown replaces only the special type. For any other type the request is ignored, yet 0
        // is returned.
        if (file->obj_type == OFA_TYPE_SPECIAL) file->obj_type = int16_t(type);
        return 0;
    }
    if (type == OFA_TYPE_DIRECTORY) {
        char old[OFA_MAX_NAME] = "";
        int16_t len = 0;
        // The whole file part, version included, is saved as text before its components are
        // emptied, then joined to the path as its last directory: "sub.prt.2" becomes a directory
        // of that name.
        ofa_append_file_part(file, old, &len, 0, OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION);
        ofa_set_component_low(file, OFA_SPAN_EXT, "", 0, 1);
        ofa_set_component_low(file, OFA_SPAN_NAME, "", 0, 1);
        file->version = 0;
        file->obj_type = OFA_TYPE_DIRECTORY;
        if (len > 0) {
            int status = ofa_join_into(file, old, file);
            if (status != 0) return status;
        }
        char ext[16];
        const char* kindExt = obj_type_extension(OFA_TYPE_DIRECTORY);
        size_t n = std::strlen(kindExt);
        for (size_t i = 0; i <= n && i < sizeof ext; ++i)
            ext[i] = lower ? char(char_to_lower(static_cast<unsigned char>(kindExt[i]))) : kindExt[i];
        return ofa_set_component_low(file, OFA_SPAN_EXT, ext, int(n), 1);
    }
    // A directory turned into a file first gives its last path segment as the name. This must
    // happen while obj_type still says directory.
    ofa_split_dir_name(file, type);
    const char* kindExt = obj_type_extension(type);
    size_t n = std::strlen(kindExt);
    if (n == 0) return 9;
    char ext[16];
    if (n >= sizeof ext) return 9;
    for (size_t i = 0; i <= n; ++i)
        ext[i] = lower ? char(char_to_lower(static_cast<unsigned char>(kindExt[i]))) : kindExt[i];
    int status = ofa_set_component_low(file, OFA_SPAN_EXT, ext, int(n), 1);
    if (status != 0) return status;
    file->obj_type = int16_t(type);
    return 0;
}

extern "C" int ofa_set_obj_type_lower(Ofa_file* file, int type) {
    return ofa_set_obj_type(file, type, 1);
}

extern "C" int ofa_set_base_name(Ofa_file* file, const char* name) {
    if (!ofa_valid(file)) return 11;
    if (!name) return 9;
    int n = int(std::strlen(name));
    int type = file->obj_type;
    // A name the kind does not allow is still accepted: the record becomes special and keeps its
    // extension.
    if (type != OFA_TYPE_SPECIAL && type != OFA_TYPE_UNKNOWN && breaksNameRules(type, name, n, -1))
        file->obj_type = OFA_TYPE_SPECIAL;
    return ofa_set_component_low(file, OFA_SPAN_NAME, name, n, 1);
}

extern "C" int ofa_set_extension(Ofa_file* file, const char* ext) {
    if (!ofa_valid(file)) return 11;
    int status = ofa_set_component_low(file, OFA_SPAN_EXT, ext ? ext : "", -1, 1);
    if (status != 0) return status;
    // Passing 0 for both arguments switches off the name rules, so the new extension alone decides
    // the type. A null extension has emptied the component, which gives the special type.
    return typeFromExtensionLow(file, 0, 0);
}

extern "C" int ofa_get_extension(const Ofa_file* file, char* buffer) {
    if (!ofa_valid(file) || !buffer) return 11;
    int n = ofa_span_len(file, OFA_SPAN_EXT);
    // Extensions of up to 4 characters pass unchecked. A longer one on a record that is not
    // special must not exceed its kind's own extension, so 6 characters where the kind has 3 give
    // 11.
    if (n > 4 && file->obj_type != OFA_TYPE_SPECIAL &&
        int(std::strlen(obj_type_extension(file->obj_type))) < n)
        return 11;
    std::memcpy(buffer, ofa_span_text(file, OFA_SPAN_EXT), size_t(n));
    buffer[n] = '\0';
    return 0;
}

// ---- expanding ----------------------------------------------------------------------------------

extern "C" int ofa_expand_variables(const char* text, char* out, int cap) {
    if (!out || cap < 1) return 0;
    out[0] = '\0';
    if (!text) return 1;
    int o = 0;
    // Appends k characters, or leaves out as it is and answers false when they would not fit.
    auto put = [&](const char* s, size_t k) {
        if (o + int(k) > cap - 1) return false;
        std::memcpy(out + o, s, k);
        o += int(k);
        out[o] = '\0';
        return true;
    };
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        const char* dollar = std::strchr(text + i, '$');
        size_t at = dollar ? size_t(dollar - text) : n;
        if (!put(text + i, at - i)) return 0;
        if (!dollar) break;
        size_t end = at + 1;
        // A variable name runs up to '/', '\', '.' or ']'. With A set to "/tmp", "$A/x" gives
        // "/tmp/x".
        while (end < n && !std::strchr("/\\.]", text[end]))
            ++end;
        char name[OFA_MAX_NAME];
        size_t nameLength = end - at - 1;
        const char* value = nullptr;
        // An empty or overlong name is not looked up and is treated like an unset one.
        if (nameLength > 0 && nameLength < sizeof name) {
            std::memcpy(name, text + at + 1, nameLength);
            name[nameLength] = '\0';
            value = vbp::EnvGet(name);
        }
        // An empty or unset name stays as written; the output is cut at its '$' when it does not fit.
        if (!put(value ? value : text + at, value ? std::strlen(value) : end - at)) return 0;
        if (!value && end >= n) break; // an unset name at the very end ends the expansion
        i = end;
    }
    return 1;
}

extern "C" int ofa_expand_home(const char* text, char* out, int cap) {
    if (!text || !out || cap < 1) return 0;
    out[0] = '\0';
    size_t n = std::strlen(text);
    if (text[0] != '~') {
        if (n >= size_t(cap)) return 0;
        std::memcpy(out, text, n + 1);
        return 1;
    }
    // Only the user's own home is known here; the form "~name" is refused.
    if (text[1] != '\0' && text[1] != '/' && text[1] != '\\') return 0;
    Ofa_file* home = nullptr;
    if (ofa_alloc_orv_file(&home) != 0) return 0;
    char full[OFA_MAX_NAME];
    bool ok = ofa_home_dir(home) == 0 && ofa_get_full_name(home, full) == 0;
    ofa_free_orv_file(&home);
    if (!ok) return 0;
    // The separator after '~' is skipped and the rest is joined directly, so the home's full name
    // has to end in its own: "/u/me/" and "~/work" give "/u/me/work".
    const char* rest = text[1] ? text + 2 : text + 1;
    size_t a = std::strlen(full), b = std::strlen(rest);
    if (a + b >= size_t(cap)) return 0;
    std::memcpy(out, full, a);
    std::memcpy(out + a, rest, b + 1);
    return 1;
}

// ---- full names ---------------------------------------------------------------------------------

extern "C" int ofa_get_full_name_low(Ofa_file* file, char* buffer, int fold, int select) {
    if (!ofa_valid(file) || !buffer) return 11;
    buffer[0] = '\0';
    if (file->flags & OFA_FLAG_LISTED_CASE) fold = 0;
    int16_t len = 0;
    int loc = select & (OFA_SEL_HOST | OFA_SEL_DEVICE | OFA_SEL_PATH);
    // The host, device and path bits together make 7. The location string comes in one piece, so
    // they must be selected all together or not at all.
    if (loc != 0 && loc != 7) {
        dbg_err_crash("ofa_get_full_name_low", "can't split location");
        return 9;
    }
    if (loc == 7) {
        int status = ofaloc_call_FPPS(file, OfaGetLocationString, buffer, &len, OFA_MAX_NAME);
        if (status != 0) {
            buffer[0] = '\0';
            // Status 1 is passed on; any other failure of the location becomes 4, and the buffer
            // is emptied in both cases.
            return status == 1 ? 1 : 4;
        }
        len = int16_t(std::strlen(buffer));
        // A directory without a location would have an empty name, so it is written as the current
        // directory.
        if (len == 0 && file->obj_type == OFA_TYPE_DIRECTORY) {
            std::strcpy(buffer, "./");
            len = 2;
        }
    }
    return ofa_append_file_part(file, buffer, &len, fold, select);
}

extern "C" int ofa_get_full_name(Ofa_file* file, char* buffer) {
    return ofa_get_full_name_low(file, buffer, ofa_fold_of(file), OFA_SEL_ALL);
}

extern "C" int ofa_get_file_name_mixed_case(Ofa_file* file, int select, char* buffer, int fold) {
    if (!ofa_valid(file) || !buffer) return 11;
    if (file->flags & OFA_FLAG_LISTED_CASE) fold = 0;
    if (!(select & OFA_SEL_PATH) && ofa_span_len(file, OFA_SPAN_NAME) == 0)
        return ofa_get_base_name(file, buffer);
    int loc = select & 7;
    if (loc == 0 || loc == 7) return ofa_get_full_name_low(file, buffer, fold, select);
    // Only the standard filesystem's location can be named in part.
    if (file->loc_type != OfaStdFilesystem) {
        dbg_err_crash("ofa_get_file_name_mixed_case", "can't split non-standard location");
        return 9;
    }
    // A copy without the location parts that are not selected, named with all location parts.
    Ofa_file copy;
    std::memcpy(&copy, file, sizeof copy);
    // The copy is shallow, so it lets go of the stream and attachments, which still belong to the
    // original record.
    copy.attachments = nullptr;
    copy.stream = nullptr;
    copy.flags &= ~(OFA_FLAG_OPEN | OFA_FLAG_SUBSTITUTE);
    int host = -1, device = -1, path = -1;
    ofa_get_location_indices(&copy, &host, &device, &path);
    const int parts[3][2] = {{OFA_SEL_HOST, host}, {OFA_SEL_DEVICE, device}, {OFA_SEL_PATH, path}};
    for (const auto& p : parts)
        if (!(loc & p[0]) && p[1] >= 0) ofa_set_component_low(&copy, p[1], "", 0, 0);
    // The parts not wanted are now empty, so asking for all three passes the all-or-none test:
    // selecting device and path yields the name without its host.
    return ofa_get_full_name_low(&copy, buffer, fold, select | 7);
}

extern "C" int ofa_get_file_name(Ofa_file* file, int select, char* buffer) {
    return ofa_get_file_name_mixed_case(file, select, buffer, ofa_fold_of(file));
}

extern "C" int ofa_get_dir_name(Ofa_file* file, char* buffer) {
    if (!ofa_valid(file)) return 11;
    // For the standard filesystem the host is left out; other locations cannot be split and are
    // given whole. No name bits are selected, so the file part does not appear.
    int select = file->loc_type == OfaStdFilesystem ? (OFA_SEL_DEVICE | OFA_SEL_PATH) : 7;
    return ofa_get_file_name(file, select, buffer);
}
