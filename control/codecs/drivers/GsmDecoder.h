#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "codecs/CodecDriver.h"

struct gsm_state;

namespace kora486 {

/// GSM 6.10 in the WAV49 layout to 16-bit mono PCM: each 65-byte block gives 320 samples. Made
/// by GsmDriver::Open.
class GsmDecoder final : public CodecConverter {
public:
    /// A fresh decoder; null when libgsm cannot make its state.
    static std::unique_ptr<GsmDecoder> Create();
    ~GsmDecoder() override;

    GsmDecoder(const GsmDecoder&) = delete;
    GsmDecoder& operator=(const GsmDecoder&) = delete;

    /// Decodes whole blocks. With ConvertEnd a truncated last block is used up: when it holds the
    /// first of its two frames (33 bytes) that frame's 160 samples are given, else nothing.
    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) override;
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const override;
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const override;

private:
    explicit GsmDecoder(gsm_state* state) : state_(state) {}
    void DecodeFrame(const uint8_t* frame, uint8_t* pcm);

    gsm_state* state_;
    bool used_ = false;
    std::array<uint8_t, 33> frame_{};
    std::array<int16_t, 160> samples_{};
};

}  // namespace kora486
