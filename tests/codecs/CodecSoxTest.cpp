// Interoperability of the ADPCM drivers with SoX: files we write, SoX reads; files SoX writes, we
// read; and both decoders agree sample for sample.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "support/CodecTestSupport.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::ReadAll;
using testing::RunStream;
using testing::SinePcm;
using testing::SnrDb;
using testing::WavBuilder;
using testing::WriteAll;

// Raw chunk bodies; format holds the bytes FormatRecord::Parse takes.
struct WavContents {
    std::vector<uint8_t> format;
    std::vector<uint8_t> data;
};

// The "fmt " and "data" bodies of a WAV file; empty when either is missing.
WavContents ReadWav(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return {testing::ChunkBody(bytes, "fmt "), testing::ChunkBody(bytes, "data")};
}

// Builds a RIFF WAV in memory. Compressed formats also get a 32-bit little-endian fact chunk with
// the frame count, as WAVE expects, so a reader can tell the true length despite the padded last
// block.
std::vector<uint8_t> WavFile(const FormatRecord& format, uint32_t frames,
                             const std::vector<uint8_t>& data) {
    WavBuilder wav;
    wav.Riff().Chunk("fmt ", format.Bytes());
    if (format.header.formatTag != WaveFormatPcm) {
        wav.Chunk("fact", WavBuilder::Le32(frames));
    }
    return wav.Chunk("data", data).Bytes();
}

class CodecSoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips every test of the fixture when the shell cannot find sox.
        if (std::system("command -v sox >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "sox is not installed";
        }
    }

    // Runs sox with the arguments; false when it fails.
    static bool Sox(const std::string& arguments) {
        // -q and -V1 keep sox quiet. stderr is merged into stdout, and a zero status means
        // success.
        return std::system(("sox -q -V1 " + arguments + " 2>&1").c_str()) == 0;
    }

    // Single quotes keep spaces in temporary paths intact through the shell.
    static std::string Quoted(const std::filesystem::path& path) {
        return "'" + path.string() + "'";
    }

    // Each case reuses the same file names, so later cases overwrite earlier files.
    testing::TempFolder folder_{"codec-sox"};
    CodecManager manager_{MakeCodecDrivers()};
};

// soxEncoding is the value given to sox's -e option when sox writes the coded file.
struct SoxCase {
    std::string name;
    FormatRecord coded;
    std::string soxEncoding;
    double minSnrDb;
};

std::vector<SoxCase> SoxCases() {
    return {
        {"ima mono 8000", ImaAdpcmDriver::Format(1, 8000, 256), "ima-adpcm", 27.0},
        {"ima stereo 44100", ImaAdpcmDriver::Format(2, 44100, 2048), "ima-adpcm", 38.0},
        {"ms mono 11025", MsAdpcmDriver::Format(1, 11025, 256), "ms-adpcm", 38.0},
        {"ms stereo 44100", MsAdpcmDriver::Format(2, 44100, 2048), "ms-adpcm", 45.0},
    };
}

TEST_F(CodecSoxTest, SoxReadsWhatWeWrite) {
    for (const SoxCase& c : SoxCases()) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        // One second plus 777 frames, so the last block is partial and the fact count is less than
        // the padded length.
        const uint32_t frames = h.samplesPerSec + 777;
        const std::vector<uint8_t> input = SinePcm(frames, h.channels, h.samplesPerSec);
        // Encodes in tenth-of-a-second chunks, then decodes our own output four blocks at a time
        // as a reference.
        const auto coded = RunStream(manager_, pcm, c.coded, input, pcm.header.avgBytesPerSec / 10);
        ASSERT_TRUE(coded);
        const auto ours = RunStream(manager_, c.coded, pcm, *coded, h.blockAlign * 4u);
        ASSERT_TRUE(ours);

        const auto adpcm = folder_.Dir() / "ours.wav";
        const auto decoded = folder_.Dir() / "sox-decoded.wav";
        WriteAll(adpcm, WavFile(c.coded, frames, *coded));
        // sox decodes our file into a 16-bit signed PCM WAV.
        ASSERT_TRUE(Sox(Quoted(adpcm) + " -e signed-integer -b 16 " + Quoted(decoded)));
        const WavContents theirs = ReadWav(decoded);
        // sox's decoding must hold at least as many bytes as the input.
        ASSERT_GE(theirs.data.size(), input.size());
        EXPECT_GE(SnrDb(input, theirs.data), c.minSnrDb);
        // Both decoders follow the same predictor: they agree exactly.
        const size_t common = std::min(theirs.data.size(), ours->size());
        EXPECT_TRUE(std::equal(theirs.data.begin(), theirs.data.begin() + static_cast<long>(common),
                               ours->begin()));
    }
}

TEST_F(CodecSoxTest, WeReadWhatSoxWrites) {
    for (const SoxCase& c : SoxCases()) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        const uint32_t frames = h.samplesPerSec + 777;
        const std::vector<uint8_t> input = SinePcm(frames, h.channels, h.samplesPerSec);
        const auto source = folder_.Dir() / "input.wav";
        const auto adpcm = folder_.Dir() / "sox.wav";
        const auto decoded = folder_.Dir() / "sox-decoded.wav";
        WriteAll(source, WavFile(pcm, frames, input));
        // sox encodes with its own block size, then decodes its own file to give the reference
        // output.
        ASSERT_TRUE(Sox(Quoted(source) + " -e " + c.soxEncoding + " " + Quoted(adpcm)));
        ASSERT_TRUE(Sox(Quoted(adpcm) + " -e signed-integer -b 16 " + Quoted(decoded)));

        const WavContents written = ReadWav(adpcm);
        FormatRecord format;
        // The format comes from sox's fmt chunk, so our decoder runs with sox's block size and
        // extra fields.
        ASSERT_TRUE(FormatRecord::Parse(written.format, format));
        EXPECT_EQ(format.header.formatTag, h.formatTag);
        // Decodes three of sox's blocks per call.
        const auto ours =
            RunStream(manager_, format, pcm, written.data, format.header.blockAlign * 3u);
        ASSERT_TRUE(ours);
        ASSERT_GE(ours->size(), input.size());
        // SoX picks its own block sizes and steps; what matters is that the sine comes back.
        EXPECT_GE(SnrDb(input, *ours), 24.0);
        const WavContents theirs = ReadWav(decoded);
        const size_t common = std::min(theirs.data.size(), ours->size());
        // Both outputs hold at least the whole input, so the compared range covers the entire
        // signal.
        EXPECT_GE(common, input.size());
        EXPECT_TRUE(std::equal(theirs.data.begin(), theirs.data.begin() + static_cast<long>(common),
                               ours->begin()));
    }
}

}  // namespace
}  // namespace kora486
