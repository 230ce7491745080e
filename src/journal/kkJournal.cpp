// The journal's state, its controls, the header and the plain text writer.
#include "vbase/journal/kkJournal.h"

#include "journal/kkJournalClock.h"
#include "journal/kkJournalLoad.h"
#include "journal/kkJournalNames.h"
#include "journal/kkJournalText.h"
#include "vbase/kernelapi/KBaseSessionFactory.h"
#include "vbase/kernelapi/KByteBuffer.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Constant-initialised: the state exists before any load step and is never destroyed, so a twin
// that dies after the library's unload still finds a valid, idle journal. The stream handle is
// constructed by the load step and released by the unload step.
constinit kkJournal::Shared kkJournal::m_shared;

namespace {

kkJournalClock g_clock = &date_now;

/// True while a text is being handed to the stream: what a stream's own calls would add is dropped.
bool g_writing = false;

} // namespace

/// Writes the bytes through views of at most INT32_MAX bytes; an empty text is one write of length
/// 0. The stream is held for the call, as a stream that stops the journal from inside its Write
/// would otherwise be deleted under it. Failures and exceptions of the stream are not reported: the
/// journal goes on.
void kkJournalWrite(const char* text, size_t length) {
    if (g_writing || kkJournal::m_shared.stream.isNull()) return;
    g_writing = true;
    xrchandle<KCStream> stream = kkJournal::m_shared.stream;
    try {
        do {
            int n = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
            auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
            xrchandle<KByteBuffer> view(new KByteBuffer(bytes, n, n));
            stream->Write(view);
            text += n;
            length -= static_cast<size_t>(n);
        } while (length > 0);
    } catch (xthrowable* e) {
        xrcrelease(e);
    } catch (...) {
    }
    g_writing = false;
}

namespace {

void writeText(const std::string& text) {
    kkJournalWrite(text.data(), text.size());
}

/// The header: the title line in one write, then the release and creation-date lines and an empty
/// line in a second. The hour is on a 12-hour dial where noon and midnight both read 0.
void writeHeader() {
    writeText("## Velmora Journal File ##\n");

    std::string text = "## Velmora Release: ";
    xstring release = KBaseSessionFactory::GetReleaseString();
    if (const char* code = release.CastToCString(); !cipIsNoObject(code)) text += code;
    text += "\n## Creation Date : ";
    date_rec now{};
    if (g_clock(&now)) {
        int hour12 = now.hour >= 12 ? now.hour - 12 : now.hour;
        char line[96];
        std::snprintf(line, sizeof line, "%d/%d/%d %d:%s%d%sM", now.month + 1, now.day, now.year + 1900,
                      hour12, now.minute < 10 ? "0" : "", now.minute, now.hour < 12 ? "A" : "P");
        text += line;
    }
    text += "\n\n";
    writeText(text);
}

void dropStream() {
    kkJournal::m_shared.stream = nullptr;
}

} // namespace

void kkJournalSetClock(kkJournalClock clock) {
    g_clock = clock ? clock : &date_now;
}

dsStringMap& kkJournalNameCounts() {
    static dsStringMap* counts = new dsStringMap();
    return *counts;
}

bool kkJournal::IsRecording() {
    return m_shared.recording && !m_shared.paused;
}

bool kkJournal::Start(xrchandle<KCStream> stream) {
    return StartEx(stream);
}

bool kkJournal::StartEx(xrchandle<KCStream> stream) {
    if (m_shared.recording || stream.isNull()) return false;
    m_shared.stream = stream;
    m_shared.recording = true;
    m_shared.paused = false;
    writeHeader();
    return true;
}

bool kkJournal::Stop() {
    if (!m_shared.recording) return false;
    dropStream();
    m_shared.recording = false;
    return true;
}

bool kkJournal::Pause() {
    if (!m_shared.recording || m_shared.paused || m_shared.stream.isNull()) return false;
    m_shared.paused = true;
    return true;
}

bool kkJournal::Resume() {
    if (!m_shared.recording || !m_shared.paused || m_shared.stream.isNull()) return false;
    m_shared.paused = false;
    return true;
}

int32_t kkJournal::IncrementWrapperCount() {
    return ++m_shared.liveTwins;
}

int32_t kkJournal::DecrementWrapperCount() {
    int32_t count = --m_shared.liveTwins;
    if (count == 0) {
        // The last twin is gone: the journal stops by itself.
        m_shared.recording = false;
        m_shared.paused = false;
        dropStream();
    }
    return count;
}

void kkJournal::JournalString(const char* text) {
    if (text) kkJournalWrite(text, std::strlen(text));
}

void kkJournalLoadState() {
    new (&kkJournal::m_shared.stream) xrchandle<KCStream>();
    kkJournal::m_shared.recording = false;
    kkJournal::m_shared.paused = false;
    kkJournal::m_shared.depth = 0;
    kkJournal::m_shared.liveTwins = 0;
    (void)kkJournalNameCounts();
}

void kkJournalUnloadState() {
    // The state stays for twins that die later; only the stream goes, and the journal is idle.
    kkJournal::m_shared.recording = false;
    kkJournal::m_shared.paused = false;
    dropStream();
}
