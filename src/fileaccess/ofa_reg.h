// Registry values of the file-access layer: DWORD and text values under the current user's key and
// the classes root, read and written through the platform layer's settings store.
#pragma once

#include <cstdint>

/// Roots of the settings store.
enum { OFA_REG_CURRENT_USER = 0, OFA_REG_CLASSES_ROOT = 1 };

/// 1 when the key can be read and the value is a DWORD (stored in *out when given), else 0.
int reg_get_dword(int root, const char* key, const char* value, uint32_t* out);
/// 1 when the key could be opened or created and the DWORD written, else 0.
int reg_set_dword(int root, const char* key, const char* value, uint32_t number);
/// 1 when a non-empty text value fitting the buffer was read; the buffer is emptied first and on
/// every failure.
int reg_get_string(int root, const char* key, const char* value, int size, char* buffer);
/// 1 when the key could be opened or created and the text (size bytes, terminator included) written.
int reg_set_string(int root, const char* key, const char* value, int size, const char* text);
/// 1 when the key exists.
int reg_key_exists(int root, const char* key);
