// What locations know of file content, through the flat interface against the recording location:
// neutral data, content names, the second content message, counted content hints and tag hints.
#include "recordinglocation.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace unitest;

TEST(UniContent, NeutralDataGoesInAsPointerWordsAndComesBackInTheLayersArray) {
    RegisteredRecorder r;
    int a = 0, b = 0;
    void* items[] = {&a, &b};
    // One pointer and one plain number, to show that result words come back unchanged whether or
    // not they are addresses.
    r.loc.neutralResults = {reinterpret_cast<uintptr_t>(&b), 42};
    int count = -1;
    void** out = nullptr;
    ASSERT_EQ(uni_get_neutral_data("rec:/m/part", 2, items, &count, &out), 1);
    // The location gets the path without its "rec:" prefix; the 2 is the length of the array it
    // received.
    EXPECT_EQ(r.loc.calls.back(), "GetNeutralData /m/part 2");
    EXPECT_EQ(r.loc.words,
              (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(&a), reinterpret_cast<uintptr_t>(&b)}));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0], &b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out[1]), 42u);

    ASSERT_EQ(uni_put_neutral_data("rec:/m/part", 1, items), 1);
    EXPECT_EQ(r.loc.calls.back(), "PutNeutralData /m/part 1");
    EXPECT_EQ(r.loc.words, std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(&a)});

    r.loc.calls.clear();
    // A negative count is refused, and so is a null array with a positive count.
    EXPECT_EQ(uni_get_neutral_data("rec:/m", -1, items, &count, &out), 0);
    EXPECT_EQ(uni_get_neutral_data("rec:/m", 1, nullptr, &count, &out), 0);
    EXPECT_EQ(uni_put_neutral_data("rec:/m", -1, items), 0);
    EXPECT_TRUE(r.loc.calls.empty()); // bad arguments never reach the location
    r.loc.answer = false;
    // Set to -1 so that the check below shows a failed query leaves the caller's count alone.
    count = -1;
    EXPECT_EQ(uni_get_neutral_data("rec:/m", 0, nullptr, &count, &out), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(uni_get_neutral_data("nolocation:/m", 0, nullptr, &count, &out), 0);
}

