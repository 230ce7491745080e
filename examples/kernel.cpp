// A kernel client: catches a kernel exception and reads its values, then starts a journal on a
// stream of its own and shows the header the journal wrote into it.
#include "vbase/cip/xrchandle.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KXException.h"

#include "text_stream.h"

#include <cstdio>
#include <string>

int main() {
    // A bad second argument, as a kernel operation reports it.
    try {
        ThrowInvalidArg(2, 35);
    } catch (xthrowable* e) {
        if (KXInvalidArg* bad = KXInvalidArg::softcast(e))
            std::printf("caught KXInvalidArg: argument %d, code %d\n", bad->GetArgIndex(),
                        bad->GetErrorCode());
        xrcrelease(e);
    }
    try {
        ThrowKernelError(10010);
    } catch (xthrowable* e) {
        if (KXKernelError* err = KXKernelError::softcast(e))
            std::printf("caught KXKernelError: code %d (%s)\n", err->GetErrorCode(),
                        e->getCipTypeName().CastToCString());
        xrcrelease(e);
    }

    auto* stream = new TextStream;
    xrchandle<KCStream> held(stream);
    if (!kkJournal::StartEx(held)) {
        std::printf("the journal is already running\n");
        return 1;
    }
    kkJournal::Stop();
    std::printf("journal header written to the client's stream:\n%s", stream->text.c_str());
    return 0;
}
