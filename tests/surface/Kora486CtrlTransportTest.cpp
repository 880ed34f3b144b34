/*
 * Drives the control's recording and playback through a fixture of virtual devices, whose buffers
 * the tests complete one by one, and checks the resulting file byte for byte. The input counts
 * (CountingSamples yields the same values), existing sound is OldSound and framing tones come from
 * RenderTone, so every stretch of a file can be predicted. The fixture also redirects the
 * temporary folder into the test's own folder, which is how an insert recording's TVM file is seen
 * to stay or go. The tests cover insert and overwrite, limits and write faults, pauses with tones,
 * G.711, playback, positions, VOX, levels, refused starts and settings, header refreshes and full
 * disks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "engine/ToneGenerator.h"
#include "format/G711.h"
#include "format/SampleFormat.h"
#include "platform/shell/DesktopMixer.h"
#include "support/CountingSource.h"
#include "support/WavBuilder.h"
#include "surface/ControlFixture.h"

namespace kora486 {
namespace {

using namespace std::chrono_literals;
using testing::CaptureBuffers;
using testing::CountingSamples;
using testing::CountingSource;
using testing::Le32At;
using testing::ReadAll;
using testing::WavBuilder;
using testing::WriteAll;
namespace fs = std::filesystem;

constexpr size_t DataOffset = 44;         // of the canonical PCM files below
constexpr size_t NewFileDataOffset = 46;  // of the control's own, whose format has a cbSize

// Where the sound of a file made here or by the control begins: an insert may have put padding
// before it.
size_t DataOffsetOf(const std::vector<uint8_t>& file) {
    // ChunkAt gives the offset of the data chunk's header, and 8 more skips its id and size. A
    // canonical PCM file has that header at 36, giving 44; a file with no data chunk gives 8.
    return testing::ChunkAt(file, "data").value_or(0) + 8;
}

// 16-bit samples from a formula, as little-endian bytes.
template <typename F>
std::vector<uint8_t> Samples16(size_t count, F value) {
    // Each value is cast to uint16_t, keeping its low 16 bits, then written as two bytes.
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        WavBuilder::Put16(bytes, static_cast<uint16_t>(value(i)));
    }
    return bytes;
}

// Sound that is neither the counting input nor a tone: sample i holds 20000 - 3i.
std::vector<uint8_t> OldSound(size_t samples) {
    // The sum is size_t, so past i = 6666 it wraps. The cast keeps the low 16 bits, which read as
    // the signed sample 20000 - 3i: i = 6667 gives 0xFFFF, that is -1.
    return Samples16(samples, [](size_t i) { return 20000 - 3 * i; });
}

std::vector<uint8_t> Pcm16Wav(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& data) {
    // Only a fmt and a data chunk, so the sound begins at DataOffset.
    return WavBuilder()
        .Riff()
        .Chunk("fmt ", WavBuilder::Format(1, channels, rate, 16, 16))
        .Chunk("data", data)
        .Bytes();
}

std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file) {
    return {file.begin() + static_cast<ptrdiff_t>(DataOffsetOf(file)), file.end()};
}

std::vector<uint8_t> Tone(const WaveFormatEx& format, double seconds) {
    std::vector<uint8_t> tone;
    // Renders ToneFrames(seconds, rate) frames from frame 0: 0.05 s at 8000 Hz is 400 frames, 800
    // bytes of 16-bit mono.
    RenderTone(format, 0, ToneFrames(seconds, format.samplesPerSec), tone);
    return tone;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A control whose input counts, with temporary files made in a folder of the test's own.
class Kora486CtrlTransportTest : public testing::ControlTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs; a test may replace it later with another source.
        source = [] { return std::make_unique<CountingSource>(); };
        testing::ControlTest::SetUp();
        // The subfolder must exist before ScopedTmpDir takes it as the temporary folder.
        fs::create_directory(folder.Dir() / "tmp");
        tmpdir_.emplace(folder.Dir() / "tmp");
    }

    void TearDown() override {
        // The base TearDown runs while the temporary folder is still redirected; only then is the
        // redirection undone.
        testing::ControlTest::TearDown();
        tmpdir_.reset();
    }

    // Where an insert keeps its TVM file while a recording runs.
    bool TemporaryFolderIsEmpty() const { return fs::is_empty(folder.Dir() / "tmp"); }

    // Writes the image and opens it. A file opens at its end, so tests move the position first
    // when that matters.
    std::string OpenWav(const std::string& name, const std::vector<uint8_t>& image) {
        const std::string path = Path(name);
        WriteAll(path, image);
        EXPECT_EQ(ctrl->OpenExistingOrNewFile(path), ErrNone);
        return path;
    }

    // The file as the header says: both sizes match what is there.
    static void ExpectConsistent(const std::vector<uint8_t>& file, size_t dataBytes) {
        const size_t offset = DataOffsetOf(file);
        // An odd data size has a pad byte after it: 3 data bytes at offset 46 make a 50-byte file.
        ASSERT_EQ(file.size(), offset + dataBytes + dataBytes % 2);
        // The RIFF size counts everything after its own 8-byte header.
        EXPECT_EQ(Le32At(file, 4), file.size() - 8);
        EXPECT_EQ(Le32At(file, offset - 4), dataBytes);
    }

private:
    // Optional so it can be made after the subfolder exists and ended in TearDown.
    std::optional<testing::ScopedTmpDir> tmpdir_;
};

TEST_F(Kora486CtrlTransportTest, InsertOfOneSecondAtTheStartOfATenSecondFile) {
    // 441000 frames of 16-bit stereo: 10 s at 44100 Hz, 1764000 bytes.
    const auto old = OldSound(2 * 441000);
    const std::string path = OpenWav("ten.wav", Pcm16Wav(2, 44100, old));
    ASSERT_EQ(ctrl->NumSamples(), 441000);
    ASSERT_EQ(ctrl->PutInsert(1), S_OK);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);

    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    // Each buffer is 4410 frames, a tenth of a second, so five buffers are half a second.
    CaptureBuffers(devices, 5);
    // The recording keeps the mode it started in, and its position cannot move.
    ASSERT_EQ(ctrl->PutInsert(0), S_OK);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(100), S_OK);
    // 22050 is five buffers of 4410 frames from 0.
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 22050);
    CaptureBuffers(devices, 5);
    EXPECT_FALSE(TemporaryFolderIsEmpty()) << "the sound waits in a TVM file";
    ctrl->Stop();
    ctrl->FinishRecordingFile();

    // Ten buffers, 44100 frames, now sit before the old sound, and the position is just after
    // them.
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 44100);
    // 441000 old frames plus 44100 new.
    EXPECT_EQ(ctrl->NumSamples(), 485100);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
    EXPECT_EQ(ctrl->LastError(), ErrNone);
    const auto file = ReadAll(path);
    ExpectConsistent(file, 1764000 + 176400);
    // Counted in samples: 2 × 44100 for one second of stereo.
    auto expected = CountingSamples(0, 2 * 44100);
    Append(expected, old);
    EXPECT_TRUE(DataOf(file) == expected) << "new sound first, the old sound unchanged after it";
}

TEST_F(Kora486CtrlTransportTest, OverwriteRecordings) {
    struct Case {
        const char* name;
        int32_t start;
        int32_t numSamples;  // after two buffers of 800 frames
    };
    // Buffers are 800 frames at 8000 Hz, so each case writes 1600 frames: from 2000 to 3600 inside
    // the 8000, from 7500 to 9100 past the end, and from 8000 to 9600.
    const Case cases[] = {
        {"in the middle: the tail is untouched", 2000, 8000},
        {"from near the end: the file grows", 7500, 9100},
        {"at the end", 8000, 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto old = OldSound(8000);
        const std::string path = OpenWav("over.wav", Pcm16Wav(1, 8000, old));
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(c.start), S_OK);
        Record(2);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), c.start + 1600);
        EXPECT_EQ(ctrl->NumSamples(), c.numSamples);
        ASSERT_EQ(ctrl->Reset(), ErrNone);

        auto expected = old;
        // Growing fills with zeros, which the recorded frames then cover; the old bytes stay
        // before and after them.
        expected.resize(2 * static_cast<size_t>(c.numSamples));
        const auto recorded = CountingSamples(0, 1600);
        // In 16-bit mono a frame's byte offset is twice its number.
        std::copy(recorded.begin(), recorded.end(), expected.begin() + 2 * c.start);
        const auto file = ReadAll(path);
        ExpectConsistent(file, expected.size());
        EXPECT_TRUE(DataOf(file) == expected);
    }
}

TEST_F(Kora486CtrlTransportTest, InsertThatWritesNothingLeavesTheFileAsItWas) {
    const auto image = Pcm16Wav(1, 8000, OldSound(8000));
    const std::string path = OpenWav("paused.wav", image);
    ASSERT_EQ(ctrl->PutInsert(1), S_OK);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(4000), S_OK);
    ASSERT_EQ(ctrl->PutPaused(1), S_OK);
    // Paused before any buffer, the recording drops all three, so nothing is inserted, no
    // temporary file is left and the file's bytes are unchanged.
    Record(3);
    EXPECT_EQ(ctrl->NumSamples(), 8000);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 4000);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    EXPECT_EQ(ReadAll(path), image);
}

TEST_F(Kora486CtrlTransportTest, RecordLimitOfOneFrameRecordsOneBufferAndStopsWith13) {
    ASSERT_EQ(ctrl->OpenNewFile(Path("limit.wav")), ErrNone);  // 16-bit stereo 44100
    ASSERT_EQ(ctrl->PutRecordLimit(1), S_OK);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    // The first buffer of 4410 frames is kept whole although the limit is one frame.
    CaptureBuffers(devices, 1);
    // The next completion sees the limit reached and ends the run, leaving the file open.
    ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);  // finds the limit reached
    ASSERT_TRUE(WaitForStatus(StatusFileOpen));
    ctrl->FinishRecordingFile();

    EXPECT_EQ(ctrl->State().RecordedSamples.load(), 4410);
    EXPECT_EQ(ctrl->NumSamples(), 4410);
    EXPECT_EQ(ctrl->State().StopError.load(), ErrRecordLimit);
    EXPECT_EQ(ctrl->LastError(), ErrRecordLimit);
    EXPECT_EQ(ctrl->StartRecording(), ErrRecordLimit) << "the limit holds for the whole file";
    EXPECT_EQ(ctrl->Status(), StatusFileOpen);
    // 4410 frames × 4 bytes.
    ExpectConsistent(ReadAll(Path("limit.wav")), 17640);
}

TEST_F(Kora486CtrlTransportTest, RecordingStopsBeforeTheFileOutgrowsItsSizes) {
    // Lowered limits stand for 4 GiB of data and 2^31 - 1 frames: room for 2000 frames.
    struct Case {
        const char* name;
        int64_t maxRiffSize;
        int32_t maxFrames;
    };
    const Case cases[] = {
        {"RIFF size", 4000 + NewFileDataOffset - 8 + 1, INT32_MAX},
        {"frame count", UINT32_MAX, 2000},
    };
    // In 16-bit mono, 2000 frames are 4000 data bytes; the RIFF case allows a size one byte over
    // 4000 + 46 - 8. Two buffers, 1600 frames, fit; a third would make 2400 and is refused whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFormat(FormatPcm16, 1, 8000);
        const std::string path = Path("full.wav");
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        ctrl->State().Layout.MaxRiffSize = c.maxRiffSize;
        ctrl->State().Layout.MaxFrames = c.maxFrames;
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        CaptureBuffers(devices, 2);
        ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);  // 2400 frames would not fit
        ASSERT_TRUE(WaitForStatus(StatusFileOpen));
        ctrl->FinishRecordingFile();

        EXPECT_EQ(ctrl->LastError(), ErrRecordLimit);
        EXPECT_EQ(ctrl->NumSamples(), 1600);
        const auto file = ReadAll(path);
        ExpectConsistent(file, 3200);
        EXPECT_TRUE(DataOf(file) == CountingSamples(0, 1600));
        // Restored before Reset so the next pass starts with the real limits.
        ctrl->State().Layout.MaxRiffSize = UINT32_MAX;
        ctrl->State().Layout.MaxFrames = INT32_MAX;
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }
}

TEST_F(Kora486CtrlTransportTest, FailedWriteStopsWith8AndKeepsWhatWasWritten) {
    UseFormat(FormatPcm16, 1, 8000);
    const std::string path = Path("fails.wav");
    ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
    // The write that starts at byte 3200 of the data, the third buffer's, fails.
    InjectFileFault(path, {FileOperation::Write, NewFileDataOffset + 3200, FaultKind::Fail});
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    CaptureBuffers(devices, 2);
    ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
    ASSERT_TRUE(WaitForStatus(StatusFileOpen));
    // Cleared before FinishRecordingFile, so only that one data write fails.
    ClearFileFaults();
    ctrl->FinishRecordingFile();

    EXPECT_EQ(ctrl->State().StopError.load(), ErrRecordWrite);
    EXPECT_EQ(ctrl->LastError(), ErrRecordWrite);
    // The two buffers written before the fault are kept: 1600 frames, 3200 bytes.
    EXPECT_EQ(ctrl->NumSamples(), 1600);
    const auto file = ReadAll(path);
    ExpectConsistent(file, 3200);
    EXPECT_TRUE(DataOf(file) == CountingSamples(0, 1600));
}

TEST_F(Kora486CtrlTransportTest, EveryStretchBetweenPausesIsFramedByItsTones) {
    const WaveFormatEx format = BuildWaveFormat(FormatPcm16, 1, 8000);
    const auto pre = Tone(format, 0.05);    // 400 frames
    const auto post = Tone(format, 0.025);  // 200 frames
    ASSERT_EQ(pre.size(), 800u);

    // Three stretches of sound; the input counts on while a pause drops its buffers.
    std::vector<uint8_t> stretches;
    // Seven buffers of 800 frames run with pauses at the third and sixth. The counting input
    // advances through the dropped ones, so the kept stretches are frames 0..1599, 2400..3999 and
    // 4800..5599. Each stretch has a 400-frame opening and a 200-frame closing tone: 5800 frames
    // in all.
    for (const auto& [first, frames] : {std::pair{0, 1600}, {2400, 1600}, {4800, 800}}) {
        Append(stretches, pre);
        Append(stretches, CountingSamples(static_cast<size_t>(first), static_cast<size_t>(frames)));
        Append(stretches, post);
    }

    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        const auto old = OldSound(1000);
        const std::string path = OpenWav("tones.wav", Pcm16Wav(1, 8000, old));
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        ASSERT_EQ(ctrl->PutInsert(insert ? 1 : 0), S_OK);
        ASSERT_EQ(ctrl->PutPreToneDuration(0.05f), S_OK);
        ASSERT_EQ(ctrl->PutPostToneDuration(0.025f), S_OK);
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        // Paused is set before each buffer completes, so the third and sixth buffers are dropped.
        for (const int paused : {0, 0, 1, 0, 0, 1, 0}) {
            ASSERT_EQ(ctrl->PutPaused(static_cast<int16_t>(paused)), S_OK);
            CaptureBuffers(devices, 1);
        }
        ctrl->Stop();
        ctrl->FinishRecordingFile();

        // In overwrite the 5800 new frames cover all 1000 old ones; in insert the old sound
        // follows them.
        auto expected = stretches;
        if (insert) {
            Append(expected, old);
        }
        EXPECT_EQ(ctrl->NumSamples(), static_cast<int32_t>(expected.size() / 2));
        EXPECT_EQ(ctrl->CurrentSamplePosition(), static_cast<int32_t>(stretches.size() / 2));
        EXPECT_EQ(ctrl->State().RecordedSamples.load(), 4000) << "tones are not counted";
        EXPECT_TRUE(DataOf(ReadAll(path)) == expected);
        ASSERT_EQ(ctrl->PutInsert(0), S_OK);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }
}

TEST_F(Kora486CtrlTransportTest, G711RecordingWritesOneByteForEveryDeviceSample) {
    for (const SampleFormatCode code : {FormatALaw, FormatMuLaw}) {
        SCOPED_TRACE(code);
        UseFormat(code, 1, 8000);
        const std::string path = Path("g711.wav");
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        ASSERT_EQ(ctrl->PutPreToneDuration(0.0625f), S_OK);  // 500 tone codes first
        Record(3);                                           // device buffers of 1600 bytes
        // 500 tone codes plus three buffers of 800 frames.
        EXPECT_EQ(ctrl->NumSamples(), 500 + 2400);
        ASSERT_EQ(ctrl->Reset(), ErrNone);

        const auto file = ReadAll(path);
        // The last 2400 bytes are the recorded buffers, one code per sample.
        const auto data = std::vector<uint8_t>(file.end() - 2400, file.end());
        for (size_t i = 0; i < data.size(); ++i) {
            // The counting input's sample i has the value i, encoded here with the format's G.711
            // law.
            const auto sample = static_cast<int16_t>(i);
            ASSERT_EQ(data[i], code == FormatALaw ? LinearToALaw(sample) : LinearToMuLaw(sample))
                << "sample " << i;
        }
        // The tone goes back to zero so the next format starts without one.
        ASSERT_EQ(ctrl->PutPreToneDuration(0.0f), S_OK);
    }
}

TEST_F(Kora486CtrlTransportTest, PlaybackToTheEnd) {
    struct Case {
        const char* name;
        int32_t frames;
        size_t afterTen;  // buffers still queued once the first ten have played
    };
    const Case cases[] = {
        {"1 s: ten full buffers", 44100, 0},
        {"1.05 s: an eleventh of half a buffer", 46305, 1},
    };
    // Each output buffer is 4410 stereo frames, 17640 bytes. 44100 frames fill exactly ten; 46305
    // = 44100 + 2205 leaves half a buffer for an eleventh, queued by the refill after the first
    // ten.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sound = OldSound(2 * static_cast<size_t>(c.frames));
        OpenWav("play.wav", Pcm16Wav(2, 44100, sound));
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        // Cleared for each pass so the comparison sees only this playback.
        played->Clear();
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        EXPECT_EQ(ctrl->Status(), StatusPlaying);
        EXPECT_EQ(devices.QueuedOutputBuffers(), 10u);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u);
        }
        EXPECT_EQ(played->Size(), 176400u) << "ten buffers of 17640 bytes";
        if (c.afterTen > 0) {
            // Waits for the eleventh buffer to be queued before the rest play.
            ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(c.afterTen, 5s));
        }
        PlayToTheEnd();

        EXPECT_EQ(played->Bytes(), sound) << "every byte once, in order";
        EXPECT_EQ(ctrl->CurrentSamplePosition(), c.frames);
        EXPECT_EQ(ctrl->State().StopError.load(), ErrNone);
        const auto codes = Notifications();
        // Exactly one stopped event per playback.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), NotifyPlaybackStopped), 1);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }
}

TEST_F(Kora486CtrlTransportTest, PlaybackThatCannotStart) {
    EXPECT_EQ(ctrl->StartPlayback(), ErrWrongState) << "no file open";
    EXPECT_EQ(ctrl->LastError(), ErrWrongState);
    EXPECT_EQ(ctrl->LastError(), ErrNone) << "reading clears it";

    OpenWav("end.wav", Pcm16Wav(1, 8000, OldSound(800)));
    ASSERT_EQ(ctrl->CurrentSamplePosition(), 800) << "a file opens at its end";
    // With the position at the end there is nothing to play: the start fails, the status stays and
    // nothing is queued.
    EXPECT_EQ(ctrl->StartPlayback(), ErrPlayStart);
    EXPECT_EQ(ctrl->Status(), StatusFileOpen);
    EXPECT_EQ(ctrl->LastError(), ErrPlayStart);
    EXPECT_EQ(devices.QueuedOutputBuffers(), 0u);
}

TEST_F(Kora486CtrlTransportTest, PausedPlaybackResumesWhereItPaused) {
    const auto sound = OldSound(24000);  // 3 s
    OpenWav("pause.wav", Pcm16Wav(1, 8000, sound));
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    ASSERT_EQ(ctrl->PutPaused(1), S_OK);
    ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
    EXPECT_EQ(devices.QueuedOutputBuffers(), 10u) << "filled, but not sounding";
    EXPECT_EQ(devices.CompleteOutputBuffers(1), 0u);

    ASSERT_EQ(ctrl->PutPaused(0), S_OK);
    // Waits until the device runs again before completing buffers.
    ASSERT_TRUE(devices.WaitForOutputRunning(true, 5s));
    // The ring is kept: the sound begins at the position the playback started from.
    EXPECT_EQ(devices.QueuedOutputBuffers(), 10u);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 0);
    ASSERT_EQ(devices.CompleteOutputBuffers(2), 2u);
    ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(10, 5s));
    // Two buffers of 800 frames have played, so the position is 1600, and the ring is refilled to
    // ten.
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 1600);

    ASSERT_EQ(ctrl->PutPaused(1), S_OK);
    ASSERT_TRUE(devices.WaitForOutputRunning(false, 5s));
    // Paused again: no buffer completes and the position holds at 1600.
    EXPECT_EQ(devices.CompleteOutputBuffers(1), 0u);
    EXPECT_EQ(devices.QueuedOutputBuffers(), 10u);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 1600);

    ASSERT_EQ(ctrl->PutPaused(0), S_OK);
    PlayToTheEnd();
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 24000);
    EXPECT_EQ(ctrl->State().StopError.load(), ErrNone);
    EXPECT_TRUE(played->Bytes() == sound) << "every frame once, in order";
}

TEST_F(Kora486CtrlTransportTest, PositionRules) {
    EXPECT_EQ(ctrl->PutCurrentSamplePosition(10), S_OK);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 0) << "ignored with no file open";
    ctrl->PutCurrentTimePosition(1.0);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 0);

    OpenWav("pos.wav", Pcm16Wav(1, 8000, OldSound(1000)));
    struct Case {
        int32_t put;
        int32_t position;
    };
    // A negative put means the end and a put past the end is held there: -5 and 2000 both give
    // 1000, while 0 to 1000 are taken as given.
    for (const Case& c : {Case{-5, 1000}, {2000, 1000}, {500, 500}, {0, 0}, {1000, 1000}}) {
        SCOPED_TRACE(c.put);
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(c.put), S_OK);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), c.position);
    }
    // 0.0625 s at 8000 Hz is frame 500; the 1000-frame file lasts 0.125 s.
    ctrl->PutCurrentTimePosition(0.0625);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 500);
    EXPECT_DOUBLE_EQ(ctrl->CurrentTimePosition(), 0.0625);
    EXPECT_DOUBLE_EQ(ctrl->TotalTime(), 0.125);
    ctrl->PutCurrentTimePosition(-1.0);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 1000) << "negative means the end";
    // A time far past the end is held at the end, 1000.
    ctrl->PutCurrentTimePosition(1e300);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 1000);
}

TEST_F(Kora486CtrlTransportTest, PositionMovedWhilePlayingTakesEffectAtTheNextRefill) {
    // 40000 frames, 5 s at 8000 Hz.
    const auto sound = OldSound(40000);
    OpenWav("move.wav", Pcm16Wav(1, 8000, sound));
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    played->Clear();
    // The start queues ten buffers of 800 frames: frames 0..7999.
    ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
    ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u);
    ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(10, 5s));  // refilled with 8000..8799

    ASSERT_EQ(ctrl->PutCurrentSamplePosition(16000), S_OK);
    PlayToTheEnd();
    // The second already queued plays out; the refills after the move read from 24000 on.
    std::vector<uint8_t> expected(sound.begin(), sound.begin() + 2 * 8800);
    expected.insert(expected.end(), sound.begin() + 2 * 24000, sound.end());
    EXPECT_TRUE(played->Bytes() == expected);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 40000);
}

TEST_F(Kora486CtrlTransportTest, PositionMovedDuringAnOverwriteRecording) {
    const auto old = OldSound(8000);
    const std::string path = OpenWav("jump.wav", Pcm16Wav(1, 8000, old));
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    CaptureBuffers(devices, 1);
    // After the first 800 frames land at 0, the second buffer is written from frame 5000.
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(5000), S_OK);
    CaptureBuffers(devices, 1);
    ctrl->Stop();
    ctrl->FinishRecordingFile();

    auto expected = old;
    const auto first = CountingSamples(0, 800);
    // The counting input goes on from 800 into the second buffer.
    const auto second = CountingSamples(800, 800);
    std::copy(first.begin(), first.end(), expected.begin());
    std::copy(second.begin(), second.end(), expected.begin() + 2 * 5000);
    EXPECT_TRUE(DataOf(ReadAll(path)) == expected);
    // 5000 + 800.
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 5800);
}

TEST_F(Kora486CtrlTransportTest, VoxPausesAfterVoxTimePlusOneQuietBuffers) {
    // Two buffers of sound, six quiet ones, two of sound; mono, so channels 2 and 3 mean 1.
    source = [] { return MakeLevelsSource({-20, -20, -50, -50, -50, -50, -50, -50, -20, -20}); };
    struct Case {
        int16_t channel;
        int32_t frames;
        int voxChanges;
    };
    // Mono, so channels 1, 2 and 3 behave alike. Channel 0 turns VOX off: all ten buffers, 8000
    // frames, are kept and no VoxState event is sent. With it on, buffers 5, 6 and 7 are dropped,
    // seven of 800 frames are kept and the state changes twice, pause then resume.
    for (const Case& c : {Case{1, 7 * 800, 2}, {2, 7 * 800, 2}, {3, 7 * 800, 2}, {0, 8000, 0}}) {
        SCOPED_TRACE(c.channel);
        UseFormat(FormatPcm16, 1, 8000);
        ASSERT_EQ(ctrl->OpenNewFile(Path("vox.wav")), ErrNone);
        ASSERT_EQ(ctrl->PutVoxChannel(c.channel), S_OK);
        // A buffer at -20 is above the -30 start level, one at -50 below the -40 stop level.
        ASSERT_EQ(ctrl->PutVoxStartLevel(-30.0f), S_OK);
        ASSERT_EQ(ctrl->PutVoxStopLevel(-40.0f), S_OK);
        ASSERT_EQ(ctrl->PutVoxTime(3), S_OK);
        // Drains earlier events so only this run's are counted.
        Notifications();
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        // VoxChannel is locked once recording starts; the refused put leaves its text for
        // PropertyErrorDescription.
        EXPECT_EQ(ctrl->PutVoxChannel(1), DISP_E_EXCEPTION);
        EXPECT_EQ(ctrl->PropertyErrorDescription(),
                  "VoxChannel cannot be changed during recording");
        int16_t pausedAfter[10];
        for (int16_t& paused : pausedAfter) {
            CaptureBuffers(devices, 1);
            paused = ctrl->VoxPaused();
        }
        ctrl->Stop();
        const auto codes = Notifications();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), NotifyVoxState), c.voxChanges);
        EXPECT_EQ(ctrl->NumSamples(), c.frames) << "buffers paused by VOX are dropped";
        if (c.channel != 0) {
            // The fourth quiet buffer (the sixth) pauses; the first loud one resumes.
            const int16_t expected[10] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0};
            EXPECT_TRUE(std::equal(std::begin(pausedAfter), std::end(pausedAfter), expected));
        }
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }
}

TEST_F(Kora486CtrlTransportTest, GetLevelsReportsTheRunAndAnOverloadForTenBuffers) {
    source = [] {
        return MakeLevelsSource(
            {0, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999});
    };
    float left = 1, right = 1;
    int16_t leftOver = 1, rightOver = 1;
    ctrl->GetLevels(left, leftOver, right, rightOver);
    EXPECT_EQ(std::tuple(left, leftOver, right, rightOver), std::tuple(0.0f, 0, 0.0f, 0));

    UseFormat(FormatPcm16, 1, 8000);
    ASSERT_EQ(ctrl->OpenNewFile(Path("levels.wav")), ErrNone);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    for (int buffer = 0; buffer < 12; ++buffer) {
        SCOPED_TRACE(buffer);
        CaptureBuffers(devices, 1);
        ctrl->GetLevels(left, leftOver, right, rightOver);
        // The 0 dB first buffer sets the overload flag, which stays on for ten buffers, 0 to 9,
        // and is off from the eleventh.
        EXPECT_EQ(leftOver, buffer < 10 ? 1 : 0);
        // The first buffer reads just under 0 dB; the -9999 buffers read as SilenceLevel.
        EXPECT_NEAR(left, buffer == 0 ? -0.000265f : SilenceLevel, 1e-6);
        EXPECT_EQ(std::tuple(right, rightOver), std::tuple(left, leftOver)) << "mono";
    }
    ctrl->Stop();
    // After Stop the levels and flags read zero again.
    ctrl->GetLevels(left, leftOver, right, rightOver);
    EXPECT_EQ(std::tuple(left, leftOver, right, rightOver), std::tuple(0.0f, 0, 0.0f, 0));
}

TEST_F(Kora486CtrlTransportTest, ResetWhileRunningStopsAndClosesTheFile) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "playing");
        UseFormat(FormatPcm16, 1, 8000);
        const std::string path = Path(recording ? "rec.wav" : "play.wav");
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        if (recording) {
            ASSERT_EQ(ctrl->StartRecording(), ErrNone);
            CaptureBuffers(devices, 2);
        } else {
            // Two buffers are recorded first so the playback has 1600 frames to play from 0.
            Record(2);
            ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
            ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        }
        Notifications();
        EXPECT_EQ(ctrl->Reset(), ErrNone);
        EXPECT_EQ(ctrl->Status(), StatusReady);
        // Reset closes the file, so the frame count reads 0.
        EXPECT_EQ(ctrl->NumSamples(), 0);
        const auto codes = Notifications();
        EXPECT_EQ(std::count(codes.begin(), codes.end(),
                             recording ? NotifyRecordingStopped : NotifyPlaybackStopped),
                  1)
            << "the stopped event still follows";
        // Either way two buffers, 3200 bytes, are on disk with a matching header.
        ExpectConsistent(ReadAll(path), 3200);
        ctrl->FinishRecordingFile();  // the late notification finds no open file
    }
}

TEST_F(Kora486CtrlTransportTest, StartsThatAreRefusedOrFail) {
    EXPECT_EQ(ctrl->StartRecording(), ErrWrongState);
    ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
    EXPECT_EQ(ctrl->StartRecording(), ErrPlayOnly) << "PlayOnly is tested first";
    ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);

    UseFormat(FormatPcm16, 1, 8000);
    ASSERT_EQ(ctrl->OpenNewFile(Path("devices.wav")), ErrNone);
    ASSERT_EQ(ctrl->PutRecordDevice(99), S_OK) << "no test against the device count";
    // Device 99 fails only at start; the status stays FileOpen and no temporary file is made.
    EXPECT_EQ(ctrl->StartRecording(), ErrRecordStart);
    EXPECT_EQ(ctrl->Status(), StatusFileOpen);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
    // -1 selects the default device again.
    ASSERT_EQ(ctrl->PutRecordDevice(-1), S_OK);
    Record(2);

    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    ASSERT_EQ(ctrl->PutPlaybackDevice(99), S_OK);
    EXPECT_EQ(ctrl->StartPlayback(), ErrPlayStart);
    ASSERT_EQ(ctrl->PutPlaybackDevice(-1), S_OK);
    EXPECT_EQ(ctrl->StartPlayback(), ErrNone);
}

TEST_F(Kora486CtrlTransportTest, DevicesAndMixer) {
    EXPECT_EQ(ctrl->NRecordDevices(), 1);
    EXPECT_EQ(ctrl->NPlaybackDevices(), 1);
    EXPECT_EQ(ctrl->RecordDeviceName(-1), "Virtual Input") << "-1 is the default device";
    EXPECT_EQ(ctrl->PlaybackDeviceName(0), "Virtual Output");
    EXPECT_EQ(ctrl->RecordDeviceName(1), "") << "past the count: empty, no error";
    EXPECT_EQ(ctrl->LastError(), ErrNone);

    // The mixer is looked up through this environment variable; a path that does not exist makes
    // ShowMixer fail.
    setenv(MixerVariable, (folder.Dir() / "no-such-mixer").c_str(), 1);
    EXPECT_EQ(ctrl->ShowMixer(1), ErrOperationFailed);
    EXPECT_EQ(ctrl->LastError(), ErrOperationFailed);
    unsetenv(MixerVariable);
}

TEST_F(Kora486CtrlTransportTest, SettingsRefusedWithTheirTexts) {
    struct Case {
        std::function<HResult(Kora486Ctrl&)> put;
        const char* text;
    };
    const Case cases[] = {
        {[](auto& c) { return c.PutPreToneDuration(-0.5f); },
         "KORA486 PreToneDuration must be non-negative"},
        {[](auto& c) { return c.PutPostToneDuration(std::nanf("")); },
         "KORA486 PostToneDuration must be non-negative"},
        {[](auto& c) { return c.PutRecordLimit(-1); },
         "KORA486 RecordLimit must be zero or positive"},
        {[](auto& c) { return c.PutInsert(2); }, "KORA486 Insert must be 0 or 1"},
        {[](auto& c) { return c.PutRecordDevice(-2); },
         "KORA486 RecordDevice must be -1, 0 or positive"},
        {[](auto& c) { return c.PutPlaybackDevice(-2); },
         "KORA486 PlaybackDevice must be -1, 0 or positive"},
        {[](auto& c) { return c.PutVoxChannel(4); }, "VoxChannel must be 0..3"},
        {[](auto& c) { return c.PutVoxStartLevel(0.5f); }, "VoxStartLevel must be 0 or negative"},
        {[](auto& c) { return c.PutVoxStopLevel(0.1f); }, "VoxStopLevel must be 0 or negative"},
        {[](auto& c) { return c.PutVoxTime(-1); }, "VoxTime must be 0 or positive"},
        {[](auto& c) { return c.PutNumSegments(0); },
         "KORA486 NumSegments must be in the range 1 to 20"},
        {[](auto& c) { return c.PutNumSegments(21); },
         "KORA486 NumSegments must be in the range 1 to 20"},
        {[](auto& c) { return c.PutOrientation(4); },
         "KORA486 Orientation must be in the range 0 to 3"},
        {[](auto& c) { return c.PutStyle(2); }, "KORA486 Style must be 0 or 1"},
    };
    // Each refused put returns DISP_E_EXCEPTION and leaves its message for
    // PropertyErrorDescription; NaN is refused like a negative duration. The reads after the loop
    // show the values kept their defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.put(*ctrl), DISP_E_EXCEPTION);
        EXPECT_EQ(ctrl->PropertyErrorDescription(), c.text);
    }
    EXPECT_EQ(ctrl->PreToneDuration(), 0.0f);
    EXPECT_EQ(ctrl->Insert(), 0);
    EXPECT_EQ(ctrl->RecordDevice(), -1);
    EXPECT_EQ(ctrl->VoxTime(), 0);
    EXPECT_EQ(ctrl->NumSegments(), 8);
    // Both ends of 1 to 20 are accepted.
    EXPECT_EQ(ctrl->PutNumSegments(20), S_OK);
    EXPECT_EQ(ctrl->PutNumSegments(1), S_OK);
    EXPECT_EQ(ctrl->NumSegments(), 1);

    ASSERT_EQ(ctrl->PutSampleRate(8000), S_OK);
    ASSERT_EQ(ctrl->PutRecordLimit(8001), S_OK);
    // 8001 frames at 8000 Hz: 8001 / 8000 = 1.000125 s.
    EXPECT_DOUBLE_EQ(ctrl->RecordTimeLimit(), 1.000125);
    // 0 is the top of the allowed VOX levels.
    EXPECT_EQ(ctrl->PutVoxStartLevel(0.0f), S_OK);
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// Devices that complete every buffer the moment it is queued: a run can start and end before
// the host's start call looks at the engine again.
TEST(Kora486CtrlFastDevicesTest, RunsThatEndAtOnceStillStartAndStop) {
    const testing::TempFolder folder("kora486-fast");
    const std::string path = folder.Path("fast.wav");
    VirtualDeviceConfig config;
    config.clock = VirtualClock::Fast;
    VirtualDevices devices(std::move(config));
    // Built straight on the devices, without COM and without the fixture.
    Kora486Ctrl ctrl(devices);
    ASSERT_EQ(ctrl.Reset(), ErrNone);
    ASSERT_EQ(ctrl.PutSampleRate(8000), S_OK);
    ASSERT_EQ(ctrl.PutNumChannels(1), S_OK);
    // Fifty rounds of record then play on the same path, each reopening it as a new file.
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(ctrl.OpenNewFile(path), ErrNone);
        // 800 frames at 8000 Hz mono is one device buffer, so each recording ends by its limit.
        ASSERT_EQ(ctrl.PutRecordLimit(800), S_OK);
        ASSERT_EQ(ctrl.StartRecording(), ErrNone);
        // One deadline covers both waits of this round.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (ctrl.Status() != StatusFileOpen && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(ctrl.Status(), StatusFileOpen);
        EXPECT_EQ(ctrl.LastError(), ErrRecordLimit);
        ctrl.FinishRecordingFile();
        // Played from 0, the run ends at 800, the end of the frames just recorded.
        ASSERT_EQ(ctrl.PutCurrentSamplePosition(0), S_OK);
        ASSERT_EQ(ctrl.StartPlayback(), ErrNone);
        while (ctrl.Status() != StatusFileOpen && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(ctrl.Status(), StatusFileOpen);
        EXPECT_EQ(ctrl.CurrentSamplePosition(), 800);
    }
    ASSERT_EQ(ctrl.Reset(), ErrNone);
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// While a recording runs, its file on disk is brought up to date every half second of sound: a
// process that ended there would leave a file that opens with all but the last second.
TEST_F(Kora486CtrlTransportTest, TheFileOnDiskIsBroughtUpToDateWhileARecordingRuns) {
    struct Case {
        const char* name;
        int16_t format;
        uint32_t dataAt;  // a fact chunk comes before the data of every format but PCM
    };
    const Case cases[] = {{"16-bit PCM", FormatPcm16, NewFileDataOffset},
                          {"A-law", FormatALaw, NewFileDataOffset + 12}};
    // With 0.1 s buffers, a refresh every half second falls after buffers 5, 10, 15 and 20, so
    // after 23 the header still counts 20 × 800 frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFormat(c.format, 1, 8000);
        const std::string path = Path("running.wav");
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        auto bytes = ReadAll(path);
        EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8) << "a new file is whole from the start";

        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        CaptureBuffers(devices, 23);  // 2.3 s: last refreshed after the 20th buffer
        bytes = ReadAll(path);
        // 16-bit PCM frames are 2 bytes, A-law ones 1.
        const uint32_t frameBytes = c.format == FormatPcm16 ? 2 : 1;
        const uint32_t dataBytes = 20 * 800 * frameBytes;
        EXPECT_EQ(Le32At(bytes, c.dataAt - 4), dataBytes);
        // The RIFF size is everything after the first 8 bytes, up to the end of the counted data.
        EXPECT_EQ(Le32At(bytes, 4), c.dataAt + dataBytes - 8);
        EXPECT_GE(bytes.size(), c.dataAt + dataBytes) << "the sound they count is on disk";
        if (c.format != FormatPcm16) {
            // The fact value sits 12 bytes before the data, followed by the data chunk's id and
            // size.
            EXPECT_EQ(Le32At(bytes, c.dataAt - 12), 20u * 800) << "the fact value";
        }
        ctrl->Stop();
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        bytes = ReadAll(path);
        EXPECT_EQ(Le32At(bytes, c.dataAt - 4), 23 * 800 * frameBytes) << "exact at the close";
    }
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// A disk that fills up in the middle of a frame, of the sound or of a framing tone: the recording
// stops with 8 and keeps the whole frames before that point, and the file says exactly that.
TEST_F(Kora486CtrlTransportTest, AFullDiskKeepsEveryWholeFrameThatReachedIt) {
    struct Case {
        const char* name;
        float preTone;      // seconds
        int64_t fullAfter;  // bytes of data the disk takes
        int buffers;        // the last of them meets the full disk
    };
    // 16-bit stereo at 8000 Hz: 4-byte frames, 3200-byte buffers, a 0.25 s tone of 8000 bytes.
    const Case cases[] = {
        {"in the sound", 0.0f, 2 * 3200 + 1002, 3},
        {"in the opening tone", 0.25f, 5002, 1},
    };
    // In the first case the disk takes 7402 data bytes, two full buffers and 1002 bytes of the
    // third, so 1850 whole frames stay and the last 2 bytes are dropped. In the second it takes
    // 5002 of the 8000-byte tone, keeping 1250 frames, all tone, which NumSamples counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFormat(FormatPcm16, 2, 8000);
        ASSERT_EQ(ctrl->PutPreToneDuration(c.preTone), S_OK);
        const std::string path = Path("full.wav");
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        // A short write at this file offset, as on a full disk.
        ScopedFileFault full(
            path, {FileOperation::Write, static_cast<int64_t>(NewFileDataOffset) + c.fullAfter,
                   FaultKind::Short});
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        CaptureBuffers(devices, c.buffers - 1);
        ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
        ASSERT_TRUE(WaitForStatus(StatusFileOpen));
        ctrl->FinishRecordingFile();

        // Whole 4-byte frames only: 7402 / 4 = 1850 and 5002 / 4 = 1250.
        const int32_t kept = static_cast<int32_t>(c.fullAfter / 4);
        EXPECT_EQ(ctrl->State().StopError.load(), ErrRecordWrite);
        EXPECT_EQ(ctrl->NumSamples(), kept) << "whole frames only";
        const auto file = ReadAll(path);
        EXPECT_EQ(Le32At(file, NewFileDataOffset - 4), 4u * kept);
        EXPECT_EQ(Le32At(file, 4), NewFileDataOffset + 4u * kept - 8);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        // Reopened play-only, the file must show the same frame count.
        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(path), ErrNone);
        EXPECT_EQ(ctrl->NumSamples(), kept) << "and it opens with them";
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        // PlayOnly and the tone go back to their defaults for the next pass.
        ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
        ASSERT_EQ(ctrl->PutPreToneDuration(0.0f), S_OK);
    }
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// While an insert recording runs, its sound is a WAV file of its own ("TVM….wav" in the
// temporary folder), up to date like a recording, so that a crash leaves it for the user. It goes
// once merged, and stays, whole, when the merge cannot be made; the recording then keeps its
// old sound.
TEST_F(Kora486CtrlTransportTest, AnInsertIsAWholeWavFileUntilItIsMerged) {
    for (const bool mergeFails : {false, true}) {
        SCOPED_TRACE(mergeFails ? "the recording cannot be read back" : "merged");
        const auto old = OldSound(8000);
        const std::string path = OpenWav("old.wav", Pcm16Wav(1, 8000, old));
        ASSERT_EQ(ctrl->PutInsert(1), S_OK);
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        std::optional<ScopedFileFault> full;
        if (mergeFails) {
            // A read failing halfway through the old sound, at byte 44 + 8000, so the merge cannot
            // read the old file back.
            full.emplace(path, FileFault{FileOperation::Read,
                                         static_cast<int64_t>(DataOffset + old.size() / 2)});
        }
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        // Twelve buffers of 800 frames, 1600 bytes each; the TVM file's header was last refreshed
        // after the tenth.
        CaptureBuffers(devices, 12);

        std::vector<fs::path> inserts;
        for (const auto& entry : fs::directory_iterator(folder.Dir() / "tmp")) {
            inserts.push_back(entry.path());
        }
        // Exactly one file in the temporary folder: the insert's.
        ASSERT_EQ(inserts.size(), 1u);
        const std::string name = inserts[0].filename().string();
        EXPECT_TRUE(name.starts_with("TVM") && name.ends_with(".wav")) << name;
        auto bytes = ReadAll(inserts[0]);
        EXPECT_EQ(Le32At(bytes, NewFileDataOffset - 4), 10u * 1600) << "refreshed at buffer 10";
        EXPECT_EQ(Le32At(bytes, 4), NewFileDataOffset + 10 * 1600 - 8);
        EXPECT_GE(bytes.size(), NewFileDataOffset + 10 * 1600);

        ctrl->Stop();
        ctrl->DispatchNotifications();  // the host merges when it hears of the stop
        // The fault ends after the merge attempt, so the checks below read the old file normally.
        full.reset();
        if (!mergeFails) {
            EXPECT_TRUE(TemporaryFolderIsEmpty());
            // 8000 old frames plus 12 × 800 inserted.
            EXPECT_EQ(ctrl->NumSamples(), 8000 + 12 * 800);
        } else {
            EXPECT_EQ(ctrl->LastError(), ErrRecordWrite);
            EXPECT_EQ(ctrl->NumSamples(), 8000) << "the recording keeps its old sound";
            EXPECT_TRUE(DataOf(ReadAll(path)) == old);
            ASSERT_TRUE(fs::exists(inserts[0])) << "the inserted sound is kept";
            bytes = ReadAll(inserts[0]);
            EXPECT_EQ(Le32At(bytes, NewFileDataOffset - 4), 12u * 1600) << "all of it";
            // The kept file is exact: its header and its size count all 12 buffers.
            EXPECT_EQ(bytes.size(), NewFileDataOffset + 12 * 1600);
            EXPECT_TRUE(std::equal(bytes.begin() + NewFileDataOffset, bytes.end(),
                                   CountingSamples(0, 12 * 800).begin()));
            // Removed so the next pass finds the temporary folder empty.
            fs::remove(inserts[0]);
        }
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(ctrl->PutInsert(0), S_OK);
    }
}

}  // namespace
}  // namespace kora486
