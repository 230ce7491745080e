// Test classes of the object model, made with the class pattern, and small helpers.
#pragma once

#include "cip_test_access.h"

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"

/// Counts constructions, onDelete calls and deletions of the test classes.
struct Tally {
    static inline int live = 0;
    static inline int onDeletes = 0;
    static inline int deletes = 0;
    static void reset() { live = onDeletes = deletes = 0; }
};

/// A reference-counted test class.
class tCounted : public virtual xobject {
    CIP_DECLARE_CLASS(tCounted);

public:
    tCounted() { ++Tally::live; }
    tCounted(const tCounted& o) : xobject(o) { ++Tally::live; }
    tCounted& operator=(const tCounted&) = default;
    ~tCounted() override {
        --Tally::live;
        ++Tally::deletes;
    }

private:
    void onDelete() override { ++Tally::onDeletes; }
};

/// A class whose record is not reference counted.
class tPlain : public virtual xobject {
    CIP_DECLARE_CLASS(tPlain);

public:
    tPlain() { ++Tally::live; }
    ~tPlain() override { --Tally::live; }

private:
    void onDelete() override { ++Tally::onDeletes; }
};

/// A counted class that refuses deletion.
class tPinned : public virtual xobject {
    CIP_DECLARE_CLASS(tPinned);

private:
    bool isDeletable() const override { return false; }
};

/// Two levels below tCounted, with an attribute, for base walks and attribute reading.
class tDerived : public virtual tCounted {
    CIP_DECLARE_CLASS(tDerived);

public:
    xint getSize() const { return 7; }
};
class tDerived2 : public virtual tDerived {
    CIP_DECLARE_CLASS(tDerived2);
};
