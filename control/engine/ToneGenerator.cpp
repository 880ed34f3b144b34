/*
 * Produces the marker tone. ToneFrames turns a duration into a frame count. RenderTone computes
 * each sample from its absolute frame index, so a tone split across buffers keeps its phase when
 * each piece starts where the last ended.
 */
#include "engine/ToneGenerator.h"

#include <cmath>

#include "format/G711.h"

namespace kora486 {

int32_t ToneFrames(double seconds, uint32_t rate) {
    const double frames = std::trunc(seconds * rate);
    // The negated test also rejects NaN. Example: 0.0001 s at 8000 Hz is 0.8 frames, which
    // truncates to 0.
    if (!(frames >= 1.0)) {
        return 0;
    }
    // Long durations are clamped to INT32_MAX frames.
    return frames >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
}

void RenderTone(const WaveFormatEx& format, int32_t first, int32_t frames,
                std::vector<uint8_t>& out) {
    const uint16_t channels = format.channels;
    // The phase advance per frame. Example: at 8000 Hz it is about 0.691 radians.
    const double step = TonePhaseStep / format.samplesPerSec;
    const bool sixteenBit = format.formatTag != WaveFormatALaw &&
                            format.formatTag != WaveFormatMuLaw && format.bitsPerSample != 8;
    const size_t samples = static_cast<size_t>(frames) * channels;
    out.resize(sixteenBit ? 2 * samples : samples);

    uint8_t* p = out.data();
    for (int32_t i = first; i < first + frames; ++i) {
        const double wave = std::sin(step * i);
        // Truncation toward zero keeps every value within half of full scale.
        const auto half = static_cast<int32_t>(16384.0 * wave);
        uint8_t byte = 0;
        switch (format.formatTag) {
            case WaveFormatALaw:
                byte = LinearToALaw(half);
                break;
            case WaveFormatMuLaw:
                byte = LinearToMuLaw(half);
                break;
            default:
                // An 8-bit sample centres on 128 with a swing of 64, half of full scale. For
                // 16-bit output this byte goes unused.
                byte = static_cast<uint8_t>(128 + static_cast<int32_t>(64.0 * wave));
                break;
        }
        for (uint16_t c = 0; c < channels; ++c) {
            if (sixteenBit) {
                // The value is written low byte first.
                const auto v = static_cast<uint16_t>(static_cast<int16_t>(half));
                *p++ = static_cast<uint8_t>(v);
                *p++ = static_cast<uint8_t>(v >> 8);
            } else {
                *p++ = byte;
            }
        }
    }
}

}  // namespace kora486
