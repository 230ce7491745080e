/// \file
/// The export macro of libvbase40: everything is hidden unless marked with VB_API.
#pragma once

#define VB_API __attribute__((visibility("default")))

/// printf-style format checking of a library function (format index, first argument index).
#define VB_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

#ifdef __cplusplus
#define VB_EXTERN_C extern "C"
#define VB_BEGIN_C extern "C" {
#define VB_END_C }
#else
#define VB_EXTERN_C
#define VB_BEGIN_C
#define VB_END_C
#endif
