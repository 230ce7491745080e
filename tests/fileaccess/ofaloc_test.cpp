// Location types: registration at run time, inheritance, checked lookup, dispatch with substitute
// records, claiming and the one-method queries.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofaloc_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// What the test type's methods saw.
struct Seen {
    // sandboxRead appends to both lists in the same call, so the same index in readOn and
    // readStream describes one read.
    std::vector<Ofa_file*> readOn;
    std::vector<void**> readStream;
    std::vector<Ofa_file*> deletedOn;
    int frees = 0;
    // The type number each record carried while its claim was running, written down for refused
    // names too.
    std::vector<int> claimedAs;
};
// The registered methods are plain functions without a context argument, so what they saw has to
// live in one static object. SetUp assigns a fresh Seen to it before each test of the fixture.
Seen& seen() {
    static Seen s;
    return s;
}

// Logs the record's type before looking at the text, so a refusal leaves a trace as well. The 9 it
// returns for a foreign name lets the types below be asked.
int32_t sandboxClaim(Ofa_file* f, void* text, void*, void* count) {
    seen().claimedAs.push_back(f->loc_type);
    const char* t = static_cast<const char*>(text);
    if (!t || std::strncmp(t, "sandbox:", 8) != 0) return 9;
    // Part 1 is the device here: the inherited device index is 1, and ofa_get_device later reads
    // "sandbox" back from it. The 7 leaves out the colon.
    if (ofa_set_component_low(f, 1, "sandbox", 7, 0) != 0) return 9;
    // The number of characters the claim used up. For "sandbox:a.prt" it is 8, which leaves
    // "a.prt" as the rest of the name. The pointer must lead to an int16_t, as in the direct claim
    // calls below.
    if (count) *static_cast<int16_t*>(count) = 8;
    return 0;
}
// Appends to what the buffer already holds: length comes in as the characters used so far and goes
// out 8 larger.
int32_t sandboxLocation(Ofa_file* f, void* buffer, void* length, int16_t cap) {
    auto* len = static_cast<int16_t*>(length);
    // The 1 keeps room for the terminator. With an empty buffer a cap of 9 is enough (8 > 8 is
    // false), while a cap of 8 is refused with nothing written.
    if (*len + 8 > cap - 1) return 1;
    // Nine bytes take the terminator along, but the length grows by 8, so a later append starts on
    // top of the terminator.
    std::memcpy(static_cast<char*>(buffer) + *len, "sandbox:", 9);
    *len = int16_t(*len + 8);
    return 0;
}
// Serves as the host index. Seven is no index of a location part, so the caller has to turn it
// into -1.
int32_t answerSeven(Ofa_file*) {
    return 7;
}
// Keeps the address of the stream field, not its content, so a test can tell whose field the
// dispatcher passed. The buffer stays untouched and the count is a fixed 3.
int32_t sandboxRead(Ofa_file* f, void** stream, void*, void* count, int32_t) {
    seen().readOn.push_back(f);
    seen().readStream.push_back(stream);
    if (count) *static_cast<int*>(count) = 3;
    return 0;
}
int32_t sandboxDelete(Ofa_file* f) {
    seen().deletedOn.push_back(f);
    return 0;
}
int32_t sandboxFree(Ofa_file*) {
    ++seen().frees;
    return 0;
}
// Echoes the number it is given, so a test picks the raw answer through the last argument of
// ofaloc_ugc_tag_control and sees which answers get through.
int32_t sandboxTagControl(Ofa_file*, int32_t value, void*) {
    return value;
}
// Says yes to reading alone, although deletion has a method too. A 0 for OfaDeleteFile therefore
// comes from this answer and not from an empty slot.
int32_t sandboxSupports(Ofa_file*, int32_t method) {
    return method == OfaReadFile ? 1 : 0;
}
// Offered in registrations that must all be refused; the tests compare its address with what the
// slots hold.
int32_t wronglyRegistered(Ofa_file*) {
    return 99;
}

