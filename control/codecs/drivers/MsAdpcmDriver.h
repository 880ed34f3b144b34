#pragma once

#include "codecs/CodecDriver.h"

namespace kora486 {

/// Microsoft ADPCM (tag 2) in the WAV block layout, to and from 16-bit PCM of the same rate and
/// channels. A block starts with each channel's predictor number (1 byte), delta, newer and older
/// sample (16 bits each), field by field over the channels; then 4-bit codes, high nibble first,
/// the channels in turn. The record's extra bytes carry the samples per block, the number of
/// predictors and their coefficient pairs; we write the seven standard pairs and read any.
class MsAdpcmDriver final : public CodecDriver {
public:
    static constexpr uint16_t Tag = 0x02;

    std::string_view Name() const override { return "Microsoft ADPCM codec"; }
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

    /// A record with the given block align (at least 7 × channels) and the standard
    /// coefficients; samples per block and byte rate follow from it.
    static FormatRecord Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign);

    /// The block align we offer for a rate: 256 bytes per channel up to 11025 Hz, doubling with
    /// the rate.
    static uint16_t StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec);
};

}  // namespace kora486
