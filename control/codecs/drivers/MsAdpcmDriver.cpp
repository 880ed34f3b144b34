#include "codecs/drivers/MsAdpcmDriver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codecs/BlockConverter.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr std::array<uint16_t, 1> MsTags = {MsAdpcmDriver::Tag};

constexpr uint16_t MaxChannels = 8;

struct Coefficients {
    int32_t first;
    int32_t second;
};

constexpr std::array<Coefficients, 7> StandardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

constexpr std::array<int32_t, 16> AdaptationTable = {230, 230, 230, 230, 307, 409, 512, 614,
                                                     768, 614, 512, 409, 307, 230, 230, 230};

constexpr int32_t MinDelta = 16;
// Corrupt data could grow the delta without end; this bound keeps the arithmetic in range and
// is far above anything an encoder produces.
constexpr int32_t MaxDelta = std::numeric_limits<int32_t>::max() / 768;

int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}

uint32_t SamplesInBlock(uint32_t blockAlign, uint32_t channels) {
    return (blockAlign - 7 * channels) * 2 / channels + 2;
}

struct MsShape {
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t samplesPerBlock;
    std::vector<Coefficients> coefficients;
};

MsShape ShapeOf(const FormatRecord& format) {
    MsShape shape{
        format.header.channels, format.header.blockAlign, ReadLe16(format.extra.data()), {}};
    const uint32_t count = ReadLe16(format.extra.data() + 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = format.extra.data() + 4 + 4 * i;
        shape.coefficients.push_back(
            {static_cast<int16_t>(ReadLe16(pair)), static_cast<int16_t>(ReadLe16(pair + 2))});
    }
    return shape;
}

// One channel's state through a block, shared by the decoder and the encoder so that both
// reconstruct the same samples.
struct ChannelState {
    Coefficients coefficients;
    int32_t delta;
    int32_t newer;
    int32_t older;

    int32_t Predict() const {
        return static_cast<int32_t>(
            (int64_t{newer} * coefficients.first + int64_t{older} * coefficients.second) >> 8);
    }

    // Takes a signed 4-bit code; answers the sample it stands for.
    int16_t Apply(int32_t code) {
        const int16_t sample = Clamp16(int64_t{Predict()} + int64_t{code} * delta);
        delta = std::clamp((AdaptationTable[code & 0xF] * delta) >> 8, MinDelta, MaxDelta);
        older = newer;
        newer = sample;
        return sample;
    }
};

int32_t SignedCode(uint32_t nibble) {
    return nibble >= 8 ? int32_t(nibble) - 16 : int32_t(nibble);
}

// Decodes frames (at least 2, at most the block's samples) of one block; the block must hold the
// headers and every code those frames need.
void DecodeBlock(const MsShape& shape, const uint8_t* block, uint32_t frames, uint8_t* out) {
    const uint32_t channels = shape.channels;
    std::array<ChannelState, MaxChannels> states;
    for (uint32_t c = 0; c < channels; ++c) {
        // A predictor number past the record's table takes the last pair: corrupt, but decodable.
        const uint32_t predictor = std::min<uint32_t>(block[c], shape.coefficients.size() - 1);
        states[c].coefficients = shape.coefficients[predictor];
        states[c].delta = static_cast<int16_t>(ReadLe16(block + channels + 2 * c));
        states[c].newer = static_cast<int16_t>(ReadLe16(block + 3 * channels + 2 * c));
        states[c].older = static_cast<int16_t>(ReadLe16(block + 5 * channels + 2 * c));
        // The older sample comes first in time.
        WriteLe16(out + 2 * c, static_cast<uint16_t>(states[c].older));
        WriteLe16(out + 2 * channels + 2 * c, static_cast<uint16_t>(states[c].newer));
    }
    const uint8_t* codes = block + 7 * channels;
    uint8_t* sample = out + 4 * channels;
    const uint32_t count = (frames - 2) * channels;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t nibble = n % 2 == 0 ? codes[n / 2] >> 4 : codes[n / 2] & 0xF;
        WriteLe16(sample, static_cast<uint16_t>(states[n % channels].Apply(SignedCode(nibble))));
        sample += 2;
    }
}

class MsDecoder final : public BlockConverter {
public:
    explicit MsDecoder(MsShape shape)
        : BlockConverter(shape.blockAlign, shape.samplesPerBlock * 2 * shape.channels),
          shape_(std::move(shape)) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        const uint32_t outBytes = shape_.samplesPerBlock * 2 * shape_.channels;
        for (uint32_t block = 0; block < count; ++block) {
            DecodeBlock(shape_, source, shape_.samplesPerBlock, destination);
            source += shape_.blockAlign;
            destination += outBytes;
        }
    }

    // A cut-off last block gives its two header samples and every frame whose codes are all
    // there.
    uint32_t PartialFrames(uint32_t sourceBytes) const {
        const uint32_t headers = 7 * shape_.channels;
        if (sourceBytes < headers) {
            return 0;
        }
        return std::min(shape_.samplesPerBlock, 2 + (sourceBytes - headers) * 2 / shape_.channels);
    }

    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override {
        return PartialFrames(sourceBytes) * 2 * shape_.channels;
    }

    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) override {
        DecodeBlock(shape_, source, PartialFrames(sourceBytes), destination);
    }

    MsShape shape_;
};