// Registers type 13 once per process: everything of type 1, and methods of its own.
void registerSandbox() {
    // The registry lasts as long as the process and refuses to set up a type twice, so the
    // expectations inside can hold just once. The static initializer runs the lambda for the first
    // test that gets here.
    static const bool done = [] {
        const int t = OfaSandbox;
        Ofa_file* first = nullptr; // the first record registers the built-in types
        EXPECT_EQ(ofa_alloc_orv_file(&first), 0);
        ofa_free_orv_file(&first);
        EXPECT_EQ(ofa_loc_type_registered(t), 0);
        EXPECT_EQ(ofa_loc_register_setup(t), 1);
        // Inheriting comes before the type's own registrations, which then replace single
        // inherited slots.
        EXPECT_EQ(ofa_loc_type_inherit_all(t, OfaStdFilesystem), 1);
        EXPECT_EQ(ofa_loc_type_inherit_method(t, OfaIdeas, OfaHostIdx), 0); // type 12 is not registered
        ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &sandboxClaim);
        ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &sandboxLocation);
        ofa_loc_register(t, OfaHostIdx, PLM_CALL_F, &answerSeven);
        ofa_loc_register(t, OfaReadFile, PLM_CALL_FLPPI, &sandboxRead);
        ofa_loc_register(t, OfaDeleteFile, PLM_CALL_F, &sandboxDelete);
        ofa_loc_register(t, OfaFree, PLM_CALL_F, &sandboxFree);
        ofa_loc_register(t, OfaLocUGCTagControl, PLM_CALL_FIP, &sandboxTagControl);
        ofa_loc_register(t, OfaLocSupportsMethod, PLM_CALL_FI, &sandboxSupports);
        // Registered under the code of another sequence, or an unknown code: refused.
        ofa_loc_register(t, OfaCloseFile, PLM_CALL_F, &wronglyRegistered);
        ofa_loc_register(t, OfaFlushFile, 99, &wronglyRegistered);
        // PLM_CALL_F is the right sequence for OfaMakeDir. The refusals here and after the closing
        // call thus come from the type and the closed registry, not from the code.
        ofa_loc_register(OfaIdeas, OfaMakeDir, PLM_CALL_F, &wronglyRegistered); // not the open type
        // Type 0 closes the open registration. It answers 1 because one was open; SetupRefusals
        // shows the 0 given when none is.
        EXPECT_EQ(ofa_loc_register_setup(0), 1);
        ofa_loc_register(t, OfaMakeDir, PLM_CALL_F, &wronglyRegistered); // the registry is closed
        return true;
    }();
    (void)done;
}

class Sandbox : public ::testing::Test {
protected:
    // Both records are named under the test type in SetUp and belong to the fixture, even while a
    // test makes b the stream of a.
    Ofa_file* a = nullptr;
    Ofa_file* b = nullptr;
    void SetUp() override {
        registerSandbox();
        // Cleared before the two names are parsed, so claimedAs starts a test with exactly the two
        // claims made here.
        seen() = Seen{};
        ASSERT_EQ(ofa_alloc_orv_file(&a), 0);
        ASSERT_EQ(ofa_alloc_orv_file(&b), 0);
        ASSERT_EQ(ofa_parse_name(a, -1, "sandbox:a.prt"), 0);
        ASSERT_EQ(ofa_parse_name(b, -1, "sandbox:b.prt"), 0);
    }
    void TearDown() override {
        // Undoes the substitute link a test has set up. Otherwise a would be freed as an open
        // record whose stream is b, and b is freed right after it.
        if (a && (a->flags & OFA_FLAG_SUBSTITUTE)) {
            a->flags &= ~(OFA_FLAG_SUBSTITUTE | OFA_FLAG_OPEN);
            a->stream = nullptr;
        }
        ofa_free_orv_file(&a);
        ofa_free_orv_file(&b);
    }
};

} // namespace

TEST_F(Sandbox, ClaimsItsOwnNamesFirst) {
    EXPECT_EQ(a->loc_type, OfaSandbox);
    // Each name was asked of the highest type first, which claimed it.
    EXPECT_EQ(seen().claimedAs, (std::vector<int>{OfaSandbox, OfaSandbox}));
    char full[OFA_MAX_NAME];
    ASSERT_EQ(ofa_get_full_name(a, full), 0);
    // The prefix comes from sandboxLocation, the rest from the part of the name the claim left
    // over.
    EXPECT_STREQ(full, "sandbox:a.prt");
    EXPECT_EQ(ofa_get_obj_type(a), 2);

    // Names it refuses go to the types below it.
    ASSERT_EQ(ofa_parse_name(b, -1, "/plain/b.prt"), 0);
    EXPECT_EQ(b->loc_type, OfaStdFilesystem);
    // The refused claim was logged as well, which shows the test type was asked before the
    // standard file system took the name.
    EXPECT_EQ(seen().claimedAs.back(), OfaSandbox);

    // Asked alone, the standard file system takes the same text as a device form.
    ASSERT_EQ(ofa_parse_name(b, OfaStdFilesystem, "sandbox:b.prt"), 0);
    // Naming a type instead of -1 keeps the test type out of the search, although the text has its
    // prefix.
    EXPECT_EQ(b->loc_type, OfaStdFilesystem);
}

