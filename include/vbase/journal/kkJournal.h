/// \file
/// The call journal: its process-wide state and controls (start, stop, pause and resume recording
/// into a client stream, the count of live journaling twins that stops the journal by itself when the
/// last twin dies, the header that opens every journal), and the journal record, one short-lived
/// `kkJournal` object per journaled call that gathers the call's text and writes it as one block.
///
/// A record is made on entry to a journaled call and destroyed on exit. Values printed into it with
/// `<<` go to the arguments in mode `In` (the start), to the result in mode `Return`, and a caught
/// kernel exception in mode `Exception` writes the CATCH line at once:
///
///     kkJournal rec("Write", target);
///     rec << buffer; rec.Flush();        // "CALL   :  CStream0.Write(KByteBuffer[hello - 5Bytes])"
///     ... forward the call ...
///     rec.Return() << result;            // at exit: "RETURN :  true", then an empty line
///
/// Objects appear by their journal names (Obj0, CStream1): a twin is named the first time the
/// journal needs it, from its type's short name and a per-name counter that is never reset.
/// Records made while the journal is off or paused write nothing; nested records indent their
/// lines with one "\t> " per level.
///
/// The session is the normal entry point (its Start/End/Pause/ResumeJournalingEx); it hands on the
/// client's own stream, never a twin, so the journal's writes are never journaled themselves. The
/// state is process-wide and unlocked: one calling thread is assumed.
#pragma once

#include "vbase/cip/xany.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KBaseEnums.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

class KXException;
class KPoint3D;
class KVector3D;
class KColorRGB;
class KPointUV;
class KVectorUV;
class KMatrix3D;
class KBoxUV;
class KBox3D;
class KRay;
class KSingularity;
class KCurveEvalData;
class KSurfaceEvalData;
class KCsys;
class KByteBuffer;
class kkJournalBase;
/// A solid part of the kernel's modelling modules; the journal accepts and ignores it.
class sld_part;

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

    /// Where the next printed value goes.
    enum class ArgType : int32_t {
        In = 1,        ///< an argument of the call
        Exception = 2, ///< a caught kernel exception: the CATCH line
        Return = 3,    ///< a result
    };

    /// The record of a call of `method` on `target`. While the journal records, the target is
    /// named (a kernel object gets a new name when it has none, shown with "Unknown ") and the CALL
    /// line is started. While it does not, the record only counts itself in the nesting depth.
    kkJournal(const char* method, xobject* target)
        : m_method(method), m_recordingAtStart(m_shared.recording), m_pausedAtStart(m_shared.paused) {
        ++m_shared.depth;
        if (m_recordingAtStart && !m_pausedAtStart) Open(target);
    }
    /// The record of a call of the free function (no target).
    explicit kkJournal(const char* function)
        : m_method(function), m_recordingAtStart(m_shared.recording), m_pausedAtStart(m_shared.paused) {
        ++m_shared.depth;
        if (m_recordingAtStart && !m_pausedAtStart) InitCall(false);
    }
    /// Writes what is due (the rest of the CALL line, the RETURN line and an empty line), then
    /// lowers the nesting depth.
    ~kkJournal() {
        if (m_texts) Close();
        --m_shared.depth;
    }
    kkJournal(const kkJournal&) = delete;
    kkJournal& operator=(const kkJournal&) = delete;

    /// Set the mode; each returns the record so that a value can follow in one expression.
    kkJournal& In();
    kkJournal& Exception();
    kkJournal& Return();
    ArgType GetArgType() const { return m_mode; }

    /// Writes the pending CALL line now, before the call is forwarded, so that the blocks of calls
    /// nested in it follow it. A second flush writes an empty text.
    void Flush();
    /// Places ", " before the next value where the comma rule asks for one.
    void PutComma();
    /// Opens "sequence<element[,extra]>(" in the current buffer; `extra` may be null.
    void StartSequence(const char* element, const char* extra = nullptr);
    /// Closes the innermost sequence with ")".
    void EndSequence();

    /// Printers; every one does nothing while the journal does not record (apart from the
    /// conversion of the `xobject*` printer).
    kkJournal& operator<<(unsigned char value); ///< the kernel's bool: "true" or "false"
    kkJournal& operator<<(bool value);          ///< "true" or "false"
    kkJournal& operator<<(int value);           ///< decimal
    kkJournal& operator<<(double value);        ///< general format, 15 significant digits
    kkJournal& operator<<(const char* text);    ///< between double quotes; "NULL" for no text
    kkJournal& operator<<(const xstring& text); ///< as a text; "NULL" for a nil string
    kkJournal& operator<<(const xany& value);   ///< the object model's text of the value
    kkJournal& operator<<(KItemType value);     ///< "KItemType(3)", and likewise the others
    kkJournal& operator<<(KAccuracyType value);
    kkJournal& operator<<(KCurveEvalLimit value);
    kkJournal& operator<<(KSplineTangentCondition value);
    kkJournal& operator<<(KObjState value);
    kkJournal& operator<<(KTraversal value);
    kkJournal& operator<<(KPIEdgeRepresentType value);
    kkJournal& operator<<(KPIConvertCurveType value);
    kkJournal& operator<<(KPIConvertSurfaceType value);
    /// Value objects: their type name and coordinates (6 significant digits); null prints nothing.
    kkJournal& operator<<(KPoint3D* value);
    kkJournal& operator<<(KVector3D* value);
    kkJournal& operator<<(KColorRGB* value);
    kkJournal& operator<<(KPointUV* value);
    kkJournal& operator<<(KVectorUV* value);
    kkJournal& operator<<(KMatrix3D* value);
    kkJournal& operator<<(KBoxUV* value);
    kkJournal& operator<<(KBox3D* value);
    kkJournal& operator<<(KRay* value);
    kkJournal& operator<<(KSingularity* value);
    kkJournal& operator<<(KCurveEvalData* value);
    kkJournal& operator<<(KSurfaceEvalData* value);
    kkJournal& operator<<(KCsys* value);
    /// "KByteBuffer[" and the first 10 bytes raw, " - " and the count with "Bytes", then "]"; all
    /// the bytes and no count while `VELMORA_FULL_JOURNAL` is set.
    kkJournal& operator<<(KByteBuffer* value);
    /// Objects by their journal names; "NULL" for null.
    kkJournal& operator<<(KCommon* object);
    kkJournal& operator<<(KCCommon* object);
    /// Converted with `KCommon::cast` first, also while the journal does not record (so an object
    /// that is not a kernel object raises the type mismatch), then printed as `KCommon*`.
    kkJournal& operator<<(xobject* object);
    /// In mode `Exception`: the pending CALL line and "CATCH   : " with the exception's name, written
    /// at once. Prints nothing in the other modes.
    kkJournal& operator<<(KXException* exception);
    /// Accepted and ignored.
    kkJournal& operator<<(sld_part* part);
    /// Any other pointer has no printer (a pointer would otherwise print as a bool).
    template <class T>
    requires(!std::is_convertible_v<T*, xobject*> && !std::is_convertible_v<T*, const char*> &&
             !std::is_convertible_v<T*, sld_part*>) kkJournal&
    operator<<(T*) = delete;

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

    /// The number of characters written to a buffer since it was last rewound.
    static int64_t pcount(const std::string* buffer);

