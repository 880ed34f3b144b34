#pragma once

#include <array>
#include <cstdint>

#include "codecs/drivers/GsmDriver.h"

namespace kora486 {

/// PCM to GSM 6.10 in the WAV49 layout: 320 samples of 16-bit mono PCM become one 65-byte block
/// (two 160-sample frames packed into 32.5 bytes each). With ConvertEnd a partial block is padded
/// with silence. Made by GsmDriver::Open.
class GsmEncoder final : public GsmConverter {
public:
    explicit GsmEncoder(GsmState state);

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override;
    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override;
    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) override;
    void EncodeBlock(const uint8_t* pcm, size_t bytes, uint8_t* block);

    std::array<int16_t, GsmSamplesPerBlock> samples_{};
};

}  // namespace kora486
