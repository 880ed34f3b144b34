/*
 * Tests the sample format helpers. They accept format codes and sample rates, and build the file's
 * WaveFormatEx and the device's from a code, a channel count and a rate. SampleFormatCodeOfTag
 * maps a file's tag back to a code, and RoundHalfUp rounds doubles to int64. FrameArithmetic
 * converts between frames and bytes. Uncompressed formats use whole frames of block-align bytes.
 * Compressed ones use blocks that hold a possibly fractional number of frames, derived by
 * SamplesPerBlock. The cases trace each conversion with its numbers, including zero and saturating
 * formats.
 */
#include "format/SampleFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kora486 {
namespace {

TEST(SampleFormatTest, AcceptsOnlyTheFiveCodes) {
    // Exactly these five codes pass; the list that follows holds near misses, negatives and wider
    // values.
    for (const int32_t code : {8, 16, 100, 106, 107}) {
        EXPECT_TRUE(IsSampleFormatCode(code)) << code;
    }
    // 65544 and -65528 share their low 16 bits with 8: the check must see all 32.
    for (const int32_t code : {0, 1, 4, 24, 32, 101, 105, 108, -8, 65544, -65528}) {
        EXPECT_FALSE(IsSampleFormatCode(code)) << code;
    }
}

TEST(SampleFormatTest, AcceptsOnlyTheTwelveRates) {
    for (const int32_t rate : SampleRateList) {
        EXPECT_TRUE(IsAcceptedSampleRate(rate)) << rate;
    }
    // 44100 + 2^32 has the same low 32 bits as 44100, so it passes only if the check truncates the
    // 64-bit value.
    for (const int64_t rate :
         {int64_t{0}, int64_t{-44100}, int64_t{44099}, int64_t{44101}, int64_t{12000},
          int64_t{24000}, int64_t{384000}, int64_t{44100} + (int64_t{1} << 32)}) {
        EXPECT_FALSE(IsAcceptedSampleRate(rate)) << rate;
    }
}

struct FormatCase {
    SampleFormatCode code;
    uint16_t channels;
    uint32_t rate;
    WaveFormatEx file;    // tag, channels, rate, avg bytes, block align, bits, cbSize
    WaveFormatEx device;  // what the sound device is opened with
};

// For PCM, the file and device formats are the same. For A-law and mu-law, the file holds 8-bit
// samples under tag 6 or 7, while the device runs 16-bit PCM at twice the byte rate. A-law stereo
// at 44100 takes 88200 bytes a second with a block of 2 in the file, and 176400 with a block of 4
// at the device.
const FormatCase FormatCases[] = {
    {FormatPcm8, 1, 8000, {1, 1, 8000, 8000, 1, 8, 0}, {1, 1, 8000, 8000, 1, 8, 0}},
    {FormatPcm8, 2, 22050, {1, 2, 22050, 44100, 2, 8, 0}, {1, 2, 22050, 44100, 2, 8, 0}},
    {FormatPcm16, 2, 44100, {1, 2, 44100, 176400, 4, 16, 0}, {1, 2, 44100, 176400, 4, 16, 0}},
    {FormatPcm16, 1, 192000, {1, 1, 192000, 384000, 2, 16, 0}, {1, 1, 192000, 384000, 2, 16, 0}},
    {FormatALaw, 2, 44100, {6, 2, 44100, 88200, 2, 8, 0}, {1, 2, 44100, 176400, 4, 16, 0}},
    {FormatALaw, 1, 8000, {6, 1, 8000, 8000, 1, 8, 0}, {1, 1, 8000, 16000, 2, 16, 0}},
    {FormatMuLaw, 1, 8000, {7, 1, 8000, 8000, 1, 8, 0}, {1, 1, 8000, 16000, 2, 16, 0}},
    {FormatMuLaw, 2, 96000, {7, 2, 96000, 192000, 2, 8, 0}, {1, 2, 96000, 384000, 4, 16, 0}},
};

TEST(SampleFormatTest, BuildsFileAndDeviceFormatsOfEachCode) {
    for (const FormatCase& c : FormatCases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << ", " << c.channels << " ch, " << c.rate);
        const WaveFormatEx file = BuildWaveFormat(c.code, c.channels, c.rate);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(BuildDeviceFormat(file), c.device);
        // Reopening the file must give back the code it was made from.
        EXPECT_EQ(SampleFormatCodeOfTag(file), c.code);
    }
}

TEST(SampleFormatTest, DeviceFormatOfACompressedFileIsItsOwn) {
    // A compressed format the code does not expand goes to the device unchanged.
    const WaveFormatEx mp3{WaveFormatMpegLayer3, 2, 44100, 16000, 1, 0, 12};
    EXPECT_EQ(BuildDeviceFormat(mp3), mp3);
}

