// Journal names: an object's twin is named the first time the journal needs it, with its type's
// short name and the next counter of that name, and keeps the name until it dies.
#include "journal/kkJournalNames.h"

#include "vbase/cip/xrtti.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/kkImplRoot.h"

#include <cstdio>
#include <cstring>

namespace {

/// The part of the record's name after its last ':' (the whole name when it has none). It points
/// into the record's own text, which lives as long as the process.
const char* shortTypeName(xobject* object) {
    xrttiobject* record = object->getRtti();
    const char* name = record ? record->nameText() : nullptr;
    if (cipIsNoObject(name)) return "";
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

/// The next counter of the short name: 0 for a name not seen before, else the last one plus one.
int64_t nextCounter(const char* shortName) {
    dsStringMap& counts = kkJournalNameCounts();
    int64_t next = counts.Contains(shortName) ? static_cast<int64_t>(counts.Lookup(shortName)) + 1 : 0;
    counts.Set(shortName, static_cast<uintptr_t>(next));
    return next;
}

} // namespace

std::string kkJournal::CreateName(xobject* object, int64_t counter) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(counter));
    return std::string(shortTypeName(object)) + digits;
}

const char* kkJournal::NameOf(xobject* object, kkImplRoot* root, bool create) {
    kkJournalBase* twin = root && root->IsAWrapper() ? root->GetJournalBase() : nullptr;
    // An object that is no twin has no name field: its short type name stands for it.
    if (!twin) return shortTypeName(object);
    if (const char* name = twin->GetJournalName()) return name;
    if (!create) return nullptr;
    twin->SetJournalName(CreateName(object, nextCounter(shortTypeName(object))).c_str());
    return twin->GetJournalName();
}

const char* kkJournal::GetName(KCommon* object, bool create) {
    if (cipIsNoObject(object)) return nullptr;
    return NameOf(object, object->_CastToImpl(), create || m_mode == ArgType::Return);
}

const char* kkJournal::GetName(KCCommon* object, bool create) {
    if (cipIsNoObject(object)) return nullptr;
    return NameOf(object, object->_CastToImpl(), create || m_mode == ArgType::Return);
}

const char* kkJournal::GetName(KXException* exception, bool create) {
    if (cipIsNoObject(exception)) return nullptr;
    return NameOf(exception, exception->_CastToImpl(), create || m_mode == ArgType::Exception);
}
