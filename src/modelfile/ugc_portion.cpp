// Portion coding: the coding state, the tag control word, the encoding step of a flush, the
// decoding step of a refill, the portion state machine and the two notification hooks.
#include "vbase/modelfile/ugc_portion.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_portion_internal.h"
#include "modelfile/ugc_toc_impl.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace {

// Two chunks of 0x20000 bytes plus 256. stateOf allocates one byte more, which workSize does not
// count.
constexpr int64_t kWorkSize = 262400;
constexpr int64_t kChunk = 0x20000;  // the enciphered chunk, and the default refill cap
constexpr int kLead = 4;             // bytes of a portion that are neither scrambled nor enciphered
constexpr int kCipherVersion = 1062; // enciphering needs this file version
constexpr bool kFirstSwitch = true;  // permits enciphering and compression
constexpr bool kSecondSwitch = true; // permits compression; the default of the binary option
constexpr bool kCompressionPermitted = kFirstSwitch || kSecondSwitch;
constexpr int64_t kDecodeStep = 256;        // compressed bytes decoded at a time while reading
constexpr int64_t kDecodedLimit = 64 << 20; // the most one decoding step may produce
constexpr int kMaxPortionName = 34;

// Creates whatever is still lacking on each call, so callers need no set-up order. The work block
// can still be null after a failed allocation; the read and flush paths test for that.
ugc_portion_state* stateOf(ugc_file* f) {
    if (!f->portion) f->portion = new ugc_portion_state;
    ugc_portion_state* p = f->portion;
    if (!p->cipher) p->cipher = ugc_cipher_new();
    if (!p->work) {
        p->work = static_cast<unsigned char*>(memmgr_getmem_set(f->pool, static_cast<size_t>(kWorkSize) + 1));
        p->workSize = p->work ? kWorkSize : 0;
    }
    return p;
}

bool growWork(ugc_file* f, ugc_portion_state* p, int64_t need) {
    if (need <= p->workSize && p->work) return true;
    // Growing through a local copy leaves workSize unchanged on failure. Pointers into the work
    // block must be taken after this call, since the block may move.
    int64_t capacity = p->workSize;
    if (!ugc_grow_block(&p->work, &capacity, need, f->pool)) return false;
    p->workSize = capacity;
    return true;
}

// Closes a compressor or decompressor left open and throws away the bytes they still give. Closing
// the decompressor uses the state's table and area, so this must run before those are released.
void endStreams(ugc_file* f) {
    if (f->lzw) {
        unsigned char scratch[64];
        unsigned char* w = scratch;
        lzw_compress_finish(&w, &f->lzw);
    }
    ugc_portion_state* p = f->portion;
    if (p && p->unlzw) {
        unsigned char* out = nullptr;
        uncompress_close(&out, &p->unlzw, p->table, &p->area, lzw_mem_size, lzw_mem_grow, nullptr);
        if (out) memmgr_freemem(out);
    }
}

// --- reading ------------------------------------------------------------------------------------

// Grows a decoding step's output area, but never beyond the step's limit.
void* growDecoded(void* output, int64_t newSize, void*) {
    if (newSize > kDecodedLimit) return nullptr;
    return lzw_mem_grow(output, newSize, nullptr);
}

// Deciphers one read of n coded bytes at data (a carried tail already in front): the bytes usable
// now (a new carried tail is taken off), or -1.
int64_t decipherRead(ugc_portion_state* p, unsigned char* data, int64_t n, bool ends, bool plain) {
    if (!p->encipher || n <= 0) return n;
    int64_t h = 0;
    // The first four bytes of a portion are stored unenciphered. The flag is cleared so that later
    // reads are deciphered from their first byte.
    if (p->lead) {
        h = std::min<int64_t>(kLead, n);
        p->lead = 0;
        p->leadSeen = 1;
    }
    // Without streaming, at most the first 0x20000 bytes of the portion are enciphered, the lead
    // included. The first read must therefore bring that whole chunk, or the whole portion if it
    // is shorter.
    const int64_t span = (p->streaming ? n : std::min(n, kChunk)) - h;
    const int64_t blocks = std::max<int64_t>(span, 0) / UGC_CIPHER_BLOCK;
    const int64_t w = blocks * UGC_CIPHER_BLOCK;
    // The cipher reports its result in bits, hence the comparison with w * 8.
    if (w > 0 && ugc_cipher_run(p->cipher, data + h, w, data + h) != w * 8) return -1;
    const int64_t rest = n - h - w;
    if (p->streaming && rest > 0) {
        // A partial block cannot be deciphered yet, so it is kept in the tail and the next read
        // puts it in front of its new bytes.
        if (!ends) {
            std::memcpy(p->tail, data + h + w, static_cast<size_t>(rest));
            p->tailCount = static_cast<int>(rest);
            n -= rest;
        } else if (plain) {
            // At the end of the portion no further bytes can complete the block. The writer
            // scrambled such a remainder in a plain portion and left it as it was in a compressed
            // one.
            ugc_scramble_buffer(static_cast<int>(n), static_cast<int>(h + w), data);
        }
    }
    // Without streaming one call covers the enciphered chunk, so switching the cipher off makes
    // later reads pass straight through.
    if (ends || !p->streaming) {
        p->encipher = 0;
        p->pending = 0;
    }
    return n;
}