TEST(UniContent, ContentNamesComeOutAsParallelArrays) {
    RegisteredRecorder r;
    r.loc.contentNames = {{"body", 2}, {"assembly", 7}};
    EXPECT_EQ(uni_does_have_content_names("rec:/m"), 1);
    char** names = nullptr;
    int* values = nullptr;
    int count = -1, ignored = -1;
    ASSERT_EQ(uni_get_content_names("rec:/m/p", &names, &values, &count, &ignored), 1);
    EXPECT_EQ(r.loc.calls.back(), "GetContentNames /m/p");
    EXPECT_EQ(ignored, 0);
    ASSERT_EQ(count, 2);
    // Collected in a map so that the test depends on each name matching its value by index, not on
    // the order of the names.
    std::map<std::string, int> got;
    for (int i = 0; i < count; ++i)
        got[names[i]] = values[i];
    EXPECT_EQ(got, (std::map<std::string, int>{{"body", 2}, {"assembly", 7}}));

    // The next call starts from an empty map: names of the last call are not given again.
    r.loc.contentNames = {{"sheet", 1}};
    ASSERT_EQ(uni_get_content_names("rec:/m/q", &names, &values, &count, nullptr), 1);
    // The recorder inserts into the map it is given without clearing it, so leftovers of the first
    // call would make this count 3. The null last argument shows that this output may be omitted.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "sheet");

    r.loc.answer = false;
    EXPECT_EQ(uni_does_have_content_names("rec:/m"), 0);
    count = -1;
    EXPECT_EQ(uni_get_content_names("rec:/m", &names, &values, &count, &ignored), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(uni_does_have_content_names("nolocation:/m"), 0);
}

TEST(UniContent, SecondContentMessageTakesTheNameInMultibyteForm) {
    RegisteredRecorder r;
    r.loc.wideText = L"first";
    r.loc.text = "second";
    // The call is given no buffer sizes, so both buffers are made kUniTextRoom characters long.
    wchar_t msg1[kUniTextRoom], msg2[kUniTextRoom];
    int flag = 0;
    ASSERT_EQ(uni_get_2nd_content_msg("rec:/m/p", L"body", msg1, msg2, &flag, 9), 1);
    EXPECT_EQ(r.loc.calls.back(), "Get2ndContentMsg /m/p body 9");
    EXPECT_STREQ(msg1, L"first");
    EXPECT_STREQ(msg2, L"2:second");
    EXPECT_EQ(flag, 1);
    // The four null arguments are accepted. The null name reaches the location as an empty text,
    // hence the two spaces in the recorded line.
    EXPECT_EQ(uni_get_2nd_content_msg("rec:/m/p", nullptr, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(r.loc.calls.back(), "Get2ndContentMsg /m/p  0");
    r.loc.answer = false;
    // Cleared because the first call left 1 here; a refused call must not set it again.
    flag = 0;
    EXPECT_EQ(uni_get_2nd_content_msg("rec:/m/p", L"body", msg1, msg2, &flag, 9), 0);
    EXPECT_EQ(flag, 0);
}

TEST(UniContent, HintsAreCountedPerPathAndReachTheLocationOnce) {
    RegisteredRecorder r;
    // A path without a set has nothing to release.
    EXPECT_EQ(uni_release_content_hints("rec:/m/h"), 0);
    ASSERT_EQ(uni_set_content_hints("rec:/m/h", L"bracket", 5, 0x400, L"parts"), 1);
    EXPECT_EQ(r.loc.hintModel, L"bracket");
    EXPECT_EQ(r.loc.hintDependency, 5);
    EXPECT_EQ(r.loc.hintRetrieval, 0x400);
    EXPECT_EQ(r.loc.hintCategory, L"parts");
    // The second set raises the count to 2 without reaching the location, so "other" is never
    // recorded. The first release lowers it to 1, also unseen by the location; the second brings
    // it to 0 and is passed on. A third finds no count and fails.
    EXPECT_EQ(uni_set_content_hints("rec:/m/h", L"other", 1, 1, nullptr), 1);
    EXPECT_EQ(uni_release_content_hints("rec:/m/h"), 1);
    EXPECT_EQ(r.loc.calls, (std::vector<std::string>{"SetContentHints /m/h"}));
    EXPECT_EQ(uni_release_content_hints("rec:/m/h"), 1);
    EXPECT_EQ(r.loc.calls.back(), "ReleaseContentHints /m/h");
    EXPECT_EQ(uni_release_content_hints("rec:/m/h"), 0);

    // A set the location refuses leaves no count: no release reaches the location for it.
    r.loc.calls.clear();
    r.loc.answer = false;
    EXPECT_EQ(uni_set_content_hints("rec:/m/refused", nullptr, 0, 0, nullptr), 0);
    // The recorder stores the hints before it answers, so "(null)" shows that the refused call
    // arrived and that a null model name was passed on as null.
    EXPECT_EQ(r.loc.hintModel, L"(null)");
    EXPECT_EQ(uni_release_content_hints("rec:/m/refused"), 0);
    EXPECT_EQ(r.loc.calls, (std::vector<std::string>{"SetContentHints /m/refused"}));
    EXPECT_EQ(uni_set_content_hints("nolocation:/h", L"m", 0, 0, L"c"), 0);
}

TEST(UniContent, HintsOfLocationsWithoutHintsSucceed) {
    // The id must be unregistered by hand at the end. The checks between are EXPECTs, which carry
    // on after a failure, so the location does not stay registered for later tests.
    int id = uni_register_memory_location();
    EXPECT_EQ(uni_set_content_hints("mem:/hints/h", L"m", 1, 2, L"c"), 1);
    EXPECT_EQ(uni_set_content_hints("mem:/hints/h", L"m", 1, 2, L"c"), 1);
    EXPECT_EQ(uni_release_content_hints("mem:/hints/h"), 1);
    EXPECT_EQ(uni_release_content_hints("mem:/hints/h"), 1);
    // The count is kept even though the location takes no hints: two sets allow two releases, and
    // the third fails.
    EXPECT_EQ(uni_release_content_hints("mem:/hints/h"), 0);
    unilocation::Unregister(id);
}

TEST(UniContent, TagControlGivesWhatTheLocationStored) {
    RegisteredRecorder r;
    r.loc.tagResult = 2;
    EXPECT_EQ(uni_ugctag_control("rec:/m/p", L"FeatRefData"), 2);
    EXPECT_EQ(r.loc.calls.back(), "UgcTagControl /m/p FeatRefData");
    // With -1 the recorder answers true but leaves the result untouched, so the 0 returned below
    // is the value the result had before the call.
    r.loc.tagResult = -1; // stores nothing
    EXPECT_EQ(uni_ugctag_control("rec:/m/p", nullptr), 0);
    // The null tag arrives as an empty text, which leaves the space at the end of the line.
    EXPECT_EQ(r.loc.calls.back(), "UgcTagControl /m/p ");
    EXPECT_EQ(uni_ugctag_control("nolocation:/m", L"x"), 0);
    int id = uni_register_memory_location();
    // A location without tag control gives the same 0 as an unknown one, so callers cannot tell
    // these cases from a stored 0.
    EXPECT_EQ(uni_ugctag_control("mem:/m", L"x"), 0);
    unilocation::Unregister(id);
}

TEST(UniContent, TagHintsReachTheLocationInMultibyteForm) {
    RegisteredRecorder r;
    // The null in the middle becomes an empty name and keeps its place, so the location still gets
    // three names and the line has two spaces.
    const wchar_t* names[] = {L"Body", nullptr, L"Sheet"};
    ASSERT_EQ(uni_ugctag_hint("rec:/m/p", 3, names), 1);
    EXPECT_EQ(r.loc.calls.back(), "UgcTagHint /m/p Body  Sheet");
    // A null array is fine when the count is 0; with a count of 2 it is refused below before the
    // location is called.
    EXPECT_EQ(uni_ugctag_hint("rec:/m/p", 0, nullptr), 1);
    r.loc.calls.clear();
    EXPECT_EQ(uni_ugctag_hint("rec:/m/p", -1, names), 0);
    EXPECT_EQ(uni_ugctag_hint("rec:/m/p", 2, nullptr), 0);
    EXPECT_TRUE(r.loc.calls.empty());
    r.loc.answer = false;
    EXPECT_EQ(uni_ugctag_hint("rec:/m/p", 3, names), 0);
}
