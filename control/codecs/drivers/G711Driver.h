#pragma once

#include "codecs/CodecDriver.h"

namespace kora486 {

/// CCITT G.711 A-law (tag 6) and µ-law (tag 7), one byte per sample, to and from 16-bit PCM of
/// the same rate and channels.
class G711Driver final : public CodecDriver {
public:
    std::string_view Name() const override { return "CCITT G.711 A-Law and u-Law codec"; }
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

    /// A G.711 record of the tag: 8 bits, one byte per sample.
    static FormatRecord Format(uint16_t tag, uint16_t channels, uint32_t samplesPerSec);
};

}  // namespace kora486
