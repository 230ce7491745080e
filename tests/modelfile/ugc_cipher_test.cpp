// The portion cipher against the published Twofish known-answer vectors, against nettle called
// directly and against libgcrypt as a second implementation; the refusal of partial blocks; the
// scramble and the running sums.
#include "vbase/modelfile/ugc_cipher.h"
#include "vbase/modelfile/ugc_file.h"

#include "modelfile/memRecordIO.h"

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <dlfcn.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature and GCC through __SANITIZE_ADDRESS__. The feature test is
// nested because a preprocessor without __has_feature can't parse the call, even behind a
// defined() in the same condition.
#define VB_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VB_TEST_LSAN 1
#endif
#ifdef VB_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte, so "9F58" gives 0x9F, 0x58. An odd last digit is dropped, and
// std::stoi throws on a pair that doesn't start with a hex digit.
Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Writes the high nibble first and in upper case, because the tests compare the text directly with
// the upper-case strings of the vector table: 0x9F gives '9' (9), then 'F' (15).
std::string ToHex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The key words whose little-endian bytes are the key.
std::vector<uint32_t> Words(const Bytes& key) {
    std::vector<uint32_t> w(key.size() / 4);
    // Bytes 01 23 45 67 become the word 0x67452301 on a host of either byte order. Each byte is
    // widened to uint32_t before its shift, since a plain uint8_t would promote to int and a value
    // of 0x80 or more shifted by 24 would not fit.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = uint32_t{key[4 * i]} | uint32_t{key[4 * i + 1]} << 8 | uint32_t{key[4 * i + 2]} << 16 |
               uint32_t{key[4 * i + 3]} << 24;
    return w;
}

// One block in hex text. The length of the key string selects the key size: 32, 48 or 64 digits
// for 128, 192 or 256 bits.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published known-answer vectors of the cipher (its reference tables and nettle's test suite).
const Vector kVectors[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A",
     "D491DB16E7B1C39E86CB086B789F5419"},
    {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
     "019F9809DE1711858FAAC3A3BA20FBC3"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "57FF739D4DC92C1BD7FC01700CC8216F"},
    {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
     "37527BE0052334B89F0CFCCAE87CFA20"},
    {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
     "CFD1D2E5A9BE9CDF501F13B892BD2248"},
};

// Owns one cipher context for a scope, so it is also freed when a failed ASSERT leaves the test
// early. It starts without a key.
struct Cipher {
    Cipher() : c(ugc_cipher_new()) {}
    ~Cipher() { ugc_cipher_free(c); }
    ugc_cipher* c;
};

TEST(CipherTest, KnownAnswers) {
    for (const Vector& v : kVectors) {
        const Bytes key = FromHex(v.key), plain = FromHex(v.plain);
        const std::vector<uint32_t> words = Words(key);
        Cipher enc, dec;
        // The key size is passed in bits, and the last argument fixes the direction, 1 to encipher
        // and 0 to decipher, hence two contexts for a round trip.
        ASSERT_EQ(ugc_cipher_set_key(enc.c, static_cast<int>(key.size() * 8), words.data(), 1), 0);
        ASSERT_EQ(ugc_cipher_set_key(dec.c, static_cast<int>(key.size() * 8), words.data(), 0), 0);
        uint8_t out[16], back[16];
        // The length goes in as bytes but success is reported in bits: 16 bytes return 128.
        ASSERT_EQ(ugc_cipher_run(enc.c, plain.data(), 16, out), 128);
        EXPECT_EQ(ToHex(out, 16), v.cipher) << v.key;
        ASSERT_EQ(ugc_cipher_run(dec.c, out, 16, back), 128);
        EXPECT_EQ(ToHex(back, 16), v.plain);
    }
}

// Blocks that libgcrypt keeps for the life of the process are not leaks of the test.
struct LeakCheckOff {
#ifdef VB_TEST_LSAN
    LeakCheckOff() {
        __lsan_disable();
    }
    ~LeakCheckOff() {
        __lsan_enable();
    }
#else
    // A user-written destructor, even an empty one, makes the type non-trivial, so a guard that is
    // only declared isn't reported as an unused variable.
    ~LeakCheckOff() {}
#endif
};

