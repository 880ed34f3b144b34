/*
 * Implements Microsoft ADPCM block coding on top of the AdpcmDriver, AdpcmDecoder and AdpcmEncoder
 * bases. Each block starts with 7 header bytes per channel: a predictor number, the delta and the
 * first two samples. After the header come 4-bit codes interleaved by channel, high nibble first.
 * Both directions read the predictor pairs from the record's extra bytes and step samples through
 * ChannelState, so the encoder's trial reconstructions equal the decoder's output. The driver
 * writes records with the seven standard pairs and checks that block size, samples per block and
 * the coefficient table agree.
 */
#include "codecs/drivers/MsAdpcmDriver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr uint16_t MaxChannels = AdpcmDriver::MaxChannels;

struct Coefficients {
    int32_t first;
    int32_t second;
};

// Written into every record that Format makes; decoding and encoding use whatever pairs the record
// holds, not this table.
constexpr std::array<Coefficients, 7> StandardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

// Indexed by the code's 4-bit pattern. Code -8 (nibble 8) triples the delta with 768 / 256, and
// small codes shrink it by 230 / 256.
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
    // The header gives two samples, then each byte holds two codes shared among the channels.
    // blockAlign 256 mono gives (256 - 7) * 2 + 2 = 500, and 1024 stereo gives 1010 * 2 / 2 + 2 =
    // 1012. blockAlign must be at least 7 per channel.
    return (blockAlign - 7 * channels) * 2 / channels + 2;
}

std::vector<Coefficients> CoefficientsOf(const FormatRecord& format) {
    std::vector<Coefficients> coefficients;
    // The pair count is at extra offset 2 and the signed pairs start at offset 4; CheckLayout
    // confirms that the extra bytes hold them all.
    const uint32_t count = ReadLe16(format.extra.data() + 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = format.extra.data() + 4 + 4 * i;
        coefficients.push_back(
            {static_cast<int16_t>(ReadLe16(pair)), static_cast<int16_t>(ReadLe16(pair + 2))});
    }
    return coefficients;
}

// One channel's state through a block, shared by the decoder and the encoder so that both
// reconstruct the same samples.
struct ChannelState {
    Coefficients coefficients;
    int32_t delta;
    int32_t newer;
    int32_t older;

    // A weighted sum of the last two samples in 1/256 units: the pair {512, -256} with newer 1000
    // and older 900 gives (512000 - 230400) >> 8 = 1100.
    int32_t Predict() const {
        return static_cast<int32_t>(
            (int64_t{newer} * coefficients.first + int64_t{older} * coefficients.second) >> 8);
    }

    // Takes a signed 4-bit code; answers the sample it stands for.
    int16_t Apply(int32_t code) {
        // The sample is clamped to 16 bits before the delta adapts from its old value. Delta 16
        // with code 7 becomes 614 * 16 >> 8 = 38. With code 0 it would be 14, and the clamp raises
        // it to MinDelta.
        const int16_t sample = Clamp16(int64_t{Predict()} + int64_t{code} * delta);
        delta = std::clamp((AdaptationTable[code & 0xF] * delta) >> 8, MinDelta, MaxDelta);
        older = newer;
        newer = sample;
        return sample;
    }
};

// Two's complement of a nibble: 7 stays 7, 8 becomes -8 and 15 becomes -1.
int32_t SignedCode(uint32_t nibble) {
    return nibble >= 8 ? int32_t(nibble) - 16 : int32_t(nibble);
}

// Decodes frames (at least 2, at most the block's samples) of one block; the block must hold the
// headers and every code those frames need.
void DecodeMsBlock(const AdpcmShape& shape, const std::vector<Coefficients>& coefficients,
                   const uint8_t* block, uint32_t frames, uint8_t* out) {
    const uint32_t channels = shape.channels;
    std::array<ChannelState, MaxChannels> states;
    for (uint32_t c = 0; c < channels; ++c) {
        // A predictor number past the record's table takes the last pair: corrupt, but decodable.
        const uint32_t predictor = std::min<uint32_t>(block[c], coefficients.size() - 1);
        states[c].coefficients = coefficients[predictor];
        // The header per channel holds the predictor byte at c, the delta at channels + 2c, then
        // the second sample and the first, each signed 16-bit little-endian.
        states[c].delta = static_cast<int16_t>(ReadLe16(block + channels + 2 * c));
        states[c].newer = static_cast<int16_t>(ReadLe16(block + 3 * channels + 2 * c));
        states[c].older = static_cast<int16_t>(ReadLe16(block + 5 * channels + 2 * c));
        // The older sample comes first in time.
        WriteLe16(out + 2 * c, static_cast<uint16_t>(states[c].older));
        WriteLe16(out + 2 * channels + 2 * c, static_cast<uint16_t>(states[c].newer));
    }
    const uint8_t* codes = block + 7 * channels;
    uint8_t* sample = out + 4 * channels;
    // frames must be at least 2. The remaining codes go to the channels in turn, high nibble
    // first, so for stereo the left channel takes the high nibble of the first code byte.
    const uint32_t count = (frames - 2) * channels;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t nibble = n % 2 == 0 ? codes[n / 2] >> 4 : codes[n / 2] & 0xF;
        WriteLe16(sample, static_cast<uint16_t>(states[n % channels].Apply(SignedCode(nibble))));
        sample += 2;
    }
}

