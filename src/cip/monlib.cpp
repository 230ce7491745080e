// Monitor files: parsing appended records into parameters and reading or rewriting their values.
#include "vbase/cip/monlib.h"

#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"

#include <cstring>

namespace monlib {

namespace {

// The record types of a monitor file.
enum : int32_t { kBoolRecord = 0, kIntRecord = 1, kRealRecord = 2, kStringRecord = 3 };

// Wraps a new XStream carrying the stream, the error and the text in an xthrowable handle and
// throws it. Since it never returns, callers use it as a plain guard: the code after a call may
// rely on the tested condition being false.
[[noreturn]] void raise(iolib::Stream* stream, iolib::Error error, const char* detail) {
    xthrow(xrcunihandle<xthrowable>(static_cast<xthrowable*>(new iolib::XStream(stream, error, detail))));
}

// Counts bytes up to the terminator, not characters, which is the unit record sizes are compared
// in; a nil string counts as 0 and "abc" as 3.
int64_t textLength(const xstring& s) {
    return s.isNil() ? 0 : static_cast<int64_t>(std::strlen(s.CastToCString()));
}

/// The reader of a parameter's "Value" attribute: the value of the parameter's own type.
xany readValue(xobject* object) {
    return cipReadAs<Param>(object, cipNoObjectValue(object), [](Param* p) { return p->getAnyValue(); });
}

} // namespace

// The base record offers just the name. Each derived record adds its own "Value", because the
// declared type of that attribute differs while the reader, readValue, is shared.
constexpr cipStructDesc kParam = {
    "monlib::Param", false, {}, {CIP_ATTR(Param, "Name", cipGetRtti_string, 0, getName)}};
CIP_DEFINE_CLASS(Param, kParam, xobject)
constexpr cipStructDesc kIntParam = {
    "monlib::IntParam", false, {&Param::getClassRtti}, {{"Value", cipGetRtti_int, 0, &readValue}}};
// The parent stands here twice, as a getter in the descriptor and as the C++ base in the macro;
// the two have to agree.
CIP_DEFINE_CLASS(IntParam, kIntParam, Param)
constexpr cipStructDesc kBoolParam = {
    "monlib::BoolParam", false, {&Param::getClassRtti}, {{"Value", cipGetRtti_bool, 0, &readValue}}};
CIP_DEFINE_CLASS(BoolParam, kBoolParam, Param)
constexpr cipStructDesc kRealParam = {
    "monlib::RealParam", false, {&Param::getClassRtti}, {{"Value", cipGetRtti_real, 0, &readValue}}};
CIP_DEFINE_CLASS(RealParam, kRealParam, Param)
constexpr cipStructDesc kStringParam = {
    "monlib::StringParam",
    false,
    {&Param::getClassRtti},
    {{"Value", cipGetRtti_string, 0, &readValue}, CIP_ATTR(StringParam, "Size", cipGetRtti_int, 0, getSize)}};
CIP_DEFINE_CLASS(StringParam, kStringParam, Param)
constexpr cipDictionaryDesc kParamDict =
    cipDictionaryDescOf<ParamDict>("monlib::ParamDict", false, &cipRttiOf<Param>);
CIP_DEFINE_CLASS(ParamDict, kParamDict, xobject)
constexpr cipStructDesc kFile = {"monlib::File",
                                 false,
                                 {},
                                 {CIP_ATTR(File, "Title", cipGetRtti_string, 0, getTitle),
                                  CIP_ATTR(File, "Params", &cipRttiOf<ParamDict>, 0, getParams)}};
// "Params" is read through getParams(), so reading it by way of the record also parses whatever
// has been appended to the file.
CIP_DEFINE_CLASS(File, kFile, xobject)

// ---- Parameters ----

Param::Param(File* file, const char* name, int64_t position) : name_(name), file_(file), position_(position) {
    file_->params_.set(name, xany(static_cast<xobject*>(this)));
    // made_ is the owning list: the File destructor deletes from it and not from the dictionary,
    // so two records with the same name still leave two entries here to be freed.
    file_->made_.push_back(this);
}

// Moves the file's one shared stream to the start of this parameter's value, past the record
// header. Other parameters and Update() move the same stream, so each access has to come through
// here first.
iolib::SeekStream& Param::seek() {
    iolib::SeekStream& s = file_->stream();
    s.Seek(position_, iolib::ioBegin);
    return s;
}

namespace {
/// Writes the value with the stream's typed write at the stream's position and flushes it, so that
/// a reader of the file sees every change at once; answers the value.
template <class T, class V> V rewrite(iolib::SeekStream& s, void (iolib::Stream::*write)(T), V value) {
    (s.*write)(value);
    // Without the flush a changed value could stay in this stream's buffer while other readers
    // still see the old one.
    s.Flush(true);
    return value;
}
} // namespace

// Nothing is cached: each call reads the file again, so a value rewritten in place by another
// writer can be picked up without parsing the record anew.
xbool BoolParam::getValue() {
    return seek().ReadBool();
}
// The new value takes the place of the old one in the same format, so the records after it keep
// their positions.
xbool BoolParam::setValue(xbool value) {
    return rewrite(seek(), &iolib::Stream::WriteBool, value);
}

int32_t IntParam::getValue() {
    return seek().ReadInt();
}
int32_t IntParam::setValue(int32_t value) {
    return rewrite(seek(), &iolib::Stream::WriteInt, value);
}

double RealParam::getValue() {
    return seek().ReadReal();
}
double RealParam::setValue(double value) {
    return rewrite(seek(), &iolib::Stream::WriteReal, value);
}

xstring StringParam::getValue() {
    // Called for its effect on the stream alone; the read below goes through the File and
    // continues from the position set here.
    seek();
    return file_->ReadString();
}

// Checks the length before anything is written, so a refused value leaves the file untouched. With
// size_ 8, a text of 8 bytes is accepted and one of 9 raises.
xstring StringParam::setValue(const char* value) {
    xstring text(value);
    // A longer text would overwrite the records after this one.
    if (textLength(text) > size_) raise(&file_->stream(), iolib::ioImproperFunction, "setValue");
    rewrite(seek(), &iolib::Stream::WriteString, value);
    return text;
}

// Looks only at records already parsed and gives nullptr for an unknown name. A dictionary fetched
// through File::getParams() has just been brought up to date; a pointer kept from earlier may lag
// behind the file.
Param* ParamDict::findParam(const char* name) {
    xany v;
    if (!find(name, &v)) return nullptr;
    return Param::softcast(v.toObject());
}

// ---- The file ----

File::File(iolib::SeekStream* stream, int64_t start, const char* title)
    : stream_(stream), parsedEnd_(start), title_(title) {}

File::~File() {
    // The dictionary's values hold references to the parameters, so they must go while the objects
    // still exist; clearing after the deletes would release freed memory.
    params_.clear();
    for (Param* p : made_)
        delete p;
}

// Parses new records before answering, so this call can raise on a malformed file. The result
// points at a member and is valid only as long as the File.
ParamDict* File::getParams() {
    Update();
    return &params_;
}

xstring File::ReadString() {
    return stream_->ReadString(nullptr);
}

// Steps over a string field that has a fixed room: with size 10 and the text "abc", 3 bytes are
// text and the remaining 7 are skipped. A negative size or a text longer than its room raises.
void File::SkipString(int32_t size) {
    xstring text = ReadString();
    int64_t length = textLength(text);
    if (size < 0 || length > size) raise(stream_, iolib::ioIncompatibleFormat, "Weird string size");
    stream_->Seek(size - length, iolib::ioCur);
}

// Parses only what lies beyond parsedEnd_, so parameters made earlier stay in place and keep their
// identity. The file size is measured once at the start; records appended during the run are left
// for the next call.
void File::Update() {
    iolib::SeekStream& s = *stream_;
    s.Sync();
    s.Seek(0, iolib::ioEnd);
    const int64_t size = s.Tell();
    // Existing parameters hold absolute positions, which mean nothing once the file has been cut
    // below the parsed part.
    if (size < parsedEnd_) raise(stream_, iolib::ioIncompatibleFormat, "monFile has shrunk!");
    if (size == parsedEnd_) return;
    s.Seek(parsedEnd_, iolib::ioBegin);
    while (s.Tell() < size) {
        const int64_t recordStart = s.Tell();
        const int32_t type = s.ReadInt();
        s.ReadInt(); // reserved
        xstring name = ReadString();
        const char* n = name.isNil() ? "" : name.CastToCString();
        switch (type) {
        case kBoolRecord:
            // The position is taken after the header and before the value is read. The constructor
            // files the object in params_ and made_, which is why the result of new is dropped;
            // the read that follows only moves the stream to the next record.
            new BoolParam(this, n, s.Tell());
            s.ReadBool();
            break;
        case kIntRecord:
            new IntParam(this, n, s.Tell());
            s.ReadInt();
            break;
        case kRealRecord:
            new RealParam(this, n, s.Tell());
            s.ReadReal();
            break;
        case kStringRecord: {
            const int32_t room = s.ReadInt();
            // Taken after the room count, so rewriting the text never touches that count.
            const int64_t position = s.Tell();
            xstring text = ReadString();
            const int64_t length = textLength(text);
            if (room < 0 || length > room) raise(stream_, iolib::ioIncompatibleFormat, "Weird string size");
            // The record takes its full room whatever the text length: with room 10 and a text of
            // 3 bytes, the next record starts 7 bytes past the end of the string just read.
            const int64_t end = s.Tell() + (room - length);
            if (end > size) { // the writer has not finished this record yet
                // No parameter has been made for this record yet, so reading it again from its
                // start on the next call creates no duplicate.
                parsedEnd_ = recordStart;
                return;
            }
            new StringParam(this, n, position, room);
            s.Seek(end, iolib::ioBegin);
            break;
        }
        default:
            // The length of a record follows from its type, so an unknown type leaves no way to
            // find the next record.
            raise(stream_, iolib::ioIncompatibleFormat, "Weird parameter type");
        }
        // Moved forward after each complete record, so if a later one raises, the next call does
        // not create the earlier parameters again.
        parsedEnd_ = s.Tell();
    }
    parsedEnd_ = s.Tell();
}

} // namespace monlib
