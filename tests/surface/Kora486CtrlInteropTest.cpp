// The control's files against the tools other programs would use on them: what it records, SoX
// and mpg123 decode to the sine it recorded; what SoX and LAME write, it opens and plays to the
// end. The control runs over virtual devices with the fast clock. A test is skipped when a tool it
// needs is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codecs/drivers/GsmDriver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "format/FormatRecord.h"
#include "format/SampleFormat.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "sound/virtual/PcmWavFile.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"
#include "support/ByteVector.h"
#include "support/CodecTestSupport.h"
#include "support/WavBuilder.h"
#include "surface/ControlFixture.h"
#include "surface/Kora486Ctrl.h"

namespace kora486::testing {
namespace {

constexpr double SineHz = 440.0;
constexpr double SineDb = -6.0;  // the peak of the recorded sine, dBFS
// LAME's encoder delay and mpg123's decoder delay: MP3 sound starts this late and may end as
// much later again, padded to whole frames.
constexpr uint32_t Mp3Shift = 1105;
constexpr uint32_t Mp3FrameSamples = 1152;

bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Frequency and level of each channel over the middle half of the sound.
void ExpectSine(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                size_t frames, double levelTolerance) {
    ASSERT_GT(channels, 0);
    for (uint16_t c = 0; c < channels; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const auto body = Channel(samples, channels, c, frames / 4, frames * 3 / 4);
        EXPECT_NEAR(Frequency(body, rate), SineHz, SineHz / 400.0);
        EXPECT_NEAR(SineLevelDb(body), SineDb, levelTolerance);
    }
}

// How far a codec may take the length of a sound, in frames: `under` fewer, `over` more (the
// last block decoded whole, the MP3 delay and padding).
struct LengthSlack {
    uint32_t under = 0;
    uint32_t over = 0;
};

class ControlInteropTest : public ControlTest {
protected:
    ControlInteropTest() : ControlTest(VirtualClock::Fast) {
        source = [] { return MakeSineSource(SineHz, SineDb); };
    }

