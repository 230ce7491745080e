// The UniFilesystem methods for a host's dialogs and data-management locations, against the
// recording location driver: transactions with their hint rows and messages, content hints, neutral
// data, tags, subclasses, detail columns, categories, the open box's folders and shortcuts, and the
// texts a location gives.
#include "ofauni_fixture.h"

#include "fileaccess/ofaloc_call.h"
#include "fileaccess/ofauni_hooks.h"
#include "fileaccess/ofauni_internal.h"
#include "toolkit/orv_call_table.h"
#include "unifiles/recordinglocation.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"
#include "vbase/toolkit/xar_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using ofatest::Rec;

namespace {

// The recording location "rec", which also writes down the transaction rows it receives (their
// texts copied while the call lasts), answers a versioning level the test sets, gives its root "//"
// to the shortcut walk when asked to, and takes only rests that end with "/" for directories.
class RowRecorder : public unitest::RecordingLocation {
public:
    // The rest is the name without its "rec:" prefix: "//d/" is a directory, "//d/p.prt" is not,
    // and an empty rest counts as one.
    bool IsDir(const char* rest) override {
        std::string r = rest;
        return r.empty() || r.back() == '/';
    }
    // The rows of the latest transaction call, as "kind:value/second/third/fourth".
    std::vector<std::string> rows;
    // Returned as it stands by SupportsFileVersioning. With 3 the content hints go by the full
    // name, version included.
    int versioning = 3;
    // While false, the walk over roots of kind 1 gets no listing; roots of kind 2 are given either
    // way.
    bool shortcuts = false;
    // One "flags,kind" entry for each call of OpenRoots, also for those that get null.
    std::vector<std::string> rootWalks;

    bool OpenTxn(uniPtrArray array) override {
        // Done before the base class answers, so the rows are known even when the test makes the
        // location refuse the transaction.
        Describe(array);
        return RecordingLocation::OpenTxn(array);
    }
    bool AddTxnHints(uniPtrArray array) override {
        Describe(array);
        return RecordingLocation::AddTxnHints(array);
    }
    int SupportsFileVersioning() override { return versioning; }
    // The first number carries the open box's flags, the second the kind of walk: 1 is the one for
    // shortcuts, 2 the one made for an open box.
    unidir* OpenRoots(int a, int b) override {
        rootWalks.push_back(std::to_string(a) + "," + std::to_string(b));
        if (b == 1 && !shortcuts) return nullptr;
        // The listing is handed to the caller; this class keeps no pointer to it.
        auto* roots = new uniListDir;
        roots->SetOpened("", "", 0);
        roots->AddDir("//");
        return roots;
    }
    bool GetBrowserShortcut(int, const char* root, btkString& text1, btkString& text2) override {
        text1 = "Shortcut";
        text2 = (std::string("to ") + root).c_str();
        return true;
    }

private:
    // Turns the converted rows into strings a test can compare, replacing those of the call
    // before.
    void Describe(const uniPtrArray& array) {
        rows.clear();
        for (uint32_t i = 0; i < array.Count(); ++i) {
            const auto* row = reinterpret_cast<const uniTxnHint*>(array.At(i));
            // In these kinds the value is the address of a text, in the others a number. Kinds 2,
            // 7 and 8 start out as records at the caller, and the layer has put their full names
            // in place by now.
            bool text = row->kind == 1 || row->kind == 2 || row->kind == 7 || row->kind == 8;
            std::string value = text ? reinterpret_cast<const char*>(row->value) : std::to_string(row->value);
            rows.push_back(std::to_string(row->kind) + ":" + value + "/" + std::to_string(row->second) + "/" +
                           std::to_string(row->third) + "/" + std::to_string(row->fourth));
        }
    }
};

class Browsing : public ::testing::Test {
protected:
    void SetUp() override {
        unifstest::RegisterType();
        // The type remembers the host functions it has looked up, so bindings left from an earlier
        // test have to be dropped here and again in TearDown.
        unifs_forget_host_functions();
    }
    void TearDown() override {
        // The global pointer leads to a member of this fixture. It is taken back before the tree
        // is freed, so nobody can look up a function in a dead table.
        orv_call_table() = nullptr;
        free_btree(&table_);
        unifs_forget_host_functions();
    }
    /// Binds host functions of the open box for the test (the type looks them up anew).
    void bindHost(const std::map<std::string, intptr_t (*)(void*)>& functions) {
        // A test may bind several times. The old tree holds addresses of elements in records_, so
        // it is detached and freed before the vector is cleared.
        orv_call_table() = nullptr;
        free_btree(&table_);
        records_.clear();
        for (const auto& [name, fn] : functions) {
            orv_call_record r{};
            std::strncpy(r.name, name.c_str(), sizeof r.name);
            r.bound = 1;
            // The signature is lost in the table. Whoever calls the function must cast it back to
            // intptr_t (*)(void*), the type it was defined with.
            r.fn = reinterpret_cast<orv_function>(reinterpret_cast<void (*)(void)>(fn));
            records_.push_back(r);
        }
        table_ = create_btree(0);
        // A loop of its own, after the vector is complete: push_back may move the elements, and
        // the tree keeps their addresses. The tree is ordered by name, which is what a lookup goes
        // by.
        for (orv_call_record& r : records_)
            add_to_btree(table_, reinterpret_cast<uintptr_t>(&r), [](uintptr_t a, uintptr_t b) {
                return std::strncmp(reinterpret_cast<orv_call_record*>(a)->name,
                                    reinterpret_cast<orv_call_record*>(b)->name, kOrvCallNameLength);
            });
        orv_call_table() = &table_;
        unifs_forget_host_functions();
    }
    /// A directory record of the recording location holding its handle of the uniform layer.
    void holdHandle(Ofa_file* f) {
        char text[OFA_MAX_NAME];
        // The neutral location itself is not used. Asking for it makes the record acquire the
        // handle, which the detail-column methods need but do not create.
        ASSERT_EQ(ofaloc_get_neutral_location(f, text, nullptr), 0);
    }

