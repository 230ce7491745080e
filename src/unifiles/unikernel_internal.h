// What the uniform files tell the "kernel" location's table about their own end.
#pragma once

class unifile;

/// Withdraws every entry that holds the file and detaches the kernel files open on it (whose
/// operations then fail); run by `unibuf`'s destructor.
void uniKernel_ForgetFile(unifile* file);
