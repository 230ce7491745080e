// What locations know of file content, through the flat interface: neutral data, content names,
// the second content message, content hints and tag hints.
#include "vbase/unifiles/uniContent.h"
#include "unifiles/uni_internal.h"

using namespace uniapi;

namespace {

// The count and pointer-width items a caller passes: a count not below 0, and items when it is
// positive.
template <class T> bool ItemArgs(int count, const T* items) {
    return count >= 0 && (count == 0 || items);
}

// The caller's items as the location takes them.
uniPtrArray ItemArray(int count, void* const* items) {
    uniPtrArray array;
    for (int i = 0; i < count; ++i)
        array.Append(reinterpret_cast<uintptr_t>(items[i]));
    return array;
}

// A wide text of a caller in multibyte form; null is the empty text.
btkString Multibyte(const wchar_t* text) {
    return text ? btkString(text) : btkString("");
}

} // namespace

extern "C" int uni_get_neutral_data(const char* path, int count, void* const* items, int* outCount,
                                    void*** outItems) {
    if (!ItemArgs(count, items)) return 0;
    Located at(path);
    uniPtrArray results;
    if (!at || !at->GetNeutralData(at.rest, ItemArray(count, items), results)) return 0;
    std::vector<void*>& kept = GetResults().neutralItems;
    kept.clear();
    for (uint32_t i = 0; i < results.Count(); ++i)
        kept.push_back(reinterpret_cast<void*>(results.At(i)));
    if (outCount) *outCount = static_cast<int>(kept.size());
    if (outItems) *outItems = kept.data();
    return 1;
}

extern "C" int uni_put_neutral_data(const char* path, int count, void* const* items) {
    if (!ItemArgs(count, items)) return 0;
    Located at(path);
    return at && at->PutNeutralData(at.rest, ItemArray(count, items)) ? 1 : 0;
}

extern "C" int uni_does_have_content_names(const char* path) {
    Located at(path);
    return at && at->HasContentNames() ? 1 : 0;
}

extern "C" int uni_get_content_names(const char* path, char*** names, int** values, int* count,
                                     int* ignored) {
    if (ignored) *ignored = 0;
    Located at(path);
    if (!at) return 0;
    Results& r = GetResults();
    r.contentNames.clear(); // the location adds to what it is given
    if (!at->GetContentNames(at.rest, r.contentNames)) return 0;
    std::vector<std::string> texts;
    r.contentNameValues.clear();
    for (const auto& [name, value] : r.contentNames) {
        texts.push_back(name);
        r.contentNameValues.push_back(value);
    }
    r.contentNameTexts.Fill(texts);
    if (names) *names = r.contentNameTexts.pointers.data();
    if (values) *values = r.contentNameValues.data();
    if (count) *count = static_cast<int>(texts.size());
    return 1;
}

extern "C" int uni_get_2nd_content_msg(const char* path, const wchar_t* name, wchar_t* msg1, wchar_t* msg2,
                                       int* flag, int x) {
    Located at(path);
    if (!at) return 0;
    btkString contentName = Multibyte(name);
    btkWString first, second;
    bool answer = false;
    if (!at->Get2ndContentMsg(at.rest, contentName, first, second, answer, x)) return 0;
    if (flag) *flag = answer ? 1 : 0;
    // Both buffers are filled, even after one that failed.
    return CopyOut(msg1, first) & CopyOut(msg2, second);
}

extern "C" int uni_set_content_hints(const char* path, const wchar_t* modelName, int dependency,
                                     int retrievalMode, const wchar_t* category) {
    Located at(path);
    if (!at) return 0;
    auto& counts = GetResults().hintCounts;
    auto it = counts.find(path);
    if (it != counts.end()) {
        it->second += 1;
        return 1;
    }
    uniContentHints hints{modelName, dependency, retrievalMode, category};
    if (!at->SetContentHints(at.rest, &hints)) return 0; // a failed set leaves no count behind
    counts[path] = 1;
    return 1;
}

extern "C" int uni_release_content_hints(const char* path) {
    Located at(path);
    if (!at) return 0;
    auto& counts = GetResults().hintCounts;
    auto it = counts.find(path);
    if (it == counts.end()) return 0;
    if (--it->second >= 1) return 1;
    counts.erase(it);
    return at->ReleaseContentHints(at.rest) ? 1 : 0;
}

extern "C" int uni_ugctag_control(const char* path, const wchar_t* name) {
    Located at(path);
    if (!at) return 0;
    btkString tag = Multibyte(name);
    int result = 0;
    at->UgcTagControl(at.rest, tag, result);
    return result;
}

extern "C" int uni_ugctag_hint(const char* path, int count, const wchar_t* const* names) {
    if (!ItemArgs(count, names)) return 0;
    Located at(path);
    if (!at) return 0;
    btkStringArray tags;
    for (int i = 0; i < count; ++i)
        tags.Append(Multibyte(names[i]));
    return at->UgcTagHint(at.rest, tags) ? 1 : 0;
}
