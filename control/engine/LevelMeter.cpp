/*
 * Turns each device buffer into per-channel levels in decibels, overload flags held for about a
 * second, and the VOX pause state, all kept in the shared RecorderState. MeasureBuffer is the
 * entry for every buffer: MeasurePeaks stores the peak powers and arms the overload holds, the
 * holds then become the overload flags, and RunVox compares the fresh levels with the VOX
 * thresholds before a level notification goes out. ResetLevels prepares a new run, and
 * PublishSilence marks the end of one.
 */
#include "engine/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kora486 {

namespace {

// A sample past these magnitudes lights the overload segment for about a second.
constexpr int Overload8 = 115;
constexpr int Overload16 = 30000;

// The largest sample magnitude of each channel in a buffer. Squaring is monotonic, so the peak
// power is the square of the largest magnitude, and a buffer overloads when that magnitude does.
struct Peaks {
    int32_t left = 0;
    int32_t right = 0;
};

template <typename Sample>
Peaks FindPeaks(const uint8_t* data, size_t frames, uint16_t channels) {
    // 8-bit samples are unsigned around 128, so raw 0 gives magnitude 128 and raw 255 gives 127;
    // memcpy reads samples that may not be aligned.
    const auto magnitude = [data](size_t i) {
        Sample raw;
        std::memcpy(&raw, data + i * sizeof(Sample), sizeof(Sample));
        const int32_t x = sizeof(Sample) == 1 ? int32_t{raw} - 128 : int32_t{raw};
        return x < 0 ? -x : x;
    };
    Peaks peaks;
    // In mono only left is filled, so right keeps 0 and later reads as SilenceLevel.
    if (channels == 1) {
        for (size_t i = 0; i < frames; ++i) {
            peaks.left = std::max(peaks.left, magnitude(i));
        }
    } else {
        for (size_t i = 0; i < frames; ++i) {
            peaks.left = std::max(peaks.left, magnitude(2 * i));
            peaks.right = std::max(peaks.right, magnitude(2 * i + 1));
        }
    }
    return peaks;
}

// Zero power gives SilenceLevel instead of the minus infinity that log10 would return.
float LevelOf(double peakPower) {
    return peakPower > 0.0 ? static_cast<float>(10.0 * std::log10(peakPower)) : SilenceLevel;
}

}  // namespace

// Clears the holds and peak powers so that an overload from the previous run does not light the
// meter at the start of this one.
void LevelMeter::ResetLevels() {
    RecorderState& s = context_.state;
    s.LeftLevel.store(-100.0f);
    s.RightLevel.store(-100.0f);
    s.LeftOverload.store(0);
    s.RightOverload.store(0);
    s.LeftOverloadHold.store(0);
    s.RightOverloadHold.store(0);
    s.LeftPeakPower = 0.0;
    s.RightPeakPower = 0.0;
}

void LevelMeter::MeasurePeaks(const WaveHeader& header, uint32_t frames) {
    RecorderState& s = context_.state;
    const uint16_t channels = s.Layout.WaveFormat.channels;
    // G.711 devices deliver 16-bit samples whatever the file's bits per sample say.
    const int bits = context_.IsG711() ? 16 : s.Layout.WaveFormat.bitsPerSample;
    // Other sample sizes leave the peak powers and holds from the last buffer as they were.
    if (bits != 8 && bits != 16) {
        return;
    }
    Peaks peaks;
    // Channel counts other than 1 or 2 leave both peaks at 0, so both levels read as silent.
    if (channels == 1 || channels == 2) {
        peaks = bits == 8 ? FindPeaks<uint8_t>(header.data, frames, channels)
                          : FindPeaks<int16_t>(header.data, frames, channels);
    }
    const int32_t overloadAt = bits == 8 ? Overload8 : Overload16;
    // Full scale maps to power 1.0, that is 0 dB: 128² is 16384 and 32768² is 2^30. For example, a
    // 16-bit peak of 16384 gives 0.25, about -6 dB.
    const double scale = bits == 8 ? 1.0 / 16384.0 : 1.0 / 1073741824.0;
    s.LeftPeakPower = static_cast<double>(peaks.left) * peaks.left * scale;
    s.RightPeakPower = static_cast<double>(peaks.right) * peaks.right * scale;
    // The test is strictly greater: an 8-bit magnitude of 115 does not overload, but 116 does.
    if (peaks.left > overloadAt) {
        s.LeftOverloadHold.store(OverloadHoldBuffers);
    }
    if (peaks.right > overloadAt) {
        s.RightOverloadHold.store(OverloadHoldBuffers);
    }
}

