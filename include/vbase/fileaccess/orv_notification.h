/// \file
/// The notification registry: code outside a module hooks into the module's operations. A module
/// registers an application name once and gets a key; hooks are added under (key, event number)
/// and the module calls them where it raises the event, in the order they were added.
///
/// Iteration is robust against hooks added or removed while it runs: a position remembers the
/// sequence number of the hook it handed out last and finds its place again when the event's list
/// changed, so that a hook added during an iteration is reached in it (after the current one) and
/// none is skipped or repeated when a hook is removed, itself included.
///
/// The file-access layer registers "ctofa" (events 1 current directory, 3 uniform directory cache
/// switch, 4 and 5 around a record open, 6 and 7 around a directory open); the model-file code
/// registers "ugc_ops" and "strongbox". The registry is process-wide and unlocked: register at
/// start-up, and use it from one thread at a time.
#pragma once

#include "vbase/export.h"

/// A hook as stored; the raiser casts it to the event's own signature, whose first two arguments are
/// the hook's sequence number and its first argument.
typedef void (*Orv_notify_fn)(void);

/// An iteration position.
typedef struct Orv_notify_pos {
    int key;
    int event;
    int changes; ///< change count of the event's list at the last step; -1 when fresh
    int index;   ///< index of the hook handed out last; -1 when fresh
    int seq;     ///< its sequence number; -1 when fresh
} Orv_notify_pos;

VB_BEGIN_C

/// Registers an application name: its key, or -1 for a null, blank or already registered name.
VB_API int orv_notification_add_application(const char* name);
/// Adds a hook for an event of an application: its sequence number, or -1 for a null function, an
/// unknown key or a negative event.
VB_API int orv_notification_add(int key, int event, Orv_notify_fn function, void* first, void* second);
/// Removes the hook with the sequence number: 1, or 0 when there is none.
VB_API int orv_notification_remove(int key, int event, int seq);
/// Makes the position fresh.
VB_API void orv_notifications_init_loop(int key, int event, Orv_notify_pos* position);
/// Hands out the next hook: 1 with its function, sequence number and first argument; 0 at the end
/// (outputs null, -1 and null).
VB_API int orv_notifications_get_next(int key, int event, Orv_notify_pos* position, Orv_notify_fn* function,
                                      int* seq, void** first);

/// Adds a hook for an event of the file-access layer's application "ctofa" (registered on first
/// use): its sequence number, or -1.
VB_API int ofa_notify_register(int event, Orv_notify_fn function, void* first, void* second);

VB_END_C
