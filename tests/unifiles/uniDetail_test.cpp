// Detail listings through the flat interface against the recording location: configurations and
// their selection, columns, entry texts with the state's listing, and categories.
#include "recordinglocation.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace unitest;

namespace {

// The recording location with two configurations, and its info record.
class UniDetail : public ::testing::Test {
protected:
    void SetUp() override {
        TestConfig& standard = r.loc.AddConfig("std", L"Standard");
        standard.AddColumn("size", L"Size", 10, 20);
        standard.AddColumn("date", L"Date", 30, 40);
        r.loc.AddConfig("full", L"Full").AddColumn("owner", L"Owner", 1, 2);
        r.loc.entries = {"a.prt", "b.prt"};
        ASSERT_EQ(uni_is_unilocation("rec:/d", &info), 1);
    }
    void TearDown() override {
        uni_dir_free_entry_info(0, &state);
        uni_handle_on_release(info);
    }
    int OpenDirCalls() const {
        int n = 0;
        for (const std::string& c : r.loc.calls)
            n += c.rfind("OpenDir", 0) == 0;
        return n;
    }

    RegisteredRecorder r;
    uniAppInfo* info = nullptr;
    uniDetailConfigState* state = nullptr;
};

} // namespace

TEST_F(UniDetail, ConfigurationsAreCountedSelectedAndDescribed) {
    int hasConfigs = -1, allowed = -1;
    EXPECT_EQ(uni_dir_allowed_disp_modes(info, &hasConfigs, &allowed), 1);
    EXPECT_EQ(hasConfigs, 1);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(uni_dir_has_detail_configs(info, nullptr), 0);
    EXPECT_EQ(uni_dir_has_detail_configs(info, &state), 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(uni_dir_get_num_detail_configs(info), 2);

    int index = 5;
    EXPECT_EQ(uni_dir_get_selected_detail_config(info, 0, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(uni_dir_set_selected_detail_config(info, 0, "full"), 1);
    EXPECT_EQ(uni_dir_get_selected_detail_config(info, 0, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(uni_dir_set_selected_detail_config(info, 0, "fuller"), 0);
    EXPECT_EQ(uni_dir_get_selected_detail_config(info, 0, &index), 1);
    EXPECT_EQ(index, 1);

    char name[kUniTextRoom];
    wchar_t label[kUniTextRoom];
    ASSERT_EQ(uni_dir_get_detail_config(info, 0, 0, name, label), 1);
    EXPECT_STREQ(name, "std");
    EXPECT_STREQ(label, L"Standard");
    for (int outside : {2, -1}) {
        EXPECT_EQ(uni_dir_get_detail_config(info, 0, outside, name, label), 0) << outside;
        EXPECT_STREQ(name, "");
        EXPECT_STREQ(label, L"");
    }

    // A location that says it has no configurations gives none to count.
    r.loc.hasConfigs = false;
    EXPECT_EQ(uni_dir_has_detail_configs(info, &state), 0);
    EXPECT_EQ(uni_dir_get_num_detail_configs(info), 0);
}

TEST_F(UniDetail, ColumnsOfTheSelectedConfiguration) {
    EXPECT_EQ(uni_dir_num_detail_columns(info, &state), 0); // nothing selected
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(uni_dir_set_selected_detail_config(info, 0, "std"), 1);
    ASSERT_EQ(uni_dir_num_detail_columns(info, &state), 2);
    EXPECT_EQ(state->columns.size(), 2u);
    EXPECT_TRUE(state->ownsListing); // the listing it will make is its own

    int a = 0, b = 0;
    const char* name = nullptr;
    const wchar_t* label = nullptr;
    ASSERT_EQ(uni_dir_get_column_info(info, state, 1, &a, &name, &label, &b), 1);
    EXPECT_STREQ(name, "date");
    EXPECT_STREQ(label, L"Date");
    EXPECT_EQ(b, 30); // the column's first property
    EXPECT_EQ(a, 40);
    EXPECT_EQ(name, state->columns[1].name.Text());
    for (int outside : {2, -1})
        EXPECT_EQ(uni_dir_get_column_info(info, state, outside, &a, &name, &label, &b), 0) << outside;

    // A configuration that counts more columns than it holds describes only those it holds.
    r.loc.configs[0]->count = 50;
    EXPECT_EQ(uni_dir_num_detail_columns(info, &state), 2);
    r.loc.configs[0]->count = 0;
    EXPECT_EQ(uni_dir_num_detail_columns(info, &state), 0);
    EXPECT_EQ(uni_dir_get_column_info(info, state, 0, &a, &name, &label, &b), 0);
}

TEST_F(UniDetail, EntryTextsComeFromTheListingTheStateMakesOnce) {
    ASSERT_EQ(uni_dir_num_detail_columns(info, &state), 0);
    const wchar_t* value = nullptr;
    ASSERT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/b.prt", 0, 1, 0, &value), 1);
    EXPECT_STREQ(value, L"/d/b.prt#1");
    EXPECT_EQ(value, state->value.Text());
    EXPECT_EQ(r.loc.calls, std::vector<std::string>{"OpenDir /d * 4"});
    EXPECT_EQ(state->flags, kUniDirDetailFlag);
    ASSERT_NE(state->listing, nullptr);
    EXPECT_TRUE(state->ownsListing);

    // The same listing answers later entries; a trailing "/" is not part of the name.
    ASSERT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/a.prt/", 0, 0, 0, &value), 1);
    EXPECT_STREQ(value, L"/d/a.prt#0");
    EXPECT_EQ(OpenDirCalls(), 1);
    ASSERT_EQ(r.loc.asked.size(), 2u);
    EXPECT_EQ(r.loc.asked[1].state, state);

    // An entry that is not in the listing is never asked about.
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/zz.prt", 0, 0, 0, &value), 0);
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "other:/d/a.prt", 0, 0, 0, &value), 0);
    EXPECT_EQ(r.loc.asked.size(), 2u);
    r.loc.answer = false;
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/a.prt", 0, 0, 0, &value), 0);

    EXPECT_EQ(uni_dir_free_entry_info(0, &state), 1);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(uni_dir_free_entry_info(0, &state), 1);
}

TEST_F(UniDetail, AnEntryOfADirectoryThatCannotBeListedHasNoText) {
    r.loc.noListing = "/gone";
    ASSERT_EQ(uni_dir_has_detail_configs(info, &state), 1);
    const wchar_t* value = nullptr;
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/gone", "rec:/gone/a.prt", 0, 0, 0, &value), 0);
    EXPECT_EQ(state->listing, nullptr);
    EXPECT_EQ(value, nullptr);
}

// The state remembers the listing a caller opened with it, reads its names as the caller reads
// them, and forgets it when the caller closes it, whichever of the two ends first.
TEST_F(UniDetail, TheStateForgetsTheCallersListingWhenItCloses) {
    ASSERT_EQ(uni_dir_has_detail_configs(info, &state), 1);
    uniDirHandle* h = uni_dir_open(0, "rec:/d", nullptr, &state, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(r.loc.calls.back(), "OpenDir /d * 4");
    EXPECT_EQ(state->listing, h);
    EXPECT_FALSE(state->ownsListing);
    char name[kUniTextRoom];
    ASSERT_EQ(uni_dir_read_next(h, name, nullptr, 0), 1); // a.prt
    const wchar_t* value = nullptr;
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/a.prt", 0, 3, 0, &value), 1);
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/b.prt", 0, 3, 0, &value), 0); // unread
    EXPECT_EQ(OpenDirCalls(), 1);

    EXPECT_EQ(uni_dir_close(0, h), 1);
    EXPECT_EQ(state->listing, nullptr);
    // Without a listing the state lists the directory itself, and now knows both names.
    EXPECT_EQ(uni_dir_get_entry_info(info, state, "rec:/d", "rec:/d/b.prt", 0, 3, 0, &value), 1);
    EXPECT_EQ(OpenDirCalls(), 2);

    // A listing opened with the state replaces the state's own (deleted), and a state freed first
    // leaves the caller's handle usable.
    uniDirHandle* again = uni_dir_open(0, "rec:/d", "a", &state, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(state->listing, again);
    uni_dir_free_entry_info(0, &state);
    EXPECT_EQ(uni_dir_read_next(again, name, nullptr, 0), 1);
    EXPECT_EQ(uni_dir_close(0, again), 1);
}

TEST_F(UniDetail, CategoriesAreListedIntoTheInfoAndReadByIndex) {
    r.loc.categories = {L"Parts", L"Assemblies"};
    ASSERT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 1, 2, 3, 4), 2);
    EXPECT_EQ(r.loc.calls.back(), "DirAllocCategoriesForType /d 1 2 true 4");
    wchar_t out[kUniTextRoom];
    ASSERT_EQ(uni_dir_get_category_for_type(info, 1, out), 1);
    EXPECT_STREQ(out, L"Assemblies");
    EXPECT_EQ(uni_dir_get_category_for_type(info, 2, out), 0);
    EXPECT_STREQ(out, L"");

    // A second listing replaces the first; an empty or refused one keeps none.
    r.loc.categories = {L"Drawings"};
    ASSERT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 0, 0, 0, 0), 1);
    EXPECT_EQ(r.loc.calls.back(), "DirAllocCategoriesForType /d 0 0 false 0");
    ASSERT_EQ(uni_dir_get_category_for_type(info, 0, out), 1);
    EXPECT_STREQ(out, L"Drawings");
    r.loc.categories.clear();
    EXPECT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 0, 0, 0, 0), 0);
    EXPECT_EQ(info->categories, nullptr);
    r.loc.categories = {L"Parts"};
    r.loc.answer = false;
    EXPECT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 0, 0, 0, 0), 0);
    EXPECT_EQ(info->categories, nullptr);
    EXPECT_EQ(uni_dir_alloc_categories_for_type(info, "other:/d", 0, 0, 0, 0), 0);

    r.loc.answer = true;
    ASSERT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 0, 0, 0, 0), 1);
    EXPECT_EQ(uni_dir_release_categories_for_type(info), 1);
    EXPECT_EQ(uni_dir_get_category_for_type(info, 0, out), 0);
    // A copy of the info starts without categories; releasing an info frees its list.
    ASSERT_EQ(uni_dir_alloc_categories_for_type(info, "rec:/d", 0, 0, 0, 0), 1);
    uniAppInfo* copy = nullptr;
    ASSERT_EQ(uni_handle_on_copy(info, &copy), 1);
    EXPECT_EQ(copy->location, info->location);
    EXPECT_EQ(uni_dir_get_category_for_type(copy, 0, out), 0);
    uni_handle_on_release(copy);
}

