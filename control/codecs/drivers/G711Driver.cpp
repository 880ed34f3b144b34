/*
 * Converts between 8-bit A-law or μ-law codes and 16-bit little-endian PCM of the same channels
 * and rate, using the buffer codecs from G711.h. To BlockConverter each frame is one block: the
 * encoder takes 2×channels bytes a block and gives channels bytes, the decoder the reverse.
 * Samples pass through a scratch array at most 1024 at a time. The driver offers, checks and
 * suggests records of 8 bits with blockAlign equal to channels. Open picks the decoder when the
 * source is G.711 and the encoder otherwise.
 */
#include "codecs/drivers/G711Driver.h"

#include <algorithm>
#include <array>

#include "codecs/BlockConverter.h"
#include "format/G711.h"
#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

// This order is the order Tags() reports, A-law first.
constexpr std::array<uint16_t, 2> G711Tags = {WaveFormatALaw, WaveFormatMuLaw};

bool IsG711(uint16_t tag) {
    return tag == WaveFormatALaw || tag == WaveFormatMuLaw;
}

// Samples pass through a small scratch block so that the buffer codecs, which take host-order
// samples, see the little-endian bytes as numbers.
constexpr size_t ScratchSamples = 1024;

// Calls step(done, count) for the samples in pieces that fit the scratch block.
template <class Step>
void InScratchPieces(size_t samples, Step step) {
    // Only the last piece can be shorter; for example, 2500 samples run as 1024, 1024 and 452.
    for (size_t done = 0; done < samples; done += ScratchSamples) {
        step(done, std::min(samples - done, ScratchSamples));
    }
}

// One frame is one block.
class G711Encoder final : public BlockConverter {
public:
    // One frame in, one frame out: 2 PCM bytes per channel become one code byte per channel.
    G711Encoder(uint16_t tag, uint16_t channels)
        : BlockConverter(2u * channels, channels),
          encode_(tag == WaveFormatALaw ? EncodeALaw : EncodeMuLaw),
          channels_(channels) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        // count frames hold count×channels samples. done counts samples, so it is also the
        // destination offset, since each code is one byte, while the source offset is twice that.
        InScratchPieces(size_t{count} * channels_, [&](size_t done, size_t samples) {
            for (size_t i = 0; i < samples; ++i) {
                // ReadLe16 gives the unsigned bit pattern, and the cast reads it as the signed
                // sample.
                scratch_[i] = static_cast<int16_t>(ReadLe16(source + 2 * (done + i)));
            }
            encode_(scratch_.data(), destination + done, samples);
        });
    }

    void (*encode_)(const int16_t*, uint8_t*, size_t);
    uint16_t channels_;
    std::array<int16_t, ScratchSamples> scratch_{};
};

class G711Decoder final : public BlockConverter {
public:
    // The encoder's block turned round: channels code bytes in, 2×channels PCM bytes out.
    G711Decoder(uint16_t tag, uint16_t channels)
        : BlockConverter(channels, 2u * channels),
          decode_(tag == WaveFormatALaw ? DecodeALaw : DecodeMuLaw),
          channels_(channels) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        InScratchPieces(size_t{count} * channels_, [&](size_t done, size_t samples) {
            decode_(source + done, scratch_.data(), samples);
            for (size_t i = 0; i < samples; ++i) {
                // Each sample is written back as two little-endian bytes at twice its index.
                WriteLe16(destination + 2 * (done + i), static_cast<uint16_t>(scratch_[i]));
            }
        });
    }

    void (*decode_)(const uint8_t*, int16_t*, size_t);
    uint16_t channels_;
    std::array<int16_t, ScratchSamples> scratch_{};
};

}  // namespace

FormatRecord G711Driver::Format(uint16_t tag, uint16_t channels, uint32_t samplesPerSec) {
    WaveFormatEx header;
    header.formatTag = tag;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    // Each sample is one byte, so the byte rate is rate × channels; for example, 8000 Hz stereo
    // gives 16000 bytes a second and blockAlign 2.
    header.avgBytesPerSec = samplesPerSec * channels;
    header.blockAlign = channels;
    header.bitsPerSample = 8;
    // No extra bytes are written, which matches MaxFormatSize answering just the header's size.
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
    // Rates run from the list's last entry back to its first, mono before stereo at each.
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
    if (!KeepsChannelsAndRate(source, request)) {
        return CodecResult::NotPossible;
    }
    if (CheckFormat(source) == CodecResult::Ok) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    // PCM becomes G.711 only when the request presets one of the two G.711 tags, with bits per
    // sample free or 8; the channels and rate come from the source.
    if (source.IsPcm16() && IsG711(request.formatTag) &&
        (request.bitsPerSample == 0 || request.bitsPerSample == 8)) {
        suggestion = Format(request.formatTag, source.header.channels, source.header.samplesPerSec);
        return CodecResult::Ok;
    }
    return CodecResult::NotPossible;
}

CodecResult G711Driver::Query(const FormatRecord& source, const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination);
}

CodecResult G711Driver::Open(const FormatRecord& source, const FormatRecord& destination,
                             std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    // The source's tag chooses the direction, and the converter takes its tag and channels from
    // the G.711 side.
    if (IsG711(source.header.formatTag)) {
        converter = std::make_unique<G711Decoder>(source.header.formatTag, source.header.channels);
    } else {
        converter = std::make_unique<G711Encoder>(destination.header.formatTag,
                                                  destination.header.channels);
    }
    return CodecResult::Ok;
}

}  // namespace kora486
