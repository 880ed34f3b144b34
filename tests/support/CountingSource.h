#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/virtual/VirtualSources.h"
#include "support/WavBuilder.h"

namespace kora486::testing {

/// Captures a running count, one per 16-bit sample, so a gap or a repeated buffer shows in what
/// was recorded: sample k of the recording holds k modulo 2^16.
class CountingSource final : public InputSource {
public:
    void Fill(uint8_t* data, uint32_t bytes, const WaveFormatEx&) override {
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const auto value = static_cast<int16_t>(next_++);
            std::memcpy(data + i, &value, 2);
        }
    }

private:
    uint16_t next_ = 0;
};

/// Counting sound as little-endian bytes: `count` 16-bit samples, sample k holding first + k
/// (modulo 2^16), as the counting input captures them from sample `first` on.
inline std::vector<uint8_t> CountingSamples(size_t first, size_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * count);
    for (size_t i = first; i < first + count; ++i) {
        WavBuilder::Put16(bytes, static_cast<uint16_t>(i));
    }
    return bytes;
}

/// A 16-bit mono 8000 Hz WAV of `frames` counting samples (18-byte "fmt ", data at 46), with
/// `trailing` bytes after its data chunk.
inline std::vector<uint8_t> CountingMonoWav(size_t frames,
                                            const std::vector<uint8_t>& trailing = {}) {
    return WavBuilder()
        .Riff()
        .Chunk("fmt ", WavBuilder::Format(1, 1, 8000, 16))
        .Chunk("data", CountingSamples(0, frames))
        .Raw(trailing)
        .Bytes();
}

}  // namespace kora486::testing
