/*
 * Checks that the control records a sine, tones and pauses into compressed WAV files of each
 * driver case's format, and plays them back. Each test records through the fixture's control and
 * devices. It then closes the file with Reset and compares its data chunk with the output of
 * converting the same captured PCM, stretch by stretch, from the format's suggested PCM.
 * ClosedData also checks the RIFF size and that the fact chunk's frame count matches the data
 * size, so each comparison covers the header too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/ToneGenerator.h"
#include "files/ConversionState.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/files/LittleEndian.h"
#include "support/ByteVector.h"
#include "support/CompressedTestSupport.h"
#include "support/WavBuilder.h"
#include "surface/ControlFixture.h"

namespace kora486 {
namespace {

using testing::Bytes;
using testing::CaptureBuffers;
using testing::CodecCase;
using testing::Concat;
using testing::FindChunk;
using testing::ReadAll;
using testing::Slice;

// A control recording from a 440 Hz sine into compressed files of one driver's format.
class Kora486CtrlCompressedTest : public testing::ControlTest,
                                  public ::testing::WithParamInterface<CodecCase> {
protected:
    void SetUp() override {
        testing::ControlTest::SetUp();
        fileFormat = GetParam().format.Bytes();
        // pcm is the format's suggested PCM, the form in which captured and played sound are
        // compared.
        pcm = DecodeWaveFormat(testing::SuggestedPcm(fileFormat));
        ASSERT_EQ(PutAcmFormat(fileFormat), S_OK);
        ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
    }

    HResult PutAcmFormat(const Bytes& record) { return testing::PutAcmFormat(*ctrl, record); }

    FrameArithmetic Arithmetic() const { return ArithmeticOfFileFormat(fileFormat); }

    // Each stretch is converted on its own, so the tests expect each recording run to be encoded
    // and flushed separately, each ending in its own padded block.
    Bytes Encode(const std::vector<Bytes>& stretches) const {
        return testing::ConvertStretches(testing::SuggestedPcm(fileFormat), fileFormat, stretches);
    }

    Bytes Decode(const Bytes& data) const {
        return testing::ConvertStretches(fileFormat, testing::SuggestedPcm(fileFormat), {data});
    }

    // The closed file's data, with its fact value and data size checked against each other.
    Bytes ClosedData(const std::string& path) {
        // Reset closes the file, so its headers are final before the bytes are read.
        EXPECT_EQ(ctrl->Reset(), ErrNone);
        const Bytes file = ReadAll(path);
        const auto fact = FindChunk(file, "fact");
        const auto data = FindChunk(file, "data");
        EXPECT_TRUE(fact && fact->size() == 4);
        EXPECT_TRUE(data.has_value());
        // A missing chunk or a fact of the wrong size has already failed an expectation above;
        // returning empty avoids dereferencing it.
        if (!fact || fact->size() != 4 || !data) {
            return {};
        }
        // The RIFF size at offset 4 counts everything after the 8-byte RIFF header.
        EXPECT_EQ(ReadLe32(file.data() + 4), file.size() - 8);
        // fact holds the frame count, derived from the data size by the format's frame arithmetic.
        EXPECT_EQ(ReadLe32(fact->data()), Arithmetic().BytesToFrames(data->size()));
        return *data;
    }

    Bytes fileFormat;
    WaveFormatEx pcm{};
};

TEST_P(Kora486CtrlCompressedTest, RecordsWholeBlocksAndPlaysThemBack) {
    const std::string path = Path("sine.wav");
    ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
    Record(7);
    EXPECT_EQ(ctrl->LastError(), ErrNone);
    const int32_t numSamples = ctrl->NumSamples();

    const Bytes captured = testing::CapturedSine(7, pcm);
    const Bytes data = ClosedData(path);
    EXPECT_EQ(data, Encode({captured})) << "every captured frame, the last block padded";
    EXPECT_EQ(data.size() % DecodeWaveFormat(fileFormat).blockAlign, 0u);
    // NumSamples, read while the file was still open, already equals the frames of the padded
    // data.
    EXPECT_EQ(numSamples, Arithmetic().BytesToFrames(data.size()));

    ASSERT_EQ(ctrl->OpenExistingOrNewFile(path), ErrNone);
    EXPECT_EQ(ctrl->NumSamples(), numSamples);
    // Playback starts from the first frame, and played is cleared so only this run's sound is
    // compared.
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    played->Clear();
    ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
    PlayToTheEnd();
    EXPECT_EQ(ctrl->LastError(), ErrNone);
    // A decoder may give more sound than the file's frames (MP3's delay and padding); the
    // position still ends within the file, in its last block.
    EXPECT_LE(ctrl->CurrentSamplePosition(), numSamples);
    EXPECT_GT(ctrl->CurrentSamplePosition(), numSamples - Arithmetic().SamplesPerBlock());
    const Bytes sound = played->Bytes();
    // The played sound must be exactly the decoder's output for the file's data.
    EXPECT_EQ(sound, Decode(data));
    const size_t recordedFrames = captured.size() / pcm.blockAlign;
    const size_t playedFrames = sound.size() / pcm.blockAlign;
    // shift is in frames: playback gives at least the recording plus shift, and at most that plus
    // the 2 * 1152 and one-block margins.
    EXPECT_GE(playedFrames, recordedFrames + GetParam().shift);
    EXPECT_LT(playedFrames, recordedFrames + GetParam().shift + 2 * 1152 +
                                static_cast<size_t>(Arithmetic().SamplesPerBlock()));
    // The SNR offset is shift frames times channels, so it counts interleaved samples.
    EXPECT_GE(testing::SnrDb(captured, sound, GetParam().shift * pcm.channels),
              GetParam().minSnrDb);
}

TEST_P(Kora486CtrlCompressedTest, TonesPausesAndAnInsertKeepTheFileWhole) {
    const std::string path = Path("marked.wav");
    ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
    ASSERT_EQ(ctrl->PutPreToneDuration(0.0375f), S_OK);
    ASSERT_EQ(ctrl->PutPostToneDuration(0.05f), S_OK);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    // Two buffers are recorded, one while paused, then two more, giving five captured buffers in
    // all.
    CaptureBuffers(devices, 2);
    ASSERT_EQ(ctrl->PutPaused(1), S_OK);
    CaptureBuffers(devices, 1);
    ASSERT_EQ(ctrl->PutPaused(0), S_OK);
    CaptureBuffers(devices, 2);
    ctrl->Stop();
    ctrl->FinishRecordingFile();
    EXPECT_EQ(ctrl->LastError(), ErrNone);

    Bytes pre;
    Bytes post;
    RenderTone(pcm, 0, ToneFrames(0.0375, pcm.samplesPerSec), pre);
    RenderTone(pcm, 0, ToneFrames(0.05, pcm.samplesPerSec), post);
    const Bytes captured = testing::CapturedSine(5, pcm);
    const size_t buffer = BufferRing::BufferBytesFor(pcm);
    const Bytes first = Slice(captured, 0, 2 * buffer);
    // The second stretch starts at 3 * buffer, skipping the buffer captured while paused.
    const Bytes second = Slice(captured, 3 * buffer, 2 * buffer);
    // The pause splits the recording into two stretches, each framed by its own pre and post tone
    // and encoded separately.
    const Bytes marked = Encode({Concat({&pre, &first, &post}), Concat({&pre, &second, &post})});
    ASSERT_EQ(ClosedData(path), marked);

    // An insert at the start (where an MP3 frame begins) puts a new stretch before the old.
    ASSERT_EQ(ctrl->OpenExistingOrNewFile(path), ErrNone);
    // Tones are set to zero so the insert holds only captured sound.
    ASSERT_EQ(ctrl->PutPreToneDuration(0.0f), S_OK);
    ASSERT_EQ(ctrl->PutPostToneDuration(0.0f), S_OK);
    ASSERT_EQ(ctrl->PutInsert(1), S_OK);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
    Record(3);
    EXPECT_EQ(ctrl->LastError(), ErrNone);
    const Bytes inserted = Encode({testing::CapturedSine(3, pcm)});
    // After the insert, the position sits at the end of the inserted stretch, counted in frames.
    EXPECT_EQ(ctrl->CurrentSamplePosition(), Arithmetic().BytesToFrames(inserted.size()));
    // The old data follows the inserted stretch unchanged.
    EXPECT_EQ(ClosedData(path), Concat({&inserted, &marked}));
}

// Each instance takes its test name from its case's name.
INSTANTIATE_TEST_SUITE_P(Drivers, Kora486CtrlCompressedTest,
                         ::testing::ValuesIn(testing::CompressedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kora486
