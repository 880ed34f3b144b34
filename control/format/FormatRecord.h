#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/WaveFormatEx.h"

namespace kora486 {

/// A wave format record as codecs see it: the 18-byte header and its cbSize extra bytes.
///
/// A plain value; header.cbSize is kept equal to extra.size() by Parse and Make, and Bytes()
/// writes extra.size() whatever the field holds.
struct FormatRecord {
    WaveFormatEx header;
    std::vector<uint8_t> extra;

    /// A record from its header and extra bytes (cbSize follows the extra bytes).
    static FormatRecord Make(const WaveFormatEx& header, std::vector<uint8_t> extra = {});

    /// 16-bit-per-sample (or 8-bit) PCM with block align and byte rate worked out.
    static FormatRecord Pcm(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample);

    /// Reads a record from its little-endian bytes: 18 bytes and cbSize more. A PCM record may
    /// be 16 bytes long and its cbSize is ignored. False, with the record untouched, when the
    /// bytes are fewer than the record claims; nothing beyond the given bytes is read.
    static bool Parse(std::span<const uint8_t> bytes, FormatRecord& record);

    /// The record's bytes, 18 + extra.size() long.
    std::vector<uint8_t> Bytes() const;

    /// Bytes().size() without making them.
    size_t Size() const { return WaveFormatExSize + extra.size(); }

    /// True when channels, rate, block align and byte rate are all at least 1.
    bool HasBasicFields() const;

    /// True for a PCM record of 8 or 16 bits whose block align and byte rate follow from its
    /// channels and rate.
    bool IsPcm() const;

    /// IsPcm() with 16 bits per sample.
    bool IsPcm16() const { return IsPcm() && header.bitsPerSample == 16; }

    friend bool operator==(const FormatRecord&, const FormatRecord&) = default;
};

}  // namespace kora486
