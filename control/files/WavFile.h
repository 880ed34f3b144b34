#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/WavLayout.h"
#include "kora486/ControlCodes.h"
#include "platform/files/MmioFile.h"

namespace kora486 {

// The layout of the control's WAV files and the moments their sizes are brought up to date.
// Host thread only, and only while no recording or playback runs.

/// Writes the header of a new WAV file: RIFF "WAVE", "fmt " with the format record (padded to
/// an even length), "fact" for every format but PCM and for every compressed file whatever its
/// tag, and an empty "data" chunk the file is left inside. Fills the chunk descriptors and
/// HasFactChunk. ErrFileWrite when a step fails or writes short.
ErrorCode WriteWavHeader(MmioFile& file, WavLayout& layout, std::span<const uint8_t> formatRecord,
                         bool compressed = false);

/// What an existing WAV file says about itself.
struct WavHeader {
    std::vector<uint8_t> formatBody;  ///< the whole "fmt " body
    bool hasFact = false;
    uint32_t factValue = 0;
};

/// The format record a WAV header of the layout's sound carries: the compressed file format while
/// a conversion is set up (AcmActive), else WaveFormat's 18 bytes.
std::vector<uint8_t> FileFormatRecord(const WavLayout& layout);

/// Finds RIFF "WAVE", its "fmt ", an optional "fact" before "data", and "data", filling the
/// chunk descriptors and HasFactChunk. The data chunk never claims more bytes than the file
/// holds. ErrNotWave when the structure is not there.
ErrorCode ReadWavHeader(MmioFile& file, WavLayout& layout, WavHeader& header);

/// The format of a PCM, A-law or µ-law body: fills WaveFormat and the frames of sound (from the
/// fact value when there is one, never past the frames present). ErrFormatUnusable for a rate
/// the system does not know, a block align of 0, or a channel count NumChannels cannot hold.
ErrorCode AcceptUncompressedFormat(const WavHeader& header, WavLayout& layout, int32_t& frames);

/// True when a compressed body holds the 18 + cbSize bytes its record claims.
bool IsCompleteFormatBody(std::span<const uint8_t> body);

/// Byte offset inside the data of a frame position of the open file: whole frames of WaveFormat,
/// or for a compressed file (AcmActive) whole blocks of its file format.
int64_t DataBytesOfFrames(const WavLayout& layout, int64_t frames);

/// Bytes inside the data that hold the first `frames` frames of the open file: for a compressed
/// file the blocks they fill, a last block filled only in part included (where the data ends).
int64_t DataBytesOfSound(const WavLayout& layout, int64_t frames);

/// Frames in the whole codec blocks of `dataBytes` bytes of the open compressed file: a block
/// cut short at the end of the data holds no frames to play.
int64_t CompressedFramesIn(const WavLayout& layout, int64_t dataBytes);

/// The whole frames (whole blocks of a compressed file) that the file holds on disk from the
/// start of its data: what a recording keeps when the disk refused the rest. -1 when the
/// file's length cannot be had.
int64_t FramesOnDisk(MmioFile& file, const WavLayout& layout);

/// After a recording: ends the data chunk at frame `numSamples` and the RIFF chunk after it,
/// finds both again so they hold the new sizes, and leaves the file at frame `position`. A
/// data-only file's size becomes the end of its data. The file is flushed, so that what is on
/// disk is a whole file. A failing step does not stop the later ones; ErrFileWrite when any
/// failed (the sizes on disk may then be stale).
ErrorCode FinishRecordingFile(MmioFile& file, WavLayout& layout, int32_t numSamples,
                              int32_t position, bool dataOnly);

/// While a recording runs, once the sound is flushed: writes a RIFF size that covers the data,
/// the fact value (`frames`) where the file has a fact chunk before its data, and the data size
/// (`dataBytes`), each flushed in that order, so that the file opens with that much sound should
/// the process end here. The layout and the file position are left as they were; the finish and
/// the close still write the exact sizes. ErrFileWrite when a write failed.
ErrorCode RefreshWavSizes(MmioFile& file, const WavLayout& layout, int64_t dataBytes,
                          int32_t frames);

/// Before a WAV file is closed: ends the data chunk at frame `numSamples`, writes the fact value
/// unless the file is play-only, and ends the RIFF chunk. A failing step does not stop the later
/// ones; ErrFileWrite when any failed. What is written may still sit in the file's buffer.
ErrorCode FixUpWavFileForClose(MmioFile& file, WavLayout& layout, int32_t numSamples,
                               bool playOnly);

}  // namespace kora486