// Reads the next coded bytes of a compressed portion into the work buffer and deciphers them:
// false on a read or cipher failure.
bool fillCoded(ugc_file* f, ugc_portion_state* p) {
    const int64_t t = p->tailCount;
    const int64_t cap = std::min<int64_t>(p->refillCap, p->workSize - UGC_CIPHER_BLOCK);
    // Counts the carried tail against the cap but still asks for at least one new byte while the
    // portion has bytes left, so the reading advances.
    const int64_t want = std::min(p->codedLeft, std::max<int64_t>(cap - t, 1));
    if (!growWork(f, p, t + want)) return false;
    std::memcpy(p->work, p->tail, static_cast<size_t>(t));
    p->tailCount = 0;
    const int64_t got = want > 0 ? ugc_read_raw(f, p->work + t, want) : 0;
    if (got < 0) return false;
    p->codedLeft = got == 0 ? 0 : p->codedLeft - got; // a file shorter than its row ends the portion
    // Reaching the end releases the carried bytes as usable data instead of holding them back
    // again.
    const int64_t n = decipherRead(p, p->work, t + got, p->codedLeft == 0, false);
    if (n < 0) return false;
    p->codedPos = 0;
    p->codedEnd = n;
    return true;
}

// For a compressed portion this mixes coded and decoded counts, so it tells whether more may come,
// not how many bytes. The extra 1 stands for a stream not yet closed: with everything else used up
// the result is 1, and the caller reads again to get the closing bytes.
int64_t readsLeft(const ugc_portion_state* p) {
    int64_t left = p->codedLeft + p->tailCount;
    if (p->compress)
        left += (p->codedEnd - p->codedPos) + (p->outEnd - p->outPos) + (p->streamClosed ? 0 : 1);
    return left;
}

// Decoded bytes of a compressed portion into out (room bytes): the count, or -1.
int64_t readCompressed(ugc_file* f, ugc_portion_state* p, unsigned char* out, int64_t room) {
    int64_t produced = 0;
    while (produced < room) {
        // The sources are tried in order: decoded bytes left from the last step, coded bytes in
        // the work buffer, a refill from the file, and finally the closing of the stream. Decoded
        // bytes that do not fit in out stay in p->out for the next call.
        if (p->outPos < p->outEnd) {
            const int64_t n = std::min(room - produced, p->outEnd - p->outPos);
            std::memcpy(out + produced, p->out + p->outPos, static_cast<size_t>(n));
            p->outPos += n;
            produced += n;
            continue;
        }
        int64_t m = 0;
        if (p->codedPos < p->codedEnd) {
            // Small steps bound the decoded output held at once; growDecoded refuses to enlarge it
            // past 64 MiB for one step.
            const int64_t step = std::min(kDecodeStep, p->codedEnd - p->codedPos);
            m = uncompress_buffer(p->work + p->codedPos, step, &p->out, &p->unlzw, p->table, &p->area,
                                  lzw_mem_size, growDecoded, nullptr);
            p->codedPos += step;
        } else if (p->codedLeft > 0 || p->tailCount > 0) {
            if (!fillCoded(f, p)) return -1;
            continue;
        } else if (!p->streamClosed) {
            // Marked before the call, so a stream is closed once even if closing fails.
            p->streamClosed = 1;
            m = uncompress_close(&p->out, &p->unlzw, p->table, &p->area, lzw_mem_size, growDecoded, nullptr);
        } else {
            break;
        }
        if (m < 0) {
            dbg_err_crash("ugc_read_buffer_low", "bad compressed data");
            return -1;
        }
        // A step may decode to nothing; the area is then empty and the loop moves on to the next
        // source.
        p->outPos = 0;
        p->outEnd = m;
    }
    return produced;
}

