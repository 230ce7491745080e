// The type-record classes, their meta-records, and the table-driven record builder.
#include "vbase/cip/xrtti.h"
#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/toolkit/dsStringMap.h"

#include <cstring>
#include <new>

namespace {

// The meta-records: the records of the record classes themselves, none of them counted.
constexpr cipStructDesc kMetaXrtti = {"xrtti", false, {}, {}};
// Bases are given as getters, so these constants need no existing record. cipMakeRecord calls the
// getters when it builds the record.
constexpr cipStructDesc kMetaBasic = {"xrttibasic", false, {&xrtti::getClassRtti}, {}};
constexpr cipStructDesc kMetaEnum = {"xrttienum", false, {&xrtti::getClassRtti}, {}};
constexpr cipStructDesc kMetaObject = {"xrttiobject", false, {&xrtti::getClassRtti}, {}};
// The empty base list does not stop this record from counting as an object: xrttiobject::isKindOf
// accepts the root object's record without looking at the bases.
constexpr cipStructDesc kMetaAttr = {"xrttiattr", false, {}, {}};
constexpr cipStructDesc kMetaStruct = {"xrttistruct", false, {&xrttiobject::getClassRtti}, {}};
constexpr cipStructDesc kMetaArray = {"xrttiarray", false, {&xrttiobject::getClassRtti}, {}};
constexpr cipStructDesc kMetaSequence = {"xrttisequence", false, {&xrttiobject::getClassRtti}, {}};
constexpr cipStructDesc kMetaDictionary = {"xrttidictionary", false, {&xrttiobject::getClassRtti}, {}};
constexpr cipStructDesc kMetaUnion = {"xrttiunion", false, {&xrttiobject::getClassRtti}, {}};

// No class declares "xrttiattrseq" as its record, so no object is ever viewed as one.
int32_t attrSeqSize(xobject* object) {
    cipXTypeMismatch::Throw("xrttiattrseq", xany(object));
}
xany attrSeqElement(xobject* object, int32_t) {
    cipXTypeMismatch::Throw("xrttiattrseq", xany(object));
}

// Building the record only stores the addresses of the two functions, so they raise when called
// and not when the record is made.
constexpr cipSequenceDesc kMetaAttrSeq = {"xrttiattrseq", false,         cipRttiOf<xrttiattr>, 0,
                                          attrSeqSize,    attrSeqElement};

xrttiobject* g_metaAttrSeq = nullptr;

// Matches by identity or by name, and gives false for null.
bool isAny(const xrtti* r) {
    return cipRttiMatches(r, cipGetRtti_any());
}

} // namespace

// Null on either side is no match, so two null records do not match each other.
extern "C" bool cipRttiMatches(const xrtti* r, const xrtti* candidate) {
    return r && candidate && (r == candidate || r->isSameAs(candidate));
}

// Builds the record on the first call, and later calls return the slot unchanged without looking
// at the description. While the lists are filled, the getters may come back here and receive this
// record half built, so they may keep the pointer but must not rely on its name, bases or
// attributes yet.
xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipStructDesc& desc) {
    if (slot) return slot;
    auto* record = new xrttistruct();
    slot = record; // stored before filling: a record that names its own class gets itself
    // The spare element is never set and is not counted in nb, so readers must go by the count.
    // The record keeps this pointer without copying the array, which therefore has to live as long
    // as the record.
    auto** bases = new xrttiobject*[desc.bases.size() + 1];
    int32_t nb = 0;
    // The listed order is kept and matters later: findAttr searches the bases in this order and
    // the first hit wins.
    for (cipBaseGetter get : desc.bases)
        bases[nb++] = get();
    auto** attrs = new xrttiattr*[desc.attrs.size() + 1];
    int32_t na = 0;
    // Calling type() may build the attribute's type record first, through the same kind of getter.
    for (const cipAttrDesc& a : desc.attrs)
        attrs[na++] = new xrttiattr(xstring(a.name), a.type(), a.flag, a.read);
    // Both arrays are complete before the record takes them, and the record enters the map only
    // after it has its name.
    record->init(desc.name, desc.counted, nb, bases, na, attrs);
    cipRttiAddToMap(record);
    return record;
}

/// Fills a new record of kind R into the slot (stored first) and enters it in the type map.
template <class R, class Fill> xrttiobject* makeInto(xrttiobject*& slot, Fill fill) {
    // A filled slot ends the call before fill runs, so a record is filled and entered in the map
    // just once.
    if (slot) return slot;
    auto* record = new R();
    slot = record;
    fill(record);
    cipRttiAddToMap(record);
    return record;
}

xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipArrayDesc& desc) {
    return makeInto<xrttiarray>(slot, [&](xrttiarray* r) {
        // The sizes are copied into an array that the record keeps. For dimensions 2 and 3, three
        // elements are allocated, two are set, and n is 2.
        auto* dims = new int32_t[desc.dims.size() + 1];
        int32_t n = 0;
        for (int32_t d : desc.dims)
            dims[n++] = d;
        // The element type is fetched while the slot is already filled, so a type that leads back
        // to this array finds the record instead of building a second one.
        r->init(desc.name, desc.counted, n, dims, desc.elemType(), desc.flag, desc.get);
    });
}

xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipSequenceDesc& desc) {
    return makeInto<xrttisequence>(slot, [&](xrttisequence* r) {
        r->init(desc.name, desc.counted, desc.elemType(), desc.flag, desc.size, desc.get);
    });
}

xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipDictionaryDesc& desc) {
    // The four functions stored here let a reader get the size, look up a key and walk the slots
    // through the record alone, without knowing the C++ class of the dictionary.
    return makeInto<xrttidictionary>(slot, [&](xrttidictionary* r) {
        r->init(desc.name, desc.counted, desc.valueType(), desc.flag, desc.size, desc.find, desc.keyAt,
                desc.valueAt);
    });
}

xrttienum* cipMakeEnum(xrttienum*& slot, const cipEnumDesc& desc) {
    if (!slot) {
        // An enumeration refers to no other type, so no getter can come back to this slot and it
        // can be set after construction.
        slot = new xrttienum(desc.name, static_cast<int32_t>(desc.values.size()), desc.values.begin());
        cipRttiAddToMap(slot);
    }
    return slot;
}

/// The meta-record "xrttiattrseq" (a sequence record of attribute records).
xrttiobject* cipMetaRecord_xrttiattrseq() {
    return cipMakeRecord(g_metaAttrSeq, kMetaAttrSeq);
}

/// The meta-record "xrttiunion" (the library itself builds no record of that class).
xrttiobject* cipMetaRecord_xrttiunion() {
    return xrttiunion::getClassRtti();
}

CIP_DEFINE_CLASS(xrtti, kMetaXrtti, xobject)
CIP_DEFINE_CLASS(xrttibasic, kMetaBasic, xrtti)
CIP_DEFINE_CLASS(xrttienum, kMetaEnum, xrtti)
CIP_DEFINE_CLASS(xrttiobject, kMetaObject, xrtti)
CIP_DEFINE_CLASS(xrttiattr, kMetaAttr, xobject)
CIP_DEFINE_CLASS(xrttistruct, kMetaStruct, xrttiobject)
CIP_DEFINE_CLASS(xrttiarray, kMetaArray, xrttiobject)
CIP_DEFINE_CLASS(xrttisequence, kMetaSequence, xrttiobject)
CIP_DEFINE_CLASS(xrttidictionary, kMetaDictionary, xrttiobject)
CIP_DEFINE_CLASS(xrttiunion, kMetaUnion, xrttiobject)

bool xrtti::isDeletable() const {
    // xobject::xrelease and xobject::xfree ask this before deleting. Records have to stay, because
    // slots, base lists and attributes hold plain pointers to them. Releasing the last counted
    // reference therefore only sets the count back to 0.
    return false;
}
bool xrttiattr::isDeletable() const {
    // The attribute arrays of structure records point here without counting, so a release must not
    // delete the attribute either.
    return false;
}

xstring xrtti::getName() const {
    return name_;
}

// The name decides: two separate records with equal names are the same type. Names therefore have
// to be unique among types, and both must be set, since strcmp cannot take null.
bool xrtti::isSameAs(const xrtti* other) const {
    return other && (other == this || std::strcmp(nameText(), other->nameText()) == 0);
}

bool xrtti::isKindOf(const xrtti* other) const {
    return isAny(other) || isSameAs(other);
}

// A null key is ignored before any map is made. The value is stored as an unsigned number of the
// same width and cast back when read, so -1 comes back as -1.
void xrtti::setProperty(const char* key, intptr_t value) {
    if (!key) return;
    if (!properties_) properties_ = new dsStringMap;
    static_cast<dsStringMap*>(properties_)->Set(key, static_cast<uintptr_t>(value));
}

// Creates the map on first use even when just reading, which is why the method is not const. A
// null key gives 0, the same result as a stored 0.
intptr_t xrtti::getProperty(const char* key) {
    if (!properties_) properties_ = new dsStringMap;
    return key ? static_cast<intptr_t>(static_cast<dsStringMap*>(properties_)->Lookup(key)) : 0;
}

// A basic type has no bases, so it is a kind of itself and of the any type, but not of the root
// object, unlike the records derived from xrttiobject.
bool xrttibasic::isKindOf(const xrtti* other) const {
    return isAny(other) || isSameAs(other);
}

bool xrttienum::isKindOf(const xrtti* other) const {
    return isAny(other) || isSameAs(other);
}

