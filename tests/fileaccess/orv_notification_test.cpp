// The notification registry: hooks reached in order, lists that change during an iteration.
#include "vbase/fileaccess/orv_notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Applications are never removed: each test registers names of its own, once per process.
int appKey(const char* name) {
    // Lives for the whole process, so a test that runs again gets the key of its first run. Asking
    // the registry a second time would return -1, because a name already taken is refused.
    static std::vector<std::pair<std::string, int>> keys;
    for (auto& k : keys)
        if (k.first == name) return k.second;
    int key = orv_notification_add_application(name);
    keys.emplace_back(name, key);
    return key;
}

using Hook = int (*)(int seq, void* arg, std::vector<int>* calls);

// Walks an event the way a raiser does, calling each hook with (seq, first argument, calls).
std::vector<int> raise(int key, int event, std::vector<int>& calls) {
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, event, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* arg = nullptr;
    // The next hook is looked up only after the previous one has returned, so a hook may add or
    // remove entries of the event while the walk is under way.
    while (orv_notifications_get_next(key, event, &pos, &fn, &seq, &arg))
        reinterpret_cast<Hook>(fn)(seq, arg, &calls);
    // A copy of everything gathered so far: the walk appends to calls and never clears it, so a
    // caller that raises twice has to empty it in between.
    return calls;
}

int record(int seq, void*, std::vector<int>* calls) {
    calls->push_back(seq);
    return 0;
}

// Handed to a hook as its first argument by address, so it must outlive the registration. The -1
// in added means that nothing has been added yet.
struct Scenario {
    int key;
    int event;
    int added = -1;
};

// Adds another hook the first time it runs.
int addOnce(int seq, void* arg, std::vector<int>* calls) {
    calls->push_back(seq);
    auto* s = static_cast<Scenario*>(arg);
    // Without this test each further raise would register one more hook, and only the last
    // sequence number would be kept for removal.
    if (s->added < 0)
        s->added = orv_notification_add(s->key, s->event, reinterpret_cast<Orv_notify_fn>(&record), nullptr,
                                        nullptr);
    return 0;
}

// Removes itself.
int removeSelf(int seq, void* arg, std::vector<int>* calls) {
    calls->push_back(seq);
    auto* s = static_cast<Scenario*>(arg);
    // Removes the very entry the walk is standing on, by the sequence number the walk passed in.
    EXPECT_EQ(orv_notification_remove(s->key, s->event, seq), 1);
    return 0;
}

// The registry stores one general function type. A hook has to be cast back to Hook before it is
// called, as raise does, since calling through another type is undefined.
Orv_notify_fn fn(Hook h) {
    return reinterpret_cast<Orv_notify_fn>(h);
}

} // namespace

