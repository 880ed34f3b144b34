#pragma once

#include <cstdint>

#include "files/MpegFrame.h"
#include "files/MpegTags.h"

namespace kora486 {

/// What a bare MPEG audio file holds: where its sound lies, its format and its length.
struct MpegStream {
    /// Header of the stream's first frame of sound: the format the file is played in.
    MpegFrameInfo format;
    /// The bytes handed to the decoder: from the end of the tags at the start (or from an info
    /// frame, or after one the decoder must not see) to the start of the tags at the end.
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
    /// Sample frames the stream plays; -1 for a plain constant-rate stream (its frames follow
    /// one another, all of one bit rate, without an info frame), whose length and positions
    /// follow from its bit rate.
    int64_t frames = -1;
};

enum class MpegStreamResult { Ok, ReadFailed, NoStream };

/// Bytes after the tags within which the first frame header must start.
inline constexpr int64_t MpegSearchBytes = 2000;
/// Frames in a row, each where the one before it ends and of the same version, layer and rate,
/// that make a stream (fewer when they reach the end of the data).
inline constexpr int MpegRunFrames = 3;

/// Measures the bare MPEG audio file of `length` bytes:
/// - its tags are not sound (FindMpegTagBounds);
/// - its first frame is the first header in the MpegSearchBytes after the tags that starts a run
///   of MpegRunFrames frames; without one, or when that frame is not Layer III, NoStream;
/// - an info frame with a frame count that agrees with the stream's bytes (to within one
///   average frame) gives the length: for "Xing"/"Info" the data starts at it, so that the
///   decoder reads LAME's encoder delay and padding from it, plays nothing for it and leaves
///   the delay and padding out, and the length is the frames less those; a "VBRI" frame is
///   left out of the data. An info frame whose count disagrees (the stream was cut or added
///   to) is left out of the data, and the frames are counted as below;
/// - otherwise the frame headers are walked to the end of the data: bytes between frames are
///   passed over up to the next run, and a frame cut short at the end holds no sound. A stream
///   without a gap and of one bit rate keeps the bit-rate rule (frames -1); any other counts
///   its frames.
/// ReadFailed when a read failed.
MpegStreamResult MeasureMpegStream(const ReadBytesAt& read, int64_t length, MpegStream& stream);

}  // namespace kora486