// Raw coded bytes of a plain portion after the kept ones, deciphered and unscrambled: the count, or -1.
int64_t readPlain(ugc_file* f, ugc_portion_state* p, unsigned char* out, int64_t room) {
    const int64_t t = p->tailCount;
    std::memcpy(out, p->tail, static_cast<size_t>(t));
    p->tailCount = 0;
    // The tail already occupies part of the room and is subtracted from the amount to read. With
    // 300000 coded bytes left, a cap of 131072, room 4096 and 5 carried bytes, 4091 are read to
    // make 4096 in all.
    int64_t want = p->codedLeft < p->refillCap ? std::min(p->codedLeft, room) : std::min(p->refillCap, room);
    want = std::clamp<int64_t>(want - t, 0, p->codedLeft);
    const int64_t got = want > 0 ? ugc_read_raw(f, out + t, want) : 0;
    if (got < 0) return -1;
    p->codedLeft = got == 0 && want > 0 ? 0 : p->codedLeft - got;
    // Must be noted before decipherRead, which clears the lead flag.
    const bool leadBefore = p->lead != 0 && p->encipher;
    const int64_t n = decipherRead(p, out, t + got, p->codedLeft == 0, true);
    if (n < 0) return -1;
    // Unscrambling comes after deciphering because the writer scrambles first and enciphers
    // second. With streaming only the last partial block is scrambled, and decipherRead has
    // already dealt with it.
    if (!p->streaming)
        ugc_scramble_buffer(static_cast<int>(n),
                            leadBefore ? static_cast<int>(std::min<int64_t>(kLead, n)) : 0, out);
    return n;
}

// --- notification keys --------------------------------------------------------------------------

int applicationKey(const char* name, std::once_flag& once, int& key) {
    // Registers the name on the first call only; later calls return the stored key. Each caller
    // needs its own flag and key.
    std::call_once(once, [&] { key = orv_notification_add_application(name); });
    return key;
}

} // namespace

// The offset and the sums advance only after both the write and the flush succeed. The sums cover
// the bytes as they go to the file, after coding. An empty write counts as success.
int ugc_write_through(ugc_file* f, const unsigned char* bytes, int64_t n) {
    if (n <= 0) return 0;
    const ugc_record_io& io = ugc_rio();
    int status = io.write_file(f->record, static_cast<int>(n), bytes);
    if (status == 0) status = io.flush_file(f->record);
    if (status == 0) {
        f->offset += n;
        ugc_portion_sums(f, bytes, n);
    }
    return status;
}

// Puts the kept bytes first and new decoded bytes after them, and returns the total of both, or
// -1. ugc_portion_begin_read must have prepared the state. A limit of 0 means that nothing more
// will come.
int64_t ugc_portion_read(ugc_file* f, unsigned char** buffer, int64_t* capacity, int64_t* size,
                         const unsigned char* keep, int64_t keepCount, int64_t* limit) {
    ugc_portion_state* p = f->portion;
    if (keepCount < 0 || !keep) keepCount = 0;
    // The carried tail plus one block is the least room used, even if the caller's size is
    // smaller, because readPlain copies the tail into the output without checking the room.
    int64_t room = std::max<int64_t>(*size - keepCount, p->tailCount + UGC_CIPHER_BLOCK);
    if (!ugc_grow_block(buffer, capacity, keepCount + room, f->pool)) return -1;
    if (*size < keepCount + room) *size = keepCount + room;
    if (keepCount > 0 && keep && keep != *buffer) std::memmove(*buffer, keep, static_cast<size_t>(keepCount));
    const int64_t n = p->compress ? readCompressed(f, p, *buffer + keepCount, room)
                                  : readPlain(f, p, *buffer + keepCount, room);
    if (n < 0) {
        *limit = 0;
        return -1;
    }
    (*buffer)[keepCount + n] = 0;
    *limit = readsLeft(p);
    return keepCount + n;
}

