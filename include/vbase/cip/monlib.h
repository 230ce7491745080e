/// \file
/// The monitor library: named parameters kept at fixed places in a file of typed records.
///
/// A record is {type int (0 bool, 1 int, 2 real, 3 string), reserved int, name string, [size int for
/// strings], value}, every item encoded by the file stream's serializer; a string value occupies the
/// room of a `size`-byte text whatever its current length. Records are appended over time: a
/// `File` reads those appended since its last look whenever its `Params` are asked for, and each
/// `Param` reads or rewrites its value in place, flushing every write. A file whose content cannot
/// be parsed (a shrunk file, an unknown record type, a string room smaller than its text) raises
/// `iolib::XStream` with `ioIncompatibleFormat`; the parameters read so far stay.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>
#include <vector>

namespace monlib {

class File;

/// One named value of a monitor file (not reference counted; the file owns it).
class VB_API Param : public virtual xobject {
    CIP_DECLARE_CLASS(Param);

public:
    xstring getName() const { return name_; }
    /// The current value, read from the file, as a value of the parameter's type.
    virtual xany getAnyValue() = 0;
    virtual int64_t getPosition() const { return position_; }

protected:
    /// Enters the parameter into the file's Params under its name.
    Param(File* file, const char* name, int64_t position);
    iolib::SeekStream& seek();

    xstring name_;
    File* file_;
    int64_t position_;
};

class VB_API BoolParam : public Param {
    CIP_DECLARE_CLASS(BoolParam);

public:
    BoolParam(File* file, const char* name, int64_t position) : Param(file, name, position) {}
    xbool getValue();
    xbool setValue(xbool value);
    xany getAnyValue() override { return xany(getValue()); }
};

class VB_API IntParam : public Param {
    CIP_DECLARE_CLASS(IntParam);

public:
    IntParam(File* file, const char* name, int64_t position) : Param(file, name, position) {}
    int32_t getValue();
    int32_t setValue(int32_t value);
    xany getAnyValue() override { return xany(getValue()); }
};

class VB_API RealParam : public Param {
    CIP_DECLARE_CLASS(RealParam);

public:
    RealParam(File* file, const char* name, int64_t position) : Param(file, name, position) {}
    double getValue();
    double setValue(double value);
    xany getAnyValue() override { return xany(getValue()); }
};

class VB_API StringParam : public Param {
    CIP_DECLARE_CLASS(StringParam);

public:
    StringParam(File* file, const char* name, int64_t position, int32_t size)
        : Param(file, name, position), size_(size) {}
    xstring getValue();
    /// Rewrites the text in place; a text longer than the room is refused (ioImproperFunction,
    /// "setValue") and nothing is written.
    xstring setValue(const char* value);
    int32_t getSize() const { return size_; }
    xany getAnyValue() override { return xany(getValue()); }

private:
    int32_t size_;
};

/// The parameters of a file by name (the typed dictionaries' conventions; not reference counted).
class VB_API ParamDict : public cipDictionaryOf<xany> {
    CIP_DECLARE_CLASS(ParamDict);

public:
    /// The parameter of that name, or null.
    Param* findParam(const char* name);
};

/// An open monitor file over a positionable stream (not reference counted).
class VB_API File : public virtual xobject {
    CIP_DECLARE_CLASS(File);

public:
    /// Reads records from `start` on; the stream stays the caller's.
    File(iolib::SeekStream* stream, int64_t start = 0, const char* title = nullptr);
    /// Deletes every parameter the file made.
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    xstring getTitle() const { return title_; }
    /// Brings the parameters up to date, then answers them.
    ParamDict* getParams();
    /// Reads the records appended since the last update.
    void Update();
    /// One string read with the default delimiter.
    xstring ReadString();
    /// Reads a string and moves past the rest of its room of `size` bytes.
    void SkipString(int32_t size);

    iolib::SeekStream& stream() { return *stream_; }
    int64_t getParsedEnd() const { return parsedEnd_; }

private:
    friend class Param;

    iolib::SeekStream* stream_;
    int64_t parsedEnd_;
    xstring title_;
    ParamDict params_;
    std::vector<Param*> made_; // every parameter made, also those replaced under the same name
};

} // namespace monlib
