/// \file
/// The class pattern of the object model, written once for every class that has a type record.
///
/// How to give a class its record (a few declarative lines, never the pattern by hand):
///
///   // header: inherit the object-model base (xobject when there is none) virtually
///   class VB_API myThing : public virtual myBase {
///       CIP_DECLARE_CLASS(myThing);
///   public:
///       xstring getName() const;
///   };
///
///   // source: describe the record as data (constexpr, at namespace scope: the lists are kept),
///   // then define the pattern from it
///   constexpr cipStructDesc kMyThing = {"mylib::Thing", true, {&myBase::getClassRtti},
///                                   {CIP_ATTR(myThing, "Name", cipGetRtti_string, 0, getName)}};
///   CIP_DEFINE_CLASS(myThing, kMyThing, myBase)
///
/// CIP_DEFINE_CLASS gives `getClassRtti` (the record made on first use: its pointer is stored before
/// it is filled, so a record that names its own class gets itself; then it enters the type map),
/// `giveRtti`, `dyndowncast` (the class's own record, then each listed C++ base in order, which
/// answer for their ancestors and finally for "object"), `softcast` (null and the uninit marker 22
/// pass unchanged, another type gives null) and `cast` (raises cipXTypeMismatch with the registered
/// name and the object). The bases listed after the record description are the direct C++ bases that have a
/// record, or `xobject` for a class with none. Attribute readers made by CIP_ATTR cast the object,
/// hold it in a counted handle while reading when its record is counted, call the getter and return
/// its value as an `xany`. Array, sequence and dictionary classes give a cipArrayDesc,
/// cipSequenceDesc or cipDictionaryDesc instead (`cipSequenceDescOf` and `cipDictionaryDescOf` make
/// one that reads the class's own `size`, `get`, `find`, `keyAt` and `valueAt`); a class that makes
/// its objects with a static `create` uses CIP_DECLARE_CREATABLE_CLASS and CIP_DEFINE_CREATABLE_CLASS.
/// An enumeration is a cipEnumDesc whose getter CIP_DEFINE_ENUM defines; a record whose class has no
/// C++ counterpart is built from its description alone with `cipMakeRecord`. Pass objects to
/// `cast`/`softcast` as `xobject*`: the uninit marker 22 must never be converted across a virtual base.
#pragma once

#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"

#include <initializer_list>
#include <type_traits>

class xrtti;
class xrttienum;
class xrttiobject;

/// Getter of a record that an attribute, element or value is typed by.
using cipRttiGetter = xrtti* (*)();
/// Getter of a base record.
using cipBaseGetter = xrttiobject* (*)();
/// Reads one attribute of an object as a value.
using cipAttrReader = xany (*)(xobject*);
/// Reads the element of an array object at the given indices.
using cipArrayElemGetter = xany (*)(xobject* object, const int32_t* indices);
/// The element count of a sequence object, and its element i.
using cipSeqSizeFunc = int32_t (*)(xobject* object);
using cipSeqElemGetter = xany (*)(xobject* object, int32_t index);
/// The slot count of a dictionary object, a look-up by key, and the key and value of a slot.
using cipDictSizeFunc = int32_t (*)(xobject* object);
using cipDictFindFunc = bool (*)(xobject* object, const char* key, xany* result);
using cipDictKeyAtFunc = bool (*)(xobject* object, int32_t slot, xstring* result);
using cipDictValueAtFunc = bool (*)(xobject* object, int32_t slot, xany* result);

/// One attribute of a struct record: name, type, flag byte, reader.
struct cipAttrDesc {
    const char* name;
    cipRttiGetter type;
    unsigned char flag;
    cipAttrReader read;
};

/// A struct record as data: registered name, reference-counted mark, bases, attributes.
struct cipStructDesc {
    const char* name;
    bool counted;
    std::initializer_list<cipBaseGetter> bases;
    std::initializer_list<cipAttrDesc> attrs;
};

