#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "files/MpegFrame.h"

namespace kora486 {

/// The header an encoder writes into a stream's first frame, a frame without sound: "Xing" (a
/// variable-rate stream) or "Info" (a constant-rate one) with LAME's extension, or Fraunhofer's
/// "VBRI".
struct MpegInfoFrame {
    enum class Kind { Xing, Vbri };
    Kind kind = Kind::Xing;
    int64_t frames = -1;  ///< frames of sound after this one; -1 when not given
    int64_t bytes = -1;   ///< bytes of the stream, this frame included; -1 when not given
    /// LAME's extension: sample frames the encoder put before the sound and after it.
    bool hasEncoderGap = false;
    int32_t encoderDelay = 0;
    int32_t encoderPadding = 0;
};

/// The info header in `frame`, the bytes of a whole Layer III frame whose header is `header`;
/// nothing when the frame holds none (or is not Layer III, or is cut short before its fields).
std::optional<MpegInfoFrame> ReadMpegInfoFrame(std::span<const uint8_t> frame,
                                               const MpegFrameInfo& header);

}  // namespace kora486
