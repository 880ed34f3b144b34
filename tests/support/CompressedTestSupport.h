#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "codecs/CodecManager.h"
#include "codecs/drivers/GsmDriver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "engine/BufferRing.h"
#include "sound/virtual/VirtualSources.h"

namespace kora486::testing {

/// One compressed format per driver, with what playing it back may be measured against.
struct CodecCase {
    const char* name;
    FormatRecord format;
    size_t shift;     ///< frames the codec pair delays the sound by
    double minSnrDb;  ///< played sound against the recorded sine, once aligned

    bool IsMp3() const { return format.header.formatTag == WaveFormatMpegLayer3; }
    friend std::ostream& operator<<(std::ostream& out, const CodecCase& c) { return out << c.name; }
};

/// The rows the compressed tests run over. The MP3 pair delays the sound by LAME's 576 and
/// mpg123's 529 samples.
inline const CodecCase CompressedCases[] = {
    {"ImaAdpcm", ImaAdpcmDriver::Format(1, 8000, 256), 0, 20.0},
    {"MsAdpcm", MsAdpcmDriver::Format(1, 8000, 256), 0, 20.0},
    {"Gsm610", GsmDriver::MakeFormat(8000), 0, 15.0},
    {"MpegLayer3", Mp3Driver::MakeFormat(22050, 1, 64), 1105, 15.0},
    {"ImaAdpcmStereo",
     ImaAdpcmDriver::Format(2, 22050, ImaAdpcmDriver::StandardBlockAlign(2, 22050)), 0, 20.0},
    {"MpegLayer3Stereo", Mp3Driver::MakeFormat(44100, 2, 128), 1105, 15.0},
};

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* part : parts) {
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

inline Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return {bytes.begin() + static_cast<ptrdiff_t>(from),
            bytes.begin() + static_cast<ptrdiff_t>(from + count)};
}

/// The PCM record the codec manager suggests for a compressed one.
inline Bytes SuggestedPcm(const Bytes& compressed) {
    Bytes pcm(WaveFormatExSize, 0);
    pcm[0] = 1;
    EXPECT_EQ(CodecManager::System().SuggestFormat(compressed, pcm, SuggestKeepTag),
              CodecResult::Ok);
    return pcm;
}

/// What a fresh 440 Hz sine input at -6 dB captures in its first device buffers.
inline Bytes CapturedSine(int buffers, const WaveFormatEx& format) {
    const uint32_t bufferBytes = BufferRing::BufferBytesFor(format);
    auto source = MakeSineSource(440.0, -6.0);
    Bytes pcm(static_cast<size_t>(buffers) * bufferBytes);
    for (int i = 0; i < buffers; ++i) {
        source->Fill(pcm.data() + size_t(i) * bufferBytes, bufferBytes, format);
    }
    return pcm;
}

/// Runs every stretch through one fresh stream in one go, each ended with the end flag: how a
/// whole recording ought to come out of the encoder, or a whole file out of the decoder.
inline Bytes ConvertStretches(const Bytes& from, const Bytes& to,
                              const std::vector<Bytes>& stretches) {
    std::unique_ptr<CodecStream> stream;
    EXPECT_EQ(CodecManager::System().OpenStream(from, to, stream), CodecResult::Ok);
    if (!stream) {
        return {};
    }
    Bytes out;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    for (const Bytes& stretch : stretches) {
        ConversionHeader header;
        header.source = stretch;
        header.destination.resize(1 << 20);
        EXPECT_EQ(stream->Prepare(header), CodecResult::Ok);
        for (int guard = 0; guard < 10000; ++guard) {
            header.sourceLength = static_cast<uint32_t>(header.source.size());
            header.destinationLength = static_cast<uint32_t>(header.destination.size());
            EXPECT_EQ(stream->Convert(header, flags | ConvertEnd), CodecResult::Ok);
            flags = ConvertWholeBlocks;
            out.insert(out.end(), header.destination.begin(),
                       header.destination.begin() + header.destinationUsed);
            const bool allUsed = header.sourceUsed == header.sourceLength;
            header.source.erase(header.source.begin(), header.source.begin() + header.sourceUsed);
            if (header.destinationUsed == 0 && allUsed) {
                break;
            }
        }
        stream->Unprepare(header);
    }
    return out;
}

/// Signal to noise of got against want, in dB, with got delayed by shift samples (not frames).
inline double SnrDb(const Bytes& wantBytes, const Bytes& gotBytes, size_t shift) {
    std::vector<int16_t> want(wantBytes.size() / 2);
    std::vector<int16_t> got(gotBytes.size() / 2);
    std::memcpy(want.data(), wantBytes.data(), want.size() * 2);
    std::memcpy(got.data(), gotBytes.data(), got.size() * 2);
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < want.size() && i + shift < got.size(); ++i) {
        const double d = double(got[i + shift]) - want[i];
        signal += double(want[i]) * want[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

}  // namespace kora486::testing