// libgcrypt, loaded at run time, as a second implementation.
class Gcrypt {
public:
    // If the library or one of its symbols can't be found, the pointers concerned stay null; ok()
    // has to be checked before Encrypt, which calls through them unconditionally.
    Gcrypt() {
        LeakCheckOff off;
        lib_ = dlopen("libgcrypt.so.20", RTLD_NOW | RTLD_LOCAL);
        if (!lib_) return;
        check_ = reinterpret_cast<decltype(check_)>(dlsym(lib_, "gcry_check_version"));
        open_ = reinterpret_cast<decltype(open_)>(dlsym(lib_, "gcry_cipher_open"));
        setkey_ = reinterpret_cast<decltype(setkey_)>(dlsym(lib_, "gcry_cipher_setkey"));
        encrypt_ = reinterpret_cast<decltype(encrypt_)>(dlsym(lib_, "gcry_cipher_encrypt"));
        close_ = reinterpret_cast<decltype(close_)>(dlsym(lib_, "gcry_cipher_close"));
        // libgcrypt requires this call before its other functions, as it initialises the library;
        // null asks for no particular version.
        if (check_) check_(nullptr);
    }
    // The library stays loaded: it keeps state for the process.
    ~Gcrypt() = default;
    bool ok() const { return lib_ && check_ && open_ && setkey_ && encrypt_ && close_; }
    /// Enciphers n bytes with the key in ECB mode; false on any failure (the error of a partial block).
    bool Encrypt(const Bytes& key, const uint8_t* in, size_t n, uint8_t* out) {
        LeakCheckOff off;
        gcry_cipher_hd_t h = nullptr;
        // libgcrypt has separate identifiers for the two key sizes, and GCRY_CIPHER_TWOFISH
        // accepts only 256 bits. A 24-byte key therefore fails in setkey_.
        const int algo = key.size() == 16 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
        if (open_(&h, algo, GCRY_CIPHER_MODE_ECB, 0) != 0) return false;
        // libgcrypt takes the output and its size before the input. A failed setkey_ skips the
        // encryption, and the handle is closed either way.
        const bool ok = setkey_(h, key.data(), key.size()) == 0 && encrypt_(h, out, n, in, n) == 0;
        close_(h);
        return ok;
    }

private:
    void* lib_ = nullptr;
    const char* (*check_)(const char*) = nullptr;
    gcry_error_t (*open_)(gcry_cipher_hd_t*, int, int, unsigned int) = nullptr;
    gcry_error_t (*setkey_)(gcry_cipher_hd_t, const void*, size_t) = nullptr;
    gcry_error_t (*encrypt_)(gcry_cipher_hd_t, void*, size_t, const void*, size_t) = nullptr;
    void (*close_)(gcry_cipher_hd_t) = nullptr;
};

TEST(CipherTest, SameAsNettleAndLibgcryptOnRandomData) {
    Gcrypt gcrypt;
    ASSERT_TRUE(gcrypt.ok()) << "libgcrypt20 is installed by scripts/deps";
    // The fixed seed yields the same keys and data on each run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    for (int keyBytes : {16, 32}) {
        for (int round = 0; round < 8; ++round) {
            // The data is whole blocks, from 1 in round 0 up to 1 + 7 * 37 = 260 in round 7, which
            // is 4160 bytes.
            Bytes key(static_cast<size_t>(keyBytes)), data(16 * static_cast<size_t>(1 + round * 37));
            for (uint8_t& b : key)
                b = static_cast<uint8_t>(rng());
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(rng());
            const std::vector<uint32_t> words = Words(key);
            Cipher enc;
            ASSERT_EQ(ugc_cipher_set_key(enc.c, keyBytes * 8, words.data(), 1), 0);
            Bytes ours(data.size()), nettle(data.size()), theirs(data.size());
            ASSERT_EQ(ugc_cipher_run(enc.c, data.data(), static_cast<int64_t>(data.size()), ours.data()),
                      static_cast<int64_t>(data.size() * 8));
            twofish_ctx ctx;
            twofish_set_key(&ctx, key.size(), key.data());
            // nettle takes the destination before the source, the reverse of ugc_cipher_run.
            twofish_encrypt(&ctx, data.size(), nettle.data(), data.data());
            ASSERT_TRUE(gcrypt.Encrypt(key, data.data(), data.size(), theirs.data()));
            EXPECT_EQ(ours, nettle);
            EXPECT_EQ(ours, theirs);
            // In place, and back.
            Bytes inPlace = data;
            // The context has already enciphered the same data once, so equality with the first
            // result also shows that nothing carries over between calls.
            ugc_cipher_run(enc.c, inPlace.data(), static_cast<int64_t>(inPlace.size()), inPlace.data());
            EXPECT_EQ(inPlace, ours);
            Cipher dec;
            ugc_cipher_set_key(dec.c, keyBytes * 8, words.data(), 0);
            ugc_cipher_run(dec.c, inPlace.data(), static_cast<int64_t>(inPlace.size()), inPlace.data());
            EXPECT_EQ(inPlace, data);
        }
    }
}

