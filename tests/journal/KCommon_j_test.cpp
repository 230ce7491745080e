// Journaling twins: identity and lifetime, the live count and the automatic stop, the DESTROY line,
// forwarding, and the wrap and unwrap functions.
#include "journal/journal_fixture.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/journal/KXException_j.h"
#include "vbase/journal/kkWrap.h"

#include <string>

/// A test sequence class: its record is a sequence record.
class tSeq : public virtual xobject {
    CIP_DECLARE_CLASS(tSeq);
};
namespace {
constexpr cipSequenceDesc kSeq = {"test::Seq",
                                  true,
                                  cipGetRtti_int,
                                  1,
                                  [](xobject*) { return 0; },
                                  [](xobject*, int32_t) { return xany(); }};
} // namespace
CIP_DEFINE_CLASS(tSeq, kSeq, xobject)

namespace {

/// A kernel object that notes, when it is deleted, what the journal had written and whether it was
/// still recording.
class tWitness : public tObj {
public:
    explicit tWitness(tMemStream* s) : tObj(KSTATE_ACTIVE), stream_(s) {}
    ~tWitness() override {
        textAtDelete = stream_->data;
        recordingAtDelete = kkJournal::m_shared.recording;
        deleted = true;
    }
    static inline std::string textAtDelete;
    static inline bool recordingAtDelete = true;
    static inline bool deleted = false;

private:
    tMemStream* stream_;
};

TEST_F(JournalTest, GetWrapperGivesOneTwinUntilItDies) {
    auto* impl = new tObj(KSTATE_DORMANT);
    xrchandle<KObj> client(impl);
    xobject* first = impl->GetWrapper();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(impl->GetWrapper(), first);
    EXPECT_EQ(impl->cachedTwin(), first);
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 1);
    EXPECT_EQ(countOf(first), 0); // the implementation keeps no count on its twin
    EXPECT_EQ(countOf(impl), 2);  // the twin holds the implementation

    {
        xrchandle<KObj> twin(KObj::cast(first));
        EXPECT_TRUE(KObj::isObjSameAs(first));
        EXPECT_TRUE(twin->getCipTypeName() == "KCommon::Obj");
        EXPECT_EQ(twin->GetObjState(), KSTATE_DORMANT); // forwarded
        EXPECT_EQ(impl->updates, 1);
        twin->_CastToImpl()->GetJournalBase()->SetJournalName("Obj0");
    }
    // The twin died: the back pointer is cleared and the count is back.
    EXPECT_EQ(impl->cachedTwin(), nullptr);
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 0);
    EXPECT_EQ(countOf(impl), 1);

    xrchandle<xobject> second(impl->GetWrapper());
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 1);
    EXPECT_EQ(KCommon::cast(second.get())->_CastToImpl()->GetJournalBase()->GetJournalName(), nullptr);
}

TEST_F(JournalTest, TheTwinKeepsItsImplementationAndTheLastTwinStopsTheJournal) {
    tWitness::deleted = false;
    auto* impl = new tWitness(stream);
    xrchandle<xobject> twin(impl->GetWrapper());
    xrchandle<xobject> other(impl->GetWrapper()); // the same twin through another handle
    auto* another = new tObj(KSTATE_ACTIVE);
    xrchandle<xobject> secondTwin(another->GetWrapper());
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 2);
    startClean();

    KCommon::cast(twin.get())->_CastToImpl()->GetJournalBase()->SetJournalName("Obj7");
    twin = nullptr;
    other = nullptr;
    // The DESTROY line, then the implementation released by its twin; one twin is left.
    EXPECT_TRUE(tWitness::deleted);
    EXPECT_EQ(tWitness::textAtDelete, "DESTROY:  Obj7\n");
    EXPECT_TRUE(tWitness::recordingAtDelete);
    EXPECT_TRUE(kkJournal::IsRecording());

    // The last twin has no name: no line, and the journal stops with it, paused flag included.
    EXPECT_TRUE(kkJournal::Pause());
    EXPECT_TRUE(kkJournal::Resume());
    secondTwin = nullptr;
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 0);
    EXPECT_FALSE(kkJournal::m_shared.recording);
    EXPECT_FALSE(kkJournal::m_shared.paused);
    EXPECT_TRUE(kkJournal::m_shared.stream.isNull());
    EXPECT_EQ(stream->data, "DESTROY:  Obj7\n");
    kkJournal::JournalString("after");
    EXPECT_EQ(stream->data, "DESTROY:  Obj7\n");
}

TEST_F(JournalTest, TheLastTwinStopsTheJournalAfterItsDestroyLine) {
    tWitness::deleted = false;
    auto* impl = new tWitness(stream);
    xrchandle<xobject> twin(impl->GetWrapper());
    startClean();
    KCommon::cast(twin.get())->_CastToImpl()->GetJournalBase()->SetJournalName("Obj1");
    twin = nullptr;
    EXPECT_EQ(tWitness::textAtDelete, "DESTROY:  Obj1\n");
    EXPECT_FALSE(tWitness::recordingAtDelete); // stopped before the wrapped object went
    EXPECT_FALSE(kkJournal::m_shared.recording);
}