    // Runs a command in the test's folder; false when it fails.
    bool Run(const std::string& command) const {
        return std::system(("cd '" + folder.Dir().string() + "' && " + command + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    // Frames ffmpeg decodes a file to; -1 when it cannot.
    int64_t FfmpegFrames(const std::string& file, uint16_t channels) const {
        if (!Run("ffmpeg -v error -y -i " + file + " -f s16le -acodec pcm_s16le decoded.raw")) {
            return -1;
        }
        return static_cast<int64_t>(std::filesystem::file_size(Path("decoded.raw")) /
                                    (2u * channels));
    }

    void UseAcmFormat(const FormatRecord& format) {
        ASSERT_EQ(testing::PutAcmFormat(*ctrl, format.Bytes()), S_OK);
        ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
    }

    // Records the sine into a new file until the record limit stops it, and closes the file;
    // answers the frames the file holds. A compressed recording counts the frames its codec has
    // given out, which lag behind the sound taken in: it ends up to a buffer later and its codec
    // then gives out what it held back.
    int32_t RecordFile(const std::string& name, int32_t limit) {
        EXPECT_EQ(ctrl->OpenNewFile(Path(name)), ErrNone);
        EXPECT_EQ(ctrl->PutRecordLimit(limit), S_OK);
        EXPECT_EQ(ctrl->StartRecording(), ErrNone);
        WaitUntilIdle();
        EXPECT_EQ(ctrl->LastError(), ErrRecordLimit);
        ctrl->FinishRecordingFile();
        const int32_t frames = ctrl->NumSamples();
        EXPECT_EQ(ctrl->PutRecordLimit(0), S_OK);
        EXPECT_EQ(ctrl->Reset(), ErrNone);
        return frames;
    }

    // Plays the open file from its start to its end; answers the frames the output was given.
    size_t PlayFromStart() {
        played->Clear();
        EXPECT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        EXPECT_EQ(ctrl->StartPlayback(), ErrNone);
        WaitUntilIdle();
        const WaveFormatEx format = played->Format();
        return format.blockAlign == 0 ? 0 : played->Size() / format.blockAlign;
    }
};

enum class Reader { Sox, Mpg123FromWav, Mpg123 };

struct RecordCase {
    std::string name;
    int16_t code;                     // BitsPerSample
    std::optional<FormatRecord> acm;  // the compressed format, for FormatCompressed
    uint16_t channels;
    uint32_t rate;
    int16_t dataOnly;
    Reader reader;
    double levelTolerance;
    LengthSlack slack;
};

std::vector<RecordCase> RecordCases() {
    const LengthSlack mp3{0, Mp3Shift + 2 * Mp3FrameSamples};
    return {
        {"A-law", FormatALaw, std::nullopt, 2, 44100, 0, Reader::Sox, 0.1, {}},
        {"mu-law", FormatMuLaw, std::nullopt, 2, 44100, 0, Reader::Sox, 0.1, {}},
        {"IMA ADPCM",
         FormatCompressed,
         ImaAdpcmDriver::Format(2, 44100, 2048),
         2,
         44100,
         0,
         Reader::Sox,
         0.5,
         {0, 2041}},
        {"MS ADPCM",
         FormatCompressed,
         MsAdpcmDriver::Format(2, 44100, 2048),
         2,
         44100,
         0,
         Reader::Sox,
         0.5,
         {0, 2036}},
        {"GSM 6.10",
         FormatCompressed,
         GsmDriver::MakeFormat(8000),
         1,
         8000,
         0,
         Reader::Sox,
         1.5,
         {0, 320}},
        {"MP3 in WAV", FormatCompressed, Mp3Driver::MakeFormat(44100, 2, 128), 2, 44100, 0,
         Reader::Mpg123FromWav, 0.5, mp3},
        {"bare MP3", FormatCompressed, Mp3Driver::MakeFormat(44100, 2, 128), 2, 44100, 2,
         Reader::Mpg123, 0.5, mp3},
        {"IMA ADPCM mono 8000",
         FormatCompressed,
         ImaAdpcmDriver::Format(1, 8000, 256),
         1,
         8000,
         0,
         Reader::Sox,
         0.5,
         {0, 505}},
        {"bare MP3 mono 22050", FormatCompressed, Mp3Driver::MakeFormat(22050, 1, 64), 1, 22050, 2,
         Reader::Mpg123, 0.5, mp3},
    };
}

TEST_F(ControlInteropTest, ToolsDecodeWhatTheControlRecords) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        const bool sox = c.reader == Reader::Sox;
        if (!HaveTool(sox ? "sox" : "mpg123")) {
            GTEST_SKIP() << (sox ? "sox" : "mpg123") << " is missing";
        }
        if (c.acm) {
            UseAcmFormat(*c.acm);
        } else {
            ASSERT_EQ(ctrl->PutBitsPerSample(c.code), S_OK);
            ASSERT_EQ(ctrl->PutNumChannels(static_cast<int16_t>(c.channels)), S_OK);
            ASSERT_EQ(ctrl->PutSampleRate(static_cast<int32_t>(c.rate)), S_OK);
        }
        ASSERT_EQ(ctrl->PutDataOnly(c.dataOnly), S_OK);
        // A second and a half: no codec's blocks divide it evenly.
        const auto limit = static_cast<int32_t>(c.rate * 3 / 2);
        const std::string recorded = c.dataOnly == 2 ? "recorded.mp3" : "recorded.wav";
        const int32_t frames = RecordFile(recorded, limit);
        if (c.acm) {
            EXPECT_GE(frames, limit);
            EXPECT_LE(frames, limit + static_cast<int32_t>(c.rate / 5 + c.slack.over));
        } else {
            EXPECT_EQ(frames, limit);
        }
        ASSERT_EQ(ctrl->PutDataOnly(0), S_OK);

        switch (c.reader) {
            case Reader::Sox:
                ASSERT_TRUE(Run("sox -q -V1 " + recorded + " -e signed-integer -b 16 decoded.wav"));
                break;
            case Reader::Mpg123FromWav: {
                const std::vector<uint8_t> stream = ChunkBody(ReadAll(Path(recorded)), "data");
                ASSERT_FALSE(stream.empty());
                WriteAll(Path("extracted.mp3"), stream);
                ASSERT_TRUE(Run("mpg123 -q -w decoded.wav extracted.mp3"));
                break;
            }
            case Reader::Mpg123:
                ASSERT_TRUE(Run("mpg123 -q -w decoded.wav " + recorded));
                break;
        }
        std::string error;
        const std::optional<PcmWav> decoded = ReadPcmWavFile(Path("decoded.wav"), &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->format.channels, c.channels);
        EXPECT_EQ(decoded->format.samplesPerSec, c.rate);
        ASSERT_EQ(decoded->format.bitsPerSample, 16);
        const size_t decodedFrames = decoded->samples.size() / decoded->format.blockAlign;
        EXPECT_GE(decodedFrames + c.slack.under, size_t(frames));
        EXPECT_LE(decodedFrames, size_t(frames) + c.slack.over);
        ExpectSine(ToSamples(decoded->samples), decoded->format.channels, c.rate, size_t(frames),
                   c.levelTolerance);
        std::filesystem::remove(Path(recorded));
    }
}

// The frame count of a compressed recording (NumSamples, the fact chunk) is the frames its blocks
// hold, as SoX counts them: a 2048-byte MS ADPCM stereo block holds 2036 frames and a 256-byte
// IMA ADPCM mono block 505, where their rounded byte rates would say 2036.04 and 505.06 and a
// minute's recording would claim some fifty frames no block holds.
TEST_F(ControlInteropTest, FrameCountIsTheFramesOfTheBlocks) {
    if (!HaveTool("sox")) {
        GTEST_SKIP() << "sox is missing";
    }
    struct Case {
        const char* name;
        FormatRecord format;
        uint32_t framesPerBlock;
    };
    for (const Case& c : {Case{"MS ADPCM", MsAdpcmDriver::Format(2, 44100, 2048), 2036},
                          Case{"IMA ADPCM", ImaAdpcmDriver::Format(1, 8000, 256), 505}}) {
        SCOPED_TRACE(c.name);
        UseAcmFormat(c.format);
        const int32_t frames =
            RecordFile("minute.wav", 60 * static_cast<int32_t>(c.format.header.samplesPerSec));
        ASSERT_TRUE(Run("sox -q -V1 minute.wav -e signed-integer -b 16 decoded.wav"));
        std::string error;
        const std::optional<PcmWav> decoded = ReadPcmWavFile(Path("decoded.wav"), &error);
        ASSERT_TRUE(decoded) << error;
        const size_t data = ChunkBody(ReadAll(Path("minute.wav")), "data").size();
        const uint16_t block = c.format.header.blockAlign;
        EXPECT_EQ(data % block, 0u);
        EXPECT_EQ(size_t(frames), data / block * c.framesPerBlock);
        EXPECT_EQ(size_t(frames), decoded->samples.size() / decoded->format.blockAlign);
    }
}

// A WAV file's channel count becomes NumChannels, a 16-bit signed value: one it cannot hold
// is refused and leaves the properties as they were. Found by control_open_fuzz, where 32769
// channels made NumChannels negative and every later open fail.
TEST_F(ControlInteropTest, AChannelCountNumChannelsCannotHoldIsRefused) {
    FormatRecord odd = FormatRecord::Pcm(1, 8000, 16);
    odd.header.channels = 32769;  // block align and byte rate of one channel, as found
    WriteAll(Path("odd.wav"), WavBuilder()
                                  .Riff()
                                  .Chunk("fmt ", odd.Bytes())
                                  .Chunk("data", std::vector<uint8_t>(40))
                                  .Bytes());
    WriteAll(Path("good.wav"), WavBuilder()
                                   .Riff()
                                   .Chunk("fmt ", FormatRecord::Pcm(1, 8000, 16).Bytes())
                                   .Chunk("data", std::vector<uint8_t>(1600))
                                   .Bytes());
    const int16_t channels = ctrl->NumChannels();
    EXPECT_EQ(ctrl->OpenExistingOrNewFile(Path("odd.wav")), ErrFormatUnusable);
    EXPECT_EQ(ctrl->NumChannels(), channels);
    EXPECT_EQ(ctrl->Reset(), ErrNone);
    EXPECT_EQ(ctrl->OpenExistingOrNewFile(Path("good.wav")), ErrNone);
    EXPECT_EQ(ctrl->NumChannels(), 1);
}

// ffmpeg writes PCM and G.711 in the extensible record above 48 kHz and for channels that are not
// the plain mono or stereo. The control plays each to the sample ffmpeg decodes, then records onto
// its end; the file stays one that ffmpeg and SoX read, with the new length.
TEST_F(ControlInteropTest, ExtensibleFilesFromFfmpegPlayAndTakeARecording) {
    if (!HaveTool("ffmpeg") || !HaveTool("sox")) {
        GTEST_SKIP() << "ffmpeg or sox is missing";
    }
    struct Case {
        const char* name;
        const char* make;  // ffmpeg's arguments between the sine and the file
        uint32_t rate;
        uint16_t channels;
        const char* played;  // the sample format the output is given, as ffmpeg names it
    };
    const Case cases[] = {
        {"16-bit stereo 96000", "-ac 2 -c:a pcm_s16le", 96000, 2, "s16le"},
        {"8-bit mono 88200", "-c:a pcm_u8", 88200, 1, "u8"},
        {"mu-law mono 96000", "-c:a pcm_mulaw", 96000, 1, "s16le"},
        {"A-law stereo 96000", "-ac 2 -c:a pcm_alaw", 96000, 2, "s16le"},
        {"16-bit front left and centre 44100",
         "-af 'aformat=channel_layouts=stereo,"
         "channelmap=map=FL-FL|FR-FC:channel_layout=FL+FC' -c:a pcm_s16le",
         44100, 2, "s16le"},
    };
    const std::string file = "extensible.wav";
    // What ffmpeg decodes the file to, in a raw sample format.
    const auto decode = [&](const std::string& format) {
        EXPECT_TRUE(Run("ffmpeg -nostdin -loglevel error -y -i " + file + " -f " + format +
                        " -c:a pcm_" + format + " decoded.raw"));
        return ReadAll(Path("decoded.raw"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" +
            std::to_string(c.rate) + ":duration=1.5 " + c.make + " " + file;
        ASSERT_TRUE(Run(make)) << make;
        ASSERT_EQ(ReadAll(Path(file)).at(20), 0xFE) << "ffmpeg wrote a plain record";
        const size_t frameBytes = c.channels * (std::string(c.played) == "u8" ? 1u : 2u);
        const std::vector<uint8_t> decoded = decode(c.played);
        const size_t frames = decoded.size() / frameBytes;
        ASSERT_EQ(frames, size_t(c.rate) * 3 / 2);

        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path(file)), ErrNone);
        EXPECT_EQ(ctrl->NumChannels(), c.channels);
        EXPECT_EQ(ctrl->SampleRate(), static_cast<int32_t>(c.rate));
        EXPECT_EQ(size_t(ctrl->NumSamples()), frames);
        EXPECT_EQ(PlayFromStart(), frames);
        EXPECT_TRUE(played->Bytes() == decoded) << "sample for sample what ffmpeg decodes";
        ASSERT_EQ(ctrl->Reset(), ErrNone);

        ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path(file)), ErrNone);
        const auto added = static_cast<int32_t>(c.rate / 2);
        ASSERT_EQ(ctrl->PutRecordLimit(added), S_OK);
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        WaitUntilIdle();
        ctrl->FinishRecordingFile();
        const auto total = static_cast<size_t>(ctrl->NumSamples());
        EXPECT_EQ(total, frames + size_t(added));
        ASSERT_EQ(ctrl->PutRecordLimit(0), S_OK);
        ASSERT_EQ(ctrl->Reset(), ErrNone);