TEST_F(Sandbox, UnclaimedNameKeepsTheOldTypeAndGivesTheLastAnswer) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    // A type that none of the claims below yields, so any change left behind by a failed claim
    // would show.
    f->loc_type = OfaStdio;
    std::string longHost = "/////" + std::string(40, 'h') + "/x"; // a host of 32 or more: 9
    int16_t rest = 0;
    EXPECT_EQ(ofaloc_claim_location(f, longHost.c_str(), &rest, -1), 9);
    EXPECT_EQ(f->loc_type, OfaStdio);
    EXPECT_EQ(ofaloc_claim_location(f, "/x", &rest, OfaInSession), 2); // nobody asked
    EXPECT_EQ(ofaloc_claim_location(f, "/x", &rest, NoLocation), -1);  // asked, without the method
    EXPECT_EQ(f->loc_type, OfaStdio);
    EXPECT_EQ(ofa_parse_name(f, -1, longHost.c_str()), 9);
    ofa_free_orv_file(&f);
}

TEST_F(Sandbox, InheritedAndOverriddenMethods) {
    int host = 0, device = 0, path = 0;
    ofa_get_location_indices(a, &host, &device, &path);
    EXPECT_EQ(host, -1); // its own method answers 7: outside the location parts
    EXPECT_EQ(device, 1);
    EXPECT_EQ(path, 2);
    char buf[64];
    // With a host index of -1 there is no host part: the status is 2, and the buffer is still set
    // to an empty string.
    EXPECT_EQ(ofa_get_host(a, buf), 2);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ofa_get_device(a, buf), 0);
    EXPECT_STREQ(buf, "sandbox");
    // The variable host is reused here: the call stores the location type in it, not an index.
    EXPECT_EQ(ofaloc_get_location_string(a, buf, &host), 0);
    EXPECT_STREQ(buf, "sandbox:");
    EXPECT_EQ(host, OfaSandbox);

    // The methods refused at registration keep what the slots held: type 1's.
    struct Slot {
        // The sequence under which the method is catalogued, needed for the lookup to succeed.
        // OfaCloseFile, for example, is found as PLM_CALL_FL, while the refused registration used
        // PLM_CALL_F.
        int method, code;
    } refused[] = {{OfaCloseFile, PLM_CALL_FL}, {OfaFlushFile, PLM_CALL_FL}, {OfaMakeDir, PLM_CALL_F}};
    for (const Slot& r : refused) {
        Ofa_loc_func mine = nullptr, inherited = nullptr;
        EXPECT_EQ(ofaloc_get_func_low(r.method, r.code, &mine, OfaSandbox), 1) << r.method;
        EXPECT_EQ(ofaloc_get_func_low(r.method, r.code, &inherited, OfaStdFilesystem), 1) << r.method;
        EXPECT_EQ(mine, inherited) << r.method;
        EXPECT_NE(mine, reinterpret_cast<Ofa_loc_func>(&wronglyRegistered)) << r.method;
    }
    Ofa_loc_func fn = nullptr;
    // OfaIdeas is not registered, and the attempt made while type 13 was open has left no method
    // in it.
    EXPECT_EQ(ofaloc_get_func_low(OfaMakeDir, PLM_CALL_F, &fn, OfaIdeas), 0);
}

