/*
 * Checks the virtual input sources (silence, sine, a cycle of levels and a looped WAV file)
 * through their Fill call, which writes a byte count in a device format. Fill pre-sets each buffer
 * to 0xAA, then Samples turns the bytes into signed values so 8-bit and 16-bit results compare on
 * one scale. The sine and WAV sources are each filled in two calls, so the phase or file position
 * must carry from one call to the next. PeakSampleForLevel sets the expected peaks for the levels
 * source and is checked on its own against the decibel scale.
 */
#include "sound/virtual/VirtualSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VirtualTestSupport.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

using test::Pcm;
using test::SampleAt;

// Every sample of a filled block as a signed value: 16-bit as is, 8-bit minus 128.
std::vector<int32_t> Samples(const std::vector<uint8_t>& bytes, const WaveFormatEx& f) {
    // For 8-bit data, byte 0x10 becomes -112, 0x80 becomes 0 and 0xF0 becomes 112.
    std::vector<int32_t> out;
    if (f.bitsPerSample == 8) {
        for (uint8_t b : bytes) {
            out.push_back(b - 128);
        }
    } else {
        // The bound i + 1 < size drops a trailing odd byte, so no half sample is read.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            out.push_back(SampleAt(&bytes[i]));
        }
    }
    return out;
}

std::vector<uint8_t> Fill(InputSource& source, const WaveFormatEx& f, uint32_t bytes) {
    // 0xAA is neither 8-bit nor 16-bit silence, so bytes the source leaves unwritten break the
    // silence test.
    std::vector<uint8_t> data(bytes, 0xAA);
    source.Fill(data.data(), bytes, f);
    return data;
}

