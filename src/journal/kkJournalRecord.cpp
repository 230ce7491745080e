// The journal record: the text of one journaled call, its placement rules and when it is written.
#include "vbase/journal/kkJournal.h"

#include "journal/kkJournalText.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/toolkit/btkAbort.h"

namespace {

/// Where a broken placement invariant reports itself: the comma rule, and the plain separator.
constexpr const char* kCommaUnit = "kkJournal";
// These are fixed figures handed to _Abort beside the unit name, not taken from __LINE__, so a
// reported place stays the same when the code around it moves.
constexpr int kCommaLine = 387;
constexpr const char* kSeparatorUnit = "kkJournal.h";
constexpr int kSeparatorLine = 166;

void write(const std::string& text) {
    kkJournalWrite(text.data(), text.size());
}

} // namespace

// Tries the three kinds in turn and stops at the first cast that succeeds. Only a kernel object is
// asked for a name twice: when the first lookup finds none, the second makes one and the call line
// marks it "Unknown ". A target of no known kind adds no name of its own.
void kkJournal::Open(xobject* target) {
    bool newName = false;
    if (KCCommon* client = KCCommon::softcast(target); !cipIsNoObject(client)) {
        // Callback objects and exceptions are named only where they are passed or returned.
        m_targetName = GetName(client, false);
        m_clientTarget = true;
    } else if (KXException* exception = KXException::softcast(target); !cipIsNoObject(exception)) {
        m_targetName = GetName(exception, false);
    } else if (KCommon* object = KCommon::softcast(target); !cipIsNoObject(object)) {
        m_targetName = GetName(object, false);
        if (!m_targetName) {
            m_targetName = GetName(object, true);
            newName = m_targetName != nullptr;
        }
    }
    InitCall(newName);
}

// Writes what is still unwritten and a blank line after the call, then drops the texts even when
// nothing was due. After a caught exception nothing is written here, because the exception printer
// has already put out the call line and the CATCH line.
void kkJournal::Close() {
    if (DueToWrite()) {
        write(FormatMethod());
        write("\n");
    }
    m_texts.reset();
}

kkJournal::Texts& kkJournal::texts() {
    if (!m_texts) m_texts = std::make_unique<Texts>();
    return *m_texts;
}

kkJournal& kkJournal::In() {
    m_mode = ArgType::In;
    return *this;
}

kkJournal& kkJournal::Exception() {
    m_mode = ArgType::Exception;
    return *this;
}

kkJournal& kkJournal::Return() {
    m_mode = ArgType::Return;
    return *this;
}

int64_t kkJournal::pcount(const std::string* buffer) {
    return buffer ? static_cast<int64_t>(buffer->size()) : 0;
}

// The loop starts at 1, so an outermost call at depth 1 gets no prefix and a call at depth 3 gets
// two markers.
std::string kkJournal::Indentation() {
    std::string text;
    for (int32_t i = 1; i < m_shared.depth; ++i)
        text += "\t> ";
    return text;
}

// Leaves the parenthesis open: arguments collect in a separate text, and FormatMethod or the
// exception printer closes it.
void kkJournal::InitCall(bool newName) {
    std::string& line = texts().callLine;
    line = Indentation();
    line += "CALL   :  ";
    if (m_targetName) {
        if (newName) line += "Unknown ";
        line += m_targetName;
        line += '.';
    }
    if (m_method) line += m_method;
    line += '(';
}

// The state at the start counts as well as the present one, so a call begun during a pause stays
// unwritten even if the journal resumes before it ends.
bool kkJournal::DueToWrite() const {
    return m_recordingAtStart && m_mode != ArgType::Exception && !m_shared.stream.isNull() &&
           !m_shared.paused && !m_pausedAtStart;
}

// Hands out each text once and empties it, so a Close after a Flush adds only what came in
// between, typically the RETURN line. Inputs go out only together with a call line.
std::string kkJournal::FormatMethod() {
    std::string text;
    if (!m_texts) return text;
    Texts& t = *m_texts;
    if (pcount(&t.callLine) > 0) {
        text = std::move(t.callLine);
        text += t.inputs;
        if (m_mode != ArgType::Exception) text += ')';
        text += '\n';
        // A moved-from string has no guaranteed content; clearing it makes the emptiness test
        // above reliable next time.
        t.callLine.clear();
        t.inputs.clear();
    }
    if (pcount(&t.comment) > 0) {
        text += Indentation();
        text += "COMMENT: ";
        text += t.comment;
        text += '\n';
        t.comment.clear();
    }
    if (pcount(&t.retval) > 0) {
        text += Indentation();
        text += "RETURN :  ";
        text += t.retval;
        text += '\n';
        t.retval.clear();
    }
    return text;
}

