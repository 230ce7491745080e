/// \file
/// The call journal's process-wide state and its controls: start, stop, pause and resume recording
/// into a client stream, the count of live journaling twins that stops the journal by itself when the
/// last twin dies, and the header that opens every journal.
///
/// The session is the normal entry point (its Start/End/Pause/ResumeJournalingEx); it hands on the
/// client's own stream, never a twin, so the journal's writes are never journaled themselves. The
/// state is process-wide and unlocked: one calling thread is assumed.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"

#include <cstdint>

class VB_API kkJournal {
public:
    /// The journal's one state. Whenever `recording` is true, `stream` holds the stream the journal
    /// was started on. It is never destroyed: twins that die late in the process still find it.
    struct Shared {
        bool recording = false;
        bool paused = false;
        /// Number of journal records now alive, recording or not: the nesting level of a call.
        int32_t depth = 0;
        union {
            /// Zero until the load step constructs the handle in its place.
            uintptr_t streamUnset = 0;
            /// Where journal text goes; empty when no journal runs.
            xrchandle<KCStream> stream;
        };
        /// Number of journaling twins now alive.
        int32_t liveTwins = 0;

        constexpr Shared() noexcept {}
        ~Shared() {}
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
    };

    static Shared m_shared;

    /// Recording and not paused: the journal writes.
    static bool IsRecording();
    /// The same as `StartEx`.
    static bool Start(xrchandle<KCStream> stream);
    /// Holds the stream, sets recording, clears paused and writes the header; false (and nothing
    /// changes) when a journal already runs or the handle is empty.
    static bool StartEx(xrchandle<KCStream> stream);
    /// Drops the stream and clears recording (paused stays); false when not recording.
    static bool Stop();
    /// Sets paused when recording, not paused and a stream is held; else false.
    static bool Pause();
    /// Clears paused when recording, paused and a stream is held; else false.
    static bool Resume();
    /// One more live twin; the new count.
    static int32_t IncrementWrapperCount();
    /// One twin fewer; when the last one goes the journal stops (stream dropped, both flags
    /// cleared). The new count.
    static int32_t DecrementWrapperCount();
    /// Writes the text to the journal stream (nothing when there is none). A failing or throwing
    /// stream is not reported, and text made while a write is in progress is dropped.
    static void JournalString(const char* text);
};
