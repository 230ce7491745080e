// Structure reading and writing in the binary form: record heads (declarations, level steps, field
// numbers), shapes, structure codes and value runs, and the skipping of records a table does not
// know.
#include "vbase/modelfile/ugc_struct.h"

#include "modelfile/ugc_dd_internal.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_struct_internal.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kHeadRoom = 64;
constexpr int64_t kValueRoom = 32;
constexpr int kNameRoom = 80;
constexpr int kMaxFieldNumbers = UGC_MAX_FIELD_ID;
constexpr const char* kReader = "ugc22_read_struct";
constexpr const char* kWriter = "ugc22_write_structure";

ugc_bin_state& binState(ugc_file* f) {
    if (!f->bin) f->bin = new ugc_bin_state;
    return *f->bin;
}

std::string headName(DD_TABLE* e, const std::string& prefix) {
    return prefix.empty() ? std::string(e->name) : prefix + "(" + e->name + ")";
}

// The shape of an array field as it stands in memory: the element count.
int64_t memoryShape(ugc_file* f, DD_TABLE* parent, DD_TABLE* e, const void* m, ugc22_arr_change* shape) {
    *shape = ugc22_arr_change{};
    if (e->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) {
        const int n = ugc_dd_element_dims(e, shape->dims);
        if ((e->type & UGC_DD_PTR_FIXED) &&
            !ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(m), e, f))) {
            *shape = ugc22_arr_change{};
            shape->count = 1;
            return 0;
        }
        shape->count = n ? n : 1;
        int64_t product = n ? 1 : 0;
        for (int i = 0; i < n; ++i)
            product *= shape->dims[i];
        return product;
    }
    const int64_t count = ugc_dd_current_count(f, parent, e, const_cast<void*>(m));
    shape->count = 1;
    shape->dims[0] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    return count;
}

// --- writing ------------------------------------------------------------------------------------

struct BinWriter {
    ugc_file* f;
    ugc_bin_state& b;
    int error = 0;
    int nesting = 0;

    // Room for need bytes at the write position; a write position past the limit flushes first.
    bool room(int64_t need) {
        const int64_t at = f->cur - f->buf;
        if (at >= b.limit && at > 0) {
            f->fill = at;
            f->flags |= UGC_FLAG_OUTPUT_PENDING;
            ugc_flush_buffer(f);
        }
        if (!ugc_ensure_capacity(f, (f->cur - f->buf) + need + 1)) {
            error = UGC_FAILURE;
            return false;
        }
        return true;
    }

    void put(unsigned char c) {
        if (room(1)) *f->cur++ = c;
    }

    void step(int64_t s) {
        if (!room(8)) return;
        if (s < 4) {
            *f->cur++ = static_cast<unsigned char>(UGC22_COUNT_0 + s);
        } else {
            *f->cur++ = UGC22_COUNT_N;
            const auto n = static_cast<uint32_t>(std::min<int64_t>(s, UINT32_MAX));
            ugc22_write_unsigned_int(&f->cur, &n);
        }
    }

    // The record head of a field at the level: declaration on first use, level step, field number.
    void head(DD_TABLE* e, int level, const std::string& prefix) {
        const std::string name = headName(e, prefix);
        if (!room(kHeadRoom + static_cast<int64_t>(name.size()) * 2)) return;
        const int stamp = ugc_write_stamp();
        int n = 0;
        if (prefix.empty()) {
            if (e->number_stamp == stamp && e->number_cache > 0 &&
                e->number_cache < static_cast<int>(b.rows.size()))
                n = e->number_cache;
        } else {
            if (b.prefixedStamp != stamp) {
                b.prefixed.clear();
                b.prefixedStamp = stamp;
            }
            auto it = b.prefixed.find(name);
            if (it != b.prefixed.end()) n = it->second;
        }
        if (n == 0) {
            n = static_cast<int>(b.rows.size());
            ugc_bin_row row;
            row.type = ugc_dd_code(e);
            b.rows.push_back(row);
            ugc22_write_declarator(&f->cur, static_cast<uint32_t>(ugc_dd_code(e)), nullptr, name.c_str());
            b.current = n;
            if (prefix.empty()) {
                e->number_cache = n;
                e->number_stamp = stamp;
            } else {
                b.prefixed[name] = n;
            }
        }
        const int64_t s = std::max(b.depth - level, 0);
        if (b.rows[static_cast<size_t>(n)].step != s) {
            step(s);
            b.rows[static_cast<size_t>(n)].step = static_cast<int32_t>(s);
        }
        if (b.current != n) {
            put(UGC22_COUNT_N + 3); // 0xF7: the field number follows
            const auto u = static_cast<uint32_t>(n);
            if (room(8)) ugc22_write_unsigned_int(&f->cur, &u);
            b.current = n;
        }
        b.depth = level;
    }

