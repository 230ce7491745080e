// The server session on the test's own thread: the requests are written to one end of a socket
// pair before the session runs, and its replies are read back after it ended. A spy location shows
// what each handler hands the driver. (The whole request table against a real directory tree, from
// an independent client, is in tests/host/fileservice_test.cpp.)
#include "vbase/net/bnfsServer.h"

#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Packs the value high byte first, so Int(4096) is the bytes 00 00 10 00. Going through uint32_t
// keeps the shifts well defined for negative codes and offsets.
std::string Int(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
// The length goes in front and no terminator follows: Text("\\f") is 00 00 00 02, a backslash and
// 'f'.
std::string Text(const std::string& s) {
    return Int(int32_t(s.size())) + s;
}
// The shape of a refusal: the letter and then the code as four bytes, so tests can compare a whole
// reply as one string.
std::string No(int32_t code) {
    return "N" + Int(code);
}

// What the spy location and its files were asked.
struct Calls {
    // One entry per call, as "name path value". The tests compare these literally.
    std::vector<std::string> log;
    // The size of each write attempted, including those that failWrite makes fail.
    std::vector<unsigned> writes;
    int closed = 0, deleted = 0;
    bool fail = false;        // every location operation fails
    bool failWrite = false;   // file writes fail
    bool failListing = false; // the listing's reading fails
    std::string content = std::string(10000, 'd');

    // The value is cut to 32 bits so that flags with the top bit set print as 0x90000000 and not
    // as a sign-extended long. With "%#x" a zero prints as plain "0", which is why expected calls
    // end in " 0" and not " 0x0".
    void Note(const char* what, const char* path, long value) {
        char v[32];
        std::snprintf(v, sizeof v, "%#x", unsigned(value));
        log.push_back(std::string(what) + " " + (path ? path : "") + " " + v);
    }
};

// An in-memory file that reports to the shared Calls, which must outlive it. Reads come from
// Calls::content; writes are merely counted and change neither the content nor the position.
class SpyFile : public unifile {
public:
    explicit SpyFile(Calls& c) : c_(c) {}
    ~SpyFile() override {
        ++c_.deleted;
        // Closing has to happen here, while the object is still a SpyFile. Called from the base
        // destructor, a virtual DoClose would no longer reach the override below and the close
        // would go uncounted.
        Close();
    }
    bool Read(void* buffer, unsigned size, unsigned& count) override {
        // At or past the end nothing is left, and the read succeeds with a count of 0. Near the
        // end it is short: 4096 bytes asked for at position 9000 of 10000 give 1000.
        size_t left = pos_ < long(c_.content.size()) ? c_.content.size() - size_t(pos_) : 0;
        count = unsigned(std::min<size_t>(size, left));
        std::memcpy(buffer, c_.content.data() + pos_, count);
        pos_ += count;
        return true;
    }
    bool Write(const void*, unsigned size) override {
        // Recorded before the outcome is decided, so a test can see how many pieces were tried
        // before a failure stopped them.
        c_.writes.push_back(size);
        return !c_.failWrite;
    }
    bool GetPos(long& position) override {
        position = pos_;
        return true;
    }
    bool SetPos(long position) override {
        // -1 means the end of the content; anything lower is refused and leaves the position
        // alone. The session tests send -10 to provoke this, and it keeps pos_ from ever being
        // negative in Read.
        if (position < -1) return false;
        pos_ = position == -1 ? long(c_.content.size()) : position;
        return true;
    }
    void DoClose() override {
        ++c_.closed;
        unifile::DoClose();
    }

private:
    Calls& c_;
    long pos_ = 0;
};

class SpyListing : public uniListDir {
public:
    explicit SpyListing(Calls& c) : c_(c) {}
    bool ReadNext(btkString& name, bool& isDir, bool flag) override {
        // Fails while reading, after OpenDir has already succeeded. That path gives the client
        // another code (4) than a directory that cannot be opened (7).
        if (c_.failListing) return false;
        return uniListDir::ReadNext(name, isDir, flag);
    }

private:
    Calls& c_;
};

// Logs each operation before looking at Calls::fail, so a refused call is still visible in the
// log. Results are fixed values that the tests expect to find in the replies.
class SpyLocation : public unilocation {
public:
    explicit SpyLocation(Calls& c) : unilocation("spy"), c_(c) {}
    unifile* OpenFile(const char* rest, int mode) override {
        c_.Note("OpenFile", rest, mode);
        if (c_.fail) return nullptr;
        auto* f = new SpyFile(c_);
        // The file is handed out already marked as opened with the path and mode it was asked for.
        f->SetOpened(rest, mode);
        return f;
    }
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override {
        c_.Note("OpenDir", rest, flags);
        if (c_.fail) return nullptr;
        auto* d = new SpyListing(c_);
        d->SetOpened(rest, pattern, flags);
        d->AddFile("a");
        d->AddDir("b");
        d->AddFile("c\\d"); // cannot travel: a backslash separates components on the wire
        return d;
    }
    bool IsDir(const char* rest) override { return Note("IsDir", rest, 0); }
    bool DirCreate(const char* rest, int flag) override { return Note("DirCreate", rest, flag); }
    bool DirRename(const char* rest, const char* newName, int flag) override {
        return Note("DirRename", (std::string(rest) + " -> " + newName).c_str(), flag);
    }
    bool DirRemove(const char* rest, int flag) override { return Note("DirRemove", rest, flag); }
    bool DelFile(const char* rest, int flag) override { return Note("DelFile", rest, flag); }
    bool Access(const char* rest, int mode) override { return Note("Access", rest, mode); }
    bool FileGetTimes(const char* rest, btkTime&, btkTime&, btkTime&) override {
        return Note("FileGetTimes", rest, 0);
    }
    bool FileGetSize(const char* rest, int& size) override {
        // The out value is set even when the call is about to fail; the refusal test then shows
        // that no size goes out with an error.
        size = 77;
        return Note("FileGetSize", rest, 0);
    }
    bool GetFileVersion(const char* rest, int mode, int& version, btkString& name) override {
        version = 3;
        name = "v";
        return Note("GetFileVersion", rest, mode);
    }
    bool SetContentHints(const char* rest, uniContentHints* h) override {
        std::string text = std::string(rest) + " ";
        for (const wchar_t* c = h->modelName; c && *c; ++c)
            text += char(*c); // the tests' names are ASCII
        // Packs the hints into one number: dependency 3 and retrieval mode 4 give 0x304. A
        // category, if there is one, adds 0x10000, so the expected 0x304 also proves that none was
        // passed.
        return Note("SetContentHints", text.c_str(),
                    long(h->dependency) << 8 | h->retrievalMode | (h->category ? 0x10000 : 0));
    }
    bool ReleaseContentHints(const char* rest) override { return Note("ReleaseContentHints", rest, 0); }
    bool GetPropertiesURL(const char* rest, btkString& url) override {
        url = "props";
        return Note("GetPropertiesURL", rest, 0);
    }
    bool LibSearch(const char* rest, const char* first, const char*, btkString& found) override {
        // The answer carries the location's own prefix. The client is expected to get "/lib/x" for
        // "spy:/lib/x", so the session has to strip it.
        found = btkString("spy:/lib/") + first;
        return Note("LibSearch", rest, 0);
    }

private:
    // Logs the call and turns the shared fail switch into the handler's result, which lets most
    // operations above be a single line.
    bool Note(const char* what, const char* rest, long value) {
        c_.Note(what, rest, value);
        return !c_.fail;
    }
    Calls& c_;
};

// A server that records the command lines of 'P' and may start a "process".
class RecordingServer : public bnfsServer {
public:
    btkProcess* CreateService(const char* commandLine, const char* text, int value) override {
        lines.push_back(std::string(commandLine) + "|" + text + "|" + std::to_string(value));
        // Points at a member, so the process belongs to this server and must not be deleted by
        // whoever receives it. Null stands for a process that could not be started.
        return start ? &process : nullptr;
    }
    std::vector<std::string> lines;
    bool start = false;
    btkProcess process;
};

class BnfsSession : public ::testing::Test {
protected:
    void SetUp() override {
        location_ = std::make_unique<SpyLocation>(calls_);
        // The server gets a plain pointer; the fixture keeps ownership of the location.
        server_.SetLocationDriver(location_.get());
    }

    // Runs a session over the requests (the client's side ends after them unless told otherwise) and
    // answers its replies.
    std::string Serve(const std::string& requests, bool endInput = true, int budget = 1,
                      bnfsSession* custom = nullptr) {
        int fds[2];
        // Returned as text, so that the caller's comparison fails and shows the reason.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return "socketpair failed";
        ::send(fds[1], requests.data(), requests.size(), MSG_NOSIGNAL);
        // Shuts down the writing half alone: the session meets the end of its input after the last
        // request but can still send replies. Without this the session ends when its idle budget
        // runs out.
        if (endInput) ::shutdown(fds[1], SHUT_WR);
        auto* socket = new btkStreamSocket;
        socket->handle = fds[0];
        auto* stream = new btkSocketStream;
        stream->Attach(socket);
        std::unique_ptr<bnfsSession> session(custom ? custom : new bnfsSession(stream, &server_, budget));
        const auto start = std::chrono::steady_clock::now();
        // Runs to its end on this thread. Nobody reads or writes the other end meanwhile, so
        // requests and replies must each fit in the socket's buffer; a much larger test would
        // block.
        session->Run();
        elapsed_ = std::chrono::steady_clock::now() - start;
        // Copied out because the session is destroyed when this function returns.
        ended_ = session->IsEnded();
        std::string replies;
        char buf[65536];
        for (;;) {
            pollfd p{fds[1], POLLIN, 0};
            // The loop normally stops at the end of the stream. The two-second limit keeps a
            // session that left its socket open from hanging the test.
            if (::poll(&p, 1, 2000) <= 0) break;
            ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
            if (n <= 0) break;
            replies.append(buf, size_t(n));
        }
        ::close(fds[1]);
        return replies;
    }

    // Declared first because the location and its files hold references to it. Members go in
    // reverse order, so the server is destroyed before the location it points to.
    Calls calls_;
    std::unique_ptr<SpyLocation> location_;
    RecordingServer server_;
    std::chrono::steady_clock::duration elapsed_{};
    bool ended_ = false;
};

// For each request, checks both sides: the call that reached the driver and the bytes the client
// got back. Backslashes in a path arrive as slashes, but the new name of a rename is passed on
// unchanged.
TEST_F(BnfsSession, HandlersHandTheDriverWhatTheRequestCarried) {
    // The length is given because the record contains zero bytes, at the first of which a plain
    // literal would end.
    const std::string openRecord = Text("\\f") + std::string("t\0\0\0b\0\0\0\0\0", 10);
    // A 't' sets a flag whose bit depends on the request: in "R" the first one gives 0x10000000,
    // in "Q" 0x80000000, and the two in "M" together 0x90000000. For "A" the letters add up, E, W
    // and R making 7, while dots add nothing.
    const struct {
        std::string request;
        std::string call;
        std::string reply;
    } cases[] = {
        {"M" + Text("\\a\\b") + "tt", "DirCreate /a/b 0x90000000", "Y"},
        {"R" + Text("x") + std::string("t\0", 2), "DirRemove x 0x10000000", "Y"},
        {"Q" + Text("\\a") + Text("\\b") + "t", "DirRename /a -> \\b 0x80000000", "Y"},
        {"v" + Text("p") + std::string(1, '\0'), "DelFile p 0", "Y"},
        {"/" + Text("\\d"), "IsDir /d 0", "Y"},
        {"A" + Text("p") + "EWR", "Access p 0x7", "Y"},
        {"A" + Text("p") + ".W.", "Access p 0x2", "Y"},
        {"*" + Text("p") + Int(5), "GetFileVersion p 0x5", "=" + Int(3) + Text("v")},
        {"Z" + Text("p"), "FileGetSize p 0", "i" + Int(0) + Int(77)},
        {"c" + Text("p") + Text("name") + Int(3) + Int(4), "SetContentHints p name 0x304", "Y"},
        {"f" + Text("p"), "ReleaseContentHints p 0", "Y"},
        {"u" + Text("p"), "GetPropertiesURL p 0", ":" + Text("props")},
        {">" + Text("\\lib") + Text("x") + Text("y"), "LibSearch /lib 0", "<" + Text("/lib/x")},
        {"o" + openRecord, "OpenFile /f 0x21", "I" + Int(0)},
    };
    for (const auto& c : cases) {
        // The log is shared by all the sessions of a test, so it is emptied to make entry 0 belong
        // to this request.
        calls_.log.clear();
        EXPECT_EQ(Serve(c.request), c.reply) << c.call;
        ASSERT_FALSE(calls_.log.empty()) << c.call;
        EXPECT_EQ(calls_.log[0], c.call);
    }
}

// Two codes per request, because several handlers tell a missing driver from one that refuses: "*"
// gives 6 without a driver and 16 when the driver fails. The zero bytes complete the records, so
// that the refusal concerns the operation and not a truncated request.
TEST_F(BnfsSession, RefusalsWithoutADriverAndWhenTheDriverFails) {
    const struct {
        std::string request;
        int32_t withoutDriver, whenFailing;
    } cases[] = {
        {"/" + Text("p"), 15, 15},
        {"M" + Text("p") + std::string(2, '\0'), 14, 14},
        {"R" + Text("p") + std::string(2, '\0'), 7, 7},
        {"Q" + Text("p") + Text("q") + std::string(1, '\0'), 7, 7},
        {"v" + Text("p") + std::string(1, '\0'), 6, 6},
        {"m" + Text("p"), 6, 6},
        {"Z" + Text("p"), 6, 6},
        {"*" + Text("p") + Int(0), 6, 16},
        {"A" + Text("p") + "...", 6, 8},
        {"o" + Text("p") + std::string(10, '\0'), 8, 8},
        {">" + Text("p") + Text("a") + Text("b"), 7, 18},
        {"c" + Text("p") + Text("n") + Int(1) + Int(2), 6, 19},
        {"f" + Text("p"), 6, 19},
        {"u" + Text("p"), 6, 17},
        {"D" + Text("p"), 7, 7},
    };
    calls_.fail = true;
    for (const auto& c : cases)
        EXPECT_EQ(Serve(c.request), No(c.whenFailing)) << c.request[0];
    // The driver is taken away after the first round; from here on calls_.fail no longer matters.
    server_.SetLocationDriver(nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(Serve(c.request), No(c.withoutDriver)) << c.request[0];
}

TEST_F(BnfsSession, ListingJoinsPathsAndSkipsWhatCannotTravel) {
    // The location lists three entries, but the count says 2: it covers what is really sent,
    // without "c\\d". A directory is marked by a trailing "\\*".
    EXPECT_EQ(Serve("D" + Text("\\dir")), "F" + Int(2) + Text("\\dir\\a") + Text("\\dir\\b\\*"));
    EXPECT_EQ(calls_.log.at(0), "OpenDir /dir 0");
    calls_.failListing = true;
    EXPECT_EQ(Serve("D" + Text("/dir")), No(4));
}

// The data of a write is read in 4096-byte pieces whatever happens to it, so the next request is
// understood.
TEST_F(BnfsSession, WriteMovesPiecesAndKeepsInStepAfterAFailure) {
    const std::string open = "o" + Text("f") + std::string("tt\0\0b\0\0\0\0\0", 10);
    // After the handle come the whence letter, two words for the offset, the count, and then the
    // data itself.
    const std::string write = "w" + Int(0) + "c" + Int(0) + Int(0) + Int(10000) + std::string(10000, 'w');
    // The final "?" is the check for being in step: it is answered with "Y" only if exactly the
    // 10000 data bytes were consumed before it.
    EXPECT_EQ(Serve(open + write + "?"), "I" + Int(0) + "Y" + "Y");
    EXPECT_EQ(calls_.writes, (std::vector<unsigned>{4096, 4096, 1808}));
    calls_.writes.clear();
    calls_.failWrite = true;
    EXPECT_EQ(Serve(open + write + "?"), "I" + Int(0) + No(4) + "Y");
    // The first piece fails and the file is not asked again, though the other 5904 bytes are still
    // read from the stream.
    EXPECT_EQ(calls_.writes, (std::vector<unsigned>{4096}));
    // A handle that names no file: the data is read and dropped all the same.
    EXPECT_EQ(Serve("w" + Int(3) + "c" + Int(0) + Int(0) + Int(5) + "abcde?"), No(5) + "Y");
    // A seek the file refuses: nothing is written where it was not meant to go.
    calls_.writes.clear();
    // Writes work again, so the code 4 below can come from the refused seek alone.
    calls_.failWrite = false;
    EXPECT_EQ(Serve(open + "w" + Int(0) + "b" + Int(0) + Int(-10) + Int(3) + "abc?"),
              "I" + Int(0) + No(4) + "Y");
    EXPECT_TRUE(calls_.writes.empty());
}

// Read data comes as "e" chunks of at most 4096 bytes, closed by an empty chunk. A seek that fails
// is answered with the refusal instead, with no closing chunk.
TEST_F(BnfsSession, ReadAndPeekChunks) {
    const std::string open = "o" + Text("f") + std::string("t\0\0\0b\0\0\0\0\0", 10);
    const std::string chunk4096 = "e" + Int(4096) + std::string(4096, 'd');
    // 'k' for 5,000 at 0: 4096 and 904, and the position stays at 0.
    EXPECT_EQ(Serve(open + "k" + Int(0) + "b" + Int(0) + Int(0) + Int(5000) + "g" + Int(0)),
              "I" + Int(0) + chunk4096 + "e" + Int(904) + std::string(904, 'd') + "e" + Int(0) + "p" +
                  Int(0) + Int(0));
    // A failed seek reads nothing rather than the wrong bytes; a count below 1 reads nothing.
    EXPECT_EQ(Serve(open + "r" + Int(0) + "b" + Int(0) + Int(-10) + Int(5) + "r" + Int(0) + "c" + Int(0) +
                    Int(0) + Int(-7)),
              "I" + Int(0) + No(4) + "e" + Int(0));
}

TEST_F(BnfsSession, ProcessRequestsReachTheServersHook) {
    // The session adds ".exe" and joins the arguments with a space. The hook returns null here,
    // which the client sees as code 11.
    EXPECT_EQ(Serve("P" + Text("abc") + Text("-x") + Text("t") + Int(7)), No(11));
    ASSERT_EQ(server_.lines.size(), 1u);
    EXPECT_EQ(server_.lines[0], "abc.exe -x|t|7");
    server_.start = true;
    EXPECT_EQ(Serve("P" + Text("abc") + Text("") + Text("") + Int(0)), "Y");
    // Entry 1, since the lines add up over both sessions. The space stays even when the arguments
    // are empty.
    EXPECT_EQ(server_.lines[1], "abc.exe ||0");
}

// What the client left open is closed and deleted when the session ends, however it ends.
TEST_F(BnfsSession, EndingClosesTheFilesLeftOpen) {
    const std::string open = "o" + Text("f") + std::string("t\0\0\0b\0\0\0\0\0", 10);
    // Except for the plain close, each ending is followed by a "?" that would add a "Y" to the
    // reply if the session were still serving.
    const struct {
        const char* name;
        std::string after;
    } endings[] = {
        {"client closes", ""},  {"below the table", std::string("\x1f?")}, {"above the table", "{?"},
        {"byte 0xff", "\xff?"}, {"unlisted in the table", "#?"},           {"unlisted letter", "B?"},
    };
    for (const auto& e : endings) {
        calls_.closed = calls_.deleted = 0;
        // Nothing answers what follows the byte that ended the session.
        EXPECT_EQ(Serve(open + open + e.after), "I" + Int(0) + "I" + Int(1)) << e.name;
        // By now Serve has destroyed the session, so the counts cover closing during Run as well
        // as in the session's destructor.
        EXPECT_EQ(calls_.closed, 2) << e.name;
        EXPECT_EQ(calls_.deleted, 2) << e.name;
        EXPECT_TRUE(ended_) << e.name;
    }
}

TEST_F(BnfsSession, HandlesTakeTheLowestFreeSlotUpToTheCap) {
    const std::string open = "o" + Text("f") + std::string("t\0\0\0b\0\0\0\0\0", 10);
    // Slot 0 is freed and given out again while 1 stays in use. Closing it a second time without
    // reopening is refused with code 5.
    EXPECT_EQ(Serve(open + open + "l" + Int(0) + open + "l" + Int(0) + "l" + Int(0)),
              "I" + Int(0) + "I" + Int(1) + "Y" + "I" + Int(0) + "Y" + No(5));
    // With a cap of one the second open gets code 8, the same as an open that the driver refuses.
    server_.SetMaxOpenFiles(1);
    EXPECT_EQ(Serve(open + open), "I" + Int(0) + No(8));
}

// After a goodbye the session waits out its idle budget; a stopping server ends silent sessions
// the same way.
TEST_F(BnfsSession, SilentSessionEndsAfterItsBudget) {
    // The client's side stays open here, so the budget is what ends the session. The lower limits
    // leave 100 ms of slack below the nominal one and two seconds.
    EXPECT_EQ(Serve(".", false, 1), "Y");
    EXPECT_TRUE(ended_);
    EXPECT_GE(elapsed_, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed_, std::chrono::seconds(10));
    server_.RequestStop();
    // A stop requested beforehand does not cut the session short: the request is still answered
    // and the full budget of 2 is waited out.
    EXPECT_EQ(Serve("?", false, 2), "Y");
    EXPECT_GE(elapsed_, std::chrono::milliseconds(1900));
    EXPECT_EQ(server_.OnIdle(), btkServerLoop::kStop);
}

// A session that does not start lets its client go and can be reaped.
TEST_F(BnfsSession, SessionThatDoesNotStartStillEnds) {
    class Refusing : public bnfsSession {
    public:
        using bnfsSession::bnfsSession;
        bool OnStartExecution() override { return false; }
    };
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto* socket = new btkStreamSocket;
    socket->handle = fds[0];
    auto* stream = new btkSocketStream;
    stream->Attach(socket);
    ::send(fds[1], "?", 1, MSG_NOSIGNAL);
    // Lives on the stack until the test ends, so the close seen below must come from Run and not
    // from the destructor.
    Refusing session(stream, &server_, 1);
    session.Run();
    EXPECT_TRUE(session.IsEnded());
    char c = 0;
    // Either 0 or an error will do: closing a local socket that still holds the unread "?" can
    // show up at the peer as a reset.
    EXPECT_LE(::recv(fds[1], &c, 1, 0), 0); // closed, nothing sent
    ::close(fds[1]);
}

// Reports its own deletion through a counter outside it, which makes ownership visible after the
// server is gone.
class CountingService : public bnfsService {
public:
    CountingService(const char* name, int& deleted) : bnfsService(name), deleted_(deleted) {}
    ~CountingService() override { ++deleted_; }
    bool Handle(const char* arguments, btkString& result) override {
        result = btkString("counted:") + arguments;
        return true;
    }

private:
    int& deleted_;
};

TEST(BnfsServer, ServiceTable) {
    int deleted = 0;
    // Created outside the block so that it outlives the server, which holds a plain pointer to it.
    auto mine = std::make_unique<CountingService>("ECHO", deleted);
    {
        bnfsServer server;
        btkString r;
        // The name runs up to the newline and the rest is the argument; "TIME" below has no
        // newline and so no argument.
        EXPECT_TRUE(server.CallService("ECHO\nabc", r));
        EXPECT_EQ(r, "abc");
        EXPECT_TRUE(server.CallService("TIME", r));
        EXPECT_EQ(r.ByteLength(), 22); // "%a %b %d %H:%M:%S %y"
        EXPECT_FALSE(server.CallService("NONE\nx", r));

        // Adding under a name already taken replaces the old service and returns it. For a new
        // name, as with "AAA" below, the result is null.
        bnfsService* builtIn = server.AddService(mine.get());
        ASSERT_NE(builtIn, nullptr);
        EXPECT_EQ(builtIn->name, "ECHO");
        EXPECT_TRUE(server.CallService("ECHO\nz", r));
        EXPECT_EQ(r, "counted:z");
        delete builtIn; // the caller's now
        EXPECT_EQ(server.RemoveService("NONE"), nullptr);
        auto other = std::make_unique<CountingService>("AAA", deleted);
        EXPECT_EQ(server.AddService(other.get()), nullptr);
        // Needed before the block ends: other is declared after the server and so destroyed first,
        // which would leave the server with a dangling pointer.
        EXPECT_EQ(server.RemoveService("AAA"), other.get());
    }
    // The server deletes only its own services: the one that took "ECHO" over is its adder's.
    EXPECT_EQ(deleted, 1);
}

} // namespace