void LevelMeter::MeasureBuffer(const WaveHeader& header, uint32_t frames) {
    RecorderState& s = context_.state;
    MeasurePeaks(header, frames);

    // Shows the overload while the hold is positive and then counts it down. A hold set to 10
    // shows on that buffer, leaves 9, and so stays lit for ten buffers.
    const auto settle = [](std::atomic<int16_t>& hold, std::atomic<int32_t>& overload) {
        const int16_t h = hold.load();
        overload.store(h > 0 ? 1 : 0);
        if (h > 0) {
            hold.store(static_cast<int16_t>(h - 1));
        }
    };
    settle(s.LeftOverloadHold, s.LeftOverload);
    settle(s.RightOverloadHold, s.RightOverload);
    s.LeftLevel.store(LevelOf(s.LeftPeakPower));
    s.RightLevel.store(LevelOf(s.RightPeakPower));

    // RunVox reads the levels stored just above, so it must run after them.
    RunVox();
    context_.Notify(NotifyLevels);
}

void LevelMeter::RunVox() {
    RecorderState& s = context_.state;
    int channel = s.VoxChannel.load();
    // A mono file has no right channel, so channels 2 and 3 fall back to the left one. Any value
    // outside 1 to 3 turns VOX off.
    if (s.Layout.WaveFormat.channels == 1 && channel > 1) {
        channel = 1;
    }
    const float left = s.LeftLevel.load();
    const float right = s.RightLevel.load();
    const float start = s.VoxStartLevel.load();
    const float stop = s.VoxStopLevel.load();

    enum class Kind { Sound, Hold, Quiet };
    Kind kind;
    switch (channel) {
        case 1:
            // Between the stop and start thresholds the quiet count restarts, but a paused
            // recording stays paused.
            kind = left >= start ? Kind::Sound : left >= stop ? Kind::Hold : Kind::Quiet;
            break;
        case 2:
            kind = right >= start ? Kind::Sound : right >= stop ? Kind::Hold : Kind::Quiet;
            break;
        case 3:
            kind = (right >= start || left >= start) ? Kind::Sound
                   : (right >= stop || left >= stop) ? Kind::Hold
                                                     : Kind::Quiet;
            break;
        default:
            return;
    }

    switch (kind) {
        case Kind::Sound:
            s.VoxQuietCount.store(0);
            if (s.VoxPaused.load() == 1) {
                s.VoxPaused.store(0);
                context_.Notify(NotifyVoxState);
            }
            break;
        case Kind::Hold:
            s.VoxQuietCount.store(0);
            break;
        case Kind::Quiet:
            // Once paused, quiet buffers no longer count.
            if (s.VoxPaused.load() != 0) {
                break;
            }
            // The first quiet buffer loads the count, each further one counts down, and the one
            // that reaches zero pauses: VoxTime + 1 quiet buffers in a row.
            if (const int16_t count = s.VoxQuietCount.load(); count == 0) {
                s.VoxQuietCount.store(s.VoxTime.load());
            } else {
                s.VoxQuietCount.store(static_cast<int16_t>(count - 1));
                // With VoxTime 3, the quiet count goes 3, 2, 1, 0, and the fourth quiet buffer
                // pauses.
                if (count - 1 == 0) {
                    s.VoxPaused.store(1);
                    context_.Notify(NotifyVoxState);
                }
            }
            break;
    }
}

// Leaves the holds as they are; ResetLevels clears them at the next start.
void LevelMeter::PublishSilence() {
    RecorderState& s = context_.state;
    s.LeftLevel.store(SilenceLevel);
    s.RightLevel.store(SilenceLevel);
    s.LeftOverload.store(0);
    s.RightOverload.store(0);
    context_.Notify(NotifyLevels);
}

}  // namespace kora486