TEST(OrvNotification, ApplicationsAreRegisteredOnce) {
    int key = appKey("test_once_app");
    ASSERT_GE(key, 0);
    EXPECT_EQ(orv_notification_add_application("test_once_app"), -1);
    EXPECT_EQ(orv_notification_add_application(nullptr), -1);
    EXPECT_EQ(orv_notification_add_application("  \t"), -1);
    int seq = orv_notification_add(key, 0, fn(&record), nullptr, nullptr); // the first key still works
    EXPECT_GE(seq, 0);
    EXPECT_EQ(orv_notification_remove(key, 0, seq), 1);
    EXPECT_EQ(orv_notification_add(key, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(orv_notification_add(9999, 0, fn(&record), nullptr, nullptr), -1);
    EXPECT_EQ(orv_notification_add(key, -1, fn(&record), nullptr, nullptr), -1);
}

TEST(OrvNotification, HooksOfEveryApplicationInOrder) {
    // The layer's own application and the model-file ones share the registry.
    std::vector<int> keys = {appKey("test_ctofa_like"), appKey("test_ugc_ops_like"),
                             appKey("test_strongbox_like")};
    for (int key : keys) {
        int first = orv_notification_add(key, 4, fn(&record), nullptr, nullptr);
        int second = orv_notification_add(key, 4, fn(&record), nullptr, nullptr);
        int third = orv_notification_add(key, 4, fn(&record), nullptr, nullptr);
        std::vector<int> calls;
        // Each hook records its own sequence number, so the list equals the order of registration.
        EXPECT_EQ(raise(key, 4, calls), (std::vector<int>{first, second, third}));
        for (int s : {first, second, third})
            orv_notification_remove(key, 4, s);
    }
}

TEST(OrvNotification, HookAddedDuringIterationIsReached) {
    Scenario s{appKey("test_add_during"), 2};
    int a = orv_notification_add(s.key, s.event, fn(&addOnce), &s, nullptr);
    int b = orv_notification_add(s.key, s.event, fn(&record), nullptr, nullptr);
    std::vector<int> calls;
    raise(s.key, s.event, calls);
    // The first hook appends its addition behind b, so the same walk goes a, b, added. The number
    // is read from s only after the raise has filled it in.
    EXPECT_EQ(calls, (std::vector<int>{a, b, s.added}));
    for (int seq : {a, b, s.added})
        EXPECT_EQ(orv_notification_remove(s.key, s.event, seq), 1);
}

TEST(OrvNotification, HookRemovingItselfIsSafe) {
    Scenario s{appKey("test_remove_self"), 3};
    int a = orv_notification_add(s.key, s.event, fn(&record), nullptr, nullptr);
    // One remover stands in the middle and one at the end: the first shows that c is not skipped
    // when b goes, the second that the walk still ends properly.
    int b = orv_notification_add(s.key, s.event, fn(&removeSelf), &s, nullptr);
    int c = orv_notification_add(s.key, s.event, fn(&record), nullptr, nullptr);
    int d = orv_notification_add(s.key, s.event, fn(&removeSelf), &s, nullptr);
    std::vector<int> calls;
    raise(s.key, s.event, calls);
    EXPECT_EQ(calls, (std::vector<int>{a, b, c, d})); // nothing skipped, nothing twice
    calls.clear();
    raise(s.key, s.event, calls);
    EXPECT_EQ(calls, (std::vector<int>{a, c}));
    // The hook has already removed itself, so a second removal finds nothing and returns 0.
    EXPECT_EQ(orv_notification_remove(s.key, s.event, b), 0);
    for (int seq : {a, c})
        EXPECT_EQ(orv_notification_remove(s.key, s.event, seq), 1);
}

TEST(OrvNotification, EmptyEventsAndFreshPositions) {
    int key = appKey("test_empty");
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, 7, &pos);
    EXPECT_EQ(pos.index, -1);
    EXPECT_EQ(pos.seq, -1);
    // The three outputs start with values other than the expected ones, so the checks below prove
    // that a walk without hooks resets them.
    Orv_notify_fn f = fn(&record);
    int seq = 5;
    void* arg = &pos;
    EXPECT_EQ(orv_notifications_get_next(key, 7, &pos, &f, &seq, &arg), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(seq, -1);
    EXPECT_EQ(arg, nullptr);
    EXPECT_EQ(orv_notifications_get_next(key, 0, nullptr, &f, &seq, &arg), 0);

    // A hook on event 7 makes rows 0 to 7; the lower ones stay empty.
    int s7 = orv_notification_add(key, 7, fn(&record), &pos, nullptr);
    EXPECT_GE(s7, 0);
    // A position belongs to one walk, so it is initialized again before each change of event.
    orv_notifications_init_loop(key, 5, &pos);
    EXPECT_EQ(orv_notifications_get_next(key, 5, &pos, &f, &seq, &arg), 0);
    orv_notifications_init_loop(key, 7, &pos);
    EXPECT_EQ(orv_notifications_get_next(key, 7, &pos, &f, &seq, &arg), 1);
    EXPECT_EQ(seq, s7);
    EXPECT_EQ(arg, &pos);
    EXPECT_EQ(orv_notifications_get_next(key, 7, &pos, &f, &seq, &arg), 0);
    EXPECT_EQ(pos.index, -1); // the end makes the position fresh
    // The key is kept for the process, so a hook left here would make the empty walk at the top
    // fail in a repeated run.
    orv_notification_remove(key, 7, s7);
}
