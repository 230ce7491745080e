// Structure reading and writing in the text and XML forms, the entry reader with its look-ahead
// line, field-name lines, the front ends that pick the form, and the release of what readers made.
#include "vbase/modelfile/ugc_struct.h"

#include "modelfile/ugc_dd_internal.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host.h"
#include "modelfile/ugc_struct_internal.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_userdata.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Longest text that fits a line buffer together with its terminator. entryText cuts to it, and the
// XML reader puts a closing zero at this index.
constexpr int kLineMax = UGC_LINE_SIZE - 1;
constexpr size_t kWrapAt = 78;        // characters of values after which an array line continues
constexpr size_t kArrayTextMax = 259; // texts of arrays are cut to this
constexpr int kMarkersVersion = 256;  // from this version on the lines must end at a marker
constexpr int kTraceHistoryLevel = 636679;
constexpr int kNoIdLevel = -5264;
constexpr int kXmlVariant = 4;
constexpr int kNumberedVariant = 1;
constexpr int kMemoryMappedVariant = 2;
constexpr int kValueRoom = 1100;
constexpr int kDataLevel = -2; // the look-ahead met compressed or binary data

// Made on first use and kept on the context, so the field number counter, the numbers of prefixed
// names and the nesting depth carry over from one write call to the next.
ugc_text_state& textState(ugc_file* f) {
    if (!f->text) f->text = new ugc_text_state;
    return *f->text;
}

// --- the entry reader ---------------------------------------------------------------------------

bool startsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The closing line of the neutral file counts as a marker only while looking ahead behind an
// entry. Met in an ordinary read, it is passed over like any other '#' comment and reading goes on
// to the real end.
bool isMarker(const char* line, bool lookAhead) {
    return startsWith(line, "#END_OF_UGC") || startsWith(line, "#END_OF_P_OBJECT") ||
           startsWith(line, "#INST_P_OBJ") ||
           (lookAhead && startsWith(line, "#End of MZWT to Orv/D neutral file."));
}