TEST_F(Sandbox, LookupChecksTheCallingSequence) {
    Ofa_loc_func fn = nullptr;
    EXPECT_EQ(ofaloc_get_func_low(OfaReadFile, PLM_CALL_FLPPI, &fn, OfaSandbox), 1);
    EXPECT_EQ(fn, reinterpret_cast<Ofa_loc_func>(&sandboxRead));
    fn = nullptr;
    EXPECT_EQ(ofaloc_get_func_low(OfaReadFile, PLM_CALL_FL, &fn, OfaSandbox), 0);
    EXPECT_EQ(fn, nullptr);
    // The slot for reading is filled, but under PLM_CALL_FLPPI. The dispatcher answers -1 instead
    // of calling sandboxRead with the wrong arguments.
    EXPECT_EQ(ofaloc_call_FL(a, OfaReadFile), -1); // a dispatcher of another sequence
    // Method 93 and type 14 in the next lookup lie just outside their ranges; both are answered
    // with 0.
    EXPECT_EQ(ofaloc_get_func_low(93, PLM_CALL_F, &fn, 1), 0);
    EXPECT_EQ(ofaloc_get_func_low(OfaHostIdx, PLM_CALL_F, &fn, 14), 0);
    // Starts from a valid pointer, so the null afterwards proves that a failed lookup clears the
    // caller's variable.
    fn = reinterpret_cast<Ofa_loc_func>(&answerSeven);
    EXPECT_EQ(ofaloc_get_func_low(OfaHostIdx, PLM_CALL_F, &fn, NoLocation), 0);
    EXPECT_EQ(fn, nullptr);
}

TEST_F(Sandbox, DelegatedMethodsRunOnTheSubstitute) {
    // a holds b as its substitute stream.
    a->flags |= OFA_FLAG_OPEN | OFA_FLAG_SUBSTITUTE;
    // While OFA_FLAG_SUBSTITUTE is set, the stream field holds another record instead of a stream.
    a->stream = b;
    int count = 0;
    char buffer[8];
    EXPECT_EQ(ofaloc_call_FLPPI(a, OfaReadFile, buffer, &count, 8), 0);
    ASSERT_EQ(seen().readOn.size(), 1u);
    EXPECT_EQ(seen().readOn[0], b);
    // The dispatcher supplies the stream argument itself, taken from the record it has switched
    // to.
    EXPECT_EQ(seen().readStream[0], &b->stream);
    EXPECT_EQ(count, 3);
    // Not delegated: the record itself.
    EXPECT_EQ(ofaloc_call_F(a, OfaDeleteFile), 0);
    ASSERT_EQ(seen().deletedOn.size(), 1u);
    EXPECT_EQ(seen().deletedOn[0], a);
    Ofa_file* target = a;
    Ofa_loc_func fn = nullptr;
    // The record pointer goes in and out: a delegated method moves it on to the substitute.
    // OfaFree is looked up first because the lookup for reading leaves target at b.
    EXPECT_EQ(ofaloc_get_func(OfaFree, &target, PLM_CALL_F, &fn), 1);
    EXPECT_EQ(target, a);
    EXPECT_EQ(ofaloc_get_func(OfaReadFile, &target, PLM_CALL_FLPPI, &fn), 1);
    EXPECT_EQ(target, b);

    // A substitute that is no record stops the call.
    a->stream = nullptr;
    EXPECT_EQ(ofaloc_call_FLPPI(a, OfaReadFile, buffer, &count, 8), -1);
    // Still the one read from before: the dispatcher gave up without reaching sandboxRead.
    EXPECT_EQ(seen().readOn.size(), 1u);
}

