#pragma once

#include <array>
#include <cstdint>

#include "codecs/drivers/GsmDriver.h"

namespace kora486 {

/// GSM 6.10 in the WAV49 layout to 16-bit mono PCM: each 65-byte block gives 320 samples. With
/// ConvertEnd a truncated last block is used up: when it holds the first of its two frames (33
/// bytes) that frame's 160 samples are given, else nothing. Made by GsmDriver::Open.
class GsmDecoder final : public GsmConverter {
public:
    explicit GsmDecoder(GsmState state);

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override;
    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override;
    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) override;
    void DecodeFrame(const uint8_t* frame, uint32_t bytes, uint8_t* pcm);

    std::array<uint8_t, GsmFirstFrameBytes> frame_{};
    std::array<int16_t, GsmSamplesPerBlock / 2> samples_{};
};

}  // namespace kora486
