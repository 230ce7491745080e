// The string buffers' lock, shared by the string sources.
#pragma once

class thrMutex;

/// The lock of every `btkStrBuf` count change and cached-form making (made on first use and at load,
/// never freed).
thrMutex* btkStrBufLock();
