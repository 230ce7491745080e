// Monitor files written record by record in a temporary directory and read back as parameters.
#include "vbase/cip/monlib.h"

#include "../support/support.h"
#include "vbase/cip/cipXException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

using iolib::Serializer;

namespace {

/// Appends records to a monitor file with a serializer, as the files' writers do.
class Writer {
public:
    // The writer does not delete the serializer and holds no open file: it keeps only the path, so
    // a reader can have the file open while records are added.
    Writer(Serializer* s, std::string path) : s_(s), path_(std::move(path)) {}

    // The first argument of append() is the record's type number: 0 for a boolean, 1 for an
    // integer, 2 for a real and 3 for a string.
    void boolRecord(const char* name, xbool v) {
        append(0, name, [&](std::streambuf* b) { s_->writeBool(v, b); });
    }
    void intRecord(const char* name, int32_t v) {
        append(1, name, [&](std::streambuf* b) { s_->writeInt(v, b); });
    }
    void realRecord(const char* name, double v) {
        append(2, name, [&](std::streambuf* b) { s_->writeReal(v, b); });
    }
    // The value of a string record is its room, the text and a filler that brings the text up to
    // the room: room 16 with "abc" gets 13 dots. The text must not be longer than the room, since
    // the subtraction is unsigned and would wrap round.
    void stringRecord(const char* name, int32_t room, const char* v) {
        append(3, name, [&](std::streambuf* b) {
            s_->writeInt(room, b);
            s_->writeString(v, b);
            std::string fill(static_cast<size_t>(room) - std::string(v).size(), '.');
            s_->writeBytes(fill.data(), static_cast<int32_t>(fill.size()), b);
        });
    }
    // The stream is closed on return, so the bytes have left its buffer before a test lets its
    // reader look for them. Binary mode keeps the bytes as the serializer made them.
    void raw(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out << bytes;
    }
    /// The bytes of one record, without writing them.
    std::string record(int32_t type, const char* name, const std::function<void(std::streambuf*)>& value) {
        std::stringbuf b;
        // A record is its type number, an integer that is 0 in the records made here, the name and
        // then the value. The tests on positions and cut records depend on this order.
        s_->writeInt(type, &b);
        s_->writeInt(0, &b);
        s_->writeString(name, &b);
        value(&b);
        return b.str();
    }
    // The record is built in memory first and goes to the file in one piece; a test that needs
    // only part of it calls record() and raw() itself.
    void append(int32_t type, const char* name, const std::function<void(std::streambuf*)>& value) {
        raw(record(type, name, value));
    }

private:
    Serializer* s_;
    std::string path_;
};

/// Catches the stream exception of an operation: its error and detail ("" when nothing was raised).
template <class F> std::pair<int, std::string> raised(F f) {
    try {
        f();
    } catch (xthrowable* x) {
        // An exception of another class comes back as -1 with the detail "other", while a run that
        // raised nothing gives -1 with "".
        iolib::XStream* s = iolib::XStream::softcast(x);
        std::pair<int, std::string> r{s ? s->getError() : -1, s ? s->getDetail().CastToCString() : "other"};
        // The error and detail are copied into r before this, because s points into the exception
        // being freed.
        x->xfree();
        return r;
    }
    return {-1, ""};
}

// Each TEST_P below runs once for each serializer of the instantiation, with a directory and an
// empty monitor file of its own.
class MonFile : public ::testing::TestWithParam<Serializer*> {
protected:
    void SetUp() override {
        path = dir.file("params.mon");
        std::ofstream(path, std::ios::binary).close();
        w = std::make_unique<Writer>(GetParam(), path);
    }
    // The File objects get this stream as a plain pointer, so the tests declare the stream first
    // and it is destroyed after the File.
    std::unique_ptr<iolib::FileStream> open() {
        return std::make_unique<iolib::FileStream>(GetParam(), path.c_str(), iolib::ioReadWrite);
    }
    // Looks the name up through getParams(), so records appended since the last call are read
    // first. An unknown name gives null, but a parameter of another class makes the cast raise, as
    // ParamCasts shows for BoolParam.
    template <class P> P* param(monlib::File& f, const char* name) {
        monlib::Param* p = f.getParams()->findParam(name);
        return p ? P::cast(static_cast<xobject*>(p)) : nullptr;
    }

