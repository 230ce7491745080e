// The built-in record that the library uses for its own attributes and containers but does not
// export: "bool".
#pragma once

#include "vbase/export.h"

class xrtti;

VB_BEGIN_C
/// The record of "bool", made on the first call (not entered in the map).
xrtti* cipGetRtti_bool(void);
VB_END_C
