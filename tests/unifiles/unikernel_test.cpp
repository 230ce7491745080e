// Publishing in-process buffers under kernel paths and reaching them through the "kernel" location.
#include "testlocation.h"
#include "vbase/unifiles/unibuf.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unikernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using unitest::List;

namespace {

// A buffer over a string, as the kernel's client stream buffers are.
class StringBuf : public unibuf {
public:
    explicit StringBuf(std::string d = std::string(100, 'x')) : data(std::move(d)) {}
    // Gives only what is left and still returns true: at position 98 of 100, a request for 3
    // yields 2. SetPos allows positions past the end, so the remainder is taken as 0 there instead
    // of letting the unsigned subtraction wrap.
    bool Read(void* buffer, unsigned size, unsigned& count) override {
        size_t left = pos < data.size() ? data.size() - pos : 0;
        count = static_cast<unsigned>(size < left ? size : left);
        std::memcpy(buffer, data.data() + pos, count);
        pos += count;
        return true;
    }
    // Overwrites in place and grows the string only when the write runs past its end; a gap left
    // by an earlier SetPos is filled with zero bytes.
    bool Write(const void* buffer, unsigned size) override {
        if (data.size() < pos + size) data.resize(pos + size);
        std::memcpy(&data[pos], buffer, size);
        pos += size;
        return true;
    }
    bool GetPos(long& p) override {
        p = static_cast<long>(pos);
        return true;
    }
    // -1 means the end. There is no upper limit, so Read and Write must cope with a position
    // beyond the data.
    bool SetPos(long p) override {
        if (p < -1) return false;
        pos = p == -1 ? data.size() : static_cast<size_t>(p);
        return true;
    }
    std::string data;
    size_t pos = 0;
};

// Returns the published path in narrow characters, or an empty string if registration is refused.
// The extra element in the array leaves room for the terminator. The character-by-character cast
// suits the ASCII names used in these tests.
std::string Register(unifile* f, const wchar_t* name) {
    wchar_t url[kUniKernelPathMax + 1];
    if (!RegisterUnibuf(f, name, url)) return std::string();
    std::string s;
    for (const wchar_t* p = url; *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Rebuilds the path the registry should give: the buffer's address in hexadecimal, the slot in
// decimal, then the name.
std::string Expected(const void* f, unsigned slot, const char* name) {
    char text[600];
    std::snprintf(text, sizeof text, "kernel://%lx/%u/%s",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(f)), slot, name);
    return text;
}

// Keeps the "kernel" location registered for the length of one test. Published buffers are not its
// concern: each test withdraws its own, by path or by destroying the buffer.
class KernelLocation : public ::testing::Test {
protected:
    void SetUp() override { id_ = uni_register_kernel_location(); }
    void TearDown() override { unilocation::Unregister(id_); }
    int id_ = 0;
};

} // namespace

TEST_F(KernelLocation, FreedSlotsAreReusedAndStalePathsFail) {
    StringBuf a, b, c, d;
    std::string pa = Register(&a, L"a"), pb = Register(&b, L"b"), pc = Register(&c, L"c");
    ASSERT_FALSE(pb.empty());
    unsigned base = static_cast<unsigned>(std::stoul(pa.substr(pa.rfind('/', pa.size() - 3) + 1)));
    EXPECT_EQ(pb, Expected(&b, base + 1, "b"));
    UnregisterUnibuf(Wide(pb).c_str());
    EXPECT_EQ(unifile::OpenNew(pb.c_str(), 1), nullptr);
    // Takes the slot b gave up, base + 1, not the one after c. Only the owner part now tells the
    // old path from the new one.
    std::string pd = Register(&d, L"b");
    EXPECT_EQ(pd, Expected(&d, base + 1, "b"));
    // The slot now holds another file under the same name: the old path still fails.
    EXPECT_EQ(unifile::OpenNew(pb.c_str(), 1), nullptr);
    std::unique_ptr<unifile> f(unifile::OpenNew(pd.c_str(), 1));
    EXPECT_NE(f, nullptr);
    // The rest form withdraws as well as the whole path.
    UnregisterUnibuf(Wide(pd.substr(7)).c_str());
    EXPECT_EQ(unifile::OpenNew(pd.c_str(), 1), nullptr);
    for (const std::string& p : {pa, pc})
        UnregisterUnibuf(Wide(p).c_str());
}

TEST_F(KernelLocation, ListingsByOwnerAndSlot) {
    StringBuf a, b;
    std::string p1 = Register(&a, L"one"), p2 = Register(&a, L"two"), p3 = Register(&b, L"three");
    std::string ownerA = p1.substr(9, p1.find('/', 9) - 9);
    std::string slot1 = p1.substr(p1.find('/', 9) + 1, p1.rfind('/') - p1.find('/', 9) - 1);
    std::string slot2 = p2.substr(p2.find('/', 9) + 1, p2.rfind('/') - p2.find('/', 9) - 1);
    std::vector<std::string> root = List("kernel://");
    // The first buffer is published twice but its owner is listed once, so with the second buffer
    // the root has two entries. A buffer left published by another test would upset that count.
    EXPECT_EQ(std::count(root.begin(), root.end(), ownerA + "/"), 1);
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(List("kernel://" + ownerA), (std::vector<std::string>{slot1 + "/", slot2 + "/"}));
    EXPECT_EQ(List("kernel://" + ownerA + "/" + slot2), (std::vector<std::string>{"two"}));
    std::string ownerB = p3.substr(9, p3.find('/', 9) - 9);
    // The slot is in use, but by the other owner, so the pair leads nowhere. A complete buffer
    // path is no directory either.
    EXPECT_EQ(List("kernel://" + ownerB + "/" + slot2), (std::vector<std::string>{"(null)"}));
    EXPECT_EQ(List(p1), (std::vector<std::string>{"(null)"}));
    for (const std::string& p : {p1, p2, p3})
        UnregisterUnibuf(Wide(p).c_str());
}

TEST_F(KernelLocation, ReadsFromStartAndRestoresPosition) {
    StringBuf a(std::string("0123456789") + std::string(90, '.'));
    std::string p = Register(&a, L"buf");
    // A position other than 0 shows two things: the opened file starts at the beginning
    // regardless, and closing it puts the buffer back to 40.
    a.pos = 40;
    std::unique_ptr<unifile> f(unifile::OpenNew(p.c_str(), 1));
    ASSERT_NE(f, nullptr);
    char text[4] = {};
    unsigned n = 0;
    EXPECT_TRUE(f->Read(text, 3, n));
    EXPECT_STREQ(text, "012");
    // Opened for reading: the buffer is not written through it.
    EXPECT_FALSE(f->Write("ab", 2));
    f->Close();
    EXPECT_EQ(a.pos, 40u);
    // Mode 3 lets the write through that mode 1 refused. It also starts at 0, so "012" becomes
    // "ab2".
    std::unique_ptr<unifile> w(unifile::OpenNew(p.c_str(), 3));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Write("ab", 2));
    EXPECT_EQ(a.data.substr(0, 3), "ab2");
    UnregisterUnibuf(Wide(p).c_str());
}

