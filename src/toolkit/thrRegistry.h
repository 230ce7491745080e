/// \file
/// The process-wide list of constructed toolkit mutexes, under a lock of its own. A finishing thread
/// walks it to unlock what it still owns.
#pragma once

class thrMutex;

void thrRegistryAdd(thrMutex* m);
void thrRegistryRemove(thrMutex* m);
/// Calls fn for every registered mutex, under the list's lock.
void thrRegistryForEach(void (*fn)(thrMutex*, void*), void* context);