TEST_F(JournalTest, APausedJournalWritesNoDestroyLine) {
    auto* impl = new tObj(KSTATE_ACTIVE);
    xrchandle<xobject> twin(impl->GetWrapper());
    startClean();
    KCommon::cast(twin.get())->_CastToImpl()->GetJournalBase()->SetJournalName("Obj2");
    ASSERT_TRUE(kkJournal::Pause());
    twin = nullptr;
    EXPECT_TRUE(stream->data.empty());
    EXPECT_FALSE(kkJournal::m_shared.recording);
}

TEST_F(JournalTest, WrapAndUnwrapKernelObjects) {
    auto* impl = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> client(impl);
    xrcunihandle<xobject> twin = WrapCommon(client.get());
    ASSERT_FALSE(twin.isNull());
    EXPECT_EQ(twin.get(), impl->GetWrapper());
    KObj* asObj = KObj::cast(twin.get());
    // Wrapping a twin gives the twin itself; unwrapping it gives the implementation.
    EXPECT_EQ(WrapCommon(asObj).get(), twin.get());
    EXPECT_EQ(UnwrapCommon(asObj).get(), static_cast<xobject*>(impl));
    EXPECT_TRUE(UnwrapCommon(client.get()).isNull()); // not a twin
    EXPECT_TRUE(WrapCommon(static_cast<KCommon*>(nullptr)).isNull());

    EXPECT_TRUE(IsAWrapperImpl(asObj));
    EXPECT_FALSE(IsAWrapperImpl(client.get()));
    EXPECT_FALSE(IsAWrapperImpl(static_cast<KCommon*>(nullptr)));
    EXPECT_EQ(asObj->_CastToImpl()->GetJournalBase()->GetWrappedObject(), static_cast<xobject*>(impl));
}

TEST_F(JournalTest, CallbackTwinsAndTheWrapperTestOfCallbacksAndSequences) {
    xrchandle<KCCommon> clientStream(new tMemStream);
    EXPECT_FALSE(IsAWrapperImpl(clientStream.get()));
    EXPECT_TRUE(WrapCommon(clientStream.get()).isNull());
    EXPECT_TRUE(UnwrapCommon(clientStream.get()).isNull());

    // A twin of the client's stream is a wrapper and holds the stream.
    {
        xrchandle<KCCommon> twin(new KCCommon_j(xrcunihandle<xobject>(clientStream.get())));
        EXPECT_TRUE(IsAWrapperImpl(twin.get()));
        EXPECT_EQ(kkJournal::m_shared.liveTwins, 1);
        EXPECT_EQ(countOf(clientStream.get()), 2);
    }
    EXPECT_EQ(countOf(clientStream.get()), 1);

    // A kernel-implemented callback caches its twin; the dying twin clears that link.
    auto* kernel = new tKernelCallback;
    xrchandle<KCCommon> holdKernel(kernel);
    EXPECT_FALSE(IsAWrapperImpl(holdKernel.get()));
    {
        xrchandle<xobject> twin(kernel->GetWrapper());
        EXPECT_EQ(kernel->GetWrapper(), twin.get());
        EXPECT_TRUE(IsAWrapperImpl(KCCommon::cast(twin.get())));
    }
    EXPECT_EQ(kernel->cachedTwin(), nullptr);

    xrchandle<xobject> seq(new tSeq);
    EXPECT_TRUE(IsAWrapperImpl(seq.get()));
    EXPECT_FALSE(IsAWrapperImpl(static_cast<xobject*>(clientStream.get())));
    EXPECT_FALSE(IsAWrapperImpl(static_cast<xobject*>(nullptr)));
}

TEST_F(JournalTest, ExceptionTwinsForwardAndLetGoOfTheirImplementation) {
    auto* impl = new tObj(KSTATE_DELETED);
    xrchandle<KObj> obj(impl);
    auto* e = new KXInvalidState_i(obj);
    xrchandle<xthrowable> exception(e);
    xrchandle<xobject> twin(e->GetWrapper());
    EXPECT_TRUE(KXInvalidState::isObjSameAs(twin.get()));
    EXPECT_EQ(UnwrapCommon(KXException::cast(twin.get())).get(), static_cast<xobject*>(exception.get()));
    EXPECT_TRUE(UnwrapCommon(KXException::cast(exception.get())).isNull());

    // GetObj hands the object back as its twin, the same one the object's GetWrapper gives.
    xrchandle<KObj> got = KXInvalidState::cast(twin.get())->GetObj();
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(static_cast<xobject*>(got.get()), impl->GetWrapper());
    EXPECT_TRUE(IsAWrapperImpl(static_cast<KCommon*>(got.get())));
    EXPECT_EQ(got->GetObjState(), KSTATE_DELETED);
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 2);
    got = nullptr;

    twin = nullptr;
    EXPECT_EQ(e->GetWrapper() != nullptr, true); // a new twin after the first died
    xrchandle<xobject> again(e->GetWrapper());
    EXPECT_EQ(kkJournal::m_shared.liveTwins, 1);
}

} // namespace
