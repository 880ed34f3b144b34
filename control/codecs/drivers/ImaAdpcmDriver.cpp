#include "codecs/drivers/ImaAdpcmDriver.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr uint16_t MaxChannels = AdpcmDriver::MaxChannels;

constexpr std::array<int16_t, 89> StepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int8_t, 8> IndexTable = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int MaxStepIndex = 88;

int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// Samples per block that a block align holds: the header's sample and eight per word.
uint32_t SamplesInBlock(uint32_t blockAlign, uint32_t channels) {
    return (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

// Decodes frames (at most the block's samples) of one block into interleaved 16-bit PCM; the
// block must hold the headers and every word those frames need.
void DecodeImaBlock(const AdpcmShape& shape, const uint8_t* block, uint32_t frames, uint8_t* out) {
    const uint32_t channels = shape.channels;
    const uint32_t frameBytes = 2 * channels;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const uint8_t* header = block + 4 * channel;
        int32_t predictor = static_cast<int16_t>(ReadLe16(header));
        // Corrupt headers are clamped rather than refused: the block still decodes.
        int index = std::min<int>(header[2], MaxStepIndex);
        uint8_t* sample = out + 2 * channel;
        WriteLe16(sample, static_cast<uint16_t>(predictor));
        const uint8_t* word = block + 4 * channels + 4 * channel;
        for (uint32_t done = 1; done < frames; word += 4 * channels) {
            const uint32_t codes = ReadLe32(word);
            const uint32_t inWord = std::min<uint32_t>(8, frames - done);
            for (uint32_t k = 0; k < inWord; ++k) {
                const uint32_t code = (codes >> (4 * k)) & 0xF;
                const int32_t step = StepTable[index];
                int32_t diff = step >> 3;
                if (code & 4) {
                    diff += step;
                }
                if (code & 2) {
                    diff += step >> 1;
                }
                if (code & 1) {
                    diff += step >> 2;
                }
                predictor = Clamp16(code & 8 ? predictor - diff : predictor + diff);
                index = std::clamp(index + IndexTable[code & 7], 0, MaxStepIndex);
                sample += frameBytes;
                WriteLe16(sample, static_cast<uint16_t>(predictor));
            }
            done += inWord;
        }
    }
}

// The code whose reconstruction comes nearest from below in magnitude, as every IMA encoder
// does it, so that any decoder follows the encoder's predictor exactly. Written with masks
// rather than branches: the comparisons go either way at random and would stall the pipeline.
inline uint32_t Quantize(int32_t sample, int32_t& predictor, int& index) {
    const int32_t step = StepTable[index];
    int32_t diff = sample - predictor;
    const uint32_t sign = diff < 0 ? 8u : 0u;
    diff = diff < 0 ? -diff : diff;
    int32_t change = step >> 3;
    uint32_t code = sign;
    int32_t part = step;
    for (uint32_t bit = 4; bit != 0; bit >>= 1, part >>= 1) {
        const int32_t take = -static_cast<int32_t>(diff >= part);
        code |= bit & static_cast<uint32_t>(take);
        diff -= part & take;
        change += part & take;
    }
    const int32_t next = sign != 0 ? predictor - change : predictor + change;
    predictor = std::min(std::max(next, -32768), 32767);
    index = std::min(std::max(index + IndexTable[code & 7], 0), MaxStepIndex);
    return code;
}

class ImaDecoder final : public AdpcmDecoder {
public:
    explicit ImaDecoder(const AdpcmShape& shape) : AdpcmDecoder(shape) {}

private:
    void DecodeBlock(const uint8_t* block, uint32_t frames, uint8_t* pcm) const override {
        DecodeImaBlock(shape_, block, frames, pcm);
    }

    // A cut-off last block gives its header sample and every sample of its whole words.
    uint32_t PartialFrames(uint32_t sourceBytes) const override {
        const uint32_t headers = 4 * shape_.channels;
        if (sourceBytes < headers) {
            return 0;
        }
        return std::min(shape_.samplesPerBlock, 1 + (sourceBytes - headers) / headers * 8);
    }
};

class ImaEncoder final : public AdpcmEncoder {
public:
    explicit ImaEncoder(const AdpcmShape& shape) : AdpcmEncoder(shape) {}

private:
    CodecResult Reset() override {
        started_ = false;
        return CodecResult::Ok;
    }

    // The first block of a stream starts from the step that fits its first change; later
    // blocks go on from where the last one left the step.
    void Start(const uint8_t* source) {
        const uint32_t frameBytes = 2 * shape_.channels;
        for (uint32_t channel = 0; channel < shape_.channels; ++channel) {
            int32_t change = 0;
            if (shape_.samplesPerBlock > 1) {
                change =
                    std::abs(static_cast<int16_t>(ReadLe16(source + frameBytes + 2 * channel)) -
                             static_cast<int16_t>(ReadLe16(source + 2 * channel)));
            }
            int index = 0;
            while (index < MaxStepIndex && StepTable[index] < change) {
                ++index;
            }
            index_[channel] = index;
        }
        started_ = true;
    }

    void EncodeBlock(const uint8_t* source, uint8_t* block) override {
        if (!started_) {
            Start(source);
        }
        const uint32_t channels = shape_.channels;
        const uint32_t frameBytes = 2 * channels;
        const uint32_t words = (shape_.blockAlign - 4 * channels) / (4 * channels);
        std::array<int32_t, MaxChannels> predictor{};
        for (uint32_t channel = 0; channel < channels; ++channel) {
            predictor[channel] = static_cast<int16_t>(ReadLe16(source + 2 * channel));
            uint8_t* header = block + 4 * channel;
            WriteLe16(header, static_cast<uint16_t>(predictor[channel]));
            header[2] = static_cast<uint8_t>(index_[channel]);
            header[3] = 0;
        }
        // The channels go through a word side by side: their predictors are independent, so
        // the processor works on all of them at once instead of waiting on one.
        uint32_t remaining = shape_.samplesPerBlock - 1;
        const uint8_t* frame = source + frameBytes;
        uint8_t* word = block + 4 * channels;
        for (uint32_t w = 0; w < words; ++w, word += 4 * channels) {
            std::array<uint32_t, MaxChannels> codes{};
            const uint32_t inWord = std::min<uint32_t>(8, remaining);
            for (uint32_t k = 0; k < inWord; ++k, frame += frameBytes) {
                for (uint32_t channel = 0; channel < channels; ++channel) {
                    const int32_t sample = static_cast<int16_t>(ReadLe16(frame + 2 * channel));
                    codes[channel] |= Quantize(sample, predictor[channel], index_[channel])
                                      << (4 * k);
                }
            }
            remaining -= inWord;
            for (uint32_t channel = 0; channel < channels; ++channel) {
                WriteLe32(word + 4 * channel, codes[channel]);
            }
        }
    }

    std::array<int, MaxChannels> index_{};
    bool started_ = false;
};

}  // namespace

