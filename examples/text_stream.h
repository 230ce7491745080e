// The client stream of the example programs: a kernel byte stream whose writes collect in a string.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"

#include <string>

/// The client's own byte stream: everything written goes into a string.
class TextStream : public KCStream {
public:
    void Read(xrchandle<KByteBuffer> buffer, int) override { buffer->SetCount(0); }
    bool Write(xrchandle<KByteBuffer> buffer) override {
        text.append(reinterpret_cast<const char*>(buffer->GetBuffer()),
                    static_cast<size_t>(buffer->GetCount()));
        return true;
    }
    int GetPos() override { return static_cast<int>(text.size()); }
    bool SetPos(int) override { return true; }
    bool DoClose() override { return true; }

    std::string text;
};