int ugc_portion_begin_read(ugc_file* f, int64_t codedBytes, int format, const uint32_t* key, int keyBits) {
    const int coding = format & 7;
    // Sets general defaults, compression included, so the values taken from the format must be
    // assigned after it.
    ugc_portion_state_init(f, 1);
    ugc_portion_state* p = f->portion;
    if (!p || !p->work) return UGC_FAILURE;
    // Drops streams left by an earlier portion before the positions are reset.
    endStreams(f);
    p->compress = coding == UGC_FORMAT_COMPRESSED || coding == UGC_FORMAT_BOTH;
    p->streaming = (format & UGC_FORMAT_STREAM) != 0;
    p->codedLeft = std::max<int64_t>(codedBytes, 0);
    p->codedPos = p->codedEnd = 0;
    p->outPos = p->outEnd = 0;
    p->streamClosed = 0;
    p->leadSeen = 0;
    // A cap set earlier through ugc_set_refill_cap is kept; zero selects the default chunk.
    if (p->refillCap <= 0) p->refillCap = kChunk;
    const bool enciphered = coding == UGC_FORMAT_ENCIPHERED || coding == UGC_FORMAT_BOTH;
    if (ugc_cipher_setup(f, enciphered ? keyBits : 0, enciphered ? key : nullptr, 0) != 0) return UGC_FAILURE;
    // Streaming has meaning only with a working cipher, so this has to follow ugc_cipher_setup,
    // which decides p->encipher.
    p->streaming = p->streaming && p->encipher;
    f->codingOn = 1;
    f->readLimit = readsLeft(p);
    return 0;
}

extern "C" {

// Resets the per-portion marks but leaves the encipher and streaming flags to the caller. The
// decoding table is allocated for reading only and is reused by later portions.
void ugc_portion_state_init(ugc_file* context, int for_reading) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    ugc_portion_state* p = stateOf(f);
    p->compress = 1;
    p->firstFlush = 1;
    p->lead = 1;
    p->tailCount = 0;
    p->pending = 0;
    if (for_reading && !p->table)
        p->table = static_cast<uint32_t*>(
            memmgr_getmem_set(f->pool, sizeof(uint32_t) * static_cast<size_t>(LZW_TABLE_ENTRIES)));
}

// Switches enciphering off, so ugc_cipher_setup must come after this call when the portion is to
// be enciphered.
void ugc_start_coded_portion(ugc_file* context, int compress) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    ugc_portion_state_init(f, 0);
    ugc_portion_state* p = f->portion;
    p->bound = 2;
    p->compress = compress ? 1 : 0;
    p->encipher = 0;
    p->streaming = 0;
    f->codingOn = 1;
    ugc_key_table_init(f);
}

int ugc_cipher_setup(ugc_file* context, int key_bits, const uint32_t* key_words, int for_writing) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    ugc_portion_state* p = stateOf(f);
    p->pending = 0;
    // A null key is a valid request for no enciphering: the old key is cleared and 0 is returned.
    if (!key_words) {
        p->encipher = 0;
        ugc_cipher_clear(p->cipher);
        return 0;
    }
    if (ugc_cipher_set_key(p->cipher, key_bits, key_words, for_writing) != 0) {
        p->encipher = 0;
        return UGC_FAILURE;
    }
    p->encipher = 1;
    return 0;
}

