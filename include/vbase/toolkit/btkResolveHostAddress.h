/// \file
/// Host name resolution to a dotted IPv4 address.
#pragma once

#include "vbase/export.h"

class btkString;

/// A dotted IPv4 text comes back unchanged; otherwise the host's first IPv4 address as dotted text.
/// False when the name cannot be resolved.
VB_API bool btkResolveHostAddress(const char* host, btkString& result);
