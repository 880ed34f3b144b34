/*
 * Tests RoundUpToMultiple and ConversionState, which sets up codec streams between a compressed
 * file format and 16-bit PCM. SetUp sizes the decode and encode buffers once, for about a tenth of
 * a second of PCM, and leaves the streams closed. Resume opens the streams and prepares the
 * headers on them. Suspend closes them again while the buffers stay in place, and Release frees
 * the buffers. The tests check buffer sizes against block alignment, the lifecycle across two
 * runs, and whether a failed SetUp leaves any state behind.
 */
#include "files/ConversionState.h"

#include <gtest/gtest.h>

#include "codecs/drivers/ImaAdpcmDriver.h"
#include "format/WaveFormatRecord.h"
#include "support/CodecFiles.h"

namespace kora486 {
namespace {

using testing::OfferedFormat;

TEST(RoundUpToMultipleTest, RaisesToTheNextMultiple) {
    EXPECT_EQ(RoundUpToMultiple(0, 256), 0u);
    EXPECT_EQ(RoundUpToMultiple(1, 256), 256u);
    EXPECT_EQ(RoundUpToMultiple(256, 256), 256u);
    EXPECT_EQ(RoundUpToMultiple(257, 256), 512u);
    // A multiple of 0 returns the value unchanged.
    EXPECT_EQ(RoundUpToMultiple(7, 0), 7u);
}

// The buffers are sized once for 100 ms of PCM; the streams are open only between Resume and
// Suspend, and the buffers outlive them until Release.
TEST(ConversionStateTest, SizesBuffersOnceAndOpensStreamsOnlyWhileRunning) {
    struct Case {
        const char* name;
        FormatRecord format;
        bool playOnly;
        double framesPerBlock;  // 0: from the byte rate
    };
    // With 1024-byte blocks and a byte rate of 16000, a derivation from the byte rate would give
    // 8000/16000·1024 = 512 frames. The expected 2041 shows that frames per block come from the
    // format itself here.
    FormatRecord longBlocks = ImaAdpcmDriver::Format(1, 8000, 1024);
    longBlocks.header.avgBytesPerSec = 16000;  // as ffmpeg writes it
    const Case cases[] = {
        {"IMA ADPCM mono 8000", OfferedFormat(0x11, 8000, 1), false, 505},
        {"IMA ADPCM stereo 44100", OfferedFormat(0x11, 44100, 2), false, 2041},
        {"MS ADPCM stereo 22050", OfferedFormat(0x02, 22050, 2), false, 1012},
        {"GSM 6.10", OfferedFormat(0x31, 8000, 1), false, 320},
        {"MPEG Layer-3 128 kbit/s", OfferedFormat(0x55, 44100, 2, 16000), false, 0},
        {"MPEG Layer-3 play only", OfferedFormat(0x55, 22050, 1), true, 0},
        // A block of 2041 frames outlasts the 800 of a buffer: one block on each side.
        {"IMA ADPCM 8000, 1024-byte blocks", longBlocks, false, 2041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& file = c.format.header;
        const FormatRecord pcm = FormatRecord::Pcm(file.channels, file.samplesPerSec, 16);
        ConversionState conversion;
        ASSERT_EQ(conversion.SetUp(c.format.Bytes(), pcm.Bytes(), c.playOnly), CodecResult::Ok);
        EXPECT_TRUE(conversion.IsSetUp());
        EXPECT_FALSE(conversion.DecodeStream) << "suspended after the set-up";
        EXPECT_FALSE(conversion.EncodeStream);
        EXPECT_EQ(conversion.AcmFileFormat, c.format.Bytes());
        EXPECT_EQ(conversion.FileBlockAlign(), file.blockAlign);
        // Where the case gives 0, frames per block are rate / byte rate · blockAlign. For 44100 Hz
        // at 16000 bytes/s that is 2.75625 frames per byte.
        EXPECT_DOUBLE_EQ(conversion.SamplesPerBlock,
                         c.framesPerBlock > 0
                             ? c.framesPerBlock
                             : double(file.samplesPerSec) / file.avgBytesPerSec * file.blockAlign);
        EXPECT_DOUBLE_EQ(FramesPerBlockOf(c.format.Bytes()), conversion.SamplesPerBlock);

        const uint32_t tenth = pcm.header.avgBytesPerSec / 10;
        // The buffer is a tenth of the PCM byte rate, rounded down to whole frames. For 8000 Hz
        // mono 16-bit that is 16000/10 = 1600 bytes, 1600 % 2 = 0, so 1600 bytes or 800 frames.
        EXPECT_EQ(conversion.PcmBufferBytes, tenth - tenth % pcm.header.blockAlign);
        EXPECT_GT(conversion.DecodeSourceBytes, 0u);
        EXPECT_EQ(conversion.DecodeSourceBytes % file.blockAlign, 0u);
        EXPECT_EQ(conversion.DecodeHeader.source.size(), conversion.DecodeSourceBytes);
        EXPECT_EQ(conversion.DecodeHeader.destination.size(), conversion.PcmBufferBytes);
        if (c.playOnly) {
            EXPECT_EQ(conversion.EncodedBufferBytes, 0u) << "no encode side";
            EXPECT_TRUE(conversion.EncodeHeader.source.empty());
        } else {
            EXPECT_GT(conversion.EncodedBufferBytes, 0u);
            EXPECT_EQ(conversion.EncodedBufferBytes % file.blockAlign, 0u);
            EXPECT_EQ(conversion.EncodeHeader.source.size(), conversion.PcmBufferBytes);
            EXPECT_EQ(conversion.EncodeHeader.destination.size(), conversion.EncodedBufferBytes);
        }

        const uint8_t* decodeBuffer = conversion.DecodeHeader.source.data();
        // The second run shows that Resume after Suspend reopens the streams on the same buffers,
        // with the lengths restored.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(conversion.Resume(), CodecResult::Ok);
            ASSERT_TRUE(conversion.DecodeStream);
            // preparedOn records which stream a header was prepared on. Suspend sets it back to
            // null.
            EXPECT_EQ(conversion.DecodeHeader.preparedOn, conversion.DecodeStream.get());
            EXPECT_EQ(conversion.DecodeHeader.sourceLength, conversion.DecodeSourceBytes);
            EXPECT_EQ(conversion.DecodeHeader.destinationLength, conversion.PcmBufferBytes);
            EXPECT_EQ(bool(conversion.EncodeStream), !c.playOnly);
            if (!c.playOnly) {
                EXPECT_EQ(conversion.EncodeHeader.preparedOn, conversion.EncodeStream.get());
                EXPECT_EQ(conversion.EncodeHeader.sourceLength, conversion.PcmBufferBytes);
                EXPECT_EQ(conversion.EncodeHeader.destinationLength, conversion.EncodedBufferBytes);
                // A whole buffer of PCM fits the encode side.
                EXPECT_EQ(conversion.EncodeStream->Convert(conversion.EncodeHeader,
                                                           ConvertStart | ConvertEnd),
                          CodecResult::Ok);
                // Zeroing the length here lets the next run's check confirm that Resume restores
                // it.
                conversion.EncodeHeader.sourceLength = 0;  // Resume sets the lengths back
            }
            conversion.Suspend();
            EXPECT_FALSE(conversion.DecodeStream);
            EXPECT_FALSE(conversion.EncodeStream);
            EXPECT_EQ(conversion.DecodeHeader.preparedOn, nullptr);
            EXPECT_EQ(conversion.DecodeHeader.source.data(), decodeBuffer) << "buffers stay";
        }
        conversion.Suspend();  // twice is harmless

        conversion.Release();
        EXPECT_FALSE(conversion.IsSetUp());
        EXPECT_TRUE(conversion.DecodeHeader.source.empty());
        EXPECT_EQ(conversion.PcmBufferBytes, 0u);
        // After Release, Resume returns Ok but opens no stream.
        EXPECT_EQ(conversion.Resume(), CodecResult::Ok) << "nothing to resume";
        EXPECT_FALSE(conversion.DecodeStream);
    }
}

TEST(ConversionStateTest, AFailedSetUpLeavesNothingBehind) {
    const FormatRecord ima = OfferedFormat(0x11, 8000, 1);
    std::vector<uint8_t> unknown = ima.Bytes();
    WriteLe16(unknown.data(), 0x1234);
    const auto pcm = FormatRecord::Pcm(1, 8000, 16).Bytes();
    const auto pcmOtherRate = FormatRecord::Pcm(1, 11025, 16).Bytes();
    std::vector<uint8_t> noBlockAlign = ima.Bytes();
    // Offset 12 is blockAlign in the WAVEFORMATEX layout.
    WriteLe16(noBlockAlign.data() + 12, 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> pcm;
    };
    const Case cases[] = {
        {"no codec for the tag", unknown, pcm},
        {"no codec between these two", ima.Bytes(), pcmOtherRate},
        {"block align 0", noBlockAlign, pcm},
        {"record cut short", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 10), pcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionState conversion;
        // Whatever step fails, SetUp must leave no stream and no buffer behind.
        EXPECT_NE(conversion.SetUp(c.file, c.pcm, false), CodecResult::Ok);
        EXPECT_FALSE(conversion.IsSetUp());
        EXPECT_FALSE(conversion.DecodeStream);
        EXPECT_FALSE(conversion.EncodeStream);
        EXPECT_TRUE(conversion.DecodeHeader.source.empty());
        EXPECT_TRUE(conversion.EncodeHeader.destination.empty());
    }
}

}  // namespace
}  // namespace kora486