    void shape(const ugc22_arr_change& s) {
        if (room(kValueRoom))
            ugc22_write_change_array(&f->cur, &b.rows[static_cast<size_t>(b.current)].shape, &s);
    }

    void text(DD_TABLE* e, const void* storage) {
        if (e->type & UGC_DD_POINTER) {
            void* p = ugc_dd_get_pointer(storage);
            if (!p) {
                put(UGC22_NULL_PTR);
                return;
            }
            ugc_maybe_mod_val(static_cast<int>(e->type), "", e->name, f, &p); // a changed copy replaces p
            ugc22_write_array(f, &p, static_cast<int>(e->type), 1, 0);
            return;
        }
        void* v = const_cast<void*>(storage);
        ugc_maybe_mod_val(static_cast<int>(e->type), "", e->name, f, &v);
        ugc22_write_array(f, v, static_cast<int>(e->type & ~UGC_DD_POINTER), 1, ugc_dd_text_capacity(e));
    }

    void value(DD_TABLE* e, const void* storage) {
        const ugc22_type_row* row = ugc22_type_row_of(ugc_dd_code(e));
        if (!row) return;
        const void* v = storage;
        if (e->type & UGC_DD_POINTER) {
            v = ugc_dd_get_pointer(storage);
            if (!v) {
                put(UGC22_NULL_PTR);
                return;
            }
        }
        void* changed = const_cast<void*>(v);
        if (ugc_maybe_mod_val(static_cast<int>(e->type), "", e->name, f, &changed)) v = changed;
        if (room(kValueRoom)) row->write(&f->cur, v);
    }

    void field(int level, DD_TABLE* parent, DD_TABLE* e, const void* m) {
        if (e->type & UGC_DD_CHOSEN) {
            void* data = ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(m), e, f));
            DD_TABLE* chosen = data && e->choose.select ? ugc_dd_resolve(e->choose.select(data, m)) : nullptr;
            if (!chosen) return;
            std::string prefix = e->name;
            if (prefix.size() > 31) {
                dbg_err_crash(kWriter, "DD Table name too long");
                prefix.resize(31);
            }
            structure(level, chosen, data, prefix);
            return;
        }
        void* storage = ugc_dd_field_storage(const_cast<void*>(m), e, f);
        if (!storage) return;
        if (ugc_dd_is_array(e)) {
            ugc22_arr_change s;
            const int64_t count = memoryShape(f, parent, e, m, &s);
            head(e, level, "");
            shape(s);
            if (ugc_dd_code(e) == 0) {
                const bool pointers = (e->type & UGC_DD_POINTER) != 0;
                for (int64_t i = 0; i < count && !error; ++i) {
                    void* slot = ugc_dd_element(const_cast<void*>(m), e, f, i);
                    if (!slot) break;
                    if (i > 0) head(e, level, "");
                    void* element = pointers ? ugc_dd_get_pointer(slot) : slot;
                    if (!element) {
                        put(UGC22_NULL_PTR);
                        continue;
                    }
                    put(pointers ? UGC22_DECLARATOR + 3 : UGC22_DECLARATOR + 2);
                    b.depth = level + 1;
                    body(level + 1, e, element);
                }
            } else if (count > 0) {
                const void* first = ugc_dd_element(const_cast<void*>(m), e, f, 0);
                if (first) {
                    f->fill = f->cur - f->buf;
                    ugc22_write_array(f, first, static_cast<int>(e->type), count, ugc_dd_text_capacity(e));
                }
            }
            return;
        }
        if (ugc_dd_code(e) == 0) {
            structure(level, e, (e->type & UGC_DD_POINTER) ? ugc_dd_get_pointer(storage) : storage, "");
            return;
        }
        head(e, level, "");
        if (ugc_dd_is_text(e))
            text(e, storage);
        else
            value(e, storage);
    }

    // The fields of t at the level from data; a linked list goes on element by element.
    void body(int level, DD_TABLE* t, const void* data) {
        if (++nesting > UGC_MAX_NESTING) {
            dbg_err_crash(kWriter, "structures nested deeper than %d", UGC_MAX_NESTING);
            error = UGC_REFUSED;
            --nesting;
            return;
        }
        const void* tortoise = data;
        int64_t power = 1, lambda = 0;
        for (;;) {
            if (t->before_fields) t->before_fields(const_cast<void*>(data), t, f, level);
            DD_TABLE* link = nullptr;
            for (int i = 0; i < t->field_count && !error; ++i) {
                DD_TABLE* e = ugc_dd_resolve(&t->fields[i]);
                if (!e || !e->name || (e->type & UGC_DD_NOT_WRITTEN)) continue;
                if ((e->type & UGC_DD_PREDICATE) && e->choose.predicate && !e->choose.predicate(data))
                    continue;
                if (e->type & UGC_DD_LINK) {
                    if (link)
                        dbg_err_crash(kWriter, "LINKLIST PROCESSING ERROR\n");
                    else
                        link = e;
                    continue;
                }
                field(level, t, e, data);
            }
            if (t->after_fields) t->after_fields(const_cast<void*>(data), t, f, level - 1);
            if (!link || error) break;
            const void* next = ugc_dd_get_pointer(ugc_dd_field_storage(const_cast<void*>(data), link, f));
            head(link, level, "");
            if (!next) {
                put(UGC22_NULL_PTR);
                break;
            }
            if (next == tortoise) {
                dbg_err_crash(kWriter, "LINKLIST PROCESSING ERROR\n");
                error = UGC_REFUSED;
                break;
            }
            if (++lambda == power) {
                tortoise = next;
                power *= 2;
                lambda = 0;
            }
            put(UGC22_DECLARATOR + 3);
            ++level;
            b.depth = level;
            data = next;
        }
        --nesting;
    }

    void structure(int level, DD_TABLE* t, const void* data, const std::string& prefix) {
        t = ugc_dd_resolve(t);
        if (!t || (t->type & UGC_DD_NOT_WRITTEN_STRUCT) || !t->name) return;
        ugc_dd_prepare_entry(f, t);
        head(t, level, prefix);
        if (t->type & UGC_DD_POINTER) {
            if (!data) {
                put(UGC22_NULL_PTR);
                return;
            }
            put(UGC22_DECLARATOR + 3);
        } else {
            put(UGC22_DECLARATOR + 2);
        }
        b.depth = level + 1;
        if (data) body(level + 1, t, data);
    }
};

