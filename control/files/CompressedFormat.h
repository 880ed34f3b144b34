#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/CodecManager.h"
#include "format/WaveFormatEx.h"
#include "kora486/ControlCodes.h"
#include "sound/SoundDeviceService.h"

namespace kora486 {

/// The devices a compressed format's PCM side must suit: the control's recording and playback
/// devices (-1: the wave mapper).
struct FormatCheckDevices {
    const SoundDeviceService& devices;
    int32_t recordDevice;
    int32_t playbackDevice;
};

/// The compressed format the host has given the control (AcmFormat) and the PCM format found for
/// it by the last successful check. It outlives files: the next compressed file is made from it.
///
/// The stored bytes only ever grow: a shorter format stored later leaves the tail of a longer one
/// in place, so the record's own cbSize, not the buffer's length, says how much of it counts.
/// Host's thread only; the engine never reads it.
class CompressedFormat {
public:
    explicit CompressedFormat(const CodecManager& manager = CodecManager::System())
        : manager_(&manager) {}

    /// The stored bytes (AcmFormat, AcmFormatSize bytes); empty when none is held.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool IsHeld() const { return bytes_.size() >= WaveFormatExSize; }

    /// The PCM format the last accepted check found: what the engine records and plays.
    const WaveFormatEx& SuggestedPcmFormat() const { return suggestedPcm_; }

    /// Copies the bytes to the start of the buffer, which grows to hold them but never shrinks.
    void Store(std::span<const uint8_t> format);

    /// Checks that the format can be used: a PCM format is found for it (the codec's suggestion,
    /// else 16-bit PCM of its channels and rate), both devices accept that PCM format, with
    /// streamTest codec streams both ways could be opened, and its channels, rate, block align
    /// and byte rate are at least 1. A record shorter than its cbSize claims is refused. When
    /// accepted, the format is stored and the PCM format kept; when refused nothing changes.
    bool Check(std::span<const uint8_t> format, const FormatCheckDevices& where, bool streamTest);

    /// Runs the host's format chooser (CodecManager::ChooseFormat), starting from the held
    /// format when it holds a whole chooser buffer, offering only restrictTag (0: all), and
    /// checks the choice. An MPEG Layer-3 choice is stored with cbSize 12.
    ///
    /// @return ErrNone (the choice is stored, as many bytes as the largest format record);
    ///         ErrNoAcm when the largest format size is unknown; ErrChooserCancelled when the
    ///         user cancelled, no chooser is registered or the choice did not fit;
    ///         ErrFormatUnusable when the check refused the choice (nothing stored).
    ErrorCode Choose(const std::string& title, uint16_t restrictTag,
                     const FormatCheckDevices& where, bool streamTest);

    /// The record a compressed file is written with (AcmFileFormat): 18 + cbSize bytes of the
    /// held format, or 18 bytes with cbSize 0 and the bits per sample worked out from the byte
    /// rate when its tag is PCM. Nothing when no format is held, when cbSize claims more bytes
    /// than are held, or when a PCM record's channels or rate are 0.
    std::optional<std::vector<uint8_t>> FileFormat() const;

    /// "tag name: format name" of the held format, in the codec manager's words; nothing when no
    /// format is held or the manager cannot describe it.
    std::optional<std::string> Description() const;

private:
    const CodecManager* manager_;
    std::vector<uint8_t> bytes_;
    WaveFormatEx suggestedPcm_{};
};

/// "tag name: format name" of a format record, in the codec manager's words; nothing when the
/// manager knows the tag or the format not.
std::optional<std::string> FormatDescription(const CodecManager& manager,
                                             std::span<const uint8_t> format);

}  // namespace kora486