// The leading decimal level of a line, or -1.
int leadingLevel(const char* line) {
    // Values saturate at INT32_MAX: v is cut after each digit, so the product stays near 2.1e10
    // and cannot overflow 64 bits. "12 NAME" gives 12. The same routine reads the field numbers of
    // the numbered form.
    if (line[0] < '0' || line[0] > '9') return -1;
    int64_t v = 0;
    for (const char* p = line; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    return static_cast<int>(v);
}

// What stopped nextLine. Entry carries a level; Marker still has to go through handleMarker; Data
// also blocks later entry reads; NoLevel means the context's error has already been set.
enum class Line { Entry, Marker, Data, End, NoLevel };

// Reads lines until one that is an entry, a marker, data or the end; '@' lines are registered and
// comments skipped. The line is in the context's line buffer, its level in level.
// True when the bytes at the read position are compressed or binary data, not text lines.
bool dataAhead(ugc_file* f) {
    // Only looks at the bytes and consumes none, so a decoder can start exactly at them. A failed
    // refill gives false and leaves it to ugc_bgets to report the end. When the first byte is the
    // last one buffered, the second is taken as 0, and nextLine repeats the test on the line it
    // has read.
    if (f->fill >= f->count && ugc_refill_text(f) <= 0) return false;
    const unsigned char first = f->buf[f->fill];
    const unsigned char second = f->fill + 1 < f->count ? f->buf[f->fill + 1] : 0;
    return first == UGC22_DECLARATOR || (first == 0x1F && second == 0x9D);
}

Line nextLine(ugc_file* f, int* level, bool lookAhead) {
    for (;;) {
        if (dataAhead(f)) {
            f->lookLevel = kDataLevel; // every later entry read ends here too
            return Line::Data;
        }
        int eof = 0, length = 0;
        const int whole = ugc_bgets(f, &eof, &length);
        // Only an empty result counts as the end. A last line that has characters but meets the
        // end of the file is still classified below.
        if (length == 0 && (eof || !whole)) return Line::End;
        const char* line = f->line;
        const auto first = static_cast<unsigned char>(line[0]);
        if (first == '#') {
            if (isMarker(line, lookAhead)) return Line::Marker;
            continue;
        }
        if (first == '@') {
            // Declarations are registered as they pass, so a number is known by the time the entry
            // that uses it is resolved.
            ugc_process_field_name(f);
            continue;
        }
        if ((first == 0x1F && static_cast<unsigned char>(line[1]) == 0x9D) || first == UGC22_DECLARATOR)
            return Line::Data;
        // A '$' line carries no level and continues the line before it, one level deeper.
        // lastLevel is left alone, so after a value line at level 3 each following '$' line gets
        // 4, the level at which readValues asks for continuations.
        if (first == '$' && f->headerVariant == kNumberedVariant) {
            *level = f->lastLevel + 1;
            return Line::Entry;
        }
        *level = leadingLevel(line);
        // A line that starts with no digit, a blank one included, cannot be placed in the tree.
        // The context's error is set here, so callers need only return.
        if (*level < 0) {
            ugc_debug_trace(f, " No level found in ugc_file-", line);
            f->error = UGC_REFUSED;
            return Line::NoLevel;
        }
        f->lastLevel = *level;
        return Line::Entry;
    }
}

// Clears the look-ahead, so the entry read after a marker starts from a fresh line. Only
// "#END_OF_P_OBJECT" sets markerSeen, which ugc_next_entry demands at the end of the file from
// newer versions. objectLevel is 1 after "#INST_P_OBJ" and 0 after the other markers.
void handleMarker(ugc_file* f) {
    if (startsWith(f->line, "#END_OF_UGC")) {
        if (!ugc_read_user_data(f)) f->error = UGC_REFUSED;
        f->objectLevel = 0;
    } else {
        if (startsWith(f->line, "#END_OF_P_OBJECT")) f->markerSeen = 1;
        f->objectLevel = startsWith(f->line, "#INST_P_OBJ") ? 1 : 0;
    }
    f->lookLevel = -1;
    f->lookLine[0] = '\0';
}

// The context holds one look-ahead line, and keeping another replaces it. The level is stored
// beside the text, so later calls can decide without parsing the line again.
void keepLookAhead(ugc_file* f, int level) {
    std::memcpy(f->lookLine, f->line, strnlen(f->line, sizeof f->line - 1) + 1);
    f->lookLevel = level;
}

// The entry text of a whole line (line feed and trailing CRs removed) into text: false for a line
// of the wrong form.
bool entryText(ugc_file* f, const char* line, char* text) {
    size_t n = std::strlen(line);
    // A line without its line feed was cut short, by the end of the file or by the buffer, and is
    // refused instead of being taken as an entry.
    if (n == 0 || line[n - 1] != '\n') return false;
    --n;
    while (n > 0 && line[n - 1] == '\r')
        --n;
    const char* start = nullptr;
    if (line[0] == '$') {
        if (f->headerVariant != kNumberedVariant) return false;
        start = line + 1;
    } else {
        // The entry starts behind the first blank: "2 NAME 5" gives "NAME 5". A line with a level
        // and no blank has the wrong form. The search is limited to n, so it does not reach the
        // removed line end.
        const char* blank = static_cast<const char*>(std::memchr(line, ' ', n));
        if (!blank) return false;
        start = blank + 1;
    }
    // The caller's text must hold UGC_LINE_SIZE characters; longer entries are cut to leave room
    // for the zero.
    const size_t k = std::min<size_t>(static_cast<size_t>(line + n - start), kLineMax);
    std::memcpy(text, start, k);
    text[k] = '\0';
    return true;
}

// --- resolving entries --------------------------------------------------------------------------

DD_TABLE* findChosen(DD_TABLE* e, const char* name) {
    // The candidates of a chosen entry are its own fields, compared by the name that stood in
    // brackets. The first match wins, and it is resolved before it is returned.
    if (!e || !e->fields || !name) return nullptr;
    for (int i = 0; i < e->field_count; ++i)
        if (e->fields[i].name && std::strcmp(e->fields[i].name, name) == 0)
            return ugc_dd_resolve(&e->fields[i]);
    return nullptr;
}

// Resolves an entry text: the field (null when unknown), its chosen entry, and where its value starts.
bool resolveEntry(ugc_file* f, const char* text, DD_TABLE* table, int* number, DD_TABLE** entry,
                  DD_TABLE** chosen, const char** value) {
    *entry = nullptr;
    *chosen = nullptr;
    *value = "";
    // Stays -1 in the named form, where entries carry no number.
    if (number) *number = -1;
    std::string name, part;
    const char* p = text;
    if (f->headerVariant == kNumberedVariant) {
        if (*p < '0' || *p > '9') {
            ugc_debug_trace(f, "W- did not find id line :", text);
            if (!dbg_level_active(kNoIdLevel)) dbg_err_crash("ugc_get_entry_and_name", "No ID.");
            return false;
        }
        const int id = leadingLevel(p);
        while (*p >= '0' && *p <= '9')
            ++p;
        if (number) *number = id;
        const char* n = nullptr;
        const char* k = nullptr;
        // Name and bracketed part come from the '@' line that declared the number. An undeclared
        // number leaves the name empty, so the entry stays null and the reader skips the field as
        // unknown.
        if (ugc_get_field_name(f, id, &n, &k)) {
            name = n;
            part = k ? k : "";
        }
    } else {
        // Splits the named form: "MODEL(SUB) ->" gives the name MODEL, the part SUB and the value
        // "->". Without a closing bracket the rest of the text becomes the part and the value is
        // empty.
        const size_t n = std::strcspn(p, " (\n");
        name.assign(p, n);
        p += n;
        if (*p == '(') {
            const char* close = std::strchr(p, ')');
            const size_t k = close ? static_cast<size_t>(close - p - 1) : std::strlen(p + 1);
            part.assign(p + 1, k);
            p = close ? close + 1 : p + 1 + k;
        }
    }
    // Exactly one separating blank is dropped; further blanks belong to the value, which matters
    // for texts with leading spaces.
    if (*p == ' ') ++p;
    *value = p;
    DD_TABLE* e = name.empty() ? nullptr : ugc_dd_resolve(ugc_find_dd_entry(table, name.c_str(), f));
    *entry = e;
    if (e && (e->type & UGC_DD_CHOSEN) && !part.empty()) *chosen = findChosen(e, part.c_str());
    // True only when an alternative was chosen. A plain field gives false with the entry set, so
    // callers have to look at the entry and not only at the result.
    return *chosen != nullptr;
}

// --- XML navigation of the host -----------------------------------------------------------------

using XmlMoveFn = int (*)(ugc_file*, int);
using XmlTextFn = int (*)(ugc_file*, char*);
using XmlPopFn = int (*)(ugc_file*);
using XmlAddFn = int (*)(ugc_file*, const char*, const char*, int);

int xmlMove(ugc_file* f, int first) {
    // The host's functions are looked up by name. When this one is missing, the result is the same
    // as for no further node, so reading ends as if the level were empty.
    XmlMoveFn fn = ugc_host_function<XmlMoveFn>("xmldoc_move_to_next_node");
    return fn ? fn(f, first) : UGC_NOT_FOUND;
}
void xmlPop(ugc_file* f) {
    if (XmlPopFn fn = ugc_host_function<XmlPopFn>("xmldoc_pop_active_node")) fn(f);
}
void xmlAdd(ugc_file* f, const char* name, const char* value, int flags) {
    if (XmlAddFn fn = ugc_host_function<XmlAddFn>("xmldoc_add_ent_and_value")) fn(f, name, value, flags);
}

// Only the XML form needs its table registered beforehand; the other forms pass at once.
bool xmlRegistered(ugc_file* f, DD_TABLE* table) {
    if (f->headerVariant != kXmlVariant || ugc_xml_ddt_registered(table, nullptr)) return true;
    dbg_info_message("check_if_xml_ddt_entry_registered", "Call xml_ddt_register_entry to register table.");
    return false;
}

// --- reading text -------------------------------------------------------------------------------

struct TextReader {
    ugc_file* f;
    bool xml;
    // The one buffer for entry texts. Value pointers handed to the read methods point into it and
    // are overwritten by the following next(), so each method must finish with its value before it
    // reads on.
    char text[UGC_LINE_SIZE] = {};
    int depth = 0;

    // The next entry text at the level, or null.
    const char* next(int level, bool first) {
        // Null stands for the end of the level as well as for a failure; callers tell them apart
        // by the context's error. In the XML form the first call for a parent passes 1 to the
        // navigator and later calls pass 0.
        if (!xml) return ugc_next_entry(f, text, level);
        const int r = xmlMove(f, first ? 1 : 0);
        if (r == UGC_NOT_FOUND) return nullptr;
        if (r != 0) {
            f->error = r;
            return nullptr;
        }
        text[0] = '\0';
        if (XmlTextFn fn = ugc_host_function<XmlTextFn>("xmldoc_get_cur_element_value")) fn(f, text);
        text[kLineMax] = '\0';
        return text;
    }

    void corrupt(const char* message) {
        // The first error stays, so a failure found deep in the structure is not covered by the
        // ones that follow from it.
        ugc_readstruct_error("ugc_read_structure_text", message);
        if (!f->error) f->error = UGC_CORRUPT;
    }

    // Defaults and hooks of a structure about to be read at the level.
    void begin(DD_TABLE* t, void* m, int level) {
        // The history is a ring of 128 entries that holds the latest tables, filled only while the
        // trace level is active.
        if (dbg_level_active(kTraceHistoryLevel)) f->history[f->historyCount++ % 128] = t;
        // The order counts: defaults are laid down first, then the hook may adjust them, and the
        // fields from the file come last. A field the file does not mention keeps what was set
        // here.
        ugc_dd_prepare_entry(f, t);
        ugc_dd_defaults(f, t, m);
        if (t->after_defaults) t->after_defaults(m, t, f, level);
    }

    // The fields of the structure t at level + 1 into m.
    void body(int level, DD_TABLE* t, void* m) {
        // Counts nested structures only. The elements of a linked list are read in the loop below
        // without recursion, so a long list does not reach the limit.
        if (++depth > UGC_MAX_NESTING) {
            corrupt("depth exceeded");
            --depth;
            return;
        }
        bool first = true;
        ugc_seen_fields seen(t);
        for (;;) {
            // Ends when the next line is shallower than level + 1. That line stays in the
            // look-ahead, where the caller's own loop at the outer level picks it up.
            const char* entryText = next(level + 1, first);
            first = false;
            if (!entryText || f->error) break;
            int number = -1;
            DD_TABLE* e = nullptr;
            DD_TABLE* chosen = nullptr;
            const char* value = "";
            resolveEntry(f, entryText, t, &number, &e, &chosen, &value);
            // Covers names missing from the table, ignored fields and entries with nothing to
            // store into. In the text form their contents need no handling here, because the next
            // read at this level passes over deeper lines.
            if (!e || (e->type & UGC_DD_IGNORED) ||
                (ugc_dd_code(e) == 0 && !e->fields && !chosen && !(e->type & UGC_DD_LINK))) {
                if (!dbg_is_off()) ugc_debug_trace(f, entryText, "-does not exist");
                if (xml) xmlSkip(e);
                continue;
            }
            // The old form writes a text array as one line per element, without a shape.
            const bool lineElements = ugc_dd_is_array(e) && ugc_dd_is_text(e) && !xml && value[0] != '[';
            // The first occurrence of a field wins and repeats are passed over. Line elements are
            // exempt, since they repeat the field's name for each element.
            if (!lineElements && !seen.first(e)) {
                if (!dbg_is_off()) ugc_debug_trace(f, entryText, "-given twice");
                continue;
            }
            if (lineElements) {
                assignLine(t, e, m, value);
                continue;
            }
            if (e->type & UGC_DD_LINK) {
                // The next element of the list continues at this level.
                void* storage = ugc_dd_field_storage(m, e, f);
                if (std::strncmp(value, "NULL", 4) == 0 || !storage) {
                    ugc_dd_set_pointer(storage, nullptr);
                    continue;
                }
                // From here on m is the new element, so the lines that follow belong to it. This
                // is why an element's link line has to come after its other fields. Defaults are
                // set again, and the seen fields and line counters start over, since the new
                // element has the same fields.
                void* next = ugc_dd_alloc_struct(f, t);
                if (!next) {
                    corrupt("no memory for a list element");
                    break;
                }
                ugc_dd_set_pointer(storage, next);
                m = next;
                begin(t, m, level);
                seen.reset(t);
                lineIndex.clear();
                continue;
            }
            // A chosen entry is tested first, because its structure comes from the alternative and
            // not from the entry itself. After that, code 0 marks a structure and the array test
            // separates single fields from repeated ones.
            if (chosen) {
                readChosen(level + 1, t, e, chosen, m);
            } else if (ugc_dd_code(e) == 0 && ugc_dd_is_array(e)) {
                readStructArray(level + 1, t, e, m, value);
            } else if (ugc_dd_code(e) == 0) {
                readSingle(level + 1, e, m, value);
            } else if (ugc_dd_is_array(e)) {
                readValueArray(level + 1, t, e, m, value);
            } else {
                readScalar(e, m, value);
            }
            if (f->error) break;
        }
        --depth;
    }

    // Line elements of a text array: each line of the field is its next element.
    std::vector<std::pair<const DD_TABLE*, int64_t>> lineIndex;

    void assignLine(DD_TABLE* parent, DD_TABLE* e, void* m, const char* value) {
        int64_t* next = nullptr;
        for (auto& p : lineIndex)
            if (p.first == e) next = &p.second;
        if (!next) {
            lineIndex.emplace_back(e, 0);
            next = &lineIndex.back().second;
            if (e->type & UGC_DD_OUTSIDE_KINDS) return; // outside-held arrays need their shape first
        }
        // The room is the product of the declared dimensions, or 0 when none are declared. With 3
        // elements declared, a fourth line of the field is dropped without an error.
        int32_t declared[4] = {};
        const int d = ugc_dd_element_dims(e, declared);
        int64_t room = d ? 1 : 0;
        for (int i = 0; i < d; ++i)
            room *= declared[i];
        if (*next < room) assign(e, m, (*next)++, value);
        (void)parent;
    }

    void xmlSkip(DD_TABLE*) {
        // An unknown XML element is left as the navigator stands: its children are not entered.
    }

    void readScalar(DD_TABLE* e, void* m, const char* value) {
        void* at = ugc_dd_field_storage(m, e, f);
        if (!at) return;
        // Only texts are read through a pointer here. Other pointer-held values are reported and
        // their storage is left as the defaults set it.
        if ((e->type & UGC_DD_POINTER) && !ugc_dd_is_text(e)) {
            dbg_err_crash("ugc_read_structure_text", "pointer-held value of %s not read",
                          e->name ? e->name : "");
            return;
        }
        // For a pointer-held text "NULL" means no text at all. An inline text cannot be absent, so
        // the word becomes the empty text there, which mirrors the writer's use of "NULL" for an
        // empty value.
        if ((e->type & UGC_DD_POINTER) && std::strcmp(value, "NULL") == 0) {
            ugc_dd_set_pointer(at, nullptr);
            return;
        }
        if (!(e->type & UGC_DD_POINTER) && ugc_dd_is_text(e) && std::strcmp(value, "NULL") == 0) value = "";
        ugc_text_to_value(f, value, static_cast<int>(e->type), at, ugc_dd_text_capacity(e));
    }

    // The structure a slot receives: the slot itself for an inline structure; for a pointer-held one
    // none after "NULL" (the slot is cleared), else a new structure the slot points to. Null with
    // the context's error set when memory runs out.
    void* slotStructure(DD_TABLE* e, void* slot, const char* value) {
        if (!(e->type & UGC_DD_POINTER)) return slot;
        if (std::strncmp(value, "NULL", 4) == 0) {
            ugc_dd_set_pointer(slot, nullptr);
            return nullptr;
        }
        void* sub = ugc_dd_alloc_struct(f, e);
        if (!sub) corrupt("no memory for a structure");
        // Runs after a failed allocation too, so the slot then holds null and not an old pointer.
        ugc_dd_set_pointer(slot, sub);
        return sub;
    }

    // A structure field: "->" (pointer-held, data follows), "NULL" (null pointer), nothing (inline).
    void readSingle(int level, DD_TABLE* e, void* m, const char* value) {
        // The structure's head stands at the given level and its fields one deeper. With pointer
        // storage and "NULL" there is nothing to fill, so neither the defaults nor the hook run.
        void* storage = ugc_dd_field_storage(m, e, f);
        if (!storage) return;
        void* sub = slotStructure(e, storage, value);
        if (!sub) return;
        begin(e, sub, level);
        body(level, e, sub);
        if (xml) xmlPop(f);
        // The hook sees a completely read structure, so it is skipped after an error.
        // UGC_DD_ARRAY_HOOK says that the array form of the hook applies, which readValueArray
        // calls.
        if (!f->error && e->post_read.structure && !(e->type & UGC_DD_ARRAY_HOOK))
            e->post_read.structure(sub, e, f);
    }

    void readChosen(int level, DD_TABLE* parent, DD_TABLE* e, DD_TABLE* chosen, void* m) {
        (void)parent;
        void* storage = ugc_dd_field_storage(m, e, f);
        if (!storage) return;
        // The memory is sized for the chosen alternative, not for the field that names it.
        // Defaults, fields and hook likewise use the chosen table, although the hook itself is
        // taken from the field.
        void* sub = ugc_dd_alloc_struct(f, chosen);
        if (!sub) {
            corrupt("no memory for a structure");
            return;
        }
        ugc_dd_set_pointer(storage, sub);
        begin(chosen, sub, level);
        body(level, chosen, sub);
        if (xml) xmlPop(f);
        if (!f->error && e->post_read.structure) e->post_read.structure(sub, chosen, f);
    }

    // The shape of an array head into shape (clamped to what the field can hold): the element count,
    // or -1 when the array cannot be taken.
    int64_t arrayShape(DD_TABLE* parent, DD_TABLE* e, void* m, const char* value, int32_t* shape) {
        int32_t dims[4] = {};
        if (xml) {
            char attr[UGC_LINE_SIZE] = {};
            if (XmlTextFn fn = ugc_host_function<XmlTextFn>("xmldoc_get_active_arrlen_attr")) fn(f, attr);
            attr[kLineMax] = '\0';
            ugc_parse_brackets(attr, dims);
        } else {
            ugc_parse_brackets(value, dims);
        }
        int n = 0;
        // Dimensions count up to the first zero. Dimensions 2 and 3 give 6 elements; a leading 0
        // gives an empty array, which is valid and distinct from -1.
        while (n < 4 && dims[n] != 0)
            ++n;
        int64_t count = n ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            // A negative dimension is refused, and the product is compared with the limit after
            // each factor, so a huge shape is turned away before it is used for memory.
            if (dims[i] < 0) return -1;
            count *= dims[i];
            if (count > kUgcMaxArrayBytes) return -1;
        }
        int32_t declared[4] = {};
        const int d = ugc_dd_element_dims(e, declared);
        // An array held outside the structure with a declared second dimension cannot take a shape
        // of two or more dimensions, unless it is of the row or pointer-fixed kind.
        if ((e->type & UGC_DD_OUTSIDE_KINDS) && !(e->type & UGC_DD_XAR_ROWS) && n >= 2 && declared[1] != 0 &&
            !(e->type & UGC_DD_PTR_FIXED)) {
            char text[160];
            std::snprintf(text, sizeof text, "dual-dim x-h array %s - %s", parent->name ? parent->name : "",
                          e->name ? e->name : "");
            corrupt(text);
            return -1;
        }
        // The shape keeps the file's own dimensions; the limits below reduce only the returned
        // count.
        for (int i = 0; i < 4; ++i)
            shape[i] = dims[i];
        // With declared dimensions 3 and 2, a file that gives 10 elements yields 6. The capacity
        // and inline-length kinds are limited by their first dimension, a negative one counting as
        // 0. The remaining kinds keep the file's count and get memory for it.
        if (e->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) {
            // A fixed shape takes at most its declared elements.
            int64_t room = d ? 1 : 0;
            for (int i = 0; i < d; ++i)
                room *= declared[i];
            count = std::min(count, room);
        } else if (e->type & (UGC_DD_PTR_CAPACITY | UGC_DD_INLINE_LENGTH)) {
            count = std::min<int64_t>(count, std::max(e->dims[0], 0));
        }
        return count;
    }

    // Makes room for count elements and stores the length: false when it cannot be had.
    bool arrayMemory(DD_TABLE* parent, DD_TABLE* e, void* m, int64_t count) {
        // Inline arrays already lie in the structure and need nothing. A capacity array gets its
        // whole capacity whatever the file holds: capacity 10 with 4 elements in the file
        // allocates 10 and stores the length 4. The pointer-fixed kind gets its declared product.
        if (e->type & UGC_DD_OUTSIDE_KINDS) {
            int64_t allocate = count;
            if (e->type & UGC_DD_PTR_CAPACITY) allocate = std::max(e->dims[0], 0);
            if (e->type & UGC_DD_PTR_FIXED) {
                int32_t declared[4] = {};
                const int d = ugc_dd_element_dims(e, declared);
                allocate = d ? 1 : 0;
                for (int i = 0; i < d; ++i)
                    allocate *= declared[i];
            }
            if (!ugc_dd_alloc_array(f, e, allocate, m)) {
                corrupt("array too large");
                return false;
            }
        }
        // The length is stored only after the memory was obtained, so a failed allocation leaves
        // no new count beside a missing array.
        if (e->type & (UGC_DD_PTR_LENGTH | UGC_DD_PTR_CAPACITY | UGC_DD_INLINE_LENGTH))
            ugc_upd_arrl_dd(f, parent, e, m, count);
        return true;
    }

    // The element count of an array field from its shape text, its memory made ready: -1 when the
    // shape is bad or the memory cannot be had.
    int64_t arrayStart(DD_TABLE* parent, DD_TABLE* e, void* m, const char* value, int32_t* shape) {
        const int64_t count = arrayShape(parent, e, m, value, shape);
        if (count < 0) {
            // arrayShape may have reported a more precise message already; in that case the
            // general one is left out.
            if (!f->error) corrupt("bad array shape");
            return -1;
        }
        return arrayMemory(parent, e, m, count) ? count : -1;
    }

    // Values stand one level below the array's head. Value lines beyond the count are not taken
    // here, and the next field read by body passes over them because they are deeper.
    void readValueArray(int level, DD_TABLE* parent, DD_TABLE* e, void* m, const char* value) {
        int32_t shape[4];
        const int64_t count = arrayStart(parent, e, m, value, shape);
        if (count < 0) return;
        if (xml) {
            ugc_xml_read_array(f, parent, e, m, shape);
        } else {
            readValues(level + 1, e, m, count);
        }
        // Runs once for the whole array, after all values are in place, and gets the address of
        // element 0 along with the structure that holds the array.
        if (!f->error && (e->type & UGC_DD_ARRAY_HOOK) && e->post_read.array)
            e->post_read.array(ugc_dd_element(m, e, f, 0), m, e, parent, f, level);
    }

    // Assigns one value text to element i (texts of arrays are cut to 259 characters).
    void assign(DD_TABLE* e, void* m, int64_t i, const char* item) {
        void* at = ugc_dd_element(m, e, f, i);
        if (!at) return;
        if ((e->type & UGC_DD_POINTER) && !ugc_dd_is_text(e)) return;
        // Holds the shortened copy until the conversion below has used it, since item then points
        // into this string.
        std::string cut;
        if (ugc_dd_is_text(e) && std::strlen(item) > kArrayTextMax) {
            dbg_info_message("ugc_get_arr_svalue", " ugc file line %d :str value is more then STR_LEN char\n",
                             f->lineNumber);
            cut.assign(item, kArrayTextMax);
            item = cut.c_str();
        }
        if (ugc_dd_is_text(e) && std::strcmp(item, "NULL") == 0) {
            if (e->type & UGC_DD_POINTER) {
                ugc_dd_set_pointer(at, nullptr);
                return;
            }
            item = "";
        }
        ugc_text_to_value(f, item, static_cast<int>(e->type), at, ugc_dd_text_capacity(e));
    }

    // Value lines at the level (and their continuations one level deeper) into count elements.
    void readValues(int level, DD_TABLE* e, void* m, int64_t count) {
        int64_t i = 0;
        // A text takes a whole line and is not split, so commas and stars inside it stay part of
        // the text.
        const bool texts = ugc_dd_is_text(e);
        bool continued = false;
        while (i < count) {
            const char* line = next(continued ? level + 1 : level, false);
            if (!line) {
                // The last line ended with a comma but nothing deeper follows. The search falls
                // back to the value level once more before the array is taken as ended, leaving
                // the remaining elements as they were.
                if (continued) {
                    continued = false;
                    continue;
                }
                break;
            }
            if (texts) {
                assign(e, m, i++, line);
                continue;
            }
            std::string items = line;
            // A trailing comma announces a continuation one level deeper. The empty item it
            // produces in the split below is skipped.
            continued = !items.empty() && items.back() == ',';
            size_t at = 0;
            while (at <= items.size() && i < count) {
                size_t comma = items.find(',', at);
                if (comma == std::string::npos) comma = items.size();
                std::string item = items.substr(at, comma - at);
                at = comma + 1;
                if (item.empty()) continue;
                int64_t run = 1;
                const size_t star = item.find('*');
                // A count in front of a star repeats the value: "3*1.5,2" fills four elements with
                // 1.5, 1.5, 1.5 and 2. Only digits may precede the star; otherwise the item is an
                // ordinary value. The run is limited to the elements left, so "9*0" with two left
                // fills two.
                if (star != std::string::npos && star > 0 && item.find_first_not_of("0123456789") == star) {
                    run = std::min<int64_t>(std::atoll(item.substr(0, star).c_str()), count - i);
                    item = item.substr(star + 1);
                }
                for (int64_t k = 0; k < run && i < count; ++k)
                    assign(e, m, i++, item.c_str());
            }
        }
    }

    void readStructArray(int level, DD_TABLE* parent, DD_TABLE* e, void* m, const char* value) {
        int32_t shape[4];
        const int64_t count = arrayStart(parent, e, m, value, shape);
        if (count < 0) return;
        for (int64_t i = 0; i < count && !f->error; ++i) {
            // Each element has a head line of its own. The index in it is not read; elements are
            // filled in the order of their lines. If the heads run out early, the remaining
            // elements stay as they are.
            const char* head = next(level + 1, i == 0);
            if (!head) break;
            void* slot = ugc_dd_element(m, e, f, i);
            if (!slot) break;
            // In an array of pointers the part behind the blank is "->" or "NULL" and decides
            // whether a structure is allocated. Inline elements have only the index, which leaves
            // an empty value.
            const char* v = std::strchr(head, ' ');
            v = v ? v + 1 : "";
            void* element = slotStructure(e, slot, v);
            if (!element) continue; // a null pointer, or no memory (the error ends the loop)
            begin(e, element, level + 1);
            body(level + 1, e, element);
            if (xml) xmlPop(f);
        }
        if (xml) xmlPop(f); // the array's own node
    }
};