    // Declared before reg, which is given its address. Members are destroyed in reverse order, so
    // the registration goes first and the location after it.
    RowRecorder loc;
    unitest::Registered reg{&loc};
    int box = 0; // the host's open box: any address
    // The tree in table_ points into this vector, which must not grow or be cleared while the tree
    // is in use.
    std::vector<orv_call_record> records_;
    btree* table_ = nullptr;
};

// The host's "yes" to any query it is bound to; what it means depends on the name in the table.
intptr_t yes(void*) {
    return 1;
}

// Releases one element for xar_str_free, for narrow and wide texts alike.
void freeText(void* element) {
    memmgr_freemem_ptr(element);
}

} // namespace

TEST_F(Browsing, TransactionsHandTheLocationConvertedRows) {
    Rec part("rec://d/p.prt"), other("rec://d/q.prt.2");
    static char text[] = "a text";
    // A row is the kind, the value and three more numbers. Texts and records travel as addresses
    // in the value, so what they point to must outlive the calls.
    const uniTxnHint rows[] = {
        {0, 1, 0, 0, 0},                                      // an open mode
        {1, reinterpret_cast<intptr_t>(text), 0, 0, 0},       // a text, copied
        {2, reinterpret_cast<intptr_t>(part.f), 0, 0, 0},     // a record: its full name
        {3, 33, 1, 2, 3},                                     // numbers as they are
        {6, 8, 0, 0, 0},                                      // a retrieval mode
        {6, 16, 0, 0, 0},                                     // one that maps to nothing: left out
        {7, reinterpret_cast<intptr_t>(other.f), 2, 0, 0},    // a record and a retrieval mode
        {8, reinterpret_cast<intptr_t>(part.f), 8 | 1, 5, 6}, // and two numbers
        {9, 99, 0, 0, 0},                                     // no such kind: left out
    };
    // Seven of the nine rows arrive. Retrieval mode 8 becomes 1024 while 1 and 2 stay, so 8 | 1
    // arrives as 1025; in the row of kind 0, 1 becomes 2.
    const std::vector<std::string> expected = {
        "0:2/0/0/0",    "1:a text/0/0/0",          "2:rec://d/p.prt/0/0/0",    "3:33/1/2/3",
        "6:1024/0/0/0", "7:rec://d/q.prt.2/2/0/0", "8:rec://d/p.prt/1025/5/6",
    };
    // Counts the rows the caller has, including the two that the layer leaves out.
    const int n = int(sizeof rows / sizeof rows[0]);
    // The function type in the template argument and the code must name the same sequence: the
    // code is what the lookup checks, the type is what the call is made with.
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(part, OfaOpenTransaction, PLM_CALL_FIP, n, (void*)rows), 0);
    EXPECT_EQ(loc.rows, expected);
    // Emptied so that the rows expected next can only come from the hint call.
    loc.rows.clear();
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(part, OfaAddTransactionHints, PLM_CALL_FIP, n, (void*)rows), 0);
    EXPECT_EQ(loc.rows, expected);
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(part, OfaOpenTransaction, PLM_CALL_FIP, -1, (void*)rows), 9);
    loc.answer = false;
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(part, OfaOpenTransaction, PLM_CALL_FIP, n, (void*)rows), 1);
    loc.answer = true;

    // A test hands out the location's messages, whose kinds are renumbered for the caller.
    int deleted = 0;
    // The messages are allocated here and freed one by one through OfaTxnMsgFree below; each adds
    // one to deleted when it goes.
    for (int kind : {0, 3, 4, 5, 6})
        loc.messages.push_back(new unitest::TestMessage(kind, 10 + kind, 20 + kind, deleted));
    int count = 0;
    uniTxnMessage** messages = nullptr;
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FIPPP>(part, OfaTestTransaction, PLM_CALL_FIPPP, 1, (void*)rows,
                                            (void*)&count, (void*)&messages),
              0);
    ASSERT_EQ(count, 5);
    std::vector<std::string> infos;
    for (int i = 0; i < count; ++i) {
        uniTxnMessage* m = messages[i];
        // The start value is none of the results, so the -1 expected for kind 6 must have been
        // written by the method.
        int kind = -9, first = 0, second = 0;
        Ofa_loc_func fn = nullptr; // a method without a record is called through its type's row
        ASSERT_EQ(ofaloc_get_func_low(OfaTxnMsgGetInfo, PLM_CALL_PPPP, &fn, UniFilesystem), 1);
        EXPECT_EQ(reinterpret_cast<PLM_FN_PPPP>(fn)(m, &kind, &first, &second), 0);
        infos.push_back(std::to_string(kind) + "/" + std::to_string(first) + "/" + std::to_string(second));
        ASSERT_EQ(ofaloc_get_func_low(OfaTxnMsgFree, PLM_CALL_P, &fn, UniFilesystem), 1);
        // Takes the address of the pointer and nulls it. Here that is the local copy, so the entry
        // in messages must not be used afterwards.
        EXPECT_EQ(reinterpret_cast<PLM_FN_P>(fn)(&m), 0);
        EXPECT_EQ(m, nullptr);
    }
    // Kinds 0, 3, 4, 5 and 6 come out as 0, 3, 3, 4 and -1. The two numbers are passed on
    // unchanged: 10 + 4 and 20 + 4 for kind 4.
    EXPECT_EQ(infos, (std::vector<std::string>{"0/10/20", "3/13/23", "3/14/24", "4/15/25", "-1/16/26"}));
    EXPECT_EQ(deleted, 5);

    // A refused commit is 17, a refused abandon 1.
    for (bool answer : {true, false})
        for (int commit : {1, 0}) {
            // All four combinations are tried: the commit flag makes no difference while the
            // location agrees and picks the status when it refuses.
            loc.answer = answer;
            int expectedStatus = answer ? 0 : commit ? 17 : 1;
            EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIPP>(part, OfaCloseTransaction, PLM_CALL_FIPP, commit,
                                                   (void*)&count, (void*)&messages),
                      expectedStatus)
                << answer << commit;
        }
    loc.answer = true;

    // The owner becomes a directory record of the location that runs the transactions.
    loc.text = "rec://owner/";
    // Starts as a plain path, so the new type, name and object type below must come from the call.
    Rec owner("/tmp/x.txt");
    ASSERT_EQ(ofaloc_call_FF(part, OfaGetTransactionOwner, owner), 0);
    EXPECT_EQ(owner.f->loc_type, UniFilesystem);
    EXPECT_EQ(owner.full(), "rec://owner/");
    EXPECT_EQ(ofa_get_obj_type(owner), OFA_TYPE_DIRECTORY);
    // A refusal by the location is reported as 3 here, not as the 1 given for a refused open or
    // abandon.
    loc.answer = false;
    EXPECT_EQ(ofaloc_call_FF(part, OfaGetTransactionOwner, owner), 3);
}