        const std::vector<uint8_t> grown = decode(c.played);
        EXPECT_EQ(grown.size() / frameBytes, total) << "ffmpeg reads the new length";
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), grown.begin()))
            << "the old sound is kept";
        const std::vector<uint8_t> grown16 = decode("s16le");
        const size_t oldBytes16 = frames * c.channels * 2;
        ASSERT_GE(grown16.size(), oldBytes16);
        ExpectSine(ToSamples(std::span(grown16).subspan(oldBytes16)), c.channels, c.rate,
                   size_t(added), 0.5);
        ASSERT_TRUE(Run("(sox --i -s " + file + " > soxframes.txt)"));
        const std::vector<uint8_t> soxText = ReadAll(Path("soxframes.txt"));
        EXPECT_EQ(std::string(soxText.begin(), soxText.end()), std::to_string(total) + "\n")
            << "SoX reads the new length too";
        std::filesystem::remove(Path(file));
    }
}

struct ForeignCase {
    std::string name;
    std::string file;
    std::string make;  // the command that writes it from source.wav (or from nothing)
    std::string tool;
    int16_t dataOnly;
    uint16_t channels;
    uint32_t rate;
    double levelTolerance;
    // How far NumSamples and the sound played may stray from the length written.
    LengthSlack slack;
    // The stream `make` wrote goes into a WAV file as MP3 in WAV, with the length in "fact".
    bool wrapInWav = false;
};

