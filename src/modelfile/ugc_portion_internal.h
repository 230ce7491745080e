/// \file
/// The portion coding state of a context, and the decoding step of a refill.
#pragma once

#include "vbase/modelfile/ugc_cipher.h"
#include "vbase/modelfile/ugc_portion.h"

#include <cstdint>

struct unlzw_state;

/// Portion coding of one context, for the portion being written or read.
struct ugc_portion_state {
    // Writing and reading.
    unsigned char* work = nullptr; ///< coded bytes (writer: compressed output; reader: coded input)
    int64_t workSize = 0;
    int compress = 0;
    int64_t refillCap = 0;
    int bound = 0;
    ugc_cipher* cipher = nullptr;
    int encipher = 0;
    int streaming = 0;
    int64_t pending = 0; ///< coded bytes in the work buffer waiting for encipherment
    int firstFlush = 0;
    int lead = 0;
    unsigned char tail[UGC_CIPHER_BLOCK] = {};
    int tailCount = 0;

    // Reading only.
    unlzw_state* unlzw = nullptr;
    uint32_t* table = nullptr;     ///< the decompressor's code table
    unsigned char* area = nullptr; ///< the decompressor's string area
    int64_t codedLeft = 0;         ///< coded bytes of the portion not yet read from the file
    int64_t codedPos = 0;          ///< deciphered compressed bytes work[codedPos, codedEnd) not yet decoded
    int64_t codedEnd = 0;
    unsigned char* out = nullptr; ///< decoded bytes out[outPos, outEnd) not yet delivered
    int64_t outPos = 0;
    int64_t outEnd = 0;
    int streamClosed = 0;
    int leadSeen = 0;
};

/// The decoding step of a refill with portion coding on: kept bytes first, then decoded bytes of
/// the portion up to size; the bytes now in the buffer, or -1. limit becomes 0 once the portion has
/// nothing left, and stays above 0 before.
int64_t ugc_portion_read(ugc_file* f, unsigned char** buffer, int64_t* capacity, int64_t* size,
                         const unsigned char* keep, int64_t keepCount, int64_t* limit);

/// Prepares the coding state to read a portion of coded bytes with a format word, deciphering with
/// the key (null for none; 4 words for 128 bits, 8 for 256): 0, or 100.
int ugc_portion_begin_read(ugc_file* f, int64_t codedBytes, int format, const uint32_t* key, int keyBits);

/// Writes bytes through the record as one flush of the current portion: the write's status; on
/// success the file offset and the running sums move on.
int ugc_write_through(ugc_file* f, const unsigned char* bytes, int64_t n);

/// The process-wide mark that a flush of some context failed.
int ugc_flush_failure_mark();