TEST_F(Browsing, ContentHintsGoByTheNameTheLocationVersions) {
    struct Case {
        int versioning;
        const char* name;
        std::string expected;
    };
    // The same name with "|rev" loses its label at level 1 and keeps it at level 5, so the level
    // alone decides what the location is told.
    const Case cases[] = {
        {3, "rec://d/p.prt.2", "//d/p.prt.2"}, // the location numbers versions itself: the full name
        {1, "rec://d/p.prt.2", "//d/p.prt"},   // location, name and extension
        {1, "rec://d/p.prt|rev", "//d/p.prt"},
        {5, "rec://d/p.prt|rev", "//d/p.prt|rev"}, // the label too
    };
    for (const Case& c : cases) {
        loc.versioning = c.versioning;
        {
            // The inner block ends the record's life before the release is checked.
            Rec r(c.name);
            // Drops whatever naming the record has recorded, so the list can be compared as a
            // whole.
            loc.calls.clear();
            ASSERT_EQ(ofa_set_content_hints(r, L"Model", 8 | 2, 8 | 1, L"category"), 0);
            EXPECT_EQ(loc.calls, (std::vector<std::string>{"SetContentHints " + c.expected})) << c.name;
        } // the record goes: its hints are released
        // The release must use the very name the hints were set under, or the location could not
        // match the two.
        EXPECT_EQ(loc.calls.back(), "ReleaseContentHints " + c.expected) << c.name;
    }
    // The model name arrives in lower case, given as "Model". These fields hold what the last case
    // of the loop left.
    EXPECT_EQ(loc.hintModel, L"model");
    EXPECT_EQ(loc.hintCategory, L"category");
    EXPECT_EQ(loc.hintDependency, 5);    // bit 8
    // The same conversion as in the transaction rows: 8 becomes 0x400 and 1 stays 1.
    EXPECT_EQ(loc.hintRetrieval, 0x401); // bits 1 and 8
    // A record without hints tells the location nothing when it goes.
    loc.calls.clear();
    { Rec plain("rec://d/p.prt"); }
    EXPECT_TRUE(loc.calls.empty());
    // With no hints to release, OfaFree answers 1. The temporary record lives until the end of the
    // statement, so it is valid during the call.
    EXPECT_EQ(ofaloc_call_F(Rec("rec://d/p.prt"), OfaFree), 1);
}

