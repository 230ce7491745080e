// A kernel client that journals its session: it gets the session, starts the journal on a stream of
// its own, works with a file stream, passes streams and a list of points, catches a kernel exception,
// lets a call of its own module nest the stream calls it makes, drops its objects and prints the
// journal it got.
#include "vbase/cip/xrchandle.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/journal/kkJournaledCall.h"
#include "vbase/kernelapi/KBaseSession.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KLists.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/KXException.h"

#include "text_stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

/// A buffer viewing the text.
xrchandle<KByteBuffer> view(std::string& text) {
    auto* data = reinterpret_cast<unsigned char*>(text.data());
    int n = static_cast<int>(text.size());
    return xrchandle<KByteBuffer>(new KByteBuffer(data, n, n));
}

// An operation of the client's own kernel module, journaled the way the library journals its own:
// the points go to the stream as text, one write per point; an empty list is a bad argument 2.
int ExportPointsImpl(xrchandle<KCStream> out, xrchandle<KPoint3DList> points) {
    if (points.isNull() || points->size() == 0) ThrowInvalidArg(2, 0);
    for (int i = 0; i < points->size(); ++i) {
        xrchandle<KPoint3D> p = points->get(i);
        char line[96];
        std::snprintf(line, sizeof line, "%g %g %g;", p->Get(0), p->Get(1), p->Get(2));
        std::string text = line;
        out->Write(view(text));
    }
    return points->size();
}

int ExportPoints(xrchandle<KCStream> out, xrchandle<KPoint3DList> points) {
    return kkJournaledCall("ExportPoints", &ExportPointsImpl, out, points);
}

/// Prints what the caught kernel exception says, through its twin, and lets it go.
void report(xthrowable* e) {
    if (KXInvalidArg* bad = KXInvalidArg::softcast(e)) {
        int argument = bad->GetArgIndex();
        int code = bad->GetErrorCode();
        std::printf("caught KXInvalidArg: argument %d, code %d\n", argument, code);
    }
    xrcrelease(e);
}

} // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vbjournal-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = dir + "/points.txt";

    auto* journal = new TextStream;
    xrchandle<KCStream> journalHeld(journal);
    {
        xrchandle<KBaseSession> session = KGetBaseSession();
        if (!session->StartJournalingEx(journalHeld)) {
            std::printf("a journal is already running\n");
            return 1;
        }
        session->JournalCommentEx("journal example");

        // Value arguments: a file stream, bytes, positions.
        xrchandle<KCStream> file = session->CreateFileStreamEx(path.c_str(), false);
        std::string hello = "hello";
        file->Write(view(hello));
        file->SetPos(0);
        unsigned char in[8] = {};
        xrchandle<KByteBuffer> buffer(new KByteBuffer(in, sizeof in, 0));
        file->Read(buffer, 5);
        file->GetPos();

        // Object arguments: a stream of the client's reaches the kernel inside a new twin; the
        // journal is running, so the start is refused.
        xrchandle<KCStream> other(new TextStream);
        session->StartJournalingEx(other);

        // A kernel exception: the client catches its twin.
        try {
            session->StartJournalingEx(nullptr);
        } catch (xthrowable* e) {
            report(e);
        }

        // A list argument, and nested calls: the module writes through the twin of the client's
        // stream, so its writes are journaled inside the module's call.
        xrchandle<KPoint3DList> points(KPoint3DList::create());
        points->append(KCreatePoint3D(0, 0, 0));
        points->append(KCreatePoint3D(1, 2.5, -3));
        auto* exported = new TextStream;
        xrchandle<KCStream> exportedHeld(exported);
        int count = ExportPoints(exportedHeld, points);
        std::printf("exported %d points: %s\n", count, exported->text.c_str());

        file->DoClose();
        // The client lets go of its objects: the last twin stops the journal.
    }
    std::printf("journal still recording: %s\n\n", kkJournal::IsRecording() ? "yes" : "no");
    std::printf("%s", journal->text.c_str());

    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    return 0;
}
