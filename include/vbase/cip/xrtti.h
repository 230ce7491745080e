/// \file
/// The type records of the object model.
///
/// A record names a type ("int", "KBase::Point3D", "ciplib::XArgs"), says whether objects of its
/// class are reference counted, names its bases and, by kind, lists attributes, array dimensions or
/// the functions that read a sequence or a dictionary. Records are built once, registered in the
/// type map (cipTypeMap.h) and never freed; they are objects whose own records (the meta-records)
/// are not counted, so attaching a record gives -1 and releases leave it alone.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttiattr;
class xintsequence;

/// Common interface of the type records.
class VB_API xrtti : public virtual xobject {
    CIP_DECLARE_CLASS(xrtti);

public:
    /// The name, as a copy.
    virtual xstring getName() const;
    /// The same record, or one with the same name bytes (false for null).
    virtual bool isSameAs(const xrtti* other) const;
    /// See the record kinds; false for null.
    virtual bool isKindOf(const xrtti* other) const;
    /// Stores a pointer-width value under a key (the key text is kept, not copied).
    virtual void setProperty(const char* key, intptr_t value);
    /// The value under the key, or 0.
    virtual intptr_t getProperty(const char* key);

    /// The multibyte name, valid as long as the record (for ever).
    const char* nameText() const { return name_.CastToCString(); }

protected:
    xrtti() = default;
    explicit xrtti(const char* name) : name_(name) {}
    void setName(const char* name) { name_ = name; }

private:
    bool isDeletable() const override; // records are never freed

    xstring name_;
    void* properties_ = nullptr;
};

/// The record of a built-in value type ("bool", "int", "real", "string", "any").
class VB_API xrttibasic : public virtual xobject, public virtual xrtti {
    CIP_DECLARE_CLASS(xrttibasic);

public:
    explicit xrttibasic(const char* name) : xrtti(name) {}
    bool isKindOf(const xrtti* other) const override;
};

/// The record of an enumeration: a count and the caller's array of value names.
class VB_API xrttienum : public virtual xobject, public virtual xrtti {
    CIP_DECLARE_CLASS(xrttienum);

public:
    xrttienum(const char* name, int32_t count, const char* const* names)
        : xrtti(name), count_(count), names_(names) {}
    bool isKindOf(const xrtti* other) const override;
    virtual int32_t getValueCount() const { return count_; }
    /// The name of value i, or the nil string outside 0 .. count-1.
    virtual xstring getValueName(int32_t index) const;
    /// The index of the first equal name (same pointer or same bytes), else 0x80000000.
    virtual int32_t getValue(const char* name) const;

private:
    int32_t count_;
    const char* const* names_;
};

/// The record of an object class: counted mark and bases.
class VB_API xrttiobject : public virtual xobject, public virtual xrtti {
    CIP_DECLARE_CLASS(xrttiobject);

public:
    /// Empty: not counted, no bases (filled by the kinds' init).
    xrttiobject() = default;
    xrttiobject(const char* name, bool counted) : xrtti(name), counted_(counted) {}
    bool isKindOf(const xrtti* other) const override;
    virtual bool isRefCountable() const { return counted_ != 0; }
    virtual int32_t getBaseCount() const { return baseCount_; }
    /// Base i, or null outside 0 .. count-1.
    virtual xrttiobject* getBase(int32_t index) const;

protected:
    void initObject(const char* name, bool counted, int32_t baseCount, xrttiobject* const* bases);

private:
    unsigned char counted_ = 0;
    int32_t baseCount_ = 0;
    xrttiobject* const* bases_ = nullptr;
};

/// The record of an object class with attributes.
class VB_API xrttistruct : public virtual xrttiobject {
    CIP_DECLARE_CLASS(xrttistruct);

public:
    xrttistruct() = default;
    void init(const char* name, bool counted, int32_t baseCount, xrttiobject* const* bases, int32_t attrCount,
              xrttiattr* const* attrs);
    virtual int32_t getAttrCount() const { return attrCount_; }
    /// Attribute i, or null outside 0 .. count-1.
    virtual xrttiattr* getAttr(int32_t index) const;
    /// The own attribute of that name, then (when asked) the bases' ones; a base that is not a
    /// struct record raises cipXTypeMismatch ("xrttistruct").
    virtual xrttiattr* findAttr(const char* name, bool searchBases) const;

private:
    int32_t attrCount_ = 0;
    xrttiattr* const* attrs_ = nullptr;
};

