// A network file session: the request loop and the handler of each request character.
//
// Every handler reads all of its request's fields first and replies nothing when the stream failed
// on the way (the loop then ends the session). Path handlers read backslashes of the first path as
// slashes. Calls on the location driver and its files are made under the server's location lock,
// never held across the stream's reads and writes.
#include "vbase/net/bnfsServer.h"

#include "net/bnfsWire.h"

#include "vbase/net/bnfsProtocol.h"
#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkPath.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/thrThread.h"
#include "vbase/toolkit/wstostr.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"
#include "vbase/unifiles/unilocation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kWaitSliceSeconds = 1;

// Holds the server's location lock for a scope.
class LocationCall {
public:
    explicit LocationCall(bnfsServer* s) : s_(s) { s_->LockLocation(); }
    ~LocationCall() { s_->UnlockLocation(); }
    LocationCall(const LocationCall&) = delete;
    LocationCall& operator=(const LocationCall&) = delete;

private:
    bnfsServer* s_;
};

void Yes(btkODataStream& s) {
    s << kBnfsReplyYes << btkFlush;
}

void No(btkODataStream& s, bnfsError code) {
    s << kBnfsReplyNo << code << btkFlush;
}

void Reply(btkODataStream& s, bool ok, bnfsError code) {
    if (ok)
        Yes(s);
    else
        No(s, code);
}

// A path as the driver sees it: every backslash read as a slash.
btkString Normal(btkString path) {
    path.ReplaceAll("\\", "/");
    return path;
}

} // namespace

// --- construction and the loop --------------------------------------------------------------------

bnfsSession::bnfsSession(btkSocketStream* stream, bnfsServer* server, int idleBudget)
    : server_(server), stream_(stream), idleBudget_(idleBudget) {}

bnfsSession::~bnfsSession() {
    delete stream_;
}

void bnfsSession::Run() {
    OnExecute();
}

bool bnfsSession::OnStartExecution() {
    return true;
}

void bnfsSession::OnEndExecution() {}

bool bnfsSession::InputBuffered() const {
    btkSocketStreamBuf* channel = stream_->GetChannel();
    return channel && channel->GetBuffer().Unread() > 0;
}

int bnfsSession::OpenFileCount() const {
    return int(std::count_if(files_.begin(), files_.end(), [](unifile* f) { return f != nullptr; }));
}

void bnfsSession::EndSteps() {
    {
        LocationCall call(server_);
        for (unifile*& f : files_) {
            if (!f) continue;
            f->Close();
            delete f;
            f = nullptr;
        }
    }
    files_.clear();
    if (stream_) stream_->Close();
}

void bnfsSession::OnExecute() {
    if (!OnStartExecution()) {
        // A session that does not start still lets its client go and is reaped.
        EndSteps();
        SetEnded();
        return;
    }
    quit_ = false;
    for (;;) {
        int budget = idleBudget_;
        bool idleOut = false;
        // Waits in one-second slices while nothing is buffered: one poll of the socket per slice, so
        // that a request is taken as soon as it arrives.
        while (!InputBuffered()) {
            btkStreamSocket* socket = stream_->GetSocket();
            if (!socket || socket->handle < 0) break; // the read below fails and ends the session
            if (btkSocketWaitReadable(socket->handle, btkTimeVal(kWaitSliceSeconds, 0))) break;
            --budget;
            if ((quit_ || server_->IsStopping()) && budget <= 0) {
                idleOut = true;
                break;
            }
        }
        if (idleOut) break;
        quit_ = false;
        uint8_t request = 0;
        *stream_ >> request;
        if (!*stream_) break;
        Handler h = HandlerOf(request);
        if (!h) break;
        (this->*h)();
    }
    EndSteps();
    OnEndExecution();
    // Last: the server may destroy the session as soon as it sees the flag.
    SetEnded();
}

// --- the dispatch table ---------------------------------------------------------------------------