// --- writing text -------------------------------------------------------------------------------

struct TextWriter {
    ugc_file* f;
    bool xml;
    bool numbered;
    // Set when nesting is too deep or a list runs in a circle. The loops over fields and elements
    // test it, so writing stops at the next step on all levels.
    int error = 0;

    // The name or number of an entry as written, declaring numbers on first use in variant 1.
    std::string nameOf(DD_TABLE* e, const std::string& prefix) {
        std::string name = prefix.empty() ? std::string(e->name) : prefix + "(" + e->name + ")";
        if (!numbered) return name;
        ugc_text_state& st = textState(f);
        const int stamp = ugc_write_stamp();
        int number = 0;
        if (prefix.empty()) {
            // A number is valid only for the stamp under which it was declared. Raising the stamp
            // therefore voids the cached numbers at once, without visiting any table.
            if (e->number_stamp == stamp && e->number_cache > 0) return std::to_string(e->number_cache);
        } else {
            // A prefixed name cannot use the cache on the entry, because the same entry may appear
            // under several prefixes. These numbers are kept in a map by full name, which is
            // emptied when the stamp has changed.
            if (st.prefixedStamp != stamp) {
                st.prefixed.clear();
                st.prefixedStamp = stamp;
            }
            auto it = st.prefixed.find(name);
            if (it != st.prefixed.end()) return std::to_string(it->second);
        }
        if (st.counter + 1 >= UGC_MAX_FIELD_ID) {
            // Numbers start again; a new stamp makes every name declare its number anew.
            st.counter = 0;
            ugc_next_write_stamp();
        }
        number = ++st.counter;
        if (prefix.empty()) {
            e->number_cache = number;
            // The stamp is asked for again because it may have been raised just above; the older
            // value would make this number look outdated at its next use.
            e->number_stamp = ugc_write_stamp();
        } else {
            st.prefixed[name] = number;
        }
        // The declaration holds the name, the number and the type code, as in "NAME 7 3". It is
        // handed over before the caller puts the entry line, so a reader meets the number's
        // meaning first.
        const std::string declaration =
            name + " " + std::to_string(number) + " " + std::to_string(ugc_dd_code(e));
        ugc_field_name(f, declaration.c_str());
        return std::to_string(number);
    }

