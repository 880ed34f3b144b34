#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/CodecDriver.h"

namespace kora486 {

/// Size of the MPEG Layer-3 format record: 18 bytes and wID, fdwFlags, nBlockSize,
/// nFramesPerBlock, nCodecDelay.
inline constexpr uint32_t Mp3FormatSize = 30;

/// fdwFlags of the MPEG Layer-3 record: how the frames' padding bit is used.
inline constexpr uint32_t Mp3PaddingIso = 0;  ///< padded as needed to keep the bit rate
inline constexpr uint32_t Mp3PaddingOn = 1;
inline constexpr uint32_t Mp3PaddingOff = 2;

/// MPEG audio Layer III through LAME (encoding) and mpg123 (decoding), constant bit rate.
///
/// A format is usable when its sampling rate is one of MPEG-1's (32000, 44100, 48000 Hz),
/// MPEG-2's (16000, 22050, 24000) or MPEG 2.5's (8000, 11025, 12000), it has one or two channels
/// and its byte rate is a bit rate of MPEG's Layer III table for that version: 32 to 320 kbit/s
/// for MPEG-1, 8 to 160 kbit/s for MPEG-2 and 2.5. Free-format bit rates (18 or 20 kbit/s, say)
/// are refused: a bare stream of them could not be opened again, and many players refuse them.
/// Converts to and from 16-bit PCM of the same rate and channels.
class Mp3Driver final : public CodecDriver {
public:
    std::string_view Name() const override { return "MPEG Layer-3 audio codec"; }
    std::span<const uint16_t> Tags() const override;
    std::string_view TagName(uint16_t tag) const override;
    /// "128 kBit/s, 44.100 kHz, Stereo".
    std::string FormatName(const FormatRecord& format) const override;
    /// Every usable format: rates from high to low, stereo before mono, bit rates from high to
    /// low.
    CodecResult CheckFormat(const FormatRecord& format) const override;
    std::vector<FormatRecord> Formats(uint16_t tag) const override;
    uint32_t MaxFormatSize() const override { return Mp3FormatSize; }
    CodecResult Suggest(const FormatRecord& source, const SuggestRequest& request,
                        FormatRecord& suggestion) const override;
    CodecResult Query(const FormatRecord& source, const FormatRecord& destination) const override;
    CodecResult Open(const FormatRecord& source, const FormatRecord& destination,
                     std::unique_ptr<CodecConverter>& converter) const override;

    /// The 30-byte record of a constant-bit-rate stream (nBlockAlign 1, wID 1, nBlockSize the
    /// frame length without padding, nFramesPerBlock 1, nCodecDelay 1393).
    static FormatRecord MakeFormat(uint32_t samplesPerSec, uint16_t channels, uint32_t kbitPerSec,
                                   uint32_t paddingFlags = Mp3PaddingIso);

    /// True when MPEG audio has this Layer III bit rate at this sampling rate.
    static bool IsStandardBitRate(uint32_t samplesPerSec, uint32_t kbitPerSec);

    /// True for an MPEG Layer-3 record this driver converts.
    static bool IsUsable(const FormatRecord& format);

    /// Samples per frame: 1152 for MPEG-1 rates, 576 for MPEG-2 and 2.5.
    static uint32_t SamplesPerFrame(uint32_t samplesPerSec);

    /// Bytes of the longest frame (with its padding byte) at this rate and bit rate.
    static uint32_t MaxFrameBytes(uint32_t samplesPerSec, uint32_t kbitPerSec);
};

}  // namespace kora486
