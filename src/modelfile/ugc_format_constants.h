/// \file
/// Fixed values of the model-file format that every writer and reader of a file must share.
///
/// They are constants of the format, not secrets: a portion's scramble and its cipher keep casual
/// readers out of a file's bytes but give no confidentiality, since the key of every portion travels
/// inside the same file. Changing a value makes earlier files unreadable.
#pragma once

#include <cstdint>

/// The byte that plain portion data is exclusive-ored with when it is not enciphered.
constexpr unsigned char kUgcScrambleByte = 0xA7;
/// The odd multiplier of the random words of a portion key.
constexpr uint32_t kUgcKeyMultiplier = 0x9E3779B1u;
/// The key table's marker that a value-modification hook changed a value while writing.
constexpr int32_t kUgcStudMarker = 0x5354;