void ugc_decode_tag_control(ugc_file* context, int control, ugc_tag_options* o) {
    if (!o) return;
    *o = ugc_tag_options{};
    // An invalid context counts as version 0, which is below 1062 and so rules out enciphering.
    ugc_file* f = ugc_valid(context);
    const int version = f ? f->version : 0;
    const bool hook = f && f->modHook;
    o->encipher = kFirstSwitch && (control & UGC_TAG_ENCIPHER) && version >= kCipherVersion ? 1 : 0;
    o->streaming = o->encipher && (control & UGC_TAG_STREAM);
    // The request to compress wins over the request not to, then the hook decides, and last the
    // host's default. Of the defaults, 1 compresses and 2 compresses only what is also enciphered.
    if ((control & UGC_TAG_COMPRESS) && kCompressionPermitted) {
        o->compress = 1;
    } else if (control & UGC_TAG_NO_COMPRESS) {
        o->compress = 0;
    } else if (hook && kCompressionPermitted) {
        o->compress = 1;
    } else {
        const int d = ugc_rio().get_write_option_default();
        o->compress = d == 1 || (d == 2 && o->encipher);
    }
    if ((control & UGC_TAG_NO_END_LINE) || hook)
        o->binary = 0;
    else if ((control & UGC_TAG_TEXT_IF_PLAIN) && !o->compress)
        o->binary = 0;
    else
        o->binary = (control & UGC_TAG_BINARY) != 0 ? 1 : int{kSecondSwitch};
    o->no_end_line = (control & UGC_TAG_NO_END_LINE) != 0;
    // When both flags are set, the secondary one wins.
    o->external = (control & UGC_TAG_SECONDARY) ? 2 : (control & UGC_TAG_EXTERNAL) ? 1 : 0;
    // The coding goes into the low three bits, which ugc_portion_begin_read takes out again with
    // format & 7; the options are added as separate flags.
    int format = o->compress && o->encipher ? UGC_FORMAT_BOTH
                 : o->encipher              ? UGC_FORMAT_ENCIPHERED
                 : o->compress              ? UGC_FORMAT_COMPRESSED
                                            : UGC_FORMAT_PLAIN;
    if (o->streaming) format |= UGC_FORMAT_STREAM;
    if (o->binary) format |= UGC_FORMAT_BINARY;
    if (o->no_end_line) format |= UGC_FORMAT_NO_END_LINE;
    if (o->external == 2) format |= UGC_FORMAT_SECONDARY;
    if (o->external == 1) format |= UGC_FORMAT_EXTERNAL;
    o->format = format;
}

// Takes the buffered bytes through compression or scrambling, gathers a chunk for the cipher if
// there is one, and writes the result. UGC_POSTPONED means that nothing was written and the caller
// must keep the bytes in the buffer and flush again later with more. The final flush closes the
// compressor and sends out whatever was held back.
int ugc_flush_portion(ugc_file* context, int final_flush) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    const int64_t n = f->buf ? ugc_buffer_position(f) : 0;
    if (!f->codingOn) return ugc_write_through(f, f->buf, n); // 1
    ugc_portion_state* p = stateOf(f);                        // 2
    if (!p->work) return UGC_FAILURE;
    const bool first = p->firstFlush != 0;
    p->firstFlush = 0;
    const bool binary = (f->flags & UGC_FLAG_BINARY) != 0;
    const bool streaming = (f->flags & UGC_FLAG_STREAM_CIPHER) != 0 && p->encipher;
    const unsigned char* data = f->buf;
    int64_t count = n;
    bool compressed = false;
    if (p->compress) { // 3
        // Compressed output still waiting for the cipher lies at the front of the work block, so
        // new output is added behind it.
        const int64_t at = p->encipher ? p->pending : 0;
        if (!growWork(f, p, at + 256 + 2 * n + UGC_CIPHER_BLOCK)) return UGC_FAILURE;
        unsigned char* start = p->work + at;
        std::memcpy(start, p->tail, static_cast<size_t>(p->tailCount));
        // The carried tail precedes the new output, and output marks where the new bytes begin, so
        // that c measures this flush's compression alone.
        unsigned char* w = start + p->tailCount;
        unsigned char* const output = w;
        if (n > 0) compress_buffer(&w, f->buf, &f->lzw, n, binary ? LZW_MODE_FREQUENCY : LZW_MODE_DEFAULT);
        if (final_flush) lzw_compress_finish(&w, &f->lzw);
        const int64_t c = w - output;
        // Compression is given up when it saves less than a tenth: of 1000 bytes, 901 give up and
        // 900 are kept. Only the first flush may decide this, since afterwards compressed bytes
        // may already be in the file.
        if (first && static_cast<double>(c) > 0.9 * static_cast<double>(n)) {
            p->compress = 0;
            endStreams(f);
            if (!p->encipher) {
                f->codingOn = 0;
                ugc_free_coding_state(f);
                // The state behind p has just been freed, so the function must leave here. The
                // uncompressed bytes are still in f->buf and are written from there.
                return ugc_write_through(f, f->buf, n);
            }
            if (!final_flush && n < kChunk) {
                // The same bytes will come again, so the next flush must count as the first and
                // leave the lead unscrambled. p->compress stays 0, so compression is not tried a
                // second time.
                p->firstFlush = 1;
                return UGC_POSTPONED;
            }
        } else {
            // Keeps the largest expansion seen in the portion, rounded up: 4096 bytes packed into
            // 1000 give 4 + 1 = 5. The test on c avoids a division by zero when the compressor has
            // given nothing yet.
            if (c > 0) p->bound = std::max<int64_t>(p->bound, n / c + 1);
            data = start;
            count = c + p->tailCount; // 5: a carried tail goes out with the new bytes
            p->tailCount = 0;
            compressed = true;
        }
    }
    if (!compressed && !streaming) // 4
        ugc_scramble_buffer(static_cast<int>(n), first ? static_cast<int>(std::min<int64_t>(kLead, n)) : 0,
                            f->buf);
    if (!p->encipher) return ugc_write_through(f, data, count); // 6
    p->pending += count;                                        // 7
    // Compressed output below 0x20000 bytes stays in the work block, and the next flush adds to it
    // at p->pending.
    if (p->pending < kChunk && !final_flush) return 0;
    const int64_t h = p->lead ? std::min<int64_t>(kLead, p->pending) : 0; // the lead never outruns the data
    p->lead = 0;
    if (!ugc_ensure_capacity(f, p->pending)) return UGC_FAILURE;
    // Taken after ugc_ensure_capacity because that call may move f->buf; data, set earlier, must
    // not be used from here on.
    const unsigned char* source = compressed ? p->work : f->buf;
    if (compressed) std::memcpy(f->buf, p->work, static_cast<size_t>(h));
    // Streaming enciphers all pending bytes. Otherwise the cipher stops at the first 0x20000, and
    // everything past its last whole block falls into r.
    const int64_t t = streaming ? p->pending : std::min(p->pending, kChunk);
    const int64_t w = (t - h) / UGC_CIPHER_BLOCK * UGC_CIPHER_BLOCK;
    const int64_t r = p->pending - w - h;
    if (w > 0 && ugc_cipher_run(p->cipher, source + h, w, f->buf + h) != w * 8) return UGC_FAILURE;
    int64_t out = h + w; // 8
    if (r > 0 && !final_flush && streaming) {
        // Less than a block is left over. It is held back unenciphered; in a compressed portion
        // the next flush puts it before its new output.
        std::memcpy(p->tail, source + h + w, static_cast<size_t>(r));
        p->tailCount = static_cast<int>(r);
    } else if (r > 0) {
        if (compressed) std::memmove(f->buf + h + w, p->work + h + w, static_cast<size_t>(r));
        // This last partial block goes out without the cipher, so it is scrambled instead;
        // decipherRead reverses it at the end of a plain portion.
        if (streaming && !compressed)
            ugc_scramble_buffer(static_cast<int>(h + w + r), static_cast<int>(h + w), f->buf);
        out += r;
    }
    p->pending = 0;
    // Without streaming only one chunk is enciphered, so later flushes of the portion are written
    // at step 6.
    if (final_flush || !streaming) p->encipher = 0;
    return ugc_write_through(f, f->buf, out); // 9
}