// --- reading ------------------------------------------------------------------------------------

struct Head {
    int level = 0;
    int field = 0;
    bool hasField = false;
    int64_t start = 0;
    int fills = 0;
};

struct BinReader {
    ugc_file* f;
    ugc_bin_state& b;
    int nesting = 0;
    bool eof = false;
    int fills = 0;

    int64_t avail() const { return f->buf ? (f->buf + f->count + f->guard) - f->cur : 0; }

    bool fail(const char* message) {
        if (!b.error) {
            b.error = UGC_CORRUPT;
            ugc_readstruct_error(kReader, message);
        }
        return false;
    }

    // Makes at least need bytes readable when the data has them: false when fewer are left.
    bool ensure(int64_t need) {
        for (int attempt = 0; attempt < 64 && f->buf; ++attempt) {
            const int64_t a = avail();
            const bool more = !eof && f->readLimit != 0;
            if (a >= need && (f->cur <= f->end || !more)) return true;
            if (!more) return a >= need;
            const int64_t unread = std::max<int64_t>(f->count - (f->cur - f->buf), 0);
            const int64_t want = unread + need + 2 * UGC_KEPT_TAIL;
            if (f->size < want) {
                if (!ugc_ensure_capacity(f, want + 16)) return false;
                f->size = want;
            }
            if (ugc22_fill_buffer(f) < 0) return fail("read error");
            ++fills;
            const int64_t after = std::max<int64_t>(f->count - (f->cur - f->buf), 0);
            if (after <= unread) eof = true;
        }
        return avail() >= need;
    }

    ugc22_cursor cursor() {
        return ugc22_cursor_over(f->cur, static_cast<size_t>(std::max<int64_t>(avail(), 0)));
    }

    bool take(const ugc22_cursor& c) {
        f->cur = const_cast<unsigned char*>(c.pos);
        if (c.fault) return fail("corrupt data encountered");
        return true;
    }

    int peek() {
        if (!ensure(1)) return -1;
        return *f->cur;
    }

    // A string value must lie whole in the buffer before a reader takes it.
    bool ensureString() {
        for (int attempt = 0; attempt < 4096; ++attempt) {
            const int64_t a = std::max<int64_t>(f->count - (f->cur - f->buf), 0);
            if (a > 0) {
                const unsigned char* start = f->cur + (*f->cur == UGC22_ESCAPE ? 1 : 0);
                const int64_t left = f->buf + f->count - start;
                if (left > 0 && std::memchr(start, 0, static_cast<size_t>(left))) return true;
            }
            if (eof || f->readLimit == 0) return avail() > 0;
            if (!ensure(a + 4096)) return avail() > 0;
        }
        return false;
    }

