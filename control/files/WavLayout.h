#pragma once

#include <cstdint>
#include <vector>

#include "files/ConversionState.h"
#include "format/WaveFormatEx.h"
#include "platform/files/ChunkInfo.h"

namespace kora486 {

/// Where the parts of the open recording file lie and what its sound is.
///
/// The host's thread sets it up when a file opens and brings it up to date between runs; while a
/// recording or playback runs it belongs to the engine, which reads and writes the data chunk.
struct WavLayout {
    /// The sound as the engine records and plays it: the file's own format, or the PCM side of a
    /// compressed one.
    WaveFormatEx WaveFormat{};
    /// A headerless (data-only) file: its data starts at byte 0 and it has no sizes to write.
    bool Headerless = false;
    ChunkInfo RiffChunk{};
    ChunkInfo FmtChunk{};
    ChunkInfo FactChunk{};
    ChunkInfo DataChunk{};
    int16_t HasFactChunk = 0;
    /// Chunks that a file from elsewhere keeps after its data chunk; written back after the data
    /// whenever the data chunk is finished, since a recording past the end writes over them.
    std::vector<uint8_t> TrailingChunks;
    /// 1 while the open file is compressed and Conversion is set up (its streams closed while
    /// idle, open between Conversion.Resume and Conversion.Suspend of a run).
    int16_t AcmActive = 0;
    /// The open compressed file's codec streams and buffers; see ConversionState for who
    /// touches what. The engine resumes it at the start of each run and suspends it at the end.
    ConversionState Conversion;
    /// The most a recording may make of the file: what a RIFF size and a data size of 32 bits,
    /// and a frame count of 31, can say. A recording stops at the limit before it crosses it.
    /// Tests lower these to reach the limit without writing gigabytes.
    int64_t MaxRiffSize = UINT32_MAX;
    int32_t MaxFrames = INT32_MAX;
};

}  // namespace kora486