private:
    /// The record's texts: argument texts, the CALL line (and later a CATCH text), the comment and
    /// the result texts. They are made when the first text goes into one of them, so that a record
    /// made while the journal does not record costs nothing beyond its depth count.
    struct Texts {
        std::string inputs;
        std::string callLine;
        std::string comment;
        std::string retval;
    };

    /// Names the target and starts the CALL line (made while the journal records).
    void Open(xobject* target);
    /// Writes what is due and lets the texts go.
    void Close();
    /// The texts, made on first use.
    Texts& texts();
    /// Starts the CALL line: indentation, "CALL   :  ", ["Unknown "] [name "."], method, "(".
    void InitCall(bool newName);
    /// Everything due: the completed CALL line, the COMMENT and RETURN lines; rewinds what it used.
    std::string FormatMethod();
    void AddInput(const std::string& text);
    void AddOutput(const std::string& text);
    void AddRetval(const std::string& text);
    void AddComment(const std::string& text);
    /// Writes the text into the buffer of the mode, without any separator.
    void PutSeparator(const std::string& text);
    /// Places the text of a plain value, or of a value object, by the comma rule.
    void PutStandard(const std::string& text);
    void PutCompact(xobject* object, const std::string& text);
    void PutCommon(KCommon* object);
    void PutCommon(KCCommon* object);
    /// The journal name of an object's twin, made when missing and either `create` is set or the
    /// mode creates (`Return` for objects, `Exception` for exceptions); null for none. An object that
    /// is no twin has no name of its own: its short type name stands for it and nothing is stored.
    const char* GetName(KCommon* object, bool create);
    const char* GetName(KCCommon* object, bool create);
    const char* GetName(KXException* exception, bool create);
    /// The object's short type name followed by the counter in decimal.
    std::string CreateName(xobject* object, int64_t counter);
    /// The name of the twin behind `root`, made when missing and `create`; see GetName.
    const char* NameOf(xobject* object, kkImplRoot* root, bool create);
    /// The buffer of the current mode (inputs for `In`, the return value for `Return`).
    std::string& ModeBuffer();
    /// The record writes at its flush and end: it was made while recording and not paused, the
    /// journal holds a stream and is not paused now, and no exception was written.
    bool DueToWrite() const;
    /// The indentation of the current nesting depth.
    static std::string Indentation();

    ArgType m_mode = ArgType::In;
    const char* m_targetName = nullptr;
    const char* m_method = nullptr;
    bool m_clientTarget = false;
    bool m_recordingAtStart = false;
    bool m_pausedAtStart = false;
    int32_t m_separators = 0;
    std::unique_ptr<Texts> m_texts;
};
