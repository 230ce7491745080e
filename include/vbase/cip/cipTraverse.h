/// \file
/// The walk over a value of the object model and every object it reaches.
///
/// `cipTraverse` knows no class: it finds the structure of every object through the object's type
/// record (struct attributes, sequence elements, dictionary slots, array elements, the discriminator
/// and member of a union record, and the bases of every record) and reports what it meets to a
/// `cipTraverseVisitor`. Each visitor operation answers a code: 0, 1 or any value not listed go on,
/// 2 skips what the operation announced, 3 ends the current container, 4 stops the whole walk.
/// An object met again while it is still being visited is reported through `alreadyVisited` instead
/// of being entered, so cyclic graphs end; an object shared along two paths is entered once per path.
/// Failures while reading through a record are reported through `onError` and the walk goes on.
///
/// The walk is bounded: an object nested deeper than `kCipTraverseMaxDepth` objects is reported as
/// `onError("Depth limit exceeded", null)` and not entered, and a walk that has entered objects it
/// had already walked more than `kCipTraverseMaxRevisits` times (shared objects whose paths
/// multiply, as in a chain of diamonds) reports `onError("Visit limit exceeded", null)` and stops.
#pragma once

#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttiattr;
class xrttiarray;
class xrttidictionary;
class xrttienum;
class xrttiobject;
class xrttisequence;
class xrttistruct;
class xrttiunion;
class xintsequence;

/// The most objects on one path from the start value; a deeper object is reported, not entered.
inline constexpr int32_t kCipTraverseMaxDepth = 1000;
/// The most times one walk enters an object again along another path before it reports the limit
/// and stops; a tree, however large, never counts.
inline constexpr int64_t kCipTraverseMaxRevisits = 100000;

/// What a traversal reports to. Every handle and value is passed by value: attached by the walk
/// for the call and released when the operation returns. Records are never freed and are passed
/// as plain pointers.
class VB_API cipTraverseVisitor {
public:
    virtual ~cipTraverseVisitor();

    /// A nil, int, bool, real or string value.
    virtual int32_t visitSimple(xany value) = 0;
    /// An enumeration value with its record.
    virtual int32_t visitEnum(xrttienum* record, int32_t value) = 0;
    /// Entering and leaving an object, with its record.
    virtual int32_t beginObject(xrttiobject* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endObject(xrttiobject* record, xrcunihandle<xobject> object) = 0;
    /// Entering and leaving an object of a struct record.
    virtual int32_t beginStruct(xrttistruct* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endStruct(xrttistruct* record, xrcunihandle<xobject> object) = 0;
    /// Before and after an attribute's value; `record` is the struct record that holds it.
    virtual int32_t beginAttr(xrttistruct* record, xrttiattr* attr, xrcunihandle<xobject> object) = 0;
    virtual int32_t endAttr(xrttistruct* record, xrttiattr* attr, xrcunihandle<xobject> object) = 0;
    /// Entering and leaving a sequence.
    virtual int32_t beginSequence(xrttisequence* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endSequence(xrttisequence* record, xrcunihandle<xobject> object) = 0;
    /// Before and after element `index` of a sequence.
    virtual int32_t beginElement(xrttisequence* record, int32_t index, xrcunihandle<xobject> object) = 0;
    virtual int32_t endElement(xrttisequence* record, int32_t index, xrcunihandle<xobject> object) = 0;
    /// Entering and leaving a dictionary.
    virtual int32_t beginDictionary(xrttidictionary* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endDictionary(xrttidictionary* record, xrcunihandle<xobject> object) = 0;
    /// Before and after the value of the entry with the key.
    virtual int32_t beginEntry(xrttidictionary* record, xstring key, xrcunihandle<xobject> object) = 0;
    virtual int32_t endEntry(xrttidictionary* record, xstring key, xrcunihandle<xobject> object) = 0;
    /// Entering and leaving an array.
    virtual int32_t beginArray(xrttiarray* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endArray(xrttiarray* record, xrcunihandle<xobject> object) = 0;
    /// Before and after one index of an outer dimension; the index list holds the current indices
    /// (the inner ones at their last values).
    virtual int32_t beginDimension(xrttiarray* record, int32_t dimension, xrchandle<xintsequence> indices,
                                   xrcunihandle<xobject> object) = 0;
    virtual int32_t endDimension(xrttiarray* record, int32_t dimension, xrchandle<xintsequence> indices,
                                 xrcunihandle<xobject> object) = 0;
    /// Before and after the value of the element at the indices.
    virtual int32_t beginArrayElement(xrttiarray* record, xrchandle<xintsequence> indices,
                                      xrcunihandle<xobject> object) = 0;
    virtual int32_t endArrayElement(xrttiarray* record, xrchandle<xintsequence> indices,
                                    xrcunihandle<xobject> object) = 0;
    /// Entering and leaving a union.
    virtual int32_t beginUnion(xrttiunion* record, xrcunihandle<xobject> object) = 0;
    virtual int32_t endUnion(xrttiunion* record, xrcunihandle<xobject> object) = 0;
    /// Before and after the discriminator's value.
    virtual int32_t beginDiscriminator(xrttiunion* record, xrttiattr* discriminator,
                                       xrcunihandle<xobject> object) = 0;
    virtual int32_t endDiscriminator(xrttiunion* record, xrttiattr* discriminator,
                                     xrcunihandle<xobject> object) = 0;
    /// Before and after the chosen member's value; `member` is null when no member fits.
    virtual int32_t beginMember(xrttiunion* record, xrttiattr* member, xrcunihandle<xobject> object) = 0;
    virtual int32_t endMember(xrttiunion* record, xrttiattr* member, xrcunihandle<xobject> object) = 0;
    /// A failure met on the way: the message and the caught exception, or null.
    virtual int32_t onError(const char* message, xrcunihandle<xthrowable> exception) = 0;
    /// An object met again while it is being visited.
    virtual int32_t alreadyVisited(xrcunihandle<xobject> object) = 0;
};

/// Carries the stop code out of any depth of the walk; `cipTraverse` catches it.
class VB_API cipTraverseXStop {};

/// Walks the value and everything it reaches, reporting to the visitor (borrowed). Returns when the
/// walk is done or stopped; exceptions other than the stop raised by the visitor pass through.
VB_API void cipTraverse(xany value, cipTraverseVisitor& visitor);

VB_BEGIN_C
/// Raises `cipTraverseXStop`.
[[noreturn]] VB_API void cipTraverseStop(void);
VB_END_C
