// Test classes for the traversal and the printer: struct, array and union records with a few
// attributes each, and a visitor that records every call.
#pragma once

#include "cip_test_support.h"

#include "vbase/cip/cipTraverse.h"
#include "vbase/cip/xsequence.h"

#include <functional>
#include <string>
#include <vector>

/// One attribute "Next" holding any value (a link of a chain, or an object holding itself).
class tLink : public virtual xobject {
    CIP_DECLARE_CLASS(tLink);

public:
    xany next;
    xany getNext() const { return next; }
};

/// Two attributes "First" and "Second" holding any values.
class tPair : public virtual xobject {
    CIP_DECLARE_CLASS(tPair);

public:
    xany first, second;
    xany getFirst() const { return first; }
    xany getSecond() const { return second; }
};

/// Attributes "Good" (1), "Bad" (raises cipXNegativeIndex), "Plain" (raises an exception whose
/// class is not counted), "Odd" (raises an int) and "After" (2).
class tFaulty : public virtual xobject {
    CIP_DECLARE_CLASS(tFaulty);

public:
    xint getGood() const { return 1; }
    xint getBad() const;
    xint getPlain() const;
    xint getOdd() const;
    xint getAfter() const { return 2; }
};

/// Attribute "Stop", whose getter stops the walk, then "After" (2).
class tStopper : public virtual xobject {
    CIP_DECLARE_CLASS(tStopper);

public:
    xint getStop() const;
    xint getAfter() const { return 2; }
};

/// A diamond: tB derives from tL and tR, which both derive from tA; one int attribute each.
class tA : public virtual xobject {
    CIP_DECLARE_CLASS(tA);

public:
    xint getA() const { return 1; }
};
class tL : public virtual tA {
    CIP_DECLARE_CLASS(tL);

public:
    xint getL() const { return 2; }
};
class tR : public virtual tA {
    CIP_DECLARE_CLASS(tR);

public:
    xint getR() const { return 3; }
};
class tB : public virtual tL, public virtual tR {
    CIP_DECLARE_CLASS(tB);

public:
    xint getB() const { return 4; }
};

/// Arrays of 3 reals ("test::Point3D", "test::Vector3D") and a 2 x 2 int array ("test::Mat2",
/// element [i, j] = 10 i + j).
struct tTriple {
    double v[3] = {0, 0, 0};
};
class tPoint3 : public virtual xobject, public tTriple {
    CIP_DECLARE_CLASS(tPoint3);
};
class tVector3 : public virtual xobject, public tTriple {
    CIP_DECLARE_CLASS(tVector3);
};
class tMat2 : public virtual xobject {
    CIP_DECLARE_CLASS(tMat2);
};

/// "test::Ray": attributes "Origin" (a point) and "Direction" (a vector).
class tRay : public virtual xobject {
    CIP_DECLARE_CLASS(tRay);

public:
    xrchandle<tPoint3> origin;
    xrchandle<tVector3> direction;
    xrchandle<tPoint3> getOrigin() const { return origin; }
    xrchandle<tVector3> getDirection() const { return direction; }
};

/// "test::Choice", a union: discriminator "Which"; 0 selects member "I", 1 member "S", any other
/// value no member.
class tChoice : public virtual xobject {
    CIP_DECLARE_CLASS(tChoice);

public:
    xint which = 0;
    xint i = 0;
    xstring s;
};

/// The enumeration "test::Color": Red, Green, Blue.
xrttienum* tColorRtti();

/// A visitor that logs each call as one line and answers what `answer` gives for that line (1 when
/// no answer function is set).
class RecordingVisitor : public cipTraverseVisitor {
public:
    std::vector<std::string> log;
    std::function<int32_t(const std::string&)> answer;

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
    int32_t note(std::string line);
};