ImaAdpcmDriver::ImaAdpcmDriver() : AdpcmDriver(Tag, "IMA ADPCM", 2) {}

FormatRecord ImaAdpcmDriver::Format(uint16_t channels, uint32_t samplesPerSec,
                                    uint16_t blockAlign) {
    return MakeRecord(Tag, channels, samplesPerSec, blockAlign,
                      SamplesInBlock(blockAlign, channels), 2);
}

FormatRecord ImaAdpcmDriver::MakeFormat(uint16_t channels, uint32_t samplesPerSec,
                                        uint16_t blockAlign) const {
    return Format(channels, samplesPerSec, blockAlign);
}

bool ImaAdpcmDriver::CheckLayout(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    const uint32_t headers = 4u * header.channels;
    if (header.blockAlign < headers || (header.blockAlign - headers) % headers != 0) {
        return false;
    }
    // Fewer samples than the block holds are allowed; more are not.
    const uint32_t samplesPerBlock = ReadLe16(format.extra.data());
    return samplesPerBlock != 0 &&
           samplesPerBlock <= SamplesInBlock(header.blockAlign, header.channels);
}

std::unique_ptr<CodecConverter> ImaAdpcmDriver::MakeDecoder(const FormatRecord& adpcm) const {
    return std::make_unique<ImaDecoder>(AdpcmShape::Of(adpcm));
}

std::unique_ptr<CodecConverter> ImaAdpcmDriver::MakeEncoder(const FormatRecord& adpcm) const {
    return std::make_unique<ImaEncoder>(AdpcmShape::Of(adpcm));
}

}  // namespace kora486