/// A fixed-size array record as data: name, counted mark, dimension sizes, element type, flag,
/// element getter.
struct cipArrayDesc {
    const char* name;
    bool counted;
    std::initializer_list<int32_t> dims;
    cipRttiGetter elemType;
    unsigned char flag;
    cipArrayElemGetter get;
};

/// A sequence record as data: name, counted mark, element type, flag, size and element functions.
struct cipSequenceDesc {
    const char* name;
    bool counted;
    cipRttiGetter elemType;
    unsigned char flag;
    cipSeqSizeFunc size;
    cipSeqElemGetter get;
};

/// A dictionary record as data: name, counted mark, value type, flag and its four functions.
struct cipDictionaryDesc {
    const char* name;
    bool counted;
    cipRttiGetter valueType;
    unsigned char flag;
    cipDictSizeFunc size;
    cipDictFindFunc find;
    cipDictKeyAtFunc keyAt;
    cipDictValueAtFunc valueAt;
};

/// An enumeration record as data: name and value names (kept, not copied).
struct cipEnumDesc {
    const char* name;
    std::initializer_list<const char*> values;
};

/// Builds the record of the record description into `slot` on the first call (the pointer is stored before
/// the record is filled) and enters it in the type map; later calls return the stored record.
VB_API xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipStructDesc& desc);
VB_API xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipArrayDesc& desc);
VB_API xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipSequenceDesc& desc);
VB_API xrttiobject* cipMakeRecord(xrttiobject*& slot, const cipDictionaryDesc& desc);
/// The enumeration record of the record description, made on the first call and entered in the type map.
VB_API xrttienum* cipMakeEnum(xrttienum*& slot, const cipEnumDesc& desc);

VB_BEGIN_C
/// True when the record `r` is the candidate or has the same name.
VB_API bool cipRttiMatches(const xrtti* r, const xrtti* candidate);

/// Raises the type mismatch of a failed cast to the class of `record`.
[[noreturn]] VB_API void cipThrowCastMismatch(xrttiobject* record, xobject* object);
VB_END_C

/// The record of a class as the type of an attribute.
template <class T> xrtti* cipRttiOf() {
    return T::getClassRtti();
}

/// A record getter of any kind called for its effect alone, building the record: lists of getters
/// of classes and enumerations that load in a fixed order hold these.
template <auto Getter> void cipBuildRecord() {
    (void)Getter();
}

/// The value of an attribute getter's result.
inline xany cipToAny(const xany& v) {
    return v;
}
inline xany cipToAny(const xstring& v) {
    return xany(v);
}
inline xany cipToAny(xint v) {
    return xany(v);
}
inline xany cipToAny(xbool v) {
    return xany(v);
}
/// A C++ bool is a bool value (0 or 1), not the int it would otherwise promote to.
inline xany cipToAny(bool v) {
    return xany(static_cast<xbool>(v ? 1 : 0));
}
inline xany cipToAny(xreal v) {
    return xany(v);
}
template <class T> xany cipToAny(const xrchandle<T>& h) {
    return xany(h.isNull() ? static_cast<xobject*>(nullptr) : static_cast<xobject*>(h.get()));
}

/// An object of a class of the model as an object value; null gives nil.
template <class T>
requires std::is_base_of_v<xobject, T> xany cipToAny(T* object) {
    return xany(object ? static_cast<xobject*>(object) : static_cast<xobject*>(nullptr));
}

/// The value a record's reader gives when it has no object to read: nil for null, uninit for the
/// uninit marker.
inline xany cipNoObjectValue(const void* object) {
    return xany(object == nullptr ? xany::tNil : xany::tUninit);
}

/// What every reader that a record holds does with its object: views it as class C with `cast`
/// (which raises for an object of another class), answers `none` for null and the uninit marker,
/// and otherwise answers `read` of the object, holding an object of a counted class in a counted
/// handle for the call so that the read never sees it deleted.
template <class C, class R, class F> R cipReadAs(xobject* object, R none, F read) {
    C* c = C::cast(object);
    if (cipIsNoObject(c)) return none;
    if (static_cast<xobject*>(c)->isRefCountable()) {
        xrchandle<C> hold(c);
        return read(c);
    }
    return read(c);
}

