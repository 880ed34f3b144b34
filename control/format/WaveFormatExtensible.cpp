#include "format/WaveFormatExtensible.h"

#include <algorithm>
#include <array>

#include "format/WaveFormatRecord.h"

namespace kora486 {

namespace {

// Offsets of the extension inside the body.
constexpr size_t ValidBitsAt = 18;
constexpr size_t SubFormatAt = 24;

// The sub-format GUID after its first four bytes (the tag, little-endian): the base that every
// format known by a tag shares.
constexpr std::array<uint8_t, 12> TagGuidTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

std::optional<WaveFormatEx> PlainFormatOfExtensible(std::span<const uint8_t> body) {
    const WaveFormatEx format = DecodeWaveFormat(body);
    if (format.formatTag != WaveFormatExtensible || body.size() < WaveFormatExSize ||
        format.cbSize < ExtensibleExtraBytes || body.size() < WaveFormatExSize + format.cbSize) {
        return std::nullopt;
    }
    const uint32_t tag = ReadLe32(body.data() + SubFormatAt);
    if (!std::equal(TagGuidTail.begin(), TagGuidTail.end(), body.begin() + SubFormatAt + 4) ||
        (tag != WaveFormatPcm && tag != WaveFormatALaw && tag != WaveFormatMuLaw)) {
        return std::nullopt;
    }
    if (ReadLe16(body.data() + ValidBitsAt) > format.bitsPerSample) {
        return std::nullopt;
    }
    WaveFormatEx plain = format;
    plain.formatTag = static_cast<uint16_t>(tag);
    plain.cbSize = 0;
    return plain;
}

}  // namespace kora486