    vbtest::TempDir dir;
    std::string path;
    std::unique_ptr<Writer> w;
};

TEST_P(MonFile, RecordsBecomeParameters) {
    w->boolRecord("on", 1);
    w->intRecord("count", -3);
    w->realRecord("ratio", 0.5);
    w->stringRecord("label", 16, "abc");
    // This record follows the string so that its position and value show whether the filler was
    // skipped correctly.
    w->intRecord("after", 9);
    auto st = open();
    monlib::File f(st.get(), 0, "title");
    EXPECT_TRUE(f.getTitle() == "title");
    EXPECT_EQ(f.getParams()->entryCount(), 5);
    EXPECT_EQ(param<monlib::BoolParam>(f, "on")->getValue(), 1);
    EXPECT_EQ(param<monlib::IntParam>(f, "count")->getValue(), -3);
    EXPECT_EQ(param<monlib::RealParam>(f, "ratio")->getValue(), 0.5);
    auto* label = param<monlib::StringParam>(f, "label");
    EXPECT_TRUE(label->getValue() == "abc");
    EXPECT_EQ(label->getSize(), 16);
    // The next record starts after the whole room of the string.
    int64_t room = GetParam()->sizeInt(16) + 16;
    int64_t next = label->getPosition() + room;
    // The position of an integer parameter is that of its value, which lies behind the two leading
    // integers and the name of its record.
    EXPECT_EQ(param<monlib::IntParam>(f, "after")->getPosition(),
              next + GetParam()->sizeInt(1) * 2 + GetParam()->sizeString("after"));
    EXPECT_EQ(param<monlib::IntParam>(f, "after")->getValue(), 9);
    EXPECT_EQ(f.getParsedEnd(), static_cast<int64_t>(std::filesystem::file_size(path)));
}

TEST_P(MonFile, UpdatesReadOnlyWhatWasAppended) {
    w->intRecord("a", 1);
    auto st = open();
    monlib::File f(st.get());
    monlib::ParamDict* first = f.getParams();
    monlib::Param* a = first->findParam("a");
    EXPECT_EQ(f.getParams(), first); // nothing new: the same dictionary, the same parameter
    EXPECT_EQ(first->findParam("a"), a);

    // The record is written through a separate handle while st stays open; the next getParams()
    // has to notice that the file grew.
    w->intRecord("b", 2);
    EXPECT_EQ(f.getParams()->entryCount(), 2);
    // New records are added to the existing dictionary, so a parameter pointer taken earlier stays
    // valid.
    EXPECT_EQ(f.getParams()->findParam("a"), a);
    auto* b = param<monlib::IntParam>(f, "b");
    EXPECT_EQ(b->getValue(), 2);
    EXPECT_EQ(b->setValue(7), 7);

    // A second reader sees the rewritten value in place.
    auto other = open();
    // This file has its own stream and parses from the start, so it can get 7 only from the disk,
    // not from the parameter object of f.
    monlib::File g(other.get());
    EXPECT_EQ(param<monlib::IntParam>(g, "b")->getValue(), 7);
    EXPECT_EQ(param<monlib::IntParam>(g, "a")->getValue(), 1);
}

TEST_P(MonFile, StringValuesAreRewrittenWithinTheirRoom) {
    w->stringRecord("s", 8, "old");
    w->intRecord("n", 5);
    auto st = open();
    monlib::File f(st.get());
    auto* s = param<monlib::StringParam>(f, "s");
    // Eight characters fill a room of 8 exactly, so the room counts the text alone, without a
    // terminator.
    EXPECT_TRUE(s->setValue("12345678") == "12345678");
    EXPECT_TRUE(s->getValue() == "12345678");
    // A longer text would overwrite the next record: refused, nothing written.
    EXPECT_EQ(raised([&] { s->setValue("123456789"); }),
              std::make_pair(int(iolib::ioImproperFunction), std::string("setValue")));
    EXPECT_TRUE(s->getValue() == "12345678");
    EXPECT_EQ(param<monlib::IntParam>(f, "n")->getValue(), 5);
}

TEST_P(MonFile, LaterRecordOfTheSameNameWins) {
    w->intRecord("x", 1);
    w->realRecord("x", 2.5);
    auto st = open();
    monlib::File f(st.get());
    // The second record replaces the entry along with its class: x is now a real, and a cast to
    // the wrong class through softcast() gives null instead of raising.
    EXPECT_EQ(f.getParams()->entryCount(), 1);
    EXPECT_EQ(param<monlib::RealParam>(f, "x")->getValue(), 2.5);
    EXPECT_EQ(monlib::BoolParam::softcast(static_cast<xobject*>(f.getParams()->findParam("x"))), nullptr);
}

TEST_P(MonFile, CutShortRecordIsReadAgainWhenComplete) {
    w->intRecord("a", 1);
    auto st = open();
    monlib::File f(st.get());
    monlib::ParamDict* params = f.getParams();
    const int64_t whole = f.getParsedEnd();
    std::string rec = w->record(1, "b", [&](std::streambuf* b) { GetParam()->writeInt(2, b); });
    // The last two bytes are held back, as if the writer had been caught in the middle of the
    // record.
    w->raw(rec.substr(0, rec.size() - 2));
    EXPECT_EQ(raised([&] { f.getParams(); }).first, int(iolib::ioStreamState)); // end of input
    EXPECT_EQ(raised([&] { f.getParams(); }).first, int(iolib::ioStreamState)); // read again, same end
    EXPECT_NE(params->findParam("a"), nullptr);
    // The parsed end moves over whole records only. It still stands before "b", so the next update
    // starts that record from its type number and can succeed once the last bytes are there.
    EXPECT_EQ(f.getParsedEnd(), whole);
    w->raw(rec.substr(rec.size() - 2));
    EXPECT_EQ(f.getParams()->entryCount(), 2);
    EXPECT_EQ(param<monlib::IntParam>(f, "b")->getValue(), 2);
}

TEST_P(MonFile, StringRoomPastTheEndWaitsForTheWriter) {
    std::string rec = w->record(3, "s", [&](std::streambuf* b) {
        GetParam()->writeInt(10, b);
        GetParam()->writeString("hi", b);
    });
    // Here the room and the text can be read in full and only the filler is missing: room 10 less
    // the 2 characters of "hi". Unlike a record cut inside its value, this raises nothing; the
    // record is left out and the parsed end stays at 0.
    w->raw(rec); // the filler of 8 bytes is not there yet
    auto st = open();
    monlib::File f(st.get());
    EXPECT_EQ(f.getParams()->entryCount(), 0);
    EXPECT_EQ(f.getParsedEnd(), 0);
    w->raw("........");
    EXPECT_TRUE(param<monlib::StringParam>(f, "s")->getValue() == "hi");
}

// One malformed record: what labels the trace, write appends it to the file, and detail is the
// text the stream exception must carry.
struct BadFileCase {
    const char* what;
    std::function<void(Writer&, Serializer*)> write;
    const char* detail;
};

TEST_P(MonFile, MalformedFilesRaiseAndKeepWhatWasRead) {
    const BadFileCase cases[] = {
        {"unknown type",
         [](Writer& w, Serializer* s) {
             w.append(4, "weird", [&](std::streambuf* b) { s->writeInt(0, b); });
         },
         "Weird parameter type"},
        {"negative room",
         [](Writer& w, Serializer* s) {
             // The value is put together by hand because stringRecord() can only write a room that
             // holds its text.
             w.append(3, "neg", [&](std::streambuf* b) {
                 s->writeInt(-4, b);
                 s->writeString("abc", b);
             });
         },
         "Weird string size"},
        {"room below the text",
         [](Writer& w, Serializer* s) {
             w.append(3, "small", [&](std::streambuf* b) {
                 s->writeInt(2, b);
                 s->writeString("abcdef", b);
             });
         },
         "Weird string size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty file again; the fixture's writer can go on, since it
        // opens the path anew for each record.
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        w->intRecord("good", 1);
        auto st = open();
        monlib::File f(st.get());
        // The good record is parsed before the bad one is appended, so the checks below show what
        // a failed update leaves alone.
        monlib::ParamDict* params = f.getParams();
        const int64_t whole = f.getParsedEnd();
        c.write(*w, GetParam());
        EXPECT_EQ(raised([&] { f.Update(); }),
                  std::make_pair(int(iolib::ioIncompatibleFormat), std::string(c.detail)));
        // The earlier pointer is used because f.getParams() would start again at the unchanged
        // parsed end and meet the bad record once more.
        EXPECT_NE(params->findParam("good"), nullptr);
        EXPECT_EQ(params->entryCount(), 1);
        EXPECT_EQ(f.getParsedEnd(), whole);
    }
}

TEST_P(MonFile, ShrunkFileRaises) {
    w->intRecord("a", 1);
    w->intRecord("b", 2);
    auto st = open();
    monlib::File f(st.get());
    f.Update();
    // Four bytes are less than even the first record, so the file now ends before the parsed end
    // that Update() reached.
    std::filesystem::resize_file(path, 4);
    EXPECT_EQ(raised([&] { f.getParams(); }),
              std::make_pair(int(iolib::ioIncompatibleFormat), std::string("monFile has shrunk!")));
}

INSTANTIATE_TEST_SUITE_P(Serializers, MonFile, ::testing::Values(Serializer::XDR(), Serializer::Binary()),
                         [](const auto& info) { return info.param == Serializer::XDR() ? "XDR" : "Binary"; });

TEST(MonRecords, ParamCasts) {
    vbtest::TempDir dir;
    iolib::StringStream st(Serializer::XDR());
    monlib::File f(&st);
    auto* p = new monlib::IntParam(&f, "n", 0); // owned by the file
    xobject* o = p;
    // A cast to the base class accepts an integer parameter, while the cast to the sibling class
    // below raises a mismatch that names the wanted type.
    EXPECT_EQ(monlib::Param::cast(o), p);
    try {
        monlib::BoolParam::cast(o);
        ADD_FAILURE() << "no mismatch";
    } catch (xthrowable* x) {
        cipXTypeMismatch* m = cipXTypeMismatch::softcast(x);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->getTypeName() == "monlib::BoolParam");
        xrcrelease(x);
    }
    // The parameter lives as long as its file and not by a reference count.
    EXPECT_FALSE(o->isRefCountable());
}

} // namespace