xstring xrttienum::getValueName(int32_t index) const {
    // With three names, indices 0 to 2 give a name, and -1 or 3 gives a default string.
    return index >= 0 && index < count_ ? xstring(names_[index]) : xstring();
}

// The value of a name is its position, the reverse of getValueName, and with duplicates the first
// position wins. The pointer comparison also lets a null name match a null entry. A name that is
// not found gives kXintNil, not -1 or 0.
int32_t xrttienum::getValue(const char* name) const {
    for (int32_t i = 0; i < count_; ++i) {
        const char* n = names_[i];
        if (n == name || (n && name && std::strcmp(n, name) == 0)) return i;
    }
    return kXintNil;
}

// Keeps the pointer to the bases without copying, so the caller must leave the array in place for
// the life of the record.
void xrttiobject::initObject(const char* name, bool counted, int32_t baseCount, xrttiobject* const* bases) {
    setName(name);
    counted_ = counted ? 1 : 0;
    baseCount_ = baseCount;
    bases_ = bases;
}

bool xrttiobject::isKindOf(const xrtti* other) const {
    if (!other) return false;
    // The any type and the root object match every object record, so neither has to be listed as a
    // base.
    if (isAny(other) || cipRttiMatches(other, xobject::getClassRtti()) || isSameAs(other)) return true;
    // Searches depth first: if C has base B and B has base A, asking C about A fails on C, then on
    // B, and succeeds one level deeper. Null entries are skipped.
    for (int32_t i = 0; i < baseCount_; ++i) {
        if (bases_[i] && bases_[i]->isKindOf(other)) return true;
    }
    return false;
}

xrttiobject* xrttiobject::getBase(int32_t index) const {
    return index >= 0 && index < baseCount_ ? bases_[index] : nullptr;
}

void xrttistruct::init(const char* name, bool counted, int32_t baseCount, xrttiobject* const* bases,
                       int32_t attrCount, xrttiattr* const* attrs) {
    initObject(name, counted, baseCount, bases);
    attrCount_ = attrCount;
    attrs_ = attrs;
}

xrttiattr* xrttistruct::getAttr(int32_t index) const {
    return index >= 0 && index < attrCount_ ? attrs_[index] : nullptr;
}

// Own attributes are tried before those of the bases, so an attribute here hides one of the same
// name further up. Bases are searched to full depth, one after the other, and null means no match.
xrttiattr* xrttistruct::findAttr(const char* name, bool searchBases) const {
    if (!name) return nullptr;
    for (int32_t i = 0; i < attrCount_; ++i) {
        if (std::strcmp(attrs_[i]->nameText(), name) == 0) return attrs_[i];
    }
    if (searchBases) {
        for (int32_t i = 0; i < getBaseCount(); ++i) {
            // A base that does not cast to a structure record is passed over, as it has no
            // attributes to search.
            xrttistruct* base = xrttistruct::cast(getBase(i));
            if (xrttiattr* a = base ? base->findAttr(name, true) : nullptr) return a;
        }
    }
    return nullptr;
}

void xrttiarray::init(const char* name, bool counted, int32_t dimCount, const int32_t* dims, xrtti* elemType,
                      unsigned char flag, cipArrayElemGetter getter) {
    // Arrays, like sequences and dictionaries, are set up without bases, so isKindOf matches them
    // only by their own name, the any type or the root object.
    initObject(name, counted, 0, nullptr);
    dimCount_ = dimCount;
    dims_ = dims;
    elemType_ = elemType;
    flag_ = flag;
    getter_ = getter;
}

int32_t xrttiarray::getDim(int32_t index) const {
    // Outside the range the answer is kXintNil, so callers can tell it from a real size of 0.
    return index >= 0 && index < dimCount_ ? dims_[index] : kXintNil;
}

xany xrttiarray::getValue(xobject* object, const int32_t* indices) const {
    // The indices go to the getter unchecked by this method, so the caller must supply one for
    // each dimension, and init must have stored the getter first.
    return getter_(object, indices);
}

void xrttisequence::init(const char* name, bool counted, xrtti* elemType, unsigned char flag,
                         cipSeqSizeFunc size, cipSeqElemGetter getter) {
    initObject(name, counted, 0, nullptr);
    elemType_ = elemType;
    flag_ = flag;
    size_ = size;
    getter_ = getter;
}

void xrttidictionary::init(const char* name, bool counted, xrtti* valueType, unsigned char flag,
                           cipDictSizeFunc size, cipDictFindFunc find, cipDictKeyAtFunc keyAt,
                           cipDictValueAtFunc valueAt) {
    // The functions are stored as given, without a null test, so all four must be usable before
    // the dictionary is read through this record.
    initObject(name, counted, 0, nullptr);
    valueType_ = valueType;
    flag_ = flag;
    size_ = size;
    find_ = find;
    keyAt_ = keyAt;
    valueAt_ = valueAt;
}