TEST_F(Sandbox, QueriesAndTheirAnswers) {
    EXPECT_EQ(ofaloc_ugc_tag_control(a, L"tag", 64), 64);
    EXPECT_EQ(ofaloc_ugc_tag_control(a, L"tag", 128), 128);
    EXPECT_EQ(ofaloc_ugc_tag_control(a, L"tag", 5), 0); // an answer outside 0, 64, 128
    EXPECT_EQ(ofaloc_supports_method(a, OfaReadFile), 1);
    EXPECT_EQ(ofaloc_supports_method(a, OfaDeleteFile), 0);
    EXPECT_EQ(ofaloc_supports_method(a, OfaDirOpen), 0); // no pointer
    EXPECT_EQ(ofaloc_supports_method(nullptr, OfaReadFile), 0);
    // Without a versioning method: unversioned retries, no bit 4.
    EXPECT_EQ(ofaloc_retries_unversioned(a), 1);
    EXPECT_EQ(ofaloc_versioning_bit1(a), 1);
    EXPECT_EQ(ofaloc_versioning_bit4(a), 0);
    EXPECT_EQ(ofaloc_uses_inst_index(a), -1);
    EXPECT_EQ(ofa_access(a, 0), 0); // type 1's test: a sandbox name has no path on this machine
    const wchar_t* tags[] = {L"one", L"two"};
    EXPECT_EQ(ofaloc_put_ugc_tag_hints(a, 2, tags), 0);
    EXPECT_EQ(ofaloc_put_ugc_tag_hints(a, -1, tags), 9);
    EXPECT_EQ(ofaloc_put_ugc_tag_hints(a, 1, nullptr), 9);
    EXPECT_EQ(ofaloc_is_workspace_location(a), 0);

    Ofa_file* stdio = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&stdio), 0);
    ASSERT_EQ(ofa_parse_name(stdio, -1, "stdio://out"), 0);
    EXPECT_EQ(ofaloc_retries_unversioned(stdio), 0); // the type answers 0
    EXPECT_EQ(ofaloc_versioning_bit1(stdio), 0);
    EXPECT_EQ(ofaloc_case_sensitive(stdio), -1);
    EXPECT_EQ(ofa_is_remote_mounted(stdio), 0);
    EXPECT_EQ(ofaloc_supports_method(stdio, OfaIsRemoteMounted), -1); // lacks OfaLocSupportsMethod
    ofa_free_orv_file(&stdio);
}

TEST_F(Sandbox, ReleaseLetsTheTypeFreeItsData) {
    EXPECT_EQ(ofa_release_orv_file(b), 0);
    // Just the release of b counts; naming the newly allocated records in SetUp has run no
    // OfaFree.
    EXPECT_EQ(seen().frees, 1);
    // Makes the released record usable again, because TearDown still frees it.
    ofa_init_record(b);
    EXPECT_EQ(ofa_parse_name(a, -1, "sandbox:c"), 0); // naming again releases the old name
    EXPECT_EQ(seen().frees, 2);
}

TEST(OfaLocRegistry, SetupRefusals) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0); // the built-in types are registered
    ofa_free_orv_file(&f);
    EXPECT_EQ(ofa_loc_register_setup(0), 0); // nothing open
    EXPECT_EQ(ofa_loc_register_setup(14), 0);
    EXPECT_EQ(ofa_loc_register_setup(-1), 0);
    EXPECT_EQ(ofa_loc_register_setup(OfaStdFilesystem), 0); // already registered
    EXPECT_EQ(ofa_loc_register_setup(OfaUNC), 0);
    EXPECT_EQ(ofa_loc_register_setup(OfaStdio), 0);
    // The refused setups above have opened nothing, so there is still nothing to close.
    EXPECT_EQ(ofa_loc_register_setup(0), 0);
    EXPECT_EQ(ofa_loc_type_inherit_all(OfaStdio, OfaStdFilesystem), 0); // not registering
    EXPECT_EQ(ofa_loc_type_inherit_all(20, 1), 0);
    EXPECT_EQ(ofa_loc_type_registered(NoLocation), 1);
    EXPECT_EQ(ofa_loc_type_registered(OfaWorkspace), 0);
}

TEST(OfaLocRegistry, Catalogue) {
    ASSERT_NE(ofa_loc_method_info(OfaFopen), nullptr);
    EXPECT_STREQ(ofa_loc_method_info(OfaFopen)->name, "OfaFopen");
    EXPECT_EQ(ofa_loc_method_info(OfaFopen)->code, PLM_CALL_FLPPIPII);
    EXPECT_EQ(ofa_loc_method_info(OfaFopen)->delegated, 1);
    EXPECT_EQ(ofa_loc_method_info(OfaCloseFile)->delegated, 0);
    EXPECT_STREQ(ofa_loc_method_info(OfaDirGetCategoriesForType)->name, "OfaDirGetCategoriesForType");
    // The lookup of an unknown method gives null, so its result must be checked before use, while
    // an unknown call code gets the printable "?".
    EXPECT_EQ(ofa_loc_method_info(93), nullptr);
    EXPECT_STREQ(ofa_loc_type_name(OfaUNC), "OfaUNC");
    EXPECT_STREQ(ofa_loc_call_name(PLM_CALL_FIIIPP), "PLM_CALL_FIIIPP");
    EXPECT_STREQ(ofa_loc_call_name(35), "?");
}