int32_t Peak(const std::vector<int32_t>& samples) {
    int32_t peak = 0;
    for (int32_t s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    return peak;
}

TEST(SilenceSource, WritesTheSilenceValueOfEachSampleSize) {
    // Silence is 128 for 8-bit and 0 for 16-bit samples; the rate and channel count do not change
    // it.
    for (const auto& [format, value] : {std::pair{Pcm(8000, 1, 8), 128},
                                        {Pcm(44100, 2, 8), 128},
                                        {Pcm(8000, 1, 16), 0},
                                        {Pcm(48000, 2, 16), 0}}) {
        auto source = MakeSilenceSource();
        for (uint8_t b : Fill(*source, format, 100)) {
            ASSERT_EQ(b, value);
        }
    }
}

TEST(SineSource, HasTheAskedPeakAndFrequency) {
    const struct {
        WaveFormatEx format;
        double hz;
        double dbfs;
        int32_t peak;
    } cases[] = {
        {Pcm(48000, 1, 16), 1000, -12, 8231},  // round(32768 × 10^(-12/20))
        {Pcm(44100, 2, 16), 441, -6, 16423},  {Pcm(48000, 1, 16), 1000, 0, 32767},  // clipped
        {Pcm(8000, 1, 8), 1000, -6, 64},      {Pcm(22050, 2, 8), 100, 0, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.hz << " Hz " << c.dbfs << " dBFS, " << c.format.bitsPerSample << "-bit");
        auto source = MakeSineSource(c.hz, c.dbfs);
        // One second in two calls: the phase must carry over.
        const uint32_t half = c.format.avgBytesPerSec / 2;
        auto bytes = Fill(*source, c.format, half);
        const auto second = Fill(*source, c.format, half);
        bytes.insert(bytes.end(), second.begin(), second.end());
        const auto samples = Samples(bytes, c.format);
        EXPECT_NEAR(Peak(samples), c.peak, 1);
        // The sine must also reach no lower than one below the negative peak.
        EXPECT_GE(*std::min_element(samples.begin(), samples.end()), -c.peak - 1);

        int rising = 0;
        const size_t channels = c.format.channels;
        // Steps one frame at a time, so only the first channel counts crossings. Over one second a
        // sine of hz rises through zero about hz times.
        for (size_t i = channels; i < samples.size(); i += channels) {
            rising += samples[i - channels] < 0 && samples[i] >= 0;
            if (channels == 2) {
                // The stereo channels must carry the same sample.
                ASSERT_EQ(samples[i], samples[i + 1]);
            }
        }
        EXPECT_NEAR(rising, c.hz, 1);
    }
}

TEST(LevelsSource, EachBufferPeaksAtItsLevelInTurn) {
    // Both -INFINITY and -9999 give peak 0. Looping over twice the list shows that after the last
    // level the source returns to the first.
    const std::vector<float> levels = {-6.0f, -INFINITY, 0.0f, -9999.0f, -40.0f};
    for (const WaveFormatEx& format : {Pcm(44100, 2, 16), Pcm(8000, 1, 8)}) {
        SCOPED_TRACE(format.bitsPerSample);
        auto source = MakeLevelsSource(levels);
        for (size_t i = 0; i < 2 * levels.size(); ++i) {
            // 400 bytes is 100 frames of 44100 Hz stereo 16-bit, or 400 samples of 8000 Hz mono
            // 8-bit.
            const auto samples = Samples(Fill(*source, format, 400), format);
            const int32_t peak =
                PeakSampleForLevel(levels[i % levels.size()], format.bitsPerSample);
            EXPECT_EQ(Peak(samples), peak) << "buffer " << i;
            // Every sample sits at the peak, on one side or the other.
            for (int32_t s : samples) {
                // With peak 0, every sample must be exactly zero.
                ASSERT_EQ(std::abs(s), peak);
            }
        }
    }
}

TEST(PeakSampleForLevel, FollowsTheDecibelScale) {
    const struct {
        double db;
        uint16_t bits;
        int32_t peak;
    } cases[] = {
        {0, 16, 32767}, {-6, 16, 16423},    {-20, 16, 3277}, {-90.31, 16, 1},
        {-9999, 16, 0}, {-INFINITY, 16, 0}, {NAN, 16, 0},    {+12, 16, 32767},
        {0, 8, 127},    {-6, 8, 64},        {-20, 8, 13},    {-60, 8, 0},
    };
    for (const auto& c : cases) {
        // The expected values follow round(32768 × 10^(dB/20)) capped at 32767, or 128 and 127 for
        // 8 bits. For example, -20 dB gives 3276.8 → 3277, -90.31 dB gives about 1.0 → 1 and 8-bit
        // -6 dB gives 64.1 → 64. 0 dB and +12 dB clip, and NaN gives 0.
        EXPECT_EQ(PeakSampleForLevel(c.db, c.bits), c.peak) << c.db << " dB, " << c.bits << " bits";
    }
}

TEST(WavFileSource, LoopsTheFileAndConvertsToTheDeviceFormat) {
    testing::TempFolder dir("vdev");
    // Five stereo 16-bit frames at 4000 Hz, and three mono 8-bit frames at 8000 Hz.
    const WaveFormatEx stereo4k = Pcm(4000, 2, 16);
    const std::string stereoFile = dir.Write(
        "stereo.wav", test::WavImage(stereo4k, test::Le16({1000, 3000, 2000, -2000, -4000, -2000,
                                                           32767, 32767, -32768, -32768})));
    // The three 8-bit samples read as -112, 0 and 112 once 128 is taken off.
    const std::string monoFile =
        dir.Write("mono.wav", test::WavImage(Pcm(8000, 1, 8), {0x10, 0x80, 0xF0}));

    const struct {
        const char* what;
        const std::string& path;
        WaveFormatEx device;
        std::vector<int32_t> expected;  // Samples() of 12 frames
    } cases[] = {
        {"same format, looped",
         stereoFile,
         stereo4k,
         {1000, 3000,  2000,  -2000, -4000, -2000, 32767,  32767,  -32768, -32768, 1000, 3000,
          2000, -2000, -4000, -2000, 32767, 32767, -32768, -32768, 1000,   3000,   2000, -2000}},
        // Stereo to mono averages the channels; at twice the rate each output frame takes the
        // nearest source frame (ties go to the later one).
        {"mono at 8000 Hz",
         stereoFile,
         Pcm(8000, 1, 16),
         {2000, 0, 0, -3000, -3000, 32767, 32767, -32768, -32768, 2000, 2000, 0}},
        // 16 to 8 bits keeps the high byte.
        {"8-bit stereo", stereoFile, Pcm(4000, 2, 8), {3,    11,   7,    -8,   -16, -8, 127, 127,
                                                       -128, -128, 3,    11,   7,   -8, -16, -8,
                                                       127,  127,  -128, -128, 3,   11, 7,   -8}},
        // 8-bit mono to 16-bit stereo at half the rate: every other frame of the loop.
        {"16-bit stereo at 4000 Hz",
         monoFile,
         Pcm(4000, 2, 16),
         {-28672, -28672, 28672, 28672, 0, 0, -28672, -28672, 28672, 28672, 0, 0,
          -28672, -28672, 28672, 28672, 0, 0, -28672, -28672, 28672, 28672, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto source = MakeWavFileSource(c.path, &error);
        ASSERT_TRUE(source) << error;
        // In two calls of unequal size: the position carries over.
        auto bytes = Fill(*source, c.device, 5 * c.device.blockAlign);
        const auto rest = Fill(*source, c.device, 7 * c.device.blockAlign);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        // Worked examples: the mono case averages (1000 + 3000) / 2 = 2000. The 8-bit case keeps
        // the high byte, so -2000 (0xF830) gives 0xF8 = -8. The last case takes source frames 0,
        // 2, 1, ... of the 3-frame loop and shifts each up by 8 bits, so -112 becomes -28672.
        const auto samples = Samples(bytes, c.device);
        EXPECT_EQ(samples, c.expected);
    }
}

TEST(WavFileSource, ExplainsAMissingOrBadFile) {
    testing::TempFolder dir("vdev");
    const std::string missing = dir.Path("missing.wav");
    const std::string text = dir.Write("text.wav", {'h', 'e', 'l', 'l', 'o'});
    // A missing file and a five-byte file that is not a WAV image must both give no source and an
    // error that names the path.
    for (const std::string& path : {missing, text}) {
        std::string error;
        EXPECT_EQ(MakeWavFileSource(path, &error), nullptr);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kora486
