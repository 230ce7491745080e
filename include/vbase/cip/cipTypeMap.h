/// \file
/// The process-wide type map and the built-in records.
///
/// Every record is entered by its full name in one map ordered by the bytes of the names; a later
/// record of an equal name takes the earlier one's place. The map and the built-in records are made
/// on first request and never freed.
#pragma once

#include "vbase/export.h"

class xrtti;

VB_BEGIN_C

/// Enters the record under its name (replacing an entry of an equal name).
VB_API void cipRttiAddToMap(xrtti* record);
/// The record entered under the name, or null ("" and null give null).
VB_API xrtti* cipRttiGetFromMap(const char* name);

/// The built-in records, made on the first call (the getters do not enter them in the map).
VB_API xrtti* cipGetRtti_int(void);
VB_API xrtti* cipGetRtti_real(void);
VB_API xrtti* cipGetRtti_string(void);
VB_API xrtti* cipGetRtti_any(void);

VB_END_C
