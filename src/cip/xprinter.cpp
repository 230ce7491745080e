// The value printer: a traversal visitor that writes each item on its own indented line.
#include "vbase/cip/xprinter.h"

#include "vbase/cip/xrtti.h"
#include "vbase/cip/xsequence.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every visit method returns this value, onError and alreadyVisited included, so the printer gives
// the traversal no other answer, even after an error.
constexpr int32_t kGoOn = 1;

/// Appends the display name of the record; `path` holds the records being named, so a record that
/// lists itself among its own ancestors is not named again.
void appendDisplayName(const xrttiobject* record, std::vector<const xrttiobject*>& path, std::string& out) {
    // Only a nameless record goes on to its bases, so this test is what ends the recursion when
    // such a record leads back to itself.
    if (!record || std::find(path.begin(), path.end(), record) != path.end()) return;
    xstring name = record->getName();
    if (!name.isNil() && *name.CastToCString() != '\0') {
        out += name.CastToCString();
        return;
    }
    // The path covers only the current branch and is popped afterwards, so a base reached through
    // two branches is named twice. Bases are taken last to first with a space after each: a
    // nameless record with bases "a" and "b" gives "b a ".
    path.push_back(record);
    for (int32_t i = record->getBaseCount() - 1; i >= 0; --i) {
        appendDisplayName(record->getBase(i), path, out);
        out += ' ';
    }
    path.pop_back();
}

/// The last element of an index list, read without raising (an empty list gives 0).
int32_t lastIndex(const xrchandle<xintsequence>& indices) {
    int32_t n = indices.isNull() ? 0 : indices->size();
    return n > 0 ? indices->get(n - 1) : 0;
}

} // namespace

xstring cipTypeDisplayName(const xrttiobject* record) {
    std::vector<const xrttiobject*> path;
    std::string out;
    appendDisplayName(record, path, out);
    return xstring(out.c_str());
}

// The printer lives only for this call. cipTraverse walks the value and calls the begin, end and
// visit methods, which write straight to the stream and share the current indentation.
void cipPrintXany(xany value, std::ostream& out, int32_t step) {
    xprinter printer(out, step);
    cipTraverse(value, printer);
}

void xprinter::indent(int32_t by) {
    // Kept within 32 bits whatever the step and depth.
    int64_t next = static_cast<int64_t>(current_) + by;
    // The sum is formed in 64 bits and then limited: 2147483646 plus a step of 4 becomes
    // 2147483647 instead of overflowing.
    next =
        std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    current_ = static_cast<int32_t>(next);
}

// A zero or negative indentation writes no spaces. std::endl also flushes, so finished lines have
// left the stream's buffer before the next one starts.
void xprinter::newline() {
    out_ << std::endl;
    for (int32_t i = 0; i < current_; ++i)
        out_.put(' ');
}

// The indentation grows only after the bracket is written. At indentation 0 with step 4, the name
// and the bracket start at column 0 and the items at column 4. Each open needs one close, or all
// later lines stay shifted.
void xprinter::open(const xrttiobject* record, const char* bracket) {
    out_ << cipTypeDisplayName(record);
    newline();
    out_ << bracket;
    indent(step_);
}

void xprinter::close(const char* bracket) {
    // The step is taken back before the new line starts, so the closing bracket lines up with the
    // opening one.
    indent(-step_);
    newline();
    out_ << bracket;
}

// No line break follows the colon: the value's own callback continues on this line, so a nested
// structure shows its type name right after the attribute name.
void xprinter::printAttrName(const xrttiattr* attr) {
    newline();
    out_ << attr->getName() << " : ";
}

int32_t xprinter::visitSimple(xany value) {
    switch (value.getTag()) {
    case xany::tInt:
        out_ << value.toInt();
        break;
    case xany::tBool:
        out_ << (value.toBool() ? "true" : "false");
        break;
    case xany::tReal:
        out_ << value.toReal();
        break;
    case xany::tString:
        // The quotes set the string "1" apart from the integer 1 and the string "nil" from a nil
        // value.
        out_ << '"' << value.toXString() << '"';
        break;
    // Every tag not listed above ends here, not just an empty value.
    default:
        out_ << "nil";
        break;
    }
    return kGoOn;
}

int32_t xprinter::visitEnum(xrttienum* record, int32_t value) {
    out_ << record->getValueName(value); // "nil" outside the enumeration
    return kGoOn;
}

