// PROVISIONAL: the memory manager's lock switch, until the memory manager is in.
extern "C" void memmgr_lock_switch(int) {}