/// The reader of attribute `Getter` of class C.
template <class C, auto Getter> xany cipReadAttr(xobject* object) {
    return cipReadAs<C>(object, cipNoObjectValue(object), [](C* c) { return cipToAny((c->*Getter)()); });
}

/// One attribute entry of a description, read through the getter of class C.
#define CIP_ATTR(C, name, type, flag, getter)                                                                \
    cipAttrDesc {                                                                                            \
        name, type, flag, &cipReadAttr<C, &C::getter>                                                        \
    }

/// The record of an enumeration as the type of an attribute.
template <auto EnumGetter> xrtti* cipEnumRttiOf() {
    return static_cast<xrtti*>(EnumGetter()); // needs xrtti.h where it is used
}

/// The reader of enumeration attribute `Getter` of class C: the value with the enumeration's record.
template <class C, auto Getter, auto EnumGetter> xany cipReadEnumAttr(xobject* object) {
    return cipReadAs<C>(object, cipNoObjectValue(object),
                        [](C* c) { return xany(static_cast<xint>((c->*Getter)()), EnumGetter()); });
}

/// One enumeration attribute entry of a description, typed by the enumeration's getter.
#define CIP_ENUM_ATTR(C, name, enumGetter, flag, getter)                                                     \
    cipAttrDesc {                                                                                            \
        name, &cipEnumRttiOf<enumGetter>, flag, &cipReadEnumAttr<C, &C::getter, enumGetter>                  \
    }

/// The size function and element getter of a sequence record of class S: its `size`, and its
/// `get` as a value.
template <class S> int32_t cipSequenceSizeOf(xobject* object) {
    return cipReadAs<S>(object, int32_t{0}, [](S* s) { return static_cast<int32_t>(s->size()); });
}
template <class S> xany cipSequenceElementOf(xobject* object, int32_t index) {
    return cipReadAs<S>(object, cipNoObjectValue(object), [index](S* s) { return cipToAny(s->get(index)); });
}
/// The sequence record of class S, read through those two functions.
template <class S>
constexpr cipSequenceDesc cipSequenceDescOf(const char* name, bool counted, cipRttiGetter elemType,
                                            unsigned char flag = 0) {
    return {name, counted, elemType, flag, &cipSequenceSizeOf<S>, &cipSequenceElementOf<S>};
}

/// The four functions of a dictionary record of class D: its `size`, `find`, `keyAt` and
/// `valueAt`, values copied out as values of the object model.
template <class D> int32_t cipDictionarySizeOf(xobject* object) {
    return cipReadAs<D>(object, int32_t{0}, [](D* d) { return static_cast<int32_t>(d->size()); });
}
template <class D> bool cipDictionaryFindOf(xobject* object, const char* key, xany* result) {
    return cipReadAs<D>(object, false, [&](D* d) {
        typename D::value_type v{};
        if (!d->find(key, &v)) return false;
        if (result) *result = xany(v);
        return true;
    });
}
template <class D> bool cipDictionaryKeyAtOf(xobject* object, int32_t slot, xstring* result) {
    return cipReadAs<D>(object, false, [&](D* d) { return d->keyAt(slot, result); });
}
template <class D> bool cipDictionaryValueAtOf(xobject* object, int32_t slot, xany* result) {
    return cipReadAs<D>(object, false, [&](D* d) {
        typename D::value_type v{};
        if (!d->valueAt(slot, &v)) return false;
        if (result) *result = xany(v);
        return true;
    });
}
/// The dictionary record of class D, read through those four functions.
template <class D>
constexpr cipDictionaryDesc cipDictionaryDescOf(const char* name, bool counted, cipRttiGetter valueType,
                                                unsigned char flag = 0) {
    return {name,
            counted,
            valueType,
            flag,
            &cipDictionarySizeOf<D>,
            &cipDictionaryFindOf<D>,
            &cipDictionaryKeyAtOf<D>,
            &cipDictionaryValueAtOf<D>};
}