TEST(SampleFormatTest, CodeOfAnExistingFileFollowsItsTag) {
    struct Case {
        uint16_t tag;
        uint16_t bits;
        int32_t code;
    };
    // PCM maps by its bit width, tags 6 and 7 give 106 and 107, and any other compressed tag gives
    // 100.
    const Case cases[] = {
        {1, 8, 8},
        {1, 16, 16},
        {6, 8, 106},
        {7, 8, 107},
        {0x55, 0, 100},
        {2, 4, 100},
        {0x11, 4, 100},
        // Other PCM widths come through unchanged so the opener can refuse them.
        {1, 24, 24},
        {1, 32, 32},
    };
    for (const Case& c : cases) {
        WaveFormatEx format;
        format.formatTag = c.tag;
        format.bitsPerSample = c.bits;
        EXPECT_EQ(SampleFormatCodeOfTag(format), c.code) << "tag " << c.tag << " bits " << c.bits;
    }
}

TEST(SampleFormatTest, RoundHalfUpTruncatesTowardZeroAfterAddingAHalf) {
    struct Case {
        double x;
        int64_t rounded;
    };
    // NaN gives 0, and values past int64's range saturate at its limits.
    const Case cases[] = {
        {0.0, 0},
        {0.49, 0},
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {16000.0, 16000},
        // Truncation, not floor: the sum -0.2 becomes 0 and -1.1 becomes -1.
        {-0.5, 0},
        {-0.7, 0},
        {-1.5, -1},
        {-1.6, -1},
        {-2.6, -2},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfUp(c.x), c.rounded) << c.x;
    }
}

