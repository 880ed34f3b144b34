/*
 * Lets codec tests pick a compressed format the system codec manager offers and encode 16-bit PCM
 * into it the way a recording does. OfferedFormat returns the first listed format that matches.
 * EncodeWithCodec opens a stream from PCM at that format's rate and channels, sizes and prepares
 * one ConversionHeader, and feeds it 100 ms pieces. Source bytes a call leaves unused are carried
 * to the front of the next piece, and the header is unprepared at the end.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/CodecManager.h"
#include "format/FormatRecord.h"

namespace kora486::testing {

/// The first format the system's codecs offer for tag, rate and channels (and byte rate, when
/// not 0); the test fails when there is none.
inline FormatRecord OfferedFormat(uint16_t tag, uint32_t rate, uint16_t channels,
                                  uint32_t avgBytesPerSec = 0) {
    for (const FormatRecord& format : CodecManager::System().Formats(tag)) {
        const WaveFormatEx& h = format.header;
        // An avgBytesPerSec of 0 matches any byte rate; otherwise the first matching format in the
        // list order wins.
        if (h.samplesPerSec == rate && h.channels == channels &&
            (avgBytesPerSec == 0 || h.avgBytesPerSec == avgBytesPerSec)) {
            return format;
        }
    }
    ADD_FAILURE() << "no format of tag " << tag << " at " << rate << " Hz, " << channels;
    // After the failure an empty record is returned, and the caller goes on with it.
    return {};
}

/// Encodes interleaved 16-bit samples into the compressed format through the system's codec
/// manager, in pieces of 100 ms as a recording would, flushing the last block.
inline std::vector<uint8_t> EncodeWithCodec(const FormatRecord& format,
                                            std::span<const int16_t> samples) {
    const FormatRecord pcm =
        FormatRecord::Pcm(format.header.channels, format.header.samplesPerSec, 16);
    std::unique_ptr<CodecStream> stream;
    std::vector<uint8_t> out;
    if (CodecManager::System().OpenStream(pcm.Bytes(), format.Bytes(), stream) != CodecResult::Ok) {
        ADD_FAILURE() << "no encode stream";
        return out;
    }
    // 100 ms rounded down to whole frames. At 11025 Hz mono, 22050 / 10 = 2205 bytes, then 2205 /
    // 2 × 2 = 2204.
    const uint32_t piece =
        pcm.header.avgBytesPerSec / 10 / pcm.header.blockAlign * pcm.header.blockAlign;
    uint32_t room = 0;
    EXPECT_EQ(stream->SizeBySource(piece, room), CodecResult::Ok);
    ConversionHeader header;
    header.source.resize(piece);
    // Extra room beyond the size SizeBySource gives for one piece.
    header.destination.resize(room + 4096);
    header.destinationLength = static_cast<uint32_t>(header.destination.size());
    EXPECT_EQ(stream->Prepare(header), CodecResult::Ok);

    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    const size_t total = samples.size() * 2;
    size_t offset = 0;
    uint32_t carried = 0;
    uint32_t flags = ConvertStart;
    for (int guard = 0; guard < 100000; ++guard) {
        // Carried bytes already sit at the start of the source, so the piece is topped up only to
        // its full size.
        const size_t take = std::min<size_t>(piece - carried, total - offset);
        std::copy_n(bytes + offset, take, header.source.begin() + carried);
        offset += take;
        header.sourceLength = carried + static_cast<uint32_t>(take);
        const bool last = offset == total;
        if (last) {
            flags |= ConvertEnd;
        }
        EXPECT_EQ(stream->Convert(header, flags), CodecResult::Ok);
        out.insert(out.end(), header.destination.begin(),
                   header.destination.begin() + header.destinationUsed);
        carried = header.sourceLength - header.sourceUsed;
        // Moves the unused tail to the front, where the next piece is appended after it.
        std::copy_n(header.source.begin() + header.sourceUsed, carried, header.source.begin());
        flags &= ~ConvertStart;
        // Once the end flag is set, calls continue until one uses no source and produces nothing.
        // The guard limits the loop even if that never happens.
        if (last && header.destinationUsed == 0 && header.sourceUsed == 0) {
            break;
        }
    }
    stream->Unprepare(header);
    return out;
}

}  // namespace kora486::testing
