#include "codecs/drivers/G711Driver.h"

#include <algorithm>
#include <array>

#include "codecs/BlockConverter.h"
#include "format/G711.h"
#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr std::array<uint16_t, 2> G711Tags = {WaveFormatALaw, WaveFormatMuLaw};

bool IsG711(uint16_t tag) {
    return tag == WaveFormatALaw || tag == WaveFormatMuLaw;
}

// Samples pass through a small scratch block so that the buffer codecs, which take host-order
// samples, see the little-endian bytes as numbers.
constexpr size_t ScratchSamples = 1024;

// One frame is one block.
class G711Encoder final : public BlockConverter {
public:
    G711Encoder(uint16_t tag, uint16_t channels)
        : BlockConverter(2u * channels, channels),
          encode_(tag == WaveFormatALaw ? EncodeALaw : EncodeMuLaw),
          channels_(channels) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        size_t samples = size_t{count} * channels_;
        while (samples > 0) {
            const size_t chunk = std::min(samples, ScratchSamples);
            for (size_t i = 0; i < chunk; ++i) {
                scratch_[i] = static_cast<int16_t>(ReadLe16(source + 2 * i));
            }
            encode_(scratch_.data(), destination, chunk);
            source += 2 * chunk;
            destination += chunk;
            samples -= chunk;
        }
    }

    void (*encode_)(const int16_t*, uint8_t*, size_t);
    uint16_t channels_;
    std::array<int16_t, ScratchSamples> scratch_{};
};

class G711Decoder final : public BlockConverter {
public:
    G711Decoder(uint16_t tag, uint16_t channels)
        : BlockConverter(channels, 2u * channels),
          decode_(tag == WaveFormatALaw ? DecodeALaw : DecodeMuLaw),
          channels_(channels) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        size_t samples = size_t{count} * channels_;
        while (samples > 0) {
            const size_t chunk = std::min(samples, ScratchSamples);
            decode_(source, scratch_.data(), chunk);
            for (size_t i = 0; i < chunk; ++i) {
                WriteLe16(destination + 2 * i, static_cast<uint16_t>(scratch_[i]));
            }
            source += chunk;
            destination += 2 * chunk;
            samples -= chunk;
        }
    }

    void (*decode_)(const uint8_t*, int16_t*, size_t);
    uint16_t channels_;
    std::array<int16_t, ScratchSamples> scratch_{};
};

// The PCM side must match the G.711 side in rate and channels.
bool Matches(const FormatRecord& g711, const FormatRecord& pcm) {
    return pcm.IsPcm16() && pcm.header.channels == g711.header.channels &&
           pcm.header.samplesPerSec == g711.header.samplesPerSec;
}

}  // namespace

FormatRecord G711Driver::Format(uint16_t tag, uint16_t channels, uint32_t samplesPerSec) {
    WaveFormatEx header;
    header.formatTag = tag;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    header.avgBytesPerSec = samplesPerSec * channels;
    header.blockAlign = channels;
    header.bitsPerSample = 8;
    return FormatRecord::Make(header);
}

std::span<const uint16_t> G711Driver::Tags() const {
    return G711Tags;
}

std::string_view G711Driver::TagName(uint16_t tag) const {
    switch (tag) {
        case WaveFormatALaw:
            return "CCITT A-Law";
        case WaveFormatMuLaw:
            return "CCITT u-Law";
        default:
            return "";
    }
}

CodecResult G711Driver::CheckFormat(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    const bool valid = IsG711(header.formatTag) && format.HasBasicFields() &&
                       header.bitsPerSample == 8 && header.blockAlign == header.channels &&
                       header.avgBytesPerSec == uint64_t{header.samplesPerSec} * header.channels;
    return valid ? CodecResult::Ok : CodecResult::BadFormat;
}

std::vector<FormatRecord> G711Driver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (!IsG711(tag)) {
        return formats;
    }
    for (auto rate = SampleRateList.rbegin(); rate != SampleRateList.rend(); ++rate) {
        for (const uint16_t channels : {1, 2}) {
            formats.push_back(Format(tag, channels, static_cast<uint32_t>(*rate)));
        }
    }
    return formats;
}

uint32_t G711Driver::MaxFormatSize() const {
    return WaveFormatExSize;
}

CodecResult G711Driver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                                FormatRecord& suggestion) const {
    const WaveFormatEx& from = source.header;
    const bool keepsShape =
        (request.channels == 0 || request.channels == from.channels) &&
        (request.samplesPerSec == 0 || request.samplesPerSec == from.samplesPerSec);
    if (!keepsShape) {
        return CodecResult::NotPossible;
    }
    if (CheckFormat(source) == CodecResult::Ok) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    if (source.IsPcm16() && IsG711(request.formatTag) &&
        (request.bitsPerSample == 0 || request.bitsPerSample == 8)) {
        suggestion = Format(request.formatTag, from.channels, from.samplesPerSec);
        return CodecResult::Ok;
    }
    return CodecResult::NotPossible;
}

CodecResult G711Driver::Query(const FormatRecord& source, const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination, Matches);
}

CodecResult G711Driver::Open(const FormatRecord& source, const FormatRecord& destination,
                             std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    if (IsG711(source.header.formatTag)) {
        converter = std::make_unique<G711Decoder>(source.header.formatTag, source.header.channels);
    } else {
        converter = std::make_unique<G711Encoder>(destination.header.formatTag,
                                                  destination.header.channels);
    }
    return CodecResult::Ok;
}

}  // namespace kora486
