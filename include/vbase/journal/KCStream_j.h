/// \file
/// The journaling twin of a byte stream: of a kernel file stream, which caches it, or of a stream the
/// client implements, wrapped anew by `kkMakeClientWrapper` each time it reaches the kernel. Every
/// operation is a journaled call forwarded to the stream the twin holds.
#pragma once

#include "vbase/export.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/kernelapi/KCStream.h"

class VB_API KCStream_j : public KCCommon_j, public virtual KCStream, public kkJournalTarget<KCStream> {
public:
    explicit KCStream_j(const xrcunihandle<xobject>& wrapped) : KCCommon_j(wrapped) {
        SetJournalTarget(GetWrappedObject());
    }

    /// Journaled "Read": the buffer as it is before the read, and the count.
    void Read(xrchandle<KByteBuffer> buffer, int count) override;
    /// Journaled "Write" of the buffer.
    bool Write(xrchandle<KByteBuffer> buffer) override;
    /// Journaled "GetPos".
    int GetPos() override;
    /// Journaled "SetPos".
    bool SetPos(int position) override;
    /// Journaled "DoClose".
    bool DoClose() override;
};
