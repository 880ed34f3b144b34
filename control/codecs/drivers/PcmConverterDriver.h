#pragma once

#include "codecs/CodecDriver.h"

namespace kora486 {

/// PCM to PCM at one rate: 8 and 16 bits either way, mono to stereo (both channels the same) and
/// stereo to mono (the mean of the two), or a plain copy.
class PcmConverterDriver final : public CodecDriver {
public:
    std::string_view Name() const override { return "PCM converter"; }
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
};

}  // namespace kora486