/// The answer of base class Base's own dyndowncast for an object of class Self.
template <class Base, class Self> void* cipBaseDowncast(Self* self, const xrtti* record) {
    return self->Base::dyndowncast(record);
}

/// The pattern's dyndowncast: own record, then each base's answer.
template <class Self, class... Bases> void* cipDowncast(Self* self, const xrtti* record) {
    if (!record) return nullptr;
    if (cipRttiMatches(record, Self::getClassRtti())) return static_cast<void*>(self);
    void* p = nullptr;
    ((p = p ? p : cipBaseDowncast<Bases>(self, record)), ...);
    return p;
}

template <class Self> Self* cipSoftcast(xobject* object) {
    // Null and the marker 22 pass as they are: the marker has no virtual table to convert through.
    if (cipIsNoObject(object)) return reinterpret_cast<Self*>(reinterpret_cast<uintptr_t>(object));
    return static_cast<Self*>(object->dyndowncast(Self::getClassRtti()));
}

template <class Self> Self* cipCast(xobject* object) {
    Self* p = cipSoftcast<Self>(object);
    if (!p && object) cipThrowCastMismatch(Self::getClassRtti(), object);
    return p;
}

/// Declares the class pattern's members inside a class body (leaves the access public).
#define CIP_DECLARE_CLASS(Self)                                                                              \
public:                                                                                                      \
    static xrttiobject* getClassRtti();                                                                      \
    static Self* softcast(xobject* object);                                                                  \
    static Self* cast(xobject* object);                                                                      \
    void* dyndowncast(const xrtti* record) override;                                                         \
                                                                                                             \
private:                                                                                                     \
    xrttiobject* giveRtti() const override;                                                                  \
                                                                                                             \
public:                                                                                                      \
    static_assert(true)

/// Defines the class pattern of `Self` from a record-building expression.
#define CIP_DEFINE_CLASS_WITH(Self, makeRecord, ...)                                                         \
    xrttiobject* Self::getClassRtti() {                                                                      \
        static xrttiobject* slot = nullptr;                                                                  \
        return slot ? slot : (makeRecord);                                                                   \
    }                                                                                                        \
    xrttiobject* Self::giveRtti() const {                                                                    \
        return getClassRtti();                                                                               \
    }                                                                                                        \
    void* Self::dyndowncast(const xrtti* record) {                                                           \
        return cipDowncast<Self, __VA_ARGS__>(this, record);                                                 \
    }                                                                                                        \
    Self* Self::softcast(xobject* object) {                                                                  \
        return cipSoftcast<Self>(object);                                                                    \
    }                                                                                                        \
    Self* Self::cast(xobject* object) {                                                                      \
        return cipCast<Self>(object);                                                                        \
    }

/// Defines the class pattern of `Self` whose record is built from `desc` (a struct, array, sequence
/// or dictionary description).
#define CIP_DEFINE_CLASS(Self, desc, ...) CIP_DEFINE_CLASS_WITH(Self, cipMakeRecord(slot, desc), __VA_ARGS__)

/// Declares the class pattern's members and `create` inside a class body (leaves the access public).
#define CIP_DECLARE_CREATABLE_CLASS(Self)                                                                    \
    CIP_DECLARE_CLASS(Self);                                                                                 \
    /** A new object with its members at their defaults, which no handle holds yet (count 0: the first       \
        handle attaches it). */                                                                              \
    static Self* create();                                                                                   \
    static_assert(true)

/// Defines the class pattern of `Self` as CIP_DEFINE_CLASS does, and its `create`.
#define CIP_DEFINE_CREATABLE_CLASS(Self, desc, ...)                                                          \
    CIP_DEFINE_CLASS(Self, desc, __VA_ARGS__)                                                                \
    Self* Self::create() {                                                                                   \
        return new Self();                                                                                   \
    }

/// Defines the getter of an enumeration record: the record of `desc`, made on the first call.
#define CIP_DEFINE_ENUM(getter, desc)                                                                        \
    xrttienum* getter() {                                                                                    \
        static xrttienum* slot = nullptr;                                                                    \
        return slot ? slot : cipMakeEnum(slot, desc);                                                        \
    }
