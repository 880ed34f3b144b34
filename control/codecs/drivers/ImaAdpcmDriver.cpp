#include "codecs/drivers/ImaAdpcmDriver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "codecs/BlockConverter.h"
#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr std::array<uint16_t, 1> ImaTags = {ImaAdpcmDriver::Tag};

// More channels than this are no WAV file anyone writes; the limit keeps the state arrays fixed.
constexpr uint16_t MaxChannels = 8;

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

struct ImaShape {
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t samplesPerBlock;
};

ImaShape ShapeOf(const FormatRecord& format) {
    return {format.header.channels, format.header.blockAlign, ReadLe16(format.extra.data())};
}

// Decodes frames (at most the block's samples) of one block into interleaved 16-bit PCM; the
// block must hold the headers and every word those frames need.
void DecodeBlock(const ImaShape& shape, const uint8_t* block, uint32_t frames, uint8_t* out) {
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

class ImaDecoder final : public BlockConverter {
public:
    explicit ImaDecoder(const ImaShape& shape)
        : BlockConverter(shape.blockAlign, shape.samplesPerBlock * 2 * shape.channels),
          shape_(shape) {}

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        const uint32_t outBytes = shape_.samplesPerBlock * 2 * shape_.channels;
        for (uint32_t block = 0; block < count; ++block) {
            DecodeBlock(shape_, source, shape_.samplesPerBlock, destination);
            source += shape_.blockAlign;
            destination += outBytes;
        }
    }

    // A cut-off last block gives its header sample and every sample of its whole words.
    uint32_t PartialFrames(uint32_t sourceBytes) const {
        const uint32_t headers = 4 * shape_.channels;
        if (sourceBytes < headers) {
            return 0;
        }
        return std::min(shape_.samplesPerBlock, 1 + (sourceBytes - headers) / headers * 8);
    }

    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override {
        return PartialFrames(sourceBytes) * 2 * shape_.channels;
    }

    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) override {
        DecodeBlock(shape_, source, PartialFrames(sourceBytes), destination);
    }

    ImaShape shape_;
};

class ImaEncoder final : public BlockConverter {
public:
    explicit ImaEncoder(const ImaShape& shape)
        : BlockConverter(shape.samplesPerBlock * 2 * shape.channels, shape.blockAlign),
          shape_(shape),
          padded_(size_t{shape.samplesPerBlock} * 2 * shape.channels) {}

private:
    void Reset() override { started_ = false; }

    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) override {
        const uint32_t inBytes = shape_.samplesPerBlock * 2 * shape_.channels;
        for (uint32_t block = 0; block < count; ++block) {
            EncodeBlock(source, destination);
            source += inBytes;
            destination += shape_.blockAlign;
        }
    }

    // The last block is filled up with its last frame, which keeps the codes small.
    uint32_t PartialBlockBytes(uint32_t sourceBytes) const override {
        return sourceBytes >= 2 * shape_.channels ? shape_.blockAlign : 0;
    }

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

    void EncodeBlock(const uint8_t* source, uint8_t* block) {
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

    ImaShape shape_;
    std::vector<uint8_t> padded_;
    std::array<int, MaxChannels> index_{};
    bool started_ = false;
};

bool Matches(const FormatRecord& ima, const FormatRecord& pcm) {
    return pcm.IsPcm16() && pcm.header.channels == ima.header.channels &&
           pcm.header.samplesPerSec == ima.header.samplesPerSec;
}

}  // namespace

FormatRecord ImaAdpcmDriver::Format(uint16_t channels, uint32_t samplesPerSec,
                                    uint16_t blockAlign) {
    const uint32_t samplesPerBlock = SamplesInBlock(blockAlign, channels);
    WaveFormatEx header;
    header.formatTag = Tag;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    header.avgBytesPerSec =
        static_cast<uint32_t>(uint64_t{samplesPerSec} * blockAlign / samplesPerBlock);
    header.blockAlign = blockAlign;
    header.bitsPerSample = 4;
    std::vector<uint8_t> extra(2);
    WriteLe16(extra.data(), static_cast<uint16_t>(samplesPerBlock));
    return FormatRecord::Make(header, std::move(extra));
}

uint16_t ImaAdpcmDriver::StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec) {
    uint32_t perChannel = 256;
    while (perChannel < 4096 && perChannel * 2 * 11025 <= 256 * uint64_t{samplesPerSec}) {
        perChannel *= 2;
    }
    return static_cast<uint16_t>(perChannel * channels);
}

std::span<const uint16_t> ImaAdpcmDriver::Tags() const {
    return ImaTags;
}

std::string_view ImaAdpcmDriver::TagName(uint16_t tag) const {
    return tag == Tag ? "IMA ADPCM" : "";
}

CodecResult ImaAdpcmDriver::CheckFormat(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    if (header.formatTag != Tag || !format.HasBasicFields() || header.channels > MaxChannels ||
        header.bitsPerSample != 4 || format.extra.size() < 2) {
        return CodecResult::BadFormat;
    }
    const uint32_t headers = 4u * header.channels;
    if (header.blockAlign < headers || (header.blockAlign - headers) % headers != 0) {
        return CodecResult::BadFormat;
    }
    // Fewer samples than the block holds are allowed; more are not.
    const uint32_t samplesPerBlock = ReadLe16(format.extra.data());
    if (samplesPerBlock == 0 ||
        samplesPerBlock > SamplesInBlock(header.blockAlign, header.channels)) {
        return CodecResult::BadFormat;
    }
    return CodecResult::Ok;
}

std::vector<FormatRecord> ImaAdpcmDriver::Formats(uint16_t tag) const {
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

uint32_t ImaAdpcmDriver::MaxFormatSize() const {
    return WaveFormatExSize + 2;
}

CodecResult ImaAdpcmDriver::Suggest(const FormatRecord& source, const SuggestRequest& request,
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

CodecResult ImaAdpcmDriver::Query(const FormatRecord& source,
                                  const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination, Matches);
}

CodecResult ImaAdpcmDriver::Open(const FormatRecord& source, const FormatRecord& destination,
                                 std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    if (source.header.formatTag == Tag) {
        converter = std::make_unique<ImaDecoder>(ShapeOf(source));
    } else {
        converter = std::make_unique<ImaEncoder>(ShapeOf(destination));
    }
    return CodecResult::Ok;
}

}  // namespace kora486
