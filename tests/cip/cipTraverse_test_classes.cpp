// Records of the traversal's test classes and the recording visitor.
#include "cipTraverse_test_support.h"

#include "vbase/cip/xrtti.h"

#include <sstream>

namespace {

// The fields are the class name, a flag, the bases and the attributes. Next is declared as an
// object, but the tests also store an int in it, and the walk then reports what the value really
// holds.
constexpr cipStructDesc kLink = {
    "test::Link", true, {}, {CIP_ATTR(tLink, "Next", cipRttiOf<xobject>, 0, getNext)}};
constexpr cipStructDesc kPair = {"test::Pair",
                                 true,
                                 {},
                                 {CIP_ATTR(tPair, "First", cipRttiOf<xobject>, 0, getFirst),
                                  CIP_ATTR(tPair, "Second", cipRttiOf<xobject>, 0, getSecond)}};
// Order matters to the tests: Good shows a normal read, the next three fail in different ways, and
// After proves that the walk went on.
constexpr cipStructDesc kFaulty = {"test::Faulty",
                                   true,
                                   {},
                                   {CIP_ATTR(tFaulty, "Good", cipGetRtti_int, 0, getGood),
                                    CIP_ATTR(tFaulty, "Bad", cipGetRtti_int, 0, getBad),
                                    CIP_ATTR(tFaulty, "Plain", cipGetRtti_int, 0, getPlain),
                                    CIP_ATTR(tFaulty, "Odd", cipGetRtti_int, 0, getOdd),
                                    CIP_ATTR(tFaulty, "After", cipGetRtti_int, 0, getAfter)}};
// After is there to be missed: a log that contains it would mean the stop from the first getter
// was ignored.
constexpr cipStructDesc kStopper = {"test::Stopper",
                                    true,
                                    {},
                                    {CIP_ATTR(tStopper, "Stop", cipGetRtti_int, 0, getStop),
                                     CIP_ATTR(tStopper, "After", cipGetRtti_int, 0, getAfter)}};
constexpr cipStructDesc kA = {"test::A", true, {}, {CIP_ATTR(tA, "a", cipGetRtti_int, 0, getA)}};
// A base is given by the address of its getter, not by a pointer to its record. A function address
// is a constant expression, so the table can be constexpr.
constexpr cipStructDesc kL = {
    "test::L", true, {&tA::getClassRtti}, {CIP_ATTR(tL, "l", cipGetRtti_int, 0, getL)}};
constexpr cipStructDesc kR = {
    "test::R", true, {&tA::getClassRtti}, {CIP_ATTR(tR, "r", cipGetRtti_int, 0, getR)}};
// Naming test::L before test::R fixes the order in which the walk reports their attributes.
constexpr cipStructDesc kB = {
    "test::B", true, {&tL::getClassRtti, &tR::getClassRtti}, {CIP_ATTR(tB, "b", cipGetRtti_int, 0, getB)}};

// Element reader shared by the two three-element classes. It does not check idx[0] itself and
// relies on the caller to stay within the extent given in the descriptor.
template <class C> xany tripleAt(xobject* o, const int32_t* idx) {
    return xany(C::cast(o)->v[idx[0]]);
}
// Computes the element from its indices and ignores the object, so the logged value tells which
// position was read: [1,0] gives 10 and [1,1] gives 11.
xany matAt(xobject*, const int32_t* idx) {
    return xany(xint(10 * idx[0] + idx[1]));
}
constexpr cipArrayDesc kPoint3 = {"test::Point3D", true, {3}, cipGetRtti_real, 0, tripleAt<tPoint3>};
constexpr cipArrayDesc kVector3 = {"test::Vector3D", true, {3}, cipGetRtti_real, 0, tripleAt<tVector3>};
// Two extents mean that matAt receives two indices; the descriptors above have one extent and read
// only idx[0].
constexpr cipArrayDesc kMat2 = {"test::Mat2", true, {2, 2}, cipGetRtti_int, 0, matAt};

// Both attributes are objects with array records of their own, so a walk over a ray goes from a
// struct into arrays.
constexpr cipStructDesc kRay = {"test::Ray",
                                true,
                                {},
                                {CIP_ATTR(tRay, "Origin", cipRttiOf<tPoint3>, 0, getOrigin),
                                 CIP_ATTR(tRay, "Direction", cipRttiOf<tVector3>, 0, getDirection)}};

// The tests use the value 2, the last of the three when counted from 0.
constexpr cipEnumDesc kColor = {"test::Color", {"Red", "Green", "Blue"}};
xrttienum* g_color = nullptr;

// This reader and the two below fetch their field without looking at the others; which of them
// applies is decided in getMember().
xany choiceWhich(xobject* o) {
    return xany(tChoice::cast(o)->which);
}
xany choiceI(xobject* o) {
    return xany(tChoice::cast(o)->i);
}
xany choiceS(xobject* o) {
    return xany(tChoice::cast(o)->s);
}

/// The union record of tChoice.
class tChoiceRecord : public xrttiunion {
public:
    tChoiceRecord()
        : which_(xstring("Which"), cipGetRtti_int(), 0, choiceWhich),
          i_(xstring("I"), cipGetRtti_int(), 0, choiceI), s_(xstring("S"), cipGetRtti_string(), 0, choiceS) {}
    // Kept apart from the constructor so that makeChoiceRecord() can store the pointer in its slot
    // in between.
    void fill() { init("test::Choice", true, 0, nullptr); }
    // The attribute stays a part of the record, so the returned pointer is valid as long as the
    // record is and must not be deleted. The const_cast is needed because the method is const but
    // hands out a non-const pointer.
    xrttiattr* getDiscriminator() const override { return const_cast<xrttiattr*>(&which_); }
    // Maps the discriminator to a member: 0 gives I, 1 gives S, and another number or a value that
    // is not an int gives null. The walk passes that null on to beginMember.
    xrttiattr* getMember(const xany& d, bool) const override {
        if (d.getTag() != xany::tInt) return nullptr;
        xint v = d.toInt();
        return const_cast<xrttiattr*>(v == 0 ? &i_ : v == 1 ? &s_ : nullptr);
    }

private:
    xrttiattr which_, i_, s_;
};

// The slot is set before fill() runs, so anything that looks at the slot during the filling
// already finds this record.
xrttiobject* makeChoiceRecord(xrttiobject*& slot) {
    auto* r = new tChoiceRecord();
    slot = r;
    r->fill();
    return r;
}

// Formats the indices at once, for example "[0,1]". The walk reuses one index list and changes it
// as it moves, so keeping the handle for later would show other numbers.
std::string indexText(const xrchandle<xintsequence>& idx) {
    std::string s = "[";
    for (int i = 0; i < idx->size(); ++i)
        s += (i ? "," : "") + std::to_string(idx->get(i));
    return s + "]";
}

// Accepts a null record, so a visitor call without one is logged and does not crash the test.
std::string nameOf(const xrtti* r) {
    return r ? r->nameText() : "(null)";
}

} // namespace

