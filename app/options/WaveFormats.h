#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sonvale {

/// The Wave dialog's formats, by list position, as the format codes of new files.
inline constexpr std::array<int32_t, 5> WaveFormatCodes{16, 8, 106, 107, 100};
inline constexpr std::array<const char*, 5> WaveFormatNames{"16 bit PCM", "8 bit PCM", "A-law",
                                                            "\xC2\xB5-law", "ACM Wave"};
/// The code of the compressed format AcmFormat describes.
inline constexpr int32_t AcmWaveCode = 100;

/// The sampling rates the Wave dialog offers, highest first.
inline constexpr std::array<int32_t, 12> WaveSampleRates{192000, 96000, 88200, 64000, 48000, 44100,
                                                         32000,  22050, 16000, 11025, 8000,  6000};

/// The list position of a format code; none for a code the list does not hold.
std::optional<int> WaveFormatPosition(int32_t code);

/// "%0.2f MBytes per minute" above 1024 kilobytes, else "%0.2f kBytes per minute".
std::string KilobytesPerMinuteText(double kilobytes);

/// The Wave dialog's info line for an uncompressed format: how fast a recording grows. A-law and
/// mu-law count as 8 bits a sample.
std::string WaveInfoLine(int32_t sampleRate, int32_t channels, int32_t code);

}  // namespace sonvale