void ugc_set_refill_cap(ugc_file* context, int64_t cap) {
    ugc_file* f = ugc_valid(context);
    if (f) stateOf(f)->refillCap = std::max<int64_t>(cap, 0);
}

int ugc_get_expansion_bound(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f && f->portion ? f->portion->bound : 0;
}

int ugc_portion_coding_on(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f && f->codingOn ? 1 : 0;
}

// Clears the switch only; the state and its buffers remain until ugc_free_coding_state.
void ugc_portion_coding_off(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (f) f->codingOn = 0;
}

void ugc_free_coding_state(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->portion) return;
    // Comes first because closing the streams still needs the table and the area freed below.
    endStreams(f);
    ugc_portion_state* p = f->portion;
    ugc_cipher_free(p->cipher);
    if (p->work) {
        explicit_bzero(p->work, static_cast<size_t>(p->workSize));
        memmgr_freemem(p->work);
    }
    if (p->out) memmgr_freemem(p->out);
    if (p->table) memmgr_freemem(p->table);
    if (p->area) lzw_pool_give(&p->area);
    // The tail can hold bytes that were not yet enciphered, so it is wiped before the state is
    // deleted.
    explicit_bzero(p->tail, sizeof p->tail);
    delete p;
    f->portion = nullptr;
    f->codingOn = 0;
}

int ugc_get_cur_portion(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f && f->toc ? f->toc->portionState : 0;
}

