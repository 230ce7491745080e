// The portion cipher over nettle's Twofish, the scramble of plain portion data and the running sums.
#include "vbase/modelfile/ugc_cipher.h"

#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_format_constants.h"

#include <nettle/twofish.h>

#include <cstring>
#include <new>
#include <string.h>

// Holds the expanded key schedule and the direction chosen with the key; keyed guards the schedule
// from use before ugc_cipher_set_key has filled it.
struct ugc_cipher {
    twofish_ctx schedule;
    bool keyed = false;
    bool encipher = false;
};

namespace {

// explicit_bzero is used because a plain memset on memory about to be freed may be optimised away,
// leaving key material behind.
void wipe(ugc_cipher* c) {
    explicit_bzero(&c->schedule, sizeof c->schedule);
    c->keyed = false;
    c->encipher = false;
}

} // namespace

extern "C" {

ugc_cipher* ugc_cipher_new(void) {
    auto* c = new (std::nothrow) ugc_cipher;
    if (c) wipe(c);
    return c;
}

void ugc_cipher_free(ugc_cipher* cipher) {
    if (!cipher) return;
    wipe(cipher);
    delete cipher;
}

// The old key is wiped before the arguments are checked, so a rejected call leaves the cipher
// without a key. For example, key_bits of 100 returns -1 and ugc_cipher_has_key then gives 0.
int ugc_cipher_set_key(ugc_cipher* cipher, int key_bits, const uint32_t* key_words, int for_writing) {
    if (!cipher) return -1;
    wipe(cipher);
    if (!key_words || (key_bits != 128 && key_bits != 192 && key_bits != 256)) return -1;
    // The key bytes are the words in little-endian order, whatever the machine's own order.
    uint8_t bytes[32];
    const int words = key_bits / 32;
    for (int i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(key_words[i] >> (8 * b));
    twofish_set_key(&cipher->schedule, static_cast<size_t>(words) * 4, bytes);
    explicit_bzero(bytes, sizeof bytes);
    cipher->keyed = true;
    cipher->encipher = for_writing != 0;
    return 0;
}

void ugc_cipher_clear(ugc_cipher* cipher) {
    if (cipher) wipe(cipher);
}

int ugc_cipher_has_key(const ugc_cipher* cipher) {
    return cipher && cipher->keyed ? 1 : 0;
}

// Returns the processed length in bits, so 32 bytes give 256, and -1 for refused input. No state
// passes from one call to the next, so data can be run in pieces of whole blocks.
int64_t ugc_cipher_run(const ugc_cipher* cipher, const unsigned char* in, int64_t n, unsigned char* out) {
    // Partial blocks never reach the library, which would stop the process on them.
    if (!cipher || !cipher->keyed || n < 0 || n % UGC_CIPHER_BLOCK != 0 || (n > 0 && (!in || !out)))
        return -1;
    if (n == 0) return 0;
    if (cipher->encipher)
        twofish_encrypt(&cipher->schedule, static_cast<size_t>(n), out, in);
    else
        twofish_decrypt(&cipher->schedule, static_cast<size_t>(n), out, in);
    return n * 8;
}

// XOR with a fixed byte is its own inverse, so the same call scrambles and restores. The range is
// start up to but excluding end.
int ugc_scramble_buffer(int end, int start, unsigned char* buffer) {
    if (!buffer || start < 0) return end;
    for (int i = start; i < end; ++i)
        buffer[i] ^= kUgcScrambleByte;
    return end;
}

// Both sums wrap at 65536 and continue from the context, so data may arrive in pieces. From zero,
// bytes 1, 2, 3 give sum1 = 6 and sum2 = 1 + 3 + 6 = 10, which makes sum2 depend on byte order.
void ugc_portion_sums(ugc_file* context, const unsigned char* bytes, int64_t count) {
    ugc_file* f = ugc_valid(context);
    if (!f || !bytes) return;
    uint16_t s1 = f->sum1, s2 = f->sum2;
    for (int64_t i = 0; i < count; ++i) {
        s1 = static_cast<uint16_t>(s1 + bytes[i]);
        s2 = static_cast<uint16_t>(s2 + s1);
    }
    f->sum1 = s1;
    f->sum2 = s2;
}

void ugc_get_portion_sums(ugc_file* context, int* s1, int* s2) {
    ugc_file* f = ugc_valid(context);
    if (s1) *s1 = f ? f->sum1 : 0;
    if (s2) *s2 = f ? f->sum2 : 0;
}

void ugc_reset_portion_sums(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (f) f->sum1 = f->sum2 = 0;
}

} // extern "C"
