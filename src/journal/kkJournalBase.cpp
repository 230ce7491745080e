// The journal part of a twin: live count, journal name, DESTROY line and the wrapped object.
#include "vbase/journal/kkJournalBase.h"

#include "vbase/journal/kkJournal.h"

#include <cstring>

kkJournalBase::kkJournalBase() {
    kkJournal::IncrementWrapperCount();
}

kkJournalBase::~kkJournalBase() {
    // The derived twin has already cleared its implementation's link to it.
    if (kkJournal::IsRecording() && m_name) {
        kkJournal::JournalString("DESTROY:  ");
        kkJournal::JournalString(m_name.get());
        kkJournal::JournalString("\n");
    }
    kkJournal::DecrementWrapperCount();
    // The wrapped object is released last, as the member goes.
}

xrcunihandle<xobject> kkJournalBase::GetWrapped() const {
    return m_wrapped ? *m_wrapped : xrcunihandle<xobject>();
}

void kkJournalBase::SetWrapped(xobject* object) {
    m_wrapped.reset();
    m_wrapped.emplace(object);
}

void kkJournalBase::SetJournalName(const char* name) {
    if (!name) {
        m_name.reset();
        return;
    }
    size_t n = std::strlen(name) + 1;
    m_name = std::make_unique<char[]>(n);
    std::memcpy(m_name.get(), name, n);
}