bnfsSession::Handler bnfsSession::HandlerOf(uint8_t request) {
    struct Row {
        uint8_t request;
        Handler handler;
    };
    static const Row kRows[] = {
        {' ', &bnfsSession::DoOtherRequest},
        {'$', &bnfsSession::DoSetBufferSizes},
        {'&', &bnfsSession::DoOtherRequestBinData},
        {'*', &bnfsSession::DoGetFileVersion},
        {'.', &bnfsSession::DoGoodbye},
        {'/', &bnfsSession::DoIsDir},
        {'0', &bnfsSession::DoRefuseInt6},
        {'1', &bnfsSession::DoRefuseInt6},
        {'>', &bnfsSession::DoLibSearch},
        {'?', &bnfsSession::DoPing},
        {'A', &bnfsSession::DoAccess},
        {'C', &bnfsSession::DoRefuseTexts11},
        {'D', &bnfsSession::DoListDir},
        {'E', &bnfsSession::DoRefuseTextChar11},
        {'L', &bnfsSession::DoListServers},
        {'M', &bnfsSession::DoDirCreate},
        {'O', &bnfsSession::DoRefuseTexts11},
        {'P', &bnfsSession::DoCreateService},
        {'Q', &bnfsSession::DoDirRename},
        {'R', &bnfsSession::DoDirRemove},
        {'S', &bnfsSession::DoRefuseTextChar11},
        {'Z', &bnfsSession::DoFileGetSize},
        {'c', &bnfsSession::DoSetContentHints},
        {'f', &bnfsSession::DoReleaseContentHints},
        {'g', &bnfsSession::DoGetPos},
        {'h', &bnfsSession::DoHostInfo},
        {'k', &bnfsSession::DoPeek},
        {'l', &bnfsSession::DoCloseFile},
        {'m', &bnfsSession::DoFileGetTimes},
        {'n', &bnfsSession::DoRefuseTextLists19},
        {'o', &bnfsSession::DoOpenFile},
        {'r', &bnfsSession::DoRead},
        {'s', &bnfsSession::DoSetOff},
        {'t', &bnfsSession::DoRefuseTextPairLists6},
        {'u', &bnfsSession::DoGetPropertiesURL},
        {'v', &bnfsSession::DoDelFile},
        {'w', &bnfsSession::DoWrite},
        {'x', &bnfsSession::DoRefuseInt19},
        {'z', &bnfsSession::DoSeekEnd},
    };
    // The 91 characters from ' ' to 'z'; those without a row end the session.
    struct Table {
        Handler at[91] = {};
        Table() {
            for (const Row& r : kRows)
                at[r.request - 0x20] = r.handler;
        }
    };
    static const Table table;
    return request >= 0x20 && request <= 0x7a ? table.at[request - 0x20] : nullptr;
}

// --- handles --------------------------------------------------------------------------------------

struct bnfsSession::Io {
    /// The open file of a handle, or null.
    static unifile* FileOf(bnfsSession& s, int32_t handle) {
        if (handle < 0 || size_t(handle) >= s.files_.size()) return nullptr;
        return s.files_[size_t(handle)];
    }
};

// --- requests without a location ------------------------------------------------------------------

void bnfsSession::DoOtherRequest() {
    btkString request;
    *stream_ >> request;
    if (!*stream_) return;
    btkString result;
    if (server_->CallService(request.Text(), result))
        *stream_ << uint8_t('_') << result << btkFlush;
    else
        No(*stream_, kBnfsNoSuchService);
}

void bnfsSession::DoOtherRequestBinData() {
    btkString text;
    int32_t a = 0, b = 0;
    *stream_ >> text >> a >> b;
    if (*stream_) No(*stream_, kBnfsNoSuchService);
}

void bnfsSession::DoSetBufferSizes() {
    int32_t size1 = 0, size2 = 0;
    *stream_ >> size1 >> size2;
    // The socket stream takes no buffer-size request, so the sizes are never applied.
    if (*stream_) No(*stream_, kBnfsOperationFailed);
}

void bnfsSession::DoGoodbye() {
    quit_ = true;
    Yes(*stream_);
}

void bnfsSession::DoPing() {
    Yes(*stream_);
}

void bnfsSession::DoListServers() {
    No(*stream_, kBnfsOperationFailed);
}