    void line(int level, const std::string& text) { ugc_puts(f, text.c_str(), level); }

    void head(int level, DD_TABLE* e, const std::string& prefix, const char* value, int xmlFlags) {
        if (xml) {
            const std::string plain = prefix.empty() ? std::string(e->name) : prefix + "(" + e->name + ")";
            xmlAdd(f, plain.c_str(), value ? value : "", xmlFlags | ((e->type & UGC_DD_XML_FLAG8) ? 8 : 0));
            return;
        }
        // The line is built in one reused text: level, name (or number), value.
        lineText.assign(std::to_string(level));
        lineText += ' ';
        if (!numbered && prefix.empty())
            lineText += e->name;
        else
            lineText += nameOf(e, prefix);
        // Without a value no blank is added, so the head of an inline structure is just level and
        // name, as in "3 NAME".
        if (value && *value) {
            lineText += ' ';
            lineText += value;
        }
        ugc_put_line(f, lineText.data(), lineText.size());
    }
    std::string lineText;

    // The value text of element i (through its pointer for pointer arrays); integer and class for runs.
    std::string valueText(DD_TABLE* e, const void* at, int64_t* integer, int* cls) {
        char text[kValueRoom];
        int type = static_cast<int>(e->type);
        const void* value = at;
        // A pointer-held value is converted from its target, with the pointer bit removed from the
        // type so that the converter does not follow it again. A null pointer becomes the word
        // "NULL" in the text class, so runs of null pointers are compared by their text.
        if ((e->type & UGC_DD_POINTER) && !ugc_dd_is_text(e)) {
            value = ugc_dd_get_pointer(at);
            if (!value) {
                *cls = UGC_VALUE_TEXT;
                return "NULL";
            }
            type &= ~UGC_DD_POINTER;
        }
        double real = 0;
        ugc_value_to_text(f, text, sizeof text, type, value, ugc_dd_text_capacity(e), integer, &real, cls);
        std::string s = text;
        if (!ugc_dd_is_text(e) && ugc_dd_code(e) != UGC_TYPE_CHAR) return s; // numbers hold no line end
        const size_t nl = s.find('\n');
        // A line feed inside a value would end the entry line early and turn the rest into a line
        // without a level. The text is cut there and the loss is reported.
        if (nl != std::string::npos) {
            dbg_err_crash("ugc_write_structure", "line end in a text of %s cut", e->name ? e->name : "");
            s.resize(nl);
        }
        if (s.size() > kLineMax - 16u) s.resize(kLineMax - 16u);
        return s;
    }

