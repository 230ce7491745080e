// The notification registry: applications, their events and hooks, and iteration positions that
// survive changes of the list they walk.
#include "vbase/fileaccess/orv_notification.h"

#include "fileaccess/ofa_file.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// Applications sit in one process-wide list and are known by their index, the key; events are
// indexed by number within them, and each event keeps its own hooks. Adding or removing a hook
// raises the event's change counter. A walk begins with orv_notifications_init_loop and repeats
// orv_notifications_get_next until that returns 0; the caller's position holds the counter last
// seen, which tells whether its index still holds. Hooks are handed out, and calling them is left
// to the walker.
struct Hook {
    Orv_notify_fn function;
    void* first;
    void* second; // stored for the registrant; never handed out
    int seq;
};

struct Event {
    std::vector<Hook> hooks; // in the order of addition: ascending sequence numbers
    int changes = 0;
    // Grows with each addition and never goes back, so a removed hook's number is not given out
    // again.
    int nextSeq = 0;
};

struct Application {
    std::string name;
    std::vector<Event> events;
};

// Allocated once and never freed, so the registry outlives static objects that are destroyed at
// exit.
std::vector<Application>& applications() {
    static auto* apps = new std::vector<Application>;
    return *apps;
}

// Null for a key or event out of range, including an event above the highest one ever registered.
// The pointer holds only until either vector grows.
Event* eventOf(int key, int event) {
    auto& apps = applications();
    if (key < 0 || key >= int(apps.size()) || event < 0 || event >= int(apps[size_t(key)].events.size()))
        return nullptr;
    return &apps[size_t(key)].events[size_t(event)];
}

// An index of -1 makes the next orv_notifications_get_next start at the first hook.
void makeFresh(Orv_notify_pos* p) {
    p->changes = -1;
    p->index = -1;
    p->seq = -1;
}

} // namespace

extern "C" int orv_notification_add_application(const char* name) {
    if (!name || str_is_blank(name)) {
        dbg_info_message("orv_notification_add_application", "invalid app_name");
        return -1;
    }
    auto& apps = applications();
    for (const Application& a : apps) {
        if (a.name == name) {
            dbg_err_crash("orv_notification_add_application", "attempted to duplicate application name %s!",
                          name);
            return -1;
        }
    }
    apps.push_back(Application{name, {}});
    return int(apps.size()) - 1;
}

extern "C" int orv_notification_add(int key, int event, Orv_notify_fn function, void* first, void* second) {
    if (!function) {
        dbg_err_crash("orv_notification_add", "invalid NULL function");
        return -1;
    }
    auto& apps = applications();
    if (key < 0 || key >= int(apps.size())) {
        dbg_err_crash("orv_notification_add", "invalid application key %d", key);
        return -1;
    }
    if (event < 0) {
        dbg_err_crash("orv_notification_add", "invalid event number %d", event);
        return -1;
    }
    auto& events = apps[size_t(key)].events;
    // Events are made on demand: a first hook for event 5 creates events 0 to 5, the others empty.
    if (event >= int(events.size())) events.resize(size_t(event) + 1);
    Event& e = events[size_t(event)];
    e.changes += 1;
    int seq = e.nextSeq++;
    e.hooks.push_back(Hook{function, first, second, seq});
    return seq;
}

extern "C" int orv_notification_remove(int key, int event, int seq) {
    Event* e = eventOf(key, event);
    if (!e) return 0;
    for (size_t i = 0; i < e->hooks.size(); ++i) {
        if (e->hooks[i].seq != seq) continue;
        // Erasing keeps the remaining hooks in ascending order, which the binary search of a
        // running walk relies on.
        e->hooks.erase(e->hooks.begin() + long(i));
        e->changes += 1;
        return 1;
    }
    return 0;
}

extern "C" void orv_notifications_init_loop(int key, int event, Orv_notify_pos* position) {
    if (!position) {
        dbg_err_crash("orv_notifications_init_loop", "missing Orv_notify_pos");
        return;
    }
    position->key = key;
    position->event = event;
    makeFresh(position);
}

// The key and event come from the arguments; those stored in the position are not read.
extern "C" int orv_notifications_get_next(int key, int event, Orv_notify_pos* position,
                                          Orv_notify_fn* function, int* seq, void** first) {
    if (function) *function = nullptr;
    if (seq) *seq = -1;
    if (first) *first = nullptr;
    if (!position) {
        dbg_err_crash("orv_notifications_get_next", "missing Orv_notify_pos");
        return 0;
    }
    Event* e = eventOf(key, event);
    // The position stays untouched here, so a walk whose event was emptied can still pick up hooks
    // added later.
    if (!e || e->hooks.empty()) return 0;
    const int n = int(e->hooks.size());
    int next = 0;
    if (position->index >= 0) {
        if (e->changes == position->changes) {
            next = position->index + 1;
        } else {
            // The list changed: find the place of the hook handed out last.
            int low = 0, high = n - 1, middle = 0;
            bool smaller = false;
            while (low <= high) {
                middle = (low + high) / 2;
                int s = e->hooks[size_t(middle)].seq;
                if (s == position->seq) {
                    smaller = true; // found: continue after it
                    break;
                }
                smaller = s < position->seq;
                if (smaller)
                    low = middle + 1;
                else
                    high = middle - 1;
            }
            // With hooks 0, 2, 3 left after hook 1 was handed out and removed, the search ends at
            // middle 0 with smaller true, so next is 1: hook 2, neither skipped nor repeated.
            next = smaller ? middle + 1 : middle;
        }
    }
    if (next >= n) {
        // A further call after the end starts over from the first hook.
        makeFresh(position);
        return 0;
    }
    const Hook& h = e->hooks[size_t(next)];
    position->changes = e->changes;
    position->index = next;
    position->seq = h.seq;
    if (function) *function = h.function;
    if (seq) *seq = h.seq;
    if (first) *first = h.first;
    return 1;
}

// ---- the file-access layer's application ----------------------------------------------------------

int ofa_ctofa_key() {
    static std::once_flag once;
    static int key = -1;
    // Registered on first use, exactly once even when threads race; if the name is already taken,
    // the key stays -1.
    std::call_once(once, [] { key = orv_notification_add_application("ctofa"); });
    return key;
}

extern "C" int ofa_notify_register(int event, Orv_notify_fn function, void* first, void* second) {
    return orv_notification_add(ofa_ctofa_key(), event, function, first, second);
}