class MsDecoder final : public AdpcmDecoder {
public:
    explicit MsDecoder(const FormatRecord& format)
        : AdpcmDecoder(AdpcmShape::Of(format)), coefficients_(CoefficientsOf(format)) {}

private:
    void DecodeBlock(const uint8_t* block, uint32_t frames, uint8_t* pcm) const override {
        DecodeMsBlock(shape_, coefficients_, block, frames, pcm);
    }

    // A cut-off last block gives its two header samples and every frame whose codes are all
    // there.
    uint32_t PartialFrames(uint32_t sourceBytes) const override {
        // Stereo with 100 bytes gives 2 + 86 * 2 / 2 = 88 frames. Under 14 bytes not even the
        // header samples are there. The result never exceeds a full block.
        const uint32_t headers = 7 * shape_.channels;
        if (sourceBytes < headers) {
            return 0;
        }
        return std::min(shape_.samplesPerBlock, 2 + (sourceBytes - headers) * 2 / shape_.channels);
    }

    std::vector<Coefficients> coefficients_;
};

class MsEncoder final : public AdpcmEncoder {
public:
    explicit MsEncoder(const FormatRecord& format)
        : AdpcmEncoder(AdpcmShape::Of(format)), coefficients_(CoefficientsOf(format)) {}

private:
    int32_t Sample(const uint8_t* source, uint32_t frame, uint32_t channel) const {
        return static_cast<int16_t>(ReadLe16(source + 2 * (frame * shape_.channels + channel)));
    }

    // The code nearest to the prediction error, in the range of 4 signed bits.
    static int32_t Quantize(int32_t error, int32_t delta) {
        const int32_t half = delta / 2;
        // Rounds to the nearest code with halves away from zero, over C++'s truncating division:
        // error 25 with delta 16 gives 33 / 16 = 2, and error -25 gives -2.
        const int32_t code = error >= 0 ? (error + half) / delta : (error - half) / delta;
        return std::clamp(code, -8, 7);
    }

    // The first delta: a quarter of the mean error of the first predictions, so that the
    // first codes sit in the middle of their range.
    int32_t StartDelta(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        // At most four predictions, from frames 2 to 5; a block of only two samples gets MinDelta.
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
        // The upper bound keeps the delta within the signed 16-bit header field.
        return static_cast<int32_t>(std::clamp<int64_t>(mean / 4, MinDelta, 0x7FFF));
    }

    ChannelState StartState(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        // Frame 1 becomes newer and frame 0 becomes older, the order in which DecodeMsBlock writes
        // them back.
        return {pair, StartDelta(source, channel, pair), Sample(source, 1, channel),
                Sample(source, 0, channel)};
    }

    // The squared error a channel's block would have with a predictor.
    int64_t TrialError(const uint8_t* source, uint32_t channel, Coefficients pair) const {
        ChannelState state = StartState(source, channel, pair);
        int64_t total = 0;
        // Runs the same quantize-and-apply steps as EncodeBlock, so the error is that of the
        // reconstruction the decoder would produce, not of the raw prediction.
        for (uint32_t frame = 2; frame < shape_.samplesPerBlock; ++frame) {
            const int32_t sample = Sample(source, frame, channel);
            const int32_t decoded = state.Apply(Quantize(sample - state.Predict(), state.delta));
            total += int64_t{sample - decoded} * (sample - decoded);
        }
        return total;
    }