    void values(int level, DD_TABLE* e, const void* m, int64_t count) {
        const bool texts = ugc_dd_is_text(e);
        // In the XML form each element is a node of its own named "entry"; there are no runs and
        // no wrapped lines.
        if (xml) {
            for (int64_t i = 0; i < count; ++i) {
                const void* at = ugc_dd_element(const_cast<void*>(m), e, f, i);
                if (!at) break;
                int64_t iv = 0;
                int cls = 0;
                const std::string v = valueText(e, at, &iv, &cls);
                xmlAdd(f, "entry", v.c_str(), 8);
            }
            return;
        }
        if (texts) {
            for (int64_t i = 0; i < count; ++i) {
                const void* at = ugc_dd_element(const_cast<void*>(m), e, f, i);
                if (!at) break;
                int64_t iv = 0;
                int cls = 0;
                std::string v = valueText(e, at, &iv, &cls);
                // The same limit as on reading. An empty text is written as "NULL", which the
                // reader turns back into an empty inline text, or into a null pointer for pointer
                // arrays.
                if (v.size() > kArrayTextMax) v.resize(kArrayTextMax);
                line(level, v.empty() ? "NULL" : v);
            }
            return;
        }
        std::string pending;
        bool firstLine = true;
        auto emit = [&](const std::string& item) {
            // Wraps before an item that would take the line past 78 characters: 70 pending and an
            // item of 8 make 79 with the comma, so the 70 go out with a trailing comma and the
            // item starts the next line. A longer item is not split, since an empty line is not
            // wrapped.
            if (!pending.empty() && pending.size() + item.size() + 1 > kWrapAt) {
                pending += ",";
                // The first line stands at the array's value level and the later ones one deeper.
                // In the numbered form they begin with '$' instead, for which the reader works out
                // the same deeper level.
                if (firstLine)
                    line(level, pending);
                else if (numbered)
                    ugc_put_line(f, ("$" + pending).c_str(), pending.size() + 1);
                else
                    line(level + 1, pending);
                firstLine = false;
                pending.clear();
            }
            if (!pending.empty()) pending += ",";
            pending += item;
        };
        std::string run;
        int64_t runInt = 0, runCount = 0;
        int runClass = -1;
        // Equal neighbours are gathered and written as one item: 0, 0, 0, 5 becomes "3*0,5". A
        // single value has no count in front.
        auto flushRun = [&] {
            if (runCount == 0) return;
            emit(runCount > 1 ? std::to_string(runCount) + "*" + run : run);
            runCount = 0;
        };
        for (int64_t i = 0; i < count; ++i) {
            const void* at = ugc_dd_element(const_cast<void*>(m), e, f, i);
            if (!at) break;
            int64_t iv = 0;
            int cls = 0;
            const std::string v = valueText(e, at, &iv, &cls);
            // Integers are compared by number, other values by their written text, so two reals
            // that print alike share a run. A change of class ends the run in either case.
            const bool same =
                runCount > 0 && cls == runClass && (cls == UGC_VALUE_INTEGER ? iv == runInt : v == run);
            if (same) {
                ++runCount;
                continue;
            }
            flushRun();
            run = v;
            runInt = iv;
            runClass = cls;
            runCount = 1;
        }
        // The last run and the last line are still held back after the loop. This final line ends
        // without a comma, which tells the reader that no continuation follows.
        flushRun();
        if (!pending.empty()) {
            if (firstLine)
                line(level, pending);
            else if (numbered)
                ugc_put_line(f, ("$" + pending).c_str(), pending.size() + 1);
            else
                line(level + 1, pending);
        }
    }

