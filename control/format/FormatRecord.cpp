/*
 * Builds, reads and writes wave format records: the 18-byte header followed by cbSize extra bytes.
 * Make is the one place that pairs a header with its extra bytes, and Pcm and Parse both go
 * through it, so cbSize always matches the extra byte count. Bytes encodes the header through
 * EncodeWaveFormat and appends the extra bytes. IsPcm checks that the derived fields agree with
 * channels and rate.
 */
#include "format/FormatRecord.h"

#include <algorithm>

#include "format/WaveFormatRecord.h"

namespace kora486 {

FormatRecord FormatRecord::Make(const WaveFormatEx& header, std::vector<uint8_t> extra) {
    FormatRecord record{header, std::move(extra)};
    // Overwritten from extra.size(), so a stray cbSize in a parsed PCM header becomes 0.
    record.header.cbSize = static_cast<uint16_t>(record.extra.size());
    return record;
}

FormatRecord FormatRecord::Pcm(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    WaveFormatEx header;
    header.formatTag = WaveFormatPcm;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    header.bitsPerSample = bitsPerSample;
    // Example: 2 channels at 16 bits gives blockAlign 4, and at 44100 Hz avgBytesPerSec 176400.
    header.blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    header.avgBytesPerSec = samplesPerSec * header.blockAlign;
    return Make(header);
}

bool FormatRecord::Parse(std::span<const uint8_t> bytes, FormatRecord& record) {
    // A PCM record may come as the 16-byte form without cbSize.
    if (bytes.size() < 16) {
        return false;
    }
    const WaveFormatEx header = DecodeWaveFormat(bytes);
    // PCM returns before the length check, so a 16-byte body parses; any extra bytes are dropped.
    if (header.formatTag == WaveFormatPcm) {
        record = Make(header);
        return true;
    }
    // Needs the 18 header bytes plus cbSize more, e.g. cbSize 2 needs 20; on failure the record
    // stays untouched.
    if (bytes.size() < WaveFormatExSize || bytes.size() - WaveFormatExSize < header.cbSize) {
        return false;
    }
    const auto extra = bytes.subspan(WaveFormatExSize, header.cbSize);
    record = Make(header, std::vector<uint8_t>(extra.begin(), extra.end()));
    return true;
}

std::vector<uint8_t> FormatRecord::Bytes() const {
    std::vector<uint8_t> bytes(Size());
    WaveFormatEx written = header;
    written.cbSize = static_cast<uint16_t>(extra.size());
    const auto fixed = EncodeWaveFormat(written);
    std::copy(fixed.begin(), fixed.end(), bytes.begin());
    // The extra bytes start at offset 18, right after the fixed header, filling the rest of the
    // Size() buffer.
    std::copy(extra.begin(), extra.end(), bytes.begin() + WaveFormatExSize);
    return bytes;
}

bool FormatRecord::HasBasicFields() const {
    return header.channels >= 1 && header.samplesPerSec >= 1 && header.blockAlign >= 1 &&
           header.avgBytesPerSec >= 1;
}

bool FormatRecord::IsPcm() const {
    // The product is widened to 64 bits so a wrapped 32-bit value cannot pass as a match.
    return header.formatTag == WaveFormatPcm && HasBasicFields() &&
           (header.bitsPerSample == 8 || header.bitsPerSample == 16) &&
           header.blockAlign == header.channels * (header.bitsPerSample / 8) &&
           header.avgBytesPerSec == uint64_t{header.samplesPerSec} * header.blockAlign;
}

}  // namespace kora486