TEST_F(Browsing, NeutralDataTagsAndSubclasses) {
    Rec r("rec://d/p.prt");
    // Plain numbers in the guise of pointers: neutral data is passed through as words, and nothing
    // here may dereference them.
    void* items[] = {reinterpret_cast<void*>(uintptr_t(7)), reinterpret_cast<void*>(uintptr_t(8))};
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(r, OfaPutNeutralData, PLM_CALL_FIP, 2, (void*)items), 0);
    EXPECT_EQ(loc.calls.back(), "PutNeutralData //d/p.prt 2");
    EXPECT_EQ(loc.words, (std::vector<uintptr_t>{7, 8}));
    loc.neutralResults = {5, 6, 7};
    int count = 0;
    void** out = nullptr;
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIPPP>(r, OfaGetNeutralData, PLM_CALL_FIPPP, 1, (void*)items,
                                            (void*)&count, (void*)&out),
              0);
    ASSERT_EQ(count, 3);
    // The location's results come back in order and in the same form, so the third pointer is the
    // number 7.
    EXPECT_EQ(out[2], reinterpret_cast<void*>(uintptr_t(7)));
    loc.answer = false;
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FIP>(r, OfaPutNeutralData, PLM_CALL_FIP, 2, (void*)items), 1);
    loc.answer = true;

    // Tags: the location's 1 and 2 are the layer's 128 and 64.
    for (const auto& [answer, expected] : std::map<int, int>{{1, 128}, {2, 64}, {3, 0}, {-1, 0}}) {
        loc.tagResult = answer;
        EXPECT_EQ(ofaloc_ugc_tag_control(r, L"tagname", 0), expected) << answer;
    }
    EXPECT_EQ(loc.calls.back(), "UgcTagControl //d/p.prt tagname");
    const wchar_t* tags[] = {L"one", L"two"};
    EXPECT_EQ(ofaloc_put_ugc_tag_hints(r, 2, tags), 0);
    EXPECT_EQ(loc.calls.back(), "UgcTagHint //d/p.prt one two");

    // The subclass's subtype number comes from the model-file module's look-up.
    int subtype = 0;
    loc.text = "SHEETMETAL";
    EXPECT_EQ(ofaloc_call_FP(r, OfaQuickSubclassCheck, &subtype), 0);
    EXPECT_EQ(subtype, 22);
    loc.text = "NO_SUCH";
    // An unknown subclass name is no failure: the status stays 0 and the subtype is -1. Only the
    // refusal at the end of the test changes the status.
    EXPECT_EQ(ofaloc_call_FP(r, OfaQuickSubclassCheck, &subtype), 0);
    EXPECT_EQ(subtype, -1);
    // The setter returns the look-up it replaces. It holds beyond this test, so it is put back
    // below; the check here is an EXPECT, which does not leave the test before that.
    unifs_subtype_fn lookup = unifs_set_subtype_lookup(nullptr);
    EXPECT_NE(lookup, nullptr);
    loc.text = "SHEETMETAL";
    EXPECT_EQ(ofaloc_call_FP(r, OfaQuickSubclassCheck, &subtype), 0);
    EXPECT_EQ(subtype, -1); // without the look-up no name is a subtype
    unifs_set_subtype_lookup(lookup);
    loc.answer = false;
    EXPECT_EQ(ofaloc_call_FP(r, OfaQuickSubclassCheck, &subtype), 1);
}