void bnfsSession::DoHostInfo() {
    btkString machine, computer;
    if (btkGetMachineType(machine) && btkGetComputerName(computer))
        *stream_ << uint8_t('U') << machine << int32_t(thrThread_GetProcessorCount()) << computer << 0.0
                 << int32_t(0) << int32_t(0) << int32_t(0) << btkFlush;
    else
        No(*stream_, kBnfsOperationFailed);
}

void bnfsSession::DoCreateService() {
    btkString program, arguments, text;
    int32_t value = 0;
    *stream_ >> program >> arguments >> text >> value;
    if (!*stream_) return;
    btkString commandLine = program + ".exe " + arguments;
    Reply(*stream_, server_->CreateService(commandLine.Text(), text.Text(), value) != nullptr,
          kBnfsServiceRefused);
}

void bnfsSession::DoRefuseInt6() {
    int32_t v = 0;
    *stream_ >> v;
    if (*stream_) No(*stream_, kBnfsFailed);
}

void bnfsSession::DoRefuseInt19() {
    int32_t v = 0;
    *stream_ >> v;
    if (*stream_) No(*stream_, kBnfsRefused);
}

void bnfsSession::DoRefuseTexts11() {
    btkString a, b;
    *stream_ >> a >> b;
    if (*stream_) No(*stream_, kBnfsServiceRefused);
}

void bnfsSession::DoRefuseTextChar11() {
    btkString a;
    uint8_t c = 0;
    *stream_ >> a >> c;
    if (*stream_) No(*stream_, kBnfsServiceRefused);
}

namespace {

// Reads a text and n lists of m groups of `width` texts; nothing is kept: the request is refused,
// and the peer's counts never size a buffer.
bool ConsumeNestedLists(btkIDataStream& s, int width) {
    btkString text;
    int32_t n = 0;
    s >> text >> n;
    for (int32_t i = 0; i < n && s; ++i) {
        int32_t m = 0;
        s >> m;
        for (int64_t j = 0; j < int64_t(m) * width && s; ++j)
            s >> text;
    }
    return bool(s);
}

} // namespace

void bnfsSession::DoRefuseTextLists19() {
    if (ConsumeNestedLists(*stream_, 1)) No(*stream_, kBnfsRefused);
}

void bnfsSession::DoRefuseTextPairLists6() {
    if (ConsumeNestedLists(*stream_, 2)) No(*stream_, kBnfsFailed);
}

// --- path requests --------------------------------------------------------------------------------

namespace {

// The driver's answer to a call made under the location lock; false without a driver.
template <class F> bool OnDriver(bnfsServer* s, F call) {
    unilocation* d = s->GetLocationDriver();
    if (!d) return false;
    LocationCall lock(s);
    return call(*d);
}

// The directory flags of the flag characters for bits 28 and 31.
int DirFlags(uint8_t low, uint8_t high) {
    return (low ? bnfsWire::kDirFlagLow : 0) | (high ? bnfsWire::kDirFlagHigh : 0);
}

} // namespace

void bnfsSession::DoIsDir() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    Reply(*stream_, OnDriver(server_, [&](unilocation& d) { return d.IsDir(Normal(path).Text()); }),
          kBnfsNotADir);
}

namespace {

// 'M' and 'R': a path and the flag characters for bits 28 and 31, handed to the driver's operation.
void PathWithTwoFlags(btkSocketStream& s, bnfsServer* server, bool (unilocation::*op)(const char*, int),
                      bnfsError code) {
    btkString path;
    uint8_t low = 0, high = 0;
    s >> path >> low >> high;
    if (!s) return;
    Reply(s,
          OnDriver(server, [&](unilocation& d) { return (d.*op)(Normal(path).Text(), DirFlags(low, high)); }),
          code);
}

} // namespace

void bnfsSession::DoDirCreate() {
    PathWithTwoFlags(*stream_, server_, &unilocation::DirCreate, kBnfsDirNotCreated);
}

void bnfsSession::DoDirRemove() {
    PathWithTwoFlags(*stream_, server_, &unilocation::DirRemove, kBnfsDirFailed);
}