    bool readHead(Head* h) {
        if (b.headPending) {
            *h = Head{b.headLevel, b.headField, b.headHasField, b.headStart, b.headFills};
            b.headPending = false;
            return true;
        }
        if (b.error || !ensure(kHeadRoom)) {
            if (avail() <= 0) return false;
        }
        *h = Head{};
        h->start = f->offset + (f->cur - f->buf);
        h->fills = fills;
        bool declared = false, stepped = false, numbered = false;
        int64_t s = 0;
        for (;;) {
            if (!ensure(kHeadRoom) && avail() <= 0) break;
            const int c = *f->cur;
            if (c == UGC22_DECLARATOR && !declared && !stepped && !numbered) {
                ensureString();
                ugc22_cursor cur = cursor();
                uint32_t type = 0;
                char name[kNameRoom];
                ugc22_read_declarator(&cur, &type, name, sizeof name);
                if (!take(cur)) return false;
                if (static_cast<int>(b.rows.size()) >= kMaxFieldNumbers) return fail("too many fields");
                ugc_bin_row row;
                row.type = static_cast<int32_t>(std::min<uint32_t>(type, 0xFF));
                row.name = name;
                b.rows.push_back(row);
                b.current = static_cast<int>(b.rows.size()) - 1;
                declared = true;
            } else if (c >= UGC22_COUNT_0 && c <= UGC22_COUNT_N && !stepped && !numbered) {
                ugc22_cursor cur = cursor();
                uint32_t n = 0;
                ugc22_read_small_count(&cur, &n);
                if (!take(cur)) return false;
                s = n;
                stepped = true;
            } else if (c == UGC22_COUNT_N + 3 && !numbered) {
                ++f->cur;
                ensure(8);
                ugc22_cursor cur = cursor();
                uint32_t n = 0;
                ugc22_read_unsigned_int(&cur, &n);
                if (!take(cur)) return false;
                if (n < 1 || n >= b.rows.size()) return fail("Illegal UGC22C");
                b.current = static_cast<int>(n);
                numbered = true;
            } else {
                break;
            }
        }
        ugc_bin_row& row = b.rows[static_cast<size_t>(b.current)];
        if (stepped)
            row.step = static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX));
        else
            s = std::max(row.step, 0);
        h->level = static_cast<int>(std::max<int64_t>(b.depth - s, INT32_MIN / 2));
        b.depth = h->level;
        h->field = b.current;
        h->hasField = declared || numbered;
        return true;
    }

    void pend(const Head& h) {
        b.headPending = true;
        b.headLevel = h.level;
        b.headField = h.field;
        b.headHasField = h.hasField;
        b.headStart = h.start;
        b.headFills = h.fills;
    }

    // A shape change after a head, into the field's row.
    bool shapeChange(ugc_bin_row& row) {
        const int c = peek();
        if (c < UGC22_SHAPE_1) return true;
        ugc22_cursor cur = cursor();
        ugc22_read_arr_change(&cur, &row.shape);
        if (!take(cur)) return false;
        for (int i = 0; i < row.shape.count; ++i)
            if (row.shape.dims[i] < 0) return fail("Illegal UGC22C");
        return true;
    }

    int64_t shapeCount(const ugc22_arr_change& s) {
        if (s.count <= 0) return -1;
        int64_t product = 1;
        for (int i = 0; i < s.count && i < 4; ++i) {
            product *= s.dims[i];
            if (product > kUgcMaxArrayBytes) return kUgcMaxArrayBytes + 1;
        }
        return product;
    }

    // Skips one value of a type code.
    bool skipValue(int code) {
        if (code == UGC_TYPE_STRING || code == UGC_TYPE_WSTRING) {
            ensureString();
            ugc22_cursor cur = cursor();
            char scratch[2];
            const unsigned char* p = cur.pos;
            if (p < cur.end && *p == UGC22_ESCAPE) ++p;
            const void* zero = p < cur.end ? std::memchr(p, 0, static_cast<size_t>(cur.end - p)) : nullptr;
            if (!zero) return fail("corrupt data encountered");
            (void)scratch;
            f->cur = const_cast<unsigned char*>(static_cast<const unsigned char*>(zero)) + 1;
            return true;
        }
        const ugc22_type_row* row = ugc22_type_row_of(code);
        if (!row) return fail("Illegal UGC22C");
        if (!ensure(kValueRoom) && avail() <= 0) return fail("corrupt data encountered");
        ugc22_cursor cur = cursor();
        unsigned char scratch[16];
        row->read(&cur, scratch);
        return take(cur);
    }

    // Reads count values of a field into its elements (those beyond room are read and dropped).
    bool values(DD_TABLE* e, void* m, int64_t count, int64_t room) {
        const int code = ugc_dd_code(e);
        const ugc22_type_row* row = ugc22_type_row_of(code);
        if (!row) return fail("Illegal UGC22C");
        const bool text = ugc_dd_is_text(e);
        const bool pointers = (e->type & UGC_DD_POINTER) != 0;
        if (pointers && !text) return fail("eggplant");
        const int64_t bytes = ugc_dd_element_bytes(e);
        int64_t prev = -1;
        for (int64_t i = 0; i < count && !b.error;) {
            const int c = peek();
            if (c < 0) return fail("corrupt data encountered");
            if (c >= UGC22_REPEAT_1 && c <= UGC22_REPEAT_N) {
                int64_t n = c - UGC22_REPEAT_1 + 1;
                if (c == UGC22_REPEAT_N) {
                    ++f->cur;
                    ensure(8);
                    ugc22_cursor cur = cursor();
                    uint32_t u = 0;
                    ugc22_read_unsigned_int(&cur, &u);
                    if (!take(cur)) return false;
                    n = u;
                } else {
                    ++f->cur;
                }
                if (prev < 0 || n > count - i) return fail("Illegal UGC22C");
                const void* from = prev < room ? ugc_dd_element(m, e, f, prev) : nullptr;
                for (int64_t k = 0; k < n; ++k, ++i)
                    if (i < room && from)
                        if (void* to = ugc_dd_element(m, e, f, i))
                            std::memmove(to, from, static_cast<size_t>(bytes));
                continue;
            }
            if (c == UGC22_NULL_PTR && pointers) {
                ++f->cur;
                if (i < room) ugc_dd_set_pointer(ugc_dd_element(m, e, f, i), nullptr);
                prev = -1;
                ++i;
                continue;
            }
            void* at = i < room ? ugc_dd_element(m, e, f, i) : nullptr;
            if (!at) {
                if (!skipValue(code)) return false;
            } else if (text) {
                if (!textValue(e, at)) return false;
            } else {
                if (!ensure(kValueRoom) && avail() <= 0) return fail("corrupt data encountered");
                ugc22_cursor cur = cursor();
                row->read(&cur, at);
                if (!take(cur)) return false;
            }
            prev = text ? -1 : i; // texts are never written as runs
            ++i;
        }
        return !b.error;
    }

    bool textValue(DD_TABLE* e, void* at) {
        ensureString();
        ugc22_cursor cur = cursor();
        const int code = ugc_dd_code(e);
        if (e->type & UGC_DD_POINTER) {
            if (code == UGC_TYPE_WSTRING) {
                char16_t* s = nullptr;
                ugc22_read_wstring_alloc(&cur, &s);
                ugc_dd_set_pointer(at, s);
            } else {
                char* s = nullptr;
                ugc22_read_string_alloc(&cur, &s);
                ugc_dd_set_pointer(at, s);
            }
        } else if (code == UGC_TYPE_WSTRING || (e->type & UGC_DD_WIDE_CUT)) {
            const int cap = (e->type & UGC_DD_WIDE_CUT) ? e->dims[0] : ugc_dd_text_capacity(e);
            ugc22_read_wstring(&cur, static_cast<char16_t*>(at), std::max(cap, 1));
        } else {
            ugc22_read_string_buf(&cur, static_cast<char*>(at), std::max(ugc_dd_text_capacity(e), 1));
        }
        return take(cur);
    }

    bool scalar(DD_TABLE* e, void* m) {
        void* at = ugc_dd_field_storage(m, e, f);
        if (!at) return skipValue(ugc_dd_code(e));
        if (ugc_dd_is_text(e)) {
            if ((e->type & UGC_DD_POINTER) && peek() == UGC22_NULL_PTR) {
                ++f->cur;
                ugc_dd_set_pointer(at, nullptr);
                return true;
            }
            return textValue(e, at);
        }
        if (e->type & UGC_DD_POINTER) return fail("eggplant");
        const ugc22_type_row* row = ugc22_type_row_of(ugc_dd_code(e));
        if (!row) return fail("Illegal UGC22C");
        if (!ensure(kValueRoom) && avail() <= 0) return fail("corrupt data encountered");
        ugc22_cursor cur = cursor();
        row->read(&cur, at);
        return take(cur);
    }

    // The structure code after a head: 0xE1, 0xE2 or 0xE3 (or -1).
    int structCode() {
        const int c = peek();
        if (c == UGC22_NULL_PTR || c == UGC22_DECLARATOR + 2 || c == UGC22_DECLARATOR + 3) {
            ++f->cur;
            return c;
        }
        return -1;
    }

    void begin(DD_TABLE* t, void* m, int level) {
        if (dbg_level_active(636679)) f->history[f->historyCount++ % 128] = t;
        ugc_dd_prepare_entry(f, t);
        ugc_dd_defaults(f, t, m);
        if (t->after_defaults) t->after_defaults(m, t, f, level);
    }

    // Skips a record of a field at the level (a structure with every deeper record).
    bool skipRecord(int field, int level) {
        ugc_bin_row& row = b.rows[static_cast<size_t>(field)];
        if (!shapeChange(row)) return false;
        if (row.type == 0) {
            const int c = structCode();
            if (c < 0) return fail("unexpected struct/ptr type");
            if (c == UGC22_NULL_PTR) return true;
            b.depth = level + 1;
            return skipDeeper(level);
        }
        return skipRecordValues(field);
    }

    // Skips every record deeper than the level; the head that ends them is kept.
    bool skipDeeper(int level) {
        for (;;) {
            const unsigned char* before = f->cur;
            const int fillsBefore = fills;
            Head h;
            if (!readHead(&h)) return !b.error;
            if (h.level <= level) {
                pend(h);
                return true;
            }
            ugc_bin_row& row = b.rows[static_cast<size_t>(h.field)];
            if (!shapeChange(row)) return false;
            if (row.type == 0) {
                const int c = structCode();
                if (c < 0) return fail("unexpected struct/ptr type");
                if (c != UGC22_NULL_PTR) b.depth = h.level + 1;
                continue;
            }
            const int depth = b.depth;
            if (!skipRecordValues(h.field)) return false;
            b.depth = depth;
            if (f->cur == before && fills == fillsBefore) return fail("corrupt data encountered");
        }
    }

    // Skips the values of a record whose shape was taken already: the count comes from the shape,
    // a repeat mark stands for a run of values.
    bool skipRecordValues(int field) {
        const ugc_bin_row& row = b.rows[static_cast<size_t>(field)];
        const int type = row.type;
        const int64_t count = row.shape.count > 0 ? shapeCount(row.shape) : 1;
        for (int64_t i = 0; i < count && !b.error;) {
            const int c = peek();
            if (c < 0) return fail("corrupt data encountered");
            if (c >= UGC22_REPEAT_1 && c <= UGC22_REPEAT_N) {
                ++f->cur;
                int64_t n = c - UGC22_REPEAT_1 + 1;
                if (c == UGC22_REPEAT_N) {
                    ensure(8);
                    ugc22_cursor cur = cursor();
                    uint32_t u = 0;
                    ugc22_read_unsigned_int(&cur, &u);
                    if (!take(cur)) return false;
                    n = u;
                }
                i += n;
                continue;
            }
            if (c == UGC22_NULL_PTR) {
                ++f->cur;
                ++i;
                continue;
            }
            if (!skipValue(type)) return false;
            ++i;
        }
        return !b.error;
    }

    // Makes room for count elements of an array field and stores its length: the elements that
    // memory holds, or -1.
    int64_t arrayMemory(DD_TABLE* parent, DD_TABLE* e, void* m, int64_t count) {
        int32_t declared[4] = {};
        const int d = ugc_dd_element_dims(e, declared);
        int64_t fixed = d ? 1 : 0;
        for (int i = 0; i < d; ++i)
            fixed *= declared[i];
        int64_t room = count;
        if (e->type & (UGC_DD_FIXED | UGC_DD_PTR_FIXED)) room = std::min(count, fixed);
        if (e->type & (UGC_DD_PTR_CAPACITY | UGC_DD_INLINE_LENGTH))
            room = std::min<int64_t>(count, std::max(e->dims[0], 0));
        if (e->type & UGC_DD_OUTSIDE_KINDS) {
            int64_t allocate = room;
            if (e->type & UGC_DD_PTR_CAPACITY) allocate = std::max(e->dims[0], 0);
            if (e->type & UGC_DD_PTR_FIXED) allocate = fixed;
            if (!ugc_dd_alloc_array(f, e, allocate, m)) {
                fail("array too large");
                return -1;
            }
        }
        if (e->type & (UGC_DD_PTR_LENGTH | UGC_DD_PTR_CAPACITY | UGC_DD_INLINE_LENGTH))
            ugc_upd_arrl_dd(f, parent, e, m, room);
        return room;
    }

    bool valueArray(int level, DD_TABLE* parent, DD_TABLE* e, void* m, ugc_bin_row& row) {
        if (row.shape.count <= 0) return fail("thought this was an array...");
        const int64_t count = shapeCount(row.shape);
        if (count > kUgcMaxArrayBytes) return fail("array too large");
        const int64_t room = arrayMemory(parent, e, m, count);
        if (room < 0) return false;
        if (!values(e, m, count, room)) return false;
        if ((e->type & UGC_DD_ARRAY_HOOK) && e->post_read.array)
            e->post_read.array(ugc_dd_element(m, e, f, 0), m, e, parent, f, level);
        return true;
    }

    bool structArray(int level, DD_TABLE* parent, DD_TABLE* e, void* m, int field) {
        ugc_bin_row& row = b.rows[static_cast<size_t>(field)];
        if (row.shape.count <= 0) return fail("thought this was an array...");
        const int64_t count = shapeCount(row.shape);
        if (count > kUgcMaxArrayBytes) return fail("array too large");
        const int64_t room = arrayMemory(parent, e, m, count);
        if (room < 0) return false;
        const bool pointers = (e->type & UGC_DD_POINTER) != 0;
        for (int64_t i = 0; i < count && !b.error; ++i) {
            if (i > 0) {
                Head h;
                if (!readHead(&h)) return !b.error;
                if (h.level != level || h.field != field) {
                    pend(h);
                    return true;
                }
            }
            const int c = structCode();
            if (c < 0) return fail("unexpected struct/ptr type");
            void* slot = i < room ? ugc_dd_element(m, e, f, i) : nullptr;
            if (c == UGC22_NULL_PTR) {
                if (!pointers) return fail("unexpected UGC22C_NULL_PTR");
                if (slot) ugc_dd_set_pointer(slot, nullptr);
                continue;
            }
            b.depth = level + 1;
            if (!slot) {
                if (!skipDeeper(level)) return false;
                continue;
            }
            void* element = structureAt(e, slot, pointers);
            if (!element) return false;
            begin(e, element, level + 1);
            fields(level + 1, e, element);
        }
        return !b.error;
    }

    // The structure a slot receives: the slot itself, or for a pointer-held one a new structure
    // of the table that the slot then points to (null with the error set when memory runs out).
    void* structureAt(DD_TABLE* table, void* slot, bool pointer) {
        if (!pointer) return slot;
        void* sub = ugc_dd_alloc_struct(f, table);
        if (!sub) {
            fail("no memory for a structure");
            return nullptr;
        }
        ugc_dd_set_pointer(slot, sub);
        return sub;
    }

    bool single(int level, DD_TABLE* e, DD_TABLE* table, void* m, bool chosen) {
        void* storage = ugc_dd_field_storage(m, e, f);
        const int c = structCode();
        if (c < 0) return fail("unexpected struct/ptr type");
        const bool pointer = chosen || (e->type & UGC_DD_POINTER);
        if (c == UGC22_NULL_PTR) {
            if (!pointer) return fail("unexpected UGC22C_NULL_PTR");
            ugc_dd_set_pointer(storage, nullptr);
            return true;
        }
        b.depth = level + 1;
        if (!storage) return skipDeeper(level);
        void* sub = structureAt(table, storage, pointer);
        if (!sub) return false;
        begin(table, sub, level + 1);
        fields(level + 1, table, sub);
        if (!b.error && e->post_read.structure && !(e->type & UGC_DD_ARRAY_HOOK))
            e->post_read.structure(sub, table, f);
        return !b.error;
    }

    // Resolves a field number within the table (cached per parent).
    DD_TABLE* resolve(ugc_bin_row& row, DD_TABLE* t, DD_TABLE** chosen) {
        if (row.parent != t) {
            row.parent = t;
            row.entry = nullptr;
            row.chosen = nullptr;
            std::string name = row.name, part;
            const size_t open = name.find('(');
            if (open != std::string::npos) {
                const size_t close = name.find(')', open);
                part =
                    name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
                name.resize(open);
            }
            DD_TABLE* e = ugc_dd_resolve(ugc_find_dd_entry(t, name.c_str(), f));
            row.entry = e;
            if (e && (e->type & UGC_DD_CHOSEN) && !part.empty() && e->fields) {
                for (int i = 0; i < e->field_count; ++i)
                    if (e->fields[i].name && part == e->fields[i].name)
                        row.chosen = ugc_dd_resolve(&e->fields[i]);
            }
        }
        *chosen = row.chosen;
        return row.entry;
    }

    // The records of the fields of t at the level into m; a linked list goes on element by element.
    void fields(int level, DD_TABLE* t, void* m) {
        if (++nesting > UGC_MAX_NESTING) {
            fail("depth exceeded");
            --nesting;
            return;
        }
        ugc_seen_fields seen(t);
        int64_t lastStart = -1;
        while (!b.error) {
            const unsigned char* before = f->cur;
            const int fillsBefore = fills;
            Head h;
            if (!readHead(&h)) break;
            // A head met twice in this loop was handed back without anything read after it: the
            // records around it would be taken again and again.
            if (h.start == lastStart) {
                fail("corrupt data encountered");
                break;
            }
            lastStart = h.start;
            if (h.level < level) {
                pend(h);
                break;
            }
            if (h.level > level || h.field == 0) {
                if (!skipRecord(h.field, h.level)) break;
                if (f->cur == before && fills == fillsBefore) fail("corrupt data encountered");
                continue;
            }
            ugc_bin_row& row = b.rows[static_cast<size_t>(h.field)];
            DD_TABLE* chosen = nullptr;
            DD_TABLE* e = resolve(row, t, &chosen);
            const int declared = row.type;
            const bool mismatch = e && !chosen && ugc_dd_code(e) != declared;
            if (!e || (e->type & UGC_DD_IGNORED) || mismatch || !seen.first(e) ||
                (ugc_dd_code(e) == 0 && !e->fields && !chosen && !(e->type & UGC_DD_LINK))) {
                if (!dbg_is_off()) ugc_debug_trace(f, row.name.c_str(), "-does not exist");
                if (!skipRecord(h.field, level)) break;
                continue;
            }
            if (!shapeChange(row)) break;
            if (e->type & UGC_DD_LINK) {
                void* storage = ugc_dd_field_storage(m, e, f);
                const int c = structCode();
                if (c < 0) {
                    fail("unexpected struct/ptr type");
                    break;
                }
                if (c == UGC22_NULL_PTR || !storage) {
                    ugc_dd_set_pointer(storage, nullptr);
                    if (c != UGC22_NULL_PTR) b.depth = level + 1;
                    continue;
                }
                void* next = ugc_dd_alloc_struct(f, t);
                if (!next) {
                    fail("no memory for a list element");
                    break;
                }
                ugc_dd_set_pointer(storage, next);
                ++level;
                b.depth = level;
                m = next;
                begin(t, m, level);
                seen.reset(t);
                continue;
            }
            if (chosen) {
                single(level, e, chosen, m, true);
            } else if (ugc_dd_code(e) == 0 && ugc_dd_is_array(e)) {
                structArray(level, t, e, m, h.field);
            } else if (ugc_dd_code(e) == 0) {
                single(level, e, e, m, false);
            } else if (ugc_dd_is_array(e)) {
                valueArray(level, t, e, m, row);
            } else {
                scalar(e, m);
            }
            if (f->cur == before && fills == fillsBefore && !b.headPending) fail("corrupt data encountered");
        }
        --nesting;
    }
};

} // namespace

