#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "codecs/CodecDriver.h"

struct gsm_state;

namespace kora486 {

/// PCM to GSM 6.10 in the WAV49 layout: 320 samples of 16-bit mono PCM become one 65-byte block
/// (two 160-sample frames packed into 32.5 bytes each). Made by GsmDriver::Open.
class GsmEncoder final : public CodecConverter {
public:
    /// A fresh encoder; null when libgsm cannot make its state.
    static std::unique_ptr<GsmEncoder> Create();
    ~GsmEncoder() override;

    GsmEncoder(const GsmEncoder&) = delete;
    GsmEncoder& operator=(const GsmEncoder&) = delete;

    /// Encodes whole blocks of 640 PCM bytes; with ConvertEnd a partial block is padded with
    /// silence. ConvertStart on an encoder that has already encoded makes its state anew.
    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) override;
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const override;
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const override;

private:
    explicit GsmEncoder(gsm_state* state) : state_(state) {}
    void EncodeBlock(const uint8_t* pcm, size_t bytes, uint8_t* block);

    gsm_state* state_;
    bool used_ = false;
    std::array<int16_t, 320> samples_{};
};

}  // namespace kora486