    // The shape of an array field as it stands in memory.
    int64_t shapeOf(DD_TABLE* parent, DD_TABLE* e, const void* m, int32_t* shape) {
        for (int i = 0; i < 4; ++i)
            shape[i] = 0;
        if (e->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) {
            const int n = ugc_dd_element_dims(e, shape);
            // A fixed array behind a null pointer is written as empty, although its table declares
            // a shape; there are no elements to read.
            if ((e->type & UGC_DD_PTR_FIXED) &&
                !ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(m), e, f))) {
                for (int i = 0; i < n; ++i)
                    shape[i] = 0;
                shape[0] = 0;
                return 0;
            }
            int64_t product = n ? 1 : 0;
            for (int i = 0; i < n; ++i)
                product *= shape[i];
            if (n == 0) shape[0] = 0;
            return product;
        }
        const int64_t count = ugc_dd_current_count(f, parent, e, const_cast<void*>(m));
        // Kinds without a fixed shape are written with one dimension, their present count. The
        // dimension is cut to 32 bits for the head.
        shape[0] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
        return count;
    }

    // Dimensions end at the first zero, as in arrayShape. An empty array is spelled "[0]", so its
    // head still carries a shape.
    std::string shapeText(const int32_t* shape) {
        int n = 0;
        while (n < 4 && shape[n] != 0)
            ++n;
        char text[64];
        if (n == 0) return "[0]";
        return ugc_index_text(shape, n, text);
    }

    void field(int level, DD_TABLE* parent, DD_TABLE* e, const void* m) {
        if (e->type & UGC_DD_CHOSEN) {
            // The table's select function looks at the data and names the alternative to write.
            // Without data or without an answer the field is left out, so a reader keeps its
            // default. The field's name becomes the prefix in front of the alternative's name.
            void* data = ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(m), e, f));
            DD_TABLE* chosen = data && e->choose.select ? ugc_dd_resolve(e->choose.select(data, m)) : nullptr;
            if (!chosen) return;
            std::string prefix = e->name;
            if (prefix.size() > 31) {
                dbg_err_crash("ugc_write_structure", "DD Table name too long");
                prefix.resize(31);
            }
            structure(level, chosen, data, m, prefix);
            return;
        }
        void* storage = ugc_dd_field_storage(const_cast<void*>(m), e, f);
        if (!storage) return;
        if (ugc_dd_is_array(e)) {
            int32_t shape[4];
            const int64_t count = shapeOf(parent, e, m, shape);
            // The shape goes out before the elements, because the reader makes its memory from it.
            head(level, e, "", shapeText(shape).c_str(), 4);
            if (ugc_dd_code(e) == 0) {
                const bool pointers = (e->type & UGC_DD_POINTER) != 0;
                for (int64_t i = 0; i < count && !error; ++i) {
                    void* slot = ugc_dd_element(const_cast<void*>(m), e, f, i);
                    if (!slot) break;
                    int32_t index[1] = {static_cast<int32_t>(i)};
                    char name[64];
                    // Each element gets a head with its index, such as "[0]", followed by " ->" or
                    // " NULL" in arrays of pointers. Its fields stand one level below that head; a
                    // null element has none.
                    ugc_index_text(index, 1, name);
                    void* element = pointers ? ugc_dd_get_pointer(slot) : slot;
                    if (xml) {
                        xmlAdd(f, name, pointers ? (element ? "->" : "NULL") : "", 2);
                    } else {
                        std::string text = name;
                        if (pointers) text += element ? " ->" : " NULL";
                        line(level + 1, text);
                    }
                    if (element) body(level + 1, e, element);
                    if (xml) xmlPop(f);
                }
            } else {
                values(level + 1, e, m, count);
            }
            if (xml) xmlPop(f);
            return;
        }
        if (ugc_dd_code(e) == 0) {
            const void* data = (e->type & UGC_DD_POINTER) ? ugc_dd_get_pointer(storage) : storage;
            structure(level, e, data, m, "");
            return;
        }
        int64_t iv = 0;
        int cls = 0;
        const void* value = storage;
        void* text = nullptr;
        if (ugc_dd_is_text(e) && (e->type & UGC_DD_POINTER)) {
            // The hook sees the characters; its copy is written through a pointer of its own.
            text = ugc_dd_get_pointer(storage);
            if (text &&
                ugc_maybe_mod_val(static_cast<int>(e->type), textState(f).prefix.c_str(), e->name, f, &text))
                value = &text;
        } else {
            void* v = storage;
            // The hook may replace the pointer it is given. Its result is used only when it
            // returns true; otherwise the value is written straight from the structure.
            if (ugc_maybe_mod_val(static_cast<int>(e->type), textState(f).prefix.c_str(), e->name, f, &v))
                value = v;
        }
        std::string v = valueText(e, value, &iv, &cls);
        // An entry keeps a value in any case; the reader turns "NULL" back into an empty inline
        // text.
        if (v.empty()) v = "NULL";
        head(level, e, "", v.c_str(), 0);
    }

    // The fields of t at level + 1 from data, following a linked list without nesting.
    void body(int level, DD_TABLE* t, const void* data) {
        // The depth lives on the context and not in the writer, so writes started by a hook on the
        // same context count towards the same limit. Each way out of this method has to lower it
        // again.
        ugc_text_state& st = textState(f);
        if (++st.nesting > UGC_MAX_NESTING) {
            dbg_err_crash("ugc_write_structure", "structures nested deeper than %d", UGC_MAX_NESTING);
            error = UGC_REFUSED;
            --st.nesting;
            return;
        }
        // Trace for A, B, C with C pointing back to B: the mark starts at A. The step to B moves
        // the mark to B and doubles the distance to 2. C differs from the mark; the next step
        // reaches B again, equals the mark and ends the write as refused.
        const void* tortoise = data;
        int64_t power = 1, lambda = 0;
        for (;;) {
            // Runs before the predicates and values are looked at, so it can still bring the data
            // up to date. Its counterpart runs after the fields but before the link line, once for
            // each element of a list.
            if (t->before_fields) t->before_fields(const_cast<void*>(data), t, f, level + 1);
            DD_TABLE* link = nullptr;
            for (int i = 0; i < t->field_count && !error; ++i) {
                DD_TABLE* e = ugc_dd_resolve(&t->fields[i]);
                if (!e || !e->name || (e->type & UGC_DD_NOT_WRITTEN)) continue;
                if ((e->type & UGC_DD_PREDICATE) && e->choose.predicate && !e->choose.predicate(data))
                    continue;
                if (e->type & UGC_DD_LINK) {
                    if (link) {
                        dbg_printf("LINKLIST PROCESSING ERROR\n");
                        dbg_err_crash("ugc_write_structure", "LINKLIST PROCESSING ERROR\n");
                        continue;
                    }
                    // The link is only remembered here and written after the fields. A reader
                    // changes to the next element as soon as it meets the link, so fields behind
                    // it would land in the wrong element.
                    link = e;
                    continue;
                }
                field(level + 1, t, e, data);
            }
            if (t->after_fields) t->after_fields(const_cast<void*>(data), t, f, level);
            if (!link || error) break;
            const void* next = ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(data), link, f));
            head(level + 1, link, "", next ? "->" : "NULL", 2);
            if (xml && !next) xmlPop(f);
            if (!next) break;
            // A list that comes back to an element it passed would never end: Brent's cycle check.
            if (next == tortoise) {
                dbg_err_crash("ugc_write_structure", "LINKLIST PROCESSING ERROR\n");
                error = UGC_REFUSED;
                break;
            }
            if (++lambda == power) {
                tortoise = next;
                power *= 2;
                lambda = 0;
            }
            // The next element is written at the same level by the same loop, so the length of a
            // list does not add to the nesting.
            data = next;
        }
        --st.nesting;
    }

    // The head of t at the level and, unless null, its fields.
    void structure(int level, DD_TABLE* t, const void* data, const void* parent, const std::string& prefix) {
        (void)parent;
        t = ugc_dd_resolve(t);
        if (!t || (t->type & UGC_DD_NOT_WRITTEN_STRUCT) || !t->name) return;
        ugc_dd_prepare_entry(f, t);
        // A pointer-held structure announces whether data follows, and a null one ends with its
        // head. An inline structure has no value text, because its storage is part of the parent.
        if (t->type & UGC_DD_POINTER) {
            head(level, t, prefix, data ? "->" : "NULL", 2);
            if (!data) {
                if (xml) xmlPop(f);
                return;
            }
        } else {
            head(level, t, prefix, "", 2);
        }
        if (data) body(level, t, data);
        if (xml) xmlPop(f);
    }
};

// --- releasing what readers made ----------------------------------------------------------------

void freeContents(DD_TABLE* t, void* m, int depth);

DD_TABLE* linkOf(DD_TABLE* t);

