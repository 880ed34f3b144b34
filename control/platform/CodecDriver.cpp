/*
 * Builds a readable format label such as "44.100 kHz, 16 Bit, Stereo" from a wave format header.
 */
#include "platform/CodecDriver.h"

#include <cstdio>

namespace kora486 {

std::string CodecDriver::StandardFormatName(const WaveFormatEx& format) {
    char text[96];
    const char* channels = format.channels == 1 ? "Mono" : format.channels == 2 ? "Stereo" : "";
    if (*channels != '\0') {
        // The rate is split into whole kHz and thousandths, so 22050 Hz prints as 22.050 and 8000
        // Hz as 8.000.
        std::snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %s", format.samplesPerSec / 1000,
                      format.samplesPerSec % 1000, unsigned{format.bitsPerSample}, channels);
    } else {
        std::snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %u Channels",
                      format.samplesPerSec / 1000, format.samplesPerSec % 1000,
                      unsigned{format.bitsPerSample}, unsigned{format.channels});
    }
    return text;
}

}  // namespace kora486