std::vector<ForeignCase> ForeignCases() {
    // The sine SoX makes: 440 Hz, peak -6 dBFS, a second and a half.
    const std::string sine = " synth 1.5 sine 440 vol 0.5012";
    // LAME adds a tag frame in front of the sound.
    const LengthSlack mp3{Mp3Shift, Mp3Shift + 3 * Mp3FrameSamples};
    return {
        {"SoX A-law",
         "alaw.wav",
         "sox -q -n -r 44100 -c 2 -e a-law alaw.wav" + sine,
         "sox",
         0,
         2,
         44100,
         0.1,
         {}},
        {"SoX mu-law",
         "ulaw.wav",
         "sox -q -n -r 44100 -c 2 -e u-law ulaw.wav" + sine,
         "sox",
         0,
         2,
         44100,
         0.1,
         {}},
        {"SoX PCM",
         "pcm.wav",
         "sox -q -n -r 22050 -c 1 -b 16 pcm.wav" + sine,
         "sox",
         0,
         1,
         22050,
         0.1,
         {}},
        {"SoX IMA ADPCM",
         "ima.wav",
         "sox -q -n -r 44100 -c 2 -e ima-adpcm ima.wav" + sine,
         "sox",
         0,
         2,
         44100,
         0.5,
         {0, 2048}},
        {"SoX MS ADPCM",
         "ms.wav",
         "sox -q -n -r 44100 -c 2 -e ms-adpcm ms.wav" + sine,
         "sox",
         0,
         2,
         44100,
         0.5,
         {0, 2048}},
        {"SoX GSM 6.10",
         "gsm.wav",
         "sox -q -n -r 8000 -c 1 -e gsm-full-rate gsm.wav" + sine,
         "sox",
         0,
         1,
         8000,
         1.5,
         {0, 320}},
        {"LAME MP3", "lame.mp3",
         "sox -q -n -r 44100 -c 2 -b 16 source.wav" + sine +
             " && lame --quiet --cbr -b 128 source.wav lame.mp3",
         "lame", 2, 2, 44100, 0.5, mp3},
        {"LAME MP3 mono 22050",
         "lame-mono.mp3",
         "sox -q -n -r 22050 -c 1 -b 16 source.wav" + sine +
             " && lame --quiet --cbr -b 64 source.wav lame-mono.mp3",
         "lame",
         2,
         1,
         22050,
         0.5,
         {Mp3Shift, Mp3Shift + 3 * Mp3FrameSamples / 2}},
        {"LAME MP3 in WAV",
         "lame-stream.mp3",
         "sox -q -n -r 44100 -c 2 -b 16 source.wav" + sine +
             " && lame --quiet --cbr -b 128 -t source.wav lame-stream.mp3",
         "lame",
         0,
         2,
         44100,
         0.5,
         {0, Mp3Shift + 2 * Mp3FrameSamples},
         true},
    };
}