    void EncodeBlock(const uint8_t* source, uint8_t* block) override {
        const uint32_t channels = shape_.channels;
        std::array<ChannelState, MaxChannels> states;
        for (uint32_t c = 0; c < channels; ++c) {
            // Each channel takes the predictor that fits its block best.
            uint32_t best = 0;
            int64_t bestError = std::numeric_limits<int64_t>::max();
            // A predictor number must fit the header's byte, so at most 256 pairs are tried. On a
            // tie the lower number stays, because only a strictly smaller error replaces it.
            for (uint32_t p = 0; p < coefficients_.size() && p < 256; ++p) {
                const int64_t error = TrialError(source, c, coefficients_[p]);
                if (error < bestError) {
                    bestError = error;
                    best = p;
                }
            }
            states[c] = StartState(source, c, coefficients_[best]);
            block[c] = static_cast<uint8_t>(best);
            WriteLe16(block + channels + 2 * c, static_cast<uint16_t>(states[c].delta));
            WriteLe16(block + 3 * channels + 2 * c, static_cast<uint16_t>(states[c].newer));
            WriteLe16(block + 5 * channels + 2 * c, static_cast<uint16_t>(states[c].older));
        }
        uint8_t* codes = block + 7 * channels;
        // Codes are ORed in nibble by nibble, so the code area is cleared first; the bytes past
        // the last code stay zero.
        std::memset(codes, 0, shape_.blockAlign - 7 * channels);
        const uint32_t count = (shape_.samplesPerBlock - 2) * channels;
        for (uint32_t n = 0; n < count; ++n) {
            const uint32_t c = n % channels;
            ChannelState& state = states[c];
            const int32_t sample = Sample(source, 2 + n / channels, c);
            // Applying the code moves the state to the decoder's reconstructed sample, so the next
            // prediction uses the same history the decoder will have.
            const int32_t code = Quantize(sample - state.Predict(), state.delta);
            state.Apply(code);
            const auto nibble = static_cast<uint8_t>(code & 0xF);
            codes[n / 2] |= n % 2 == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
        }
    }

    std::vector<Coefficients> coefficients_;
};

}  // namespace

MsAdpcmDriver::MsAdpcmDriver()
    : AdpcmDriver(Tag, "Microsoft ADPCM", 4 + 4 * StandardCoefficients.size()) {}

FormatRecord MsAdpcmDriver::Format(uint16_t channels, uint32_t samplesPerSec, uint16_t blockAlign) {
    // Declares a full block's samples: blockAlign 256 mono gives 500 per block.
    FormatRecord record =
        MakeRecord(Tag, channels, samplesPerSec, blockAlign, SamplesInBlock(blockAlign, channels),
                   4 + 4 * StandardCoefficients.size());
    std::vector<uint8_t>& extra = record.extra;
    // Negative coefficients are stored as their 16-bit two's complement, and CoefficientsOf reads
    // them back as int16.
    WriteLe16(&extra[2], static_cast<uint16_t>(StandardCoefficients.size()));
    for (size_t i = 0; i < StandardCoefficients.size(); ++i) {
        WriteLe16(&extra[4 + 4 * i], static_cast<uint16_t>(StandardCoefficients[i].first));
        WriteLe16(&extra[6 + 4 * i], static_cast<uint16_t>(StandardCoefficients[i].second));
    }
    return record;
}

FormatRecord MsAdpcmDriver::MakeFormat(uint16_t channels, uint32_t samplesPerSec,
                                       uint16_t blockAlign) const {
    return Format(channels, samplesPerSec, blockAlign);
}

bool MsAdpcmDriver::CheckLayout(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    // These size checks come first so that the reads below stay inside extra and SamplesInBlock
    // gets a blockAlign it can subtract the headers from.
    if (format.extra.size() < 4 || header.blockAlign < 7u * header.channels) {
        return false;
    }
    const uint32_t samplesPerBlock = ReadLe16(format.extra.data());
    const uint32_t coefficients = ReadLe16(format.extra.data() + 2);
    // At blockAlign 256 mono, samplesPerBlock may be 2 to 500; 501 would need codes the block has
    // no room for.
    return coefficients != 0 && format.extra.size() >= 4 + 4 * size_t{coefficients} &&
           samplesPerBlock >= 2 &&
           samplesPerBlock <= SamplesInBlock(header.blockAlign, header.channels);
}

std::unique_ptr<CodecConverter> MsAdpcmDriver::MakeDecoder(const FormatRecord& adpcm) const {
    return std::make_unique<MsDecoder>(adpcm);
}

std::unique_ptr<CodecConverter> MsAdpcmDriver::MakeEncoder(const FormatRecord& adpcm) const {
    return std::make_unique<MsEncoder>(adpcm);
}

}  // namespace kora486
