// The stream twin: each operation is a journaled call on the stream the twin holds.
#include "vbase/journal/KCStream_j.h"

#include "vbase/journal/kkJournaledCall.h"

void KCStream_j::Read(xrchandle<KByteBuffer> buffer, int count) {
    kkJournaledCall("Read", this, &KCStream::Read, buffer, count);
}

bool KCStream_j::Write(xrchandle<KByteBuffer> buffer) {
    return kkJournaledCall("Write", this, &KCStream::Write, buffer);
}

int KCStream_j::GetPos() {
    return kkJournaledCall("GetPos", this, &KCStream::GetPos);
}

bool KCStream_j::SetPos(int position) {
    return kkJournaledCall("SetPos", this, &KCStream::SetPos, position);
}

bool KCStream_j::DoClose() {
    return kkJournaledCall("DoClose", this, &KCStream::DoClose);
}