TEST_F(Browsing, DetailColumnsAndCategories) {
    // One configuration has a column and the other has none; the 1 and 2 given here come back
    // through OfaDirGetColumnInfo below.
    loc.AddConfig("cfg1", L"Config one").AddColumn("size", L"Size", 1, 2);
    loc.AddConfig("cfg2", L"Two");
    loc.entries = {"e1", "e2"};
    loc.categories = {L"alpha", L"beta"};
    Rec dir("rec://d/"), entry("rec://d/e2");
    int hasConfigs = -1, allowed = -1;
    // Only a handle the record holds already is used.
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(dir, OfaDirAllowedDispModes, PLM_CALL_FPP, (void*)&hasConfigs,
                                          (void*)&allowed),
              1);
    // The same call failed with 1 just before. The handle is what makes the difference.
    holdHandle(dir);
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(dir, OfaDirAllowedDispModes, PLM_CALL_FPP, (void*)&hasConfigs,
                                          (void*)&allowed),
              0);
    EXPECT_EQ(hasConfigs, 1);
    EXPECT_EQ(allowed, 1);
    uniDetailConfigState* state = nullptr;
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(dir, OfaDirHasDetailConfigs, PLM_CALL_FPP, nullptr, (void*)&state),
              1);
    // A state is handed out together with the 1, so here 1 is a positive answer and not the
    // failure it was for the display modes.
    ASSERT_NE(state, nullptr);

    char** names = nullptr;
    wchar_t** labels = nullptr;
    int selected = -9;
    // Run once before and once after a configuration is chosen, with the same two arrays, which
    // are freed after the second run.
    auto configs = [&] {
        return ofaloc_call_seq<PLM_FN_FPPPP>(dir, OfaDirGetDetailConfigs, PLM_CALL_FPPPP, (void*)&names,
                                             (void*)&labels, (void*)&selected, nullptr);
    };
    ASSERT_EQ(configs(), 0);
    ASSERT_EQ(xar_count(&names), 2);
    EXPECT_STREQ(names[1], "cfg2");
    EXPECT_STREQ(labels[0], L"Config one");
    // No configuration is chosen yet; -9 was the start value, so the -1 was really stored.
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(dir, OfaDirSetDetailConfig, PLM_CALL_FPP, (void*)"cfg1", nullptr),
              0);
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(dir, OfaDirSetDetailConfig, PLM_CALL_FPP, (void*)"none", nullptr),
              1);
    ASSERT_EQ(configs(), 0);
    // Index of "cfg1" in the list. The refused "none" in between has not disturbed the choice.
    EXPECT_EQ(selected, 0);
    xar_str_free(&names, freeText);
    xar_str_free(&labels, freeText);

    // The result is the number of columns, one for the configuration chosen above, and not a
    // status.
    ASSERT_EQ(ofaloc_call_FP(dir, OfaDirNumDetailColumns, &state), 1);
    int a = 0, b = 0;
    const char* column = nullptr;
    const wchar_t* label = nullptr;
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPIPPPP>(dir, OfaDirGetColumnInfo, PLM_CALL_FPIPPPP, (void*)state, 0, &a,
                                              (void*)&column, (void*)&label, &b),
              0);
    EXPECT_STREQ(column, "size");
    EXPECT_STREQ(label, L"Size");
    // The numbers 1 and 2 from AddColumn come back in the last output and the first one, in that
    // order.
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 2);
    const wchar_t* value = nullptr;
    // The _l form supplies the stream argument on its own, so the arguments listed start with the
    // entry's record.
    auto entryInfo = [&](Ofa_file* e) {
        return ofaloc_call_seq_l<PLM_FN_FLFIIIPP>(dir, OfaDirGetEntryInfo, PLM_CALL_FLFIIIPP, e, 0, 0, 0,
                                                  (void*)state, (void*)&value);
    };
    ASSERT_EQ(entryInfo(entry), 0);
    EXPECT_STREQ(value, L"//d/e2#0");
    EXPECT_EQ(loc.calls.back(), "OpenDir //d/ * 4"); // the state's own listing of the directory
    Rec stranger("rec://d/e3");
    // "e3" is not among the location's entries, so no value can be found for it.
    EXPECT_EQ(entryInfo(stranger), 1);
    EXPECT_EQ(ofaloc_call_FP(dir, OfaDirRlsEntryInfo, &state), 0);
    // The release nulls the caller's pointer, so the state cannot be used again by mistake.
    EXPECT_EQ(state, nullptr);
    Ofa_loc_func freeData = nullptr;
    ASSERT_EQ(ofaloc_get_func_low(OfaDirFreeDetailConfigData, PLM_CALL_P, &freeData, UniFilesystem), 1);
    // This method takes no record and is called through the type's slot; null is accepted and
    // answered with 0.
    EXPECT_EQ(reinterpret_cast<PLM_FN_P>(freeData)(nullptr), 0);

    // Categories replace what the caller's array held.
    wchar_t** categories = nullptr;
    const wchar_t* before[] = {L"old"};
    // Gives the array one element beforehand. A count of 2 after the call, not 3, shows that it
    // was replaced and not extended.
    xar_wstr_copy(before, 1, &categories);
    auto ask = [&] {
        return ofaloc_call_seq<PLM_FN_FIIIPP>(dir, OfaDirGetCategoriesForType, PLM_CALL_FIIIPP, 1, 2, 3,
                                              (void*)&categories, reinterpret_cast<void*>(intptr_t(4)));
    };
    ASSERT_EQ(ask(), 0);
    // The third integer, 3, reaches the location as true, and the last argument is a plain number
    // passed in a pointer's place.
    EXPECT_EQ(loc.calls.back(), "DirAllocCategoriesForType //d/ 1 2 true 4");
    ASSERT_EQ(xar_count(&categories), 2);
    EXPECT_STREQ(categories[0], L"alpha");
    EXPECT_STREQ(categories[1], L"beta");
    loc.categories.clear();
    EXPECT_EQ(ask(), 1);
    xar_str_free(&categories, freeText);
}

