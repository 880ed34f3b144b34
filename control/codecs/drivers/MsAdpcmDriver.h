#pragma once

#include "codecs/drivers/AdpcmDriver.h"

namespace kora486 {

/// Microsoft ADPCM (tag 2) in the WAV block layout, to and from 16-bit PCM of the same rate and
/// channels. A block starts with each channel's predictor number (1 byte), delta, newer and older
/// sample (16 bits each), field by field over the channels; then 4-bit codes, high nibble first,
/// the channels in turn. The record's extra bytes carry the samples per block, the number of
/// predictors and their coefficient pairs; we write the seven standard pairs and read any.
class MsAdpcmDriver final : public AdpcmDriver {
public:
    static constexpr uint16_t Tag = 0x02;

    MsAdpcmDriver();

    std::string_view Name() const override { return "Microsoft ADPCM codec"; }

    /// A record with the given block align (at least 7 × channels) and the standard
    /// coefficients; samples per block and byte rate follow from it.
    static FormatRecord Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign);

private:
    FormatRecord MakeFormat(uint16_t channels, uint32_t samplesPerSec,
                            uint16_t blockAlign) const override;
    bool CheckLayout(const FormatRecord& format) const override;
    std::unique_ptr<CodecConverter> MakeDecoder(const FormatRecord& adpcm) const override;
    std::unique_ptr<CodecConverter> MakeEncoder(const FormatRecord& adpcm) const override;
};

}  // namespace kora486