// Frees a structure the reader allocated, with its contents; a linked list element by element.
void freeStructBlock(DD_TABLE* t, void* p, int depth) {
    // The next pointer is fetched before the element is released, since it lies inside it.
    // Structures from a table with an allocator of its own have their contents released, but their
    // block is left to that allocator.
    DD_TABLE* link = linkOf(t);
    while (p) {
        void* next = link ? ugc_dd_get_pointer(ugc_dd_field_storage(p, link, nullptr)) : nullptr;
        freeContents(t, p, depth + 1);
        if (!t->allocator) memmgr_freemem(p);
        p = next;
    }
}

void freeContents(DD_TABLE* t, void* m, int depth) {
    if (!t || !m || depth > UGC_MAX_NESTING) return;
    for (int i = 0; i < t->field_count; ++i) {
        DD_TABLE* e = ugc_dd_resolve(&t->fields[i]);
        // Links are left to the callers, which walk the list in a loop. Following them here would
        // recurse once for each element and stop at the nesting limit.
        if (!e || (e->type & UGC_DD_LINK)) continue;
        void* storage = ugc_dd_field_storage(m, e, nullptr);
        // Storage at an absolute address or found by an address function is not part of this
        // structure, so it is not released with it.
        if (!storage || (e->type & UGC_DD_ABSOLUTE) || e->address_fn) continue;
        const int code = ugc_dd_code(e);
        if (ugc_dd_is_array(e)) {
            // The count is taken while the array still exists, and the elements are released
            // before the block that holds their pointers. Arrays of plain values own nothing
            // further and skip the loop.
            const int64_t count = ugc_dd_current_count(nullptr, t, e, m);
            if (code == 0 || ((e->type & UGC_DD_POINTER) && ugc_dd_is_text(e))) {
                for (int64_t k = 0; k < count; ++k) {
                    void* slot = ugc_dd_element(m, e, nullptr, k);
                    if (!slot) break;
                    if (code == 0 && (e->type & UGC_DD_POINTER))
                        freeStructBlock(e, ugc_dd_get_pointer(slot), depth);
                    else if (code == 0)
                        freeContents(e, slot, depth + 1);
                    else
                        memmgr_freemem(ugc_dd_get_pointer(slot));
                }
            }
            // Arrays of the xar kinds must go back through xar_free, other outside-held arrays
            // through the memory manager. Clearing the pointer keeps a second release from meeting
            // the same block.
            if (e->type & (UGC_DD_XAR | UGC_DD_XAR_ROWS)) {
                void* a = ugc_dd_get_pointer(storage);
                if (a) xar_free(&a);
                ugc_dd_set_pointer(storage, nullptr);
            } else if (e->type & UGC_DD_OUTSIDE_KINDS) {
                memmgr_freemem(ugc_dd_get_pointer(storage));
                ugc_dd_set_pointer(storage, nullptr);
            }
            continue;
        }
        if (code == 0 && (e->type & UGC_DD_CHOSEN)) {
            void* p = ugc_dd_get_pointer(storage);
            // select reads the data to find its table, so it has to run before anything is
            // released. If it names none, only the block itself is freed, because the layout of
            // its contents is unknown.
            DD_TABLE* chosen = p && e->choose.select ? ugc_dd_resolve(e->choose.select(p, m)) : nullptr;
            if (chosen)
                freeStructBlock(chosen, p, depth);
            else
                memmgr_freemem(p);
            ugc_dd_set_pointer(storage, nullptr);
        } else if (code == 0 && (e->type & UGC_DD_POINTER)) {
            freeStructBlock(e, ugc_dd_get_pointer(storage), depth);
            ugc_dd_set_pointer(storage, nullptr);
        } else if (code == 0) {
            // An inline structure owns no block; only what its fields point to is released.
            freeContents(e, storage, depth + 1);
        } else if (e->type & UGC_DD_POINTER) {
            memmgr_freemem(ugc_dd_get_pointer(storage));
            ugc_dd_set_pointer(storage, nullptr);
        }
    }
}

// Gives the first link field, or null for a table that does not describe a list.
DD_TABLE* linkOf(DD_TABLE* t) {
    for (int i = 0; t && i < t->field_count; ++i)
        if (t->fields[i].type & UGC_DD_LINK) return &t->fields[i];
    return nullptr;
}

// The memory-mapped variant is refused before any reading starts, and the refusal is reported.
bool memmapRefused(ugc_file* f) {
    if (f->headerVariant != kMemoryMappedVariant) return false;
    dbg_err_crash("ugc_readstruct", "memmap");
    return true;
}

} // namespace

extern "C" {

// Gives the next entry exactly at the level and copies it to text, which needs UGC_LINE_SIZE
// characters. Null means that the level has ended or that reading failed, with the error set in
// the latter case. One line is read past the entry and kept, which lets nested calls see where
// their level ends.
char* ugc_next_entry(ugc_file* context, char* text, int level) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->record || !text || (f->flags & UGC_FLAG_BINARY)) return nullptr;
    text[0] = '\0';
    // Level -1 asks for the next line whatever its level. It comes back whole, with level and line
    // end, and a kept look-ahead line is given out first. The mark for data ahead is cleared, so
    // reading can go on behind the data.
    if (level == -1) {
        if (f->lookLevel == kDataLevel) f->lookLevel = -1;
        if (f->lookLevel >= 0) {
            std::memcpy(text, f->lookLine, strnlen(f->lookLine, UGC_LINE_SIZE - 1) + 1);
            f->lookLevel = -1;
            return text;
        }
        int eof = 0, length = 0;
        ugc_bgets(f, &eof, &length);
        if (length == 0) return nullptr;
        std::memcpy(text, f->line, static_cast<size_t>(length) + 1);
        return text;
    }
    // A kept line of a shallower level answers null again and again without being consumed. With
    // level 2 kept, a call for level 3 ends at once, and the later call for level 2 receives the
    // line.
    if (f->lookLevel == kDataLevel || (f->lookLevel >= 0 && f->lookLevel < level)) return nullptr;
    if (f->lookLevel == level) {
        // The line goes back into the line buffer, because entryText and the marker tests work
        // from there. The slot is freed before the next look-ahead fills it.
        std::memcpy(f->line, f->lookLine, strnlen(f->lookLine, sizeof f->line - 1) + 1);
        f->lookLevel = -1;
    } else {
        f->lookLevel = -1; // a deeper look-ahead line belongs to what the caller skips
        for (;;) {
            int at = -1;
            const Line kind = nextLine(f, &at, false);
            if (kind == Line::End) {
                // From this version on a file has to show its end marker before it runs out, which
                // exposes one that was cut off. The context's flag waives the demand.
                if (f->version >= kMarkersVersion && !f->markerSeen && !(f->flags & UGC_FLAG_NO_END_LINE))
                    f->error = UGC_REFUSED;
                return nullptr;
            }
            if (kind == Line::Data || kind == Line::NoLevel) return nullptr;
            if (kind == Line::Marker) {
                handleMarker(f);
                return nullptr;
            }
            if (at < level) {
                // The level has ended, but the line belongs to an outer one and is kept for it.
                // Deeper lines are simply read past.
                keepLookAhead(f, at);
                return nullptr;
            }
            if (at == level) break;
        }
    }
    if (!entryText(f, f->line, text)) {
        f->error = UGC_REFUSED;
        f->lookLevel = -1;
        return nullptr;
    }
    // The next line is read ahead, so that a marker right after the entry is handled now.
    int at = -1;
    // The end of the file needs no branch here: the entry just read is still good, and the next
    // call meets the end again. A line without a level does discard the entry, with the error
    // already set.
    const Line kind = nextLine(f, &at, true);
    if (kind == Line::Entry) {
        keepLookAhead(f, at);
    } else if (kind == Line::Data) {
        f->lookLevel = kDataLevel;
    } else if (kind == Line::Marker) {
        handleMarker(f);
    } else if (kind == Line::NoLevel) {
        return nullptr;
    }
    return text;
}