TEST_F(Browsing, OpenBoxFlagsFoldersAndShortcuts) {
    // Returns the recording location's folders as text, with " dir" and " marked" added where they
    // apply, and frees all the records it was given.
    auto folders = [&](void* openBox) {
        Ofa_file** records = nullptr;
        Ofa_loc_func fn = nullptr;
        EXPECT_EQ(ofaloc_get_func_low(OfaTopLevelFolders, PLM_CALL_PP, &fn, UniFilesystem), 1);
        EXPECT_EQ(reinterpret_cast<PLM_FN_PP>(fn)(&records, openBox), 0);
        std::vector<std::string> out;
        for (int i = 0; i < xar_count(&records); ++i) {
            Ofa_file* r = records[i];
            char full[OFA_MAX_NAME];
            ofa_get_full_name(r, full);
            // The method lists folders for the whole type, so names that do not belong to the
            // recording location are passed over.
            if (std::strncmp(full, "rec:", 4) == 0)
                out.push_back(std::string(full) + (ofa_is_dir(r) ? " dir" : "") +
                              ((r->flags & OFA_FLAG_UNI_MARK) ? " marked" : ""));
            // Outside the condition, because skipped records have to be freed too; xar_free below
            // releases just the array.
            ofa_free_orv_file(&r);
        }
        xar_free(&records);
        return out;
    };
    // The three arrays run in parallel: one index gives a shortcut's two texts and its location.
    // The texts are copied out before the arrays are freed.
    auto shortcuts = [&](void* openBox, std::vector<std::string>* texts) {
        char **names = nullptr, **seconds = nullptr, **locations = nullptr;
        Ofa_loc_func fn = nullptr;
        EXPECT_EQ(ofaloc_get_func_low(OfaGetBrowserShortcuts, PLM_CALL_PPPP, &fn, UniFilesystem), 1);
        int status = reinterpret_cast<PLM_FN_PPPP>(fn)(openBox, &names, &seconds, &locations);
        for (int i = 0; i < xar_count(&names); ++i)
            texts->push_back(std::string(names[i]) + "|" + seconds[i] + "|" + locations[i]);
        for (char*** array : {&names, &seconds, &locations})
            xar_str_free(array, freeText);
        return status;
    };

    // No host function is bound: every open box has the flags 0, and only a box gets the roots of
    // the second kind.
    EXPECT_EQ(unifs_open_box_flags(&box), 0);
    EXPECT_EQ(unifs_open_box_output_type(&box), -1);
    EXPECT_TRUE(folders(nullptr).empty());
    // Without a box there is one walk, of kind 1, and it yields nothing while shortcuts is false.
    EXPECT_EQ(loc.rootWalks, (std::vector<std::string>{"0,1"}));
    // The box adds the walk of kind 2. Folders found there carry OFA_FLAG_UNI_MARK, unlike the one
    // from the first walk further down.
    EXPECT_EQ(folders(&box), (std::vector<std::string>{"rec:// dir marked"}));
    std::vector<std::string> texts;
    // The status is 1 when there are no shortcuts to give.
    EXPECT_EQ(shortcuts(&box, &texts), 1);
    loc.shortcuts = true;
    EXPECT_EQ(folders(nullptr), (std::vector<std::string>{"rec:// dir"}));
    EXPECT_EQ(shortcuts(&box, &texts), 0);
    // The location was asked about its own root "//", while the caller gets that root as a full
    // name with the prefix.
    EXPECT_EQ(texts, (std::vector<std::string>{"Shortcut|to //|rec://"}));

    // The host's queries: writing without backup or save-as adds 16; disk files only lists nothing.
    const struct {
        std::map<std::string, intptr_t (*)(void*)> bound;
        // Writing alone gives 17, the value seen in the root walks at the end of the test. With
        // save-as the 8 takes the place of the 16.
        int flags;
    } cases[] = {
        {{{"OpenBoxIsForWriting", yes}}, 1 | 16},
        {{{"OpenBoxIsForWriting", yes}, {"OpenBoxIsSaveAs", yes}}, 1 | 8},
        {{{"OpenBoxIsForDirSelection", yes}, {"OpenBoxIsForBackup", yes}}, 2 | 4},
        {{{"OpenBoxDoesNotWantFrostwick", yes}}, 64},
        {{{"OpenBoxWantsDiskOnly", yes}}, 32},
    };
    for (const auto& c : cases) {
        // Replaces the bindings of the round before. Those of the last case, disk files only, stay
        // in force after the loop, and the checks that follow depend on them.
        bindHost(c.bound);
        EXPECT_EQ(unifs_open_box_flags(&box), c.flags);
        EXPECT_EQ(unifs_open_box_flags(nullptr), 0);
    }
    loc.rootWalks.clear();
    EXPECT_TRUE(folders(&box).empty());
    // Not even asked: with disk files only, the locations are left out before any walk starts.
    EXPECT_TRUE(loc.rootWalks.empty());
    texts.clear();
    EXPECT_EQ(shortcuts(&box, &texts), 1);
    EXPECT_TRUE(texts.empty());
    bindHost({{"OpenBoxIsForWriting", yes}});
    loc.rootWalks.clear();
    folders(&box);
    EXPECT_EQ(loc.rootWalks, (std::vector<std::string>{"17,1", "17,2"})); // the flags reach the locations
}

