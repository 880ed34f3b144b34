// Our GSM and MP3 data against the command-line tools that other programs would use on it, and
// their files through our drivers. Each test is skipped when its tool is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codecs/CodecManager.h"
#include "codecs/drivers/GsmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "sound/virtual/PcmWavFile.h"
#include "support/CodecTestSupport.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::Channel;
using testing::ChunkBody;
using testing::Frequency;
using testing::Sine;
using testing::SineLevelDb;
using testing::ToBytes;
using testing::ToSamples;
using testing::WavBuilder;

// Asks the shell's command -v whether the tool is on the path, with all output discarded;
// std::system returns zero only when that lookup exits successfully.
bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// GTEST_SKIP returns from the enclosing function, so the macro belongs in the test body itself,
// before anything that needs the tool.
#define REQUIRE_TOOL(tool)                                       \
    if (!HaveTool(tool)) {                                       \
        GTEST_SKIP() << "the " << tool << " command is missing"; \
    }

// A folder of its own for each test, removed afterwards.
class GsmMp3InteropTest : public ::testing::Test {
protected:
    // Each command runs inside the test's own folder, so file names in commands are relative to
    // it; a non-zero exit fails and shows the command.
    void Run(const std::string& command) const {
        ASSERT_EQ(std::system(("cd " + folder.Dir().string() + " && " + command).c_str()), 0)
            << command;
    }

    // Writes a 16-bit PCM WAV: a header from PcmWavHeader sized for samples.size() × 2 data bytes,
    // followed by the interleaved samples as bytes.
    void WritePcmWav(const std::string& name, const std::vector<int16_t>& samples,
                     uint16_t channels, uint32_t rate) const {
        const FormatRecord format = FormatRecord::Pcm(channels, rate, 16);
        const auto header = PcmWavHeader(format.header, uint32_t(samples.size() * 2));
        std::vector<uint8_t> bytes(header.begin(), header.end());
        const auto data = ToBytes(samples);
        bytes.insert(bytes.end(), data.begin(), data.end());
        folder.Write(name, bytes);
    }

    // On a read failure the error text is reported and an empty PcmWav is returned, so the
    // caller's format checks fail instead of reading a missing value.
    PcmWav ReadPcmWav(const std::string& name) const {
        std::string error;
        const std::optional<PcmWav> wav = ReadPcmWavFile(folder.Path(name), &error);
        EXPECT_TRUE(wav) << error;
        return wav.value_or(PcmWav{});
    }

    // Each test gets its own folder, because gtest builds a new fixture for each test.
    testing::TempFolder folder{"codecs"};
};

// Converts through a stream of the system's manager with one prepared header, 100 ms of PCM at
// a time, carrying unused source over as the engine does.
std::vector<uint8_t> Convert(const FormatRecord& from, const FormatRecord& to,
                             const std::vector<uint8_t>& input) {
    // Opens the stream from raw record bytes, so this path also covers the manager choosing the
    // driver by tag; if no stream opens, the result is empty.
    std::unique_ptr<CodecStream> stream;
    EXPECT_EQ(CodecManager::System().OpenStream(from.Bytes(), to.Bytes(), stream), CodecResult::Ok);
    if (!stream) {
        return {};
    }
    // Encoding means the source is PCM; in either direction the PCM side's header fixes the chunk
    // size.
    const bool encoding = from.header.formatTag == WaveFormatPcm;
    const WaveFormatEx& pcm = encoding ? from.header : to.header;
    // 100 ms, rounded down to whole sample frames: for example 176400 / 10 = 17640 bytes at 44100
    // Hz 16-bit stereo, or 1600 bytes at 8000 Hz mono.
    const uint32_t pcmBytes = pcm.avgBytesPerSec / 10 / pcm.blockAlign * pcm.blockAlign;
    uint32_t otherBytes = 0;
    // The other buffer is sized from the PCM one: output room when encoding, the source needed
    // when decoding.
    EXPECT_EQ(encoding ? stream->SizeBySource(pcmBytes, otherBytes)
                       : stream->SizeByDestination(pcmBytes, otherBytes),
              CodecResult::Ok);
    // One header with fixed buffers is prepared once, reused by every Convert call and unprepared
    // at the end.
    ConversionHeader header;
    header.source.resize(encoding ? pcmBytes : otherBytes);
    header.destination.resize(encoding ? otherBytes : pcmBytes);
    EXPECT_EQ(stream->Prepare(header), CodecResult::Ok);
    std::vector<uint8_t> out;
    size_t offset = 0;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    for (int guard = 0; guard < 100000; ++guard) {
        // Source left unused by the last call is moved to the front before new input is appended;
        // the regions can overlap, hence memmove.
        const size_t leftover = header.sourceLength - header.sourceUsed;
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, leftover);
        // Fills the remaining room, or takes all that is left of the input if that is less.
        const size_t take = std::min(header.source.size() - leftover, input.size() - offset);
        std::copy_n(input.begin() + long(offset), take, header.source.begin() + long(leftover));
        offset += take;
        // Once the input is used up, every later call carries ConvertEnd.
        const bool last = offset == input.size();
        header.sourceLength = uint32_t(leftover + take);
        header.destinationLength = uint32_t(header.destination.size());
        EXPECT_EQ(stream->Convert(header, last ? flags | ConvertEnd : flags), CodecResult::Ok);
        out.insert(out.end(), header.destination.begin(),
                   header.destination.begin() + header.destinationUsed);
        // ConvertStart goes only with the first call; ConvertWholeBlocks stays on for every call.
        flags = ConvertWholeBlocks;
        // The loop stops only after a call with ConvertEnd that took nothing and gave nothing, so
        // output held back until the end is drained over as many calls as it needs; the guard
        // limits a stream that never settles.
        if (last && header.sourceUsed == 0 && header.destinationUsed == 0) {
            break;
        }
    }
    EXPECT_EQ(stream->Unprepare(header), CodecResult::Ok);
    return out;
}

