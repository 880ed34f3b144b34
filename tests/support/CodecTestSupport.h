#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "codecs/CodecDriver.h"
#include "codecs/CodecManager.h"
#include "format/FormatRecord.h"

namespace kora486::testing {

/// Interleaved 16-bit samples of a sine of hz at amplitude on every channel.
inline std::vector<int16_t> Sine(size_t frames, uint16_t channels, uint32_t rate, double hz,
                                 double amplitude) {
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
        }
    }
    return samples;
}

/// 16-bit little-endian PCM: a sine per channel (440 Hz, then a fifth higher for the next).
inline std::vector<uint8_t> SinePcm(uint32_t frames, uint16_t channels, uint32_t rate,
                                    double amplitude = 12000.0) {
    std::vector<uint8_t> bytes(size_t{frames} * channels * 2);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            const double hz = 440.0 * std::pow(1.5, channel);
            const auto sample = static_cast<int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * frame / rate)));
            const size_t at = (size_t{frame} * channels + channel) * 2;
            bytes[at] = static_cast<uint8_t>(sample);
            bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
        }
    }
    return bytes;
}

inline std::vector<uint8_t> ToBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    }
    return bytes;
}

inline std::vector<int16_t> ToSamples(std::span<const uint8_t> bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    }
    return samples;
}

inline int16_t SampleAt(const std::vector<uint8_t>& pcm, size_t index) {
    return static_cast<int16_t>(pcm.at(2 * index) | pcm.at(2 * index + 1) << 8);
}

/// Signal-to-noise ratio in dB of test against reference over their common 16-bit samples.
inline double SnrDb(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& test) {
    const size_t count = std::min(reference.size(), test.size()) / 2;
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double r = SampleAt(reference, i);
        const double d = r - SampleAt(test, i);
        signal += r * r;
        noise += d * d;
    }
    return noise == 0.0 ? 999.0 : 10.0 * std::log10(signal / noise);
}

/// One channel of frames [from, to) of interleaved samples.
inline std::vector<double> Channel(const std::vector<int16_t>& samples, uint16_t channels,
                                   uint16_t channel, size_t from, size_t to) {
    std::vector<double> out;
    for (size_t i = from; i < to && i * channels + channel < samples.size(); ++i) {
        out.push_back(samples[i * channels + channel]);
    }
    return out;
}

/// Level in dB of full scale of a sine's RMS (a full-scale sine reads 0 dB).
inline double SineLevelDb(const std::vector<double>& x) {
    double sum = 0;
    for (const double v : x) {
        sum += v * v;
    }
    const double rms = std::sqrt(sum / std::max<size_t>(x.size(), 1));
    return 20.0 * std::log10(std::max(rms * std::numbers::sqrt2, 1e-9) / 32768.0);
}

/// Frequency from the rising zero crossings, interpolated between samples.
inline double Frequency(const std::vector<double>& x, uint32_t rate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + -x[i - 1] / (x[i] - x[i - 1]);
            if (first < 0) {
                first = at;
            } else {
                ++crossings;
            }
            last = at;
        }
    }
    return crossings == 0 ? 0.0 : crossings * double(rate) / (last - first);
}

/// Runs input through a converter the way the engine does: pieces of chunkBytes with the unused
/// bytes carried over, ConvertStart on the first call, ConvertEnd on the last, then calls with
/// ConvertEnd and no source until one produces nothing. Fails the test rather than loop forever.
inline std::vector<uint8_t> RunConverter(CodecConverter& converter, std::span<const uint8_t> input,
                                         size_t chunkBytes, size_t destinationBytes,
                                         bool end = true) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination(destinationBytes);
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    size_t offset = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        const size_t take = std::min(chunkBytes, input.size() - offset);
        source.insert(source.end(), input.begin() + offset, input.begin() + offset + take);
        offset += take;
        const bool last = offset == input.size();
        if (last && end) {
            flags |= ConvertEnd;
        }
        ConvertCounts counts;
        EXPECT_EQ(converter.Convert(source, destination, flags, counts), CodecResult::Ok);
        EXPECT_LE(counts.sourceUsed, source.size());
        EXPECT_LE(counts.destinationUsed, destination.size());
        source.erase(source.begin(), source.begin() + counts.sourceUsed);
        out.insert(out.end(), destination.begin(), destination.begin() + counts.destinationUsed);
        flags &= ~ConvertStart;
        if (last && counts.destinationUsed == 0 && counts.sourceUsed == 0) {
            return out;
        }
    }
    ADD_FAILURE() << "the converter never stopped producing";
    return out;
}

/// Runs data through a stream the way the engine does: chunks of at most chunkBytes, the first
/// with the start flag, whole blocks only, source left unused carried over to the next call, and
/// at the end conversions with the end flag until nothing is left. Empty on a failure.
inline std::optional<std::vector<uint8_t>> RunStream(const CodecManager& manager,
                                                     const FormatRecord& from,
                                                     const FormatRecord& to,
                                                     const std::vector<uint8_t>& data,
                                                     uint32_t chunkBytes) {
    std::unique_ptr<CodecStream> stream;
    if (manager.OpenStream(from.Bytes(), to.Bytes(), stream) != CodecResult::Ok) {
        ADD_FAILURE() << "stream does not open";
        return std::nullopt;
    }
    uint32_t room = 0;
    if (stream->SizeBySource(chunkBytes, room) != CodecResult::Ok) {
        ADD_FAILURE() << "no size by source";
        return std::nullopt;
    }
    ConversionHeader header;
    header.source.resize(chunkBytes);
    header.destination.resize(room);
    if (stream->Prepare(header) != CodecResult::Ok) {
        ADD_FAILURE() << "header not prepared";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    size_t at = 0;
    const auto convert = [&](uint32_t take) {
        const uint32_t leftover = header.sourceLength - header.sourceUsed;
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, leftover);
        std::memcpy(header.source.data() + leftover, data.data() + at, take);
        at += take;
        header.sourceLength = leftover + take;
        header.sourceUsed = 0;
        header.destinationLength = room;
        header.destinationUsed = 0;
        const CodecResult result = stream->Convert(header, flags);
        EXPECT_EQ(result, CodecResult::Ok);
        flags &= ~ConvertStart;
        out.insert(out.end(), header.destination.begin(),
                   header.destination.begin() + header.destinationUsed);
        return result == CodecResult::Ok;
    };
    while (at < data.size()) {
        const uint32_t leftover = header.sourceLength - header.sourceUsed;
        const auto take =
            static_cast<uint32_t>(std::min<size_t>(chunkBytes - leftover, data.size() - at));
        if (!convert(take) || (header.sourceUsed == 0 && header.destinationUsed == 0 &&
                               leftover + take == chunkBytes)) {
            ADD_FAILURE() << "conversion stuck at byte " << at;
            return std::nullopt;
        }
    }
    flags |= ConvertEnd;
    for (int round = 0; round < 100; ++round) {
        if (!convert(0)) {
            return std::nullopt;
        }
        if (header.destinationUsed == 0 && header.sourceLength == header.sourceUsed) {
            EXPECT_EQ(stream->Unprepare(header), CodecResult::Ok);
            return out;
        }
    }
    ADD_FAILURE() << "the end never came";
    return std::nullopt;
}

}  // namespace kora486::testing
