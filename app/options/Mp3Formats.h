#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/settings/AppSettings.h"

namespace sonvale {

/// One MPEG Layer-3 format the MP3 chooser offers.
struct Mp3Format {
    int32_t BitRate;     ///< kbit/s
    int32_t SampleRate;  ///< Hz
    int32_t Channels;    ///< 1 or 2
};

/// The chooser's 76 formats; row r (from 1) is element r - 1.
std::span<const Mp3Format> Mp3FormatTable();

/// The chooser's text of a row: "320kbps, 48.000 kHz, Stereo, 40.0 kbyte/s".
std::string Mp3FormatText(const Mp3Format& format);

/// The size of an MPEG Layer-3 wave format record.
inline constexpr size_t Mp3FormatRecordBytes = 30;

/// The flag the program always builds its MP3 formats with (MPEGLAYER3_FLAG_PADDING_OFF).
inline constexpr uint32_t Mp3PaddingOff = 2;

/// The MPEG Layer-3 wave format record of a row (1 to 76), little-endian; none for any other row.
std::optional<std::array<uint8_t, Mp3FormatRecordBytes>> BuildMp3Format(int32_t row,
                                                                        uint32_t flags);

/// Puts the row's record, then two zero bytes, into settings.MP3Format (32 bytes); false, with
/// nothing changed, for a row outside 1 to 76.
bool StoreMp3Format(AppSettings& settings, int32_t row, uint32_t flags);

}  // namespace sonvale