TEST_F(ControlInteropTest, ControlPlaysWhatToolsWrite) {
    if (!HaveTool("sox")) {
        GTEST_SKIP() << "sox is missing";
    }
    for (const ForeignCase& c : ForeignCases()) {
        SCOPED_TRACE(c.name);
        if (!HaveTool(c.tool)) {
            GTEST_SKIP() << c.tool << " is missing";
        }
        ASSERT_TRUE(Run(c.make)) << c.make;
        const size_t written = c.rate * 3 / 2;
        std::string file = c.file;
        if (c.wrapInWav) {
            file += ".wav";
            WriteAll(Path(file),
                     WavBuilder()
                         .Riff()
                         .Chunk("fmt ", Mp3Driver::MakeFormat(c.rate, c.channels, 128).Bytes())
                         .Chunk("fact", WavBuilder::Le32(static_cast<uint32_t>(written)))
                         .Chunk("data", ReadAll(Path(c.file)))
                         .Bytes());
        }
        ASSERT_EQ(ctrl->PutDataOnly(c.dataOnly), S_OK);
        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path(file)), ErrNone);
        EXPECT_EQ(ctrl->NumChannels(), c.channels);
        EXPECT_EQ(ctrl->SampleRate(), static_cast<int32_t>(c.rate));

        const auto numSamples = static_cast<size_t>(ctrl->NumSamples());
        EXPECT_GE(numSamples + c.slack.under, written);
        EXPECT_LE(numSamples, written + c.slack.over);
        EXPECT_NEAR(ctrl->TotalTime(), double(numSamples) / c.rate, 1e-9);

        const size_t playedFrames = PlayFromStart();
        const WaveFormatEx format = played->Format();
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.samplesPerSec, c.rate);
        EXPECT_GE(playedFrames + c.slack.under, written);
        EXPECT_LE(playedFrames, written + c.slack.over);
        // The position counts the frames played, up to the end of the file: a last block
        // decodes whole.
        EXPECT_EQ(size_t(ctrl->CurrentSamplePosition()), std::min(playedFrames, numSamples));
        if (format.bitsPerSample == 16) {
            ExpectSine(ToSamples(played->Bytes()), format.channels, c.rate, written,
                       c.levelTolerance);
        } else {
            ADD_FAILURE() << "played as " << format.bitsPerSample << "-bit samples";
        }
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
        ASSERT_EQ(ctrl->PutDataOnly(0), S_OK);
    }
}