// Frequency and level of the middle of the sound, per channel.
void ExpectSine(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, size_t from,
                size_t to, double hz, double levelDb, double levelTolerance) {
    // Each channel's slice must have a pitch within hz / 400 (1.1 Hz at 440 Hz) and the given
    // level within its tolerance.
    for (uint16_t c = 0; c < channels; ++c) {
        const auto body = Channel(samples, channels, c, from, to);
        EXPECT_NEAR(Frequency(body, rate), hz, hz / 400.0);
        EXPECT_NEAR(SineLevelDb(body), levelDb, levelTolerance);
    }
}

// 576 + 529 samples.
constexpr size_t Mp3CodecShift = 1105;  // LAME's encoder delay and mpg123's decoder delay

TEST_F(GsmMp3InteropTest, OurMp3FramesPlayWithMpg123) {
    REQUIRE_TOOL("mpg123");
    // Three rates, one stereo and two mono, each at a bit rate that suits it.
    const struct {
        uint32_t rate;
        uint16_t channels;
        uint32_t kbit;
    } cases[] = {{44100, 2, 128}, {22050, 1, 32}, {8000, 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const FormatRecord mp3 = Mp3Driver::MakeFormat(c.rate, c.channels, c.kbit);
        const FormatRecord pcm = FormatRecord::Pcm(c.channels, c.rate, 16);
        // One second of tone through our encoder.
        folder.Write("ours.mp3",
                     Convert(pcm, mp3, ToBytes(Sine(c.rate, c.channels, c.rate, 440.0, 8192.0))));
        Run("mpg123 -q -w played.wav ours.mp3");
        const PcmWav played = ReadPcmWav("played.wav");
        EXPECT_EQ(played.format.samplesPerSec, c.rate);
        ASSERT_EQ(played.format.channels, c.channels);
        const auto samples = ToSamples(played.samples);
        const size_t perFrame = Mp3Driver::SamplesPerFrame(c.rate);
        // The decoded length is the input plus the codec shift, rounded up to whole frames: at
        // 44100 Hz with 1152-sample frames, (44100 + 1105 + 1151) / 1152 = 40 frames, or 46080
        // samples.
        EXPECT_EQ(samples.size() / c.channels,
                  (c.rate + Mp3CodecShift + perFrame - 1) / perFrame * perFrame);
        // Measures from 100 ms to 900 ms of the input, moved later by the codec shift.
        ExpectSine(samples, c.channels, c.rate, Mp3CodecShift + c.rate / 10,
                   Mp3CodecShift + c.rate * 9 / 10, 440.0, -12.04, 1.0);
    }
}

TEST_F(GsmMp3InteropTest, OurGsmWavPlaysWithSox) {
    REQUIRE_TOOL("sox");
    const FormatRecord gsm = GsmDriver::MakeFormat(8000);
    const auto data =
        Convert(FormatRecord::Pcm(1, 8000, 16), gsm, ToBytes(Sine(8000, 1, 8000, 440.0, 8192.0)));
    // One second at 8000 Hz is exactly 25 blocks of 320 samples, which is 1625 bytes.
    ASSERT_EQ(data.size(), 25u * 65);
    // The file is built by hand: RIFF, our record as the fmt chunk, a fact chunk holding the
    // 8000-sample count, then the blocks.
    folder.Write("ours.wav", WavBuilder()
                                 .Riff()
                                 .Chunk("fmt ", gsm.Bytes())
                                 .Chunk("fact", WavBuilder::Le32(8000))
                                 .Chunk("data", data)
                                 .Bytes());
    // sox writes the result as 16-bit signed PCM so that ReadPcmWav can read it.
    Run("sox ours.wav -b 16 -e signed-integer played.wav");
    const PcmWav played = ReadPcmWav("played.wav");
    EXPECT_EQ(played.format.samplesPerSec, 8000u);
    ASSERT_EQ(played.format.channels, 1);
    const auto samples = ToSamples(played.samples);
    // 8000 samples in and 8000 out, because the input filled its blocks exactly.
    EXPECT_EQ(samples.size(), 8000u);
    // 800 to 7200 is the middle 80%.
    ExpectSine(samples, 1, 8000, 800, 7200, 440.0, -12.04, 1.5);
}

TEST_F(GsmMp3InteropTest, LameFilesDecodeHere) {
    REQUIRE_TOOL("lame");
    // One second of stereo tone, written once and reused by every case.
    WritePcmWav("source.wav", Sine(44100, 2, 44100, 440.0, 8192.0), 2, 44100);
    const FormatRecord mp3 = Mp3Driver::MakeFormat(44100, 2, 128);
    const FormatRecord pcm = FormatRecord::Pcm(2, 44100, 16);
    // Only the bare stream keeps the delay and padding, giving (44100 + 1105 + 1151) / 1152 × 1152
    // = 46080 frames; the other two must come back at exactly 44100, and an ID3v2 tag in front of
    // the frames must not disturb that.
    const struct {
        const char* name;
        const char* options;
        size_t frames;
    } cases[] = {
        // Its tag frame tells the decoder the delay and padding, which are then left out.
        {"with LAME's tag frame", "", 44100},
        {"with an ID3v2 tag in front", "--tt Sine --add-id3v2", 44100},
        {"bare frames", "-t", (44100 + Mp3CodecShift + 1151) / 1152 * 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(std::string("lame --quiet --cbr -b 128 ") + c.options + " source.wav lame.mp3");
        // LAME's whole file, tags included, goes through our decoder.
        const auto samples = ToSamples(Convert(mp3, pcm, folder.Read("lame.mp3")));
        EXPECT_EQ(samples.size() / 2, c.frames);
        // Exactly 44100 frames means the delay was trimmed and the tone starts at zero; otherwise
        // it sits CodecShift samples later.
        const size_t shift = c.frames == 44100 ? 0 : Mp3CodecShift;
        ExpectSine(samples, 2, 44100, shift + 4410, shift + 39690, 440.0, -12.04, 1.0);
    }
}

TEST_F(GsmMp3InteropTest, OurMp3FramesAreLamesCommandLineFrames) {
    // The same library with the same settings: constant bit rate, joint stereo, no tag frame.
    REQUIRE_TOOL("lame");
    const auto samples = Sine(44100, 2, 44100, 440.0, 8192.0);
    WritePcmWav("source.wav", samples, 2, 44100);
    Run("lame --quiet --cbr -b 128 -m j -t source.wav lame.mp3");
    // The comparison is byte for byte, so any difference in settings or framing fails here.
    EXPECT_EQ(Convert(FormatRecord::Pcm(2, 44100, 16), Mp3Driver::MakeFormat(44100, 2, 128),
                      ToBytes(samples)),
              folder.Read("lame.mp3"));
}

TEST_F(GsmMp3InteropTest, SoxGsmFilesDecodeHere) {
    REQUIRE_TOOL("sox");
    // 8000 frames fill 25 blocks exactly; 7000 frames leave a partial last block.
    for (const uint32_t frames : {8000u, 7000u}) {
        SCOPED_TRACE(frames);
        WritePcmWav("source.wav", Sine(frames, 1, 8000, 440.0, 8192.0), 1, 8000);
        // sox encodes to GSM inside a WAV with its own fmt record.
        Run("sox source.wav -e gsm-full-rate sox.wav");
        const auto riff = folder.Read("sox.wav");
        FormatRecord gsm;
        // sox's fmt record must parse and pass our CheckFormat before its data chunk is decoded.
        ASSERT_TRUE(FormatRecord::Parse(ChunkBody(riff, "fmt "), gsm));
        ASSERT_EQ(GsmDriver().CheckFormat(gsm), CodecResult::Ok);
        const auto data = ChunkBody(riff, "data");
        const auto samples = ToSamples(Convert(gsm, FormatRecord::Pcm(1, 8000, 16), data));
        // Rounded up to whole 320-sample blocks: 7000 frames give 22 blocks, or 7040 samples.
        EXPECT_EQ(samples.size(), (frames + 319) / 320 * 320);
        ExpectSine(samples, 1, 8000, frames / 10, frames * 9 / 10, 440.0, -12.04, 1.5);
    }
}

}  // namespace
}  // namespace kora486