class MsEncoder final : public BlockConverter {
public:
    explicit MsEncoder(MsShape shape)
        : BlockConverter(shape.samplesPerBlock * 2 * shape.channels, shape.blockAlign),
          shape_(std::move(shape)),
          padded_(size_t{shape_.samplesPerBlock} * 2 * shape_.channels) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        const uint32_t inBytes = shape_.samplesPerBlock * 2 * shape_.channels;
        for (uint32_t block = 0; block < count; ++block) {
            EncodeBlock(source, destination);
            source += inBytes;
            destination += shape_.blockAlign;
        }
    }

    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override {
        return sourceBytes >= 2 * shape_.channels ? shape_.blockAlign : 0;
    }

    // The last block is filled up with its last frame.
    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) override {
        const uint32_t frameBytes = 2 * shape_.channels;
        const uint32_t whole = sourceBytes / frameBytes * frameBytes;
        std::memcpy(padded_.data(), source, whole);
        for (size_t at = whole; at < padded_.size(); at += frameBytes) {
            std::memcpy(&padded_[at], source + whole - frameBytes, frameBytes);
        }
        EncodeBlock(padded_.data(), destination);
    }

    int32_t Sample(const uint8_t* source, uint32_t frame, uint32_t channel) const {
        return static_cast<int16_t>(ReadLe16(source + 2 * (frame * shape_.channels + channel)));
    }

    // The code nearest to the prediction error, in the range of 4 signed bits.
    static int32_t Quantize(int32_t error, int32_t delta) {
        const int32_t half = delta / 2;
        const int32_t code = error >= 0 ? (error + half) / delta : (error - half) / delta;
        return std::clamp(code, -8, 7);
    }

    // The first delta: a quarter of the mean error of the first predictions, so that the
    // first codes sit in the middle of their range.
    int32_t StartDelta(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        const uint32_t last = std::min<uint32_t>(shape_.samplesPerBlock, 6);
        int64_t sum = 0;
        for (uint32_t frame = 2; frame < last; ++frame) {
            const int64_t prediction =
                (int64_t{Sample(source, frame - 1, channel)} * pair.first +
                 int64_t{Sample(source, frame - 2, channel)} * pair.second) >>
                8;
            sum += std::abs(Sample(source, frame, channel) - prediction);
        }
        const int64_t mean = last > 2 ? sum / (last - 2) : 0;
        return static_cast<int32_t>(std::clamp<int64_t>(mean / 4, MinDelta, 0x7FFF));
    }

    ChannelState StartState(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        return {pair, StartDelta(source, channel, pair), Sample(source, 1, channel),
                Sample(source, 0, channel)};
    }

    // The squared error a channel's block would have with a predictor.
    int64_t TrialError(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        ChannelState state = StartState(source, channel, pair);
        int64_t total = 0;
        for (uint32_t frame = 2; frame < shape_.samplesPerBlock; ++frame) {
            const int32_t sample = Sample(source, frame, channel);
            const int32_t decoded = state.Apply(Quantize(sample - state.Predict(), state.delta));
            total += int64_t{sample - decoded} * (sample - decoded);
        }
        return total;
    }

    void EncodeBlock(const uint8_t* source, uint8_t* block) {
        const uint32_t channels = shape_.channels;
        std::array<ChannelState, MaxChannels> states;
        for (uint32_t c = 0; c < channels; ++c) {
            // Each channel takes the predictor that fits its block best.
            uint32_t best = 0;
            int64_t bestError = std::numeric_limits<int64_t>::max();
            for (uint32_t p = 0; p < shape_.coefficients.size() && p < 256; ++p) {
                const int64_t error = TrialError(source, c, shape_.coefficients[p]);
                if (error < bestError) {
                    bestError = error;
                    best = p;
                }
            }
            states[c] = StartState(source, c, shape_.coefficients[best]);
            block[c] = static_cast<uint8_t>(best);
            WriteLe16(block + channels + 2 * c, static_cast<uint16_t>(states[c].delta));
            WriteLe16(block + 3 * channels + 2 * c, static_cast<uint16_t>(states[c].newer));
            WriteLe16(block + 5 * channels + 2 * c, static_cast<uint16_t>(states[c].older));
        }
        uint8_t* codes = block + 7 * channels;
        std::memset(codes, 0, shape_.blockAlign - 7 * channels);
        const uint32_t count = (shape_.samplesPerBlock - 2) * channels;
        for (uint32_t n = 0; n < count; ++n) {
            const uint32_t c = n % channels;
            ChannelState& state = states[c];
            const int32_t sample = Sample(source, 2 + n / channels, c);
            const int32_t code = Quantize(sample - state.Predict(), state.delta);
            state.Apply(code);
            const auto nibble = static_cast<uint8_t>(code & 0xF);
            codes[n / 2] |= n % 2 == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
        }
    }

    MsShape shape_;
    std::vector<uint8_t> padded_;
};