void bnfsSession::DoDirRename() {
    btkString path, newPath;
    uint8_t high = 0;
    *stream_ >> path >> newPath >> high;
    if (!*stream_) return;
    // The new path goes to the driver as it came.
    Reply(*stream_,
          OnDriver(server_,
                   [&](unilocation& d) {
                       return d.DirRename(Normal(path).Text(), newPath.Text(), DirFlags(0, high));
                   }),
          kBnfsDirFailed);
}

void bnfsSession::DoDelFile() {
    btkString path;
    uint8_t high = 0;
    *stream_ >> path >> high;
    if (!*stream_) return;
    Reply(
        *stream_,
        OnDriver(server_, [&](unilocation& d) { return d.DelFile(Normal(path).Text(), DirFlags(0, high)); }),
        kBnfsFailed);
}

void bnfsSession::DoFileGetTimes() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    btkTime t1(0), t2(0), t3(0);
    if (!OnDriver(server_, [&](unilocation& d) { return d.FileGetTimes(Normal(path).Text(), t1, t2, t3); }))
        return No(*stream_, kBnfsFailed);
    *stream_ << uint8_t('@');
    for (const btkTime* t : {&t1, &t2, &t3})
        bnfsWire::WriteTime(*stream_, *t);
    *stream_ << btkFlush;
}

void bnfsSession::DoFileGetSize() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    int size = 0;
    if (!OnDriver(server_, [&](unilocation& d) { return d.FileGetSize(Normal(path).Text(), size); }))
        return No(*stream_, kBnfsFailed);
    *stream_ << uint8_t('i');
    bnfsWire::WriteSplit(*stream_, size);
    *stream_ << btkFlush;
}

void bnfsSession::DoGetFileVersion() {
    btkString path;
    int32_t mode = 0;
    *stream_ >> path >> mode;
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsFailed);
    int version = 0;
    btkString name;
    if (OnDriver(server_,
                 [&](unilocation& d) { return d.GetFileVersion(Normal(path).Text(), mode, version, name); }))
        *stream_ << uint8_t('=') << int32_t(version) << name << btkFlush;
    else
        No(*stream_, kBnfsNoSuchVersion);
}

void bnfsSession::DoAccess() {
    btkString path;
    int32_t mode = 0;
    *stream_ >> path;
    bnfsWire::ReadAccess(*stream_, mode);
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsFailed);
    Reply(*stream_, OnDriver(server_, [&](unilocation& d) { return d.Access(Normal(path).Text(), mode); }),
          kBnfsOpenRefused);
}

void bnfsSession::DoLibSearch() {
    btkString path, first, second;
    *stream_ >> path >> first >> second;
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsDirFailed);
    btkString found, rest;
    // The driver's own location name comes off what it found.
    if (OnDriver(server_, [&](unilocation& d) {
            return d.LibSearch(Normal(path).Text(), first.Text(), second.Text(), found) &&
                   d.Accept(found.Text(), rest);
        }))
        *stream_ << uint8_t('<') << rest << btkFlush;
    else
        No(*stream_, kBnfsLibSearchFailed);
}

void bnfsSession::DoSetContentHints() {
    btkString path, name;
    int32_t first = 0, second = 0;
    *stream_ >> path >> name >> first >> second;
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsFailed);
    // The model's name arrives as text of the current language; the record holds it wide.
    std::wstring wide(static_cast<size_t>(name.ByteLength()) + 1, L'\0');
    strtows(wide.data(), name.Text());
    uniContentHints hints{wide.c_str(), first, second, nullptr};
    Reply(*stream_,
          OnDriver(server_, [&](unilocation& d) { return d.SetContentHints(Normal(path).Text(), &hints); }),
          kBnfsRefused);
}

void bnfsSession::DoReleaseContentHints() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsFailed);
    Reply(*stream_,
          OnDriver(server_, [&](unilocation& d) { return d.ReleaseContentHints(Normal(path).Text()); }),
          kBnfsRefused);
}

