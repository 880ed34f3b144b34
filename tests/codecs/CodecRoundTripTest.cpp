/*
 * Encodes a sine through each codec driver by way of CodecManager, decodes it back and checks the
 * result's block alignment, length and signal-to-noise ratio. Each case pairs a coded format with
 * a 16-bit PCM format of the same channels and rate. RunStream drives both directions in chunks.
 * The decoder's size queries turn the PCM chunk into a matching coded chunk, and one coded block
 * into its PCM size, which bounds the padding.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/G711Driver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "support/CodecTestSupport.h"

namespace kora486 {
namespace {

using testing::RunStream;
using testing::SinePcm;
using testing::SnrDb;

class CodecRoundTripTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test gets its own manager and drivers.
    CodecManager manager_{MakeCodecDrivers()};
};

// Every driver, through the manager: PCM in, the coded form, PCM out, compared with what went in.
TEST_F(CodecRoundTripTest, SineThroughEveryCodec) {
    struct Case {
        std::string name;
        FormatRecord coded;
        double minSnrDb;
    };
    // The thresholds differ per case; the "odd block" cases use block sizes of 264 and 301 bytes.
    const Case cases[] = {
        {"pcm 8 bit", FormatRecord::Pcm(1, 8000, 8), 40.0},
        {"a-law", G711Driver::Format(WaveFormatALaw, 2, 44100), 33.0},
        {"u-law", G711Driver::Format(WaveFormatMuLaw, 1, 8000), 33.0},
        {"ima mono 8000", ImaAdpcmDriver::Format(1, 8000, 256), 27.0},
        {"ima stereo 44100", ImaAdpcmDriver::Format(2, 44100, 2048), 38.0},
        {"ima stereo 22050 odd block", ImaAdpcmDriver::Format(2, 22050, 264), 32.0},
        {"ms mono 11025", MsAdpcmDriver::Format(1, 11025, 256), 38.0},
        {"ms stereo 44100", MsAdpcmDriver::Format(2, 44100, 2048), 50.0},
        {"ms stereo 22050 odd block", MsAdpcmDriver::Format(2, 22050, 301), 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        // A second and a bit, so that the last block is partial.
        const std::vector<uint8_t> input =
            SinePcm(h.samplesPerSec + 333, h.channels, h.samplesPerSec);
        // A tenth of a second rounded down to whole frames, e.g. avgBytesPerSec 176400 and
        // blockAlign 4 give 17640.
        const uint32_t chunk =
            pcm.header.avgBytesPerSec / 10 / pcm.header.blockAlign * pcm.header.blockAlign;
        const auto coded = RunStream(manager_, pcm, c.coded, input, chunk);
        ASSERT_TRUE(coded);
        // The last, partial block is filled up, so the coded stream is whole blocks.
        EXPECT_EQ(coded->size() % h.blockAlign, 0u);
        uint32_t codedChunk = 0;
        std::unique_ptr<CodecStream> decoder;
        ASSERT_EQ(manager_.OpenStream(c.coded.Bytes(), pcm.Bytes(), decoder), CodecResult::Ok);
        // codedChunk is the coded byte count whose decoding fits in chunk, so the decoder works in
        // steps comparable to the encoder's.
        ASSERT_EQ(decoder->SizeByDestination(chunk, codedChunk), CodecResult::Ok);
        const auto decoded = RunStream(manager_, c.coded, pcm, *coded, codedChunk);
        ASSERT_TRUE(decoded);
        // Encoders fill the last block up; nothing goes missing and less than a block is added.
        uint32_t blockPcm = 0;
        // blockPcm, the PCM bytes of one full block, bounds how much the padding can add.
        ASSERT_EQ(decoder->SizeBySource(h.blockAlign, blockPcm), CodecResult::Ok);
        ASSERT_GE(decoded->size(), input.size());
        // The ASSERT_GE above rules out an unsigned wrap in this subtraction.
        EXPECT_LT(decoded->size() - input.size(), blockPcm);
        EXPECT_GE(SnrDb(input, *decoded), c.minSnrDb);
    }
}

}  // namespace
}  // namespace kora486
