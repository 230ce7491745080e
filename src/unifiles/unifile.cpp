// The open-file base of the uniform file layer and the in-process buffer file.
#include "vbase/unifiles/unifile.h"
#include "unifiles/unikernel_internal.h"
#include "vbase/unifiles/unibuf.h"
#include "vbase/unifiles/unikernel.h"
#include "vbase/unifiles/unilocation.h"

unifile::~unifile() {
    if (opened_) unifile::DoClose();
}

bool unifile::Peek(void* buffer, unsigned size, unsigned& count) {
    long saved = 0;
    if (!GetPos(saved)) return false;
    bool result = Read(buffer, size, count);
    if (!SetPos(saved)) return false;
    return result;
}

bool unifile::SetOff(int whence, long offset) {
    long base = 0;
    switch (whence) {
    case 0:
        return SetPos(offset);
    case 1:
        if (!GetPos(base)) return false;
        break;
    case 2:
        if (!SetPos(-1) || !GetPos(base)) return false;
        break;
    default:
        return false;
    }
    // A relative move that lands before the start is refused: it must not become the end marker
    // -1, and no driver has a position below 0.
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return false;
    return SetPos(target);
}

void unifile::DoClose() {
    opened_ = false;
}

void unifile::Close() {
    if (!opened_) return;
    DoClose();
    // Cleared here too, so a derived DoClose that forgets it is still run only once.
    opened_ = false;
}

void unifile::SetOpened(const char* name, int mode) {
    opened_ = true;
    mode_ = mode;
    name_ = name ? name : "";
}

unifile* unifile::OpenNew(const char* path, int mode) {
    btkString rest;
    unilocation* location = unilocation::GetLocation(path, rest);
    return location ? location->OpenFile(rest, mode) : nullptr;
}

uniFileWrapper::~uniFileWrapper() {
    if (IsOpened()) uniFileWrapper::DoClose();
}

bool uniFileWrapper::Read(void* buffer, unsigned size, unsigned& count) {
    return wrapped_ && wrapped_->Read(buffer, size, count);
}

bool uniFileWrapper::Peek(void* buffer, unsigned size, unsigned& count) {
    return wrapped_ && wrapped_->Peek(buffer, size, count);
}

bool uniFileWrapper::Write(const void* buffer, unsigned size) {
    return wrapped_ && wrapped_->Write(buffer, size);
}

bool uniFileWrapper::GetPos(long& position) {
    return wrapped_ && wrapped_->GetPos(position);
}

bool uniFileWrapper::SetPos(long position) {
    return wrapped_ && wrapped_->SetPos(position);
}

bool uniFileWrapper::SetOff(int whence, long offset) {
    return wrapped_ && wrapped_->SetOff(whence, offset);
}

void uniFileWrapper::DoClose() {
    // Detached first, so the wrapped file's destruction never finds it here.
    std::unique_ptr<unifile> wrapped = std::move(wrapped_);
    SetClosed();
}

void uniFileWrapper::SetOpened(unifile* wrapped, const char* name, int mode) {
    if (wrapped_.get() != wrapped) wrapped_.reset(wrapped);
    unifile::SetOpened(name, mode);
}

unibuf::unibuf() {
    SetOpened("fakename", kUniModeRead | kUniModeWrite);
}

unibuf::~unibuf() {
    Close();
    // A published buffer must not be reached through the kernel location once it is gone.
    uniKernel_ForgetFile(this);
}

void unibuf::DoClose() {
    SetClosed();
}
