/// \file
/// Console printers, diagnostic reports, debug levels and the host description of the toolkit.
///
/// Every console message of the toolkit goes through `dbg_printf` (standard output) or
/// `dbg_fprintf` (standard error), which flush after each text. The reports (`dbg_err_crash`,
/// `dbg_order_debug`, `dbg_info_message`, `fatal_error_log`) stay silent unless the host has turned
/// on their settings; their formats are expanded with `orv_sprintf`.
#pragma once

#include "vbase/export.h"

#include <stdio.h>

/// Size of each text of `machine_info`, terminator included.
#define DBG_MACHINE_TEXT 260

/// A description of the host, filled once by the first `dbg_machine_info`.
typedef struct machine_info {
    char os_name[DBG_MACHINE_TEXT];    ///< operating system, e.g. "Linux"
    char os_version[DBG_MACHINE_TEXT]; ///< "major.minor" of the release
    char os_build[DBG_MACHINE_TEXT];   ///< the release's third number (low 16 bits)
    char reserved[DBG_MACHINE_TEXT];   ///< always empty
    char processor[DBG_MACHINE_TEXT];  ///< " identifier  vendor  N MHz", or "Unknown"
} machine_info;

VB_BEGIN_C

/// Prints to standard output and flushes; returns the number of characters printed (-1 when the
/// redirect file cannot be opened).
VB_API int dbg_printf(const char* format, ...) VB_PRINTF(1, 2);
/// Prints to the stream and flushes; standard error is treated like dbg_printf's standard output.
VB_API int dbg_fprintf(FILE* stream, const char* format, ...) VB_PRINTF(2, 3);
/// Prints "%s:  %s\n" with the two texts through dbg_printf.
VB_API void dbg_print_pair(const char* first, const char* second);

/// The serious-error report: 0 (and silent) while ORDER_DEBUG is off or a report is in progress.
VB_API int dbg_err_crash(const char* function, const char* format, ...) VB_PRINTF(2, 3);
/// The ORDER_DEBUG trace: 0 while ORDER_DEBUG is off, else 1.
VB_API int dbg_order_debug(const char* function, const char* format, ...) VB_PRINTF(2, 3);
/// The information trace: 0 while no debug level is set, else 1.
VB_API int dbg_info_message(const char* function, const char* format, ...) VB_PRINTF(2, 3);

/// The current debug level (0 = none).
VB_API int dbg_get_level(void);
/// 1 when the level is the current level or one of the further active levels, else 0.
VB_API int dbg_level_active(int level);
/// 1 when no debug level is set.
VB_API int dbg_is_off(void);
/// 1 when the current level is one of the test modes 9029, 9129, 9229, 9329.
VB_API int dbg_is_test_mode(void);

/// The fatal-error log: writes the report when the host has turned the log on; otherwise it only
/// takes and releases its lock.
VB_API void fatal_error_log(const char* function, const char* format, ...) VB_PRINTF(2, 3);

/// The host description, filled on the first call.
VB_API machine_info* dbg_machine_info(void);

VB_END_C