TEST(UniDetailDefaults, LocationsWithoutConfigurationsAndNullInfosAnswerNothing) {
    int id = uni_register_memory_location();
    uniAppInfo* mem = nullptr;
    ASSERT_EQ(uni_is_unilocation("mem:/d", &mem), 1);
    for (uniAppInfo* info : {mem, static_cast<uniAppInfo*>(nullptr)}) {
        uniDetailConfigState* state = nullptr;
        int hasConfigs = -1, allowed = -1, index = 0;
        EXPECT_EQ(uni_dir_allowed_disp_modes(info, &hasConfigs, &allowed), info ? 1 : 0);
        if (info) {
            EXPECT_EQ(hasConfigs, 0);
            EXPECT_EQ(allowed, 0);
        }
        EXPECT_EQ(uni_dir_has_detail_configs(info, &state), 0);
        EXPECT_EQ(uni_dir_get_num_detail_configs(info), 0);
        EXPECT_EQ(uni_dir_get_selected_detail_config(info, 0, &index), 0);
        EXPECT_EQ(uni_dir_set_selected_detail_config(info, 0, "std"), 0);
        EXPECT_EQ(uni_dir_get_detail_config(info, 0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(uni_dir_num_detail_columns(info, &state), 0);
        EXPECT_EQ(uni_dir_get_column_info(info, state, 0, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(uni_dir_get_entry_info(info, state, "mem:/d", "mem:/d/a", 0, 0, 0, nullptr), 0);
        EXPECT_EQ(uni_dir_alloc_categories_for_type(info, "mem:/d", 0, 0, 0, 0), 0);
        EXPECT_EQ(uni_dir_get_category_for_type(info, 0, nullptr), 0);
        uni_dir_free_entry_info(0, &state);
    }
    uni_handle_on_release(mem);
    unilocation::Unregister(id);
}
