/// \file
/// The value printer: any value of the object model as indented, readable text.
///
/// `cipPrintXany` writes simple values in their usual form (5, true, nil, "text"), enumeration values
/// by name, and objects by type name with their attributes, elements, entries or members on the
/// following lines, one item per line, each nesting level indented by the step. It is a visitor of
/// `cipTraverse` (cipTraverse.h), so it prints any object through its type record. Numbers use the
/// stream's own formatting; every line break flushes the stream; nothing is written before the first
/// item or after the last (no final line break). The call journal prints with a step of 2.
#pragma once

#include "vbase/cip/cipTraverse.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>
#include <iosfwd>

/// The display name of a record: its name when neither nil nor empty, otherwise the display names
/// of its bases from the last to the first, each followed by one blank.
VB_API xstring cipTypeDisplayName(const xrttiobject* record);

/// Writes the value to the stream with the indentation step. Exceptions of the stream pass out.
VB_API void cipPrintXany(xany value, std::ostream& out, int32_t step);

/// The visitor that prints; one lives for one call of `cipPrintXany`.
class VB_API xprinter : public cipTraverseVisitor {
public:
    /// Prints to the stream (borrowed) with the step; the current indentation starts at 0.
    xprinter(std::ostream& out, int32_t step) : out_(out), step_(step) {}

    int32_t visitSimple(xany value) override;
    int32_t visitEnum(xrttienum* record, int32_t value) override;
    int32_t beginObject(xrttiobject* record, xrcunihandle<xobject> object) override;
    int32_t endObject(xrttiobject* record, xrcunihandle<xobject> object) override;
    int32_t beginStruct(xrttistruct* record, xrcunihandle<xobject> object) override;
    int32_t endStruct(xrttistruct* record, xrcunihandle<xobject> object) override;
    int32_t beginAttr(xrttistruct* record, xrttiattr* attr, xrcunihandle<xobject> object) override;
    int32_t endAttr(xrttistruct* record, xrttiattr* attr, xrcunihandle<xobject> object) override;
    int32_t beginSequence(xrttisequence* record, xrcunihandle<xobject> object) override;
    int32_t endSequence(xrttisequence* record, xrcunihandle<xobject> object) override;
    int32_t beginElement(xrttisequence* record, int32_t index, xrcunihandle<xobject> object) override;
    int32_t endElement(xrttisequence* record, int32_t index, xrcunihandle<xobject> object) override;
    int32_t beginDictionary(xrttidictionary* record, xrcunihandle<xobject> object) override;
    int32_t endDictionary(xrttidictionary* record, xrcunihandle<xobject> object) override;
    int32_t beginEntry(xrttidictionary* record, xstring key, xrcunihandle<xobject> object) override;
    int32_t endEntry(xrttidictionary* record, xstring key, xrcunihandle<xobject> object) override;
    int32_t beginArray(xrttiarray* record, xrcunihandle<xobject> object) override;
    int32_t endArray(xrttiarray* record, xrcunihandle<xobject> object) override;
    int32_t beginDimension(xrttiarray* record, int32_t dimension, xrchandle<xintsequence> indices,
                           xrcunihandle<xobject> object) override;
    int32_t endDimension(xrttiarray* record, int32_t dimension, xrchandle<xintsequence> indices,
                         xrcunihandle<xobject> object) override;
    int32_t beginArrayElement(xrttiarray* record, xrchandle<xintsequence> indices,
                              xrcunihandle<xobject> object) override;
    int32_t endArrayElement(xrttiarray* record, xrchandle<xintsequence> indices,
                            xrcunihandle<xobject> object) override;
    int32_t beginUnion(xrttiunion* record, xrcunihandle<xobject> object) override;
    int32_t endUnion(xrttiunion* record, xrcunihandle<xobject> object) override;
    int32_t beginDiscriminator(xrttiunion* record, xrttiattr* discriminator,
                               xrcunihandle<xobject> object) override;
    int32_t endDiscriminator(xrttiunion* record, xrttiattr* discriminator,
                             xrcunihandle<xobject> object) override;
    int32_t beginMember(xrttiunion* record, xrttiattr* member, xrcunihandle<xobject> object) override;
    int32_t endMember(xrttiunion* record, xrttiattr* member, xrcunihandle<xobject> object) override;
    int32_t onError(const char* message, xrcunihandle<xthrowable> exception) override;
    int32_t alreadyVisited(xrcunihandle<xobject> object) override;

private:
    /// A line break (flushing the stream) and the current indentation in blanks.
    void newline();
    /// The record's display name, a line break, the bracket; one level deeper.
    void open(const xrttiobject* record, const char* bracket);
    /// One level back, a line break, the bracket.
    void close(const char* bracket);
    /// A line break, the attribute's name and " : ".
    void printAttrName(const xrttiattr* attr);
    void indent(int32_t by);

    std::ostream& out_;
    int32_t step_;
    int32_t current_ = 0;
};
