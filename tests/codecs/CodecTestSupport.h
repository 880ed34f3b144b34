/*
 * Helpers shared by the codec tests. SinePcm builds a known 16-bit signal, and SnrDb measures how
 * closely decoded PCM follows it. RunStream drives a CodecStream through Prepare, repeated Convert
 * calls and Unprepare, gathering all output. Problems are reported through gtest's ADD_FAILURE and
 * EXPECT, and RunStream then returns nullopt, so callers can stop with ASSERT_TRUE.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "codecs/CodecManager.h"
#include "format/FormatRecord.h"

namespace kora486::test {

/// 16-bit little-endian PCM: a sine per channel (440 Hz, then a fifth higher for the next).
inline std::vector<uint8_t> SinePcm(uint32_t frames, uint16_t channels, uint32_t rate,
                                    double amplitude = 12000.0) {
    // size_t{frames} makes the multiplication happen in size_t, not 32 bits.
    std::vector<uint8_t> bytes(size_t{frames} * channels * 2);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            // Channel 0 is 440 Hz, channel 1 660 Hz and channel 2 990 Hz; distinct tones make
            // swapped channels lower the SNR.
            const double hz = 440.0 * std::pow(1.5, channel);
            const auto sample = static_cast<int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * frame / rate)));
            const size_t at = (size_t{frame} * channels + channel) * 2;
            // Low byte first, for little-endian order; the cast to uint16_t keeps the right shift
            // defined for negative samples.
            bytes[at] = static_cast<uint8_t>(sample);
            bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
        }
    }
    return bytes;
}

inline int16_t SampleAt(const std::vector<uint8_t>& pcm, size_t index) {
    // Rebuilds a little-endian sample, e.g. bytes 0x00, 0x80 give -32768; at() throws past the
    // end.
    return static_cast<int16_t>(pcm.at(2 * index) | pcm.at(2 * index + 1) << 8);
}

/// Signal-to-noise ratio in dB of test against reference over their common 16-bit samples.
inline double SnrDb(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& test) {
    // Counts the common samples; an odd trailing byte is ignored.
    const size_t count = std::min(reference.size(), test.size()) / 2;
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double r = SampleAt(reference, i);
        const double d = r - SampleAt(test, i);
        signal += r * r;
        noise += d * d;
    }
    // Zero noise, including empty input, gives 999 instead of dividing by zero. Noise energy at 1%
    // of the signal gives 20 dB.
    return noise == 0.0 ? 999.0 : 10.0 * std::log10(signal / noise);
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
    // room is the destination size needed for one full source chunk.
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
    // The start flag goes only with the first call and is cleared in convert.
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    size_t at = 0;
    const auto convert = [&](uint32_t take) {
        // Bytes Convert left unconsumed are moved to the front; memmove handles the overlap, then
        // new data is appended.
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
        // take tops the source buffer up to chunkBytes, or to the end of the data.
        const auto take =
            static_cast<uint32_t>(std::min<size_t>(chunkBytes - leftover, data.size() - at));
        // With a full buffer, nothing consumed and nothing produced, no later call can progress.
        if (!convert(take) || (header.sourceUsed == 0 && header.destinationUsed == 0 &&
                               leftover + take == chunkBytes)) {
            ADD_FAILURE() << "conversion stuck at byte " << at;
            return std::nullopt;
        }
    }
    // From here every call carries the end flag and no new data. The loop stops once a call
    // produces nothing and has consumed all it held.
    flags |= ConvertEnd;
    // The 100-round cap turns an endless drain into a failure.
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

}  // namespace kora486::test