TEST_F(Browsing, TextsTheLocationGives) {
    Rec root("rec://"), file("rec://d/p.prt");
    char text[OFA_MAX_NAME];
    char kind[kUniTextRoom];
    wchar_t wide[kUniTextRoom];
    Ofa_loc_func fn = nullptr;
    ASSERT_EQ(ofaloc_get_func_low(OfaGetUIInfo, PLM_CALL_FFPPPP, &fn, UniFilesystem), 1);
    // The sequence has two records; the first is null here and the second is the one asked about.
    auto ui = [&](Ofa_file* f) {
        return reinterpret_cast<PLM_FN_FFPPPP>(fn)(nullptr, f, text, wide, kind, nullptr);
    };
    ASSERT_EQ(ui(root), 0);
    EXPECT_STREQ(text, "rec://");
    EXPECT_STREQ(kind, "text");
    EXPECT_STREQ(wide, L"wide");
    EXPECT_EQ(ui(file), 1); // no directory
    loc.answer = false;
    // The record is still a root, but the location refuses, which gives 2 instead of the 1 for a
    // plain file.
    EXPECT_EQ(ui(root), 2); // no root
    loc.answer = true;

    // The answer is the root of the location, not the directory "d" that holds the file.
    EXPECT_EQ(ofaloc_call_FP(file, OfaTopParentName, text), 0);
    EXPECT_STREQ(text, "rec://");

    // Library search names the target with what the location found; it keeps its kind.
    Rec lib("rec://lib/"), target("part.prt");
    // Remembered before the search renames the record, to compare with the kind it has afterwards.
    const short type = ofa_get_obj_type(target);
    loc.text = "rec://lib/sub/part.prt";
    EXPECT_EQ(
        ofaloc_call_seq<PLM_FN_FPP>(lib, OfaLibrarySearch, PLM_CALL_FPP, (void*)target.f, (void*)L"filter"),
        0);
    EXPECT_EQ(loc.calls.back(), "LibSearch //lib/ part.prt filter");
    EXPECT_EQ(target.full(), "rec://lib/sub/part.prt");
    EXPECT_EQ(ofa_get_obj_type(target), type);
    loc.answer = false;
    // A null filter is allowed; the 2 comes from the location's refusal.
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(lib, OfaLibrarySearch, PLM_CALL_FPP, (void*)target.f, nullptr), 2);
    loc.answer = true;

    for (const auto& [given, status] : std::map<std::string, int>{{"http://props", 0}, {"", -1}}) {
        loc.text = given;
        EXPECT_EQ(ofaloc_call_FP(file, OfaGetPropertiesURL, text), status) << given;
        EXPECT_EQ(text, given);
    }
    loc.answer = false;
    EXPECT_EQ(ofaloc_call_FP(file, OfaGetPropertiesURL, text), 1);
    loc.answer = true;

    // The second content message goes with the open box's output type (-1 while the host has none).
    wchar_t msg1[kUniTextRoom], msg2[kUniTextRoom];
    int flag = 0;
    // The box goes in as the last argument, and the layer asks the host for its output type, the
    // number at the end of the recorded call.
    auto second = [&] {
        return ofaloc_call_seq<PLM_FN_FPPPPP>(file, OfaGet2ndContentMsg, PLM_CALL_FPPPPP, (void*)L"content",
                                              (void*)msg1, (void*)msg2, (void*)&flag, (void*)&box);
    };
    loc.text = "t";
    ASSERT_EQ(second(), 0);
    EXPECT_EQ(loc.calls.back(), "Get2ndContentMsg //d/p.prt content -1");
    EXPECT_STREQ(msg2, L"2:t");
    EXPECT_EQ(flag, 1);
    // The return type is written out because 5 alone would make the lambda return int, and it
    // would not convert to the function type of the map.
    bindHost({{"OpenBoxGetOutputType", [](void*) -> intptr_t { return 5; }}});
    ASSERT_EQ(second(), 0);
    EXPECT_EQ(loc.calls.back(), "Get2ndContentMsg //d/p.prt content 5");

    loc.contentNames = {{"one", 1}, {"two", 2}};
    char** names = nullptr;
    int* values = nullptr;
    int count = 0, fourth = 9;
    auto contentNames = [&] {
        return ofaloc_call_seq<PLM_FN_FPPPP>(file, OfaGetContentNames, PLM_CALL_FPPPP, (void*)&names,
                                             (void*)&values, (void*)&count, (void*)&fourth);
    };
    ASSERT_EQ(contentNames(), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "two");
    EXPECT_EQ(values[1], 2);
    loc.answer = false;
    EXPECT_EQ(contentNames(), 1);
    // A refusal sets the count to -1. The names and values pointers are not checked after it, so
    // the status has to be looked at first.
    EXPECT_EQ(count, -1);
}