struct TaggedMp3Case {
    std::string name;
    std::string file;
    std::string make;  // the command that writes it from source.wav (and cover.png)
    std::string tool;
    uint16_t channels;
    uint32_t rate;
};

// What ffmpeg and LAME write around and into MP3 streams: tags with text in UTF-16 and a cover
// picture, variable bit rates with and without an info frame.
std::vector<TaggedMp3Case> TaggedMp3Cases() {
    const std::string ffmpeg = "ffmpeg -v error -y -i source.wav ";
    const std::string title = " -metadata title='Überraschung ☺' -metadata artist='Ærøskøbing'";
    return {
        {"ffmpeg CBR with an ID3v2.3 tag", "cbr.mp3",
         ffmpeg + "-c:a libmp3lame -b:a 128k -id3v2_version 3" + title + " cbr.mp3", "ffmpeg", 2,
         44100},
        {"ffmpeg CBR with cover art", "art.mp3",
         "ffmpeg -v error -y -f lavfi -i 'nullsrc=s=160x160,geq=random(1)*255:128:128' "
         "-frames:v 1 cover.png && ffmpeg -v error -y -i source.wav -i cover.png -map 0:a "
         "-map 1:v -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 "
         "-metadata:s:v comment='Cover (front)'" +
             title + " art.mp3",
         "ffmpeg", 2, 44100},
        {"ffmpeg VBR with a Xing header", "vbr.mp3",
         ffmpeg + "-c:a libmp3lame -q:a 2" + title + " vbr.mp3", "ffmpeg", 2, 44100},
        {"ffmpeg VBR without one", "vbr-bare.mp3",
         ffmpeg + "-c:a libmp3lame -q:a 2 -write_xing 0 vbr-bare.mp3", "ffmpeg", 2, 44100},
        {"ffmpeg VBR mono 22050", "vbr-mono.mp3",
         ffmpeg + "-c:a libmp3lame -q:a 4 -ar 22050 -ac 1 vbr-mono.mp3", "ffmpeg", 1, 22050},
        {"LAME VBR with ID3v1 and ID3v2 tags", "lame-vbr.mp3",
         "lame --quiet -V 2 --add-id3v2 --tt 'Überraschung ☺' --ta Artist source.wav "
         "lame-vbr.mp3",
         "lame", 2, 44100},
    };
}