namespace {

// A monitor file of arbitrary bytes: the update raises the stream error or reads what parses, and
// the parsed end never passes the end of the file.
TEST(MonArbitrary, UpdateOfArbitraryBytes) {
    // The fixed seed gives the same files on each run, so a failing round can be repeated.
    std::mt19937 rng(2005);
    vbtest::TempDir dir;
    const std::string path = dir.file("noise.mon");
    for (Serializer* s : {Serializer::XDR(), Serializer::Binary()}) {
        for (int round = 0; round < 100; ++round) {
            // Lengths run from 0 to 95, so empty files occur too.
            std::string bytes(rng() % 96, '\0');
            // About one byte in eight may take any value; the others are 0 to 4, which covers the
            // four known type numbers and the first unknown one.
            for (char& c : bytes)
                c = static_cast<char>(rng() % 8 == 0 ? rng() : rng() % 5); // small numbers are likely
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            iolib::FileStream st(s, path.c_str(), iolib::ioReadWrite);
            monlib::File f(&st);
            auto r = raised([&] { f.Update(); });
            EXPECT_TRUE(r.first == -1 || r.first == iolib::ioStreamState ||
                        r.first == iolib::ioIncompatibleFormat);
            EXPECT_LE(f.getParsedEnd(), static_cast<int64_t>(bytes.size()));
        }
    }
}

} // namespace