void ugc_bin_reset(ugc_file* f, int level) {
    ugc_bin_state& b = binState(f);
    b.rows.assign(1, ugc_bin_row{});
    b.current = 0;
    b.depth = level;
    b.headPending = false;
    b.error = 0;
    b.nesting = 0;
}

extern "C" {

int ugc22_write_structure(ugc_file* context, int level, DD_TABLE* table, const void* data,
                          const void* parent_data) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table || !f->buf) return UGC_INVALID;
    ugc_bin_reset(f, level);
    ugc_next_write_stamp();
    ugc_bin_state& b = *f->bin;
    if (f->flags & UGC_FLAG_BINARY)
        f->fill = f->cur - f->buf;
    else
        f->cur = f->buf + f->fill;
    b.limit = f->capacity >= UGC_KEPT_TAIL ? f->capacity - UGC_KEPT_TAIL : 0;
    BinWriter w{f, b};
    if (table->type & UGC_DD_CHOSEN) {
        DD_TABLE* chosen = data && table->choose.select ? table->choose.select(data, parent_data) : nullptr;
        if (chosen)
            w.structure(level, chosen, data, std::string(table->name ? table->name : "").substr(0, 31));
    } else {
        w.structure(level, table, data, "");
    }
    w.step(std::max(b.depth - level, 0));
    b.depth = level;
    f->fill = f->cur - f->buf;
    f->flags |= UGC_FLAG_OUTPUT_PENDING;
    if (f->cur - f->buf >= b.limit) ugc_flush_buffer(f);
    return w.error;
}