// Each opens, plays to the length ffmpeg decodes it to, within a frame, and a seek to the
// middle starts the sound near the middle.
TEST_F(ControlInteropTest, ControlPlaysTaggedAndVariableRateMp3) {
    if (!HaveTool("sox") || !HaveTool("ffmpeg")) {
        GTEST_SKIP() << "sox or ffmpeg is missing";
    }
    for (const TaggedMp3Case& c : TaggedMp3Cases()) {
        SCOPED_TRACE(c.name);
        if (!HaveTool(c.tool)) {
            GTEST_SKIP() << c.tool << " is missing";
        }
        // A sine of 440 Hz, peak -6 dBFS, three seconds.
        ASSERT_TRUE(Run("sox -q -n -r 44100 -c 2 -b 16 source.wav synth 3 sine 440 vol 0.5012"));
        ASSERT_TRUE(Run(c.make)) << c.make;
        ASSERT_TRUE(Run("ffmpeg -v error -y -i " + c.file + " -f s16le -c:a pcm_s16le -ac " +
                        std::to_string(c.channels) + " decoded.raw"));
        const size_t decoded = ReadAll(Path("decoded.raw")).size() / (2u * c.channels);
        const size_t frame = c.rate < 32000 ? Mp3FrameSamples / 2 : Mp3FrameSamples;
        ASSERT_GT(decoded, c.rate * 2u);

        ASSERT_EQ(ctrl->PutDataOnly(2), S_OK);
        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path(c.file)), ErrNone);
        EXPECT_EQ(ctrl->NumChannels(), c.channels);
        EXPECT_EQ(ctrl->SampleRate(), static_cast<int32_t>(c.rate));
        const auto numSamples = static_cast<size_t>(ctrl->NumSamples());
        EXPECT_NEAR(double(numSamples), double(decoded), double(frame));
        EXPECT_NEAR(ctrl->TotalTime(), double(numSamples) / c.rate, 1e-9);

        const size_t playedFrames = PlayFromStart();
        EXPECT_NEAR(double(playedFrames), double(decoded), double(frame));
        EXPECT_EQ(size_t(ctrl->CurrentSamplePosition()), std::min(playedFrames, numSamples));
        const WaveFormatEx format = played->Format();
        ASSERT_EQ(format.bitsPerSample, 16);
        ExpectSine(ToSamples(played->Bytes()), format.channels, c.rate, decoded, 0.5);

        // The seek goes through the stream's average byte rate: for a steady sine the frames
        // vary little, and it lands within a quarter of a second.
        played->Clear();
        const auto half = static_cast<int32_t>(numSamples / 2);
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(half), S_OK);
        EXPECT_NEAR(ctrl->CurrentSamplePosition(), half, 2.0);
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        WaitUntilIdle();
        const size_t rest = played->Size() / format.blockAlign;
        EXPECT_NEAR(double(rest), double(numSamples - size_t(half)), c.rate / 4.0);

        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
        ASSERT_EQ(ctrl->PutDataOnly(0), S_OK);
    }
}

// What ffmpeg writes with its default blocks: 1024-byte ADPCM blocks at 16 kHz and below, which
// last longer than a device buffer, with a byte rate of 16000 that disagrees with them.
struct FfmpegCase {
    std::string name;
    std::string codec;  // ffmpeg's encoder
    uint16_t channels;
    uint32_t rate;
    uint32_t framesPerBlock;
    double levelTolerance;
};

std::vector<FfmpegCase> FfmpegCases() {
    return {
        {"IMA ADPCM 8000", "adpcm_ima_wav", 1, 8000, 2041, 0.5},
        {"IMA ADPCM 16000", "adpcm_ima_wav", 1, 16000, 2041, 0.5},
        {"IMA ADPCM 22050 stereo", "adpcm_ima_wav", 2, 22050, 1017, 0.5},
        {"MS ADPCM 8000", "adpcm_ms", 1, 8000, 2036, 0.5},
        {"MS ADPCM 16000", "adpcm_ms", 1, 16000, 2036, 0.5},
        {"GSM 6.10", "libgsm_ms", 1, 8000, 320, 1.5},
    };
}