void bnfsSession::DoGetPropertiesURL() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    if (!server_->GetLocationDriver()) return No(*stream_, kBnfsFailed);
    btkString url;
    if (OnDriver(server_, [&](unilocation& d) { return d.GetPropertiesURL(Normal(path).Text(), url); }))
        *stream_ << uint8_t(':') << url << btkFlush;
    else
        No(*stream_, kBnfsNoPropertiesURL);
}

void bnfsSession::DoListDir() {
    btkString path;
    *stream_ >> path;
    if (!*stream_) return;
    unilocation* d = server_->GetLocationDriver();
    if (!d) return No(*stream_, kBnfsDirFailed);
    const btkString normal = Normal(path);
    btkPathList list;
    bool opened = false, complete = false;
    {
        LocationCall call(server_);
        uniDirPtr dir(d->OpenDir(normal.Text(), nullptr, 0));
        if (dir) {
            opened = true;
            const btkPath base(normal);
            for (;;) {
                btkString name;
                bool isDir = false;
                if (!dir->ReadNext(name, isDir, false)) break;
                if (name.IsEmpty()) {
                    complete = true;
                    break;
                }
                // A backslash separates components on the wire: such a name cannot be sent.
                if (std::strchr(name.Text(), '\\')) continue;
                list.Append(isDir ? (base + name) + "*" : base + name);
            }
        }
    }
    if (!opened) return No(*stream_, kBnfsDirFailed);
    if (!complete) return No(*stream_, kBnfsOperationFailed);
    *stream_ << uint8_t('F') << int32_t(list.Count());
    for (uint32_t i = 0; i < list.Count() && *stream_; ++i)
        *stream_ << list.At(i).Text();
    *stream_ << btkFlush;
}

// --- file requests --------------------------------------------------------------------------------

void bnfsSession::DoOpenFile() {
    btkString path;
    int32_t mode = 0;
    bnfsWire::ReadOpenRecord(*stream_, path, mode);
    if (!*stream_) return;
    unilocation* d = server_->GetLocationDriver();
    if (!d) return No(*stream_, kBnfsOpenRefused);
    const bool full = OpenFileCount() >= server_->GetMaxOpenFiles();
    unifile* f = nullptr;
    if (!full) {
        LocationCall call(server_);
        f = d->OpenFile(Normal(path).Text(), mode);
    }
    if (!f) return No(*stream_, kBnfsOpenRefused);
    auto slot = std::find(files_.begin(), files_.end(), nullptr);
    size_t handle = size_t(slot - files_.begin());
    if (slot == files_.end())
        files_.push_back(f);
    else
        *slot = f;
    *stream_ << uint8_t('I') << int32_t(handle) << btkFlush;
}

void bnfsSession::DoCloseFile() {
    int32_t handle = 0;
    *stream_ >> handle;
    if (!*stream_) return;
    unifile* f = Io::FileOf(*this, handle);
    if (!f) return No(*stream_, kBnfsBadHandle);
    {
        LocationCall call(server_);
        f->Close();
        delete f;
    }
    files_[size_t(handle)] = nullptr;
    Yes(*stream_);
}

// 'g' and 'z': a handle; the reply is the tag and the position after the move (none for 'g').
void bnfsSession::Position(uint8_t tag, bool toEnd) {
    int32_t handle = 0;
    *stream_ >> handle;
    if (!*stream_) return;
    unifile* f = Io::FileOf(*this, handle);
    if (!f) return No(*stream_, kBnfsBadHandle);
    long position = 0;
    bool ok;
    {
        LocationCall call(server_);
        ok = (!toEnd || f->Unwind()) && f->GetPos(position);
    }
    // Positions travel as 32-bit values: one beyond that range cannot be told.
    if (!ok || !bnfsWire::FitsInt32(position)) return No(*stream_, kBnfsOperationFailed);
    *stream_ << tag;
    bnfsWire::WriteSplit(*stream_, int32_t(position));
    *stream_ << btkFlush;
}

void bnfsSession::DoGetPos() {
    Position('p', false);
}

void bnfsSession::DoSeekEnd() {
    Position('i', true);
}