TEST(FrameArithmeticTest, ConvertsBetweenFramesAndBytes) {
    const WaveFormatEx pcm16Stereo = BuildWaveFormat(FormatPcm16, 2, 44100);
    const WaveFormatEx alawStereo = BuildWaveFormat(FormatALaw, 2, 44100);
    const WaveFormatEx pcm8Mono = BuildWaveFormat(FormatPcm8, 1, 8000);
    const WaveFormatEx mp3{WaveFormatMpegLayer3, 2, 44100, 16000, 1, 0, 12};  // 2.75625
    const WaveFormatEx imaAdpcm{0x11, 1, 22050, 11100, 512, 4, 2};            // 1017.08...
    const WaveFormatEx gsm{0x31, 1, 8000, 1625, 65, 0, 2};                    // 320
    const WaveFormatEx noBlockAlign{1, 2, 44100, 176400, 0, 16, 0};
    const WaveFormatEx noByteRate{0x55, 2, 44100, 0, 1, 0, 12};
    const WaveFormatEx noBlockAlignCompressed{0x55, 2, 44100, 16000, 0, 0, 12};
    // Nonsense, but representable: a minute number of samples per block.
    const WaveFormatEx absurd{0x55, 1, 1, 0xFFFFFFFF, 0xFFFF, 0, 0};

    struct Case {
        const char* name;
        WaveFormatEx format;
        bool compressed;
        int64_t frames;
        int64_t bytesOfFrames;
        int64_t bytes;
        int64_t framesOfBytes;
    };
    // Uncompressed conversions drop partial frames: 17643 / 4 is 4410. Compressed frames round
    // half up to whole blocks: 159 / 2.75625 = 57.7 gives 58 MP3 bytes, 508 / 1017.08 = 0.4995
    // gives no IMA block, and 509 gives one. Bytes give whole blocks times frames per block: 64 ×
    // 2.75625 = 176.4 gives 176. A zero block align or byte rate gives 0 either way. The absurd
    // format has about 1.5e-5 frames per block, so 2^50 frames overflow and saturate.
    const Case cases[] = {
        {"pcm16 stereo", pcm16Stereo, false, 4410, 17640, 17640, 4410},
        {"pcm16 stereo, partial frame dropped", pcm16Stereo, false, 1, 4, 17643, 4410},
        {"alaw stereo", alawStereo, false, 4410, 8820, 8820, 4410},
        {"pcm8 mono", pcm8Mono, false, 8000, 8000, 7999, 7999},
        {"mp3 one second", mp3, true, 44100, 16000, 16000, 44100},
        {"mp3 rounds frames to blocks", mp3, true, 159, 58, 64, 176},
        {"mp3 nothing", mp3, true, 0, 0, 0, 0},
        {"ima adpcm, just under half a block", imaAdpcm, true, 508, 0, 512, 1017},
        {"ima adpcm, just over half a block", imaAdpcm, true, 509, 512, 1024, 2034},
        {"gsm, exactly half a block rounds up", gsm, true, 160, 65, 65, 320},
        {"gsm, under half a block", gsm, true, 159, 0, 130, 640},
        {"zero block align", noBlockAlign, false, 4410, 0, 17640, 0},
        {"zero average bytes", noByteRate, true, 4410, 0, 17640, 0},
        {"zero compressed block align", noBlockAlignCompressed, true, 4410, 0, 17640, 0},
        {"absurd format saturates", absurd, true, int64_t{1} << 50,
         std::numeric_limits<int64_t>::max(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case decides which constructor is tested, and IsCompressed must report that choice.
        const FrameArithmetic arithmetic = c.compressed ? FrameArithmetic::Compressed(c.format)
                                                        : FrameArithmetic::Uncompressed(c.format);
        EXPECT_EQ(arithmetic.IsCompressed(), c.compressed);
        EXPECT_EQ(arithmetic.FramesToBytes(c.frames), c.bytesOfFrames);
        EXPECT_EQ(arithmetic.BytesToFrames(c.bytes), c.framesOfBytes);
    }
}

// A block's start maps back to that block whatever the rounding of the frames per block (a
// position the control reports reads back unchanged); the end of a sound takes the whole block
// it ends in.
TEST(FrameArithmeticTest, BlocksAndWhereTheyStart) {
    struct Case {
        const char* name;
        uint16_t blockAlign;
        double perBlock;
        int64_t frames;
        int64_t block;
        int64_t start;
        int64_t endBytes;
    };
    // With 505.055 frames a block, block 3 starts at 3 × 505.055 = 1515.165, rounded to 1515.
    // Frame 1515 must still map to block 3, although 1515 / 505.055 is 2.9997, while frame 1514
    // maps to block 2, which starts at 1010. EndBytes counts the whole block a sound ends in: 1500
    // frames end in block 2, giving 3 × 256 = 768. A zero frames-per-block gives 0 throughout.
    const Case cases[] = {
        {"505 frames, a block's start", 256, 505, 1515, 3, 1515, 768},
        {"505 frames, inside a block", 256, 505, 1500, 2, 1010, 768},
        {"505.055 from a byte rate, a block's start", 256, 505.055, 1515, 3, 1515, 768},
        {"505.055, a frame before it", 256, 505.055, 1514, 2, 1010, 768},
        {"MP3 bytes, a start rounded down", 1, 2.75625, 11, 4, 11, 4},
        {"MP3 bytes, after it", 1, 2.75625, 12, 4, 11, 5},
        {"nothing", 256, 505, 0, 0, 0, 0},
        {"no frames per block", 256, 0.0, 1515, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameArithmetic blocks = FrameArithmetic::Blocks(c.blockAlign, c.perBlock);
        EXPECT_TRUE(blocks.IsCompressed());
        EXPECT_EQ(blocks.BlockOf(c.frames), c.block);
        EXPECT_EQ(blocks.BlockStart(c.block), c.start);
        EXPECT_EQ(blocks.EndBytes(c.frames), c.endBytes);
    }
    // Every block's start, for a long stretch of blocks.
    for (const double perBlock : {505.055, 2036.04, 2.75625, 320.0}) {
        const FrameArithmetic blocks = FrameArithmetic::Blocks(1, perBlock);
        for (int64_t block = 0; block < 20000; ++block) {
            ASSERT_EQ(blocks.BlockOf(blocks.BlockStart(block)), block) << perBlock;
        }
    }
}

TEST(FrameArithmeticTest, SamplesPerBlockOfCompressedFormats) {
    // Frames per block are the rate times the block align over the byte rate: 44100 × 1 / 16000 =
    // 2.75625 and 8000 × 65 / 1625 = 320. A zero byte rate gives 0.
    EXPECT_DOUBLE_EQ(SamplesPerBlock({0x55, 2, 44100, 16000, 1, 0, 12}), 2.75625);
    EXPECT_DOUBLE_EQ(SamplesPerBlock({0x31, 1, 8000, 1625, 65, 0, 2}), 320.0);
    EXPECT_EQ(SamplesPerBlock({0x55, 2, 44100, 0, 1, 0, 12}), 0.0);
}

TEST(FrameArithmeticTest, ALawDeviceBufferBecomesHalfAsManyFileBytes) {
    const WaveFormatEx file = BuildWaveFormat(FormatALaw, 2, 44100);
    const WaveFormatEx device = BuildDeviceFormat(file);
    // 0.1 s of 16-bit stereo from the device.
    const int64_t deviceBytes = 17640;
    // 17640 is a tenth of the device's 176400 bytes a second, which at 4 bytes a frame is 4410
    // frames, or 8820 bytes in the file's 2-byte frames.
    ASSERT_EQ(deviceBytes, device.avgBytesPerSec / 10);

    const int64_t frames = FrameArithmetic::Uncompressed(device).BytesToFrames(deviceBytes);
    EXPECT_EQ(frames, 4410);
    EXPECT_EQ(FrameArithmetic::Uncompressed(file).FramesToBytes(frames), 8820);
    EXPECT_EQ(FrameArithmetic::Uncompressed(file).BytesToFrames(8820), 4410);
    // The same count from the device buffer: bytes / the file's block align, halved.
    EXPECT_EQ(deviceBytes / file.blockAlign / 2, 4410);
}

}  // namespace
}  // namespace kora486