TEST(CipherTest, RefusesWhatItCannotDo) {
    Cipher c;
    uint8_t buf[48] = {};
    EXPECT_EQ(ugc_cipher_run(c.c, buf, 16, buf), -1); // no key yet
    const uint32_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A 64-bit key is refused, and the context must still report no key afterwards.
    EXPECT_EQ(ugc_cipher_set_key(c.c, 64, key, 1), -1);
    EXPECT_EQ(ugc_cipher_has_key(c.c), 0);
    ASSERT_EQ(ugc_cipher_set_key(c.c, 256, key, 1), 0);
    EXPECT_EQ(ugc_cipher_has_key(c.c), 1);
    const uint8_t before[48] = {};
    // The lengths fall on both sides of one block and just past two. -16 is a multiple of the
    // block size, so a remainder test alone would let it through.
    for (int64_t n : {1, 15, 17, 33, -16}) {
        EXPECT_EQ(ugc_cipher_run(c.c, buf, n, buf), -1) << n;
        EXPECT_EQ(std::memcmp(buf, before, sizeof buf), 0) << n; // nothing touched
    }
    // Zero bytes is a valid request that returns 0 bits, distinct from the -1 of a refusal.
    EXPECT_EQ(ugc_cipher_run(c.c, buf, 0, buf), 0);
    EXPECT_EQ(ugc_cipher_run(c.c, buf, 48, buf), 384);
    // Clearing removes the key but leaves the context allocated, so the destructor still has it to
    // free.
    ugc_cipher_clear(c.c);
    EXPECT_EQ(ugc_cipher_run(c.c, buf, 16, buf), -1);
    EXPECT_EQ(ugc_cipher_run(nullptr, buf, 16, buf), -1);
}

TEST(CipherTest, ScrambleIsItsOwnInverse) {
    unsigned char buf[64];
    // Each byte holds its own index, so the loops below can spot a changed byte without a second
    // buffer.
    for (int i = 0; i < 64; ++i)
        buf[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(ugc_scramble_buffer(64, 4, buf), 64);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buf[i], i); // the lead stays as it is
    int changed = 0;
    for (int i = 4; i < 64; ++i)
        changed += buf[i] != i;
    // All 64 - 4 = 60 bytes after the lead must differ.
    EXPECT_EQ(changed, 60);
    ugc_scramble_buffer(64, 4, buf);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(buf[i], i);
    // A lead as long as the buffer leaves nothing to scramble, yet the length is still returned.
    EXPECT_EQ(ugc_scramble_buffer(3, 3, buf), 3);
}

TEST(CipherTest, RunningSums) {
    memio::Binding io;
    io.put("/m/s.prt", "");
    memio::Context f("/m/s.prt", "wb+");
    // Worked by hand: bytes 1, 2, 3 give s1 = 1, 3, 6 and s2 = 1, 4, 10.
    const unsigned char bytes[] = {1, 2, 3};
    ugc_portion_sums(f, bytes, 3);
    int s1 = 0, s2 = 0;
    ugc_get_portion_sums(f, &s1, &s2);
    EXPECT_EQ(s1, 6);
    EXPECT_EQ(s2, 10);
    // Both wrap at 16 bits.
    const std::string big(1000, '\xFF');
    // The sums accumulate in the context, so without a reset the 6 and 10 from above would be
    // carried into this case.
    ugc_reset_portion_sums(f);
    ugc_portion_sums(f, reinterpret_cast<const unsigned char*>(big.data()), 1000);
    ugc_get_portion_sums(f, &s1, &s2);
    uint32_t e1 = 0, e2 = 0;
    for (int i = 0; i < 1000; ++i) {
        // Expected values are 1000 * 255 = 255000, which wraps to 58392, and 255 * 500500 =
        // 127627500, which wraps to 28908.
        e1 = (e1 + 0xFF) & 0xFFFF;
        e2 = (e2 + e1) & 0xFFFF;
    }
    EXPECT_EQ(s1, static_cast<int>(e1));
    EXPECT_EQ(s2, static_cast<int>(e2));
    // Every flushed byte is summed.
    ugc_reset_portion_sums(f);
    // An empty comment puts out '#' and a newline, 35 and 10, so s1 ends at 45 and s2 at 35 + 45 =
    // 80. The flush must come before the sums are read.
    ugc_comment(f, "");
    ugc_flush_buffer(f);
    ugc_get_portion_sums(f, &s1, &s2);
    EXPECT_EQ(s1, '#' + '\n');
    EXPECT_EQ(s2, '#' + ('#' + '\n'));
}

} // namespace