/// The record of an object that is a fixed-size array of values.
class VB_API xrttiarray : public virtual xrttiobject {
    CIP_DECLARE_CLASS(xrttiarray);

public:
    xrttiarray() = default;
    void init(const char* name, bool counted, int32_t dimCount, const int32_t* dims, xrtti* elemType,
              unsigned char flag, cipArrayElemGetter getter);
    virtual int32_t getDimCount() const { return dimCount_; }
    /// Size of dimension i, or 0x80000000 outside 0 .. count-1.
    virtual int32_t getDim(int32_t index) const;
    virtual xrtti* getElemType() const { return elemType_; }
    virtual unsigned char getFlag() const { return flag_; }
    /// The element at the indices held by the sequence (a null handle gives no indices); the
    /// handle is released on return.
    virtual xany getValue(xobject* object, xrchandle<xintsequence> indices) const;
    virtual xany getValue(xobject* object, const int32_t* indices) const;

private:
    int32_t dimCount_ = 0;
    const int32_t* dims_ = nullptr;
    xrtti* elemType_ = nullptr;
    unsigned char flag_ = 0;
    cipArrayElemGetter getter_ = nullptr;
};

/// The record of a sequence class.
class VB_API xrttisequence : public virtual xrttiobject {
    CIP_DECLARE_CLASS(xrttisequence);

public:
    xrttisequence() = default;
    void init(const char* name, bool counted, xrtti* elemType, unsigned char flag, cipSeqSizeFunc size,
              cipSeqElemGetter getter);
    virtual xrtti* getElemType() const { return elemType_; }
    virtual unsigned char getFlag() const { return flag_; }
    virtual int32_t getSize(xobject* object) const { return size_(object); }
    virtual xany getValue(xobject* object, int32_t index) const { return getter_(object, index); }

private:
    xrtti* elemType_ = nullptr;
    unsigned char flag_ = 0;
    cipSeqSizeFunc size_ = nullptr;
    cipSeqElemGetter getter_ = nullptr;
};

/// The record of a dictionary class (walked by slot index).
class VB_API xrttidictionary : public virtual xrttiobject {
    CIP_DECLARE_CLASS(xrttidictionary);

public:
    xrttidictionary() = default;
    void init(const char* name, bool counted, xrtti* valueType, unsigned char flag, cipDictSizeFunc size,
              cipDictFindFunc find, cipDictKeyAtFunc keyAt, cipDictValueAtFunc valueAt);
    virtual xrtti* getElemType() const { return valueType_; }
    virtual unsigned char getFlag() const { return flag_; }
    virtual int32_t getSize(xobject* object) const { return size_(object); }
    virtual bool findValue(xobject* object, const char* key, xany* result) const {
        return find_(object, key, result);
    }
    virtual bool getKeyAt(xobject* object, int32_t slot, xstring* result) const {
        return keyAt_(object, slot, result);
    }
    virtual bool getValueAt(xobject* object, int32_t slot, xany* result) const {
        return valueAt_(object, slot, result);
    }

private:
    xrtti* valueType_ = nullptr;
    unsigned char flag_ = 0;
    cipDictSizeFunc size_ = nullptr;
    cipDictFindFunc find_ = nullptr;
    cipDictKeyAtFunc keyAt_ = nullptr;
    cipDictValueAtFunc valueAt_ = nullptr;
};

/// The record of a union class: a discriminator attribute and, for each discriminator value, the
/// member attribute that holds the object's value. The library builds no such record; a union class
/// derives its record class from this one and answers the two questions.
class VB_API xrttiunion : public virtual xrttiobject {
    CIP_DECLARE_CLASS(xrttiunion);

public:
    /// The attribute whose value selects the member.
    virtual xrttiattr* getDiscriminator() const = 0;
    /// The member for the discriminator value, or null when none fits. With `useDefault` true a
    /// value that no member names answers the union's default member, when it has one.
    virtual xrttiattr* getMember(const xany& discriminator, bool useDefault) const = 0;

protected:
    xrttiunion() = default;
    void init(const char* name, bool counted, int32_t baseCount, xrttiobject* const* bases) {
        initObject(name, counted, baseCount, bases);
    }
};

/// One attribute of a struct record.
class VB_API xrttiattr : public virtual xobject {
    CIP_DECLARE_CLASS(xrttiattr);

public:
    xrttiattr(const xstring& name, xrtti* type, unsigned char flag, cipAttrReader getter)
        : name_(name), type_(type), flag_(flag), getter_(getter) {}
    virtual xstring getName() const { return name_; }
    virtual xrtti* getType() const { return type_; }
    virtual unsigned char getFlag() const { return flag_; }
    virtual xany getValue(xobject* object) const { return getter_(object); }

    const char* nameText() const { return name_.CastToCString(); }

private:
    bool isDeletable() const override; // part of a record, never freed

    xstring name_;
    xrtti* type_;
    unsigned char flag_;
    cipAttrReader getter_;
};
