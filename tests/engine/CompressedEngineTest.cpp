#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/ToneGenerator.h"
#include "files/ConversionState.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/files/LittleEndian.h"
#include "platform/files/MemoryMmioFile.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"
#include "support/CompressedTestSupport.h"
#include "support/FileBytes.h"
#include "support/ManualClock.h"

namespace kora486 {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::CaptureBuffers;
using testing::CodecCase;
using testing::CompressedCases;
using testing::Concat;
using testing::Slice;
using testing::SnrDb;

constexpr uint32_t DataOffset = 58;

// An engine over a compressed file in memory, whose input is a 440 Hz sine at -6 dB, with
// devices the test clocks by hand.
class CompressedEngineTest : public ::testing::TestWithParam<CodecCase> {
protected:
    CompressedEngineTest()
        : devices(testing::RecordingDevices([] { return MakeSineSource(440.0, -6.0); }, played)) {}

    void SetUp() override {
        fileFormat = GetParam().format.Bytes();
        pcmFormat = testing::SuggestedPcm(fileFormat);
        state.Layout.WaveFormat = DecodeWaveFormat(pcmFormat);
        ASSERT_EQ(state.Layout.Conversion.SetUp(fileFormat, pcmFormat, false), CodecResult::Ok);
        state.Layout.AcmActive = 1;
        UseData({});
        ASSERT_TRUE(engine.Start());
    }

    void TearDown() override {
        engine.End();
        state.Layout.Conversion.Release();
    }

    FrameArithmetic Arithmetic() const { return ArithmeticOfFileFormat(fileFormat); }
    uint16_t BlockAlign() const { return DecodeWaveFormat(fileFormat).blockAlign; }
    uint32_t BufferBytes() const { return BufferRing::BufferBytesFor(state.Layout.WaveFormat); }

    // The open file holds these compressed bytes after its header; the position is at 0.
    void UseData(const Bytes& data) {
        Bytes bytes(DataOffset, 0);
        bytes.insert(bytes.end(), data.begin(), data.end());
        file = MemoryMmioFile(bytes);
        state.FileHandle = &file;
        state.Layout.DataChunk.dataOffset = DataOffset;
        state.Layout.DataChunk.size = static_cast<uint32_t>(data.size());
        state.NumSamples = static_cast<int32_t>(Arithmetic().BytesToFrames(data.size()));
        state.CurrentSamplePosition = 0;
        Publish(state.Status, static_cast<int16_t>(StatusFileOpen));
    }

    Bytes Data() const { return Slice(file.Bytes(), DataOffset, file.Bytes().size() - DataOffset); }

    // The data chunk takes in what the recording wrote, as the host does after every stop.
    void FinishFile() { state.Layout.DataChunk.size = static_cast<uint32_t>(Data().size()); }

    // What the input captures in its first buffers (every input device starts a fresh sine).
    Bytes Captured(int buffers) const {
        return testing::CapturedSine(buffers, state.Layout.WaveFormat);
    }

    Bytes Tone(float seconds) const {
        Bytes tone;
        RenderTone(state.Layout.WaveFormat, 0,
                   ToneFrames(seconds, state.Layout.WaveFormat.samplesPerSec), tone);
        return tone;
    }

    Bytes Encode(const std::vector<Bytes>& stretches) const {
        return testing::ConvertStretches(pcmFormat, fileFormat, stretches);
    }
    Bytes Decode(const Bytes& data) const {
        return testing::ConvertStretches(fileFormat, pcmFormat, {data});
    }

    void Record(int buffers) {
        ASSERT_EQ(engine.StartRecording(), ErrNone);
        CaptureBuffers(devices, buffers);
        engine.StopRecording();
        EXPECT_EQ(state.StopError.load(), ErrNone);
        FinishFile();
    }

    // Plays the file from the start to its end; answers what sounded.
    Bytes Play() {
        played->Clear();
        state.CurrentSamplePosition = 0;
        EXPECT_EQ(engine.StartPlayback(), ErrNone);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (state.Status.load() == StatusPlaying) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the playback never ended";
                engine.StopPlayback();
                break;
            }
            if (devices.CompleteOutputBuffers(1) == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
        EXPECT_EQ(state.StopError.load(), ErrNone);
        return played->Bytes();
    }

