/// \file
/// The block cipher of model-file portions (Twofish in ECB mode on whole 16-byte blocks), the
/// one-byte scramble of plain portion data, and the two running sums over the bytes of a portion.
///
/// A key is given as its 32-bit words; the cipher's key bytes are those words in little-endian
/// order, so the same key words give the same cipher on every machine. A cipher runs in the
/// direction it was keyed for: enciphering for writing, deciphering for reading. Its results are the
/// number of bits processed; a length that is not a whole number of blocks is refused (-1) and
/// nothing is touched. The key schedule is wiped when the cipher is cleared or freed.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct ugc_file;
struct ugc_cipher;
#else
typedef struct ugc_file ugc_file;
typedef struct ugc_cipher ugc_cipher;
#endif

/// Bytes of one cipher block.
#define UGC_CIPHER_BLOCK 16

VB_BEGIN_C

/// A new cipher without a key; null without memory.
VB_API ugc_cipher* ugc_cipher_new(void);
/// Wipes and frees a cipher (null is ignored).
VB_API void ugc_cipher_free(ugc_cipher* cipher);
/// Keys the cipher with key_bits (128, 192 or 256) bits given as key_bits / 32 words, for
/// enciphering (for_writing non-zero) or deciphering: 0, or -1 for another size or a null key (the
/// cipher is then without a key).
VB_API int ugc_cipher_set_key(ugc_cipher* cipher, int key_bits, const uint32_t* key_words, int for_writing);
/// Wipes the key: the cipher is without a key again.
VB_API void ugc_cipher_clear(ugc_cipher* cipher);
/// 1 when the cipher has a key.
VB_API int ugc_cipher_has_key(const ugc_cipher* cipher);
/// Runs n bytes (a whole number of blocks) from in to out, which may be the same: the bits
/// processed (8 * n), or -1 for a cipher without a key, a negative length or one that is not a
/// whole number of blocks.
VB_API int64_t ugc_cipher_run(const ugc_cipher* cipher, const unsigned char* in, int64_t n,
                              unsigned char* out);

/// Exclusive-ors bytes start to end - 1 of the buffer with the format's scramble byte (its own
/// inverse); returns end.
VB_API int ugc_scramble_buffer(int end, int start, unsigned char* buffer);

/// Adds bytes to the context's running sums: s1 = (s1 + b) mod 65,536, then s2 = (s2 + s1) mod 65,536.
VB_API void ugc_portion_sums(ugc_file* context, const unsigned char* bytes, int64_t count);
/// The context's running sums (both 0 for an invalid context).
VB_API void ugc_get_portion_sums(ugc_file* context, int* s1, int* s2);
/// Sets both running sums to 0, as a new portion starts.
VB_API void ugc_reset_portion_sums(ugc_file* context);

VB_END_C
