/// \file
/// An in-process buffer file of the uniform file layer: base of the kernel's client stream buffer.
#pragma once

#include "vbase/unifiles/unifile.h"

/// A file that is open from construction ("fakename", mode 3); the derived buffer supplies
/// `Read`, `Write`, `GetPos` and `SetPos`.
class VB_API unibuf : public unifile {
public:
    unibuf();
    /// Closes the file (`Close`, with this class's `DoClose`) before the base is destroyed.
    ~unibuf() override;
    void DoClose() override;
};