int ugc22_read_struct(ugc_file* context, int level, DD_TABLE* table, void* memory, void* caller_memory) {
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    table = ugc_dd_resolve(table);
    ugc_bin_state& b = binState(f);
    BinReader r{f, b};
    if (!f->buf) return UGC_FAILURE;
    if (!f->cur) f->cur = f->buf;
    Head h;
    const bool got = r.readHead(&h);
    const int c = got && !b.error ? r.structCode() : -1;
    if (b.error) return b.error;
    if (c != UGC22_DECLARATOR + 2 && c != UGC22_DECLARATOR + 3) {
        dbg_err_crash("ugc_readstruct", "no UGC22C_POINTER");
        return UGC_FAILURE;
    }
    void* m = ugc_dd_top_memory(f, table, memory, caller_memory);
    if (!m) return UGC_FAILURE;
    b.depth = level + 1;
    r.begin(table, m, level);
    r.fields(level + 1, table, m);
    if (!b.error && table->post_read.structure && !(table->type & UGC_DD_ARRAY_HOOK))
        table->post_read.structure(m, table, f);
    if (b.headPending) {
        // The level step that ends a top-level structure is taken; a head of a following record is
        // given back, when the buffer still holds it, to be read again with its own numbering.
        if (b.headHasField && b.headFills == r.fills && b.headStart >= f->offset &&
            b.headStart - f->offset <= f->count)
            f->cur = f->buf + (b.headStart - f->offset);
        b.headPending = false;
    }
    b.depth = level;
    return b.error;
}

} // extern "C"
