#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "codecs/CodecDriver.h"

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

}  // namespace kora486::testing
