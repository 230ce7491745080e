/// \file
/// The kernel's byte stream: the journal writes its text into one, the session hands out file
/// streams, and a client may implement its own over any storage.
///
/// A stream is a callback object: a client's implementation derives from `KCStream` and leaves
/// `_CastToImpl` null; the kernel's own streams are `KCCommon_i` implementations.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/kkClass.h"

class VB_API KCStream : public virtual xobject, public virtual KCCommon {
    KK_DECLARE_CLASS(KCStream);

public:
    /// Reads at most `count` bytes (no more than the buffer's capacity) into the buffer's memory
    /// from the current position and sets the buffer's count to the number read (0 at the end).
    virtual void Read(xrchandle<KByteBuffer> buffer, int count) = 0;
    /// Writes the buffer's count bytes at the current position; true when all were written.
    virtual bool Write(xrchandle<KByteBuffer> buffer) = 0;
    /// The position, in bytes from the start.
    virtual int GetPos() = 0;
    /// Moves to the position; -1 moves to the end of the data.
    virtual bool SetPos(int position) = 0;
    /// Releases what the stream holds; true on success.
    virtual bool DoClose() = 0;
};
