/*
 * Provides a driver that converts PCM to PCM, built from a per-sample reader and writer and a
 * frame-by-frame converter. Suggest and Query accept only pairs at one rate whose channel counts
 * are equal or add up to 3. Open calls Query before it builds the converter. Each sample is read
 * as 16 bits, then copied, duplicated into two channels, or averaged from a stereo pair, and
 * written at the destination width.
 */
#include "codecs/drivers/PcmConverterDriver.h"

#include <algorithm>
#include <array>

#include "codecs/BlockConverter.h"
#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr std::array<uint16_t, 1> PcmTags = {WaveFormatPcm};

// Reads one sample of either width as 16 bits; 8-bit PCM is unsigned around 128.
int32_t ReadSample(const uint8_t* bytes, bool wide) {
    // An 8-bit byte of 0 reads as -32768 and 255 as 32512; 16-bit samples are sign-extended from
    // their little-endian bytes.
    return wide ? static_cast<int16_t>(ReadLe16(bytes)) : (int32_t{bytes[0]} - 128) * 256;
}

// Narrowing to 8 bits: 32767 gives 32895 >> 8 = 128, clamped to 127 and stored as 255; -32768
// gives -128, stored as 0; 100 gives 0, stored as 128.
void WriteSample(uint8_t* bytes, int32_t sample, bool wide) {
    if (wide) {
        WriteLe16(bytes, static_cast<uint16_t>(sample));
    } else {
        // Rounded, not truncated: truncation would shift every sample down by half a step.
        bytes[0] = static_cast<uint8_t>(std::min((sample + 128) >> 8, 127) + 128);
    }
}

// One frame is one block.
class PcmConverter final : public BlockConverter {
public:
    // Width depends only on bitsPerSample: any value other than 16 is handled as 8-bit.
    PcmConverter(const WaveFormatEx& from, const WaveFormatEx& to)
        : BlockConverter(from.blockAlign, to.blockAlign),
          fromChannels_(from.channels),
          toChannels_(to.channels),
          fromWide_(from.bitsPerSample == 16),
          toWide_(to.bitsPerSample == 16) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        const int fromBytes = fromWide_ ? 2 : 1;
        const int toBytes = toWide_ ? 2 : 1;
        for (uint32_t frame = 0; frame < count; ++frame) {
            if (fromChannels_ == toChannels_) {
                for (int channel = 0; channel < toChannels_; ++channel) {
                    WriteSample(destination, ReadSample(source, fromWide_), toWide_);
                    source += fromBytes;
                    destination += toBytes;
                }
            } else if (fromChannels_ == 1) {
                const int32_t sample = ReadSample(source, fromWide_);
                source += fromBytes;
                WriteSample(destination, sample, toWide_);
                WriteSample(destination + toBytes, sample, toWide_);
                destination += 2 * toBytes;
            } else {
                // Reached for stereo to mono, since Open builds converters only for pairs Query
                // accepts. For example, left 1000 and right -3 give 997 >> 1 = 498.
                const int32_t left = ReadSample(source, fromWide_);
                const int32_t right = ReadSample(source + fromBytes, fromWide_);
                source += 2 * fromBytes;
                // Floor division keeps the mean of two samples in range.
                WriteSample(destination, (left + right) >> 1, toWide_);
                destination += toBytes;
            }
        }
    }

    int fromChannels_;
    int toChannels_;
    bool fromWide_;
    bool toWide_;
};

}  // namespace

std::span<const uint16_t> PcmConverterDriver::Tags() const {
    return PcmTags;
}

std::string_view PcmConverterDriver::TagName(uint16_t tag) const {
    return tag == WaveFormatPcm ? "PCM" : "";
}

CodecResult PcmConverterDriver::CheckFormat(const FormatRecord& format) const {
    return format.IsPcm() ? CodecResult::Ok : CodecResult::BadFormat;
}

std::vector<FormatRecord> PcmConverterDriver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (tag != WaveFormatPcm) {
        return formats;
    }
    // Yields four records per rate (8 then 16 bits, each mono then stereo), taking SampleRateList
    // from its last entry to its first.
    for (auto rate = SampleRateList.rbegin(); rate != SampleRateList.rend(); ++rate) {
        for (const uint16_t bits : {8, 16}) {
            for (const uint16_t channels : {1, 2}) {
                formats.push_back(FormatRecord::Pcm(channels, static_cast<uint32_t>(*rate), bits));
            }
        }
    }
    return formats;
}

uint32_t PcmConverterDriver::MaxFormatSize() const {
    return WaveFormatExSize;
}

CodecResult PcmConverterDriver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                                        FormatRecord& suggestion) const {
    // Zero fields in the request mean no preference.
    if (!source.IsPcm() || (request.formatTag != 0 && request.formatTag != WaveFormatPcm)) {
        return CodecResult::NotPossible;
    }
    const WaveFormatEx& from = source.header;
    const uint16_t channels = request.channels != 0 ? request.channels : from.channels;
    // An unspecified width becomes 16 bits even for an 8-bit source.
    const uint16_t bits = request.bitsPerSample != 0 ? request.bitsPerSample : 16;
    // The rate cannot change, and channel counts must match or sum to 3. For example, a stereo
    // source with a mono request gives 2 + 1 = 3 and is allowed.
    if ((request.samplesPerSec != 0 && request.samplesPerSec != from.samplesPerSec) ||
        (channels != from.channels && channels + from.channels != 3) || (bits != 8 && bits != 16)) {
        return CodecResult::NotPossible;
    }
    suggestion = FormatRecord::Pcm(channels, from.samplesPerSec, bits);
    return CodecResult::Ok;
}

CodecResult PcmConverterDriver::Query(const FormatRecord& source,
                                      const FormatRecord& destination) const {
    if (!source.IsPcm() || !destination.IsPcm() ||
        source.header.samplesPerSec != destination.header.samplesPerSec) {
        return CodecResult::NotPossible;
    }
    const int from = source.header.channels;
    const int to = destination.header.channels;
    // Bit widths are not checked here beyond IsPcm.
    return from == to || from + to == 3 ? CodecResult::Ok : CodecResult::NotPossible;
}

CodecResult PcmConverterDriver::Open(const FormatRecord& source, const FormatRecord& destination,
                                     std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    converter = std::make_unique<PcmConverter>(source.header, destination.header);
    return CodecResult::Ok;
}

}  // namespace kora486