// Writes nothing, because the type name and brackets come from the more specific callbacks, such
// as beginStruct.
int32_t xprinter::beginObject(xrttiobject*, xrcunihandle<xobject>) {
    return kGoOn;
}
int32_t xprinter::endObject(xrttiobject*, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginStruct(xrttistruct* record, xrcunihandle<xobject>) {
    open(record, "{");
    return kGoOn;
}
int32_t xprinter::endStruct(xrttistruct*, xrcunihandle<xobject>) {
    close("}");
    return kGoOn;
}

int32_t xprinter::beginAttr(xrttistruct*, xrttiattr* attr, xrcunihandle<xobject>) {
    printAttrName(attr);
    return kGoOn;
}
// Nothing is written at the end of an item: the next item or the closing bracket starts its own
// line, which avoids blank lines between them.
int32_t xprinter::endAttr(xrttistruct*, xrttiattr*, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginSequence(xrttisequence* record, xrcunihandle<xobject>) {
    open(record, "[");
    return kGoOn;
}
int32_t xprinter::endSequence(xrttisequence*, xrcunihandle<xobject>) {
    close("]");
    return kGoOn;
}

int32_t xprinter::beginElement(xrttisequence*, int32_t index, xrcunihandle<xobject>) {
    newline();
    out_ << index << " : ";
    return kGoOn;
}
int32_t xprinter::endElement(xrttisequence*, int32_t, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginDictionary(xrttidictionary* record, xrcunihandle<xobject>) {
    open(record, "{");
    return kGoOn;
}
int32_t xprinter::endDictionary(xrttidictionary*, xrcunihandle<xobject>) {
    close("}");
    return kGoOn;
}

int32_t xprinter::beginEntry(xrttidictionary*, xstring key, xrcunihandle<xobject>) {
    newline();
    out_ << '"' << key << "\" : ";
    return kGoOn;
}
int32_t xprinter::endEntry(xrttidictionary*, xstring, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginArray(xrttiarray* record, xrcunihandle<xobject>) {
    open(record, "[");
    return kGoOn;
}
int32_t xprinter::endArray(xrttiarray*, xrcunihandle<xobject>) {
    close("]");
    return kGoOn;
}

int32_t xprinter::beginDimension(xrttiarray*, int32_t dimension, xrchandle<xintsequence> indices,
                                 xrcunihandle<xobject>) {
    newline();
    // The dimension selects its own index from the list: dimension 0 with indices 1, 2 prints "1 :
    // [". No type name is written, since beginArray has already done so for the whole array.
    out_ << indices->get(dimension) << " : [";
    indent(step_);
    return kGoOn;
}
int32_t xprinter::endDimension(xrttiarray*, int32_t, xrchandle<xintsequence>, xrcunihandle<xobject>) {
    indent(-step_);
    newline();
    out_ << "]";
    return kGoOn;
}

int32_t xprinter::beginArrayElement(xrttiarray*, xrchandle<xintsequence> indices, xrcunihandle<xobject>) {
    newline();
    // Only the innermost index is shown, as the enclosing dimensions have printed theirs: indices
    // 1, 2 give "2 : ".
    out_ << lastIndex(indices) << " : ";
    return kGoOn;
}
int32_t xprinter::endArrayElement(xrttiarray*, xrchandle<xintsequence>, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginUnion(xrttiunion* record, xrcunihandle<xobject>) {
    open(record, "{");
    return kGoOn;
}
int32_t xprinter::endUnion(xrttiunion*, xrcunihandle<xobject>) {
    close("}");
    return kGoOn;
}

int32_t xprinter::beginDiscriminator(xrttiunion*, xrttiattr* discriminator, xrcunihandle<xobject>) {
    // Without a discriminator record no line is started, so whatever is printed next follows
    // directly on the current line.
    if (discriminator) printAttrName(discriminator);
    return kGoOn;
}
int32_t xprinter::endDiscriminator(xrttiunion*, xrttiattr*, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::beginMember(xrttiunion*, xrttiattr* member, xrcunihandle<xobject>) {
    if (member) {
        printAttrName(member);
    } else {
        // A null member still gets its own line, which keeps the layout of the union the same.
        newline();
        out_ << "Unknown union attribute";
    }
    return kGoOn;
}
int32_t xprinter::endMember(xrttiunion*, xrttiattr*, xrcunihandle<xobject>) {
    return kGoOn;
}

int32_t xprinter::onError(const char* message, xrcunihandle<xthrowable>) {
    // The message takes the place of the value on the current line. The exception object itself is
    // not used.
    out_ << "<ERROR: " << message << ">";
    return kGoOn;
}

int32_t xprinter::alreadyVisited(xrcunihandle<xobject>) {
    // Stands where the object's content would be, so an object the traversal reports as seen
    // before is not written out again.
    out_ << "<printed>";
    return kGoOn;
}
