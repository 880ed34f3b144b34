#pragma once

#include "codecs/CodecDriver.h"

namespace kora486 {

/// IMA ADPCM (tag 0x11) in the WAV block layout, to and from 16-bit PCM of the same rate and
/// channels. A block holds, per channel, a 4-byte header (first sample, step index, 0) and then
/// 4-bit codes in 4-byte words, eight samples of one channel to a word, the channels' words in
/// turn. The record's two extra bytes give the samples per block.
class ImaAdpcmDriver final : public CodecDriver {
public:
    static constexpr uint16_t Tag = 0x11;

    std::string_view Name() const override { return "IMA ADPCM codec"; }
    std::span<const uint16_t> Tags() const override;
    std::string_view TagName(uint16_t tag) const override;
    CodecResult CheckFormat(const FormatRecord& format) const override;
    std::vector<FormatRecord> Formats(uint16_t tag) const override;
    uint32_t MaxFormatSize() const override;
    CodecResult Suggest(const FormatRecord& source, const SuggestRequest& request,
                        FormatRecord& suggestion) const override;
    CodecResult Query(const FormatRecord& source, const FormatRecord& destination) const override;
    CodecResult Open(const FormatRecord& source, const FormatRecord& destination,
                     std::unique_ptr<CodecConverter>& converter) const override;

    /// A record with the given block align, which must be a multiple of 4 × channels above
    /// 4 × channels; samples per block and byte rate follow from it.
    static FormatRecord Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign);

    /// The block align we offer for a rate: 256 bytes per channel up to 11025 Hz, doubling with
    /// the rate, so that a block lasts 23 to 85 ms.
    static uint16_t StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec);
};

}  // namespace kora486
