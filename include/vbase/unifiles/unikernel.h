/// \file
/// The "kernel" location: in-process files (above all the kernel's client stream buffers) published
/// under generated paths "kernel://OWNER/SLOT/NAME", so that anything opening paths through the
/// uniform file layer reaches them.
///
/// OWNER is the registered file object's address in lower-case hexadecimal (a 64-bit value, up to
/// 16 digits), SLOT its index in the kernel table in decimal, NAME the registered name. A path is at
/// most 499 characters; the URL buffer of `RegisterUnibuf` needs room for 500 wide characters.
#pragma once

#include "vbase/export.h"
#include "vbase/unifiles/unilocation.h"

#include <wchar.h>

class unifile;

/// Longest kernel path, in characters (the terminator not counted).
constexpr int kUniKernelPathMax = 499;

VB_BEGIN_C
/// Publishes the file under the name: stores it in the first free slot of the kernel table and
/// copies its kernel path ("kernel://%lx/%u/%s") as wide text into url (500 wide characters of
/// room). False, with nothing stored, for a null file, a null url or a path longer than 499
/// characters. The same file may be registered several times, each time in its own slot.
VB_API bool RegisterUnibuf(unifile* file, const wchar_t* name, wchar_t* url);
/// Withdraws the entry the text names: the whole path as `RegisterUnibuf` gave it, or its rest after
/// "kernel:". The file itself is untouched; an unknown path changes nothing.
VB_API void UnregisterUnibuf(const wchar_t* url);
/// Makes the kernel location on the first call and registers it (once more on every call): its id.
VB_API int uni_register_kernel_location(void);
VB_END_C

/// The location driver of "kernel:". Opening a path rewinds the registered file and gives it back at
/// its former position when the opened file is closed.
class VB_API unikernellocation : public unilocation {
public:
    unikernellocation();
    ~unikernellocation() override;
    unifile* OpenFile(const char* rest, int mode) override;
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override;
};
