// The kernel's exceptions: what each throw function throws, its values and its exact counts.
#include "kernelapi/kernel_test_support.h"

#include "vbase/journal/KXException_j.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// Catches what f throws, checks the catcher's single reference and hands the pointer back.
xthrowable* catchOne(const std::function<void()>& f) {
    // The exception travels as a raw pointer, so the catcher owns the thrower's reference and a
    // test that takes it from here has to xrcrelease it.
    try {
        f();
    } catch (xthrowable* t) {
        // A count of 1 means the throw function left no extra reference behind. A higher count
        // would leak the exception after the test's single release. EXPECT is used since ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_EQ(countOf(t), 1);
        return t;
    }
    ADD_FAILURE() << "nothing thrown";
    return nullptr;
}

TEST(KernelExceptions, ThrowFunctionsGiveTheirClassesAndValues) {
    // The flags are the expected answers of isObjKindOf, which accepts derived classes too:
    // ThrowSimple(7) sets both kernelError and simple. argIndex and code are compared only under a
    // matching flag, so elsewhere their 0 means nothing.
    struct Row {
        const char* label;
        std::function<void()> raise;
        bool invalidArg, kernelError, simple, invalidState;
        int argIndex, code;
    };
    const Row table[] = {
        {"ThrowInvalidArg(2, 35)", [] { ThrowInvalidArg(2, 35); }, true, false, false, false, 2, 35},
        {"KXInvalidArg_i::Throw(1, 17)", [] { KXInvalidArg_i::Throw(1, 17); }, true, false, false, false, 1,
         17},
        {"ThrowKernelError(10010)", [] { ThrowKernelError(10010); }, false, true, false, false, 0, 10010},
        {"KXKernelError_i::Throw(5)", [] { KXKernelError_i::Throw(5); }, false, true, false, false, 0, 5},
        {"ThrowSimple(7)", [] { ThrowSimple(7); }, false, true, true, false, 0, 7},
        {"ThrowInvalidState(null)", [] { ThrowInvalidState(nullptr); }, false, false, false, true, 0, 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.label);
        xthrowable* t = catchOne(r.raise);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(KXException::isObjKindOf(t));
        EXPECT_EQ(KXInvalidArg::isObjKindOf(t), r.invalidArg);
        EXPECT_EQ(KXKernelError::isObjKindOf(t), r.kernelError);
        EXPECT_EQ(KXSimple::isObjKindOf(t), r.simple);
        EXPECT_EQ(KXInvalidState::isObjKindOf(t), r.invalidState);
        // The casts stay behind the flags because a cast to a class the object is not a kind of
        // raises a type mismatch instead of returning null.
        if (r.invalidArg) {
            EXPECT_EQ(KXInvalidArg::cast(t)->GetArgIndex(), r.argIndex);
            EXPECT_EQ(KXInvalidArg::cast(t)->GetErrorCode(), r.code);
        }
        if (r.kernelError) {
            EXPECT_EQ(KXKernelError::cast(t)->GetErrorCode(), r.code);
        }
        if (r.invalidState) {
            EXPECT_TRUE(KXInvalidState::cast(t)->GetObj().isNull());
        }
        // The implementation root is the exception's own and no twin.
        kkImplRoot* root = KXException::cast(t)->_CastToImpl();
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(root->IsAWrapper());
        // Gives back the one reference that catchOne handed over.
        xrcrelease(t);
    }
}

TEST(KernelExceptions, InvalidStateHoldsItsObjectWhileItLives) {
    bool deleted = false;
    xrchandle<KObj> obj(new tObj(KSTATE_ACTIVE, &deleted));
    ASSERT_EQ(countOf(obj.get()), 1);
    xthrowable* t = catchOne([&] { ThrowInvalidState(obj); });
    // One reference is the local handle's and the other the exception's.
    EXPECT_EQ(countOf(obj.get()), 2);
    EXPECT_EQ(KXInvalidState::cast(t)->GetObj().get(), obj.get());
    // Still 2 after the GetObj call above, so reading the object leaves no reference behind.
    EXPECT_EQ(countOf(obj.get()), 2);
    xrcrelease(t);
    EXPECT_EQ(countOf(obj.get()), 1);
    // The exception alone keeps an object alive, and its release frees it.
    KObj* raw = obj.get();
    xthrowable* t2 = catchOne([&] { ThrowInvalidState(obj); });
    // Clearing the handle takes the count from 2 to 1, and that last reference belongs to t2. The
    // raw pointer was saved before this so that the identity can still be compared.
    obj = nullptr;
    EXPECT_FALSE(deleted);
    EXPECT_EQ(KXInvalidState::cast(t2)->GetObj().get(), raw);
    // Frees the exception and with it the object, whose destructor sets the flag. From here on raw
    // dangles.
    xrcrelease(t2);
    EXPECT_TRUE(deleted);
}

