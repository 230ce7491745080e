// The session implementation's file streams. Its journal controls and its twin are where the session
// meets the journal (src/journal/kkSessionControl.cpp).
#include "vbase/kernelapi/KBaseSession_i.h"

#include "vbase/kernelapi/KKStream.h"

#include <initializer_list>

namespace {

/// A kernel file stream on the path opened with the first mode that succeeds; null when none does
/// (the stream is deleted then).
xrchandle<KCStream> openStream(const char* path, std::initializer_list<const char*> modes) {
    xrchandle<KKStream> stream(new KKStream(path));
    for (const char* mode : modes)
        if (stream->Open(mode)) return xrchandle<KCStream>(stream.get());
    return nullptr;
}

} // namespace

void KBaseSession_i::JournalCommentEx(const char*) {}

xrchandle<KCStream> KBaseSession_i::CreateFileStreamEx(const char* path, bool text) {
    return openStream(path, {text ? "w+" : "w+b"});
}

xrchandle<KCStream> KBaseSession_i::OpenFileStreamEx(const char* path) {
    return openStream(path, {"r+b", "rb"});
}

KBaseSession_i* KBaseSession_i::GetSessionInternalEx() {
    return nullptr;
}