void kkJournal::Flush() {
    if (DueToWrite()) write(FormatMethod());
}

std::string& kkJournal::ModeBuffer() {
    return m_mode == ArgType::Return ? texts().retval : texts().inputs;
}

// m_separators holds nesting and position in one number: 0 is outside any sequence, odd is a
// sequence still without elements, even is one that has some. Starting a sequence gives 1, its
// first element turns that into 2 without a comma, and the second finds 2 and gets ", ".
void kkJournal::PutComma() {
    if (m_mode == ArgType::Exception) {
        // Nothing is placed once the exception has been written.
        _Abort(nullptr, kCommaUnit, kCommaLine);
        return;
    }
    std::string& buffer = ModeBuffer();
    if (m_separators == 0) {
        if (pcount(&buffer) > 0) buffer += ", ";
    } else if (m_separators % 2 != 0) {
        ++m_separators; // the first element of a sequence
    } else {
        buffer += ", ";
    }
}

void kkJournal::PutSeparator(const std::string& text) {
    if (m_mode == ArgType::Exception) {
        _Abort(nullptr, kSeparatorUnit, kSeparatorLine);
        return;
    }
    ModeBuffer() += text;
}

void kkJournal::StartSequence(const char* element, const char* extra) {
    PutComma();
    // PutComma has already reported the misuse; this test keeps the text and the counter unchanged
    // should _Abort return.
    if (m_mode == ArgType::Exception) return;
    std::string text = "sequence<";
    if (element) text += element;
    if (extra) {
        text += ',';
        text += extra;
    }
    text += ">(";
    ModeBuffer() += text;
    ++m_separators;
}

// Steps back to the enclosing level's even value. An inner sequence with elements stands at 4 and
// goes to 3, then 2; an empty one stands at 3 and goes straight to 2. The outer sequence then sees
// 2 and puts a comma before its next element.
void kkJournal::EndSequence() {
    PutSeparator(")");
    if (m_mode == ArgType::Exception) return;
    --m_separators;
    if (m_separators % 2 != 0) --m_separators;
}

// The comma is judged on the current mode's buffer while the text goes to the inputs, so the mode
// must not be Return here; PutStandard sees to that.
void kkJournal::AddInput(const std::string& text) {
    PutComma();
    if (m_mode != ArgType::Exception) texts().inputs += text;
}

void kkJournal::AddRetval(const std::string& text) {
    PutComma();
    if (m_mode != ArgType::Exception) texts().retval += text;
}

void kkJournal::AddOutput(const std::string& text) {
    texts().callLine += text;
}

void kkJournal::AddComment(const std::string& text) {
    texts().comment += text;
}

void kkJournal::PutStandard(const std::string& text) {
    if (m_mode == ArgType::Return)
        AddRetval(text);
    else
        AddInput(text); // mode In; in mode Exception the comma rule stops
}

void kkJournal::PutCompact(xobject*, const std::string& text) {
    PutStandard(text);
}

void kkJournal::PutCommon(KCommon* object) {
    // Leaving before any lookup means no name is made for an object that will not be printed.
    if (m_mode == ArgType::Exception) return;
    if (!object) return PutStandard("NULL");
    // A result is named without "Unknown "; an argument that enters the journal unnamed gets one.
    if (const char* name = GetName(object, false)) return PutStandard(name);
    const char* name = GetName(object, true);
    PutStandard(std::string("Unknown ") + (name ? name : ""));
}

void kkJournal::PutCommon(KCCommon* object) {
    if (m_mode == ArgType::Exception) return;
    if (!object) return PutStandard("NULL");
    if (const char* name = GetName(object, false)) return PutStandard(name);
    const char* name = GetName(object, true);
    PutStandard(std::string("Unknown ") + (name ? name : ""));
}

// Writes at once instead of collecting, since Close and Flush are silent in this mode; Exception()
// must therefore come first. In the other modes an exception leaves no text. If the call line was
// flushed earlier, only the CATCH line goes out.
kkJournal& kkJournal::operator<<(KXException* exception) {
    if (!IsRecording() || cipIsNoObject(exception)) return *this;
    if (m_mode != ArgType::Exception) return *this;
    const char* name = GetName(exception, false); // mode Exception makes a missing name
    std::string text;
    if (m_texts && pcount(&m_texts->callLine) > 0) {
        // The CALL line as a flush would have written it.
        text = std::move(m_texts->callLine);
        text += m_texts->inputs;
        text += ")\n";
        m_texts->callLine.clear();
        m_texts->inputs.clear();
    }
    text += "CATCH   : ";
    if (name) text += name;
    text += '\n';
    write(text);
    return *this;
}
