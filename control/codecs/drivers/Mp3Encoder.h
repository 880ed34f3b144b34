#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/CodecDriver.h"

struct lame_global_struct;

namespace kora486 {

/// 16-bit PCM to MPEG Layer III frames through LAME: constant bit rate, joint stereo for two
/// channels, no Xing or LAME tag frame and no ID3 tags, so the output is bare frames that can
/// stand in a WAV data chunk or a bare stream. Made by Mp3Driver::Open.
///
/// LAME delays the sound by its encoder delay (576 samples) and, when the stream ends, pads it
/// to whole frames plus one; decoders add their own delay (529 samples for mpg123).
class Mp3Encoder final : public CodecConverter {
public:
    /// An encoder; null when LAME refuses the combination or lacks memory.
    static std::unique_ptr<Mp3Encoder> Create(uint32_t samplesPerSec, uint16_t channels,
                                              uint32_t kbitPerSec);
    ~Mp3Encoder() override;

    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    /// Encodes whole sample frames. Frames LAME gives that do not fit into destination come out
    /// on the next calls, before any new source is used. ConvertEnd encodes what LAME still
    /// holds (padded with silence) once all source is used; source given after that starts a
    /// new run of frames in the same stream. ConvertStart on an encoder that has already encoded
    /// makes LAME anew.
    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) override;
    /// LAME's bound: 1.25 bytes a sample and 7200 bytes for what it holds.
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const override;
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const override;

private:
    Mp3Encoder(lame_global_struct* lame, uint32_t samplesPerSec, uint16_t channels,
               uint32_t kbitPerSec);
    static lame_global_struct* MakeLame(uint32_t samplesPerSec, uint16_t channels,
                                        uint32_t kbitPerSec);
    size_t Drain(std::span<uint8_t> destination);

    lame_global_struct* lame_;
    uint32_t samplesPerSec_;
    uint16_t channels_;
    uint32_t kbitPerSec_;
    bool used_ = false;             // samples have gone in since the encoder was made
    bool holding_ = false;          // samples have gone in since the last flush
    std::vector<int16_t> samples_;  // one chunk of interleaved samples, aligned for LAME
    std::vector<uint8_t> pending_;  // frames LAME gave that the caller has not taken yet
    size_t pendingBegin_ = 0;
    size_t pendingEnd_ = 0;
};

}  // namespace kora486
