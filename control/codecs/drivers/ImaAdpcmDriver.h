#pragma once

#include "codecs/drivers/AdpcmDriver.h"

namespace kora486 {

/// IMA ADPCM (tag 0x11) in the WAV block layout, to and from 16-bit PCM of the same rate and
/// channels. A block holds, per channel, a 4-byte header (first sample, step index, 0) and then
/// 4-bit codes in 4-byte words, eight samples of one channel to a word, the channels' words in
/// turn. The record's two extra bytes give the samples per block.
class ImaAdpcmDriver final : public AdpcmDriver {
public:
    static constexpr uint16_t Tag = 0x11;

    ImaAdpcmDriver();

    std::string_view Name() const override { return "IMA ADPCM codec"; }

    /// A record with the given block align, which must be a multiple of 4 × channels above
    /// 4 × channels; samples per block and byte rate follow from it.
    static FormatRecord Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign);

private:
    FormatRecord MakeFormat(uint16_t channels, uint32_t samplesPerSec,
                            uint16_t blockAlign) const override;
    bool CheckLayout(const FormatRecord& format) const override;
    std::unique_ptr<CodecConverter> MakeDecoder(const FormatRecord& adpcm) const override;
    std::unique_ptr<CodecConverter> MakeEncoder(const FormatRecord& adpcm) const override;
};

}  // namespace kora486