void bnfsSession::DoSetOff() {
    int32_t handle = 0;
    int64_t offset = 0;
    uint8_t whence = 0;
    *stream_ >> handle;
    bnfsWire::ReadSplit(*stream_, offset);
    *stream_ >> whence;
    if (!*stream_) return;
    unifile* f = Io::FileOf(*this, handle);
    if (!f) return No(*stream_, kBnfsBadHandle);
    bool ok = false;
    if (bnfsWire::FitsInt32(offset)) {
        LocationCall call(server_);
        ok = f->SetOff(bnfsWire::WhenceOf(whence), long(offset));
    }
    Reply(*stream_, ok, kBnfsOperationFailed);
}

void bnfsSession::DoRead() {
    Transfer(false);
}

void bnfsSession::DoPeek() {
    Transfer(true);
}

void bnfsSession::Transfer(bool peek) {
    int32_t handle = 0, count = 0;
    uint8_t letter = 0;
    int64_t offset = 0;
    *stream_ >> handle >> letter;
    bnfsWire::ReadSplit(*stream_, offset);
    *stream_ >> count;
    if (!*stream_) return;
    unifile* f = Io::FileOf(*this, handle);
    if (!f) return No(*stream_, kBnfsBadHandle);
    if (!bnfsWire::FitsInt32(offset)) return No(*stream_, kBnfsOperationFailed);
    const int whence = bnfsWire::WhenceOf(letter);
    // A read from where the file stands moves nothing first; a peek always seeks.
    if (peek || whence != 1 || offset != 0) {
        bool moved;
        {
            LocationCall call(server_);
            moved = f->SetOff(whence, long(offset));
        }
        // Reading from somewhere else than asked would hand back the wrong bytes.
        if (!moved) return No(*stream_, kBnfsOperationFailed);
    }
    char buffer[kBnfsTransferBytes];
    int64_t remaining = std::max(count, 0); // a count below 1 reads nothing
    int64_t stepped = 0;
    while (remaining > 0 && *stream_) {
        const unsigned chunk = unsigned(std::min<int64_t>(remaining, kBnfsTransferBytes));
        unsigned n = 0;
        bool ok;
        {
            LocationCall call(server_);
            ok = peek ? f->Peek(buffer, chunk, n) : f->Read(buffer, chunk, n);
            n = std::min(n, chunk);
            // The next peek must see the bytes after these.
            if (ok && peek && n > 0) {
                ok = f->SetOff(1, long(n));
                if (ok) stepped += n;
            }
        }
        if (ok && n > 0) {
            *stream_ << kBnfsChunk << int32_t(n);
            stream_->WriteBytes(buffer, n);
        }
        if (!ok || n < chunk) break;
        remaining -= n;
    }
    if (stepped > 0) {
        LocationCall call(server_);
        f->SetOff(1, -long(stepped));
    }
    *stream_ << kBnfsChunk << int32_t(0) << btkFlush;
}

void bnfsSession::DoWrite() {
    int32_t handle = 0, count = 0;
    uint8_t letter = 0;
    int64_t offset = 0;
    *stream_ >> handle >> letter;
    bnfsWire::ReadSplit(*stream_, offset);
    *stream_ >> count;
    if (!*stream_) return;
    const int64_t total = std::max(count, 0);
    unifile* f = Io::FileOf(*this, handle);
    // The data follows the fields in every case: it is read even when it cannot be written, so that
    // the next request is understood.
    if (!f) {
        if (bnfsWire::Drain(*stream_, total)) No(*stream_, kBnfsBadHandle);
        return;
    }
    bool ok = bnfsWire::FitsInt32(offset);
    if (ok) {
        LocationCall call(server_);
        ok = f->SetOff(bnfsWire::WhenceOf(letter), long(offset));
    }
    char buffer[kBnfsTransferBytes];
    for (int64_t remaining = total; remaining > 0;) {
        const uint32_t chunk = uint32_t(std::min<int64_t>(remaining, kBnfsTransferBytes));
        if (stream_->ReadBytes(buffer, chunk) != chunk || !*stream_) return;
        if (ok) {
            LocationCall call(server_);
            ok = f->Write(buffer, chunk);
        }
        remaining -= chunk;
    }
    Reply(*stream_, ok, kBnfsOperationFailed);
}