TEST(KernelExceptions, CheckActiveThrowsForEveryStateButActive) {
    for (KObjState s : {KSTATE_DORMANT, KSTATE_DELETED}) {
        auto* raw = new tObj(s);
        xrchandle<KObj> obj(raw);
        // raw gives access to the implementation's CheckActive while obj keeps the object alive. x
        // is null if no KXInvalidState was raised, hence the ASSERT before it is used.
        auto x = Raised<KXInvalidState>([&] { raw->CheckActive(); });
        ASSERT_FALSE(x.isNull()) << s;
        EXPECT_EQ(x->GetObj().get(), obj.get());
    }
    auto* active = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> holdActive(active);
    EXPECT_NO_THROW(active->CheckActive());
    EXPECT_EQ(countOf(active), 1);
    // The state is read through the interface, so the update hook runs first and may decide.
    auto* waking = new tObj(KSTATE_DORMANT);
    xrchandle<KObj> holdWaking(waking);
    // UpdateObjState moves the object to this state when next is not negative. Without it the
    // dormant object would throw, as in the loop above.
    waking->next = KSTATE_ACTIVE;
    EXPECT_NO_THROW(waking->CheckActive());
}

TEST(KernelExceptions, TwinsAreMadeOnceAndForwardTheGetters) {
    xthrowable* t = catchOne([] { ThrowInvalidArg(2, 35); });
    kkImplRoot* root = KXException::cast(t)->_CastToImpl();
    xobject* twin = root->GetWrapper();
    ASSERT_NE(twin, nullptr);
    // The second call returns the same pointer, so the implementation caches its twin.
    EXPECT_EQ(root->GetWrapper(), twin);
    // Takes a counted reference to the twin before the exception is released below, since the
    // cached pointer is not counted.
    xrchandle<xobject> holdTwin(twin);
    EXPECT_TRUE(KXInvalidArg::isObjSameAs(twin));
    EXPECT_NE(dynamic_cast<KXInvalidArg_j*>(twin), nullptr);
    EXPECT_EQ(KXInvalidArg::cast(twin)->GetArgIndex(), 2);
    EXPECT_EQ(KXInvalidArg::cast(twin)->GetErrorCode(), 35);
    EXPECT_TRUE(KXException::cast(twin)->_CastToImpl()->IsAWrapper());
    // The twin holds the exception: the catcher's release leaves it to the twin.
    EXPECT_EQ(countOf(t), 2);
    xrcrelease(t);
    // Only holdTwin counts here, which confirms that the implementation's own pointer to its twin
    // adds nothing.
    EXPECT_EQ(countOf(twin), 1);
    // The value still comes from the implementation, which the twin's reference alone now keeps
    // alive.
    EXPECT_EQ(KXInvalidArg::cast(twin)->GetErrorCode(), 35);
}

TEST(KernelExceptions, EachImplementationMakesItsOwnTwinClass) {
    xrchandle<KObj> obj(new tObj(KSTATE_ACTIVE));
    // isTwin checks the C++ class of the twin. The kernel error row also rules out KXSimple_j, so
    // a twin of the more special class cannot pass for it.
    struct Row {
        const char* label;
        xthrowable* exception;
        bool (*isTwin)(xobject*);
    };
    const Row table[] = {
        {"plain", new KXException_i, [](xobject* o) { return dynamic_cast<KXException_j*>(o) != nullptr; }},
        {"kernel error", new KXKernelError_i(4),
         [](xobject* o) { return dynamic_cast<KXKernelError_j*>(o) && !dynamic_cast<KXSimple_j*>(o); }},
        {"simple", new KXSimple_i(4), [](xobject* o) { return dynamic_cast<KXSimple_j*>(o) != nullptr; }},
        {"invalid state", new KXInvalidState_i(obj),
         [](xobject* o) { return dynamic_cast<KXInvalidState_j*>(o) != nullptr; }},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.label);
        // Takes over the object that the table made with new. It is declared before the twin's
        // handle, so the twin goes first and drops its hold on the implementation.
        xrchandle<xthrowable> e(r.exception);
        xrchandle<xobject> twin(KXException::cast(e.get())->_CastToImpl()->GetWrapper());
        EXPECT_TRUE(r.isTwin(twin.get()));
        // Different C++ classes, but one type record for the implementation and its twin.
        EXPECT_EQ(twin->getRtti(), e->getRtti());
    }
}

} // namespace