// ffmpeg's ADPCM and GSM files open with the frames ffmpeg decodes from them and play to that
// length, within one block; a position enters at the start of its block, counted in the blocks'
// own frames, and playing from it gives the rest of the sound.
TEST_F(ControlInteropTest, ControlPlaysWhatFfmpegWrites) {
    if (!HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is missing";
    }
    for (const FfmpegCase& c : FfmpegCases()) {
        SCOPED_TRACE(c.name);
        // Three seconds of a 440 Hz sine at -6 dBFS in every channel (the source's amplitude is
        // 1/8).
        const std::string channels = c.channels == 2 ? "pan=stereo|c0=c0|c1=c0," : "";
        ASSERT_TRUE(Run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                        std::to_string(c.rate) + ":duration=3 -af '" + channels +
                        "volume=4.0096' -c:a " + c.codec + " ffmpeg.wav"));
        const int64_t decoded = FfmpegFrames("ffmpeg.wav", c.channels);
        ASSERT_GT(decoded, 0);

        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path("ffmpeg.wav")), ErrNone);
        EXPECT_EQ(ctrl->NumChannels(), c.channels);
        EXPECT_EQ(ctrl->SampleRate(), static_cast<int32_t>(c.rate));
        EXPECT_EQ(ctrl->NumSamples(), decoded);

        const size_t playedFrames = PlayFromStart();
        EXPECT_LE(size_t(std::llabs(int64_t(playedFrames) - decoded)), c.framesPerBlock);
        EXPECT_EQ(int64_t{ctrl->CurrentSamplePosition()}, std::min<int64_t>(playedFrames, decoded));
        ExpectSine(ToSamples(played->Bytes()), c.channels, c.rate, playedFrames, c.levelTolerance);

        // Two and a half seconds in lands at the start of the block that holds it.
        const auto target = static_cast<int32_t>(c.rate * 5 / 2);
        const int32_t landing = target / int32_t(c.framesPerBlock) * int32_t(c.framesPerBlock);
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(target), S_OK);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), landing);
        played->Clear();
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        WaitUntilIdle();
        const size_t rest = played->Size() / (2u * c.channels);
        EXPECT_LE(size_t(std::llabs(int64_t(rest) - (decoded - landing))), c.framesPerBlock);
        EXPECT_EQ(rest, playedFrames - size_t(landing)) << "the same blocks as from the start";
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
    }
}

// ffmpeg decodes the control's IMA ADPCM, MS ADPCM and GSM recordings to exactly the frames their
// fact chunk states, with ffmpeg's long blocks as well as the control's own.
TEST_F(ControlInteropTest, FfmpegDecodesTheFramesTheFactChunkStates) {
    if (!HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is missing";
    }
    struct Case {
        std::string name;
        FormatRecord format;
    };
    const Case cases[] = {
        {"IMA ADPCM", ImaAdpcmDriver::Format(2, 44100, 2048)},
        {"IMA ADPCM 8000, 1024-byte blocks", ImaAdpcmDriver::Format(1, 8000, 1024)},
        {"MS ADPCM", MsAdpcmDriver::Format(2, 22050, 1024)},
        {"MS ADPCM 16000, 1024-byte blocks", MsAdpcmDriver::Format(1, 16000, 1024)},
        {"GSM 6.10", GsmDriver::MakeFormat(8000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseAcmFormat(c.format);
        const WaveFormatEx& h = c.format.header;
        const int32_t frames =
            RecordFile("recorded.wav", static_cast<int32_t>(h.samplesPerSec * 3 / 2));
        const std::vector<uint8_t> file = ReadAll(Path("recorded.wav"));
        const std::vector<uint8_t> fact = ChunkBody(file, "fact");
        ASSERT_EQ(fact.size(), 4u);
        EXPECT_EQ(ReadLe32(fact.data()), uint32_t(frames));
        const int64_t decoded = FfmpegFrames("recorded.wav", h.channels);
        EXPECT_EQ(decoded, int64_t{ReadLe32(fact.data())});
        std::filesystem::remove(Path("recorded.wav"));
    }
}

}  // namespace
}  // namespace kora486::testing
