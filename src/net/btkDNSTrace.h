// The DNS statistics log: one line per send, to <pid>.log in the directory named by PRINT_DNS_STATS
// and to standard output.
#pragma once

#include "vbase/toolkit/btkString.h"

/// True when the log is on (the variable is read on the first call only).
bool btkDNSTraceOn();
/// Writes the line to the log and to standard output (nothing when the log is off).
void btkDNSTraceLine(const btkString& line);
