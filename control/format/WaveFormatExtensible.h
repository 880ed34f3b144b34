#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "format/WaveFormatEx.h"

namespace kora486 {

/// The tag of the extensible wave format record: the 18 bytes, then at least 22 more (the valid
/// bits per sample, the speaker mask and a GUID that names the format of the samples).
inline constexpr uint16_t WaveFormatExtensible = 0xFFFE;
inline constexpr uint16_t ExtensibleExtraBytes = 22;

/// The plain record an extensible "fmt " body stands for when it wraps PCM, A-law or µ-law (the
/// sub-format GUID {tag-0000-0010-8000-00AA00389B71} with tag 1, 6 or 7): the body's channels,
/// rate, byte rate, block align and bits per sample, under the sub-format's tag, with cbSize 0.
/// The speaker mask is not kept: the channels are played in the order the file holds them.
///
/// Nothing for any other sub-format, for a body shorter than the 18 + cbSize bytes it claims or
/// with fewer than 22 extra bytes, and for more valid bits than the samples hold (0 valid bits
/// means all of them).
std::optional<WaveFormatEx> PlainFormatOfExtensible(std::span<const uint8_t> body);

}  // namespace kora486