// There is no return statement: the function relies on the call raising and not coming back. The
// log shows the exception as ciplib::XNegativeIndex.
xint tFaulty::getBad() const {
    ciphThrowNegativeIndex(-1);
}
// Raises a CIP exception wrapped in a handle, so the walk can pass it to onError, where it is
// logged by its record's name.
xint tFaulty::getPlain() const {
    xthrow(xrcunihandle<xthrowable>(new cipjavaXTimeout()));
}
// Ends the walk from inside a read. Control does not return here, and the walk treats it as a stop
// and not as a failed read.
xint tStopper::getStop() const {
    cipTraverseStop();
}
// An int is not a CIP exception, so onError gets the text "Unknown exception" and no exception
// object.
xint tFaulty::getOdd() const {
    throw 5;
}

// Each line ties a class to its descriptor and C++ bases. Bases named here other than xobject must
// agree with the descriptor's list, as tL and tR do for tB.
CIP_DEFINE_CLASS(tLink, kLink, xobject)
CIP_DEFINE_CLASS(tPair, kPair, xobject)
CIP_DEFINE_CLASS(tFaulty, kFaulty, xobject)
CIP_DEFINE_CLASS(tStopper, kStopper, xobject)
CIP_DEFINE_CLASS(tA, kA, xobject)
CIP_DEFINE_CLASS(tL, kL, tA)
CIP_DEFINE_CLASS(tR, kR, tA)
CIP_DEFINE_CLASS(tB, kB, tL, tR)
CIP_DEFINE_CLASS(tPoint3, kPoint3, xobject)
CIP_DEFINE_CLASS(tVector3, kVector3, xobject)
CIP_DEFINE_CLASS(tMat2, kMat2, xobject)
CIP_DEFINE_CLASS(tRay, kRay, xobject)
CIP_DEFINE_CLASS_WITH(tChoice, makeChoiceRecord(slot), xobject)

