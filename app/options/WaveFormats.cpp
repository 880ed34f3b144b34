/*
 * Finds a format code's place in the dialog's format list, and turns a rate, a channel count and a
 * format code into the info line that says how fast a recording grows, in megabytes once it passes
 * 1024 kilobytes.
 */
#include "app/options/WaveFormats.h"

#include <cstdio>

namespace sonvale {

std::optional<int> WaveFormatPosition(int32_t code) {
    for (size_t i = 0; i < WaveFormatCodes.size(); ++i) {
        if (WaveFormatCodes[i] == code) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string KilobytesPerMinuteText(double kilobytes) {
    char text[64];
    if (kilobytes > 1024.0) {
        std::snprintf(text, sizeof text, "%0.2f MBytes per minute", kilobytes / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%0.2f kBytes per minute", kilobytes);
    }
    return text;
}

std::string WaveInfoLine(int32_t sampleRate, int32_t channels, int32_t code) {
    // Codes 106 and 107 count as 8 bits and any other code as its own value; for example, 44100 Hz
    // stereo with code 16 gives 10335.94 kB, shown as "10.09 MBytes per minute".
    const int32_t bits = code == 106 || code == 107 ? 8 : code;
    return KilobytesPerMinuteText(static_cast<double>(sampleRate) * 60.0 * channels * bits /
                                  8192.0);
}

}  // namespace sonvale