int ugc_process_field_name(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || f->line[0] != '@') return 0;
    const char* name = f->line + 1;
    // The number follows the name: "@NAME 12 3" registers 12. The whole rest of the line is handed
    // on, so the name is still followed by its number there.
    const char* p = name + std::strcspn(name, " \n");
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9') {
        dbg_order_debug("ugc_process_field_name", "invalid field name line %s at line %d", f->line,
                        f->lineNumber);
        // A declaration without a number is reported and still registered, under number 0.
        return ugc_add_field_name(f, 0, name);
    }
    const int number = leadingLevel(p);
    return ugc_add_field_name(f, number, name);
}

// The result is 1 only for an entry with a chosen alternative. For a plain field it is 0 with
// entry set, so a caller tells known from unknown names by the entry. Both outputs are cleared
// when the arguments are not usable.
int ugc_get_entry_and_name(const char* text, ugc_file* context, DD_TABLE* table, int* number,
                           DD_TABLE** entry, DD_TABLE** chosen) {
    ugc_file* f = ugc_valid(context);
    DD_TABLE* e = nullptr;
    DD_TABLE* c = nullptr;
    const char* value = nullptr;
    const int r = f && text && table ? resolveEntry(f, text, table, number, &e, &c, &value) : 0;
    if (entry) *entry = e;
    if (chosen) *chosen = c;
    return r;
}

// Writes a single head line without contents; the caller puts whatever follows. The kind decides
// the value text, and an unknown kind is reported and written with the name alone. In the XML form
// the result is the length the text would have had.
int ugc_putfield(ugc_file* context, int level, DD_TABLE* entry, const void* value, int kind,
                 const int32_t* shape) {
    ugc_file* f = ugc_valid(context);
    if (!f || !entry || !entry->name) return 0;
    TextWriter w{f, f->headerVariant == kXmlVariant, f->headerVariant == kNumberedVariant};
    std::string v;
    int64_t iv = 0;
    int cls = 0;
    switch (kind) {
    case UGC_PUT_STRUCT:
        v = value ? "->" : "NULL";
        break;
    case UGC_PUT_VALUE:
        if (value && ugc_dd_code(entry) != 0) v = w.valueText(entry, value, &iv, &cls);
        break;
    case UGC_PUT_NULL:
    case UGC_PUT_NULL_ELEMENT:
        v = "NULL";
        break;
    case UGC_PUT_INDEX:
    case UGC_PUT_ARRAY_HEAD:
    case UGC_PUT_INDEX_ELEMENT: {
        int32_t none[4] = {};
        v = w.shapeText(shape ? shape : none);
        break;
    }
    default:
        dbg_printf("ugc_putfield: error- unknown 'UGC_PUT_' type\n");
        break;
    }
    // In the numbered form this call may hand over a declaration line, so it has to come before
    // the entry line is put.
    const std::string name = w.nameOf(entry, "");
    const std::string text = v.empty() ? name : name + " " + v;
    if (w.xml) {
        xmlAdd(f, entry->name, v.c_str(), 0);
        return static_cast<int>(text.size());
    }
    return ugc_puts(f, text.c_str(), level);
}

// The context's error must be 0 on entry, which ugc_readstruct sees to: with an older error the
// loop over the fields would stop at its first line. The result is that same error field.
int ugc_read_structure_text(ugc_file* context, int level, DD_TABLE* table, void* memory,
                            void* caller_memory) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    table = ugc_dd_resolve(table);
    if (!xmlRegistered(f, table)) return UGC_REFUSED;
    TextReader r{f, f->headerVariant == kXmlVariant};
    void* m = ugc_dd_top_memory(f, table, memory, caller_memory);
    if (!m) return UGC_FAILURE;
    // The same order as for nested structures: defaults, then the fields, and the hook only after
    // a read without error.
    r.begin(table, m, level);
    r.body(level, table, m);
    if (!f->error && table->post_read.structure && !(table->type & UGC_DD_ARRAY_HOOK))
        table->post_read.structure(m, table, f);
    return f->error;
}

int ugc_write_structure(ugc_file* context, int level, DD_TABLE* table, const void* data,
                        const void* parent_data) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    if (!xmlRegistered(f, ugc_dd_resolve(table))) return UGC_REFUSED;
    TextWriter w{f, f->headerVariant == kXmlVariant, f->headerVariant == kNumberedVariant};
    // A chosen table has no fields to write of its own. The alternative is found from the data and
    // written under the table's name as prefix; when there is none, nothing is written and the
    // result is 0.
    if (table->type & UGC_DD_CHOSEN) {
        DD_TABLE* chosen = data && table->choose.select ? table->choose.select(data, parent_data) : nullptr;
        if (!chosen) return 0;
        std::string prefix = table->name ? table->name : "";
        if (prefix.size() > 31) {
            dbg_err_crash("ugc_write_structure", "DD Table name too long");
            prefix.resize(31);
        }
        w.structure(level, chosen, data, parent_data, prefix);
    } else {
        w.structure(level, table, data, parent_data, "");
    }
    return w.error;
}

int ugc_readstruct(ugc_file* context, int level, DD_TABLE* table, void* memory) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    if (memmapRefused(f)) return UGC_CORRUPT;
    // The guard spans the whole read and must be ended on the one path below, so nothing between
    // setup and end may return early.
    ugc_guard guard;
    const int setup = ugc_readstruct_signal_setup(&guard);
    (void)setup; // 137: guarding is off, the read goes on unguarded
    f->error = 0;
    int result = 0;
    if (f->flags & UGC_FLAG_BINARY) {
        ugc_bin_reset(f, level);
        // Each top-level read gets a new stamp in both forms, taken before the first table is
        // used.
        ugc_next_read_stamp();
        result = ugc22_read_struct(f, level, table, memory, nullptr);
    } else {
        ugc_next_read_stamp();
        result = ugc_read_structure_text(f, level, table, memory, nullptr);
    }
    ugc_count_read();
    const int guarded = ugc_readstruct_guard_end(&guard);
    // A guarded failure becomes the result only if the read had not reported an error of its own.
    // The context's error is then brought in line with what the caller receives.
    if (guarded && result == 0) result = guarded;
    if (result == UGC_CORRUPT || guarded) f->error = result;
    return result;
}

int ugc_writestruct(ugc_file* context, int level, DD_TABLE* table, const void* data,
                    const void* parent_data) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    if (f->headerVariant == kMemoryMappedVariant) {
        dbg_err_crash("ugc_writestruct", "memmap");
        return UGC_CORRUPT;
    }
    f->flags |= UGC_FLAG_WRITING;
    int result = 0;
    if (f->flags & UGC_FLAG_BINARY) {
        result = ugc22_write_structure(f, level, table, data, parent_data);
    } else {
        // Only a write at level 0 starts the numbering afresh. Structures added below it go on
        // using the numbers already declared in the same output.
        if (f->headerVariant == kNumberedVariant && level == 0) ugc_next_write_stamp();
        result = ugc_write_structure(f, level, table, data, parent_data);
    }
    // The mark holds only while the structure is being written and is taken back whatever the
    // result; structWritten is likewise set after a failed write.
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_WRITING);
    f->structWritten = 1;
    ugc_count_written();
    return result;
}

// Releases what the reader allocated. With free_self 0 the first structure stays with the caller,
// emptied of its pointers, but the further elements of its list are freed with it.
void ugc_dd_free_struct(DD_TABLE* table, void* structure, int free_self) {
    table = ugc_dd_resolve(table);
    if (!table || !structure) return;
    DD_TABLE* link = linkOf(table);
    // Fetched first, because the link is cleared and the structure may be freed before the list is
    // walked. Clearing the link keeps a surviving structure from pointing at freed elements.
    void* next = link ? ugc_dd_get_pointer(ugc_dd_field_storage(structure, link, nullptr)) : nullptr;
    freeContents(table, structure, 0);
    if (link) ugc_dd_set_pointer(ugc_dd_field_storage(structure, link, nullptr), nullptr);
    if (free_self && !table->allocator) memmgr_freemem(structure);
    // The rest of a linked list, element by element.
    while (next) {
        void* after = ugc_dd_get_pointer(ugc_dd_field_storage(next, link, nullptr));
        freeContents(table, next, 0);
        if (!table->allocator) memmgr_freemem(next);
        next = after;
    }
}

} // extern "C"