bool Matches(const FormatRecord& ms, const FormatRecord& pcm) {
    return pcm.IsPcm16() && pcm.header.channels == ms.header.channels &&
           pcm.header.samplesPerSec == ms.header.samplesPerSec;
}

}  // namespace

FormatRecord MsAdpcmDriver::Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign) {
    const uint32_t samplesPerBlock = SamplesInBlock(blockAlign, channels);
    WaveFormatEx header;
    header.formatTag = Tag;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    header.avgBytesPerSec =
        static_cast<uint32_t>(uint64_t{samplesPerSec} * blockAlign / samplesPerBlock);
    header.blockAlign = blockAlign;
    header.bitsPerSample = 4;
    std::vector<uint8_t> extra(4 + 4 * StandardCoefficients.size());
    WriteLe16(&extra[0], static_cast<uint16_t>(samplesPerBlock));
    WriteLe16(&extra[2], static_cast<uint16_t>(StandardCoefficients.size()));
    for (size_t i = 0; i < StandardCoefficients.size(); ++i) {
        WriteLe16(&extra[4 + 4 * i], static_cast<uint16_t>(StandardCoefficients[i].first));
        WriteLe16(&extra[6 + 4 * i], static_cast<uint16_t>(StandardCoefficients[i].second));
    }
    return FormatRecord::Make(header, std::move(extra));
}

uint16_t MsAdpcmDriver::StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec) {
    return ImaAdpcmDriver::StandardBlockAlign(channels, samplesPerSec);
}

std::span<const uint16_t> MsAdpcmDriver::Tags() const {
    return MsTags;
}

std::string_view MsAdpcmDriver::TagName(uint16_t tag) const {
    return tag == Tag ? "Microsoft ADPCM" : "";
}

CodecResult MsAdpcmDriver::CheckFormat(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    if (header.formatTag != Tag || !format.HasBasicFields() || header.channels > MaxChannels ||
        header.bitsPerSample != 4 || format.extra.size() < 4 ||
        header.blockAlign < 7u * header.channels) {
        return CodecResult::BadFormat;
    }
    const uint32_t samplesPerBlock = ReadLe16(format.extra.data());
    const uint32_t coefficients = ReadLe16(format.extra.data() + 2);
    if (coefficients == 0 || format.extra.size() < 4 + 4 * size_t{coefficients} ||
        samplesPerBlock < 2 ||
        samplesPerBlock > SamplesInBlock(header.blockAlign, header.channels)) {
        return CodecResult::BadFormat;
    }
    return CodecResult::Ok;
}

std::vector<FormatRecord> MsAdpcmDriver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (tag != Tag) {
        return formats;
    }
    for (auto rate = SampleRateList.rbegin(); rate != SampleRateList.rend(); ++rate) {
        for (const uint16_t channels : {1, 2}) {
            const auto samplesPerSec = static_cast<uint32_t>(*rate);
            formats.push_back(
                Format(channels, samplesPerSec, StandardBlockAlign(channels, samplesPerSec)));
        }
    }
    return formats;
}

uint32_t MsAdpcmDriver::MaxFormatSize() const {
    return WaveFormatExSize + 4 + 4 * StandardCoefficients.size();
}

CodecResult MsAdpcmDriver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                                   FormatRecord& suggestion) const {
    const WaveFormatEx& from = source.header;
    if ((request.channels != 0 && request.channels != from.channels) ||
        (request.samplesPerSec != 0 && request.samplesPerSec != from.samplesPerSec)) {
        return CodecResult::NotPossible;
    }
    if (CheckFormat(source) == CodecResult::Ok) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    if (source.IsPcm16() && request.formatTag == Tag && from.channels <= MaxChannels &&
        (request.bitsPerSample == 0 || request.bitsPerSample == 4)) {
        suggestion = Format(from.channels, from.samplesPerSec,
                            StandardBlockAlign(from.channels, from.samplesPerSec));
        return CodecResult::Ok;
    }
    return CodecResult::NotPossible;
}

CodecResult MsAdpcmDriver::Query(const FormatRecord& source,
                                 const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination, Matches);
}

CodecResult MsAdpcmDriver::Open(const FormatRecord& source, const FormatRecord& destination,
                                std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    if (source.header.formatTag == Tag) {
        converter = std::make_unique<MsDecoder>(ShapeOf(source));
    } else {
        converter = std::make_unique<MsEncoder>(ShapeOf(destination));
    }
    return CodecResult::Ok;
}

}  // namespace kora486