TEST_F(KernelLocation, MalformedAndOverlongPathsAreRefused) {
    StringBuf a;
    std::string p = Register(&a, L"n");
    std::string owner = p.substr(9, p.find('/', 9) - 9);
    std::string slot = p.substr(p.find('/', 9) + 1, p.rfind('/') - p.find('/', 9) - 1);
    // Numbers must be bare digits: a sign, "0x" or a blank is refused. The long slot is a multiple
    // of 2^32 plus the real slot, so cutting it to 32 bits would wrongly hit: with slot 3 it is
    // 42949672963, whose low half is 3. The long owner is 2^64, one more than 64 bits hold. The
    // last path has the right owner and slot but the wrong name.
    const std::string bad[] = {
        "kernel://-" + owner + "/" + slot + "/n",
        "kernel://0x" + owner + "/" + slot + "/n",
        "kernel:// " + owner + "/" + slot + "/n",
        "kernel://" + owner + "/+" + slot + "/n",
        "kernel://" + owner + "/4294967296" + slot + "/n",
        "kernel://1" + std::string(16, '0') + "/" + slot + "/n",
        "kernel://" + owner + "/" + slot + "/m",
    };
    for (const std::string& b : bad)
        EXPECT_EQ(unifile::OpenNew(b.c_str(), 1), nullptr) << b;
    // Slashes are treated more loosely than digits: none before the owner and two before the slot
    // still lead to the buffer.
    std::unique_ptr<unifile> f(unifile::OpenNew(("kernel:" + owner + "//" + slot + "/n").c_str(), 1));
    EXPECT_NE(f, nullptr);
    f.reset();
    UnregisterUnibuf(Wide(p).c_str());

    wchar_t url[kUniKernelPathMax + 1];
    std::wstring longName(480, L'z');
    EXPECT_FALSE(RegisterUnibuf(&a, longName.c_str(), url));
    // A name with "/" is still found: everything after the slot is the name.
    std::string q = Register(&a, L"dir/file");
    EXPECT_NE(std::unique_ptr<unifile>(unifile::OpenNew(q.c_str(), 1)), nullptr);
    UnregisterUnibuf(Wide(q).c_str());
}

TEST_F(KernelLocation, DestroyedBufferIsWithdrawnAndDetached) {
    // On the heap so that it can be destroyed while a file opened on it is still alive.
    auto a = std::make_unique<StringBuf>();
    std::string p = Register(a.get(), L"gone");
    std::unique_ptr<unifile> f(unifile::OpenNew(p.c_str(), 3));
    ASSERT_NE(f, nullptr);
    a.reset();
    char c;
    unsigned n = 0;
    // The open file has to notice that its buffer is gone and fail, not reach into freed memory.
    // Destroying the file afterwards must not touch the buffer either.
    EXPECT_FALSE(f->Read(&c, 1, n));
    f.reset();
    EXPECT_EQ(unifile::OpenNew(p.c_str(), 1), nullptr);
}