xrttienum* tColorRtti() {
    return cipMakeEnum(g_color, kColor);
}

// The line is stored before the answer is asked for, so a call that stops the walk or throws is
// still the last entry in the log. Without an answer function the result is 1.
int32_t RecordingVisitor::note(std::string line) {
    log.push_back(line);
    return answer ? answer(line) : 1;
}

int32_t RecordingVisitor::visitSimple(xany v) {
    std::ostringstream s;
    switch (v.getTag()) {
    case xany::tInt:
        s << v.toInt();
        break;
    case xany::tBool:
        s << (v.toBool() ? "true" : "false");
        break;
    case xany::tReal:
        s << v.toReal();
        break;
    case xany::tString:
        // The quotes keep the string "5" apart from the int 5 in the log.
        s << '"' << v.toXString() << '"';
        break;
    default:
        // Covers nil and any tag not handled above. Real numbers use the stream's default format,
        // so 0.0 is logged as 0, just like the int.
        s << "nil";
    }
    return note("visitSimple " + s.str());
}
int32_t RecordingVisitor::visitEnum(xrttienum* r, int32_t v) {
    return note("visitEnum " + nameOf(r) + " " + std::to_string(v));
}
// Only the record's name is logged, so two objects of one class give equal lines, and tests that
// tell them apart have to count.
int32_t RecordingVisitor::beginObject(xrttiobject* r, xrcunihandle<xobject>) {
    return note("beginObject " + nameOf(r));
}
int32_t RecordingVisitor::endObject(xrttiobject* r, xrcunihandle<xobject>) {
    return note("endObject " + nameOf(r));
}
int32_t RecordingVisitor::beginStruct(xrttistruct* r, xrcunihandle<xobject>) {
    return note("beginStruct " + nameOf(r));
}
int32_t RecordingVisitor::endStruct(xrttistruct* r, xrcunihandle<xobject>) {
    return note("endStruct " + nameOf(r));
}
int32_t RecordingVisitor::beginAttr(xrttistruct* r, xrttiattr* a, xrcunihandle<xobject>) {
    // The record is the one that declares the attribute, which is why a walk over a test::B object
    // logs "test::A a" for the inherited one.
    return note("beginAttr " + nameOf(r) + " " + a->nameText());
}
int32_t RecordingVisitor::endAttr(xrttistruct* r, xrttiattr* a, xrcunihandle<xobject>) {
    return note("endAttr " + nameOf(r) + " " + a->nameText());
}
int32_t RecordingVisitor::beginSequence(xrttisequence* r, xrcunihandle<xobject>) {
    return note("beginSequence " + nameOf(r));
}
int32_t RecordingVisitor::endSequence(xrttisequence* r, xrcunihandle<xobject>) {
    return note("endSequence " + nameOf(r));
}
int32_t RecordingVisitor::beginElement(xrttisequence*, int32_t i, xrcunihandle<xobject>) {
    return note("beginElement " + std::to_string(i));
}
int32_t RecordingVisitor::endElement(xrttisequence*, int32_t i, xrcunihandle<xobject>) {
    return note("endElement " + std::to_string(i));
}
int32_t RecordingVisitor::beginDictionary(xrttidictionary* r, xrcunihandle<xobject>) {
    return note("beginDictionary " + nameOf(r));
}
int32_t RecordingVisitor::endDictionary(xrttidictionary* r, xrcunihandle<xobject>) {
    return note("endDictionary " + nameOf(r));
}
int32_t RecordingVisitor::beginEntry(xrttidictionary*, xstring key, xrcunihandle<xobject>) {
    // The key is written through a stream; for plain keys this gives the same text the dictionary
    // test builds from CastToCString().
    std::ostringstream s;
    s << key;
    return note("beginEntry " + s.str());
}
int32_t RecordingVisitor::endEntry(xrttidictionary*, xstring key, xrcunihandle<xobject>) {
    std::ostringstream s;
    s << key;
    return note("endEntry " + s.str());
}
int32_t RecordingVisitor::beginArray(xrttiarray* r, xrcunihandle<xobject>) {
    return note("beginArray " + nameOf(r));
}
int32_t RecordingVisitor::endArray(xrttiarray* r, xrcunihandle<xobject>) {
    return note("endArray " + nameOf(r));
}
int32_t RecordingVisitor::beginDimension(xrttiarray*, int32_t d, xrchandle<xintsequence> idx,
                                         xrcunihandle<xobject>) {
    // Logs the number of the dimension followed by the full index list, not just the index of that
    // dimension.
    return note("beginDimension " + std::to_string(d) + " " + indexText(idx));
}
int32_t RecordingVisitor::endDimension(xrttiarray*, int32_t d, xrchandle<xintsequence> idx,
                                       xrcunihandle<xobject>) {
    return note("endDimension " + std::to_string(d) + " " + indexText(idx));
}
int32_t RecordingVisitor::beginArrayElement(xrttiarray*, xrchandle<xintsequence> idx, xrcunihandle<xobject>) {
    return note("beginArrayElement " + indexText(idx));
}
int32_t RecordingVisitor::endArrayElement(xrttiarray*, xrchandle<xintsequence> idx, xrcunihandle<xobject>) {
    return note("endArrayElement " + indexText(idx));
}
int32_t RecordingVisitor::beginUnion(xrttiunion* r, xrcunihandle<xobject>) {
    return note("beginUnion " + nameOf(r));
}
int32_t RecordingVisitor::endUnion(xrttiunion* r, xrcunihandle<xobject>) {
    return note("endUnion " + nameOf(r));
}
int32_t RecordingVisitor::beginDiscriminator(xrttiunion*, xrttiattr* a, xrcunihandle<xobject>) {
    return note(std::string("beginDiscriminator ") + a->nameText());
}
int32_t RecordingVisitor::endDiscriminator(xrttiunion*, xrttiattr* a, xrcunihandle<xobject>) {
    return note(std::string("endDiscriminator ") + a->nameText());
}
int32_t RecordingVisitor::beginMember(xrttiunion*, xrttiattr* a, xrcunihandle<xobject>) {
    // The attribute is null when no member fits the discriminator. endMember needs no such check,
    // as the walk does not call it in that case.
    return note(std::string("beginMember ") + (a ? a->nameText() : "(null)"));
}
int32_t RecordingVisitor::endMember(xrttiunion*, xrttiattr* a, xrcunihandle<xobject>) {
    return note(std::string("endMember ") + a->nameText());
}
int32_t RecordingVisitor::onError(const char* message, xrcunihandle<xthrowable> x) {
    std::string line = std::string("onError ") + message;
    // The exception is null when a foreign exception was caught or a limit was reached; the line
    // then consists of the message alone.
    if (!x.isNull()) line += " " + std::string(x->getRtti()->nameText());
    return note(line);
}
int32_t RecordingVisitor::alreadyVisited(xrcunihandle<xobject> o) {
    // No record is passed to this call, so the name comes from the object itself.
    return note("alreadyVisited " + std::string(o->getRtti()->nameText()));
}
