#include "files/MpegInfoFrame.h"

#include <cstring>

namespace kora486 {

namespace {

constexpr size_t HeaderBytes = 4;
constexpr size_t VbriOffset = HeaderBytes + 32;
constexpr uint32_t XingHasFrames = 1;
constexpr uint32_t XingHasBytes = 2;
constexpr uint32_t XingHasToc = 4;
constexpr uint32_t XingHasQuality = 8;
constexpr size_t XingTocBytes = 100;
// LAME's extension follows the Xing fields; its delay and padding, 12 bits each, start here.
constexpr size_t LameGapOffset = 21;

uint32_t ReadBe32(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The side information lies between the header and the info header: its size depends on the
// version and on whether the frame is single channel.
size_t SideInfoBytes(const MpegFrameInfo& header) {
    const bool mono = header.channelMode == MpegChannelModeSingle;
    if (header.version == MpegVersion1) {
        return mono ? 17 : 32;
    }
    return mono ? 9 : 17;
}

std::optional<MpegInfoFrame> ReadXing(std::span<const uint8_t> frame, size_t at) {
    if (frame.size() < at + 8) {
        return std::nullopt;
    }
    const uint8_t* tag = frame.data() + at;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) {
        return std::nullopt;
    }
    MpegInfoFrame info;
    const uint32_t flags = ReadBe32(tag + 4);
    size_t p = at + 8;
    if ((flags & XingHasFrames) != 0) {
        if (frame.size() < p + 4) {
            return std::nullopt;
        }
        info.frames = ReadBe32(frame.data() + p);
        p += 4;
    }
    if ((flags & XingHasBytes) != 0) {
        if (frame.size() < p + 4) {
            return std::nullopt;
        }
        info.bytes = ReadBe32(frame.data() + p);
        p += 4;
    }
    p += (flags & XingHasToc) != 0 ? XingTocBytes : 0;
    p += (flags & XingHasQuality) != 0 ? 4 : 0;
    if (frame.size() >= p + LameGapOffset + 3) {
        const uint8_t* gap = frame.data() + p + LameGapOffset;
        info.hasEncoderGap = true;
        info.encoderDelay = gap[0] << 4 | gap[1] >> 4;
        info.encoderPadding = (gap[1] & 0x0F) << 8 | gap[2];
    }
    return info;
}

std::optional<MpegInfoFrame> ReadVbri(std::span<const uint8_t> frame) {
    // "VBRI", version, delay, quality (two bytes each), then the stream's bytes and frames.
    if (frame.size() < VbriOffset + 18 || std::memcmp(frame.data() + VbriOffset, "VBRI", 4) != 0) {
        return std::nullopt;
    }
    MpegInfoFrame info;
    info.kind = MpegInfoFrame::Kind::Vbri;
    info.bytes = ReadBe32(frame.data() + VbriOffset + 10);
    info.frames = ReadBe32(frame.data() + VbriOffset + 14);
    return info;
}

}  // namespace

std::optional<MpegInfoFrame> ReadMpegInfoFrame(std::span<const uint8_t> frame,
                                               const MpegFrameInfo& header) {
    if (header.layer != MpegLayer3 || frame.size() < HeaderBytes) {
        return std::nullopt;
    }
    if (auto xing = ReadXing(frame, HeaderBytes + SideInfoBytes(header))) {
        return xing;
    }
    return ReadVbri(frame);
}

}  // namespace kora486