// The low two bits of a state are its phase and the others include the direction. A regular run
// goes from 0 through phases 1, 2 and 3 in one direction and back to 0; phase 2 may repeat or be
// skipped. The first call with a tag stores its name, later tags must match it, and state 0 clears
// it.
void ugc_set_cur_portion(ugc_file* context, int new_state, const wchar_t* tag_name) {
    static const char* const kName = "ugc_set_cur_portion";
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    if (!f->toc) ugc_init_toc_struct(f);
    if (!f->toc) return;
    char16_t name[UGC_TOC_NAME] = {};
    if (tag_name)
        ugc_wide_to_u16(tag_name, std::min<size_t>(std::wcslen(tag_name), kMaxPortionName), name,
                        kMaxPortionName + 1);
    // Names are compared after being cut to 34 characters, so longer ones that differ only beyond
    // that count as equal. The check comes before the clearing, so a reset with the wrong tag is
    // reported too.
    if (tag_name && f->portionName[0] && std::u16string_view(name) != std::u16string_view(f->portionName))
        dbg_err_crash(kName, "tag mismatch");
    if (new_state == 0)
        std::memset(f->portionName, 0, sizeof f->portionName);
    else if (!f->portionName[0] && tag_name)
        std::memcpy(f->portionName, name, sizeof name);
    const int old = f->toc->portionState;
    const int oldPhase = old & 3, newPhase = new_state & 3;
    const char* complaint = nullptr;
    if (new_state != 0 && !(new_state & (UGC_PORTION_READING | UGC_PORTION_WRITING)))
        complaint = "invalid state";
    else if ((old & UGC_PORTION_READING) && (new_state & UGC_PORTION_WRITING))
        complaint = "writing while reading";
    else if ((old & UGC_PORTION_WRITING) && (new_state & UGC_PORTION_READING))
        complaint = "reading while writing";
    else if (old == 0 && (newPhase == 2 || newPhase == 3))
        complaint = "can't start in the middle";
    else if (old != 0 && (oldPhase == 0 || oldPhase == 3) && new_state != 0)
        complaint = "supposed to be finishing";
    else if ((oldPhase == 1 || oldPhase == 2) && new_state == 0)
        dbg_info_message(kName, "reset encountered");
    else if ((oldPhase == 1 || oldPhase == 2) && (newPhase == 0 || newPhase == 1))
        complaint = "supposed to be working";
    // A complaint does not keep the old state: if the report returns, the new one is stored all
    // the same.
    if (complaint) dbg_err_crash(kName, "%s", complaint);
    f->toc->portionState = new_state;
}

int ugc_strongbox_key(void) {
    static std::once_flag once;
    static int key = -1;
    return applicationKey("strongbox", once, key);
}

int ugc_ops_key(void) {
    static std::once_flag once;
    static int key = -1;
    return applicationKey("ugc_ops", once, key);
}

int ugc_strongbox_notify(ugc_file* context, int event) {
    const int key = ugc_strongbox_key();
    if (key < 0) return 0;
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, event, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* user = nullptr;
    int any = 0;
    while (orv_notifications_get_next(key, event, &pos, &fn, &seq, &user)) {
        auto hook = reinterpret_cast<ugc_strongbox_fn>(fn);
        // All hooks are called even after one has answered nonzero; the result only tells whether
        // one did.
        if (hook(seq, user, context, event) != 0) any = 1;
    }
    return any;
}

int ugc_ops_notify(ugc_file* context, const wchar_t* tag_name, int* value) {
    const int key = ugc_ops_key();
    if (key < 0) return 0;
    constexpr int kEvent = 1;
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, kEvent, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* user = nullptr;
    int result = 0;
    while (orv_notifications_get_next(key, kEvent, &pos, &fn, &seq, &user)) {
        // Hooks work on a local copy, so they get a valid pointer even when value is null. With a
        // value, each hook sees what the one before it left: if the first turns 3 into 5 and
        // returns 0, the second receives 5. The first nonzero result ends the loop and is
        // returned.
        int v = value ? *value : 0;
        result = reinterpret_cast<ugc_ops_fn>(fn)(seq, user, kEvent, context, tag_name, &v);
        if (value) *value = v;
        if (result != 0) break;
    }
    return result;
}

const char* ugc_get_error_text(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    // The text lies inside the file context, so the pointer lasts no longer than the context and a
    // later error overwrites what it shows.
    return f ? f->errorText : "";
}

} // extern "C"
