// Test doubles of the kernel interface: a kernel object with a state hook, a kernel-implemented
// callback, client callbacks and an in-memory client stream; and small helpers.
#pragma once

#include "cip/cip_test_access.h"

#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/kernelapi/KBaseSession.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/KXException_i.h"

#include <string>
#include <vector>

/// A kernel object whose UpdateObjState may move it to another state, counting its calls and
/// noting its deletion.
class tObj : public KObj_i {
public:
    explicit tObj(KObjState s, bool* deleted = nullptr) : KObj_i(s), deleted_(deleted) {}
    ~tObj() override {
        if (deleted_) *deleted_ = true;
    }
    void UpdateObjState() override {
        ++updates;
        if (next >= 0) SetObjState(static_cast<KObjState>(next));
    }
    /// The uncounted twin pointer, as the implementation keeps it.
    xobject* cachedTwin() const { return m_wrapper; }

    int updates = 0;
    int next = -1;

private:
    bool* deleted_;
};

/// A callback object the kernel implements: its twin is a plain callback twin, cached like a kernel
/// object's.
class tKernelCallback : public KCCommon_i {
public:
    xobject* GetWrapper() override {
        if (!m_wrapper) m_wrapper = static_cast<xobject*>(new KCCommon_j(xrcunihandle<xobject>(this)));
        return m_wrapper;
    }
    xobject* cachedTwin() const { return m_wrapper; }
};

/// A client's action: an object with no implementation side.
class tClientAction : public KCAction {};

/// A session implementation that answers nothing, for the casts of the session interface.
class tSession : public KCommon_i, public virtual KBaseSession {
public:
    bool StartJournalingEx(xrchandle<KCStream>) override { return false; }
    bool EndJournalingEx() override { return false; }
    bool PauseJournalingEx() override { return false; }
    bool ResumeJournalingEx() override { return false; }
    void JournalCommentEx(const char*) override {}
    xrchandle<KCStream> CreateFileStreamEx(const char*, bool) override { return nullptr; }
    xrchandle<KCStream> OpenFileStreamEx(const char*) override { return nullptr; }
};

/// A client stream over a string; it may throw from Write, or call back into whatever `onWrite`
/// does.
class tMemStream : public KCStream {
public:
    void Read(xrchandle<KByteBuffer> buffer, int count) override {
        int n = 0;
        while (n < count && n < buffer->GetCapacity() && pos < data.size())
            buffer->GetBuffer()[n++] = static_cast<unsigned char>(data[pos++]);
        buffer->SetCount(n);
    }
    bool Write(xrchandle<KByteBuffer> buffer) override {
        ++writes;
        if (onWrite) onWrite();
        if (throwCode >= 0) ThrowKernelError(throwCode);
        data.append(reinterpret_cast<const char*>(buffer->GetBuffer()),
                    static_cast<size_t>(buffer->GetCount()));
        pos = data.size();
        return true;
    }
    int GetPos() override { return static_cast<int>(pos); }
    bool SetPos(int p) override {
        pos = p < 0 ? data.size() : static_cast<size_t>(p);
        return true;
    }
    bool DoClose() override { return true; }

    std::string data;
    size_t pos = 0;
    int writes = 0;
    int throwCode = -1;
    void (*onWrite)() = nullptr;
};

/// A client stream over 100 bytes that can be told to throw from Read or return false from Write.
class tFaultStream : public tMemStream {
public:
    void Read(xrchandle<KByteBuffer> buffer, int count) override {
        ++reads;
        lastCount = count;
        if (throwRead) ThrowKernelError(1);
        tMemStream::Read(buffer, count);
    }
    bool Write(xrchandle<KByteBuffer> buffer) override {
        if (refuse) return false;
        return tMemStream::Write(buffer);
    }
    int reads = 0;
    int lastCount = 0;
    bool throwRead = false;
    bool refuse = false;
};