    // The streams are closed again after every run.
    void ExpectSuspended() const {
        EXPECT_EQ(state.Layout.Conversion.EncodeStream, nullptr);
        EXPECT_EQ(state.Layout.Conversion.DecodeStream, nullptr);
        EXPECT_EQ(state.EngineState.load(), EngineIdle);
    }

    Bytes fileFormat;
    Bytes pcmFormat;
    std::shared_ptr<MemoryRecording> played = std::make_shared<MemoryRecording>();
    RecorderState state;
    VirtualDevices devices;
    MessageQueue window;
    MemoryMmioFile file;
    Engine engine{state, devices, window};
};

TEST_P(CompressedEngineTest, RecordsWholeBlocksAndLosesNothingAtTheStop) {
    constexpr int Buffers = 7;
    Record(Buffers);
    ExpectSuspended();

    const Bytes pcm = Captured(Buffers);
    const Bytes data = Data();
    // Everything captured is in the file, the partial last block padded by the end flag.
    EXPECT_EQ(data, Encode({pcm}));
    EXPECT_EQ(data.size() % BlockAlign(), 0u);
    const auto frames = static_cast<int32_t>(Arithmetic().BytesToFrames(data.size()));
    EXPECT_EQ(state.NumSamples.load(), frames);
    EXPECT_EQ(state.CurrentSamplePosition.load(), frames);
    EXPECT_EQ(state.RecordedSamples.load(), frames);

    // It plays back as the decoder makes it, as long as the sound and close to it.
    const Bytes sound = Play();
    ExpectSuspended();
    EXPECT_EQ(sound, Decode(data));
    const uint32_t frameBytes = state.Layout.WaveFormat.blockAlign;
    const size_t recordedFrames = pcm.size() / frameBytes;
    const size_t playedFrames = sound.size() / frameBytes;
    const double perBlock = Arithmetic().SamplesPerBlock();
    const size_t slack = GetParam().shift + 2 * 1152 + static_cast<size_t>(perBlock);
    EXPECT_GE(playedFrames, recordedFrames + GetParam().shift);
    EXPECT_LT(playedFrames, recordedFrames + slack);
    EXPECT_GE(SnrDb(pcm, sound, GetParam().shift * state.Layout.WaveFormat.channels),
              GetParam().minSnrDb);
    // The position follows what was played, but never passes the end of the file.
    EXPECT_EQ(state.CurrentSamplePosition.load(),
              std::min(static_cast<int32_t>(playedFrames), state.NumSamples.load()));
}

TEST_P(CompressedEngineTest, TonesGoThroughTheEncoderAroundEachStretch) {
    // Tones that are no whole number of blocks: their tails go on into the sound after them.
    state.PreToneDuration = 0.0375f;
    state.PostToneDuration = 0.05f;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    CaptureBuffers(devices, 2);
    state.Paused = 1;
    CaptureBuffers(devices, 2);
    state.Paused = 0;
    CaptureBuffers(devices, 3);
    engine.StopRecording();
    EXPECT_EQ(state.StopError.load(), ErrNone);
    ExpectSuspended();

    const Bytes pcm = Captured(7);
    const size_t buffer = BufferBytes();
    const Bytes pre = Tone(0.0375f);
    const Bytes post = Tone(0.05f);
    const Bytes first = Slice(pcm, 0, 2 * buffer);
    const Bytes second = Slice(pcm, 4 * buffer, 3 * buffer);
    // Each stretch ends its stream with the post-record tone; nothing of the pause is kept.
    EXPECT_EQ(Data(), Encode({Concat({&pre, &first, &post}), Concat({&pre, &second, &post})}));
    EXPECT_EQ(state.NumSamples.load(), Arithmetic().BytesToFrames(Data().size()));
    EXPECT_LT(state.RecordedSamples.load(), state.NumSamples.load()) << "tones are not counted";
}

TEST_P(CompressedEngineTest, InsertsIntoACompressedFile) {
    Record(4);
    const Bytes old = Data();
    // Block codecs insert at a block boundary; the MP3 stream at its start, where a frame begins.
    const bool mp3 = GetParam().IsMp3();
    const int64_t at = mp3 ? 0 : 2 * BlockAlign();
    const auto atFrames = static_cast<int32_t>(Arithmetic().BytesToFrames(at));
    state.CurrentSamplePosition = atFrames;
    state.Insert = 1;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    CaptureBuffers(devices, 3);
    engine.StopRecording();
    EXPECT_EQ(state.StopError.load(), ErrNone);
    ExpectSuspended();

    // The engine hands the inserted sound over in a WAV file of its own; the host merges it.
    const Bytes inserted = Encode({Captured(3)});
    ASSERT_TRUE(state.InsertToMerge);
    const PendingInsert insert = *state.InsertToMerge;
    const Bytes insertFile = testing::ReadAll(insert.path);
    std::filesystem::remove(insert.path);
    EXPECT_EQ(
        Slice(insertFile, static_cast<size_t>(insert.from), static_cast<size_t>(insert.bytes)),
        inserted);
    EXPECT_EQ(insert.at, DataOffset + at);
    EXPECT_EQ(insert.startFrame, atFrames);
    EXPECT_EQ(insert.frames, Arithmetic().BytesToFrames(static_cast<int64_t>(inserted.size())));
    EXPECT_EQ(Data(), old) << "the recording is untouched until the host merges";
    EXPECT_EQ(state.CurrentSamplePosition.load(), Arithmetic().BytesToFrames(at + inserted.size()));
    EXPECT_EQ(state.NumSamples.load(),
              Arithmetic().BytesToFrames(static_cast<int64_t>(old.size() + inserted.size())));
}

TEST_P(CompressedEngineTest, ACutOffLastBlockPlaysWhatItHolds) {
    const Bytes whole = Encode({Captured(6)});
    const bool mp3 = GetParam().IsMp3();
    const size_t blocks = whole.size() / BlockAlign();
    // Three quarters into the last block (MP3: into the last frame, of which nothing plays).
    const size_t cut = mp3 ? whole.size() - 100 : whole.size() - BlockAlign() / 4;
    const Bytes data = Slice(whole, 0, cut);
    UseData(data);

    const Bytes sound = Play();
    ExpectSuspended();
    EXPECT_EQ(sound, Decode(data));
    if (!mp3) {
        const Bytes wholeBlocks = Decode(Slice(whole, 0, (blocks - 1) * BlockAlign()));
        EXPECT_GT(sound.size(), wholeBlocks.size()) << "the part of the last block plays";
    }
}

TEST_P(CompressedEngineTest, StopsBeforeTheFileOutgrowsItsSizes) {
    // Room for three conversions' worth of data; the stop's tail must fit as well.
    const int64_t room = 3 * int64_t{state.Layout.Conversion.EncodedBufferBytes};
    state.Layout.MaxRiffSize = room + DataOffset - 7;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    for (int i = 0; i < 40 && state.EngineState.load() == EngineRecording; ++i) {
        ASSERT_TRUE(devices.WaitForQueuedInputBuffers(RingBufferCount, 5s));
        ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
        devices.WaitForQueuedInputBuffers(RingBufferCount, 100ms);
    }
    WaitUntil(state.Status, static_cast<int16_t>(StatusFileOpen));
    EXPECT_EQ(state.StopError.load(), ErrRecordLimit);
    EXPECT_LE(static_cast<int64_t>(Data().size()), room);
    EXPECT_GT(Data().size(), 0u);
    EXPECT_EQ(state.NumSamples.load(), Arithmetic().BytesToFrames(Data().size()));
    ExpectSuspended();
}

INSTANTIATE_TEST_SUITE_P(Drivers, CompressedEngineTest, ::testing::ValuesIn(CompressedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A codec that takes nothing and gives nothing (here: a block codec given no room or no source
// to convert; less than a block of either it takes in parts) must not hang the engine thread:
// the run stops with its error.
using StalledCodecTest = CompressedEngineTest;

TEST_P(StalledCodecTest, StopsTheRecordingWithAWriteError) {
    state.Layout.Conversion.EncodedBufferBytes = 0;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    ASSERT_TRUE(devices.WaitForQueuedInputBuffers(RingBufferCount, 5s));
    ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
    WaitUntil(state.Status, static_cast<int16_t>(StatusFileOpen));
    EXPECT_EQ(state.StopError.load(), ErrRecordWrite);
    EXPECT_EQ(state.LastError.load(), ErrRecordWrite);
    EXPECT_TRUE(Data().empty());
    EXPECT_EQ(state.NumSamples.load(), 0);
    ExpectSuspended();
}

TEST_P(StalledCodecTest, RefusesToStartAPlaybackItCannotDecode) {
    UseData(Encode({Captured(3)}));
    state.Layout.Conversion.DecodeSourceBytes = 0;
    EXPECT_EQ(engine.StartPlayback(), ErrPlayStart);
    EXPECT_EQ(state.Status.load(), StatusFileOpen);
    EXPECT_TRUE(played->Bytes().empty());
    ExpectSuspended();
}

TEST_P(StalledCodecTest, StopsAPlaybackWithAReadError) {
    UseData(Encode({Captured(30)}));
    ASSERT_EQ(engine.StartPlayback(), ErrNone);
    {
        // Refills read this under the position lock: from now on nothing comes in.
        std::lock_guard position(state.PositionLock);
        state.Layout.Conversion.DecodeSourceBytes = 0;
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (state.Status.load() == StatusPlaying && std::chrono::steady_clock::now() < end) {
        if (devices.CompleteOutputBuffers(1) == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(state.Status.load(), StatusFileOpen);
    EXPECT_EQ(state.StopError.load(), ErrPlayRead);
    EXPECT_EQ(state.LastError.load(), ErrPlayRead);
    EXPECT_LT(played->Bytes().size(), Decode(Data()).size());
    ExpectSuspended();
}

INSTANTIATE_TEST_SUITE_P(BlockCodec, StalledCodecTest, ::testing::Values(CompressedCases[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// An MP3 recording starts at a frame: the first 0xFF that another byte follows, at or after the
// position and before two frames further on.
using MpegStartTest = CompressedEngineTest;

TEST_P(MpegStartTest, RecordingStartsAtAFrameSync) {
    const size_t frame = ReadLe16(fileFormat.data() + 24);
    constexpr size_t From = 1000;
    struct Case {
        const char* name;
        size_t dataBytes;
        size_t syncAt;  // where the 0xFF stands
        size_t startAt;
    };
    const Case cases[] = {
        {"sync within two frames", 3000, From + 10, From + 10},
        {"sync too far on", 3000, From + 2 * frame + 5, From},
        {"sync with no byte after it", From + 20, From + 19, From + 20},
        {"position at the end", From, From - 1, From},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes old(c.dataBytes, 0);
        old[c.syncAt] = 0xFF;
        UseData(old);
        state.CurrentSamplePosition = static_cast<int32_t>(Arithmetic().BytesToFrames(From));
        ASSERT_EQ(engine.StartRecording(), ErrNone);
        EXPECT_EQ(state.CurrentSamplePosition.load(), Arithmetic().BytesToFrames(c.startAt));
        CaptureBuffers(devices, 1);
        engine.StopRecording();

        const Bytes encoded = Encode({Captured(1)});
        const Bytes data = Data();
        ASSERT_GE(data.size(), c.startAt + encoded.size());
        EXPECT_EQ(Slice(data, 0, c.startAt), Slice(old, 0, c.startAt));
        EXPECT_EQ(Slice(data, c.startAt, encoded.size()), encoded);
    }
}

INSTANTIATE_TEST_SUITE_P(Mp3, MpegStartTest, ::testing::Values(CompressedCases[3]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kora486
